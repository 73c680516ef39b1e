#pragma once
// "Bestellübersicht": the purchase-order positions ordered for the page editor's current
// position (or its title or lot), with the purchase-order head of the row under the cursor
// beside the grid. The window only reads KZ_BPO_1.DAT (positions, file 47) and KZ_BKO_1.DAT
// (heads, file 46).
//
// TBesUebLogic reads the rows: the project's positions by key 1 (SE "E" and the project),
// compared as values with the booking kind "1" and the lot, title or position asked for, then
// put into key 0 order (SE, BestellNr, Counter); no number is ever spliced into a filter text,
// so a project number with a quote lists like any other.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QStandardItemModel;
class QToolButton;
class QTreeView;
class QPlainTextEdit;
class QDialog;
class TFormPosition;
class TVAccess;

class TBesUebLogic {
 public:
  enum TScope { bsLos, bsTitel, bsPosition };
  struct TRow {
    int32_t Position = 0;
    QStringList Values;  // one per field of the position record, in field order
  };
  // A title or position number as the files store it: one with a "." trimmed, any other
  // right-justified to 10 characters.
  static QString NormaliseNumber(const QString& number);
  // The rows of the project for the scope, in key 0 order. Lot, title and position are the
  // caller's (normalised here).
  static QVector<TRow> ReadRows(TVAccess& positions, const QString& kommNr, TScope scope, const QString& losNr,
                                const QString& titelNr, const QString& posNr);
  // The text beside the grid for a row whose order number is BestellNr (trimmed): the head's
  // lines, or "Keine Infos".
  static QString HeadText(TVAccess& heads, const QString& bestellNr);
  // The field names of the position record and the captions of the grid's columns.
  static QStringList FieldNames(TVAccess& positions);
  static QString Caption(const QString& field);
  // The columns shown at start.
  static const QStringList& StartColumns();
};

class TBesUeb_Form : public QDialog {
  Q_OBJECT

 public:
  using TOpenTable = std::function<bool(int fileNumber, TVAccess* control)>;
  explicit TBesUeb_Form(QWidget* owner, TOpenTable open = {});
  ~TBesUeb_Form() override;

  QString KommNr, LosNr, TitelNr, PosNr;

  QTreeView* Grid() const { return FGrid; }
  QString HeadInfo() const;
  // The grid grouped by the column (-1: no grouping).
  void GroupBy(int column);
  int GroupColumn() const { return FGroupColumn; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void sb_LTPClick(QToolButton* button);
  void Fill();
  void dxDBGrid1ChangeNode();
  void MenuItem1Click();  // Spalteneditor
  void SetExpanded(bool on);
  void ShowGridMenu(const QPoint& at);
  void ShowHeaderMenu(const QPoint& at);
  void LoadLayout();
  void SaveLayout();
  QString LayoutFile() const;

  TOpenTable FOpen;
  std::unique_ptr<TVAccess> FPositions, FHeads;
  TFormPosition* FFormPosition = nullptr;
  bool FShown = false;
  TBesUebLogic::TScope FScope = TBesUebLogic::bsPosition;
  QVector<TBesUebLogic::TRow> FRows;
  QStringList FFields;
  QStandardItemModel* FModel = nullptr;
  QTreeView* FGrid = nullptr;
  QPlainTextEdit* FInfo = nullptr;
  QToolButton *FLos = nullptr, *FTitel = nullptr, *FPosition = nullptr;
  QDialog* FColumnEditor = nullptr;
  int FGroupColumn = -1;
  int FBestellNrColumn = -1;
};
