#pragma once
// The fixed columns of wholesalers' text files: UGL offer lines ("POA") and UGS article lines
// ("A"), in the two column sets the program reads (the position import's and the calculation's
// parts-list import). Columns count characters of the decoded line (1-based in the comments).
//
// A line is either skipped (another record kind, or too long), decoded, or bad: a quantity or
// price field that holds no decimal number is bad, with a German message naming the line, the
// columns and the text, and so is a quantity or unit price past what a position holds (see
// AmountFits). A blank field reads as 0.

#include <QString>

// One article of a wholesaler's file.
struct TWholesalerLine {
  int LineNo = 0;      // line of the file, from 1
  QString Number;      // trimmed
  QString Text1, Text2;
  double Quantity = 0;
  double UnitPrice = 0;  // total ÷ quantity, rounded to 2 decimals; 0 when either is 0
  QString Reference;     // the position reference (UGL lines longer than 163 characters)
};

enum class TWholesalerDecode { Skipped, Line, Bad };

// The UGS column sets: the wholesaler's ("A" as the first character, number 7-23, quantity
// 24-31) and the calculation's (the line normalised to 35 characters first, number 7-21,
// trailing control characters removed except code 21, quantity 24-31).
enum class TUgsColumns { Wholesaler, Calculation };

namespace WholesalerLines {

inline constexpr int kMaxUglLineChars = 200;

// "POA" lines of at most 200 characters: number 24-37, quantity 39-49 (× 0.001), texts
// 50-89 and 90-129, total 142-152 (× 0.01), reference 163-180 when the line is longer than
// 163 characters. Error: "Zeile <n>, Spalten <a>-<b>: „<Text>“ ist keine Zahl."
TWholesalerDecode DecodeUglLine(const QString& line, int lineNo, TWholesalerLine* out, QString* error);
TWholesalerDecode DecodeUgsLine(const QString& line, int lineNo, TUgsColumns columns, TWholesalerLine* out,
                                QString* error);

// A decimal text (digits, optional sign, optional decimal comma); blank reads as 0.
bool ParseDecimal(const QString& text, double* value);

QString BadNumberText(int lineNo, int firstColumn, int lastColumn, const QString& text);

// Whether an imported amount (quantity, price, total, time) fits the position's fields: their
// six-byte reals hold cents exactly only up to TVAFieldCodec::kLargestReal6Amount. An import
// refuses its whole file at the first amount past that, so nothing of it is half taken over.
bool AmountFits(double value);
// "<what> ist größer als 8.589.934.591,99, der größte Betrag, den eine Position aufnehmen kann"
QString AmountTooLargeReason(const QString& what);
// "Zeile <n>: " with the reason and a full stop.
QString AmountTooLargeText(int lineNo, const QString& what);

}  // namespace WholesalerLines
