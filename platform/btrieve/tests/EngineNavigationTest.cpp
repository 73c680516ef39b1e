// Navigation in key order for every key type, duplicates, null keys, modifiable and unique keys.

#include "EngineCallFixture.h"

#include <algorithm>

using namespace enginetest;
using namespace btrv;

namespace {

class NavigationTest : public EngineFixture {};

Bytes AcsUpper() {
  Bytes b(265, '\0');
  b[0] = char(0xAC);
  std::memcpy(b.data() + 1, "UPPER   ", 8);
  for (int i = 0; i < 256; ++i) b[9 + size_t(i)] = char((i >= 'a' && i <= 'z') ? i - 32 : i);
  return b;
}

struct TypeCase {
  const char* name;
  uint8_t type;
  uint16_t length;
  uint16_t flags;
  std::vector<Bytes> ascending;  // in the order the key promises
  bool withAcs = false;
};

std::vector<TypeCase> TypeCases() {
  return {
      {"integer2", etInteger, 2, 0, {I16(-300), I16(-1), I16(0), I16(1), I16(300)}},
      {"integer4", etInteger, 4, 0, {I32(INT32_MIN), I32(-70000), I32(0), I32(70000), I32(INT32_MAX)}},
      {"unsigned2", etUnsigned, 2, 0, {U16(1), U16(255), U16(256), U16(40000), U16(65535)}},
      {"float4", etFloat, 4, 0, {F32(-2.5f), F32(-1), F32(0), F32(0.5f), F32(3)}},
      {"float8", etFloat, 8, 0, {F64(-1e10), F64(-0.25), F64(0), F64(1e-9), F64(7)}},
      {"date", etDate, 4, 0, {Date(31, 12, 1999), Date(1, 1, 2000), Date(2, 1, 2000), Date(1, 2, 2000), Date(1, 1, 2001)}},
      {"time", etTime, 4, 0, {Time(9, 59, 59, 99), Time(10, 0, 0, 0), Time(10, 0, 0, 1), Time(10, 1, 0, 0), Time(23, 0, 0, 0)}},
      {"bcd", etDecimal, 4, 0, {Bcd(-123, 4), Bcd(-5, 4), Bcd(0, 4), Bcd(7, 4), Bcd(1000, 4)}},
      {"logical", etLogical, 1, 0, {Logical(false), Logical(true)}},
      {"string", etString, 6, 0, {Str("A", 6), Str("AB", 6), Str("B", 6), Str("a", 6), Str("b", 6)}},
      {"zstring", etZString, 6, 0, {ZStr("a", 6), ZStr("ab", 6), ZStr("abc", 6), ZStr("b", 6)}},
      {"lstring", etLString, 6, 0, {LStr("a", 6), LStr("ab", 6), LStr("b", 6), LStr("ba", 6)}},
      {"real6", etReal6, 6, 0, {Real6(-100.25), Real6(-1), Real6(0), Real6(0.001), Real6(2), Real6(1e6)}},
      {"descending", etInteger, 2, kfDescending, {I16(300), I16(1), I16(0), I16(-1), I16(-300)}},
      {"caseInsensitive", etString, 6, kfCaseInsensitive, {Str("apple", 6), Str("Banana", 6), Str("cherry", 6)}},
      {"acs", etString, 6, kfAlternate, {Str("alpha", 6), Str("Beta", 6), Str("gamma", 6)}, true},
  };
}

TEST_P(NavigationTest, EveryKeyTypeWalksInItsOrder) {
  for (const TypeCase& tc : TypeCases()) {
    SCOPED_TRACE(tc.name);
    const uint16_t recLen = uint16_t(tc.length + 4);
    std::vector<Bytes> acs;
    if (tc.withAcs) acs.push_back(AcsUpper());
    const std::string file = std::string(tc.name) + ".DAT";
    ASSERT_EQ(Create(file, CreateBuffer(recLen, {{{1, tc.length, tc.flags, tc.type, 0, 0}}}, 0, 1024, acs)), 0);
    TPos pos;
    ASSERT_EQ(Open(pos, file), 0);
    // insert in a scrambled order; the record's tag (its place in key order) follows the key
    std::vector<size_t> order;
    for (size_t i = 0; i < tc.ascending.size(); ++i) order.push_back(i);
    std::reverse(order.begin(), order.end());
    std::rotate(order.begin(), order.begin() + 1, order.end());
    for (size_t i : order) ASSERT_EQ(Insert(pos, tc.ascending[i] + I32(int32_t(i))), 0);

    Bytes rec;
    std::vector<int32_t> forward, backward;
    for (int st = Read(B_GET_FIRST, pos, 0, rec); st == 0; st = Read(B_GET_NEXT, pos, 0, rec))
      forward.push_back(int32_t(Get32(rec, tc.length)));
    EXPECT_EQ(Read(B_GET_NEXT, pos, 0, rec), B_END_OF_FILE);
    for (int st = Read(B_GET_LAST, pos, 0, rec); st == 0; st = Read(B_GET_PREVIOUS, pos, 0, rec))
      backward.push_back(int32_t(Get32(rec, tc.length)));
    std::vector<int32_t> expected;
    for (size_t i = 0; i < tc.ascending.size(); ++i) expected.push_back(int32_t(i));
    EXPECT_EQ(forward, expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(backward, expected);

    for (size_t i = 0; i < tc.ascending.size(); ++i) {
      ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, tc.ascending[i]), 0);
      EXPECT_EQ(Get32(rec, tc.length), i);
      EXPECT_EQ(lastKey_.substr(0, tc.length), tc.ascending[i]);  // the key comes back
    }
    ASSERT_EQ(Close(pos), 0);
    if (tc.ascending.size() < 3) continue;
    ASSERT_EQ(Open(pos, file), 0);
    const size_t mid = 1;
    const Bytes& v = tc.ascending[mid];
    struct { int op; int expected; } around[] = {
        {B_GET_GE, int(mid)}, {B_GET_GREATER, int(mid + 1)}, {B_GET_LE, int(mid)}, {B_GET_LESS, int(mid - 1)}};
    for (auto a : around) {
      ASSERT_EQ(Read(a.op, pos, 0, rec, v), 0) << a.op;
      EXPECT_EQ(int(Get32(rec, tc.length)), a.expected) << a.op;
    }
    EXPECT_EQ(Read(B_GET_LESS, pos, 0, rec, tc.ascending.front()), B_END_OF_FILE);
    EXPECT_EQ(Read(B_GET_GREATER, pos, 0, rec, tc.ascending.back()), B_END_OF_FILE);
    ASSERT_EQ(Close(pos), 0);
  }
}

