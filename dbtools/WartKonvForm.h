#pragma once
// "Orvilan Wartungskonvertierung" (window kind 99): copies a firm's old maintenance file
// JVQSAV<firm>.DAT (views 70-73) once into maintenance projects, sites, installations,
// contracts and device data (files 75-79), one project per customer, and starts the
// conversion of the old device and measurement masks. TWartKonvLogic does the work without a
// window (questions and warnings through Messages, what the window shows through TDisplay);
// TWartKonv shows it.
//
// Projects are written with everything below them in transactions of the engine that hold
// whole projects only: a run that ends in the middle (a crash, a killed process, a full disk)
// leaves every project it started either whole or not there at all. The old file is only read.

#include <QDate>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;
class TFormPosition;
class TInfo;
class TVAccess;
class TDMGeraet;

class TWartKonvLogic {
 public:
  TWartKonvLogic();
  ~TWartKonvLogic();
  TWartKonvLogic(const TWartKonvLogic&) = delete;
  TWartKonvLogic& operator=(const TWartKonvLogic&) = delete;

  // What a window shows of a run; every member may stay empty.
  struct TDisplay {
    std::function<void(const QString&)> Art;                        // the step label
    std::function<void(bool)> Blink;                                 // "ÜBERPRÜFE ZUWEISUNGEN!!!"
    std::function<void(const QString&, const QString&)> Files;       // old and new file name
    std::function<void(const QString&)> Konto;                       // the project being written
    std::function<void(bool visible, int percent)> Progress;
    std::function<void()> ProcessEvents;                             // per record
  };
  TDisplay Display;

  // Free and total bytes of a path's drive; the default asks the system (DiskSpace64) and
  // raises EDriveSpaceError with the system's text.
  std::function<void(const QString& path, int64_t& freeBytes, int64_t& totalBytes)> DriveSpace;

  // ---- window state ----
  QString OldDataPath;  // "Datenpfad alte Daten:"
  QString TargetPath;   // "Datenpfad Orvilan:"
  QString MaskPath;     // "Pfad alte Gerätemasken:"
  bool SetOperator = true;          // "Betreiber = Rechnungsempfänger setzen?"
  bool ConvertEuro = false;         // "Preise nach EURO konvertieren"
  bool CustomerIntoProject = true;  // "Kundendaten in Projektdaten übernehmen"
  bool RemoveSalutations = false;   // "Anrede aus Ansprechpartner entfernen"

  int Projects = 0, Sites = 0, Installations = 0, Contracts = 0, DeviceData = 0, Measurements = 0;
  int ProjectNumber = 0;
  int Handled = 0;
  int RecordCount = 0;
  int64_t DirectorySize = 0;
  int64_t RequiredSpace = 0;
  int64_t DiskTotal = 0, DiskFree = 0;
  bool Running = false;
  bool Error = false;
  QString EngineVersionText;
  QStringList Log;

  // ---- steps ----
  // The engine's version as "<version>.<revision> <type>" (or "Fehler: <status>").
  void ReadEngineVersion();
  // The file format the engine settings name for new files: 7, 6, 5 or 0.
  static int ReadEngineFileFormat();
  // The default paths from the data directory; an old data path without the old file stays empty.
  void SetDefaultPaths();
  // Directory size and required space of the old data path.
  void SumDirectory();
  // Total and free bytes of the target's drive; true when the free bytes exceed the required
  // space, else the warning. A drive that cannot be read shows the system's error: false.
  bool CheckDiskSpace();
  // A chosen directory: refused (with the message, the field emptied) when it holds a blank.
  bool AcceptPath(const QString& chosen, QString& field);
  // "&Konvertierung starten": the checks in their order (space, paths, target directory, the
  // engine's file format); true when the run may start.
  bool CheckStart();
  // The run: running flag on, the log started, Convert, running flag off.
  void Run();
  // The conversion itself (files open, two passes, files closed).
  void Convert();
  // "&Stop": the run ends after the project being written.
  void Stop() { Running = false; }

  // ---- rules ----
  // An old date text as a date: "dd.mm.yyyy" (10 characters or more), "yyyymmdd" (8) or
  // "yymmdd" (years 00-39 in 20xx); the day cut to the month's length. A null date for an
  // empty text; Ok false for a text that forms no date.
  static QDate ConvertOldDate(const QString& text, bool* ok = nullptr);
  static bool IsLeapYearKonv(int year);
  // The first "HERR " (without regard to case) removed, else the first "FRAU ".
  static QString RemoveSalutation(const QString& name);
  // Sizes as the window shows them: MB, or GB above 1000 MB, two decimals.
  static QString SizeText(int64_t bytes);

