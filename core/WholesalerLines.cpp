/*
 * Decodes one line of a wholesaler's file at a time into a TWholesalerLine. The record mark
 * decides whether the line is skipped; Field then cuts out and scales the numbers through
 * ParseDecimal, and LineFits checks the amounts. Each decoder fills a local record and copies it
 * to the caller's only on success, so after Skipped or Bad the caller's record is unchanged. Error
 * texts are written only if the caller passes a string for them.
 */
#include "WholesalerLines.h"

#include <cmath>

#include "FormControll.h"
#include "GermanFormat.h"
#include "TVAFieldCodec.h"

namespace WholesalerLines {

// Reads the digits by hand, with the comma as the only separator; a point or an inner blank makes
// the text invalid. "-12,5" builds 12, then adds 5 / 10 and returns -12.5. On failure the value
// stays 0.
bool ParseDecimal(const QString& text, double* value) {
  const QString t = text.trimmed();
  *value = 0;
  if (t.isEmpty()) return true;
  int i = 0;
  bool negative = false;
  if (t.at(0) == u'-' || t.at(0) == u'+') {
    negative = t.at(0) == u'-';
    i = 1;
  }
  double v = 0, scale = 0;
  int digits = 0;
  for (; i < t.size(); ++i) {
    const QChar c = t.at(i);
    // scale is also the flag for the comma: 0 before it, at least 1 after it. A second comma thus
    // falls through to the digit test and is refused.
    if (c == u',' && scale == 0) {
      scale = 1;
      continue;
    }
    if (c < u'0' || c > u'9') return false;
    ++digits;
    if (scale == 0) {
      v = v * 10 + (c.unicode() - u'0');
    } else {
      scale *= 10;
      v += (c.unicode() - u'0') / scale;
    }
  }
  // Refuses a sign or a comma without any digit.
  if (digits == 0) return false;
  *value = negative ? -v : v;
  return true;
}

QString BadNumberText(int lineNo, int firstColumn, int lastColumn, const QString& text) {
  return QStringLiteral("Zeile %1, Spalten %2-%3: „%4“ ist keine Zahl.")
      .arg(lineNo)
      .arg(firstColumn)
      .arg(lastColumn)
      .arg(text.trimmed());
}

bool AmountFits(double value) { return std::fabs(value) <= TVAFieldCodec::kLargestReal6Amount; }

QString AmountTooLargeReason(const QString& what) {
  return QStringLiteral("%1 ist größer als %2, der größte Betrag, den eine Position aufnehmen kann")
      .arg(what, GermanFormat::FormatFixed(TVAFieldCodec::kLargestReal6Amount, 2, true));
}

QString AmountTooLargeText(int lineNo, const QString& what) {
  return QStringLiteral("Zeile %1: ").arg(lineNo) + AmountTooLargeReason(what) + QLatin1Char('.');
}

namespace {

// The quantity and unit price of a decoded line within what a position holds; false with the
// message.
bool LineFits(const TWholesalerLine& u, QString* error) {
  // When both amounts are too large, the quantity is the one reported.
  const char* what = !AmountFits(u.Quantity) ? "Die Menge" : !AmountFits(u.UnitPrice) ? "Der Einzelpreis" : nullptr;
  if (!what) return true;
  if (error) *error = AmountTooLargeText(u.LineNo, QString::fromUtf8(what));
  return false;
}

// The field of columns First..Last (1-based) as a number; false with the message.
bool Field(const QString& line, int lineNo, int first, int last, double factor, double* value, QString* error) {
  // Turns 1-based inclusive columns into offset and length: 39 to 49 becomes mid(38, 11). Beyond
  // the end of a short line the text is empty and counts as 0.
  const QString text = line.mid(first - 1, last - first + 1);
  if (!ParseDecimal(text, value)) {
    if (error) *error = BadNumberText(lineNo, first, last, text);
    return false;
  }
  *value *= factor;
  return true;
}

}  // namespace

TWholesalerDecode DecodeUglLine(const QString& line, int lineNo, TWholesalerLine* out, QString* error) {
  if (line.size() > kMaxUglLineChars || !line.startsWith(QLatin1String("POA"))) return TWholesalerDecode::Skipped;
  TWholesalerLine u;
  u.LineNo = lineNo;
  u.Number = line.mid(23, 14).trimmed();
  double total = 0;
  // The field carries thousandths without a comma: "00000012500" gives 12.5. The total below is in
  // hundredths.
  if (!Field(line, lineNo, 39, 49, 0.001, &u.Quantity, error)) return TWholesalerDecode::Bad;
  if (!Field(line, lineNo, 142, 152, 0.01, &total, error)) return TWholesalerDecode::Bad;
  u.Text1 = line.mid(49, 40).trimmed();
  u.Text2 = line.mid(89, 40).trimmed();
  if (line.size() > 163) u.Reference = line.mid(162, 18).trimmed().left(255);
  // The file gives only the line total, so 100.00 for 3 pieces becomes 33.33. The test for a
  // quantity of 0 also prevents the division by zero.
  u.UnitPrice = u.Quantity != 0 && total != 0 ? TForm_Controll::Round2(total / u.Quantity) : 0;
  if (!LineFits(u, error)) return TWholesalerDecode::Bad;
  *out = u;
  return TWholesalerDecode::Line;
}

TWholesalerDecode DecodeUgsLine(const QString& raw, int lineNo, TUgsColumns columns, TWholesalerLine* out,
                                QString* error) {
  TWholesalerLine u;
  u.LineNo = lineNo;
  if (columns == TUgsColumns::Calculation) {
    // The padding makes at(0) valid even for an empty line; the other column set uses startsWith
    // for that.
    const QString line = TForm_Controll::LeftJustify(raw, 35);
    if (line.at(0) != u'A') return TWholesalerDecode::Skipped;
    // Only the end is stripped, blanks included; leading blanks stay part of the number, unlike in
    // the other column set.
    QString number = line.mid(6, 15);
    while (!number.isEmpty() && number.back().unicode() < 33 && number.back().unicode() != 21) number.chop(1);
    u.Number = number;
    if (!Field(line, lineNo, 24, 31, 0.001, &u.Quantity, error)) return TWholesalerDecode::Bad;
  } else {
    if (!raw.startsWith(u'A')) return TWholesalerDecode::Skipped;
    u.Number = raw.mid(6, 17).trimmed();
    if (!Field(raw, lineNo, 24, 31, 0.001, &u.Quantity, error)) return TWholesalerDecode::Bad;
  }
  // UGS lines set no unit price here, so only the quantity can fail this check.
  if (!LineFits(u, error)) return TWholesalerDecode::Bad;
  *out = u;
  return TWholesalerDecode::Line;
}

}  // namespace WholesalerLines