// Records: 0-3 unique number (not modifiable), 4-13 name (duplicates, modifiable).
class KeyRulesTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(Create("K.DAT", CreateBuffer(20, {{{1, 4, 0, etInteger}},
                                                 {{5, 10, kfDuplicates | kfModifiable, etString}},
                                                 {{15, 6, kfDuplicates | kfModifiable | kfNull, etString, ' '}}})),
              0);
    ASSERT_EQ(Open(pos_, "K.DAT"), 0);
  }
  static Bytes Rec(int32_t number, const std::string& name, const std::string& tag = "") {
    return I32(number) + Str(name, 10) + Str(tag, 6);
  }
  std::vector<int32_t> WalkKey(int key, const Bytes& equalTo = Bytes()) {
    std::vector<int32_t> numbers;
    Bytes rec;
    int st = equalTo.empty() ? Read(B_GET_FIRST, pos_, key, rec) : Read(B_GET_EQUAL, pos_, key, rec, equalTo);
    while (st == 0) {
      if (!equalTo.empty() && rec.substr(4, 10) != equalTo) break;
      numbers.push_back(int32_t(Get32(rec, 0)));
      st = Read(B_GET_NEXT, pos_, key, rec);
    }
    return numbers;
  }
  TPos pos_;
};

TEST_P(KeyRulesTest, DuplicatesKeepInsertionOrderAndAChangedKeyGoesLast) {
  for (int32_t n : {5, 1, 4, 2, 3}) ASSERT_EQ(Insert(pos_, Rec(n, "MEIER")), 0);
  ASSERT_EQ(Insert(pos_, Rec(9, "ALT")), 0);
  EXPECT_EQ(WalkKey(1, Str("MEIER", 10)), (std::vector<int32_t>{5, 1, 4, 2, 3}));
  EXPECT_EQ(WalkKey(1, Str("MEIER", 10)).size(), 5u);
  // 4 leaves the set and comes back: now it is the last of its duplicates
  Bytes rec;
  ASSERT_EQ(Read(B_GET_EQUAL, pos_, 0, rec, I32(4)), 0);
  Bytes data = Rec(4, "ALT"), key;
  ASSERT_EQ(Call(B_UPDATE, pos_, data, key, 0, data.size()), 0);
  EXPECT_EQ(WalkKey(1, Str("ALT", 10)), (std::vector<int32_t>{9, 4}));
  ASSERT_EQ(Read(B_GET_EQUAL, pos_, 0, rec, I32(4)), 0);
  data = Rec(4, "MEIER");
  ASSERT_EQ(Call(B_UPDATE, pos_, data, key, 1, data.size()), 0);
  EXPECT_EQ(WalkKey(1, Str("MEIER", 10)), (std::vector<int32_t>{5, 1, 2, 3, 4}));
  // an update that keeps the key keeps the place
  ASSERT_EQ(Read(B_GET_EQUAL, pos_, 0, rec, I32(1)), 0);
  data = Rec(1, "MEIER", "X");
  ASSERT_EQ(Call(B_UPDATE, pos_, data, key, 0, data.size()), 0);
  EXPECT_EQ(WalkKey(1, Str("MEIER", 10)), (std::vector<int32_t>{5, 1, 2, 3, 4}));
}

