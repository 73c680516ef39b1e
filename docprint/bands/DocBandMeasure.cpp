#include "DocBandMeasure.h"

#include "FormControll.h"
#include "GermanFormat.h"

namespace docband {

namespace {

// The stored token characters: as the single byte of the Windows character set and as the
// character the OEM data file reads it as.
struct TMeasureToken {
  char16_t Byte;
  char16_t Oem;
  const char* Printed;
};
constexpr TMeasureToken kMeasureTokens[] = {
    {0x00B9, 0x2563, "SQRT"},
    {0x00D2, 0x2565, "Pi"},
    {0x00D3, 0x2559, "D"},
    {0x00D5, 0x2552, "W"},
};

// Whether the character at Index lies between two double quotes of Text.
bool MeasureInsideQuotes(const QString& text, int index) {
  int before = 0;
  for (int i = 0; i < index; ++i)
    if (text.at(i) == u'"') ++before;
  if (before % 2 == 0) return false;
  return text.indexOf(u'"', index + 1) >= 0;
}

}  // namespace

QString ReplaceFormulaToken(const QString& text, QChar token, const QString& printed) {
  QString out;
  out.reserve(text.size() + 8);
  for (int i = 0; i < text.size(); ++i) {
    if (text.at(i) != token) {
      out += text.at(i);
      continue;
    }
    if (MeasureInsideQuotes(text, i)) {
      out += QStringView(text).mid(i);
      return out;
    }
    out += printed;
  }
  return out;
}

QString ConvertFormulaTokens(const QString& stored) {
  QString text = stored;
  for (const TMeasureToken& t : kMeasureTokens) {
    const QString printed = QString::fromLatin1(t.Printed);
    text = ReplaceFormulaToken(text, QChar(t.Byte), printed);
    text = ReplaceFormulaToken(text, QChar(t.Oem), printed);
  }
  const QString marked = ReplaceFormulaToken(text, QLatin1Char('!'), PartMarkerText());
  if (marked != text) return QStringLiteral("___") + marked + QStringLiteral("___");
  return text;
}

int ParsePartMarker(const QString& text, int current, bool& isMarker,
                    const std::function<void(const QString&)>& warn) {
  isMarker = false;
  const int at = text.indexOf(PartMarkerText());
  if (at < 0 || text.size() <= 13) return current;
  isMarker = true;
  int i = at + int(PartMarkerText().size());
  QString digits;
  while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) digits += text.at(i++);
  // A marker without a number leaves the lines in the part they were in.
  if (digits.isEmpty()) return current;
  // More digits than any part number has can only be above 40.
  const int part = digits.size() > 4 ? 41 : digits.toInt();
  if (part > 40) {
    if (warn) warn(TooManyPartsMessage());
    return 41;
  }
  return part;
}

int MeasureResultDecimals(const QString& unit) {
  if (unit.isEmpty()) return 3;
  const QChar first = unit.at(0).toUpper();
  return (first == u' ' || first == u'C' || first == u'K' || first == u'T') ? 3 : 2;
}

TMeasureTextBuilder::TMeasureTextBuilder(const TOptions& options, std::function<void(const QString&)> warn)
    : FOptions(options), FWarn(std::move(warn)), FDecimals(MeasureResultDecimals(options.Unit)) {}

void TMeasureTextBuilder::AddLine(const QString& stored, double result) {
  QString text = ConvertFormulaTokens(stored);
  bool marker = false;
  FPart = ParsePartMarker(text, FPart, marker, FWarn);
  if (marker && !FOptions.Cumulative) text.clear();
  if (FOptions.LineSums && result != 0) {
    text = TForm_Controll::LeftJustify(text.trimmed(), 60) + QLatin1Char(' ') +
           TForm_Controll::RightJustify(GermanFormat::FormatFixed(result, FDecimals), 10);
  }
  const int n = FOptions.PartNumber;
  // Lines before the first marker belong to no part.
  if (FPart == 0 && n > 0) text.clear();
  bool append;
  if (FOptions.Cumulative)
    append = (n >= FPart && n > 0) || (n == 0 && FPart == 0 && !text.isEmpty());
  else
    append = (FPart == n && n > 0) || (n == 0 && FPart == 0 && !text.isEmpty());
  if (append) FText += text + QStringLiteral("\r\n");
}

}  // namespace docband
