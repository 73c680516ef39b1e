/*
 * Converts single field values between the stored bytes of a record and the dataset's value
 * buffers. ReadFieldValue checks that the field lies inside the record, applies the null tests and
 * then decodes by stored type; WriteFieldValue goes the other way and puts a null form in place
 * when it gets no buffer. Both hand reals, packed decimals, dates and times to the Decode and
 * Encode pairs, which work on raw bytes and know nothing of fields. Numbers are copied in the
 * machine's own byte order, so the stored forms match on a little-endian machine.
 */
#include "BTRVValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace btrv {

const uint8_t Real48NullMarker[6] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x80};
const uint8_t TimeNullMarker[4] = {0x63, 0x3B, 0x3B, 0x17};

namespace {
constexpr int64_t kJulianDayOfDay0 = 1721425;  // QDate(1, 1, 1) is Julian day 1721426

// Rounds half away from zero, relying on the remainder having the sign of v: 125 gives 13 and -125
// gives -13.
int64_t DivRound10(int64_t v) {
  int64_t q = v / 10, r = v % 10;
  if (r >= 5) ++q;
  if (r <= -5) --q;
  return q;
}

// Copies through memcpy because a field may start at any offset, and reading it through a cast
// pointer would need alignment.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

// An empty range counts as all zero, so a text field of size 0 reads as null.
bool AllZero(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}
}  // namespace

int FieldDataSize(TFieldType type, int size) {
  switch (type) {
    case ftString: return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime: return 8;
    default: return 0;
  }
}

// The length byte of a btLString is not a character: a stored size of 21 gives 20 here, and
// FieldDataSize adds one again for the terminator.
int DatasetFieldSize(const TBTRVField& f) {
  switch (f.DataType()) {
    case btString:
    case btZString: return f.Size();
    case btLString: return f.Size() - 1;
    default: return 0;
  }
}

int64_t RoundToInt64(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  // The bound is 2^63 as a double, since the largest int64_t has no exact double. Values at or
  // past it must not reach the cast, which is undefined out of range.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(r);
}

// The first byte is the exponent, with 0 meaning the value zero; the other five hold a 39-bit
// fraction, low byte first, with the sign in the top bit. For 82 00 00 00 00 40 the fraction is
// 0.5 and the exponent 130 - 129 = 1, so the value is 1.5 * 2 = 3.0.
double DecodeReal48(const uint8_t* p) {
  if (p[0] == 0) return 0.0;
  uint64_t mant = uint64_t(p[1]) | uint64_t(p[2]) << 8 | uint64_t(p[3]) << 16 |
                  uint64_t(p[4]) << 24 | uint64_t(p[5] & 0x7F) << 32;
  double v = std::ldexp(1.0 + std::ldexp(double(mant), -39), int(p[0]) - 129);
  return (p[5] & 0x80) ? -v : v;
}

// The inverse of DecodeReal48. frexp gives a mantissa below 1 while the stored form is 1.fraction,
// hence 2m - 1 and a bias of 128 instead of 129: 3.0 is 0.75 * 2^2, which gives exponent 130 and
// fraction 0.5. NaN is stored as zero.
void EncodeReal48(double v, uint8_t* p) {
  std::memset(p, 0, 6);
  if (v == 0.0 || std::isnan(v)) return;
  bool negative = v < 0;
  double a = std::fabs(v);
  int e = 0;
  double m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
  int exponent = e + 128;
  uint64_t mant = 0;
  // frexp leaves the exponent of an infinity unspecified, so the largest value is set directly.
  if (std::isinf(a)) {
    exponent = 255;
    mant = (uint64_t(1) << 39) - 1;
  } else {
    mant = uint64_t(std::llround(std::ldexp(2.0 * m - 1.0, 39)));
    // Rounding can carry the fraction up to a full 1.0; the value is then the next power of two
    // with an empty fraction.
    if (mant >> 39) {
      mant = 0;
      ++exponent;
    }
  }
  if (exponent < 1) return;  // too small for the type: zero
  if (exponent > 255) {
    exponent = 255;
    mant = (uint64_t(1) << 39) - 1;
  }
  p[0] = uint8_t(exponent);
  for (int i = 0; i < 5; ++i) p[1 + i] = uint8_t(mant >> (8 * i));
  p[5] = uint8_t((p[5] & 0x7F) | (negative ? 0x80 : 0));
}