// An update moves the entries of exactly the keys whose bytes it changes, in any one segment:
// the others keep their entries and their places among duplicates.
TEST_P(KeyRulesTest, AnUpdateMovesOnlyTheEntriesOfTheKeysItChanges) {
  // key 0 the number, key 1 a text and a number, key 2 a tag (blank: not in the key), then 4
  // bytes in no key
  ASSERT_EQ(Create("S.DAT", CreateBuffer(20, {{{1, 4, 0, etInteger}},
                                              {{5, 4, kfDuplicates | kfModifiable | kfSegmented, etString},
                                               {9, 2, kfDuplicates | kfModifiable, etInteger}},
                                              {{11, 6, kfDuplicates | kfModifiable | kfNull, etString, ' '}}})),
            0);
  TPos pos;
  ASSERT_EQ(Open(pos, "S.DAT"), 0);
  auto rec = [](int32_t n, const char* text, int16_t number, const char* tag, const char* rest = "") {
    return I32(n) + Str(text, 4) + I16(number) + Str(tag, 6) + Str(rest, 4);
  };
  auto walk = [&](int key) {
    std::vector<int32_t> numbers;
    Bytes r;
    for (int st = Read(B_GET_FIRST, pos, key, r); st == 0; st = Read(B_GET_NEXT, pos, key, r))
      numbers.push_back(int32_t(Get32(r, 0)));
    return numbers;
  };
  for (int32_t n = 1; n <= 4; ++n) ASSERT_EQ(Insert(pos, rec(n, "AB", 7, "T")), 0);
  struct TCase {
    const char* what;
    Bytes record;
    std::vector<int32_t> key1, key2;
  } cases[] = {
      {"bytes in no key", rec(2, "AB", 7, "T", "xyz"), {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"the second segment of key 1", rec(1, "AB", 8, "T"), {2, 3, 4, 1}, {1, 2, 3, 4}},
      {"the last byte of key 1's first segment", rec(3, "ABC", 7, "T"), {2, 4, 1, 3}, {1, 2, 3, 4}},
      {"key 2 blanked", rec(4, "AB", 7, ""), {2, 4, 1, 3}, {1, 2, 3}},
      {"key 2 back, the others as they were", rec(4, "AB", 7, "T"), {2, 4, 1, 3}, {1, 2, 3, 4}},
      {"key 2 changed in its last byte", rec(1, "AB", 8, "T0"), {2, 4, 1, 3}, {2, 3, 4, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes r, key;
    ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, r, c.record.substr(0, 4)), 0);
    Bytes data = c.record;
    ASSERT_EQ(Call(B_UPDATE, pos, data, key, 0, data.size()), 0);
    EXPECT_EQ(walk(1), c.key1);
    EXPECT_EQ(walk(2), c.key2);
    ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, r, c.record.substr(0, 4)), 0);
    EXPECT_EQ(r, c.record);
  }
  Close(pos);
}

