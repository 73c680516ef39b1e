#pragma once
// The program's start: the regional-settings check, the splash window with its progress and
// the engine version, the probe of the record-access control, the main window and the
// program-wide modules in their fixed order, then the message loop.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class THauptform;
namespace btrv {
class TDM_Btrieve;
struct TDMBtrieveSettings;
}  // namespace btrv

class TSplashForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSplashForm(QWidget* parent = nullptr);
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

  void FormCreate();
  void FormShow();
  void StepProgress();
  static void ReadEngineVersion();
};

namespace Startup {

// The engine's version answer (three entries of 16-bit version, 16-bit revision, platform
// character) as "<version>.<revision> <platform>"; the best entry is one whose version and
// revision are both at least the best so far.
QString EngineVersionText(const uint8_t* data, int length);
// The number before the first '.', else 10.
uint8_t EngineMajorVersion(const QString& text);

// Whether the regional check must run: language not German, or '.' as decimal separator.
bool RegionalCheckNeeded();

// The program's parameters as the Btrieve data module reads them at every call.
btrv::TDMBtrieveSettings BtrieveSettings();
// The program's one Btrieve data module (also in btrv::DM_Btrieve) with its settings source,
// its Yes/No questions and the table layer's messages going through the program's boxes.
std::unique_ptr<btrv::TDM_Btrieve> CreateBtrieveDataModule();
// Frees the data module and clears btrv::DM_Btrieve.
void FreeBtrieveDataModule(std::unique_ptr<btrv::TDM_Btrieve>& module);

// Qt's own texts (standard buttons, file, print, colour and font dialogs) in German: Qt's
// German translations (qtbase_de) from Qt's translations folder, else from "translations"
// beside the program, are installed into the application once. False when none is found;
// Qt's dialogs then speak English.
bool InstallQtTranslations();

// Hooks for the parts of the start-up that other folders provide (the window placement, the
// window kinds of the built subsystems, the settings window).
struct THooks {
  // The phone search's step (after the presets, before the company forms).
  std::function<void(THauptform*)> PhoneSearchCreated;
  std::function<void(THauptform*)> MainWindowCreated;
};

// Runs the start; the program's exit code.
int RunProgram(const THooks& hooks);

}  // namespace Startup
