#pragma once
// The rules of the company parameters window that need no display: the calculation costs, the
// payment-text placeholders, the position step, the time-unit text, the default directories,
// the euro display of amounts and the text export of the printer rows.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

namespace FirmLogic {

// W average wage, Pd/Pa wage-bound/general overheads in per cent, Dd/Da the same as amounts,
// B gross hourly wage.
struct TCosts {
  double W = 0, Pd = 0, Pa = 0, Dd = 0, Da = 0, B = 0;
};
// Mode 'G' (general) and 'P' (a wage or percentage was left) derive the amounts from the
// percentages; 'W' (an amount was left) the percentages from the amounts. B = W + Dd + Da.
void CalcCosts(TCosts& costs, char mode);

// The placeholders of the payment texts ("#1 - Tage", ...), and the code an entry inserts.
const QStringList& PaymentPlaceholders();
QString PlaceholderCode(const QString& entry);
// Text with the code inserted at Caret (0 puts it in front); SelStart receives where it went.
QString InsertPlaceholder(const QString& text, int caret, const QString& code, int* selStart = nullptr);

// The step between position numbers must lie in 1..50.
inline bool ValidPositionStep(int step) { return step >= 1 && step <= 50; }
inline const QString& PositionStepMessage() {
  static const QString text = QStringLiteral("Schrittabstand der Positionen muss zwischen 1 und 50 liegen!");
  return text;
}

// "Kalkulation in Minuten" ... for 0..4; empty for other values (the label keeps its text).
QString TimeUnitText(int unit);

// The directories "&Grundeinstellung" fills, lower case, in the order addresses, material,
// services, offer/order, other, notes/texts, data exchange, pictures, forms, sound files.
QStringList DefaultDirectories(const QString& dataDir, const QString& rootPath, bool newFileNames);

// Amounts with euro calculation on: stored in the old currency, shown in euro.
double ShownAmount(double stored, bool euro, double rate);
double StoredAmount(double shown, bool euro, double rate);

// One printer row as the export writes it.
struct TExportRow {
  QString Form, Printer, Paper, Tray1, Tray2, Copies;
};
// "Einstellungen als Text speichern": the lines of the text file.
QStringList ExportLines(const QString& description, const QVector<TExportRow>& rows, const QDateTime& now,
                        const QString& programTitle);

}  // namespace FirmLogic