// After an update the next and previous reads go on from the record's place in the key the
// position follows (the update's key number), as the key bytes written put it there: at the end
// of a duplicate set it moved into, where it was when its bytes in the key stayed. Straight
// after the read, after a write of another position block between (the record read again),
// and inside a transaction; the key buffer comes back with the key's value.
TEST_P(KeyRulesTest, ReadsAfterAnUpdateGoOnFromTheRecordsPlaceInTheKeyFollowed) {
  // key 1 before each case: 1 (A), 2 3 4 (B), 5 (C); record 3 is read by key 1 and written
  struct TCase {
    const char* what;
    Bytes record;
    int keyNum;
    Bytes key;
    int32_t next, previous;
  } cases[] = {
      {"moved to the end of another duplicate set", Rec(3, "A"), 1, Str("A", 10), 2, 1},
      {"its key bytes kept, so its place among its duplicates", Rec(3, "B", "X"), 1, Str("B", 10), 4, 2},
      {"moved in the key read by, the position following another", Rec(3, "C"), 0, I32(3), 4, 2},
      {"moved behind every other record of the key", Rec(3, "C", "Y"), 1, Str("C", 10), -1, 5},
  };
  struct TWay {
    const char* what;
    bool otherWrites, inTransaction;
  } ways[] = {{"straight after the read", false, false},
              {"after another position block wrote", true, false},
              {"inside a transaction", false, true}};
  int file = 0;
  for (const TWay& w : ways)
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(w.what) + ": " + c.what);
      const std::string name = "P" + std::to_string(++file) + ".DAT";
      ASSERT_EQ(Create(name, CreateBuffer(20, {{{1, 4, 0, etInteger}},
                                               {{5, 10, kfDuplicates | kfModifiable, etString}},
                                               {{15, 6, kfDuplicates | kfModifiable | kfNull, etString, ' '}}})),
                0);
      TPos pos, other;
      ASSERT_EQ(Open(pos, name), 0);
      ASSERT_EQ(Open(other, name), 0);
      for (const auto& [n, text] : std::vector<std::pair<int32_t, const char*>>{{1, "A"}, {2, "B"}, {3, "B"}, {4, "B"}, {5, "C"}})
        ASSERT_EQ(Insert(pos, Rec(n, text, "T")), 0);
      TPos none;
      Bytes none1, none2;
      if (w.inTransaction) {
        ASSERT_EQ(Call(B_BEGIN_TRAN, none, none1, none2, 0, 1), 0);
      }
      Bytes rec;
      ASSERT_EQ(Read(B_GET_EQUAL, pos, 1, rec, Str("B", 10)), 0);
      ASSERT_EQ(Read(B_GET_NEXT, pos, 1, rec), 0);
      ASSERT_EQ(Get32(rec, 0), 3u);
      if (w.otherWrites) {
        Bytes r;
        ASSERT_EQ(Read(B_GET_EQUAL, other, 0, r, I32(5)), 0);
        Bytes data = Rec(5, "C", "Z"), key;
        ASSERT_EQ(Call(B_UPDATE, other, data, key, 0, data.size()), 0);
      }
      Bytes data = c.record, key;
      ASSERT_EQ(Call(B_UPDATE, pos, data, key, c.keyNum, data.size()), 0);
      EXPECT_EQ(key.substr(0, c.key.size()), c.key);
      const int next = Read(B_GET_NEXT, pos, c.keyNum, rec);
      if (c.next < 0) {
        EXPECT_EQ(next, B_END_OF_FILE);
        ASSERT_EQ(Read(B_GET_LAST, pos, c.keyNum, rec), 0);
      } else {
        ASSERT_EQ(next, 0);
        EXPECT_EQ(int32_t(Get32(rec, 0)), c.next);
        ASSERT_EQ(Read(B_GET_PREVIOUS, pos, c.keyNum, rec), 0);
      }
      EXPECT_EQ(rec, c.record);
      ASSERT_EQ(Read(B_GET_PREVIOUS, pos, c.keyNum, rec), 0);
      EXPECT_EQ(int32_t(Get32(rec, 0)), c.previous);
      if (w.inTransaction) {
        ASSERT_EQ(Call(B_END_TRAN, none, none1, none2, 0, 1), 0);
      }
      Close(other);
      Close(pos);
    }
}

