/*
 * Checks how an extended-read data buffer is parsed into an ExtDescriptor, how MatchRecord applies
 * the parsed terms to a record, and how ExtResult packs extracted fields into the reply. Requests
 * are built byte by byte: Term values go through Descriptor, Parse pads the result to a
 * caller-sized buffer and hands it to ParseExtended, and the filled descriptor then feeds
 * MatchRecord or an ExtResult. Record builds records of one fixed layout, and the offsets written
 * into the terms have to agree with it. A descriptor is only meaningful after status 0, so the
 * parse is asserted before the descriptor is used.
 */
#include "ExtendedRead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace btrv;

namespace {

using Bytes = std::string;

// Low byte first whatever the host's order: 300 becomes 2C 01. The braces list two characters, so
// a zero byte is kept as well.
Bytes U16(uint16_t v) { return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Copies the host's own byte order, so expected bytes such as 02 01 00 00 for 258 hold on a
// little-endian machine.
Bytes I32(int32_t v) {
  Bytes b(4, '\0');
  std::memcpy(b.data(), &v, 4);
  return b;
}

// The pointer borrows the string's storage. A temporary may be passed inside a call, because it
// lives until the full expression ends, but the pointer must not be kept beyond that.
const uint8_t* U(const Bytes& b) { return reinterpret_cast<const uint8_t*>(b.data()); }

// Record layout of the tests (34 bytes): Konto string 10 at 0, Nr integer 4 at 10,
// Name zstring 12 at 14, Ort lstring 8 at 26.
constexpr uint16_t kRecordLength = 34;

// Longer konto and name values are cut to their field. For ort the length byte is taken before the
// cut to 8 bytes, so it agrees with the stored text only up to 7 characters.
Bytes Record(const std::string& konto, int32_t nr, const std::string& name,
             const std::string& ort) {
  Bytes r = konto.substr(0, 10);
  r.resize(10, ' ');
  r += I32(nr);
  Bytes z = name.substr(0, 12);
  // A name of 12 characters fills the field and leaves no terminating zero.
  z.resize(12, '\0');
  r += z;
  Bytes l = std::string(1, static_cast<char>(ort.size())) + ort;
  l.resize(8, '\0');
  r += l;
  return r;
}

// One condition as it is written into the buffer. The op byte is a comparison code from 1 to 6
// plus flags: 32 for the collating sequence, 64 for a second field instead of a constant, 128 for
// ignoring case. With 64 set, value holds the two-byte offset of that field. Nothing ties length
// to the size of value, so a test can state a wrong one.
struct Term {
  uint8_t type;
  uint16_t length;
  uint16_t offset;
  uint8_t op;
  uint8_t link;
  Bytes value;
};

// Builds the data buffer the way the table layer does; `totalDelta` falsifies the stated
// length, the other fields are written as given.
Bytes Descriptor(const std::vector<Term>& terms, uint16_t maxRecords = 1,
                 std::vector<std::pair<uint16_t, uint16_t>> fields = {{kRecordLength, 0}},
                 const char* signature = "EG", int totalDelta = 0, uint16_t maxRejects = 0,
                 int termCountDelta = 0) {
  Bytes body = signature;
  // A termCountDelta of 1 announces one term more than follows, so a reader trusting the count
  // would run into the extraction part.
  body += U16(maxRejects) + U16(static_cast<uint16_t>(terms.size() + termCountDelta));
  // Each term takes 7 fixed bytes and then its value, so an integer term with a 4-byte constant
  // takes 11.
  for (const auto& t : terms) {
    body += static_cast<char>(t.type);
    body += U16(t.length) + U16(t.offset);
    body += static_cast<char>(t.op);
    body += static_cast<char>(t.link);
    body += t.value;
  }
  body += U16(maxRecords) + U16(static_cast<uint16_t>(fields.size()));
  for (const auto& [length, offset] : fields) body += U16(length) + U16(offset);
  // The stated length includes its own two bytes, hence the + 2. One integer term with one
  // extracted field gives 8 + 11 + 4 + 4 = 27.
  return U16(static_cast<uint16_t>(body.size() + 2 + totalDelta)) + body;
}

// The padded copy is destroyed on return, so d stays usable only as far as it holds no pointer
// into it.
int Parse(const Bytes& buffer, ExtDescriptor& d, uint16_t bufferLength = 16384) {
  // The caller's data buffer is larger than the descriptor, as it is for the table layer.
  Bytes data = buffer;
  // The larger of the two sizes is taken so that the descriptor itself is never cut. With a
  // bufferLength of 20 the bytes beyond 20 are still there, and the parser has to refuse them by
  // the length it was told.
  data.resize(std::max<size_t>(bufferLength, buffer.size()), '\0');
  return ParseExtended(U(data), bufferLength, kRecordLength, d);
}

// The term is only as long as the prefix, which makes an equality test a prefix test: "10"
// compares two bytes and accepts "1000".
Term KontoPrefix(const std::string& prefix, uint8_t op = 1, uint8_t link = 0) {
  return {etString, static_cast<uint16_t>(prefix.size()), 0, op, link, prefix};
}

Term Nr(uint8_t op, int32_t value, uint8_t link = 0) {
  return {etInteger, 4, 10, op, link, I32(value)};
}

TEST(ExtendedRead, ParsesTheTableLayersBuffer) {
  ExtDescriptor d;
  const Bytes buf = Descriptor({KontoPrefix("10", 1, 1), Nr(2, 5)}, 1, {{kRecordLength, 0}},
                               "EG", 0, 0);
  ASSERT_EQ(Parse(buf, d), 0);
  // The stated length, here 8 + 9 + 11 + 8 = 36, and not the 16384 bytes of the padded buffer.
  EXPECT_EQ(d.totalLength, buf.size());
  EXPECT_FALSE(d.currentRecordFirst);
  EXPECT_EQ(d.maxRejects, 0);
  ASSERT_EQ(d.terms.size(), 2u);
  EXPECT_EQ(d.terms[0].type, etString);
  EXPECT_EQ(d.terms[0].length, 2);
  EXPECT_EQ(d.terms[0].value, "10");
  EXPECT_EQ(d.terms[0].link, 1);
  EXPECT_EQ(d.terms[1].offset, 10);
  EXPECT_EQ(d.terms[1].op, 2);
  EXPECT_EQ(d.maxRecords, 1);
  ASSERT_EQ(d.fields.size(), 1u);
  EXPECT_EQ(d.fields[0].length, kRecordLength);
  EXPECT_EQ(ExtractedLength(d), kRecordLength);

  // The same descriptor is parsed into again, so the earlier terms and fields must be replaced and
  // not added to. The extracted length shows it: 4 + 10 = 14, where a leftover field would add
  // another 34.
  ASSERT_EQ(Parse(Descriptor({Nr(1, 1)}, 20, {{4, 10}, {10, 0}}, "UC", 0, 300), d), 0);
  EXPECT_TRUE(d.currentRecordFirst);
  EXPECT_EQ(d.maxRejects, 300);
  EXPECT_EQ(d.maxRecords, 20);
  EXPECT_EQ(ExtractedLength(d), 14u);

  // No terms: every record passes.
  ASSERT_EQ(Parse(Descriptor({}), d), 0);
  // The term of the previous parse, Nr = 1, would reject this record with Nr 0 if it were still in
  // place.
  EXPECT_TRUE(MatchRecord(d, U(Record("x", 0, "", "")), kRecordLength, {}));
}

TEST(ExtendedRead, LastTermsLinkIsNotLookedAt) {
  // The layer drops terms on fields it does not store; the term left last may keep its AND.
  ExtDescriptor d;
  ASSERT_EQ(Parse(Descriptor({KontoPrefix("10", 1, 1), Nr(2, 5, 1)}), d), 0);
  // The trailing AND goes in as 1 and has to come back as 0, so that evaluation ends here instead
  // of expecting a further term.
  EXPECT_EQ(d.terms.back().link, 0);
  EXPECT_TRUE(MatchRecord(d, U(Record("1000", 6, "", "")), kRecordLength, {}));
  EXPECT_FALSE(MatchRecord(d, U(Record("1000", 5, "", "")), kRecordLength, {}));
}

// Status 62 stands for a buffer whose structure or codes are wrong, 65 for a well-formed one that
// names bytes outside the record.
TEST(ExtendedRead, MalformedDescriptorsAreRefused) {
  struct Case {
    const char* name;
    Bytes buffer;
    uint16_t bufferLength;
    int status;
  };
  // A correct descriptor with one integer term has 27 bytes, so a data buffer of 20 is too small
  // for it. The 65 cases all end past byte 34: 31 + 4 = 35, a second field at 32 + 4 = 36, and an
  // extracted field at 30 + 10 = 40.
  const std::vector<Case> cases = {
      {"signature", Descriptor({Nr(1, 1)}, 1, {{4, 10}}, "XY"), 16384, 62},
      {"signature lower case", Descriptor({Nr(1, 1)}, 1, {{4, 10}}, "eg"), 16384, 62},
      {"stated length past the data buffer", Descriptor({Nr(1, 1)}), 20, 62},
      {"stated length too short", Descriptor({Nr(1, 1)}, 1, {{4, 10}}, "EG", -1), 16384, 62},
      {"stated length too long", Descriptor({Nr(1, 1)}, 1, {{4, 10}}, "EG", 4), 16384, 62},
      {"more terms counted than given", Descriptor({Nr(1, 1)}, 1, {{4, 10}}, "EG", 0, 0, 1),
       16384, 62},
      {"comparison code 0", Descriptor({Nr(0, 1)}), 16384, 62},
      {"comparison code 7", Descriptor({Nr(7, 1)}), 16384, 62},
      {"comparison code 7 with case flag", Descriptor({Nr(7 + 128, 1)}), 16384, 62},
      {"link 3", Descriptor({Nr(1, 1, 3), Nr(1, 2)}), 16384, 62},
      {"link 0 before the last term", Descriptor({Nr(1, 1, 0), Nr(1, 2)}), 16384, 62},
      {"integer of 3 bytes", Descriptor({{etInteger, 3, 10, 1, 0, "abc"}}), 16384, 62},
      {"unknown type", Descriptor({{99, 4, 10, 1, 0, "abcd"}}), 16384, 62},
      {"zero-length term", Descriptor({{etString, 0, 0, 1, 0, ""}}), 16384, 62},
      {"no records asked for", Descriptor({Nr(1, 1)}, 0), 16384, 62},
      {"no fields to extract", Descriptor({Nr(1, 1)}, 1, {}), 16384, 62},
      {"zero-length extracted field", Descriptor({Nr(1, 1)}, 1, {{0, 0}}), 16384, 62},
      {"header only", Bytes("\x08\x00" "EG\0\0\0\0", 8), 16384, 62},
      {"term past the record", Descriptor({{etInteger, 4, 31, 1, 0, I32(1)}}), 16384, 65},
      {"second field past the record", Descriptor({{etInteger, 4, 10, 1 + 64, 0, U16(32)}}),
       16384, 65},
      {"extracted field past the record", Descriptor({Nr(1, 1)}, 1, {{10, 30}}), 16384, 65},
  };
  for (const auto& c : cases) {
    // A new descriptor for each case keeps a refused parse from influencing the next one.
    ExtDescriptor d;
    EXPECT_EQ(Parse(c.buffer, d, c.bufferLength), c.status) << c.name;
  }
  ExtDescriptor d;
  EXPECT_EQ(ParseExtended(nullptr, 100, kRecordLength, d), 62);
  // The stated length of 4 is correct here, but the buffer ends before the reject and term counts.
  EXPECT_EQ(ParseExtended(U(Bytes("\x04\x00" "EG", 4)), 4, kRecordLength, d), 62);
}

// The codes 1 to 6 mean equal, greater, less, not equal, greater or equal, less or equal. A record
// value below, at and above the constant is enough to tell all six apart.
TEST(ExtendedRead, ComparisonCodes) {
  struct Case {
    uint8_t op;
    bool below, equal, above;  // record value 4, 5, 6 against the constant 5
  };
  const std::vector<Case> cases = {
      {1, false, true, false}, {2, false, false, true}, {3, true, false, false},
      {4, true, false, true},  {5, false, true, true},  {6, true, true, false},
  };
  for (const auto& c : cases) {
    ExtDescriptor d;
    ASSERT_EQ(Parse(Descriptor({Nr(c.op, 5)}), d), 0);
    EXPECT_EQ(MatchRecord(d, U(Record("", 4, "", "")), kRecordLength, {}), c.below) << int(c.op);
    EXPECT_EQ(MatchRecord(d, U(Record("", 5, "", "")), kRecordLength, {}), c.equal) << int(c.op);
    EXPECT_EQ(MatchRecord(d, U(Record("", 6, "", "")), kRecordLength, {}), c.above) << int(c.op);
  }
  // Signed order: -1 is below 5.
  ExtDescriptor d;
  // Read as unsigned, the bytes FF FF FF FF would lie far above 5 and "less than" would fail.
  ASSERT_EQ(Parse(Descriptor({Nr(3, 5)}), d), 0);
  EXPECT_TRUE(MatchRecord(d, U(Record("", -1, "", "")), kRecordLength, {}));
}

// Three integer terms A, B, C ("field = 1"), every combination of their truth values.
TEST(ExtendedRead, LinksAreEvaluatedLeftToRight) {
  struct Case {
    const char* name;
    uint8_t link1, link2;
    // Lambdas without captures convert to this plain function pointer; each one is the truth
    // function that MatchRecord must reproduce.
    bool (*expected)(bool, bool, bool);
  };
  const std::vector<Case> cases = {
      {"A AND B AND C", 1, 1, [](bool a, bool b, bool c) { return a && b && c; }},
      {"A OR B OR C", 2, 2, [](bool a, bool b, bool c) { return a || b || c; }},
      // A false term before AND rejects, a true term before OR accepts.
      {"A AND B OR C", 1, 2, [](bool a, bool b, bool c) { return a && (b || c); }},
      {"A OR B AND C", 2, 1, [](bool a, bool b, bool c) { return a || (b && c); }},
  };
  // Fields A, B, C: one byte each at offsets 0, 1, 2 of the record (unsigned).
  auto term = [](uint16_t offset, uint8_t link) {
    return Term{etUnsigned, 1, offset, 1, link, Bytes("\x01", 1)};
  };
  for (const auto& c : cases) {
    ExtDescriptor d;
    ASSERT_EQ(Parse(Descriptor({term(0, c.link1), term(1, c.link2), term(2, 0)}), d), 0);
    // Bits 0, 1 and 2 stand for A, B and C. The value 4, only C true, tells the rule from ordinary
    // precedence: A AND B OR C stops at the false A and rejects, while (A AND B) OR C would
    // accept.
    for (int bits = 0; bits < 8; ++bits) {
      const bool a = bits & 1, b = bits & 2, cc = bits & 4;
      Bytes record(kRecordLength, '\0');
      // A bool is stored as 0 or 1, and the terms compare with the constant 1.
      record[0] = a, record[1] = b, record[2] = cc;
      EXPECT_EQ(MatchRecord(d, U(record), record.size(), {}), c.expected(a, b, cc))
          << c.name << " with A=" << a << " B=" << b << " C=" << cc;
    }
  }
}

// The table layer turns "(a AND b) OR c" into "c OR b AND a"; the engine must then pass every
// record the original condition accepts.
TEST(ExtendedRead, TableLayersMixedLinksSelectASuperset) {
  auto term = [](uint16_t offset, uint8_t link) {
    return Term{etUnsigned, 1, offset, 1, link, Bytes("\x01", 1)};
  };
  ExtDescriptor d;
  // The terms go in as c, b, a with the links OR and AND: a true c accepts at once, otherwise b
  // and a must both hold.
  ASSERT_EQ(Parse(Descriptor({term(2, 2), term(1, 1), term(0, 0)}), d), 0);
  for (int bits = 0; bits < 8; ++bits) {
    const bool a = bits & 1, b = bits & 2, c = bits & 4;
    Bytes record(kRecordLength, '\0');
    record[0] = a, record[1] = b, record[2] = c;
    // Only this direction is checked. Passing a record too many is tolerated here, dropping a
    // wanted one is not.
    if ((a && b) || c) {
      EXPECT_TRUE(MatchRecord(d, U(record), record.size(), {})) << bits;
    }
  }
}

// The rows pin down which bytes count: the whole term length for etString, the bytes covered by
// the length byte for etLString, and those before the first zero for etZString.
TEST(ExtendedRead, StringTermsAsTheLayerBuildsThem) {
  struct Case {
    const char* name;
    Term term;
    // Values containing zero bytes are built with an explicit size, since a bare literal would end
    // at the first zero. Literals such as "\x04" "Bonn" are split because B is a hex digit and
    // would otherwise join the escape.
    Bytes record;
    bool match;
  };
  const std::vector<Case> cases = {
      {"prefix 10 matches 1000", KontoPrefix("10"), Record("1000", 0, "", ""), true},
      {"prefix 10 not 2000", KontoPrefix("10"), Record("2000", 0, "", ""), false},
      {"prefix <= M matches M...", KontoPrefix("M", 6), Record("Meier", 0, "", ""), true},
      {"prefix <= M not N...", KontoPrefix("M", 6), Record("Nagel", 0, "", ""), false},
      {"whole blank-padded field", {etString, 10, 0, 1, 0, "1000      "},
       Record("1000", 0, "", ""), true},
      {"whole field not a longer value", {etString, 10, 0, 1, 0, "1000      "},
       Record("10000", 0, "", ""), false},
      {"??er: offset moved and field shortened by two", {etString, 8, 2, 1, 0, "er      "},
       Record("Peer", 0, "", ""), true},
      {"??er: not a longer text", {etString, 8, 2, 1, 0, "er      "},
       Record("Peers", 0, "", ""), false},
      {"accepts every record: blank", {etString, 1, 0, 5, 0, Bytes(1, '\0')},
       Record("", 0, "", ""), true},
      {"accepts every record: zero byte", {etString, 1, 0, 5, 0, Bytes(1, '\0')},
       Bytes(kRecordLength, '\0'), true},
      {"accepts every record: zstring", {etZString, 1, 14, 5, 0, Bytes(1, '\0')},
       Record("", 0, "", ""), true},
      {"accepts every record: 0xFF", {etString, 1, 0, 5, 0, Bytes(1, '\0')},
       Bytes(kRecordLength, '\xFF'), true},
      {"lstring whole field", {etLString, 8, 26, 1, 0, Bytes("\x04" "Bonn\0\0\0", 8)},
       Record("", 0, "", "Bonn"), true},
      {"lstring whole field ignores bytes past its length",
       {etLString, 8, 26, 1, 0, Bytes("\x04" "Bonnxyz", 8)}, Record("", 0, "", "Bonn"), true},
      {"lstring whole field not a prefix", {etLString, 8, 26, 1, 0, Bytes("\x03" "Bon\0\0\0\0", 8)},
       Record("", 0, "", "Bonn"), false},
      {"lstring text part as string", {etString, 3, 27, 1, 0, "Bon"},
       Record("", 0, "", "Bonn"), true},
      {"zstring < compares up to the zero", {etZString, 12, 14, 3, 0, Bytes("Meier\0x\0\0\0\0\0", 12)},
       Record("", 0, "Mei", ""), true},
      {"case-sensitive by default", {etString, 5, 0, 1, 0, "meier"},
       Record("MEIER", 0, "", ""), false},
      {"case-insensitive flag", {etString, 5, 0, 1 + 128, 0, "meier"},
       Record("MEIER", 0, "", ""), true},
      {"case-insensitive umlaut", {etString, 6, 0, 1 + 128, 0, "M\x81ller"},
       Record("M\x9ALLER", 0, "", ""), true},
      {"case-insensitive zstring", {etZString, 12, 14, 1 + 128, 0, Bytes("weg\0\0\0\0\0\0\0\0\0", 12)},
       Record("", 0, "WEG", ""), true},
  };
  for (const auto& c : cases) {
    ExtDescriptor d;
    ASSERT_EQ(Parse(Descriptor({c.term}), d), 0) << c.name;
    EXPECT_EQ(MatchRecord(d, U(c.record), c.record.size(), {}), c.match) << c.name;
  }
}

TEST(ExtendedRead, AcsFlagUsesTheFilesSequence) {
  Acs acs;
  // The map needs an entry for every byte, so it starts as the identity before the letters are
  // overridden.
  for (int i = 0; i < 256; ++i) acs.map[i] = static_cast<uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c) acs.map[c] = static_cast<uint8_t>(c - 'a' + 'A');
  const std::vector<Acs> table = {acs};
  ExtDescriptor d;
  // Code 1 with flag 32. The constant has to pass through the map as well, since it is the
  // lower-case side here.
  ASSERT_EQ(Parse(Descriptor({{etString, 5, 0, 1 + 32, 0, "meier"}}), d), 0);
  const Bytes record = Record("MEIER", 0, "", "");
  EXPECT_TRUE(MatchRecord(d, U(record), record.size(), table));
  // A file without sequences compares plain bytes.
  EXPECT_FALSE(MatchRecord(d, U(record), record.size(), {}));
}

TEST(ExtendedRead, FieldToFieldComparison) {
  // Nr (offset 10) against the 4 bytes at offset 30 (the tail of Ort), both integers.
  ExtDescriptor d;
  // Code 2 with flag 64 reads as "field at 10 greater than field at 30". The second field takes
  // its length from the term, and 30 + 4 ends exactly at the record's 34 bytes.
  ASSERT_EQ(Parse(Descriptor({{etInteger, 4, 10, 2 + 64, 0, U16(30)}}), d), 0);
  Bytes record = Record("", 7, "", "");
  record.replace(30, 4, I32(3));
  EXPECT_TRUE(MatchRecord(d, U(record), record.size(), {}));
  record.replace(30, 4, I32(7));
  EXPECT_FALSE(MatchRecord(d, U(record), record.size(), {}));
  // Compared as unsigned, -9 would exceed 7 and the term would fail.
  record.replace(30, 4, I32(-9));
  EXPECT_TRUE(MatchRecord(d, U(record), record.size(), {}));
}

TEST(ExtendedRead, ShortRecordReadsMissingBytesAsZero) {
  ExtDescriptor d;
  ASSERT_EQ(Parse(Descriptor({Nr(1, 0)}), d), 0);
  const Bytes shortRecord = "1000      \x05";  // Nr cut after its first byte
  // Nr reads as 05 00 00 00, which is 5 and not 0.
  EXPECT_FALSE(MatchRecord(d, U(shortRecord), shortRecord.size(), {}));
  // With a length of 10 the byte 05 is still in memory but no longer belongs to the record, so all
  // four bytes count as zero.
  EXPECT_TRUE(MatchRecord(d, U(shortRecord), 10, {}));
}

TEST(ExtendedRead, ResultBufferBytes) {
  ExtDescriptor d;
  // The fields are extracted in the order of the request, not of the record: Nr first, then three
  // bytes of Konto.
  ASSERT_EQ(Parse(Descriptor({}, 5, {{4, 10}, {3, 0}}), d), 0);
  ExtResult result(d);
  // The record count is part of the buffer even before a record is added.
  EXPECT_EQ(result.Bytes(), Bytes("\0\0", 2));
  ASSERT_TRUE(result.Add(0x01020304u, U(Record("ABC", 258, "", "")), kRecordLength, 1000));
  ASSERT_TRUE(result.Add(7, U(Record("XYZ", -1, "", "")), kRecordLength, 1000));
  EXPECT_EQ(result.Count(), 2);
  // The count comes first, then for each record a 2-byte data length, the 4-byte position and the
  // data: 2 + 4 + 7 = 13 bytes. The position 0x01020304 has four different bytes, so a wrong byte
  // order would show.
  const Bytes expected = Bytes("\x02\x00", 2) +
                         Bytes("\x07\x00" "\x04\x03\x02\x01" "\x02\x01\x00\x00" "ABC", 13) +
                         Bytes("\x07\x00" "\x07\x00\x00\x00" "\xFF\xFF\xFF\xFF" "XYZ", 13);
  EXPECT_EQ(result.Bytes(), expected);
}

TEST(ExtendedRead, ResultStopsAtCapacity) {
  ExtDescriptor d;
  ASSERT_EQ(Parse(Descriptor({}, 5, {{10, 0}}), d), 0);
  const Bytes record = Record("0123456789", 0, "", "");
  ExtResult result(d);
  // 2 + 16 per record: two fit in 34 bytes, a third does not.
  ASSERT_TRUE(result.Add(1, U(record), record.size(), 40));
  ASSERT_TRUE(result.Add(2, U(record), record.size(), 40));
  // A third record would need 50 bytes. The refusal has to leave the count and the bytes as they
  // were after the second.
  EXPECT_FALSE(result.Add(3, U(record), record.size(), 40));
  EXPECT_EQ(result.Count(), 2);
  EXPECT_EQ(result.Bytes().size(), 34u);
  // The incomplete last record: what still fits, with its true length in front.
  ASSERT_TRUE(result.AddPartial(3, U(record), record.size(), 40));
  EXPECT_EQ(result.Count(), 3);
  // 40 - 34 leaves 6 bytes, just enough for the length and the position, so the record is counted
  // with a data length of 0.
  EXPECT_EQ(result.Bytes().substr(34), Bytes("\x00\x00\x03\x00\x00\x00", 6));
  EXPECT_FALSE(result.AddPartial(4, U(record), record.size(), 40));

  ExtResult partial(d);
  // Of 12 bytes the count takes 2 and the record's header 6, which leaves 4 of the 10 data bytes.
  ASSERT_TRUE(partial.AddPartial(9, U(record), record.size(), 12));
  EXPECT_EQ(partial.Bytes(), Bytes("\x01\x00" "\x04\x00" "\x09\x00\x00\x00" "0123", 12));
}

TEST(ExtendedRead, ExtractionOfAShortRecordIsZeroFilled) {
  ExtDescriptor d;
  // The field is accepted because it lies within the nominal 34 bytes; only the record passed to
  // Add is shorter. Bytes 8 and 9 exist, 10 and 11 do not, and the stated data length stays 4.
  ASSERT_EQ(Parse(Descriptor({}, 1, {{4, 8}}), d), 0);
  ExtResult result(d);
  const Bytes record = "0123456789";
  ASSERT_TRUE(result.Add(1, U(record), record.size(), 100));
  EXPECT_EQ(result.Bytes(), Bytes("\x01\x00" "\x04\x00" "\x01\x00\x00\x00" "89\0\0", 12));
}

}  // namespace
