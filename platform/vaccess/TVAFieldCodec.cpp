#include "TVAFieldCodec.h"

#include <QDate>
#include <QTime>

#include <algorithm>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "TCodePages.h"

namespace {

int64_t GetInt(const uint8_t* p, int size) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= uint64_t(p[i]) << (8 * i);
  if (size < 8 && (v >> (8 * size - 1)) & 1) v |= ~uint64_t(0) << (8 * size);  // sign extension
  return int64_t(v);
}

uint64_t GetUInt(const uint8_t* p, int size) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

void PutInt(uint8_t* p, int size, uint64_t v) {
  for (int i = 0; i < size; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Whether every byte is printable ASCII (blank to tilde), tested eight bytes at a time: a byte
// with its high bit set, one below the blank, or the delete byte in any lane fails.
bool PlainAscii(const uint8_t* p, qsizetype n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  qsizetype i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    const uint64_t del = w ^ (0x7F * kOnes);
    if ((w & kHighs) | ((w - 0x20 * kOnes) & ~w & kHighs) | ((del - kOnes) & ~del & kHighs)) return false;
  }
  for (; i < n; ++i)
    if (p[i] < 0x20 || p[i] >= 0x7F) return false;
  return true;
}

// The bytes are only looked at, so they are not copied first. Printable ASCII is itself in the
// pages the files use, and is widened at once (a list reads the texts of every record it prints).
QString Decode(const uint8_t* p, qsizetype n, int codePage) {
  const char* bytes = reinterpret_cast<const char*>(p);
  switch (codePage) {
    case cpUnconverted: return QString::fromLatin1(bytes, n);
    case cpOem:
    case cpWindows:
      if (PlainAscii(p, n)) return QString::fromLatin1(bytes, n);
      [[fallthrough]];
    default: return TCodePages::ToUnicode(QByteArray::fromRawData(bytes, n), codePage);
  }
}

// Where a text field's stored text ends, and where it starts.
qsizetype StoredText(const TVAField& f, const uint8_t*& p) {
  switch (f.Type) {
    case TVAFieldType::String:
    case TVAFieldType::ZString:
    case TVAFieldType::Note:
      return qsizetype(strnlen(reinterpret_cast<const char*>(p), size_t(f.Size)));
    case TVAFieldType::LString: {
      const int n = std::min(int(p[0]), f.Size - 1);
      ++p;
      return n;
    }
    default:
      return 0;
  }
}

QByteArray Encode(const QString& text, int codePage) {
  if (codePage == cpUnconverted) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) out.append(c.unicode() < 256 ? char(c.unicode()) : '?');
    return out;
  }
  return TCodePages::FromUnicode(text, codePage);
}

// The first length characters of text stored into out (at most capacity bytes) when each of
// them is below 256 and the page maps those one to one by its table: the bytes Encode gives, with
// no array between. False when the text needs Encode (other pages, characters from 256 on).
bool EncodeLowInto(const QString& text, qsizetype length, int codePage, uint8_t* out, qsizetype capacity) {
  if (codePage == cpUnconverted) return false;
  const TCodePages::TByteMap* map = TCodePages::ByteMap(codePage);
  if (!map) return false;
  const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
  for (qsizetype i = 0; i < length; ++i)
    if (in[i] >= 256) return false;
  const qsizetype n = std::min(length, capacity);
  for (qsizetype i = 0; i < n; ++i) {
    const int b = map->LowToByte[in[i]];
    out[i] = b < 0 ? uint8_t('?') : uint8_t(b);
  }
  return true;
}

qsizetype WithoutTrailingBlanks(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
  return n;
}

QString PadRight(QString s, int width) {
  if (s.size() < width) s += QString(width - s.size(), QLatin1Char(' '));
  return s;
}

QString StripTrailingBlanks(const QString& s) {
  int n = s.size();
  while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
  return s.left(n);
}

// A decimal text taken apart: sign, integer digits and fraction digits. Accepts a decimal
// comma or point, "." as thousands separator before a comma, a leading sign and blanks.
bool SplitDecimal(const QString& text, bool& negative, QString& intDigits, QString& fracDigits) {
  QString s = text.trimmed();
  negative = false;
  intDigits.clear();
  fracDigits.clear();
  if (s.isEmpty()) return false;
  if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
    negative = s.at(0) == QLatin1Char('-');
    s = s.mid(1).trimmed();
  }
  if (s.contains(QLatin1Char(','))) {
    s.remove(QLatin1Char('.'));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
  } else if (s.count(QLatin1Char('.')) > 1) {
    s.remove(QLatin1Char('.'));
  }
  const qsizetype point = s.indexOf(QLatin1Char('.'));
  intDigits = point < 0 ? s : s.left(point);
  fracDigits = point < 0 ? QString() : s.mid(point + 1);
  if (intDigits.isEmpty() && fracDigits.isEmpty()) return false;
  for (const QString* part : {&intDigits, &fracDigits})
    for (QChar c : *part)
      if (!c.isDigit() || c.unicode() > '9') return false;
  return true;
}

