#pragma once
// The printed form of a position's quantity take-off: the stored formula lines (their one-
// character tokens expanded, part markers read) become the text of the band "MASPosition".
// Which lines print depends on the part invoice being printed and on the options
// "Massen kumul." (every part up to this one, markers included) and "Mas.Zeilensum." (each
// line's result in a column on the right).
//
// Guarantees:
// - A token inside double quotes is text: the expansion of that token stops there, so quoted
//   text is never rewritten.
// - A part marker without digits keeps the current part; one above 40 is reported once per
//   marker with "Max. 40 Teilrechnungen sind möglich!!!" and counts as part 41 (printed by no
//   part invoice).
// Caveats: pure text work; the band engine reads the records and hands the lines in.

#include <QString>

#include <functional>

namespace docband {

// The printed form of the part marker "!" (the whole line is then framed by "___").
inline QString PartMarkerText() { return QStringLiteral("Teilaufmaß: "); }
inline QString TooManyPartsMessage() { return QStringLiteral("Max. 40 Teilrechnungen sind möglich!!!"); }

// Every Token in Text that stands outside double quotes -> Printed, left to right; the first
// Token inside quotes ends the expansion (the rest of the line stays as stored).
QString ReplaceFormulaToken(const QString& text, QChar token, const QString& printed);
// The stored tokens ("!", SQRT, Pi, D, W as one character each, single byte or as the OEM file
// reads it) in their printed form; a line with a part marker is framed by "___".
QString ConvertFormulaTokens(const QString& stored);
// Reads a part marker of the converted Text: the new current part (Current when Text holds no
// marker or the marker no digits). IsMarker tells whether Text was a marker line; Warn gets
// the message for a part above 40.
int ParsePartMarker(const QString& text, int current, bool& isMarker,
                    const std::function<void(const QString&)>& warn);
// The decimals of a take-off result for unit EM: 3 for an empty unit or one beginning with a
// blank, "C", "K" or "T", else 2.
int MeasureResultDecimals(const QString& unit);

// Collects the printed lines of one position, line by line in stored order.
class TMeasureTextBuilder {
 public:
  struct TOptions {
    int PartNumber = 0;
    bool Cumulative = false;  // "Massen kumul."
    bool LineSums = false;    // "Mas.Zeilensum."
    QString Unit;             // the position's EM
  };
  TMeasureTextBuilder(const TOptions& options, std::function<void(const QString&)> warn);

  // One stored line with its result.
  void AddLine(const QString& stored, double result);
  // The lines collected, each ended by CR LF.
  const QString& Text() const { return FText; }
  int CurrentPart() const { return FPart; }

 private:
  TOptions FOptions;
  std::function<void(const QString&)> FWarn;
  int FDecimals = 2;
  int FPart = 0;
  QString FText;
};

}  // namespace docband
