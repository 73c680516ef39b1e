// The extended Get and Step operations: filters with AND/OR, case-insensitive terms, the reject
// count, the extractor, a result buffer that is too small, both directions.

#include "EngineCallFixture.h"

#include <set>

using namespace enginetest;
using namespace btrv;

namespace {

const char* kCities[] = {"BERLIN", "HAMBURG", "MUENCHEN"};

struct TTerm {
  uint8_t type;
  uint16_t length, offset;
  uint8_t op, link;
  Bytes value;
};

Bytes Descriptor(const char* signature, uint16_t maxRejects, const std::vector<TTerm>& terms, uint16_t maxRecords,
                 const std::vector<std::pair<uint16_t, uint16_t>>& fields) {
  Bytes d(8, '\0');
  d[2] = signature[0];
  d[3] = signature[1];
  Put16(d, 4, maxRejects);
  Put16(d, 6, uint16_t(terms.size()));
  for (const TTerm& t : terms) {
    Bytes h(7, '\0');
    h[0] = char(t.type);
    Put16(h, 1, t.length);
    Put16(h, 3, t.offset);
    h[5] = char(t.op);
    h[6] = char(t.link);
    d += h + t.value;
  }
  Bytes x(4, '\0');
  Put16(x, 0, maxRecords);
  Put16(x, 2, uint16_t(fields.size()));
  d += x;
  for (auto [length, offset] : fields) {
    Bytes f(4, '\0');
    Put16(f, 0, length);
    Put16(f, 2, offset);
    d += f;
  }
  Put16(d, 0, uint16_t(d.size()));
  return d;
}

class ExtendedTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // number (key 0), city, amount
    ASSERT_EQ(Create("E.DAT", CreateBuffer(16, {{{1, 4, 0, etInteger}}, {{5, 10, kfDuplicates, etString}}})), 0);
    ASSERT_EQ(Open(pos_, "E.DAT"), 0);
    for (int i = 1; i <= 20; ++i) ASSERT_EQ(Insert(pos_, I32(i) + Str(kCities[i % 3], 10) + I16(int16_t(i * 5))), 0);
  }

  struct TResult {
    int status = 0;
    std::vector<int32_t> numbers;
    std::vector<uint16_t> lengths;
  };

  // One extended call; the records' first 4 extracted bytes are taken as the number.
  TResult Extended(int op, int keyNum, const Bytes& descriptor, size_t capacity = 4096) {
    Bytes data = descriptor, key;
    TResult r;
    r.status = Call(op, pos_, data, key, keyNum, capacity);
    if (data.size() < 2) return r;
    const uint16_t count = Get16(data, 0);
    size_t at = 2;
    for (uint16_t i = 0; i < count && at + 6 <= data.size(); ++i) {
      const uint16_t length = Get16(data, at);
      r.lengths.push_back(length);
      r.numbers.push_back(int32_t(Get32(data, at + 6)));
      at += 6 + length;
    }
    return r;
  }

  // The walk a table makes: Get First, then "UC" once and "EG" after, until 9 or 64;
  // 60 (reject count) is repeated.
  std::vector<int32_t> Walk(const std::vector<TTerm>& terms, uint16_t maxRejects = 0, uint16_t maxRecords = 1,
                            int keyNum = 0, bool backward = false) {
    Bytes rec;
    const int first = keyNum < 0 ? (backward ? B_STEP_LAST : B_STEP_FIRST) : (backward ? B_GET_LAST : B_GET_FIRST);
    const int ext = keyNum < 0 ? (backward ? B_STEP_PREV_EXTENDED : B_STEP_NEXT_EXTENDED)
                               : (backward ? B_GET_PREV_EXTENDED : B_GET_NEXT_EXTENDED);
    EXPECT_EQ(Read(first, pos_, keyNum, rec), 0);
    std::vector<int32_t> out;
    const char* signature = "UC";
    for (int guard = 0; guard < 100; ++guard) {
      TResult r = Extended(ext, keyNum, Descriptor(signature, maxRejects, terms, maxRecords, {{4, 0}}));
      signature = "EG";
      out.insert(out.end(), r.numbers.begin(), r.numbers.end());
      if (r.status == B_END_OF_FILE || r.status == B_FILTER_LIMIT_REACHED) break;
      EXPECT_TRUE(r.status == 0 || r.status == B_REJECT_COUNT_REACHED) << r.status;
      if (r.status != 0 && r.status != B_REJECT_COUNT_REACHED) break;
    }
    return out;
  }

  TPos pos_;
};

TTerm AmountAtLeast(int16_t v, uint8_t link = 0) { return {etInteger, 2, 14, 5, link, I16(v)}; }
TTerm AmountBelow(int16_t v, uint8_t link = 0) { return {etInteger, 2, 14, 3, link, I16(v)}; }
TTerm CityIs(const std::string& city, uint8_t link = 0, uint8_t extra = 0) {
  return {etString, 10, 4, uint8_t(1 | extra), link, Str(city, 10)};
}