// Digits rounded half away from zero to Decimals places: integer digits + fraction digits
// of exactly Decimals characters, leading zeros removed (at least "0").
QString RoundDigits(QString intDigits, QString fracDigits, int decimals) {
  if (intDigits.isEmpty()) intDigits = QStringLiteral("0");
  bool up = fracDigits.size() > decimals && fracDigits.at(decimals) >= QLatin1Char('5');
  fracDigits = fracDigits.left(decimals);
  while (fracDigits.size() < decimals) fracDigits += QLatin1Char('0');
  QString all = intDigits + fracDigits;
  if (up) {
    int i = all.size() - 1;
    for (; i >= 0; --i) {
      if (all[i] == QLatin1Char('9')) {
        all[i] = QLatin1Char('0');
      } else {
        all[i] = QChar(all[i].unicode() + 1);
        break;
      }
    }
    if (i < 0) all.prepend(QLatin1Char('1'));
  }
  int lead = 0;
  while (lead < all.size() - 1 && all[lead] == QLatin1Char('0')) ++lead;
  return all.mid(lead);
}

// Digits (integer value scaled by 10^decimals, no sign) as German decimal text without
// trailing fraction zeros.
QString DigitsToText(const QString& digits, int decimals, bool negative) {
  QString d = digits;
  while (d.size() <= decimals) d.prepend(QLatin1Char('0'));
  QString intPart = d.left(d.size() - decimals);
  QString frac = d.right(decimals);
  while (!frac.isEmpty() && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  int lead = 0;
  while (lead < intPart.size() - 1 && intPart[lead] == QLatin1Char('0')) ++lead;
  intPart = intPart.mid(lead);
  QString out = frac.isEmpty() ? intPart : intPart + QLatin1Char(',') + frac;
  if (negative && out != QLatin1String("0")) out.prepend(QLatin1Char('-'));
  return out;
}

// |value| with 15 significant digits as exact decimal digits, rounded half up at Decimals.
QString RoundedAbs(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  // d.dddddddddddddde+XX
  QString mant;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mant += QLatin1Char(*p);
  const int exp = *p == 'e' ? std::atoi(p + 1) : 0;
  QString intDigits, fracDigits;
  const int pointAt = exp + 1;  // digits before the decimal point
  if (pointAt <= 0) {
    intDigits = QStringLiteral("0");
    fracDigits = QString(-pointAt, QLatin1Char('0')) + mant;
  } else if (pointAt >= mant.size()) {
    intDigits = mant + QString(pointAt - mant.size(), QLatin1Char('0'));
  } else {
    intDigits = mant.left(pointAt);
    fracDigits = mant.mid(pointAt);
  }
  return RoundDigits(intDigits, fracDigits, decimals);
}

bool ParseDate(const QString& text, QDate& date) {
  const QString t = text.trimmed();
  const QStringList parts = t.split(QLatin1Char('.'));
  if (parts.size() == 3) {
    bool okD = false, okM = false, okY = false;
    const int d = parts[0].trimmed().toInt(&okD);
    const int m = parts[1].trimmed().toInt(&okM);
    const QString ys = parts[2].trimmed();
    int y = ys.toInt(&okY);
    if (!okD || !okM || !okY) return false;
    if (ys.size() <= 2) y += y <= 30 ? 2000 : 1900;
    date = QDate(y, m, d);
    return date.isValid();
  }
  date = QDate::fromString(t, Qt::ISODate);
  return date.isValid();
}

bool ParseTime(const QString& text, int& h, int& m, int& s, int& hundredths) {
  QString t = text.trimmed();
  hundredths = 0;
  const qsizetype comma = t.indexOf(QLatin1Char(','));
  if (comma >= 0) {
    bool ok = false;
    QString c = t.mid(comma + 1);
    if (c.size() == 1) c += QLatin1Char('0');
    hundredths = c.left(2).toInt(&ok);
    if (!ok) return false;
    t = t.left(comma);
  }
  const QStringList parts = t.split(QLatin1Char(':'));
  if (parts.size() < 2 || parts.size() > 3) return false;
  bool okH = false, okM = false, okS = true;
  h = parts[0].toInt(&okH);
  m = parts[1].toInt(&okM);
  s = parts.size() == 3 ? parts[2].toInt(&okS) : 0;
  return okH && okM && okS && h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60 &&
         hundredths >= 0 && hundredths < 100;
}

constexpr int64_t kJulianDayOfYear1 = 1721426;  // 1 January of year 1
constexpr int64_t kTicksPerDay = 864000000000LL;

bool FitsSigned(int64_t v, int size) {
  if (size >= 8) return true;
  const int64_t lim = int64_t(1) << (8 * size - 1);
  return v >= -lim && v < lim;
}

bool FitsUnsigned(uint64_t v, int size) { return size >= 8 || v < (uint64_t(1) << (8 * size)); }

// An integer from text: plain digits, or a number rounded half away from zero.
bool ParseInteger(const QString& text, bool allowNegative, int64_t& value, bool& negative) {
  bool ok = false;
  const QString t = text.trimmed();
  const qlonglong ll = t.toLongLong(&ok);
  if (ok) {
    value = ll;
    negative = ll < 0;
    return allowNegative || ll >= 0;
  }
  const qulonglong ull = t.toULongLong(&ok);
  if (ok) {
    value = int64_t(ull);
    negative = false;
    return !allowNegative ? true : ull <= uint64_t(std::numeric_limits<int64_t>::max());
  }
  double d = 0;
  if (!TVAFieldCodec::ParseNumber(t, d)) return false;
  d = d < 0 ? -std::floor(-d + 0.5) : std::floor(d + 0.5);
  if (!(std::fabs(d) < 9.2e18)) return false;
  value = int64_t(d);
  negative = value < 0;
  return allowNegative || value >= 0;
}

}  // namespace