// A long walk that turns, starts again from a found record and meets a write on the way hands
// out every record once, in key order, whichever blocks the engine reads ahead.
TEST_P(KeyRulesTest, LongWalksTurnAndRestartInKeyOrder) {
  constexpr int kCount = 150;
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(Insert(pos_, Rec(i, "N")), 0);
  Bytes rec;
  auto number = [&] { return int32_t(Get32(rec, 0)); };
  ASSERT_EQ(Read(B_GET_FIRST, pos_, 0, rec), 0);
  for (int i = 1; i < 100; ++i) {
    ASSERT_EQ(Read(B_GET_NEXT, pos_, 0, rec), 0);
    ASSERT_EQ(number(), i);
  }
  for (int i = 98; i >= 60; --i) {
    ASSERT_EQ(Read(B_GET_PREVIOUS, pos_, 0, rec), 0);
    ASSERT_EQ(number(), i);
  }
  ASSERT_EQ(Read(B_GET_EQUAL, pos_, 0, rec, I32(20)), 0);
  for (int i = 21; i < 40; ++i) {
    ASSERT_EQ(Read(B_GET_NEXT, pos_, 0, rec), 0);
    ASSERT_EQ(number(), i);
  }
  // a record written behind the walk's position shows up when the walk gets there
  TPos other;
  ASSERT_EQ(Open(other, "K.DAT"), 0);
  ASSERT_EQ(Insert(other, Rec(1000, "N")), 0);
  ASSERT_EQ(Close(other), 0);
  int expected = 40;
  int status = 0;
  while ((status = Read(B_GET_NEXT, pos_, 0, rec)) == 0) {
    ASSERT_EQ(number(), expected);
    expected = expected == kCount - 1 ? 1000 : expected + 1;
  }
  EXPECT_EQ(status, B_END_OF_FILE);
  EXPECT_EQ(expected, 1001);
}