// Reads all digits as one integer, scales it to currency and then drops one digit per decimal
// place. For 12 34 5D with 2 decimals: 12345 becomes 123450000, two divisions give 1234500, and
// the sign half D makes it -1234500, which is -123.45.
int64_t DecodeBCD(const uint8_t* p, int size, int decimals) {
  if (size <= 0) return 0;
  // Accumulate in 128 bits: up to 127 digits would overflow anyway, so saturate.
  __int128 digits = 0;
  const __int128 limit = __int128(std::numeric_limits<int64_t>::max());
  // No more digits are taken once the limit is reached, so the multiplication by 10000 below still
  // fits in 128 bits. A half byte above 9 counts as 9.
  auto push = [&](int d) {
    if (digits < limit) digits = digits * 10 + (d > 9 ? 9 : d);
  };
  for (int i = 0; i < size - 1; ++i) {
    push(p[i] >> 4);
    push(p[i] & 0x0F);
  }
  push(p[size - 1] >> 4);
  __int128 c = digits * 10000;
  if (c > limit) c = limit;
  int64_t v = int64_t(c);
  for (int i = 0; i < decimals; ++i) v = DivRound10(v);
  // Only D means negative; other sign halves read as positive.
  return (p[size - 1] & 0x0F) == 0x0D ? -v : v;
}

// Currency has four decimals, so fewer places round digits away and more places multiply. With
// size 3 and 2 decimals, -1234500 becomes -12345 and is stored as 12 34 5D.
void EncodeBCD(int64_t currency, uint8_t* p, int size, int decimals) {
  if (size <= 0) return;
  std::memset(p, 0, size);
  int64_t v = currency;
  for (int i = decimals; i < 4; ++i) v = DivRound10(v);
  for (int i = 4; i < decimals; ++i) {
    if (v > std::numeric_limits<int64_t>::max() / 10 || v < std::numeric_limits<int64_t>::min() / 10)
      break;
    v *= 10;
  }
  uint64_t u;
  uint8_t sign = 0x0F;
  if (v < 0) {
    sign = 0x0D;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive
    // counterpart does not fit the signed type.
    u = uint64_t(0) - uint64_t(v);
  } else {
    u = uint64_t(v);
  }
  // The engine's decimal form: the last byte holds the last digit in its high half
  // and the sign in its low half, whatever the size.
  p[size - 1] = uint8_t(sign | (u % 10) << 4);
  u /= 10;
  for (int i = size - 2; i >= 0; --i) {
    uint8_t lo = uint8_t(u % 10);
    u /= 10;
    uint8_t hi = uint8_t(u % 10);
    u /= 10;
    p[i] = uint8_t(hi << 4 | lo);
  }
}

// An invalid date gives 0, which DayNumberToDate turns back into an invalid date.
int32_t DateToDayNumber(const QDate& d) {
  if (!d.isValid()) return 0;
  return int32_t(d.toJulianDay() - kJulianDayOfDay0);
}

QDate DayNumberToDate(int32_t day) {
  if (day <= 0) return {};
  return QDate::fromJulianDay(day + kJulianDayOfDay0);
}

// The bytes 0F 03 E8 07 are 15 March 2024. Year 0 is refused, so an accepted date has a day number
// of at least 1.
bool DecodeBTRVDate(const uint8_t* p, int32_t& dayNumber) {
  dayNumber = 0;
  if (AllZero(p, 4)) return false;
  int year = Load<uint16_t>(p + 2);
  QDate d(year, p[1], p[0]);
  if (year < 1 || !d.isValid()) return false;
  dayNumber = DateToDayNumber(d);
  return true;
}

void EncodeBTRVDate(int32_t dayNumber, uint8_t* p) {
  std::memset(p, 0, 4);
  QDate d = DayNumberToDate(dayNumber);
  if (!d.isValid() || d.year() > 65535) return;
  p[0] = uint8_t(d.day());
  p[1] = uint8_t(d.month());
  Store<uint16_t>(p + 2, uint16_t(d.year()));
}

