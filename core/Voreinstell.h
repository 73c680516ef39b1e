#pragma once
// The settings window: edits the login's presets (menu style, call-monitor options, own and
// recognised phone numbers, call log file), starts building the phone list for the caller
// lookup, and keeps the user's column choice for the project tree of the project search.

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TDM_glo;
class TVAccess;

namespace VoreinstellLogic {
// The sort keys of a project-tree table (0 "Projekte", 1 "Standorte", 2 "Anlagen").
QStringList SortKeys(int table);
// The column lines stored for table i and sort key j in section "<user> Tree".
QStringList LoadTreeColumns(const QString& iniFile, const QString& user, int table, int sortKey);
// Stores them: "Anzahl <i><j>" = line count − 1 and "<i><j><k>" per line; false when not written.
bool StoreTreeColumns(const QString& iniFile, const QString& user, int table, int sortKey, const QStringList& lines);
// The 100 numbers of the MSN memo: line n−1 for MSN[n], cut to 20; empty beyond the memo.
void MsnFromLines(const QStringList& lines, TDM_glo& presets);
// The memo lines of the presets: all 100 entries (empty ones as empty lines).
QStringList LinesFromMsn(const TDM_glo& presets);
}  // namespace VoreinstellLogic

class TVorEinForm : public QDialog {
  Q_OBJECT

 public:
  explicit TVorEinForm(QWidget* parent = nullptr);
  ~TVorEinForm() override;

  QPushButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabAnsicht = nullptr;
  QRadioButton* MenueRadio[3] = {};
  QCheckBox *CBTrayIcon = nullptr, *CBCapiReset = nullptr, *CBMinMax = nullptr, *CBSchoner = nullptr;
  QRadioButton *RBalleAnrufe = nullptr, *RBnurMSN = nullptr;
  QPlainTextEdit* MemoMSN = nullptr;
  QLineEdit* EdEigeneMSN = nullptr;
  QCheckBox* CBProtokoll = nullptr;
  QLineEdit* EdProtokolldatei = nullptr;
  QComboBox *CB1 = nullptr, *CB2 = nullptr;
  QPlainTextEdit* MemoColumns = nullptr;
  QListWidget* ListBox1 = nullptr;
  QPushButton* SBTelefonliste = nullptr;
  QLabel *StatusPanel0 = nullptr, *StatusPanel1 = nullptr, *StatusText = nullptr;
  QProgressBar* Meter = nullptr;

  QString ProjektINI;
  // Building the phone list belongs to the telephony; without a handler the button is disabled.
  std::function<void(TVorEinForm*)> OnBuildPhoneList;
  // The address file's control, open while the window is shown (the phone list is built from it).
  TVAccess* AddressAccess() const { return FAddresses; }
  // The save dialog of "Durchsuchen" (tests replace it).
  std::function<QString()> AskLogFile;

  bool ReadSetUp();
  void SpeedButton1Click();
  void ToggleViewTab();
  void PageControl1Change();
  void CB1Change();
  void CB2Change();
  void ListBox1DblClick();
  void Button1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void LoadColumns();
  void StoreColumns();
  TVAccess* FTree[3] = {};
  TVAccess* FAddresses = nullptr;
  bool FTreeOpen = false;
  bool FColumnsChanged = false;
  int FShownTable = -1, FShownKey = -1;
};
