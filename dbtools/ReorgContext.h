#pragma once
// What a reorganisation run shows and asks while it rebuilds the data files: the labels of the
// window ("Art:", "Verzeichnis:", "Datei:", "Datensatz:"), the file progress, the run log, the
// questions with the answers "Ok = Reorg. fortsetzen" / "Abbruch = Reorg. abbrechen", the abort
// flag and the run state the rebuild steps share with the window.
//
// The reorganisation window derives from it and puts the texts on screen; the class itself is
// the silent context of tests and of a run without a window: it keeps the texts, answers every
// question with the answer its hook gives (OK and Yes when there is none) and logs nothing
// elsewhere.
//
// Pump() lets pending events through (progress, the typed "stop"), at most once every 30 ms,
// so that a run over many records does not spend its time in the event loop.

#include "Messages.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

class TReorgContext {
 public:
  TReorgContext();
  virtual ~TReorgContext();

  // ---- labels and progress ----
  virtual void SetArt(const QString& text);
  // The upper-cased file name of the path in "Datei:" and its directory in "Verzeichnis:";
  // an empty path clears both.
  virtual void ShowFileLocation(const QString& path);
  virtual void SetRecordText(const QString& text);
  virtual void SetFileProgress(int position, int maximum);
  virtual void StepFileProgress();
  QString Art() const { return FArt; }
  QString Directory() const { return FDirectory; }
  QString FileName() const { return FFileName; }
  QString RecordText() const { return FRecordText; }
  int FilePosition() const { return FFilePosition; }
  int FileMaximum() const { return FFileMaximum; }

  // ---- log and questions ----
  virtual void Log(const QString& line);
  const QStringList& LogLines() const { return FLog; }
  void ClearLog() { FLog.clear(); }
  // The answer (mrOk, mrCancel, mrYes, mrNo) to a question of the run.
  virtual int Ask(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);
  // The silent context's answers: the hook sees every question; without one OK and Yes.
  using TAnswerHook = std::function<int(const QString& text, TMsgDlgButtons buttons)>;
  void SetAnswerHook(TAnswerHook hook) { FAnswer = std::move(hook); }
  const QStringList& Questions() const { return FQuestions; }

  // Processes pending events, at most every 30 ms.
  void Pump();

  // ---- run state ----
  bool FAbort = false;                // set by "stop" or by "Abbruch = Reorg. abbrechen"
  bool FPercentCorrection = false;    // "Prozentkorrektur": percentage positions' lots and titles
  bool FTypeReset = false;            // the elements' Art reset to "0"
  bool FIncomplete = false;           // the document rebuild left elements out
  bool FJournalDateChecked = false;   // a journal date key was converted
  bool FJournalNewLayout = true;      // the journal already has packed dates
  bool FJournalIndexMissing = false;  // the journal lacked its key "3"
  QString FCurrentProject;            // the document head being rebuilt

 private:
  QString FArt, FDirectory, FFileName, FRecordText;
  int FFilePosition = 0, FFileMaximum = 0;
  QStringList FLog, FQuestions;
  TAnswerHook FAnswer;
  QElapsedTimer FPumped;
};
