/*
 * Computes and formats for the company window without touching a control or the file; callers pass
 * values in and take results back. CalcCosts changes its argument in place, while the other
 * functions return their result. ShownAmount and StoredAmount convert in opposite directions
 * between the stored and the displayed currency, and DefaultDirectories delivers its values in an
 * order the window relies on.
 */
#include "FirmLogic.h"

#include <algorithm>

namespace FirmLogic {

void CalcCosts(TCosts& c, char mode) {
  if (mode == 'W') {
    // An amount was entered, so the percentages follow: W 20, Dd 10 and Da 5 give Pd 50 and Pa 25.
    // The test of W prevents a division by zero.
    if (c.Dd != 0 && c.W != 0) {
      c.Pd = c.Dd / c.W * 100;
      c.Pa = c.Da / c.W * 100;
    }
  } else {
    // With W 20, Pd 80 and Pa 25 this gives Dd 16, Da 5 and B 41. When Pa is 0 but Da is not, Pa
    // is derived from the amount instead, so an amount without a percentage is kept.
    c.Dd = c.W * 0.01 * c.Pd;
    if (c.Pa != 0)
      c.Da = c.W * 0.01 * c.Pa;
    else if (c.W != 0 && c.Da != 0)
      c.Pa = c.Da / c.W * 100;
  }
  c.B = c.W + c.Dd + c.Da;
}

const QStringList& PaymentPlaceholders() {
  static const QStringList entries = {
      QStringLiteral("#1 - Tage"),
      QStringLiteral("#2 - Skontowert in Prozent"),
      QStringLiteral("#3 - Skontowert in Euro"),
      QStringLiteral("#4 - Gesamtwert Skonto in Euro"),
      QStringLiteral("#5 - Datum"),
      QStringLiteral("#6 - Datum + Tage"),
      QStringLiteral("#7 - Fälligkeit"),
      QStringLiteral("#LN - Gesamt Lohn Netto"),
      QStringLiteral("#LM - Gesamt Lohn MwSt."),
      QStringLiteral("#LB - Gesamt Lohn Brutto"),
      QStringLiteral("#MN - Gesamt Material Netto"),
      QStringLiteral("#MM - Gesamt Material MwSt."),
      QStringLiteral("#MB - Gesamt Material Brutto"),
      QStringLiteral("#FN - Gesamt Fremdleistungen Netto"),
      QStringLiteral("#FM - Gesamt Fremdleistungen MwSt."),
      QStringLiteral("#FB - Gesamt Fremdleistungen Brutto"),
      QStringLiteral("#GN - Gesamt Geräte Netto"),
      QStringLiteral("#GM - Gesamt Geräte MwSt."),
      QStringLiteral("#GB - Gesamt Geräte Brutto"),
      QStringLiteral("#SN - Gesamt Sonstiges Netto"),
      QStringLiteral("#SM - Gesamt Sonstiges MwSt."),
      QStringLiteral("#SB - Gesamt Sonstiges Brutto"),
  };
  return entries;
}

QString PlaceholderCode(const QString& entry) {
  // The first dash ends the code: "#2 - Skontowert in Prozent" gives "#2".
  const int dash = entry.indexOf(QLatin1Char('-'));
  return (dash < 0 ? entry : entry.left(dash)).trimmed();
}

QString InsertPlaceholder(const QString& text, int caret, const QString& code, int* selStart) {
  // At the very start the code goes in front; the text the user wrote is never replaced.
  const int at = std::clamp(caret, 0, int(text.size()));
  // Inserting "#1" at caret 1 of "ab" gives "a#1b" and position 1; a caret of 9 is clamped to the
  // end, position 2.
  if (selStart) *selStart = at;
  return text.left(at) + code + text.mid(at);
}

QString TimeUnitText(int unit) {
  switch (unit) {
    case 0: return QStringLiteral("Kalkulation in Minuten");
    case 1: return QStringLiteral("Kalkulation in Stunden");
    case 2: return QStringLiteral("Kalkulation in Tage");
    case 3: return QStringLiteral("Kalkulation in Industrieminuten");
    case 4: return QStringLiteral("Kalkulation in Industriestunden");
    default: return QString();
  }
}

QStringList DefaultDirectories(const QString& dataDir, const QString& rootPath, bool newFileNames) {
  const QString data = dataDir.toLower();
  const QString root = rootPath.toLower();
  // Ten values result: five data entries, three that depend on the file naming, then forms and
  // sounds. The window assigns them to its path boxes by position.
  QStringList dirs = {data, data, data, data, data};
  if (newFileNames)
    dirs << root + QStringLiteral("data\\doc\\") << root + QStringLiteral("data\\") << root + QStringLiteral("data\\pic\\");
  else
    dirs << data << data << data;
  dirs << root + QStringLiteral("system\\form\\") << root + QStringLiteral("system\\sound\\");
  return dirs;
}

double ShownAmount(double stored, bool euro, double rate) {
  // At a rate of 1.95583 a stored 39.1166 is shown as 20; with a rate of 0 the division is skipped
  // and the stored value shown.
  return euro && rate != 0 ? stored / rate : stored;
}

double StoredAmount(double shown, bool euro, double rate) { return euro ? shown * rate : shown; }

QStringList ExportLines(const QString& description, const QVector<TExportRow>& rows, const QDateTime& now,
                        const QString& programTitle) {
  const QString rule(72, QLatin1Char('-'));
  QStringList lines;
  lines << QStringLiteral("Firmenstamm Formularzuordnungen, ") + programTitle;
  lines << QStringLiteral("Datum: ") + now.toString(QStringLiteral("dd.MM.yy  hh:mm:ss"));
  lines << QStringLiteral("Konfiguration: ") + description;
  lines << rule;
  lines << QStringLiteral("Formular             Drucker (Papiergröße, 1.Seite, Folgeseiten, Kopien)");
  lines << rule;
  // The form name is padded or cut to 20 characters, so the printer column starts at the same
  // place in each line.
  for (const TExportRow& r : rows)
    lines << r.Form.trimmed().leftJustified(20, QLatin1Char(' '), true) + QLatin1Char(' ') + r.Printer.trimmed() +
                 QStringLiteral(" (") + r.Paper.trimmed() + QStringLiteral(", ") + r.Tray1.trimmed() +
                 QStringLiteral(", ") + r.Tray2.trimmed() + QStringLiteral(", ") + r.Copies.trimmed() +
                 QLatin1Char(')');
  lines << rule;
  return lines;
}

}  // namespace FirmLogic