bool MapDdfType(uint8_t t, int size, int flags, TVAFieldType& type) {
  auto bySize = [&](TVAFieldType ok, std::initializer_list<int> sizes) {
    for (int s : sizes)
      if (s == size) return ok;
    return TVAFieldType::ZString;
  };
  switch (t) {
    case 0: type = TVAFieldType::String; return true;
    case 1: type = bySize(TVAFieldType::Integer, {1, 2, 4, 8}); return true;
    case 2: type = bySize(TVAFieldType::Float, {4, 8}); return true;
    case 3: type = TVAFieldType::Date; return true;
    case 4: type = TVAFieldType::Time; return true;
    case 5: case 6: type = TVAFieldType::Bcd; return true;
    case 7: type = bySize(TVAFieldType::Logical, {1, 2}); return true;
    case 10: type = TVAFieldType::LString; return true;
    case 11: type = TVAFieldType::ZString; return true;
    case 12: type = TVAFieldType::Note; return true;
    case 13: type = TVAFieldType::LVar; return true;
    case 14: type = bySize(TVAFieldType::Unsigned, {1, 2, 4, 8}); return true;
    case 15: type = TVAFieldType::AutoInc; return true;
    case 16: type = TVAFieldType::Bit; return true;
    case 19: type = TVAFieldType::Currency; return true;
    case 20: type = TVAFieldType::Timestamp; return true;
    case 21: type = TVAFieldType::Blob; (void)flags; return true;
    case 255: type = TVAFieldType::Real6; return true;
    default: return false;
  }
}

// ---- encodings ----

// Both directions work on the double's bits: the six-byte real's exponent (bias 129) and 39
// fraction bits map onto the double's exponent (bias 1023) and the top of its 52, so decoding is
// exact, and encoding rounds the 13 bits below half away from zero, as llround of the fraction
// scaled to 39 bits does. Every record read or written goes through them, field by field.
double TVAFieldCodec::DecodeReal6(const uint8_t* p) {
  if (p[0] == 0) return 0.0;
  uint64_t m = 0;
  for (int i = 1; i <= 4; ++i) m |= uint64_t(p[i]) << (8 * (i - 1));
  m |= uint64_t(p[5] & 0x7F) << 32;
  const uint64_t bits = (uint64_t(p[5] & 0x80) << 56) | ((uint64_t(p[0]) - 129 + 1023) << 52) | (m << 13);
  return std::bit_cast<double>(bits);
}

void TVAFieldCodec::EncodeReal6(double value, uint8_t* p) {
  std::memset(p, 0, 6);
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const int exponent = int((bits >> 52) & 0x7FF);
  int e = exponent - 1023 + 129;
  // zero and whatever stays below the smallest six-byte real even when rounded up (subnormal
  // doubles among them), infinities and NaN
  if (exponent == 0x7FF || e < 0) return;
  uint64_t m = ((bits & ((uint64_t(1) << 52) - 1)) + (uint64_t(1) << 12)) >> 13;
  if (m >= (uint64_t(1) << 39)) {
    m = 0;
    ++e;
  }
  if (e <= 0) return;  // too small: zero
  if (e > 255) {       // too large: the largest value
    e = 255;
    m = (uint64_t(1) << 39) - 1;
  }
  p[0] = uint8_t(e);
  for (int i = 1; i <= 4; ++i) p[i] = uint8_t(m >> (8 * (i - 1)));
  p[5] = uint8_t((m >> 32) & 0x7F);
  if (bits >> 63) p[5] |= 0x80;
}

