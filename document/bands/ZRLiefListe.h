#pragma once
// "Lieferantenzuordnung": the suppliers assigned to a position of a project document
// (KZ_PAF_1.DAT, file 57), opened modally by the document editor for its active position band.
// The grid lists every assignment of the project and position number, whatever the lot and
// title; a double click in the supplier list adds one, the delete button removes the grid's
// current one. Every change is written at once.
//
// TLiefListLogic holds the file work and runs without a display: the assignments are read as
// a range of key 0 (project, position number) and compared as values, so no text of a project
// or a position ever becomes part of a filter. A supplier account longer than the file's 8
// characters is refused rather than stored cut.

#include <QDialog>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

class QAbstractItemModel;
class QLineEdit;
class QTableView;
class QToolButton;
class QPushButton;
class TBTR_ListBox;
class TFormPosition;
class TSupplierGridModel;
class TVAccess;

struct TSupplierAssignment {
  QString ProjektNr, LosNr, TitelNr, PositionsNr, LieferantNr, LiefName;
  int32_t Position = 0;  // record position in the assignment file
};

class TLiefListLogic {
 public:
  static constexpr int kLieferantNrLength = 8;

  explicit TLiefListLogic(TVAccess& paf) : FPaf(paf) {}
  void SetPosition(const QString& projektNr, const QString& losNr, const QString& titelNr, const QString& positionsNr);

  // The assignments of the project and position number in key-0 order; false with the message
  // in Error() when the file cannot be read.
  bool Assignments(QVector<TSupplierAssignment>& out);
  // A new assignment of the supplier to the position (the same supplier may come twice).
  bool Add(const QString& lieferantNr, const QString& liefName);
  // Deletes the assignment at the record position.
  bool Remove(int32_t position);
  QString Error() const { return FError; }

 private:
  bool Fail(const QString& what, int status);

  TVAccess& FPaf;
  QString FProjektNr, FLosNr, FTitelNr, FPositionsNr;
  QString FError;
};

class TZRLiefListe : public QDialog {
  Q_OBJECT

 public:
  explicit TZRLiefListe(QWidget* parent = nullptr);
  ~TZRLiefListe() override;

  // Set by the caller before the window is shown.
  QString ProjectKey, LosNr, TitelNr, PositionsNr;

  // FormShow's work, also for a caller that shows the window itself: binds the files, lists the
  // assignments and focuses the account search. False when a file could not be opened (the
  // message is shown).
  bool OpenTables();
  void Reload();

  QPushButton* TButtonWeiter;
  QToolButton* DeleteButton;  // the navigator's one button
  QLineEdit* SAdrKonto;
  QLineEdit* SAdrName;
  TBTR_ListBox* AdrListe;
  QTableView* DBGrid1;
  // The grid's two columns over the assignments shown; set on the grid once when the window is
  // made and filled again by one reset per reading.
  QAbstractItemModel* GridModel;

  const QVector<TSupplierAssignment>& Shown() const;
  TVAccess* LLKRE() const { return FKre.get(); }
  TVAccess* LLPAF() const { return FPaf.get(); }

  void AdrListe_OnDblClick();
  void DeleteCurrent();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SearchList(QLineEdit* edit, int key);

  std::unique_ptr<TVAccess> FKre, FPaf;
  std::unique_ptr<TLiefListLogic> FLogic;
  TSupplierGridModel* FGrid;
  TFormPosition* FPlacement;
  bool FOpen = false;
};

// The document editor's supplier command (F6) for its active position band: creates the window
// for the project key and the lot, title and position number the band remembers, shows it
// modally and frees it.
void ShowSupplierAssignment(QWidget* editor, const QString& projectKey, const QString& losNr, const QString& titelNr,
                            const QString& positionsNr);
