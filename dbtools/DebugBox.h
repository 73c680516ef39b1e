#pragma once
// The position-chain viewer "DebugForm": lists the element chain of one project document from
// the position file in a grid, marks suspicious elements, finds a chain that runs back into
// itself, and lets a service technician change the link and key fields of single elements and
// the head's first position directly.
//
// The walk goes through TChainWalker, so that a chain that runs back into itself ends at the
// element met before even without the chain check; with the check the looping rows are marked
// "Kettung!" and the project's chain check lines follow the listing. A change the file refuses
// is reported with its status and the cell shows the stored value again.
//
// The reorganisation window opens it modally (Shift + right click on its picture) on the head
// file and the position file it opened for it, and closes them after it.

#include <QDialog>
#include <QString>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TInfo;
class TVAccess;

class TDebugForm : public QDialog {
  Q_OBJECT

 public:
  // Positions: a view of KZ_LTP_1.DAT; head: KZ_FKT_1.DAT; the first position (the head's
  // ERSTEPOS) and the project the reorganisation handled last (empty: the entry is shown).
  TDebugForm(TVAccess& positions, TVAccess& head, const QString& firstPosition, const QString& project,
             QWidget* parent = nullptr);
  ~TDebugForm() override;

  QTableWidget* StringGrid1 = nullptr;
  QWidget* Panel2 = nullptr;
  QLineEdit* Edit1 = nullptr;       // "Projektnummer eingeben:"
  QCheckBox* CBKettung = nullptr;   // "mit überprüfung der Kettung?"
  QPushButton* SpeedButton1 = nullptr;  // "Abbruch"
  QLineEdit* Edit2 = nullptr;       // "Erste Position im FKT - Satz:"
  QPushButton* BitBtn4 = nullptr;   // "Erste Position ändern"
  QLabel* Label3 = nullptr;         // "Erste Position:"
  QPushButton* BitBtn3 = nullptr;   // "&Kettung"
  QPushButton* BitBtn2 = nullptr;   // "PosKey"
  QPushButton* BitBtn1 = nullptr;   // "&Beenden"
  TInfo* Info = nullptr;            // the chain check's lines after a checked listing

  // Rows used, the title row included (1: nothing listed).
  int RowsUsed() const { return FRowsUsed; }
  bool StopRequested() const { return FStop; }

  void InitGrid();
  void AddChainRow();
  void ShowChain();
  void ShowProjectRecords();
  // Enter in the project entry: the project looked up by its head and its chain listed.
  void LookupProject();
  void BitBtn4Click();
  // Editing a cell: its text when the editing begins, and the text the grid reports.
  void BeginEdit(int row, int column);
  void EditedText(int row, int column, const QString& text);

  static QStringList ColumnTitles();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int32_t FirstPosition() const;
  QString Project() const;
  void SetCell(int row, int column, const QString& text);

  TVAccess& FPositions;
  TVAccess& FHead;
  QString FFirstPosition;
  QString FProject;
  QString FLookedUp;  // the project typed and looked up
  QString FEditText;
  bool FEditing = false;
  bool FStop = false;
  bool FShown = false;
  int FRowsUsed = 1;
  int FStatus = 0;
};