QString TVAFieldCodec::DecodeBcd(const uint8_t* p, int size, int decimals) {
  if (size <= 0) return QStringLiteral("0");
  QString digits;
  for (int i = 0; i < size - 1; ++i) {
    digits += QChar('0' + std::min(9, p[i] >> 4));
    digits += QChar('0' + std::min(9, p[i] & 0x0F));
  }
  digits += QChar('0' + std::min(9, p[size - 1] >> 4));
  const int sign = p[size - 1] & 0x0F;
  const bool negative = sign == 0x0D || sign == 0x0B;
  QString d = digits;
  while (d.size() <= decimals) d.prepend(QLatin1Char('0'));
  QString out = d.left(d.size() - decimals);
  int lead = 0;
  while (lead < out.size() - 1 && out[lead] == QLatin1Char('0')) ++lead;
  out = out.mid(lead);
  if (decimals > 0) out += QLatin1Char('.') + d.right(decimals);
  bool zero = true;
  for (QChar c : digits)
    if (c != QLatin1Char('0')) zero = false;
  if (negative && !zero) out.prepend(QLatin1Char('-'));
  return out;
}

bool TVAFieldCodec::EncodeBcd(const QString& decimalText, uint8_t* p, int size, int decimals) {
  std::memset(p, 0, size_t(std::max(size, 0)));
  if (size <= 0) return false;
  p[size - 1] = 0x0F;
  bool negative = false;
  QString intDigits, fracDigits;
  if (!SplitDecimal(decimalText, negative, intDigits, fracDigits)) return false;
  const QString digits = RoundDigits(intDigits, fracDigits, decimals);
  if (digits.size() > 2 * size - 1) return false;
  const bool zero = digits == QLatin1String("0");
  int nibble = 2 * size - 2;  // index of the last digit nibble; nibble n lives in byte n / 2
  for (int i = digits.size() - 1; i >= 0; --i, --nibble) {
    const uint8_t d = uint8_t(digits[i].unicode() - '0');
    uint8_t& b = p[nibble / 2];
    b = (nibble % 2 == 0) ? uint8_t((b & 0x0F) | (d << 4)) : uint8_t((b & 0xF0) | d);
  }
  p[size - 1] = uint8_t((p[size - 1] & 0xF0) | (negative && !zero ? 0x0D : 0x0F));
  return true;
}

// ---- numbers as text ----

