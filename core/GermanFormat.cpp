#include "GermanFormat.h"

#include "ConvertError.h"

#include <charconv>
#include <cmath>
#include <string>

namespace GermanFormat {

QLocale Locale() { return QLocale(QLocale::German, QLocale::Germany); }

QString FixedTextC(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  if (!std::isfinite(value)) value = 0;
  const bool negative = std::signbit(value) && value != 0;
  // Thirty more places than wanted, correctly rounded, decide the wanted last place.
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, decimals + 30);
  if (r.ec != std::errc()) return QStringLiteral("0");
  std::string text(buffer, r.ptr);
  const size_t dot = text.find('.');
  std::string digits = text.substr(0, dot) + text.substr(dot + 1, static_cast<size_t>(decimals));
  const bool up = text[dot + 1 + static_cast<size_t>(decimals)] >= '5';
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<size_t>(i)] == '9') {
        digits[static_cast<size_t>(i)] = '0';
      } else {
        ++digits[static_cast<size_t>(i)];
        break;
      }
    }
    if (i < 0) digits.insert(digits.begin(), '1');
  }
  const size_t intLength = digits.size() - static_cast<size_t>(decimals);
  std::string result = digits.substr(0, intLength);
  if (decimals > 0) result += "." + digits.substr(intLength);
  bool zero = true;
  for (char c : result)
    if (c >= '1' && c <= '9') zero = false;
  if (negative && !zero) result.insert(result.begin(), '-');
  return QString::fromStdString(result);
}

QString FormatFixed(double value, int decimals, bool thousandSeparators) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  const QString text = FixedTextC(value, decimals);
  const int dot = text.indexOf(QLatin1Char('.'));
  QString intPart = dot < 0 ? text : text.left(dot);
  const QString fracPart = dot < 0 ? QString() : text.mid(dot + 1);
  if (thousandSeparators) {
    const bool negative = intPart.startsWith(QLatin1Char('-'));
    QString digits = negative ? intPart.mid(1) : intPart;
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char('.'));
    intPart = negative ? QLatin1Char('-') + digits : digits;
  }
  return fracPart.isEmpty() ? intPart : intPart + QLatin1Char(',') + fracPart;
}

QString FormatFloat(const QString& pattern, double value) {
  const int dot = pattern.indexOf(QLatin1Char('.'));
  int decimals = 0;
  if (dot >= 0)
    for (int i = dot + 1; i < pattern.size() && (pattern[i] == QLatin1Char('0') || pattern[i] == QLatin1Char('#')); ++i)
      ++decimals;
  const bool thousands = pattern.left(dot < 0 ? pattern.size() : dot).contains(QLatin1Char(','));
  return FormatFixed(value, decimals, thousands);
}

bool TryStrToFloat(const QString& text, double& value) {
  value = 0;
  QString t = text.trimmed();
  if (t.isEmpty()) return false;
  if (t.contains(QLatin1Char(','))) {
    if (t.contains(QLatin1Char('.'))) return false;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  if (t.count(QLatin1Char('.')) > 1) return false;
  for (QChar c : t) {
    const bool allowed = c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
                         c == QLatin1Char('+') || c == QLatin1Char('e') || c == QLatin1Char('E');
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