TEST_P(KeyRulesTest, UniqueAndModifiableRules) {
  ASSERT_EQ(Insert(pos_, Rec(1, "A")), 0);
  ASSERT_EQ(Insert(pos_, Rec(2, "B")), 0);
  struct Case {
    const char* what;
    int op;
    int32_t readNumber;  // the record read first (0: none)
    Bytes record;
    int status;
  } cases[] = {
      {"insert of a taken unique value", B_INSERT, 0, Rec(1, "NEU"), B_DUPLICATE_KEY_VALUE},
      {"changing a key that is not modifiable", B_UPDATE, 1, Rec(7, "A"), B_MODIFIABLE_KEY_VALUE},
      {"changing a modifiable key", B_UPDATE, 1, Rec(1, "C"), 0},
      {"update without a current record", B_UPDATE, -1, Rec(2, "B"), B_INVALID_POSITIONING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes rec;
    if (c.readNumber > 0) {
      ASSERT_EQ(Read(B_GET_EQUAL, pos_, 0, rec, I32(c.readNumber)), 0);
    }
    if (c.readNumber < 0) {
      TPos fresh;
      ASSERT_EQ(Open(fresh, "K.DAT"), 0);
      Bytes data = c.record, key;
      EXPECT_EQ(Call(c.op, fresh, data, key, 0, data.size()), c.status);
      Close(fresh);
      continue;
    }
    Bytes data = c.record, key;
    EXPECT_EQ(Call(c.op, pos_, data, key, 0, data.size()), c.status);
  }
  // the refused insert left nothing behind in any key
  Bytes rec;
  EXPECT_EQ(Read(B_GET_EQUAL, pos_, 1, rec, Str("NEU", 10)), B_KEY_VALUE_NOT_FOUND);
  EXPECT_EQ(WalkKey(1), (std::vector<int32_t>{2, 1}));  // B, C
  EXPECT_EQ(WalkKey(0), (std::vector<int32_t>{1, 2}));
}

TEST_P(KeyRulesTest, NullKeysLeaveRecordsOut) {
  ASSERT_EQ(Insert(pos_, Rec(1, "A", "T1")), 0);
  ASSERT_EQ(Insert(pos_, Rec(2, "B", "")), 0);  // all blanks: not in key 2
  ASSERT_EQ(Insert(pos_, Rec(3, "C", "T0")), 0);
  EXPECT_EQ(WalkKey(2), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(WalkKey(0), (std::vector<int32_t>{1, 2, 3}));
  // giving it a value puts it into the key, blanking takes it out again
  Bytes rec, key;
  ASSERT_EQ(Read(B_GET_EQUAL, pos_, 0, rec, I32(2)), 0);
  Bytes data = Rec(2, "B", "T5");
  ASSERT_EQ(Call(B_UPDATE, pos_, data, key, 0, data.size()), 0);
  EXPECT_EQ(WalkKey(2), (std::vector<int32_t>{3, 1, 2}));
  ASSERT_EQ(Read(B_GET_EQUAL, pos_, 0, rec, I32(1)), 0);
  data = Rec(1, "A", "");
  ASSERT_EQ(Call(B_UPDATE, pos_, data, key, 0, data.size()), 0);
  EXPECT_EQ(WalkKey(2), (std::vector<int32_t>{3, 2}));
  // Get Direct under the key a record is left out of gives the record, but no key position
  ASSERT_EQ(Read(B_GET_EQUAL, pos_, 0, rec, I32(1)), 0);
  const uint32_t position = pos_.Physical();
  Bytes direct(20, '\0');
  Put32(direct, 0, position);
  ASSERT_EQ(Call(B_GET_DIRECT, pos_, direct, key, 2, 20), 0);
  EXPECT_EQ(Get32(direct, 0), 1u);
}

TEST_P(NavigationTest, NullAnySegmentAndAutoIncrement) {
  // key 0: autoincrement; key 1: two segments, left out when either is zero
  ASSERT_EQ(Create("A.DAT", CreateBuffer(12, {{{1, 4, 0, etAutoInc}},
                                               {{5, 2, kfDuplicates | kfNullAnySegment, etInteger, 0},
                                                {7, 2, kfDuplicates | kfNullAnySegment, etInteger, 0}}})),
            0);
  TPos pos;
  ASSERT_EQ(Open(pos, "A.DAT"), 0);
  struct Case {
    int32_t given;
    int16_t a, b;
    int32_t assigned;
  } cases[] = {{0, 1, 1, 1}, {0, 0, 2, 2}, {10, 3, 0, 10}, {0, 4, 4, 11}, {5, 5, 5, 5}};
  for (const Case& c : cases) {
    Bytes data = I32(c.given) + I16(c.a) + I16(c.b) + Bytes(4, '\0'), key;
    ASSERT_EQ(Call(B_INSERT, pos, data, key, 0, data.size()), 0);
    EXPECT_EQ(int32_t(Get32(data, 0)), c.assigned);  // the value comes back in the buffer
    EXPECT_EQ(int32_t(Get32(key, 0)), c.assigned);
  }
  Bytes data = I32(5) + Bytes(8, '\0'), key;
  EXPECT_EQ(Call(B_INSERT, pos, data, key, 0, data.size()), B_DUPLICATE_KEY_VALUE);
  std::vector<int32_t> inKey1;
  Bytes rec;
  for (int st = Read(B_GET_FIRST, pos, 1, rec); st == 0; st = Read(B_GET_NEXT, pos, 1, rec))
    inKey1.push_back(int32_t(Get32(rec, 0)));
  EXPECT_EQ(inKey1, (std::vector<int32_t>{1, 11, 5}));
}

}  // namespace

// Every read and insert hands back the key value of the record in its key: the segments' bytes
// taken from the record in the key's order, as far as the caller's key buffer reaches (the
// bytes past its length stay as the caller left them).
TEST_P(NavigationTest, TheKeyBufferGetsTheRecordsKeyAsFarAsItReaches) {
  // key 0: a text at 9-12, then an integer at 1-2; key 1: the integer alone
  ASSERT_EQ(Create("K.DAT", CreateBuffer(12, {{{9, 4, 0, etString}, {1, 2, 0, etInteger}}, {{1, 2, kfDuplicates, etInteger}}})),
            0);
  TPos pos;
  ASSERT_EQ(Open(pos, "K.DAT"), 0);
  const Bytes record = I16(0x0201) + Bytes("pqrstu", 6) + Bytes("WXYZ", 4);
  Bytes inserted, key;
  inserted = record;
  ASSERT_EQ(Call(B_INSERT, pos, inserted, key, 0, record.size()), 0);
  EXPECT_EQ(key.substr(0, 6), Bytes("WXYZ\x01\x02", 6));
  struct Case {
    int op;
    int keyNum;
    uint8_t keyLength;
    Bytes expected;  // the first eight bytes of the key buffer
  } cases[] = {
      {B_GET_FIRST, 0, 255, Bytes("WXYZ\x01\x02\xEE\xEE", 8)},
      {B_GET_FIRST, 0, 5, Bytes("WXYZ\x01\xEE\xEE\xEE", 8)},
      {B_GET_FIRST, 0, 3, Bytes("WXY\xEE\xEE\xEE\xEE\xEE", 8)},
      {B_GET_LAST, 1, 255, Bytes("\x01\x02\xEE\xEE\xEE\xEE\xEE\xEE", 8)},
      {B_GET_LAST, 1, 1, Bytes("\x01\xEE\xEE\xEE\xEE\xEE\xEE\xEE", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " key " << c.keyNum << " length " << int(c.keyLength));
    Bytes data(12, '\0'), buffer(255, '\xEE');
    uint16_t len = uint16_t(data.size());
    ASSERT_EQ(BTRCALL(uint16_t(c.op), pos.block, data.data(), &len, buffer.data(), c.keyLength, int8_t(c.keyNum)), 0);
    EXPECT_EQ(data, record);
    EXPECT_EQ(buffer.substr(0, 8), c.expected);
  }
}

ENGINE_ON_BOTH_STORES(NavigationTest);
ENGINE_ON_BOTH_STORES(KeyRulesTest);