QString TVAFieldCodec::FormatNumber(double value, int significantDigits) {
  if (!std::isfinite(value) || value == 0.0) return QStringLiteral("0");
  // A whole number of at most that many digits (and exact as an integer) reads in 'g' as its
  // digits alone, without exponent or decimals: written as the integer, without a float
  // conversion (quantities, prices and numbers in records are mostly whole).
  if (significantDigits >= 1) {
    static constexpr double kLimits[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double limit = significantDigits >= 16 ? 9007199254740992.0 : kLimits[significantDigits];
    if (std::fabs(value) < limit && std::trunc(value) == value) return QString::number(qint64(value));
  }
  QString s = QString::number(value, 'g', significantDigits);
  if (s.contains(QLatin1Char('e'))) {
    const int mag = int(std::floor(std::log10(std::fabs(value))));
    const int decimals = std::clamp(significantDigits - 1 - mag, 0, 340);
    s = QString::number(value, 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
      while (s.endsWith(QLatin1Char('0'))) s.chop(1);
      if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
  }
  s.replace(QLatin1Char('.'), QLatin1Char(','));
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

bool TVAFieldCodec::ParseNumber(const QString& text, double& value) {
  bool negative = false;
  QString intDigits, fracDigits;
  if (!SplitDecimal(text, negative, intDigits, fracDigits)) {
    // Exponent forms ("1E-5") as the C locale writes them.
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return false;
    value = d;
    return true;
  }
  // Up to 15 digits make an exact integer and the places an exact power of ten: their quotient,
  // rounded once, is the double nearest to the decimal, which is what reading the text gives.
  if (intDigits.size() + fracDigits.size() <= 15) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    uint64_t digits = 0;
    for (const QString* part : {&intDigits, &fracDigits})
      for (QChar c : *part) digits = digits * 10 + uint64_t(c.unicode() - u'0');
    const double v = double(digits) / kPowersOfTen[fracDigits.size()];
    value = negative ? -v : v;
    return true;
  }
  bool ok = false;
  const QString plain = (intDigits.isEmpty() ? QStringLiteral("0") : intDigits) +
                        (fracDigits.isEmpty() ? QString() : QLatin1Char('.') + fracDigits);
  value = plain.toDouble(&ok);
  if (negative) value = -value;
  return ok && std::isfinite(value);
}

QString TVAFieldCodec::FormatFloat(const QString& format, double value) {
  const QString f = format.section(QLatin1Char(';'), 0, 0);
  const qsizetype point = f.indexOf(QLatin1Char('.'));
  const QString intMask = point < 0 ? f : f.left(point);
  const QString fracMask = point < 0 ? QString() : f.mid(point + 1);
  const int minDec = int(fracMask.count(QLatin1Char('0')));
  const int maxDec = minDec + int(fracMask.count(QLatin1Char('#')));
  const int minInt = int(intMask.count(QLatin1Char('0')));
  const bool grouping = intMask.contains(QLatin1Char(','));
  if (!std::isfinite(value)) value = 0;

  const QString digits = RoundedAbs(value, maxDec);
  QString d = digits;
  while (d.size() <= maxDec) d.prepend(QLatin1Char('0'));
  QString intPart = d.left(d.size() - maxDec);
  QString frac = d.right(maxDec);
  while (frac.size() > minDec && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  int lead = 0;
  while (lead < intPart.size() && intPart[lead] == QLatin1Char('0')) ++lead;
  intPart = intPart.mid(lead);
  while (intPart.size() < minInt) intPart.prepend(QLatin1Char('0'));
  if (grouping) {
    for (int i = int(intPart.size()) - 3; i > 0; i -= 3) intPart.insert(i, QLatin1Char('.'));
  }
  QString out = frac.isEmpty() ? intPart : intPart + QLatin1Char(',') + frac;
  bool zero = true;
  for (QChar c : digits)
    if (c != QLatin1Char('0')) zero = false;
  if (value < 0 && !zero) out.prepend(QLatin1Char('-'));
  if (out.isEmpty()) out = QStringLiteral("0");
  return out;
}

// ---- fields ----

bool TVAFieldCodec::PrintableAscii(const uint8_t* p, qsizetype n) { return PlainAscii(p, n); }

std::optional<std::string_view> TVAFieldCodec::StoredAscii(const TVAField& f, const uint8_t* record, int length) {
  if ((f.Type != TVAFieldType::LString && f.Type != TVAFieldType::String) || f.Offset < 0 || f.Size <= 0 ||
      f.Offset + f.Size > length)
    return std::nullopt;
  const uint8_t* p = record + f.Offset;
  int n = 0;
  if (f.Type == TVAFieldType::LString) {
    n = std::min<int>(p[0], f.Size - 1);
    ++p;
  } else {
    while (n < f.Size && p[n] != 0) ++n;
  }
  if (!PlainAscii(p, n)) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(p), size_t(n));
}

int TVAFieldCodec::TextWidth(const TVAField& f) {
  switch (f.Type) {
    case TVAFieldType::String: case TVAFieldType::ZString: return f.Size;
    case TVAFieldType::LString: return std::max(0, f.Size - 1);
    default: return 0;
  }
}

bool TVAFieldCodec::IsNumeric(const TVAField& f) {
  switch (f.Type) {
    case TVAFieldType::Integer: case TVAFieldType::Unsigned: case TVAFieldType::AutoInc:
    case TVAFieldType::Float: case TVAFieldType::Real6: case TVAFieldType::Bcd:
    case TVAFieldType::Currency:
      return true;
    default:
      return false;
  }
}

static bool Inside(const TVAField& f, int length, int need = 0) {
  const int size = need ? need : f.Size;
  return f.Offset >= 0 && f.Size > 0 && size <= f.Size && f.Offset + f.Size <= length;
}

double TVAFieldCodec::ToDouble(const TVAField& f, const uint8_t* record, int length) {
  if (!Inside(f, length)) return 0;
  const uint8_t* p = record + f.Offset;
  switch (f.Type) {
    case TVAFieldType::Integer: case TVAFieldType::AutoInc: return double(GetInt(p, std::min(f.Size, 8)));
    case TVAFieldType::Unsigned: return double(GetUInt(p, std::min(f.Size, 8)));
    case TVAFieldType::Float: {
      if (f.Size == 4) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
      }
      double v;
      std::memcpy(&v, p, 8);
      return v;
    }
    case TVAFieldType::Real6: return f.Size >= 6 ? DecodeReal6(p) : 0;
    case TVAFieldType::Bcd: return DecodeBcd(p, f.Size, f.Decimals).toDouble();
    case TVAFieldType::Currency: return f.Size >= 8 ? double(GetInt(p, 8)) / 10000.0 : 0;
    default: return 0;
  }
}

QString TVAFieldCodec::ToText(const TVAField& f, const uint8_t* record, int length, int codePage) {
  if (!record || !Inside(f, length)) return QString();
  const uint8_t* p = record + f.Offset;
  switch (f.Type) {
    case TVAFieldType::String:
    case TVAFieldType::ZString:
    case TVAFieldType::LString: {
      const uint8_t* text = p;
      const qsizetype n = StoredText(f, text);
      return PadRight(Decode(text, n, codePage), TextWidth(f));
    }
    case TVAFieldType::Note: {
      const uint8_t* text = p;
      return Decode(text, StoredText(f, text), codePage);
    }
    case TVAFieldType::Integer:
    case TVAFieldType::AutoInc:
      return QString::number(GetInt(p, std::min(f.Size, 8)));
    case TVAFieldType::Unsigned:
      return QString::number(GetUInt(p, std::min(f.Size, 8)));
    case TVAFieldType::Float:
      return FormatNumber(ToDouble(f, record, length), f.Size == 4 ? 7 : 15);
    case TVAFieldType::Real6:
      return Inside(f, length, 6) ? FormatNumber(DecodeReal6(p), 11) : QString();
    case TVAFieldType::Bcd: {
      const QString t = DecodeBcd(p, f.Size, f.Decimals);
      bool negative = false;
      QString i, fr;
      SplitDecimal(t, negative, i, fr);
      return DigitsToText(i + fr, int(fr.size()), negative);
    }
    case TVAFieldType::Currency: {
      if (!Inside(f, length, 8)) return QString();
      const int64_t v = GetInt(p, 8);
      const bool negative = v < 0;
      const uint64_t a = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
      return DigitsToText(QString::number(a), 4, negative);
    }
    case TVAFieldType::Logical:
      return p[0] ? QStringLiteral("True") : QStringLiteral("False");
    case TVAFieldType::Bit:
      return (p[0] & f.Decimals) ? QStringLiteral("True") : QStringLiteral("False");
    case TVAFieldType::Date: {
      if (!Inside(f, length, 4)) return QString();
      const QDate d(int(GetUInt(p + 2, 2)), p[1], p[0]);
      if (!d.isValid()) return QString();
      // Written digit by digit: a list prints the date of every record, and the formatting by
      // pattern costs many times more. Four-digit years only; the pattern for the others.
      const int year = d.year();
      if (year < 1 || year > 9999) return d.toString(QStringLiteral("dd.MM.yyyy"));
      const char16_t text[10] = {char16_t(u'0' + p[0] / 10), char16_t(u'0' + p[0] % 10), u'.',
                                 char16_t(u'0' + p[1] / 10), char16_t(u'0' + p[1] % 10), u'.',
                                 char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
                                 char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10)};
      return QString(reinterpret_cast<const QChar*>(text), 10);
    }
    case TVAFieldType::Time: {
      if (!Inside(f, length, 4) || GetUInt(p, 4) == 0) return QString();
      if (p[3] > 23 || p[2] > 59 || p[1] > 59 || p[0] > 99) return QString();
      QString t = QStringLiteral("%1:%2:%3").arg(p[3], 2, 10, QLatin1Char('0'))
                      .arg(p[2], 2, 10, QLatin1Char('0')).arg(p[1], 2, 10, QLatin1Char('0'));
      if (p[0]) t += QStringLiteral(",%1").arg(p[0], 2, 10, QLatin1Char('0'));
      return t;
    }
    case TVAFieldType::Timestamp: {
      if (!Inside(f, length, 8)) return QString();
      const int64_t ticks = GetInt(p, 8);
      if (ticks <= 0) return QString();
      const int64_t day = ticks / kTicksPerDay;
      const int64_t secs = (ticks % kTicksPerDay) / 10000000;
      const QDate d = QDate::fromJulianDay(kJulianDayOfYear1 + day);
      const QTime t = QTime(0, 0).addSecs(int(secs));
      return d.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + t.toString(QStringLiteral("hh:mm:ss"));
    }
    case TVAFieldType::LVar:
    case TVAFieldType::Blob:
      return QString();
  }
  return QString();
}

