/*
 * Builds the German wording shown and logged while data files are rebuilt. The question functions
 * share one frame: the headline block, a description of what failed, the support lines, the file
 * or files concerned and last the meaning of Ok and Abbruch. The remaining functions return single
 * log lines, some of them with counts and a status number. Nothing here opens a box, writes a log
 * or keeps state.
 */
#pragma once
// The texts of the rebuild steps: questions and log lines, in one place, as the user reads them.

#include <QString>

namespace ReorgTexts {

inline QString ProblemHead() { return QStringLiteral("PROBLEM BEI DER REORGANISATION\r\n\r\n"); }
inline QString SupportLines() {
  return QStringLiteral("Setzen Sie sich bitte mit Ihrem Händler\r\noder dem Support in Verbindung.\r\n\r\n");
}
// Ties the answers to two buttons, so a box that shows one of the questions has to offer Ok for
// going on and Abbruch for giving up.
inline QString ChoiceLines() {
  return QStringLiteral("Wie möchten Sie fortfahren?\r\nOk = Reorg. fortsetzen\r\nAbbruch = Reorg. abbrechen");
}

// The copy cannot be created; the file name line only when one is given.
inline QString TemporaryFileQuestion(const QString& copyName) {
  // The parentheses round the file name condition are needed: + binds tighter than ?:, so without
  // them the text in front would be drawn into the condition.
  return ProblemHead() +
         QStringLiteral("Eine temporäre Datei kann nicht angelegt werden.\r\nWahrscheinlich wurde die vorherige "
                        "Reorganisation\r\nnicht korrekt beendet. Die aktuelle Reorganisation\r\nwird fehlschlagen, da "
                        "nicht die korrekten Daten\r\nverwendet werden können.\r\n") +
         SupportLines() + (copyName.isEmpty() ? QString() : QStringLiteral("Datei: ") + copyName + QStringLiteral("\r\n")) +
         ChoiceLines();
}

inline QString DeleteQuestion(const QString& oldPath) {
  return ProblemHead() +
         QStringLiteral("Beim Löschen der alten Datendatei ist\r\nein Fehler aufgetreten. Die Reorganisation wird\r\n"
                        "somit fehlschlagen.\r\n") +
         SupportLines() + QStringLiteral("Datei: ") + oldPath + QStringLiteral("\r\n") + ChoiceLines();
}

inline QString RenameQuestion(const QString& copyPath, const QString& oldPath) {
  return ProblemHead() +
         QStringLiteral("Beim Zurückschreiben der temporären Datei ist\r\nein Fehler aufgetreten. Die Reorganisation "
                        "wird\r\nsomit fehlschlagen.\r\n") +
         SupportLines() + QStringLiteral("Quelldatei: ") + copyPath + QStringLiteral("\r\nZieldatei: ") + oldPath +
         QStringLiteral("\r\n\r\n") + ChoiceLines();
}

inline QString Rebuilt(const QString& label, const QString& path) {
  return label + QStringLiteral(": ") + path + QStringLiteral(" erfolgreich reorganisiert!");
}
inline QString Incomplete(const QString& label, const QString& path) {
  return label + QStringLiteral(": ") + path + QStringLiteral(" nicht vollständig reorganisiert!");
}
// The old file stays: the walk or an insert failed.
inline QString NotRebuilt(const QString& caption, const QString& path, int copied, int count, int status) {
  // arg() works on the literal alone, before + joins it to the caption and path, so a path that
  // happens to contain "%1" stays as it is. With copied 12, count 40 and status 2 the line says
  // "12 von 40 Datensätzen kopiert (Status 2)".
  return caption + QStringLiteral(": ") + path +
         QStringLiteral(" nicht reorganisiert: %1 von %2 Datensätzen kopiert (Status %3), die alte Datei bleibt erhalten!")
             .arg(copied)
             .arg(count)
             .arg(status);
}
inline QString RecordUnreadable(const QString& path, int position, int status) {
  return QStringLiteral("Datei:") + path +
         QStringLiteral(" Datensatz an Position %1 nicht lesbar (Status %2), nicht kopiert!").arg(position).arg(status);
}
inline QString ConversionFailed(const QString& caption, const QString& path, const QString& reason) {
  return caption + QStringLiteral(": ") + path + QStringLiteral(" nicht reorganisiert: ") + reason +
         QStringLiteral(", die alte Datei bleibt erhalten!");
}
inline QString PrintNumbersFailed(const QString& path, int failed, int status) {
  return QStringLiteral("Journal: ") + path +
         QStringLiteral(" %1 Druck-Nummern nicht eingetragen (Status %2)!").arg(failed).arg(status);
}

}  // namespace ReorgTexts
