#pragma once
// The main window: the MDI parent of every working window. From its creation to its end it
// finds the per-user folder, reads the command line and the database directory file, loads
// the run-time libraries, reads the company parameters when shown, runs the start-up steps
// (login, status bar, client icon and background, presets, first-run questions) at the first
// paint of its MDI area, and shuts down in order. The menu, the side bar and the window
// opener choose window kinds.

#include "RuntimeLibraries.h"
#include "WindowOpener.h"

#include <QMainWindow>
#include <QPixmap>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QPushButton;
class QToolBox;
class QToolButton;
class TCopyDataServer;
class TNotizForm;
class TPasswordDlg1;
class TVorEinForm;

class THauptform : public QMainWindow {
  Q_OBJECT

 public:
  // Params: the command-line parameters without the program name.
  explicit THauptform(const QStringList& params, QWidget* parent = nullptr);
  ~THauptform() override;

  // --- state -----------------------------------------------------------------------------
  bool StopRequested = false;
  // The start ended on a fatal error (its message shown): the program's exit status is not 0.
  bool StartFailed = false;
  bool FirstPaintPending = true;
  bool BackgroundFromCommandLine = false;
  bool DiagnosticMode = false;
  QString CallerKey;
  bool DataConverted = true;
  bool ReadPhoneList = false;
  bool PervasiveEngine = false;
  // The first-paint steps ran (the login was shown).
  bool StartupStepsDone = false;

  QMdiArea* MdiArea() const { return FArea; }
  TWindowOpener* Opener() const { return FOpener; }
  QLabel* StatusPanel0() const { return FPanel0; }
  QLabel* StatusPanel1() const { return FPanel1; }
  QWidget* HauptPanel = nullptr;
  QToolBox* dxSideBar1 = nullptr;
  QWidget* OldFormatPanel = nullptr;

  // --- libraries ---------------------------------------------------------------------------
  // The folder the scheduling and document libraries are loaded from, with a trailing
  // separator; empty: the program's own folder. Read by the loaders of the constructor, so
  // tests that make a main window point it at their root before.
  static inline QString LibraryDir;
  static QString LibraryFolder();
  TRuntimeLibrary KalendorLib{QStringLiteral("libKalendor93.so")};
  TRuntimeLibrary ArchivonLib{QStringLiteral("libArchivon93.so")};
  TRuntimeLibrary PelmoraLib{QStringLiteral("libPelmora93.so")};
  void LoadSchedulingLibrary();
  void LoadHistoryLibrary();
  void LoadOutlookLibrary();

  // --- handlers ----------------------------------------------------------------------------
  void FormCreate();
  void FormShow();
  bool ReadDatabaseDirectory(const QString& client);
  QString GetCommandLineParam(const QString& name) const;
  bool ActivateChildByName(const QString& name) { return FOpener->ActivateChildByName(name); }
  QWidget* OpenChildWindow(int kind, const QString& caption, QChar param = QChar());
  bool ShowDocumentHistory(QChar kind, const QString& accountKey);
  void RunOutlookInterface(int value, QChar c1, QChar c2);
  void WMCopyData(quint32 identifier, const QByteArray& data);
  void UpdateMenuItems();
  void CheckDatabaseSettings(bool forced);
  void RunFirstPaintSteps();
  bool CheckOldFileFormat();
  void RunStartupSteps();
  void ReloadCompanyParameters();
  void ShowMaximizedNotice();
  void EinstellungenClick();
  void Konvertierung1Click();
  void dxSideBar1ItemClick(int tag);
  void TB_EndeClick();
  // The help with a context number: the help program RootPath + "system\HELP\KZWartung_Help"
  // when it exists, started with the context as its only parameter; false otherwise.
  bool ShowHelp(int context);
  // The about box of the optional outside library libQuintavo.so (program's own folder).
  void Info2Click();
  TRuntimeLibrary QuintavoLib{QStringLiteral("libQuintavo.so")};
  // The menu style: 0 "Standard", 1 "Animiert", 2 "XP Style".
  void SetMenuStyle(int style);
  int MenuStyle() const { return FMenuStyle; }
  // Opens the database directory file of a new client in the notes window.
  void EditDatabaseDirectory(const QString& fileName);