QString TVAFieldCodec::ToTrimmedText(const TVAField& f, const uint8_t* record, int length, int codePage) {
  if (!record || !Inside(f, length)) return QString();
  switch (f.Type) {
    case TVAFieldType::String:
    case TVAFieldType::ZString:
    case TVAFieldType::LString:
    case TVAFieldType::Note: {
      // A blank is the byte 0x20 in every page the files use, and no other byte reads as one,
      // so the blanks can go before the bytes are decoded.
      const uint8_t* text = record + f.Offset;
      qsizetype n = StoredText(f, text);
      while (n > 0 && text[n - 1] == ' ') --n;
      return Decode(text, n, codePage);
    }
    default:
      return StripTrailingBlanks(ToText(f, record, length, codePage));
  }
}

void TVAFieldCodec::Clear(const TVAField& f, uint8_t* record, int length) {
  if (!record || !Inside(f, length)) return;
  uint8_t* p = record + f.Offset;
  switch (f.Type) {
    case TVAFieldType::String: std::memset(p, ' ', size_t(f.Size)); break;
    case TVAFieldType::Bit: p[0] = uint8_t(p[0] & ~f.Decimals); break;
    case TVAFieldType::Bcd: EncodeBcd(QStringLiteral("0"), p, f.Size, f.Decimals); break;
    default: std::memset(p, 0, size_t(f.Size)); break;
  }
}

