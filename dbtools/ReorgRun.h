#pragma once
// The run of the reorganisation window without its widgets: the leftover test, the order of a
// run over the checked items, the run log with its file, the typed "stop" and the elapsed time.
// The window derives from it and puts the state on screen through the virtual hooks; without a
// window (tests, the benchmark) the hooks do nothing and the questions go to the message boxes'
// hook.

#include "ReorgContext.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class TReorgRun : public TReorgContext {
 public:
  TReorgRun();
  ~TReorgRun() override;

  // ---- run state ----
  bool FRunning = false;        // closing and "Be&enden" are refused meanwhile
  bool FRestartNeeded = false;  // the window took the data set: closing ends the program
  bool FFirstActivation = true;
  QDateTime FStartTime;         // invalid while no run is in progress
  QString FTypedKeys;           // letters typed during the window's life, for "stop"

  // The data directory the leftover test looks in (the database directory file's one).
  QString DataDir;
  // The program root; the log goes to <root>DATA/Reorg_<yymmdd hhnnss>.txt.
  QString RootPath;

  // "$Z_*.*" in the data directory: true when the run may start. A parked "<name>xxx" file whose
  // data file is missing is first given its name back (an interrupted swap), so that the old
  // contents are not deleted with the copies.
  bool CheckLeftovers();
  // A full run (every item) or a selected run (the items whose flag is set, index order).
  void RunReorganisation(bool full, const std::vector<bool>& checked);
  // Writes the log to the file; false (with the error box) when it cannot.
  bool SaveLog();
  QString LastLogFile() const { return FLastLogFile; }
  // A key typed while the window lives (the text of the key event; Esc empties the letters).
  void KeyTyped(const QString& text, bool escape);
  // "hh:nn:ss" since the start of the run.
  QString ElapsedText(const QDateTime& now) const;

  // The questions of the run go to the program's message boxes.
  int Ask(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;

  // The confirmation texts of a full and of a selected run.
  static QString ConfirmationText(bool full);

 protected:
  // The window's side of a run: the start (panels shown, toolbar disabled), each finished item,
  // the end (panels hidden) and the log shown modally; the total progress.
  virtual void RunStarted() {}
  virtual void RunEnded() {}
  virtual void ShowLog(const QStringList& lines) { (void)lines; }
  virtual void SetTotalProgress(int position, int maximum) { (void)position, (void)maximum; }
  virtual void Tick() {}

 private:
  QString FLastLogFile;
};