  // --- hooks the program (and the tests) set -----------------------------------------------
  // Shows the login dialog; default: modal.
  std::function<int(TPasswordDlg1*)> ExecLogin;
  // Window placement of the main window (the placement component lives with the controls).
  std::function<void()> OnRestorePosition, OnSavePosition;
  // The company parameters: read at show and after a change of client or company; false when
  // they could not be read, Reorganising set when the company file is held by a reorganisation.
  std::function<bool(bool* reorganising)> OnReadCompanyParameters;
  // Makes the company parameters anew for the now current company and directory.
  std::function<void()> OnRecreateCompanyParameters;
  // Frees the company parameters (their hold on the company file) for a window that opens the
  // company file exclusively; GetFir_Para is then nullptr.
  std::function<void()> OnFreeCompanyParameters;
  // Shows the settings window; default: modal.
  std::function<int(TVorEinForm*)> ExecSettings;
  // Shows the notes window on a file; default: modal.
  std::function<int(TNotizForm*)> ExecNotes;
  // The tips dialog (a common control the program installs); it reads and sets the three
  // values below.
  std::function<void()> OnTips;
  QStringList TipsList{QStringLiteral("Keine Tipps gefunden.")};
  bool TipsShowAtStart = false;
  int TipsCurrentTip = 1;
  // Told when the first-paint steps are done and the program is ready for work.
  std::function<void()> OnReady;
  // The engine settings check of the database maintenance, run at show and by the menu entry
  // "Datenbanküberprüfung" (Forced: the user asked). Until it is registered the entry is
  // disabled and the show step checks nothing.
  void RegisterDatabaseCheck(std::function<void(bool forced)> check);
  QAction* DatabaseCheckAction() const { return FDatabaseCheckAction; }
  // The telephony: the call monitor's start at the first paint, the phone list's load at the
  // end of the start-up steps (when ReadPhoneList), its build from the settings window, and
  // hiding the program into the notification area (" &Ausblenden", "&Ausblenden"; without a
  // handler the window is only hidden).
  std::function<void()> OnStartCallMonitor;
  std::function<void()> OnLoadPhoneList;
  std::function<void(TVorEinForm*)> OnBuildPhoneList;
  std::function<void()> OnHideApplication;
  void HideApplication();
  // The fault-order file's check "Datenprüfung", run at the first paint after the call
  // monitor's start; false when the user declined its conversion: the program ends.
  void RegisterFaultDataCheck(std::function<bool()> check) { FFaultDataCheck = std::move(check); }
  // The maintenance project number check, run at the first paint after the fault data's check
  // and before the journal's; nothing runs until it is registered.
  void RegisterProjectNumberCheck(std::function<void()> check) { FProjectNumberCheck = std::move(check); }
  // Each step of the shut-down as it runs.
  QStringList ShutdownLog;

  // The scheduling library's window for the planning windows.
  void OpenScheduling();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  void BuildSideBar();
  void UpdateAvailability();
  void SetBackground(const QPixmap& picture);
  void Diagnostic(const QString& text);
  void FormDestroy();
  QAction* KindAction(QMenu* menu, const QString& text, int kind, const QString& caption, QChar param = QChar());

  QStringList FParams;
  QMdiArea* FArea = nullptr;
  TWindowOpener* FOpener = nullptr;
  QLabel* FPanel0 = nullptr;
  QLabel* FPanel1 = nullptr;
  QPixmap FBackground;
  TCopyDataServer* FCopyData = nullptr;
  bool FCreateFailed = false;
  bool FShown = false;
  bool FClosed = false;
  QList<QAction*> FWindowCommands;
  QList<QPair<QAction*, int>> FKindActions;
  QAction* FDatabaseCheckAction = nullptr;
  std::function<void(bool forced)> FDatabaseCheck;
  std::function<void()> FProjectNumberCheck;
  std::function<bool()> FFaultDataCheck;
  QList<QPair<QToolButton*, int>> FSideItems;  // item, tag
  int FMenuStyle = 0;
};

extern THauptform* Hauptform;
