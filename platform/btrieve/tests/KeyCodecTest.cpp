/*
 * Checks that key values turned into their normalised form sort by plain byte comparison the way
 * their types order. Small encoders build raw field bytes, Seg and Key describe the key, and Norm
 * runs NormalizeKey on the value; CompareValues is held against the same expectations. Other tests
 * follow the path from a record: ExtractKeyValue joins the segments, NormalizeKey converts the
 * joined value, NormalizeRecordKey does both in one step, and IsExcludedNull decides whether the
 * record is left out. ValidateKey looks at definitions alone and returns a status. Collating
 * sequences travel as a vector, from which a segment flagged kfAlternate picks its entry by
 * number.
 */
#include "KeyCodec.h"

#include "AlternateCollation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace btrv;

namespace {

using Bytes = std::string;

// Writes the low byte first by shifting, independent of the host. Negative values are
// sign-extended to 64 bits and then cut, so -256 as int16_t gives 00 FF. n must not exceed 8,
// because a shift by 64 bits is undefined.
template <typename T>
Bytes Le(T value, size_t n = sizeof(T)) {
  Bytes b(n, '\0');
  uint64_t v = static_cast<uint64_t>(value);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

// Copies the bit pattern; going through Le would convert 1.5 to the integer 1 first.
Bytes F32(float f) {
  Bytes b(4, '\0');
  std::memcpy(b.data(), &f, 4);
  return b;
}

Bytes F64(double d) {
  Bytes b(8, '\0');
  std::memcpy(b.data(), &d, 8);
  return b;
}

// The most significant part comes last: 1 January 2000 is 01 01 D0 07. Comparing these bytes from
// the front would order by day before year.
Bytes Date(int day, int month, int year) {
  return Bytes{static_cast<char>(day), static_cast<char>(month)} + Le<uint16_t>(year);
}

// Stored in the reverse of the parameter order, hundredths first and hours last. 1:00:00.00 is 00
// 00 00 01 and 0:59:59.99 is 63 3B 3B 00, so the raw bytes sort the wrong way round.
Bytes Time(int hours, int minutes, int seconds, int hundredths) {
  return Bytes{static_cast<char>(hundredths), static_cast<char>(seconds),
               static_cast<char>(minutes), static_cast<char>(hours)};
}

// Packed decimal of n bytes (2n-1 digits), sign nibble given.
Bytes Bcd(int64_t value, size_t n, int positiveSign = 0xC, int negativeSign = 0xD) {
  Bytes b(n, '\0');
  uint64_t mag = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
  int sign = value < 0 ? negativeSign : positiveSign;
  // nibble index 2n-1 is the sign, digits fill nibbles 2n-2 down to 0
  auto setNibble = [&](size_t idx, int v) {
    auto& c = reinterpret_cast<uint8_t&>(b[idx / 2]);
    // An even index is the high half of its byte; the mask keeps the other half, which may already
    // be set.
    if (idx % 2 == 0)
      c = static_cast<uint8_t>((c & 0x0F) | (v << 4));
    else
      c = static_cast<uint8_t>((c & 0xF0) | v);
  };
  setNibble(2 * n - 1, sign);
  // The condition decrements before the body runs, so the body sees 2n-2 down to 0 and the
  // unsigned index is not used after passing zero.
  for (size_t idx = 2 * n - 1; idx-- > 0;) {
    setNibble(idx, static_cast<int>(mag % 10));
    mag /= 10;
  }
  return b;
}

// 6-byte real: exponent byte (bias 129), 39-bit mantissa low byte first, sign in the top bit.
Bytes Real6(double x) {
  Bytes b(6, '\0');
  // For zero, frexp returns 0 and 2 * m - 1 would be negative. Zero is written as exponent byte 0
  // instead, here with all other bytes zero.
  if (x == 0) return b;
  bool neg = x < 0;
  int k;
  double m = std::frexp(std::fabs(x), &k);  // x = m * 2^k, m in [0.5, 1)
  // The leading 1 of the mantissa is not stored. For 3, m is 0.75 and k is 2, so f is half of 2^39
  // and the bytes are 82 00 00 00 00 40.
  uint64_t f = static_cast<uint64_t>(std::ldexp(2 * m - 1, 39));
  b[0] = static_cast<char>(k + 128);
  for (int i = 1; i <= 5; ++i) b[i] = static_cast<char>((f >> (8 * (i - 1))) & 0xFF);
  // f stays below 2^39, so the top bit of the last byte is still free for the sign.
  if (neg) b[5] = static_cast<char>(b[5] | 0x80);
  return b;
}

// Microsoft binary float of 4 bytes: exponent last, sign in the top bit of the byte before.
Bytes Mbf4(double x) {
  Bytes b(4, '\0');
  if (x == 0) return b;
  int k;
  double m = std::frexp(std::fabs(x), &k);
  // The same steps as in Real6 with 23 mantissa bits: 1.5 has m = 0.75 and k = 1 and becomes 00 00
  // 40 81, while -1.5 becomes 00 00 C0 81.
  uint32_t f = static_cast<uint32_t>(std::ldexp(2 * m - 1, 23));
  b[0] = static_cast<char>(f & 0xFF);
  b[1] = static_cast<char>((f >> 8) & 0xFF);
  b[2] = static_cast<char>(((f >> 16) & 0x7F) | (x < 0 ? 0x80 : 0));
  b[3] = static_cast<char>(k + 128);
  return b;
}

// The result has exactly n bytes: longer text is cut, shorter text filled up.
Bytes Padded(const std::string& text, size_t n, char pad = ' ') {
  Bytes b = text.substr(0, n);
  b.resize(n, pad);
  return b;
}

// The length byte counts the whole text, so the text may have at most n - 1 characters if the
// count is to match what is stored.
Bytes LStr(const std::string& text, size_t n) {
  return Padded(std::string(1, static_cast<char>(text.size())) + text, n, '\0');
}

// A text of n characters or more fills the field and has no terminating zero.
Bytes ZStr(const std::string& text, size_t n) { return Padded(text, n, '\0'); }

// Positions count from 1. kfExtended is added in every case so that the type byte is used; tests
// of classic segments build their KeySegment by hand.
KeySegment Seg(uint8_t type, uint16_t length, uint16_t flags = 0, uint16_t position = 1) {
  KeySegment s;
  s.position = position;
  s.length = length;
  s.flags = static_cast<uint16_t>(flags | kfExtended);
  s.type = type;
  return s;
}

// Sets no flags, so the caller has to mark a segment that is followed by another with kfSegmented.
KeyDef Key(std::vector<KeySegment> segments) {
  KeyDef k;
  k.segments = std::move(segments);
  return k;
}

// Takes the joined key value, not a record, so the segments' positions do not matter here. The
// results are compared as std::string, whose order treats characters as unsigned bytes; 0xFF
// therefore sorts above 0x01, as a normalised key needs.
Bytes Norm(const KeyDef& key, const Bytes& value, const std::vector<Acs>& acs = {}) {
  return NormalizeKey(key, reinterpret_cast<const uint8_t*>(value.data()), value.size(), acs);
}

// Reduces a comparison result to -1, 0 or 1, since only its sign is checked and not its size.
int Sign(int v) { return (v > 0) - (v < 0); }

// The pointer is valid only as long as the string behind it is unchanged.
const uint8_t* KeyBytes(const Bytes& b) { return reinterpret_cast<const uint8_t*>(b.data()); }

// The values in ascending must be strictly increasing, without equal neighbours, and each must be
// exactly length bytes long.
struct OrderCase {
  const char* name;
  uint8_t type;
  uint16_t length;
  std::vector<Bytes> ascending;
};

// The list is built on first use because the test suite below is instantiated during static
// initialisation, when a global list in another place might not exist yet.
const std::vector<OrderCase>& OrderCases() {
  // Many values sit where raw bytes mislead: 255 is FF 00 and 256 is 00 01, and negative numbers
  // have their top bit set. In the lstring row "A" and "A" with a zero byte differ in the length
  // byte alone. In the numeric row the last character carries a digit and the sign, J for -1 and A
  // for +1, so "012J" is -121 and "001A" is 11.
  static const std::vector<OrderCase> cases = {
      {"int1", etInteger, 1, {Le<int8_t>(-128), Le<int8_t>(-1), Le<int8_t>(0), Le<int8_t>(1),
                              Le<int8_t>(127)}},
      {"int2", etInteger, 2, {Le<int16_t>(-32768), Le<int16_t>(-256), Le<int16_t>(-1),
                              Le<int16_t>(0), Le<int16_t>(255), Le<int16_t>(256),
                              Le<int16_t>(32767)}},
      {"int4", etInteger, 4, {Le<int32_t>(std::numeric_limits<int32_t>::min()),
                              Le<int32_t>(-65536), Le<int32_t>(-1), Le<int32_t>(0),
                              Le<int32_t>(255), Le<int32_t>(256), Le<int32_t>(70000),
                              Le<int32_t>(std::numeric_limits<int32_t>::max())}},
      {"int8", etInteger, 8, {Le<int64_t>(std::numeric_limits<int64_t>::min()),
                              Le<int64_t>(-4294967296LL), Le<int64_t>(-1), Le<int64_t>(0),
                              Le<int64_t>(4294967296LL),
                              Le<int64_t>(std::numeric_limits<int64_t>::max())}},
      {"unsigned1", etUnsigned, 1, {Le<uint8_t>(0), Le<uint8_t>(1), Le<uint8_t>(128),
                                    Le<uint8_t>(255)}},
      {"unsigned2", etUnsigned, 2, {Le<uint16_t>(0), Le<uint16_t>(255), Le<uint16_t>(256),
                                    Le<uint16_t>(32768), Le<uint16_t>(65535)}},
      {"unsigned4", etUnsigned, 4, {Le<uint32_t>(0), Le<uint32_t>(1), Le<uint32_t>(65536),
                                    Le<uint32_t>(0x80000000u), Le<uint32_t>(0xFFFFFFFFu)}},
      {"unsigned8", etUnsigned, 8, {Le<uint64_t>(0), Le<uint64_t>(0xFFFFFFFFull),
                                    Le<uint64_t>(0x8000000000000000ull),
                                    Le<uint64_t>(~0ull)}},
      {"autoinc2", etAutoInc, 2, {Le<int16_t>(-2), Le<int16_t>(0), Le<int16_t>(1),
                                  Le<int16_t>(300)}},
      {"autoinc4", etAutoInc, 4, {Le<int32_t>(-2), Le<int32_t>(0), Le<int32_t>(1),
                                  Le<int32_t>(70000)}},
      {"float4", etFloat, 4, {F32(-INFINITY), F32(-1e30f), F32(-1.5f), F32(-1e-30f), F32(0.0f),
                              F32(1e-30f), F32(1.0f), F32(1.5f), F32(2.0f), F32(1e30f),
                              F32(INFINITY)}},
      {"float8", etFloat, 8, {F64(-INFINITY), F64(-1e300), F64(-1.0), F64(-1e-300), F64(0.0),
                              F64(5e-324), F64(0.1), F64(1.0), F64(1e300), F64(INFINITY)}},
      {"date", etDate, 4, {Date(0, 0, 0), Date(31, 12, 1899), Date(1, 1, 1999),
                           Date(31, 12, 1999), Date(1, 1, 2000), Date(2, 1, 2000),
                           Date(1, 2, 2000), Date(28, 2, 2024)}},
      {"time", etTime, 4, {Time(0, 0, 0, 0), Time(0, 0, 0, 1), Time(0, 0, 1, 0),
                           Time(0, 59, 59, 99), Time(1, 0, 0, 0), Time(12, 30, 0, 0),
                           Time(23, 59, 59, 99)}},
      {"timestamp", etTimestamp, 8, {Le<uint64_t>(0), Le<uint64_t>(1), Le<uint64_t>(1ull << 32),
                                     Le<uint64_t>(630000000000000000ull),
                                     Le<uint64_t>(1ull << 63)}},
      {"currency", etCurrency, 8, {Le<int64_t>(std::numeric_limits<int64_t>::min()),
                                   Le<int64_t>(-50000), Le<int64_t>(-1), Le<int64_t>(0),
                                   Le<int64_t>(1), Le<int64_t>(12345678)}},
      {"decimal", etDecimal, 5, {Bcd(-99999999, 5), Bcd(-12345, 5), Bcd(-100, 5),
                                 Bcd(-99, 5), Bcd(-1, 5), Bcd(0, 5), Bcd(1, 5), Bcd(99, 5),
                                 Bcd(100, 5), Bcd(12345, 5), Bcd(99999999, 5)}},
      {"money", etMoney, 4, {Bcd(-1000, 4), Bcd(-1, 4), Bcd(0, 4), Bcd(5, 4), Bcd(1000, 4)}},
      {"logical1", etLogical, 1, {Le<uint8_t>(0), Le<uint8_t>(1)}},
      {"logical2", etLogical, 2, {Le<uint16_t>(0), Le<uint16_t>(1), Le<uint16_t>(256)}},
      {"real6", etReal6, 6, {Real6(-1e12), Real6(-1000), Real6(-2.5), Real6(-1), Real6(-0.5),
                             Real6(-1e-5), Real6(0), Real6(1e-5), Real6(0.5), Real6(1),
                             Real6(1 + 1.0 / 1048576), Real6(1 + 1.0 / 1024),
                             Real6(1.5), Real6(2), Real6(3), Real6(1000), Real6(1000.25),
                             Real6(1e12)}},
      {"bfloat4", etBFloat, 4, {Mbf4(-100), Mbf4(-1), Mbf4(0), Mbf4(0.25), Mbf4(1), Mbf4(1.5),
                                Mbf4(100)}},
      {"numeric", etNumeric, 4, {Bytes("012J"), Bytes("001J"), Bytes("000J"), Bytes("0000"),
                                 Bytes("0001"), Bytes("001A"), Bytes("0120")}},
      {"string", etString, 5, {Padded("", 5), Padded("AB", 5), Padded("ABC", 5),
                               Padded("ABCD", 5), Padded("ABD", 5), Padded("B", 5),
                               Padded("a", 5), Padded("\x81", 5)}},
      {"lstring", etLString, 6, {LStr("", 6), LStr("A", 6), LStr(std::string("A\0", 2), 6),
                                 LStr("A\x01", 6), LStr("AB", 6), LStr("ABC", 6),
                                 LStr("ABCDE", 6), LStr("B", 6), LStr("\xFF", 6)}},
      {"zstring", etZString, 6, {ZStr("", 6), ZStr("A", 6), ZStr("A\x01", 6), ZStr("AB", 6),
                                 ZStr("ABC", 6), ZStr("ABCDEF", 6), ZStr("B", 6),
                                 ZStr("\xFF", 6)}},
  };
  return cases;
}

// Has no state of its own; it only carries one OrderCase per test.
class KeyCodecOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(KeyCodecOrder, NormalisedFormsFollowTheTypeOrder) {
  const OrderCase& c = GetParam();
  const KeyDef asc = Key({Seg(c.type, c.length)});
  const KeyDef desc = Key({Seg(c.type, c.length, kfDescending)});
  // Written as i + 1 < size because size() - 1 would wrap around for an empty list. Neighbours are
  // enough for the normalised strings, since their order is transitive.
  for (size_t i = 0; i + 1 < c.ascending.size(); ++i) {
    const Bytes& a = c.ascending[i];
    const Bytes& b = c.ascending[i + 1];
    // Guards the table itself: a value of the wrong length would be cut or zero-filled and could
    // pass by accident.
    ASSERT_EQ(a.size(), c.length) << i;
    EXPECT_LT(Norm(asc, a), Norm(asc, b)) << "ascending, values " << i << " and " << i + 1;
    EXPECT_GT(Norm(desc, a), Norm(desc, b)) << "descending, values " << i << " and " << i + 1;
  }
  // Extended reads must order exactly like the keys, over every pair, not only neighbours.
  for (size_t i = 0; i < c.ascending.size(); ++i) {
    for (size_t j = 0; j < c.ascending.size(); ++j) {
      // The row numbers supply the expected sign: i = 1 against j = 3 gives -1, and the diagonal
      // gives 0. They are cast before the subtraction because size_t would wrap below zero.
      EXPECT_EQ(Sign(CompareValues(c.type, KeyBytes(c.ascending[i]), KeyBytes(c.ascending[j]), c.length,
                                   false, nullptr)),
                Sign(static_cast<int>(i) - static_cast<int>(j)))
          << i << " vs " << j;
    }
  }
}

// The case name becomes part of the test name, so names must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Types, KeyCodecOrder, ::testing::ValuesIn(OrderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// a and b are different byte patterns for one and the same value.
struct EqualCase {
  const char* name;
  uint8_t type;
  uint16_t length;
  Bytes a, b;
};

// Without a common form, two spellings of one value would count as different keys, and a search
// for one would miss the other.
TEST(KeyCodec, DifferentBytesOfEqualValuesGiveEqualKeys) {
  // The integer -0 is simply 0, so the decimal row gets its minus sign through the positiveSign
  // argument. In the clamped lstring row the length byte says 9, but a 4-byte field holds only 3
  // text bytes, so it has to act like 3.
  const std::vector<EqualCase> cases = {
      {"float -0 = +0", etFloat, 4, F32(-0.0f), F32(0.0f)},
      {"double -0 = +0", etFloat, 8, F64(-0.0), F64(0.0)},
      {"real6 zero ignores mantissa and sign", etReal6, 6, Real6(0),
       Bytes("\x00\x12\x34\x00\x00\x80", 6)},
      {"decimal -0 = +0", etDecimal, 3, Bcd(0, 3, 0xC, 0xD), Bcd(-0, 3, 0xD, 0xD)},
      {"decimal sign F = C", etDecimal, 3, Bcd(42, 3, 0xF), Bcd(42, 3, 0xC)},
      {"decimal sign B = D", etDecimal, 3, Bcd(-42, 3, 0xC, 0xB), Bcd(-42, 3, 0xC, 0xD)},
      {"lstring ignores bytes past its length", etLString, 6, Bytes("\x02" "ABxyz", 6),
       Bytes("\x02" "AB\0\0\0", 6)},
      {"lstring length byte clamped to the field", etLString, 4, Bytes("\x09" "ABC", 4),
       Bytes("\x03" "ABC", 4)},
      {"zstring ignores bytes past the zero", etZString, 6, Bytes("AB\0xyz", 6),
       Bytes("AB\0\0\0\0", 6)},
      {"numeric -0 = 0", etNumeric, 3, Bytes("00}"), Bytes("000")},
  };
  for (const auto& c : cases) {
    const KeyDef key = Key({Seg(c.type, c.length)});
    EXPECT_EQ(Norm(key, c.a), Norm(key, c.b)) << c.name;
    EXPECT_EQ(CompareValues(c.type, KeyBytes(c.a), KeyBytes(c.b), c.length, false, nullptr), 0) << c.name;
  }
}

TEST(KeyCodec, DecimalWithNonStandardSignsStillOrdersNumerically) {
  const KeyDef key = Key({Seg(etDecimal, 3)});
  // Sign nibble B counts as minus just like D, so -5 stays below -4 although the two are signed
  // differently. F counts as plus in the same way as C.
  EXPECT_LT(Norm(key, Bcd(-5, 3, 0xC, 0xB)), Norm(key, Bcd(-4, 3, 0xC, 0xD)));
  EXPECT_LT(Norm(key, Bcd(4, 3, 0xF)), Norm(key, Bcd(5, 3, 0xC)));
}

TEST(KeyCodec, CaseInsensitiveFoldsLettersAndUmlauts) {
  struct Case {
    uint8_t type;
    Bytes a, b;
  };
  // The umlauts are bytes of code page 437. There ü is 0x81 and Ü is 0x9A, so the fixed distance
  // of 32 that works for a to z does not fold them.
  const std::vector<Case> equal = {
      {etString, Padded("meier", 8), Padded("MEIER", 8)},
      {etString, Padded("M\x81ller", 8), Padded("M\x9A" "LLER", 8)},  // ü / Ü
      {etString, Padded("\x84\x94", 8), Padded("\x8E\x99", 8)},       // ä ö / Ä Ö
      {etLString, LStr("Hof", 8), LStr("HOF", 8)},
      {etZString, ZStr("weg", 8), ZStr("WEG", 8)},
  };
  // Each pair is also checked without the flag. That the forms then differ shows that the equality
  // comes from folding.
  for (const auto& c : equal) {
    const KeyDef ci = Key({Seg(c.type, 8, kfCaseInsensitive)});
    const KeyDef cs = Key({Seg(c.type, 8)});
    EXPECT_EQ(Norm(ci, c.a), Norm(ci, c.b)) << c.a;
    EXPECT_NE(Norm(cs, c.a), Norm(cs, c.b)) << c.a;
    EXPECT_EQ(CompareValues(c.type, KeyBytes(c.a), KeyBytes(c.b), 8, true, nullptr), 0) << c.a;
    EXPECT_NE(CompareValues(c.type, KeyBytes(c.a), KeyBytes(c.b), 8, false, nullptr), 0) << c.a;
  }
  // Folding also changes the order: "apfel" before "Birne" only without regard to case.
  const KeyDef ci = Key({Seg(etString, 8, kfCaseInsensitive)});
  const KeyDef cs = Key({Seg(etString, 8)});
  // 'a' is 0x61 and 'B' is 0x42. Folded, 'a' becomes 0x41 and comes first; unfolded, 'B' does.
  EXPECT_LT(Norm(ci, Padded("apfel", 8)), Norm(ci, Padded("Birne", 8)));
  EXPECT_GT(Norm(cs, Padded("apfel", 8)), Norm(cs, Padded("Birne", 8)));
  // A classic (non-extended) string segment folds too; a binary one does not.
  KeySegment classic;
  classic.length = 8;
  classic.flags = kfCaseInsensitive;
  EXPECT_EQ(Norm(Key({classic}), Padded("abc", 8)), Norm(Key({classic}), Padded("ABC", 8)));
  // kfBinary switches folding off although kfCaseInsensitive is still set.
  classic.flags = kfCaseInsensitive | kfBinary;
  EXPECT_NE(Norm(Key({classic}), Padded("abc", 8)), Norm(Key({classic}), Padded("ABC", 8)));
  // Numbers are never folded: 0x61 and 0x41 are different integers.
  const KeyDef num = Key({Seg(etUnsigned, 1, kfCaseInsensitive)});
  EXPECT_NE(Norm(num, "a"), Norm(num, "A"));
}

// The map gives each byte its sorting weight: A gets 0x42 and B gets 0x41, so B sorts before A.
// The small letters share these weights, which turns both "ab" and "AB" into 42 41.
Acs SwapAB() {
  Acs acs;
  // The name is 8 bytes, filled with blanks and without a terminator, so the literal's closing
  // zero is left out.
  std::memcpy(acs.name.data(), "SWAPAB  ", 8);
  for (int i = 0; i < 256; ++i) acs.map[i] = static_cast<uint8_t>(i);
  std::swap(acs.map['A'], acs.map['B']);
  acs.map['a'] = 'A' + 1;  // lower-case letters sort with their capitals
  acs.map['b'] = 'A';
  return acs;
}

TEST(KeyCodec, AlternateCollatingSequenceDefinesTheOrder) {
  // The swapping sequence sits at index 1, so a lookup that ignored the segment's number and took
  // the first entry would not give the expected order.
  const std::vector<Acs> table = {Acs{}, SwapAB()};
  KeySegment seg = Seg(etString, 4, kfAlternate);
  seg.acs = 1;
  const KeyDef key = Key({seg});
  EXPECT_LT(Norm(key, Padded("B", 4), table), Norm(key, Padded("A", 4), table));
  EXPECT_EQ(Norm(key, Padded("ab", 4), table), Norm(key, Padded("AB", 4), table));
  // CompareValues is handed the sequence itself and not its number. A positive result means that A
  // sorts after B.
  EXPECT_GT(CompareValues(etString, KeyBytes(Padded("A", 4)), KeyBytes(Padded("B", 4)), 4, false, &table[1]),
            0);
  EXPECT_EQ(CompareValues(etZString, KeyBytes(ZStr("ab", 4)), KeyBytes(ZStr("AB", 4)), 4, false, &table[1]),
            0);
  // Without the flag the number is not looked at; plain byte order holds.
  seg.flags = kfExtended;
  EXPECT_LT(Norm(Key({seg}), Padded("A", 4), table), Norm(Key({seg}), Padded("B", 4), table));
  // An ACS that maps a byte to 0 must still keep variable-length texts apart.
  std::vector<Acs> zeroing = {SwapAB()};
  // With Z weighing 0, "AZ" maps to the weight of A followed by a zero, which looks like "A" with
  // its padding. The form must still show where the text ends.
  zeroing[0].map['Z'] = 0;
  KeySegment z = Seg(etZString, 4, kfAlternate);
  const KeyDef zkey = Key({z});
  EXPECT_LT(Norm(zkey, ZStr("A", 4), zeroing), Norm(zkey, ZStr("AZ", 4), zeroing));
}

TEST(KeyCodec, AcsBlockRoundTrip) {
  const Acs acs = SwapAB();
  // One signature byte, 8 name bytes and 256 map bytes.
  uint8_t block[265];
  acs.ToBlock(block);
  EXPECT_EQ(block[0], 0xAC);
  EXPECT_EQ(0, std::memcmp(block + 1, "SWAPAB  ", 8));
  // The map starts at byte 9, behind the signature and the name, so the weight of 'A' is at 9 + 65
  // = 74.
  EXPECT_EQ(block[9 + 'A'], 'B');
  Acs back;
  ASSERT_TRUE(Acs::FromBlock(block, back));
  EXPECT_EQ(back.name, acs.name);
  EXPECT_EQ(back.map, acs.map);
  // Any field but the first is still correct, so the refusal can only come from the signature
  // byte.
  block[0] = 0xAD;
  EXPECT_FALSE(Acs::FromBlock(block, back));
  EXPECT_FALSE(Acs::FromBlock(nullptr, back));
}

TEST(KeyCodec, ProgramSequenceFoldsCodePage437Letters) {
  const auto block = servalo::collation::UpperCaseOem437Block();
  Acs acs;
  ASSERT_TRUE(Acs::FromBlock(block.data(), acs));
  struct Case {
    uint8_t from, to;
  };
  // Three samples of the 26 plain letters, then the eight other bytes that fold. Together with the
  // count below this rules out further changed bytes.
  const Case folded[] = {{'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A},
                         {0x82, 0x90}, {0x87, 0x80}, {0x86, 0x8F}, {0x91, 0x92}, {0xA4, 0xA5}};
  for (const Case& c : folded) EXPECT_EQ(acs.map[c.from], c.to) << int(c.from);
  int changed = 0;
  for (int b = 0; b < 256; ++b) changed += acs.map[size_t(b)] != b;
  EXPECT_EQ(changed, 26 + 8);  // every other byte is itself, capitals and umlauts included
  EXPECT_EQ(acs.map[0x8E], 0x8E);
  EXPECT_EQ(acs.map[0xE1], 0xE1);  // ß stays

  // Names of an address key: case folded, umlauts above "Z", and "üüü" above every text.
  KeySegment seg = Seg(etLString, 31, kfAlternate);
  const KeyDef key = Key({seg});
  const std::vector<Acs> table = {acs};
  // After folding, "meyer" precedes "Muhr" because E is below U, and "Müller" follows because Ü is
  // 0x9A and U is 0x55. The first letters M (0x4D), Z (0x5A), Ä (0x8E) and Ü (0x9A) settle the
  // rest.
  const std::vector<std::string> sorted = {"meyer", "Muhr", "M\x81ller", "Zander", "\x8E" "pfel",
                                           "\x81\x81\x81\x81"};
  for (size_t i = 0; i + 1 < sorted.size(); ++i)
    EXPECT_LT(Norm(key, LStr(sorted[i], 31), table), Norm(key, LStr(sorted[i + 1], 31), table)) << sorted[i];
  EXPECT_EQ(Norm(key, LStr("m\x81ller", 31), table), Norm(key, LStr("M\x9A" "LLER", 31), table));
}

// A key whose first segment is a variable-length text: a shorter text must sort before a
// longer one whatever the second segment holds, in both directions.
TEST(KeyCodec, SegmentedKeyWithVariableFirstSegmentKeepsSegmentOrder) {
  struct Value {
    std::string text;
    uint16_t number;
  };
  // The large numbers are the hard cases: an empty text with 65535 must stay below "A" with 0. If
  // the shorter text let the number move forward, its FF bytes would be compared with the letter.
  const std::vector<Value> ascending = {{"", 65535}, {"A", 0},  {"A", 1},  {"A", 65535},
                                        {"AB", 0},   {"AB", 7}, {"ABC", 0}, {"B", 0}};
  for (uint8_t type : {etZString, etLString}) {
    for (bool descendingText : {false, true}) {
      // Only the text may be descending. The number stays ascending and starts at position 5,
      // directly after the 4-byte text field.
      const KeyDef key = Key({Seg(type, 4, descendingText ? kfSegmented | kfDescending
                                                          : kfSegmented),
                              Seg(etUnsigned, 2, 0, 5)});
      auto norm = [&](const Value& v) {
        // Both forms are filled to 4 bytes, because the second segment is found by the first one's
        // declared length and not by the length of its text.
        Bytes text = type == etZString ? ZStr(v.text, 4) : LStr(v.text, 4);
        return Norm(key, text + Le<uint16_t>(v.number));
      };
      for (size_t i = 0; i + 1 < ascending.size(); ++i) {
        const Value& a = ascending[i];
        const Value& b = ascending[i + 1];
        // With equal texts the number decides, and it ascends in both runs: "A" with 0 stays below
        // "A" with 1. Only pairs with different texts turn around when the text is descending.
        if (a.text == b.text || !descendingText)
          EXPECT_LT(norm(a), norm(b)) << int(type) << " " << a.text << "/" << b.text;
        else
          EXPECT_GT(norm(a), norm(b)) << int(type) << " " << a.text << "/" << b.text;
      }
    }
  }
}

TEST(KeyCodec, ShortKeyBufferIsZeroFilled) {
  const KeyDef key = Key({Seg(etString, 4, kfSegmented), Seg(etInteger, 2, 0, 5)});
  // The two missing string bytes count as zeros, not blanks, and the whole integer segment reads
  // as 0.
  EXPECT_EQ(Norm(key, "AB"), Norm(key, Bytes("AB\0\0\0\0", 6)));
  // A null pointer is allowed together with length 0 and gives the key of an all-zero value.
  EXPECT_EQ(NormalizeKey(key, nullptr, 0, {}), Norm(key, Bytes(6, '\0')));
}

TEST(KeyCodec, ExtractKeyValueConcatenatesSegmentsFromTheRecord) {
  const Bytes record = "0123456789";
  const KeyDef key = Key({Seg(etString, 3, kfSegmented, 8), Seg(etString, 2, 0, 2)});
  // Position 8 is index 7, which gives "789", and position 2 gives "12". The order is that of the
  // segments, not of the record.
  EXPECT_EQ(ExtractKeyValue(key, KeyBytes(record), record.size()), "78912");
  const KeyDef beyond = Key({Seg(etString, 4, 0, 9)});
  // Only the two bytes from position 9 exist; the value keeps its full length and ends in zeros.
  EXPECT_EQ(ExtractKeyValue(beyond, KeyBytes(record), record.size()), Bytes("89\0\0", 4));
  EXPECT_EQ(key.Length(), 5);
}

// The forms read straight from a record or written into a kept string are the very bytes of
// the two-step way (ExtractKeyValue, then NormalizeKey), also for segments beyond the record's
// end and for a kept string that held a longer key before.
TEST(KeyCodec, RecordKeysReadInPlaceEqualTheTwoStepForm) {
  const std::vector<Acs> table = {Acs{}, SwapAB()};
  // Position 11 skips the ten digits of its record, so the segment reads "BAba".
  KeySegment alternate = Seg(etString, 4, kfAlternate, 11);
  alternate.acs = 1;
  struct Case {
    const char* what;
    KeyDef key;
    Bytes record;
  } cases[] = {
      {"integer", Key({Seg(etInteger, 4, 0, 1)}), Le<int32_t>(-7) + "abcdefghijkl"},
      {"string, case folded, descending", Key({Seg(etString, 6, kfCaseInsensitive | kfDescending, 5)}),
       "1234Abc\x84x1" + Bytes(6, ' ')},
      {"segmented, mixed types", Key({Seg(etString, 3, kfSegmented, 8), Seg(etUnsigned, 2, kfDescending, 2)}),
       "0123456789"},
      {"alternate collating sequence", Key({alternate}), "0123456789BAba"},
      {"zero-terminated and length-prefixed", Key({Seg(etZString, 5, kfSegmented, 1), Seg(etLString, 4, 0, 6)}),
       ZStr("ab", 5) + LStr("xyz", 4)},
      {"segment running past the record's end", Key({Seg(etString, 2, kfSegmented, 1), Seg(etString, 6, 0, 7)}),
       "0123456789"},
      {"segment starting past the record's end", Key({Seg(etInteger, 2, kfSegmented, 1), Seg(etInteger, 4, 0, 30)}),
       "0123456789"},
      {"empty record", Key({Seg(etString, 3, 0, 1)}), Bytes()},
  };
  // Longer than the keys below, so a function that overwrote without shortening would leave
  // trailing k characters and fail the comparison.
  std::string kept(40, 'k');  // used before by a longer key
  for (const Case& c : cases) {
    // Adds the case's description to any failure reported in this round.
    SCOPED_TRACE(c.what);
    const Bytes value = ExtractKeyValue(c.key, KeyBytes(c.record), c.record.size());
    // The reference result comes from the two separate calls; the forms below have to reproduce it
    // byte for byte.
    const Bytes twoStep = NormalizeKey(c.key, KeyBytes(value), value.size(), table);
    NormalizeRecordKey(c.key, KeyBytes(c.record), c.record.size(), table, kept);
    EXPECT_EQ(kept, twoStep);
    // Runs between the two normalising calls, so where the raw and the normalised value differ,
    // the last call cannot pass by leaving the earlier result in place.
    ExtractKeyValueInto(c.key, KeyBytes(c.record), c.record.size(), kept);
    EXPECT_EQ(kept, value);
    NormalizeKeyInto(c.key, KeyBytes(value), value.size(), table, kept);
    EXPECT_EQ(kept, twoStep);
  }
}

TEST(KeyCodec, NullKeysAreLeftOut) {
  // Record: two 2-byte segments at positions 1 and 3, null value blank.
  auto key = [](uint16_t nullFlag) {
    KeySegment a = Seg(etString, 2, nullFlag | kfSegmented, 1);
    KeySegment b = Seg(etString, 2, nullFlag, 3);
    // A segment is null when all of its bytes equal the null value, so "A " is not null although
    // it contains a blank.
    a.nullValue = b.nullValue = ' ';
    return Key({a, b});
  };
  struct Case {
    Bytes record;
    bool allNull;  // expected with kfNull
    bool anyNull;  // expected with kfNullAnySegment
  };
  // With kfNull all segments must be null, with kfNullAnySegment one is enough: "A   " is excluded
  // only under the second flag, because just its second segment is blank. Four zero bytes are not
  // blanks and therefore not null here.
  const std::vector<Case> cases = {
      {"    ", true, true},  {"A   ", false, true}, {"  B ", false, true},
      {"A B ", false, false}, {Bytes(4, '\0'), false, false},
      {"  ", false, true},  // short record: the missing second segment reads as zeros
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsExcludedNull(key(kfNull), KeyBytes(c.record), c.record.size()), c.allNull)
        << "[" << c.record << "]";
    EXPECT_EQ(IsExcludedNull(key(kfNullAnySegment), KeyBytes(c.record), c.record.size()), c.anyNull)
        << "[" << c.record << "]";
    // Without a null flag a record is indexed whatever it contains.
    EXPECT_FALSE(IsExcludedNull(key(0), KeyBytes(c.record), c.record.size()));
  }
  // A zero null value: the short record above has its missing bytes as zeros.
  KeySegment z = Seg(etInteger, 4, kfNull, 1);
  EXPECT_TRUE(IsExcludedNull(Key({z}), KeyBytes(Bytes("\0\0", 2)), 2));
}

// Status 27 stands for a segment outside the record, 29 for a missing, unsuitable or too long key
// length, 45 for flags that differ between segments, 48 for a collating sequence that is not
// there, and 49 for a type that cannot be a key.
TEST(KeyCodec, ValidateKeyReturnsCreateStatuses) {
  struct Case {
    const char* name;
    KeyDef key;
    uint16_t recordLength;
    // Only the number of sequences is needed, as the check is whether the segment's number lies
    // below it.
    size_t acsCount;
    int status;
  };
  KeySegment acs0 = Seg(etString, 4, kfAlternate);
  KeySegment acs1 = acs0;
  acs1.acs = 1;
  KeySegment classic;  // not extended: the type byte is not looked at
  classic.length = 3;
  // As an extended type, 200 is refused with 49; in a classic segment it must not matter.
  classic.type = 200;
  // Examples at the limits: position 5 with length 10 ends at byte 14 of a 10-byte record, and 200
  // + 56 = 256 is one more than a key may have. Duplicates, null and modifiable must agree across
  // segments, while descending may differ, as the valid two-segment key shows.
  const std::vector<Case> cases = {
      {"plain string", Key({Seg(etString, 10)}), 10, 0, 0},
      {"two segments", Key({Seg(etString, 4, kfSegmented | kfDuplicates),
                            Seg(etInteger, 2, kfDuplicates | kfDescending, 5)}),
       6, 0, 0},
      {"classic segment ignores type byte", Key({classic}), 10, 0, 0},
      {"position 0", Key({Seg(etString, 2, 0, 0)}), 10, 0, 27},
      {"position past record", Key({Seg(etString, 1, 0, 11)}), 10, 0, 27},
      {"segment runs past record", Key({Seg(etString, 10, 0, 5)}), 10, 0, 27},
      {"no segments", Key({}), 10, 0, 29},
      {"zero length", Key({Seg(etString, 0)}), 10, 0, 29},
      {"key longer than 255", Key({Seg(etString, 200, kfSegmented), Seg(etString, 56, 0, 201)}),
       400, 0, 29},
      {"integer 3", Key({Seg(etInteger, 3)}), 10, 0, 29},
      {"integer 8", Key({Seg(etInteger, 8)}), 10, 0, 0},
      {"unsigned 8", Key({Seg(etUnsigned, 8)}), 10, 0, 0},
      {"float 6", Key({Seg(etFloat, 6)}), 10, 0, 29},
      {"float 8", Key({Seg(etFloat, 8)}), 10, 0, 0},
      {"date 3", Key({Seg(etDate, 3)}), 10, 0, 29},
      {"time 5", Key({Seg(etTime, 5)}), 10, 0, 29},
      {"real6 4", Key({Seg(etReal6, 4)}), 10, 0, 29},
      {"real6 6", Key({Seg(etReal6, 6)}), 10, 0, 0},
      {"autoinc 8", Key({Seg(etAutoInc, 8)}), 10, 0, 29},
      {"autoinc 4", Key({Seg(etAutoInc, 4)}), 10, 0, 0},
      {"logical 4", Key({Seg(etLogical, 4)}), 10, 0, 29},
      {"timestamp 4", Key({Seg(etTimestamp, 4)}), 10, 0, 29},
      {"currency 8", Key({Seg(etCurrency, 8)}), 10, 0, 0},
      {"decimal 7", Key({Seg(etDecimal, 7)}), 10, 0, 0},
      {"note", Key({Seg(etNote, 4)}), 10, 0, 49},
      {"blob", Key({Seg(etBlob, 8)}), 10, 0, 49},
      {"unknown type", Key({Seg(200, 4)}), 10, 0, 49},
      {"duplicates differ", Key({Seg(etString, 2, kfSegmented | kfDuplicates),
                                 Seg(etString, 2, 0, 3)}),
       4, 0, 45},
      {"null flag differs", Key({Seg(etString, 2, kfSegmented | kfNull),
                                 Seg(etString, 2, 0, 3)}),
       4, 0, 45},
      {"modifiable differs", Key({Seg(etString, 2, kfSegmented),
                                  Seg(etString, 2, kfModifiable, 3)}),
       4, 0, 45},
      {"ACS without sequences", Key({acs0}), 4, 0, 48},
      {"ACS number past table", Key({acs1}), 4, 1, 48},
      {"ACS present", Key({acs1}), 4, 2, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ValidateKey(c.key, c.recordLength, c.acsCount), c.status) << c.name;
}

TEST(KeyCodec, AutoIncIsASingleSegmentOfItsType) {
  EXPECT_TRUE(Key({Seg(etAutoInc, 4)}).IsAutoInc());
  // An auto-increment segment inside a longer key does not make the whole key auto-incrementing.
  EXPECT_FALSE(Key({Seg(etAutoInc, 4, kfSegmented), Seg(etString, 2, 0, 5)}).IsAutoInc());
  // Without kfExtended the type byte has no meaning, so the same type and length do not count.
  KeySegment classic;
  classic.type = etAutoInc;
  classic.length = 4;
  EXPECT_FALSE(Key({classic}).IsAutoInc());
}

}  // namespace