// The bytes 32 1E 0F 0A are 10:15:30.50, which gives 36930500 ms. On failure msOfDay is 0, so only
// the result tells failure from a time.
bool DecodeBTRVTime(const uint8_t* p, int32_t& msOfDay) {
  msOfDay = 0;
  if (AllZero(p, 4)) return false;
  if (p[3] > 23 || p[2] > 59 || p[1] > 59 || p[0] > 99) return false;
  msOfDay = ((p[3] * 60 + p[2]) * 60 + p[1]) * 1000 + p[0] * 10;
  return true;
}

// Milliseconds are cut down to hundredths, not rounded: 999 becomes 99. Midnight has the same
// all-zero form that DecodeBTRVTime reports as false.
void EncodeBTRVTime(int32_t msOfDay, uint8_t* p) {
  std::memset(p, 0, 4);
  if (msOfDay <= 0 || msOfDay >= MsPerDay) return;
  p[0] = uint8_t((msOfDay % 1000) / 10);
  p[1] = uint8_t((msOfDay / 1000) % 60);
  p[2] = uint8_t((msOfDay / 60000) % 60);
  p[3] = uint8_t(msOfDay / 3600000);
}

namespace {

// Stops at a zero byte or at n, so text that fills its whole field needs no terminator.
QByteArray TakeText(const uint8_t* p, int n) {
  int len = 0;
  while (len < n && p[len]) ++len;
  return QByteArray(reinterpret_cast<const char*>(p), len);
}

// Cuts the text to leave room for the terminator, so the buffer is a valid C string whatever the
// text length.
void PutText(const QByteArray& text, void* buffer, int dataSize) {
  if (dataSize <= 0) return;
  int n = std::min<int>(text.size(), dataSize - 1);
  std::memcpy(buffer, text.constData(), n);
  static_cast<char*>(buffer)[n] = 0;
}

// Calling an empty std::function would throw, so having no converter means the text passes
// unchanged.
QByteArray Convert(const TTextConverter& convert, bool toData, const QByteArray& text) {
  if (text.isEmpty() || !convert) return text;
  return convert(toData, text);
}

}  // namespace

