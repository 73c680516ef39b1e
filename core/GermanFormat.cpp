/*
 * Turns doubles into German number texts and reads such texts back, without consulting the
 * machine's locale. GfFixedChars does the rounding for both FixedTextC and FormatFixed;
 * FormatFixed then swaps in the comma and the group stops, and FormatFloat only translates a
 * pattern into its arguments. In the other direction the Try functions check and convert, while
 * StrToFloat, StrToInt and StrToIntDef merely decide what a failure becomes: an exception or a
 * default.
 */
#include "GermanFormat.h"

#include "ConvertError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace GermanFormat {

QLocale Locale() { return QLocale(QLocale::German, QLocale::Germany); }

namespace {

// FixedTextC's text into Out (room for 400 characters); its length. Built in one buffer: the
// lists and prints format thousands of numbers.
int GfFixedChars(double value, int decimals, char* out) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  if (!std::isfinite(value)) value = 0;
  const bool negative = std::signbit(value) && value != 0;
  // Thirty more places than wanted, correctly rounded, decide the wanted last place.
  char text[400];
  const auto r = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed, decimals + 30);
  // This fallback has no decimal places whatever was asked for, so callers must cope with a text
  // without a point.
  if (r.ec != std::errc()) {
    out[0] = '0';
    return 1;
  }
  const char* dot = std::find(static_cast<const char*>(text), static_cast<const char*>(r.ptr), '.');
  // The integer digits and the wanted places, one place of room in front for a carry.
  char digits[400];
  char* first = digits + 1;
  char* end = std::copy(static_cast<const char*>(text), dot, first);
  end = std::copy(dot + 1, dot + 1 + decimals, end);
  // Rounds on the decimal text: 9.996 with two places holds "999" and sees a '6', so the nines
  // become zeros and the spare place in front takes the carry, giving "1000".
  if (dot[1 + decimals] >= '5') {
    char* i = end;
    while (i != first && i[-1] == '9') *--i = '0';
    if (i == first) *--first = '1';
    else ++i[-1];
  }
  // Counted after the carry, so "1000" with two places splits into "10" and "00".
  const int intLength = int(end - first) - decimals;
  int n = 0;
  // A value that rounds to zero loses its sign: -0.001 with two places is "0.00".
  if (negative && std::any_of(first, end, [](char c) { return c >= '1' && c <= '9'; })) out[n++] = '-';
  n = int(std::copy(first, first + intLength, out + n) - out);
  if (decimals > 0) {
    out[n++] = '.';
    n = int(std::copy(first + intLength, end, out + n) - out);
  }
  return n;
}

}  // namespace

QString FixedTextC(double value, int decimals) {
  char text[400];
  return QString::fromLatin1(text, GfFixedChars(value, decimals, text));
}

QString FormatFixed(double value, int decimals, bool thousandSeparators) {
  char text[400];
  const int n = GfFixedChars(value, decimals, text);
  const char* begin = text;
  const char* end = text + n;
  const char* dot = std::find(begin, end, '.');
  const bool negative = text[0] == '-';
  const char* digits = text + (negative ? 1 : 0);
  char out[560];
  char* o = out;
  if (negative) *o++ = '-';
  // With separators 1234567.89 becomes "1.234.567,89": the stops fall where six and three digits
  // remain before the point.
  for (const char* c = digits; c != dot; ++c) {
    // A full stop before every group of three that still has digits in front of it.
    if (thousandSeparators && c != digits && (dot - c) % 3 == 0) *o++ = '.';
    *o++ = *c;
  }
  if (dot != end && dot + 1 != end) {
    *o++ = ',';
    o = std::copy(dot + 1, end, o);
  }
  return QString::fromLatin1(out, int(o - out));
}

QString FormatFloat(const QString& pattern, double value) {
  const int dot = pattern.indexOf(QLatin1Char('.'));
  int decimals = 0;
  if (dot >= 0)
    for (int i = dot + 1; i < pattern.size() && (pattern[i] == QLatin1Char('0') || pattern[i] == QLatin1Char('#')); ++i)
      ++decimals;
  // Only a comma before the point counts; "#,##0.00" gives two places and thousands separators.
  const bool thousands = pattern.left(dot < 0 ? pattern.size() : dot).contains(QLatin1Char(','));
  return FormatFixed(value, decimals, thousands);
}

bool TryStrToFloat(const QString& text, double& value) {
  value = 0;
  QString t = text.trimmed();
  if (t.isEmpty()) return false;
  if (t.contains(QLatin1Char(','))) {
    // Grouped texts are refused, so "1.234,50" from FormatFixed does not read back; "1.234" alone
    // is a little over one, not a thousand.
    if (t.contains(QLatin1Char('.'))) return false;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  if (t.count(QLatin1Char('.')) > 1) return false;
  for (QChar c : t) {
    const bool allowed = c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
                         c == QLatin1Char('+') || c == QLatin1Char('e') || c == QLatin1Char('E');
    // isDigit also accepts digits of other scripts, hence the ASCII limit; letters other than the
    // exponent's keep "inf" and "nan" out.
    if (!allowed || c.unicode() > 127) return false;
  }
  bool ok = false;
  const double v = t.toDouble(&ok);  // C locale
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

double StrToFloat(const QString& text) {
  double v = 0;
  if (!TryStrToFloat(text, v)) throw EConvertError::InvalidFloat(text);
  return v;
}

bool TryStrToInt(const QString& text, int& value) {
  value = 0;
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  for (int i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c.unicode() > 127) return false;
    if (!(c.isDigit() || (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))) return false;
  }
  bool ok = false;
  // The loop lets a lone sign and numbers beyond int through; toInt refuses both, for example
  // "2147483648".
  const int v = t.toInt(&ok);
  if (!ok) return false;
  value = v;
  return true;
}

int StrToInt(const QString& text) {
  int v = 0;
  if (!TryStrToInt(text, v)) throw EConvertError::InvalidInteger(text);
  return v;
}

int StrToIntDef(const QString& text, int defaultValue) {
  int v = 0;
  return TryStrToInt(text, v) ? v : defaultValue;
}

}  // namespace GermanFormat
