#pragma once
// The engine settings check ("Datenbanküberprüfung"): at each start and from the help menu it
// compares the engine settings and the memory the program needs with what the installation's
// and the user's registry stores hold, and offers to correct them. TRegCheckLogic does the
// work without a window (questions go through Messages); TREGCheckForm shows it.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace RegCheck {

// The keys the check reads and writes (HKLM: the installation's store, HKCU: the user's).
inline constexpr const char* BtrieveKey = "\\SOFTWARE\\Btrieve Technologies\\Microkernel Workstation Engine\\Version  6.15";
inline constexpr const char* BtrieveSettingsKey =
    "\\SOFTWARE\\Btrieve Technologies\\Microkernel Workstation Engine\\Version  6.15\\Settings";
inline constexpr const char* InterfaceSettingsKey =
    "\\SOFTWARE\\Btrieve Technologies\\Microkernel Workstation Engine\\Version  6.15\\Microkernel Interface\\Settings";
inline constexpr const char* PervasiveKey = "\\SOFTWARE\\Pervasive Software\\MicroKernel Workstation Engine\\Version 7\\Settings";
inline constexpr const char* UserKey = "\\SOFTWARE\\Tessavon\\Orvilan";

// One row of the window's tables: where the value lives, how it is compared and corrected.
struct TSetting {
  int Tab;              // 0 "Standardeinstellung", 1 "Netzwerkeinstellung"
  const char* Caption;  // the row's label
  const char* Value;    // the value's name in the store; empty for "Requester"
  bool Interface;       // below "Microkernel Interface\Settings"
  bool Text;            // a text value compared as text
  int Required;         // the number shown and written
  bool Always;          // written on every correction, not only when below
};
const std::vector<TSetting>& Settings();

enum class TUnsuitable { None, Pervasive, Btrieve };

}  // namespace RegCheck

class TRegCheckLogic {
 public:
  // Engine facts and the memory the check works with; the defaults are the program's.
  TRegCheckLogic();
  uint8_t EngineMajor;
  QString EngineVersion;
  bool Engine615;
  std::function<uint64_t()> AvailableMemory;
  std::function<uint64_t()> TotalMemory;

  // Steps at creation: memory, file format, first start.
  void Create();
  // The comparison at show; fills the existing values and the memo.
  void CheckSettings();
  // The file-format questions; ByButton skips the user's suppression mark.
  void AskPervasiveFileFormat(bool byButton);
  void AskBtrieveFileFormat(bool byButton);
  // The double-click on the title: back to the 6.15 file format. True when the window closes.
  bool ResetFileFormat();
  // "Hilfe - Eintrag in die Registrierung setzen".
  void RegisterHelp();
  // "Beenden": the memory warning, then the end request after changed settings.
  void Finish();

  bool MustShow() const { return FirstStart || MemoryWarning; }

  // State.
  bool MemoryWarning = false;
  bool FirstStart = false;
  bool SettingsChanged = false;
  bool StopRequested = false;
  RegCheck::TUnsuitable Unsuitable = RegCheck::TUnsuitable::None;
  int FileFormatLevel = 5;
  bool SettingsFound = false;
  QStringList Existing;  // per row of Settings(), as shown in "bestehende"
  QString FileFormatText;
  QStringList Memo;
  bool MemoAlert = false;  // red on white
  bool PervasiveButtonVisible = false;
  bool BtrieveButtonVisible = false;

 private:
  bool RowHolds(const RegCheck::TSetting& s, const QString& existing) const;
  void AskFileFormat(bool byButton, bool pervasive);
  bool FMissingInfoShown = false;
};

class TREGCheckForm : public QDialog {
 public:
  explicit TREGCheckForm(QWidget* parent = nullptr, TRegCheckLogic* logic = nullptr);
  ~TREGCheckForm() override;

  TRegCheckLogic& Logic() { return *FLogic; }
  // Step at show: the comparison, then the window's fields.
  void CheckSettings();

  QLabel* Label1 = nullptr;       // the title; double-click resets the file format
  QLabel* EngineLabel = nullptr;  // "Pervasive <version> aktiv."
  QTabWidget* Tabs = nullptr;
  QTextEdit* Memo = nullptr;
  QLabel* FileFormatLabel = nullptr;
  QLabel* PervasivePicture = nullptr;
  QPushButton* butPervasiveOptimieren = nullptr;
  QPushButton* butBtrvOptimieren = nullptr;
  QPushButton* SB_Hilfe = nullptr;
  QPushButton* SpeedButton1 = nullptr;
  std::vector<QLabel*> ExistingLabels;
  std::vector<QLabel*> RequiredLabels;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Every way of closing ("Beenden", Return, Escape, the close box) ends with step 8 once.
  void done(int result) override;

 private:
  void ShowState();
  TRegCheckLogic* FLogic;
  bool FOwnsLogic;
  bool FFinished = false;
};