// Callers must go by the result and not by the buffer: the early tests return false without
// touching it, while a null marker found during decoding leaves its decoded value there.
bool ReadFieldValue(const TBTRVField& f, const uint8_t* record, int recordSize, void* buffer,
                    int dataSize, const TTextConverter& convert) {
  if (!record) return false;
  const int off = f.Offset();
  const TBTRVDataType type = f.DataType();
  const TFieldType ft = DataTypeInfo(type).FieldType;
  const bool blob = IsBlobType(type);
  // The bytes the value needs (blob descriptors: their first 4 bytes) must lie within
  // the record; a definition that points beyond it reads as null.
  const int need = blob ? 4 : f.Size();
  if (off + need > recordSize) return false;
  const uint8_t* p = record + off;

  // The byte in front of the field is its null flag. For a blob the flag alone decides; other
  // types still go through the marker tests below.
  if (f.TrueNull() && off >= 1) {
    if (record[off - 1] == 1) return false;
    if (blob) return true;
  }

  // Null test by dataset type.
  switch (ft) {
    // Zero is an ordinary value for these types, so their null markers are tested during decoding
    // instead.
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftAutoInc: break;
    case ftTime:
      if (std::memcmp(p, TimeNullMarker, 4) == 0) return false;
      break;
    default:
      if (AllZero(p, blob ? 4 : f.Size())) return false;
  }
  if (blob) return true;

  // Without a buffer the same decoding runs into scratch space, so the null test and the real read
  // cannot disagree.
  uint8_t temp[16];
  QByteArray tempText;
  void* out = buffer;
  int size = dataSize;
  if (!out) {
    if (ft == ftString) {
      size = FieldDataSize(ftString, DatasetFieldSize(f));
      tempText.resize(std::max(size, 1));
      out = tempText.data();
    } else {
      size = sizeof(temp);
      out = temp;
    }
  }
  // Cleared first because a stored integer may be shorter than its value: a one-byte btByte FF
  // becomes 255 in 16 bits, where btTinyInt gives -1.
  std::memset(out, 0, size);
  auto* o = static_cast<uint8_t*>(out);
  bool notNull = true;

  switch (type) {
    case btTinyInt: {
      // A signed byte: extended into the 16-bit value.
      if (size >= 2) Store<int16_t>(o, int16_t(int8_t(p[0])));
      break;
    }
    case btSmallInt:
    case btInteger:
    case btWord:
    case btCardinal:
    case btAutoInc:
    case btByte:
    case btAutoIncSmall:
      std::memcpy(o, p, std::min<int>(f.Size(), size));
      // Only four-byte integers have a null marker. It is tested in the record, so a short buffer
      // does not affect the result.
      if (f.Size() == 4 && Load<int32_t>(p) == IntegerNullMarker) notNull = false;
      break;
    case btSingle: {
      if (Load<uint32_t>(p) == SingleNullBits) notNull = false;
      if (size >= 8) Store<double>(o, double(Load<float>(p)));
      break;
    }
    case btReal48:
      if (std::memcmp(p, Real48NullMarker, 6) == 0) notNull = false;
      if (size >= 8) Store<double>(o, DecodeReal48(p));
      break;
    case btDouble: {
      double d = Load<double>(p);
      if (d == DoubleNullMarker) notNull = false;
      if (size >= 8) Store<double>(o, d);
      break;
    }
    case btString: {
      QByteArray t = TakeText(p, f.Size());
      // Drops trailing padding: spaces and control characters, as bytes up to 32 count.
      int n = t.size();
      while (n > 0 && uint8_t(t[n - 1]) <= 32) --n;
      t.truncate(n);
      PutText(Convert(convert, false, t), o, size);
      break;
    }
    case btLString: {
      // The length byte comes from the data and may exceed the field, so it is capped at the bytes
      // that follow it.
      int len = std::min<int>(p[0], f.Size() - 1);
      QByteArray t(reinterpret_cast<const char*>(p + 1), std::max(len, 0));
      PutText(Convert(convert, false, t), o, size);
      break;
    }
    case btZString:
      PutText(Convert(convert, false, TakeText(p, f.Size())), o, size);
      break;
    case btDate: {
      int32_t day = 0;
      if (!DecodeBTRVDate(p, day)) notNull = false;
      if (size >= 4) Store<int32_t>(o, day);
      break;
    }
    case btTime: {
      int32_t ms = 0;
      if (!DecodeBTRVTime(p, ms)) notNull = false;
      if (size >= 4) Store<int32_t>(o, ms);
      break;
    }
    case btTimeStamp: {
      int64_t count = Load<int64_t>(p);
      if (count == 0) notNull = false;
      // The count is in ten-thousandths of a millisecond: 10000 becomes 1 ms, giving 93600001.
      if (size >= 8) Store<double>(o, double(count) * 0.0001 + TimeStampBaseMs);
      break;
    }
    case btCurrency: {
      int64_t c = Load<int64_t>(p);
      if (c == CurrencyNullMarker) notNull = false;
      if (size >= 8) Store<double>(o, double(c) * 0.0001);
      break;
    }
    case btBit:
      if (size >= 2) Store<int16_t>(o, (p[0] & f.OffsetBit()) ? -1 : 0);
      break;
    case btInt64:
      // A double holds integers exactly only up to 2^53; larger values lose their low digits here.
      if (size >= 8) Store<double>(o, double(Load<int64_t>(p)));
      break;
    case btBCD:
      if (size >= 8) Store<double>(o, double(DecodeBCD(p, f.Size(), f.Decimals())) * 0.0001);
      break;
    case btSmallBool:
    case btLongBool:
      if (size >= 2) Store<int16_t>(o, p[0] ? -1 : 0);
      break;
    default: break;
  }
  return notNull;
}

