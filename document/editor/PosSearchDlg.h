#pragma once
// "Positionssuche": finds a position of the open document by its lot, title and position number
// or by fragments of its short text, and hands back the position's record position (0 = none).
//
// Guarantees: the fragment walk follows the document chain with TChainWalker (a broken chain
// ends the walk); Esc during the walk stops it, and the dialog closes only once the walk has
// returned. A number hit counts only when project, kind, lot, title and position all match.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TFormPosition;
class TVAccess;

// The record position of the position with the numbers in the project (key 1 of the position
// view), or 0 when there is none. Empty numbers count as blank key fields.
int32_t FindPositionByNumber(TVAccess& positions, const QString& searchKey, const QString& los, const QString& titel,
                             const QString& pos);

class TPosSearchDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TPosSearchDlg(QWidget* parent = nullptr);
  ~TPosSearchDlg() override;

  QString SearchKey;
  int32_t StartPosition = 0;
  int32_t ResultPosition = 0;
  bool AbortSearch = false;

  // "&Suchen": the number search; nothing when all three numbers are empty.
  void TButtonSaveClick();
  // The walk over the document chain (Enter in the fragment field).
  void FragmentSearch();
  // "Be&enden": no result, closes (deferred while a walk runs).
  void TButtonESCClick();
  // "Über&nahme" and a double click: closes with the current result.
  void SBUebernahmeClick();

  // For tests and the status bar: the number of result rows and the panels' texts.
  int HitCount() const;
  QString StatusText(int panel) const;
  bool Searching() const { return FSearching; }
  // Called after every walked record, before events are pumped (tests stop a walk through it).
  std::function<void(int walked)> OnWalkStep;

  QLineEdit* EE_Los = nullptr;
  QLineEdit* EE_Titel = nullptr;
  QLineEdit* EE_Position = nullptr;
  QCheckBox* CB_gk = nullptr;
  QLineEdit* FragSuch = nullptr;
  QTableView* GridPosFrag = nullptr;
  QPlainTextEdit* InfoEdit = nullptr;
  QProgressBar* Progress = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int r) override;

 private:
  void ShowDetails(int row);
  void CloseOnceWalked(bool withResult);

  std::unique_ptr<TVAccess> tPOSSuch;
  bool FOpened = false;
  QStandardItemModel* FModel = nullptr;
  QLabel* FPanels[3] = {nullptr, nullptr, nullptr};
  TFormPosition* FFormPosition = nullptr;
  QStringList FFragments;
  bool FSearching = false;
  bool FDetailsAttached = true;
  int FPendingClose = 0;  // 0 none, 1 "Be&enden", 2 "Über&nahme"
};
