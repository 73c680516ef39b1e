#pragma once
// "Datenprüfung": the check of the fault-order file (data file 81, "kz_wst_1.dat") that the
// main window runs at every start, and the conversion of a file that still holds records of
// the previous 357-byte layout into the current 557-byte one (`Arbeiten` widened from 80 to
// 250 characters, `Suchbegriff` added). TFaultFileConversion does the work without a display
// and reports every step as a log line; TCheckKonvertierung is its window, shown only while a
// conversion runs.
//
// Detection: a 357-byte record read through the current layout comes back zero-filled past
// its end, so its `SatzZaehler` reads "0", a number. A file whose records are shorter than the
// current layout therefore needs the conversion too, whatever its first counter says.
//
// Guarantees of the conversion (local files and the server store alike, every file step made
// through the engine: no file is copied or deleted behind its back)
// - Nobody else works on the file meanwhile: it is opened exclusively before anything is
//   touched, and another workstation's open ends the run at once with nothing changed
//   ("... wird an einem anderen Arbeitsplatz verwendet, Abbruch!").
// - A kill at any moment leaves the data whole: until the old file is deleted it stands as it
//   was; from then on its safety copy "kz_wst_1.dat_si" (written, then its record count
//   compared) holds it, and the converted records reach the new file in one engine
//   transaction, so the new file is either empty or complete. The next start finds a safety
//   copy with records beside an empty or missing fault-order file and restores it first
//   ("kz_wst_1.dat_si gefunden, Wiederherstellung..."), then converts again.
// - A failure after the old file was deleted (an insert refused, a read error in the walk,
//   fewer records converted than the work file holds) restores the old file from the safety
//   copy and says so; the result is false. The work file and the safety copy are removed only
//   after a conversion that succeeded.
// - The file names follow the current company ("kz_wst_2.dat" for company 2); the log names
//   the files in lower case.
// Caveat: a safety copy left beside a converted file (a kill between the commit and its
// removal) stays until the next conversion removes it; should every fault order be deleted
// before that, the next start would take that copy back.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class THauptform;
class TVAccess;

class TFaultFileConversion {
 public:
  // One log line (the memo's), the label's text, and the moment the conversion begins (the
  // window shows itself then). Each may be empty.
  std::function<void(const QString&)> OnLog;
  std::function<void(const QString&)> OnLabel;
  std::function<void()> OnConversionStarts;
  // Called between the steps of a conversion and once per record copied or converted; the
  // window lets its events through there (the key "0"), the tests end the process there.
  std::function<void()> OnStep;
  // Inserts the converted record in the buffer of target (the count-th); default target.Insert().
  std::function<int(TVAccess& target, int count)> InsertRecord;

  // True when no conversion is needed or the conversion succeeded. Asks the user first; a
  // Cancel ends the program (Declined).
  bool CheckFaultOrders();
  // Converts the fault-order file in Directory (native folder with a trailing separator).
  bool ConvertFaultOrders(const QString& directory);
  // The user declined the conversion: the program ends.
  bool Declined() const { return FDeclined; }
  // The records the last conversion inserted.
  int Converted() const { return FConverted; }

  // "Achtung: Die Störplandaten müssen konvertiert werden...." and "Anwendung wird beendet."
  static QString QuestionText();
  static QString EndText();

 private:
  void Log(const QString& line) const;
  void Label(const QString& text) const;
  void Step() const;
  bool RestoreFromSafetyCopy(const QString& faultFile, const QString& safetyCopy, const QString& shownSafety) const;

  bool FDeclined = false;
  int FConverted = 0;
};

class TCheckKonvertierung : public QDialog {
  Q_OBJECT

 public:
  explicit TCheckKonvertierung(QWidget* owner = nullptr);

  // Runs RunCheck and keeps its result in Result.
  bool Execute();
  // Start and end into the log, the check, then closes the window or keeps the log on screen
  // (the key "0" during a conversion, or a conversion that failed) until "&Schließen".
  bool RunCheck();

  TFaultFileConversion& Conversion() { return FConversion; }
  bool Result = false;
  bool KeepLogOpen = false;

  QLabel* Label = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QPushButton* CloseButton = nullptr;
  // Shows the window modally with "&Schließen" until the user closes it; tests put their own
  // in place.
  std::function<void(TCheckKonvertierung*)> ExecLog;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddLine(const QString& line);
  void Flush();
  void ShowLogUntilClosed();

  TFaultFileConversion FConversion;
  QStringList FPending;
  QElapsedTimer FPump;
};

// Registers the check as the main window's start-up step: false (the user declined) ends the
// program.
void RegisterFaultDataCheck(THauptform* form);
