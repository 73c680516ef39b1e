/*
 * Runs a reorganisation from the cleanup of earlier leftovers to the saved log. RunReorganisation
 * first has CheckLeftovers put the data folder in order, then asks for confirmation, and hands
 * itself to TReorgSteps as the context through which the items report progress and log lines.
 * FAbort is the shared stop signal: KeyTyped or a step sets it, the steps and the item loop read
 * it. However the loop ends, by completion, abort or exception, the same closing sequence resets
 * the display, ends the log and saves it.
 */
#include "ReorgRun.h"

#include "ReorgSteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <exception>

namespace {

// Uses the system's locale, so the look of the log's time stamps depends on the machine.
QString Stamp(const QDateTime& when) {
  const QLocale locale = QLocale::system();
  return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(when.time(), QLocale::LongFormat);
}

// An empty folder stays empty: a slash added to it would turn a relative path into one from the
// root.
QString WithSlash(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder;
  return folder + QLatin1Char('/');
}

}  // namespace

TReorgRun::TReorgRun() = default;
TReorgRun::~TReorgRun() = default;

int TReorgRun::Ask(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  return Messages::MessageDlg(text, type, buttons);
}

QString TReorgRun::ConfirmationText(bool full) {
  return QStringLiteral("Reorganisation ") +
         (full ? QStringLiteral("für ALLE Datentabellen") : QStringLiteral("für die selektierten Datentabellen")) +
         QStringLiteral(" durchführen?\r\n\r\nAchtung: Je nach Datenmenge kann sich die Reorganisation über\r\neinen "
                        "längeren Zeitraum hinziehen. Ein Abbruch während der Datenprüfung\r\nist nicht möglich!");
}

// False stops the run before it starts: the user declined the deletion, or a copy could not be
// removed. Parked files are renamed back even if the user then declines.
bool TReorgRun::CheckLeftovers() {
  const QString dir = WithSlash(DataDir);
  // An interrupted swap parks the old file as "<name>xxx"; without its data file it is the
  // only full copy of the data and gets its name back before any copy is deleted.
  for (const QString& parked : ReorgFiles::List(dir, QStringLiteral("*xxx"))) {
    // Cuts the three characters of the suffix: "A.DATxxx" becomes "A.DAT". If that file exists,
    // the parked one is left alone.
    const QString original = dir + parked.left(parked.size() - 3);
    if (!ReorgFiles::Exists(original)) ReorgFiles::Rename(dir + parked, original);
  }
  const QStringList found = ReorgFiles::List(dir, QStringLiteral("$Z_*.*"));
  if (found.isEmpty()) return true;
  const int answer = Messages::MessageDlg(
      QStringLiteral("ACHTUNG!\r\rOrvilan hat Reste einer früheren Reorganisation ($-Zeichendateien)\rgefunden, die auf "
                     "Probleme in Ihrer Systemumgebung hindeuten.\rDiese sollten durch Ihren Fachhändler geprüft "
                     "werden.\rMöchten Sie dennoch die Dateien löschen und mit der\rReorganisation fortfahren?"),
      TMsgDlgType::mtWarning, mbYesNo);
  if (answer != mrYes) return false;
  for (const QString& name : found) {
    const QString path = dir + name;
    // The status alone is not relied on: a file still present afterwards counts as a failure too.
    // Copies deleted before it stay deleted.
    if (ReorgFiles::Remove(path) != 0 || ReorgFiles::Exists(path)) {
      Messages::ShowError(QStringLiteral("Fehler beim löschen von: ") + QDir::toNativeSeparators(path) +
                          QStringLiteral("\rDie Datei ist evtl. noch im Zugriff!\rEin Neustart könnte das Problem lösen!"));
      return false;
    }
  }
  return true;
}