TEST_P(ExtendedTest, FiltersSelectTheRecords) {
  struct Case {
    const char* what;
    std::vector<TTerm> terms;
    std::vector<int32_t> expected;
  } cases[] = {
      {"AND", {AmountAtLeast(50, 1), CityIs("HAMBURG")}, {10, 13, 16, 19}},
      {"OR", {CityIs("MUENCHEN", 2), AmountBelow(10)}, {1, 2, 5, 8, 11, 14, 17, 20}},
      {"case-insensitive", {CityIs("berlin", 0, 128)}, {3, 6, 9, 12, 15, 18}},
      {"case matters without the flag", {CityIs("berlin")}, {}},
      {"not equal", {{etInteger, 2, 14, 4, 0, I16(5)}, }, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Walk(c.terms), c.expected) << c.what;
    EXPECT_EQ(Walk(c.terms, 0, 3), c.expected) << c.what << " (3 per call)";
  }
  // backwards in key order and in physical order
  EXPECT_EQ(Walk({AmountAtLeast(50, 1), CityIs("HAMBURG")}, 0, 2, 0, true), (std::vector<int32_t>{19, 16, 13, 10}));
  EXPECT_EQ(Walk({CityIs("HAMBURG")}, 0, 2, -1), (std::vector<int32_t>{1, 4, 7, 10, 13, 16, 19}));
  EXPECT_EQ(Walk({CityIs("HAMBURG")}, 0, 1, -1, true), (std::vector<int32_t>{19, 16, 13, 10, 7, 4, 1}));
}

TEST_P(ExtendedTest, RejectCountStopsAndTheNextCallGoesOn) {
  Bytes rec;
  ASSERT_EQ(Read(B_GET_FIRST, pos_, 0, rec), 0);
  // only 10, 13, 16, 19 pass; at most 2 rejected records per call
  const std::vector<TTerm> terms = {AmountAtLeast(50, 1), CityIs("HAMBURG")};
  TResult r = Extended(B_GET_NEXT_EXTENDED, 0, Descriptor("UC", 2, terms, 5, {{4, 0}}));
  EXPECT_EQ(r.status, B_REJECT_COUNT_REACHED);
  EXPECT_TRUE(r.numbers.empty());
  EXPECT_EQ(Walk(terms, 2, 5), (std::vector<int32_t>{10, 13, 16, 19}));
  EXPECT_EQ(Walk(terms, 1, 1), (std::vector<int32_t>{10, 13, 16, 19}));
}

TEST_P(ExtendedTest, ExtractorAndShortResultBuffer) {
  Bytes rec;
  ASSERT_EQ(Read(B_GET_FIRST, pos_, 0, rec), 0);
  // two fields per record: the number and the amount
  TResult r = Extended(B_GET_NEXT_EXTENDED, 0, Descriptor("UC", 0, {AmountAtLeast(0)}, 3, {{4, 0}, {2, 14}}));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.numbers, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(r.lengths, (std::vector<uint16_t>{6, 6, 6}));
  // room for 2 of 5 records: 22, and the engine stays on the last one returned
  const Bytes d = Descriptor("EG", 0, {AmountAtLeast(0)}, 5, {{16, 0}});
  r = Extended(B_GET_NEXT_EXTENDED, 0, d, std::max<size_t>(d.size(), 2 + 2 * 22));
  EXPECT_EQ(r.status, B_DATA_BUFFER_TOO_SHORT);
  EXPECT_EQ(r.numbers, (std::vector<int32_t>{4, 5}));
  r = Extended(B_GET_NEXT_EXTENDED, 0, Descriptor("UC", 0, {AmountAtLeast(0)}, 1, {{4, 0}}));
  EXPECT_EQ(r.numbers, (std::vector<int32_t>{5}));
  // room for one record and a piece of the next: the piece ends the block, and "UC" reads
  // that record again whole
  r = Extended(B_GET_NEXT_EXTENDED, 0, d, std::max<size_t>(d.size(), 2 + 22 + 10));
  EXPECT_EQ(r.status, B_DATA_BUFFER_TOO_SHORT);
  EXPECT_EQ(r.numbers, (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(r.lengths, (std::vector<uint16_t>{16, 4}));
  r = Extended(B_GET_NEXT_EXTENDED, 0, Descriptor("UC", 0, {AmountAtLeast(0)}, 1, {{16, 0}}));
  EXPECT_EQ(r.numbers, (std::vector<int32_t>{7}));
  EXPECT_EQ(r.lengths, (std::vector<uint16_t>{16}));
  // end of file with records gives them and 9
  ASSERT_EQ(Read(B_GET_EQUAL, pos_, 0, rec, I32(18)), 0);
  r = Extended(B_GET_NEXT_EXTENDED, 0, Descriptor("EG", 0, {AmountAtLeast(0)}, 10, {{4, 0}}));
  EXPECT_EQ(r.status, B_END_OF_FILE);
  EXPECT_EQ(r.numbers, (std::vector<int32_t>{19, 20}));
  // the position block holds the last record examined
  Bytes position(4, '\0'), key;
  ASSERT_EQ(Call(B_GET_POSITION, pos_, position, key, 0, 4), 0);
  EXPECT_EQ(Get32(position, 0), pos_.Physical());
}

}  // namespace

ENGINE_ON_BOTH_STORES(ExtendedTest);
