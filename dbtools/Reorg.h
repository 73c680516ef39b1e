#pragma once
// The reorganisation window "Reorganisation": a top-level window beside the disabled main
// window that takes the current company's data set to itself (no working window open, the
// company file held exclusively), rebuilds a full or a selected set of data files with
// progress, the typed "stop" and a saved log, and ends the program when it is closed after it
// took the data set.

#include "ReorgRun.h"
#include "TVAccess.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolBar;
class QWidget;
class TFormPosition;
class THauptform;
class TInfo;

class TReorgForm : public QMainWindow, public TReorgRun {
  Q_OBJECT

 public:
  explicit TReorgForm(THauptform* mainForm);
  ~TReorgForm() override;

  // ---- controls ----
  QWidget* panSicherheit = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* SB1 = nullptr;
  QToolBar* Toolbar971 = nullptr;
  QAction* B_GReorg = nullptr;
  QAction* B_AReorg = nullptr;
  QAction* B_ARStart = nullptr;
  QAction* B_ARStop = nullptr;
  QAction* B_Leer = nullptr;
  QWidget* LeerWidget = nullptr;
  QAction* B_Beenden = nullptr;
  QListWidget* CLB = nullptr;
  QLabel* ChoiceLine = nullptr;
  QWidget* panVorgang = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Verzeichnis = nullptr;
  QLabel* Dateiname = nullptr;
  QLabel* Konto = nullptr;
  QWidget* panFortschritt = nullptr;
  QProgressBar* dxpbDatei = nullptr;
  QProgressBar* dxpbGesamt = nullptr;
  QLabel* labAbgelaufen = nullptr;
  QLabel* LabelProz = nullptr;
  QLabel* StaticText1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Reminder = nullptr;
  QTimer* Timer1 = nullptr;
  TInfo* Info = nullptr;

  // The company file held exclusively while the window lives.
  TVAccess& CompanyFile() { return FCompany; }
  // The placement storage of the window ("_Orvilan.ini" in the per-user folder).
  TFormPosition* Placement() const { return FPosition; }
  int ButtonLayout() const { return FLayout; }

  // ---- operations of the window ----
  void ActivationCheck();
  void FillFileList(bool checked);
  void SetButtonLayout(int layout);
  void SB1Click();
  void B_GReorgClick();
  void B_AReorgClick();
  void B_ARStartClick();
  void B_ARStopClick();
  void B_BeendenClick();
  void TogglePercentCorrection();

  // The windows that hang off this one; the defaults do nothing until they are registered.
  static inline std::function<void(TReorgForm*)> OpenRecordCheck;
  static inline std::function<void(TReorgForm*)> OpenChainViewer;
  // Whether a working window is open; default: an MDI child of the main window.
  std::function<bool()> WorkingWindowsOpen;
  // How the restart text ends the program; default: the main window closes.
  std::function<void()> EndProgram;

  // ---- the run's context on screen ----
  void SetArt(const QString& text) override;
  void ShowFileLocation(const QString& path) override;
  void SetRecordText(const QString& text) override;
  void SetFileProgress(int position, int maximum) override;
  void StepFileProgress() override;

 protected:
  void RunStarted() override;
  void RunEnded() override;
  void ShowLog(const QStringList& lines) override;
  void SetTotalProgress(int position, int maximum) override;
  void Tick() override;

  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowHints(const QStringList& lines);
  QWidget* ButtonWidget(QAction* action) const;

  // The record label and the file bar follow the run at most every 25 ms: a run over many
  // records would otherwise spend its time laying out labels nobody can read that fast.
  static bool Throttled(QElapsedTimer& shown);
  QElapsedTimer FRecordShown, FBarShown;
  QPointer<THauptform> FMain;
  TVAccess FCompany;
  TFormPosition* FPosition = nullptr;
  int FLayout = 1;
  bool FCloseMark = false;
  bool FSized = false;
};