// A null buffer writes the type's null form. A field that reaches past the record is skipped
// silently, leaving the record unchanged.
void WriteFieldValue(const TBTRVField& f, uint8_t* record, int recordSize, const void* buffer,
                     int dataSize, const TTextConverter& convert) {
  if (!record) return;
  const int off = f.Offset();
  const TBTRVDataType type = f.DataType();
  if (IsBlobType(type)) {
    if (f.TrueNull() && off >= 1 && off - 1 < recordSize) record[off - 1] = buffer ? 0 : 1;
    return;  // blob values are written from their streams
  }
  if (off + f.Size() > recordSize) return;
  // The flag is set in addition to the value bytes written below, so a null has both the flag and
  // the type's own null form.
  if (f.TrueNull() && off >= 1) record[off - 1] = buffer ? 0 : 1;
  uint8_t* p = record + off;
  const auto* in = static_cast<const uint8_t*>(buffer);
  const int n = f.Size();
  // Input text ends at its zero byte or at dataSize. A null buffer gives empty text, which leaves
  // a btString all spaces and the other two text types all zeroes.
  auto textIn = [&]() -> QByteArray {
    if (!in) return {};
    int len = 0;
    while (len < dataSize && in[len]) ++len;
    return Convert(convert, true, QByteArray(reinterpret_cast<const char*>(in), len));
  };
  auto inDouble = [&]() { return dataSize >= 8 ? Load<double>(in) : 0.0; };

  // The dataset holds integers as their own bytes, except btInt64, which it holds as a double.
  if (IsIntegerType(type) && type != btInt64) {
    // Clearing first extends a shorter input with zeroes, and is also the null form of integers
    // that are not four bytes long.
    std::memset(p, 0, n);
    if (in)
      std::memcpy(p, in, std::min(n, dataSize));
    else if (n == 4)
      Store<int32_t>(p, IntegerNullMarker);
    return;
  }
  switch (type) {
    case btSingle:
      if (in)
        Store<float>(p, float(inDouble()));
      else
        Store<uint32_t>(p, SingleNullBits);
      break;
    case btReal48:
      if (in)
        EncodeReal48(inDouble(), p);
      else
        std::memcpy(p, Real48NullMarker, 6);
      break;
    case btDouble: Store<double>(p, in ? inDouble() : DoubleNullMarker); break;
    case btString: {
      std::memset(p, ' ', n);
      QByteArray t = textIn();
      std::memcpy(p, t.constData(), std::min<int>(t.size(), n));
      break;
    }
    case btLString: {
      std::memset(p, 0, n);
      QByteArray t = textIn();
      // One byte of the field is taken by the length, so at most n - 1 bytes of text fit.
      int len = std::min<int>(t.size(), n - 1);
      p[0] = uint8_t(len);
      std::memcpy(p + 1, t.constData(), len);
      break;
    }
    case btZString: {
      std::memset(p, 0, n);
      QByteArray t = textIn();
      // Text as long as the field is stored without a terminator; TakeText stops at the field size
      // when reading it back.
      std::memcpy(p, t.constData(), std::min<int>(t.size(), n));
      break;
    }
    case btDate: EncodeBTRVDate(in && dataSize >= 4 ? Load<int32_t>(in) : 0, p); break;
    case btTime:
      if (in)
        EncodeBTRVTime(dataSize >= 4 ? Load<int32_t>(in) : 0, p);
      else
        std::memcpy(p, TimeNullMarker, 4);
      break;
    case btTimeStamp:
      // Rounds to whole milliseconds before scaling: 93600001 gives 1 and is stored as 10000.
      Store<int64_t>(p, in ? RoundToInt64(inDouble() - TimeStampBaseMs) * 10000 : 0);
      break;
    case btCurrency:
      Store<int64_t>(p, in ? RoundToInt64(inDouble() * 10000.0) : CurrencyNullMarker);
      break;
    case btBit:
      // Other fields may use the remaining bits of this byte, so only the field's own bit is
      // changed.
      if (in && dataSize >= 2) {
        if (Load<int16_t>(in))
          p[0] |= f.OffsetBit();
        else
          p[0] &= uint8_t(~f.OffsetBit());
      }
      break;
    case btInt64: Store<int64_t>(p, in ? RoundToInt64(inDouble()) : 0); break;
    case btBCD:
      // EncodeBCD expects a currency, hence the factor 10000. Null is stored as packed zero.
      EncodeBCD(in ? RoundToInt64(inDouble() * 10000.0) : 0, p, n, f.Decimals());
      break;
    case btSmallBool:
    case btLongBool: {
      int16_t b = (in && dataSize >= 2) ? Load<int16_t>(in) : 0;
      std::memset(p, b ? 0xFF : 0x00, n);
      break;
    }
    default: break;
  }
}

}  // namespace btrv