  // The note of the "Hinweis" page.
  static QStringList NoteLines();

 private:
  struct TFiles;
  bool OpenFiles();
  void CloseFiles();
  void FirstPass();
  void SecondPass();
  int ConvertProject(const QString& customer);
  int CopySites(const QString& customer, int project);
  int CopyInstallations(const QString& customer, const QString& site, int project);
  int CopyContracts(const QString& customer, const QString& site, const QString& installation, int project);
  int CopyDeviceData(const QString& kind, const QString& customer, const QString& site, const QString& installation,
                     int project);
  bool FindCustomer(const QString& konto);
  int HighestProjectNumber();
  QString Amount(TVAccess& old, const char* field) const;
  QString DateText(TVAccess& old, const char* field);
  void StepProgress();
  // Projects are written in batches of whole projects, one transaction each: a commit per
  // project would cost more than the project's own writes.
  static constexpr int kBatchProjects = 50;
  static constexpr int kBatchMs = 500;
  bool BeginBatch();
  void EndBatch();
  void AddLog(const QString& line) { Log << line; }

  std::unique_ptr<TFiles> F;
  bool FInBatch = false;
  QStringList FBatchCustomers;
  std::array<int, 7> FBatchCounts{};
  QElapsedTimer FBatchClock;
  QString FSiteCustomer, FSiteNumber;  // of the site being converted, for the date message
};

class TWartKonv : public QWidget {
  Q_OBJECT

 public:
  explicit TWartKonv(QWidget* parent = nullptr, TWartKonvLogic* logic = nullptr);
  ~TWartKonv() override;

  TWartKonvLogic& Logic() { return *FLogic; }

  // Toolbar modes: 1 idle, 2 running, 3 all hidden.
  void SetToolbarMode(int mode);
  int ToolbarMode() const { return FMode; }
  // The directory dialog; tests put their own in place. Empty: cancelled.
  std::function<QString(const QString& caption, const QString& start, bool target)> ChooseDirectory;
  // Shows the log after a run; the default shows the notice window modally.
  std::function<void(TInfo*)> ShowLog;

  void StartClick();
  void StopClick();
  void BeendenClick();
  void MasksClick();
  void SearchClick(int which);  // 0 old data, 1 target, 2 masks
  void UpdateSizes();

  QToolBar* ToolBar = nullptr;
  QAction* B_Beenden = nullptr;
  QAction* B_Start = nullptr;
  QAction* B_Stop = nullptr;
  QAction* B_Masken = nullptr;
  QAction* B_Leer = nullptr;
  QWidget* LeerWidget = nullptr;
  QTabWidget* Pages = nullptr;
  QLineEdit* OldPathEdit = nullptr;
  QLineEdit* TargetPathEdit = nullptr;
  QLineEdit* MaskPathEdit = nullptr;
  QPushButton* SearchButtons[3] = {};
  QCheckBox* CBBetreiber = nullptr;
  QCheckBox* CBEuro = nullptr;
  QCheckBox* CBKundendaten = nullptr;
  QCheckBox* CBAnrede = nullptr;
  QWidget* ProgressPanel = nullptr;
  QLabel* ArtLabel = nullptr;
  QLabel* OldFileLabel = nullptr;
  QLabel* NewFileLabel = nullptr;
  QLabel* KontoLabel = nullptr;
  QProgressBar* Meter = nullptr;
  QLabel* DirSizeLabel = nullptr;
  QLabel* RequiredLabel = nullptr;
  QLabel* FormatLabel = nullptr;
  QLabel* DiskSizeLabel = nullptr;
  QLabel* DiskFreeLabel = nullptr;
  QLabel* VersionLabel = nullptr;
  QPlainTextEdit* Note = nullptr;
  QTimer* BlinkTimer = nullptr;
  TInfo* Info = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void TakeFields();
  void ShowSizes();
  void FitSpacer();
  void CloseWindow();

  TWartKonvLogic* FLogic;
  bool FOwnsLogic;
  TFormPosition* FPosition = nullptr;
  int FMode = 1;
  bool FShown = false;
};