bool TVAFieldCodec::FromInteger(const TVAField& f, uint8_t* record, int length, int64_t value, int codePage) {
  if (f.Type != TVAFieldType::Integer && f.Type != TVAFieldType::AutoInc)
    return FromText(f, record, length, QString::number(value), codePage);
  // The text would read back as the value itself (any 64-bit value does), so only its range
  // decides, as there.
  if (!record || !Inside(f, length)) return false;
  const int size = std::min(f.Size, 8);
  if (!FitsSigned(value, size)) return false;  // refused: the field keeps its value
  Clear(f, record, length);
  PutInt(record + f.Offset, size, uint64_t(value));
  return true;
}

bool TVAFieldCodec::FromBool(const TVAField& f, uint8_t* record, int length, bool value, int codePage) {
  if (f.Type != TVAFieldType::Logical && f.Type != TVAFieldType::Bit)
    return FromText(f, record, length, value ? QStringLiteral("True") : QStringLiteral("False"), codePage);
  if (!record || !Inside(f, length)) return false;
  Clear(f, record, length);
  uint8_t* p = record + f.Offset;
  if (value) p[0] = f.Type == TVAFieldType::Bit ? uint8_t(p[0] | f.Decimals) : uint8_t(1);
  return true;
}

// FromText by kind: the text kinds store the text itself, the others parse the trimmed text
// into their stored form. Each answers whether the text was taken as it stands (a text kind
// also when the text fitted).
namespace {

bool IsTextKind(TVAFieldType type) {
  switch (type) {
    case TVAFieldType::String:
    case TVAFieldType::ZString:
    case TVAFieldType::LString:
    case TVAFieldType::Note:
    case TVAFieldType::LVar:
    case TVAFieldType::Blob:
      return true;
    default:
      return false;
  }
}

bool PutText(const TVAField& f, uint8_t* p, const QString& text, int codePage) {
  switch (f.Type) {
    case TVAFieldType::String: {
      if (EncodeLowInto(text, text.size(), codePage, p, f.Size)) return text.size() <= f.Size;
      const QByteArray b = Encode(text, codePage);
      std::memcpy(p, b.constData(), size_t(std::min<qsizetype>(b.size(), f.Size)));
      return b.size() <= f.Size;
    }
    case TVAFieldType::ZString: {
      const qsizetype n = WithoutTrailingBlanks(text);
      if (EncodeLowInto(text, n, codePage, p, f.Size)) return n <= f.Size;
      const QByteArray b = Encode(StripTrailingBlanks(text), codePage);
      std::memcpy(p, b.constData(), size_t(std::min<qsizetype>(b.size(), f.Size)));
      return b.size() <= f.Size;
    }
    case TVAFieldType::LString: {
      const qsizetype length = WithoutTrailingBlanks(text);
      if (f.Size >= 1 && EncodeLowInto(text, length, codePage, p + 1, f.Size - 1)) {
        p[0] = uint8_t(std::min<qsizetype>(length, f.Size - 1));
        return length <= f.Size - 1;
      }
      const QByteArray b = Encode(StripTrailingBlanks(text), codePage);
      const int n = int(std::min<qsizetype>(b.size(), f.Size - 1));
      p[0] = uint8_t(n);
      std::memcpy(p + 1, b.constData(), size_t(n));
      return b.size() <= f.Size - 1;
    }
    case TVAFieldType::Note: {
      const QByteArray b = Encode(text, codePage);
      const int n = int(std::min<qsizetype>(b.size(), f.Size - 1));
      std::memcpy(p, b.constData(), size_t(n));
      return b.size() <= f.Size - 1;
    }
    default:  // LVar, Blob: only the empty text
      return text.isEmpty();
  }
}

bool PutInteger(const TVAField& f, uint8_t* p, const QString& trimmed, bool allowNegative) {
  int64_t v = 0;
  bool negative = false;
  const int size = std::min(f.Size, 8);
  if (!ParseInteger(trimmed, allowNegative, v, negative)) return false;
  if (allowNegative ? !FitsSigned(v, size) : !FitsUnsigned(uint64_t(v), size)) return false;
  PutInt(p, size, uint64_t(v));
  return true;
}

bool PutFloat(const TVAField& f, uint8_t* p, const QString& trimmed) {
  double v = 0;
  if (!TVAFieldCodec::ParseNumber(trimmed, v)) return false;
  if (f.Size != 4) {
    std::memcpy(p, &v, 8);
    return true;
  }
  if (std::fabs(v) > std::numeric_limits<float>::max()) return false;
  const float fv = float(v);
  std::memcpy(p, &fv, 4);
  return true;
}

bool PutReal6(const TVAField& f, uint8_t* p, const QString& trimmed) {
  double v = 0;
  if (f.Size < 6 || !TVAFieldCodec::ParseNumber(trimmed, v) || std::fabs(v) >= 1.7e38) return false;
  TVAFieldCodec::EncodeReal6(v, p);
  return true;
}

bool PutCurrency(const TVAField& f, uint8_t* p, const QString& trimmed) {
  bool negative = false;
  QString i, fr;
  if (f.Size < 8 || !SplitDecimal(trimmed, negative, i, fr)) return false;
  bool conv = false;
  const qulonglong a = RoundDigits(i, fr, 4).toULongLong(&conv);
  if (!conv || a > uint64_t(std::numeric_limits<int64_t>::max())) return false;
  PutInt(p, 8, negative ? uint64_t(0) - a : a);
  return true;
}

// "True", "False" or a number (not 0: set).
bool PutFlag(const TVAField& f, uint8_t* p, const QString& trimmed) {
  bool value = false;
  double d = 0;
  if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) value = true;
  else if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) value = false;
  else if (TVAFieldCodec::ParseNumber(trimmed, d)) value = d != 0;
  else return false;
  if (value) p[0] = f.Type == TVAFieldType::Bit ? uint8_t(p[0] | f.Decimals) : uint8_t(1);
  return true;
}