void TReorgRun::RunReorganisation(bool full, const std::vector<bool>& checked) {
  if (!CheckLeftovers()) return;
  if (Messages::MessageDlg(ConfirmationText(full), TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return;

  const int items = int(TReorgSteps::ItemCaptions().size());
  FAbort = false;
  // The maximum is one above the item count, so the bar fills only in the closing sequence. With
  // 10 items, a selection of 3 reaches 3 of 11 and then jumps to 11.
  SetTotalProgress(0, items + 1);
  SetArt(QStringLiteral("Reorganisation wird vorbereitet..."));
  FStartTime = QDateTime::currentDateTime();
  FRunning = true;
  FJournalDateChecked = false;
  ClearLog();
  RunStarted();
  Tick();
  Log(QStringLiteral("Reorganisation gestartet: ") + Stamp(QDateTime::currentDateTime()));
  Log(full ? QStringLiteral("Typ: Gesamtreorganisation") : QStringLiteral("Typ: Auswahlreorganisation"));

  std::exception_ptr failure;
  try {
    TReorgSteps steps(*this);
    int done = 0;
    for (int i = 0; i < items; ++i) {
      // An item beyond the end of the selection list counts as not selected; a full run ignores
      // the list.
      if (!full && (size_t(i) >= checked.size() || !checked[size_t(i)])) continue;
      steps.RunItem(i);
      SetTotalProgress(++done, items + 1);
      if (FAbort) break;
    }
  } catch (...) {
    // the end of the run first, then the platform's error box
    failure = std::current_exception();
  }

  SetTotalProgress(items + 1, items + 1);
  // An invalid start time makes ElapsedText show 00:00:00 again.
  FStartTime = QDateTime();
  FRunning = false;
  if (FAbort) {
    Log(QStringLiteral("Abbruch der Reorganisation durch den Benutzer"));
    Messages::ShowError(QStringLiteral("Abbruch der Reorganisation!"));
  }
  ShowFileLocation(QString());
  SetRecordText(QString());
  SetFileProgress(0, 0);
  SetTotalProgress(0, items + 1);
  RunEnded();
  // Logged before the log is shown and saved, so that both contain the end line.
  Log(QStringLiteral("Reorganisation beendet: ") + Stamp(QDateTime::currentDateTime()));
  ShowLog(LogLines());
  SaveLog();
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  // Rethrown only to tell the exception's type; the message box comes after the log is saved.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      Messages::ShowError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      Messages::ShowError(QStringLiteral("Unbekannter Fehler während der Reorganisation."));
    }
  }
}

bool TReorgRun::SaveLog() {
  const QString name = WithSlash(RootPath) + QStringLiteral("DATA/Reorg_") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd HHmmss")) + QStringLiteral(".txt");
  QSaveFile file(name);
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::Text);
  if (ok) {
    file.write(LogLines().join(QLatin1Char('\n')).toUtf8());
    file.write("\n");
    // QSaveFile puts the file in place only on commit, which also fails if an earlier write
    // failed.
    ok = file.commit();
  }
  if (!ok) {
    Messages::ShowError(QStringLiteral("Das Protokoll der Reorganisation konnte nicht gespeichert werden."));
    return false;
  }
  FLastLogFile = name;
  return true;
}

// Collects the letters of "stop" across calls. Other characters are skipped without clearing, so
// "stxop" still matches; capitals do not count. Escape or the complete word empties the buffer.
void TReorgRun::KeyTyped(const QString& text, bool escape) {
  if (escape) {
    FTypedKeys.clear();
    return;
  }
  if (text.size() != 1) return;
  const QChar c = text.at(0);
  if (c != QLatin1Char('s') && c != QLatin1Char('t') && c != QLatin1Char('o') && c != QLatin1Char('p')) return;
  FTypedKeys += c;
  if (FTypedKeys == QLatin1String("stop")) {
    FTypedKeys.clear();
    if (Messages::MessageDlg(QStringLiteral("Reorg wirklich abbrechen?"), TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
      FAbort = true;
  }
}

QString TReorgRun::ElapsedText(const QDateTime& now) const {
  if (!FStartTime.isValid()) return QStringLiteral("00:00:00");
  // A clock set back during the run gives 0 instead of a negative time. 3725 seconds become
  // 01:02:05; hours are not wrapped at 24.
  const qint64 s = qMax<qint64>(0, FStartTime.secsTo(now));
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}
