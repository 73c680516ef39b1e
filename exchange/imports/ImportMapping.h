#pragma once
// Column mappings of the imports: a mapping line takes one or more columns of a delimited data
// line (or constants) into one target field, as the presets keep it:
//   "01 | Artikel > Nummer"                      column 1
//   "04 | Text1 & 05 | Text2 > Bezeichnung"      columns 4 and 5, joined by one blank
//   "00 | *1,19 & 06 | EK > VK"                  the operator constant *1,19 on column 6
//   "00 | Stk > Einheit"                         the constant "Stk"
// A piece is the column number, " | " and the column's caption (for column 00 the constant);
// pieces are joined by " & ", the target follows " > ". A constant whose value begins with
// one of % * + - / is an operator (value × operand × 0,01, ×, +, −, ÷) that acts once, on the
// next column piece with a value. A constant is read as such only as the first piece: after
// " & " its value keeps the "|" (the presets in use depend on that).
//
// A line is parsed once (ParseMapping) and then resolved per data line: one pass over the line
// per column piece, one text per piece value. Numbers are German (decimal comma, no thousands separator), whatever
// the machine's locale.

#include <QChar>
#include <QString>
#include <QStringView>

#include <vector>

namespace ImportMapping {

// The separator of a separator combo's text: "TAB" is the tab character, else its first
// character (";" when empty).
QChar SeparatorChar(const QString& comboText);

// Cuts the first field off Line: the text before the first separator (the whole line when
// there is none, leaving Line empty), trimmed, without double quotes, CR and LF.
QString TakeField(QString& line, QChar separator);

// The text of field N (from 1) of Line, without the separator; empty when the line has fewer
// fields or N < 1. With Quotes, one trailing and then one leading double quote are removed.
QStringView GetColumn(QStringView line, int n, QChar separator, bool quotes);

// German numbers: a number with an optional sign, digits, at most one decimal comma and an
// optional exponent, blanks around it allowed. False for anything else (a point included).
bool ParseNumber(QStringView text, double* value);
// The general number format: at most 15 significant digits, decimal comma, no thousands
// separator ("11,9", "5", "0,333333333333333").
QString FormatGeneral(double value);
// Two decimals with decimal comma ("1234,50").
QString FormatFixed2(double value);

struct TPiece {
  enum TKind { pkColumn, pkConstant, pkOperator, pkBad };
  TKind Kind = pkBad;
  int Column = 0;        // pkColumn
  QString Text;          // pkConstant: the value; pkOperator: the expression ("*1,19")
};

struct TMapping {
  QString Line;          // as written
  QString Target;        // the trimmed text after " > "; empty without one
  bool Numeric = false;  // Menge, EK, VK
  std::vector<TPiece> Pieces;
  // The first piece that does not begin with a column number (-1: none).
  int BadPiece = -1;
};

TMapping ParseMapping(const QString& line);
bool IsNumericTarget(const QString& target);

struct TResolveOptions {
  QChar Separator = QLatin1Char(';');
  bool Quotes = false;      // "Alphanum. Werte in \""
  bool PointToComma = false; // "Num. Werte mit '.'": a point in a numeric column is a comma
  int NummerWidth = 15;     // a value for "Nummer" is cut to this many characters
};

// The text value of the mapping's target for one data line. Columns beyond the line are
// empty; an empty result is "0" for EK and VK and for a mapping without a target. False when
// the mapping has a piece without a column number (nothing is resolved then).
bool ResolveMapping(const TMapping& mapping, QStringView dataLine, const TResolveOptions& options, QString* value);

// A source column's list item: "01 | Artikel" (three digits from 100 on).
QString ColumnItem(int column, const QString& caption);

}  // namespace ImportMapping