bool PutDate(const TVAField& f, uint8_t* p, const QString& trimmed) {
  // The empty mask of a date entry ("  .  .  ") is an empty date.
  if (QString(trimmed).remove(QLatin1Char('.')).trimmed().isEmpty()) return true;
  QDate d;
  if (f.Size < 4 || !ParseDate(trimmed, d) || d.year() < 1 || d.year() > 9999) return false;
  p[0] = uint8_t(d.day());
  p[1] = uint8_t(d.month());
  PutInt(p + 2, 2, uint64_t(d.year()));
  return true;
}

bool PutTime(const TVAField& f, uint8_t* p, const QString& trimmed) {
  int h = 0, m = 0, s = 0, c = 0;
  if (f.Size < 4 || !ParseTime(trimmed, h, m, s, c)) return false;
  p[0] = uint8_t(c);
  p[1] = uint8_t(s);
  p[2] = uint8_t(m);
  p[3] = uint8_t(h);
  return true;
}

bool PutTimestamp(const TVAField& f, uint8_t* p, const QString& trimmed) {
  const QString datePart = trimmed.section(QLatin1Char(' '), 0, 0);
  const QString timePart = trimmed.section(QLatin1Char(' '), 1).trimmed();
  QDate d;
  int h = 0, m = 0, s = 0, c = 0;
  if (f.Size < 8 || !ParseDate(datePart, d) || (!timePart.isEmpty() && !ParseTime(timePart, h, m, s, c))) return false;
  const int64_t day = d.toJulianDay() - kJulianDayOfYear1;
  if (day < 0) return false;
  const int64_t ticks = day * kTicksPerDay + (int64_t(h) * 3600 + m * 60 + s) * 10000000LL + int64_t(c) * 100000LL;
  PutInt(p, 8, uint64_t(ticks));
  return true;
}

// A kind that is not text, from its trimmed, non-empty text.
bool PutValue(const TVAField& f, uint8_t* p, const QString& trimmed) {
  switch (f.Type) {
    case TVAFieldType::Integer:
    case TVAFieldType::AutoInc: return PutInteger(f, p, trimmed, true);
    case TVAFieldType::Unsigned: return PutInteger(f, p, trimmed, false);
    case TVAFieldType::Float: return PutFloat(f, p, trimmed);
    case TVAFieldType::Real6: return PutReal6(f, p, trimmed);
    case TVAFieldType::Bcd: return TVAFieldCodec::EncodeBcd(trimmed, p, f.Size, f.Decimals);
    case TVAFieldType::Currency: return PutCurrency(f, p, trimmed);
    case TVAFieldType::Logical:
    case TVAFieldType::Bit: return PutFlag(f, p, trimmed);
    case TVAFieldType::Date: return PutDate(f, p, trimmed);
    case TVAFieldType::Time: return PutTime(f, p, trimmed);
    case TVAFieldType::Timestamp: return PutTimestamp(f, p, trimmed);
    default: return false;
  }
}

}  // namespace

bool TVAFieldCodec::FromText(const TVAField& f, uint8_t* record, int length, const QString& text, int codePage) {
  if (!record || !Inside(f, length)) return false;
  // A number, date or flag field keeps its value when the text is refused, so that a mistyped
  // "abc" cannot turn a stored amount into 0 behind the caller's back.
  std::array<uint8_t, 16> kept;
  const bool keep = f.Size > 0 && size_t(f.Size) <= kept.size();
  if (keep) std::memcpy(kept.data(), record + f.Offset, size_t(f.Size));
  Clear(f, record, length);
  // An empty text leaves the cleared field as every case below would; only the length-byte
  // and note fields answer by their size.
  if (text.isEmpty() && f.Type != TVAFieldType::LString && f.Type != TVAFieldType::Note) return true;
  uint8_t* p = record + f.Offset;
  if (IsTextKind(f.Type)) return PutText(f, p, text, codePage);
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return true;
  const bool ok = PutValue(f, p, trimmed);
  if (!ok) {
    if (keep) std::memcpy(record + f.Offset, kept.data(), size_t(f.Size));
    else Clear(f, record, length);
  }
  return ok;
}
