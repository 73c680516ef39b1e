// Walking a small data file in every direction, in key and physical order, changing
// the key on the way, bookmarks, record numbers and the extended-read cache.

#include "BTRVTables.h"
#include "DataFileMaker.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <utility>

using namespace btrv;
using namespace btrvtest;

namespace {

constexpr int kNavLength = 16;  // Konto int32 | Name string 10 | LfdNr int16

QByteArray Rec(int konto, const char* name, int lfd) {
  QByteArray r(kNavLength, ' ');
  std::memcpy(r.data(), &konto, 4);
  std::memcpy(r.data() + 4, name, std::min<size_t>(std::strlen(name), 10));
  int16_t l = int16_t(lfd);
  std::memcpy(r.data() + 14, &l, 2);
  return r;
}

// A table that can run a step of another user right before its next read of the current
// record (as the resync after a change of key does it).
class TNavTable : public TBTRVTable {
 public:
  std::function<void()> BeforeCurrentRead;

 protected:
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool doCheck) override {
    if (mode == gmCurrent && BeforeCurrentRead) std::exchange(BeforeCurrentRead, nullptr)();
    return TBTRVTable::GetRecord(buffer, mode, doCheck);
  }
};

class BTRVNavigation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EngineAvailable()) GTEST_SKIP() << "engine library not available";
    path = dir.path() + QStringLiteral("/KZ_ADR_1.DAT");
    // Key 0: Konto (unique); key 1: Name + LfdNr (duplicates).
    ASSERT_EQ(CreateDataFile(path, kNavLength, {{{1, 4, 0, 1}}, {{5, 10, kfDuplicates, 0}, {15, 2, kfDuplicates, 1}}}), 0);
    // Physical order is the insertion order: 30, 10, 50, 20, 40.
    ASSERT_EQ(InsertRecords(path, {Rec(30, "Meier", 1), Rec(10, "Schulz", 1), Rec(50, "Albers", 2),
                                   Rec(20, "Meier", 0), Rec(40, "Zander", 1)}),
              0);
    t.SetName(QStringLiteral("TabAdr"));
    t.SetTableName(path);
    t.BTRVFields().Add(QStringLiteral("Konto"), btInteger);
    t.BTRVFields().Add(QStringLiteral("Name"), btString, 10);
    t.BTRVFields().Add(QStringLiteral("LfdNr"), btSmallInt);
    t.IndexDefs().SetIndexNameByNumber(0, QStringLiteral("Konto"));
    t.IndexDefs().SetIndexNameByNumber(1, QStringLiteral("NameLfd"));
  }

  int Konto() { return t.FieldByName(QStringLiteral("Konto")).AsInteger(); }

  QList<int> WalkForward() {
    QList<int> out;
    for (t.First(); !t.Eof(); t.Next()) out << Konto();
    return out;
  }
  QList<int> WalkBackward() {
    QList<int> out;
    for (t.Last(); !t.Bof(); t.Prior()) out << Konto();
    return out;
  }

  QTemporaryDir dir;
  QString path;
  TNavTable t;
};

}  // namespace

TEST_F(BTRVNavigation, WalksInEveryDirectionAndOrder) {
  t.SetIndexName(QStringLiteral("Konto"));
  t.Open();
  EXPECT_EQ(t.IndexName(), QStringLiteral("Konto"));
  EXPECT_EQ(Konto(), 10);  // opening shows the first record
  EXPECT_EQ(WalkForward(), (QList<int>{10, 20, 30, 40, 50}));
  EXPECT_EQ(WalkBackward(), (QList<int>{50, 40, 30, 20, 10}));

  t.SetIndexName(QStringLiteral("NameLfd"));
  EXPECT_EQ(WalkForward(), (QList<int>{50, 20, 30, 10, 40}));
  EXPECT_EQ(WalkBackward(), (QList<int>{40, 10, 30, 20, 50}));

  t.SetIndexName(QString());
  EXPECT_EQ(t.KeyNumber(), -1);
  EXPECT_EQ(WalkForward(), (QList<int>{30, 10, 50, 20, 40}));
  EXPECT_EQ(WalkBackward(), (QList<int>{40, 20, 50, 10, 30}));
}

TEST_F(BTRVNavigation, TurnsAroundAtBothEnds) {
  t.SetIndexName(QStringLiteral("Konto"));
  t.Open();
  t.Last();
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(Konto(), 50);
  t.Prior();
  EXPECT_EQ(Konto(), 40);
  t.First();
  t.Prior();
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(Konto(), 10);
  t.Next();
  EXPECT_EQ(Konto(), 20);
  EXPECT_EQ(t.MoveBy(2), 2);
  EXPECT_EQ(Konto(), 40);
  EXPECT_EQ(t.MoveBy(-10), -3);
  EXPECT_TRUE(t.Bof());
}

TEST_F(BTRVNavigation, ChangeOfIndexKeepsTheRecord) {
  t.SetIndexName(QStringLiteral("Konto"));
  t.Open();
  t.First();
  t.Next();
  t.Next();  // Konto 30, Meier 1
  ASSERT_EQ(Konto(), 30);
  t.SetIndexName(QStringLiteral("NameLfd"));
  EXPECT_EQ(Konto(), 30);
  t.Next();  // continues in name order
  EXPECT_EQ(Konto(), 10);
  t.Prior();
  t.Prior();
  EXPECT_EQ(Konto(), 20);
  t.SetIndexName(QString());  // physical order: 30, 10, 50, 20, 40
  EXPECT_EQ(Konto(), 20);
  t.Next();
  EXPECT_EQ(Konto(), 40);
  t.SetIndexFieldNames(QStringLiteral("KONTO"));
  EXPECT_EQ(t.IndexName(), QStringLiteral("Konto"));
  EXPECT_EQ(t.IndexFieldNames(), QStringLiteral("Konto"));
  t.SetIndexFieldNames(QStringLiteral("Name"));  // only part of NameLfd: no match, no change
  EXPECT_EQ(t.IndexName(), QStringLiteral("Konto"));
  t.SetIndexFieldNames(QStringLiteral("name;LFDNR"));
  EXPECT_EQ(t.IndexName(), QStringLiteral("NameLfd"));
  EXPECT_EQ(t.IndexFieldNames(), QStringLiteral("Name;LfdNr"));
  EXPECT_EQ(Konto(), 40);
}

// Another user deletes the current record before the change of key reads it under the new
// key, or between that read and the resync's: either way the table goes to the new key's first.
TEST_F(BTRVNavigation, ChangeOfIndexAfterTheRecordWasDeletedGoesFirst) {
  struct TCase {
    int konto;
    bool betweenTheReads;
    const char* key;
    int first;
  };
  t.SetIndexName(QStringLiteral("Konto"));
  t.Open();
  for (const TCase& c : {TCase{30, false, "NameLfd", 50}, TCase{20, true, "Konto", 10}}) {
    SCOPED_TRACE(c.konto);
    ASSERT_TRUE(t.Locate(QStringLiteral("Konto"), c.konto, {}));
    ASSERT_EQ(Konto(), c.konto);
    const uint32_t position = t.GetPosition();
    auto deleteIt = [&] { ASSERT_EQ(DeleteRecordAt(path, position, kNavLength), 0); };
    if (c.betweenTheReads)
      t.BeforeCurrentRead = deleteIt;
    else
      deleteIt();
    EXPECT_NO_THROW(t.SetIndexName(QString::fromLatin1(c.key)));
    EXPECT_FALSE(t.BeforeCurrentRead) << "the resync did not read the record again";
    EXPECT_EQ(Konto(), c.first);
    EXPECT_TRUE(t.Bof());
  }
}

TEST_F(BTRVNavigation, BookmarksAndPositions) {
  t.SetIndexName(QStringLiteral("Konto"));
  t.Open();
  t.First();
  t.Next();
  TBookmark b20 = t.GetBookmark();
  ASSERT_EQ(b20.size(), 5);
  uint32_t pos20 = t.GetPosition();
  t.Last();
  TBookmark b50 = t.GetBookmark();
  EXPECT_NE(t.CompareBookmarks(b20, b50), 0);
  EXPECT_EQ(t.CompareBookmarks(b20, b20), 0);
  t.GotoBookmark(b20);
  EXPECT_EQ(Konto(), 20);
  EXPECT_EQ(t.GetPosition(), pos20);
  t.Next();  // the key order goes on from the bookmark
  EXPECT_EQ(Konto(), 30);
  t.Last();
  ASSERT_TRUE(t.GotoPosition(pos20));
  EXPECT_EQ(Konto(), 20);
  EXPECT_FALSE(t.GotoPosition(999999));  // no such record: stays
  EXPECT_EQ(Konto(), 20);
}

TEST_F(BTRVNavigation, BookmarkComparisonIsUnsigned) {
  TBookmark big(5, '\0'), one(5, '\0');
  uint32_t p = 2147483648u;
  std::memcpy(big.data(), &p, 4);
  one[0] = 1;
  EXPECT_EQ(t.CompareBookmarks(big, one), 1);
  EXPECT_EQ(t.CompareBookmarks(one, big), -1);
  EXPECT_EQ(t.CompareBookmarks({}, {}), 0);
  EXPECT_EQ(t.CompareBookmarks(one, {}), -1);
  EXPECT_EQ(t.CompareBookmarks({}, one), 1);
}

TEST_F(BTRVNavigation, RecordNumbersAndPercentages) {
  t.SetIndexName(QStringLiteral("Konto"));
  t.Open();
  EXPECT_EQ(t.RecordCount(), 5);
  t.Last();
  t.Next();
  ASSERT_TRUE(t.Eof());
  EXPECT_EQ(t.RecNo(), t.RecordCount());
  t.First();
  int first = t.RecNo();
  t.Last();
  int last = t.RecNo();
  EXPECT_LT(first, last);
  EXPECT_EQ(last, 5);
  t.SetRecNo(5);
  EXPECT_EQ(Konto(), 50);
  t.SetRecNo(0);
  EXPECT_EQ(Konto(), 10);
  t.SetIndexName(QString());
  t.SetRecNo(5);
  EXPECT_EQ(Konto(), 40);  // last in physical order
  EXPECT_EQ(t.RecNo(), 5);
}

TEST_F(BTRVNavigation, FindRecordAndEvents) {
  t.SetIndexName(QStringLiteral("Konto"));
  QStringList log;
  t.BeforeScroll = [&](TDataSet*) { log << QStringLiteral("before"); };
  t.AfterScroll = [&](TDataSet*) { log << QStringLiteral("after"); };
  t.AfterOpen = [&](TDataSet*) { log << QStringLiteral("open"); };
  t.Open();
  EXPECT_EQ(log, (QStringList{QStringLiteral("open"), QStringLiteral("after")}));
  log.clear();
  EXPECT_TRUE(t.FindLast());
  EXPECT_EQ(Konto(), 50);
  EXPECT_TRUE(t.FindPrior());
  EXPECT_EQ(Konto(), 40);
  EXPECT_EQ(log, (QStringList{QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("before"),
                              QStringLiteral("after")}));
  // Calculated fields are computed for every record read.
  t.Close();
  auto* calc = new TField(&t, QStringLiteral("Doppelt"), ftInteger, 0, fkCalculated);
  new TField(&t, QStringLiteral("Konto"), ftInteger);
  t.OnCalcFields = [&](TDataSet*) { calc->SetAsInteger(2 * t.FieldByName(QStringLiteral("Konto")).AsInteger()); };
  t.Open();
  EXPECT_EQ(t.FieldCount(), 2);
  EXPECT_EQ(calc->AsInteger(), 20);
  t.Next();
  EXPECT_EQ(calc->AsInteger(), 40);
  EXPECT_EQ(t.BufferSize(), kNavLength + 5 + 4);
}

namespace {

// A descriptor of no terms that extracts the whole record, one record per call.
class TNavWholeRecordFilter : public TExtendedFilter {
 public:
  explicit TNavWholeRecordFilter(TBTRVTable* t) : TExtendedFilter(t) {}
  const uint8_t* Descriptor() override {
    buf.assign(16, 0);
    uint16_t v;
    auto put = [&](int at, uint16_t x) { std::memcpy(&buf[at], &x, 2); };
    put(0, 16);
    buf[2] = 'E';
    buf[3] = 'G';
    put(4, 0);  // rejects: engine's default
    put(6, 0);  // no terms
    put(8, uint16_t(MaxRecords()));
    put(10, 1);
    put(12, kNavLength);
    put(14, 0);
    (void)v;
    ++Calls;
    return buf.data();
  }
  uint16_t DescriptorLength() override { return 16; }
  bool IsEmpty() const override { return false; }
  std::vector<uint8_t> buf;
  int Calls = 0;
};

}  // namespace

TEST_F(BTRVNavigation, ExtendedReadsWalkThroughTheCache) {
  auto* filter = new TNavWholeRecordFilter(&t);
  t.SetExtendedFilterObject(std::unique_ptr<TExtendedFilter>(filter));
  t.SetExtendedFilter(QStringLiteral("Konto > 0"));
  t.SetFiltered(true);  // closed table: stored as given
  t.SetIndexName(QStringLiteral("Konto"));
  t.Open();
  EXPECT_TRUE(t.Filtered());
  EXPECT_EQ(WalkForward(), (QList<int>{10, 20, 30, 40, 50}));
  EXPECT_GT(filter->Calls, 5);
  EXPECT_EQ(WalkBackward(), (QList<int>{50, 40, 30, 20, 10}));
  t.SetIndexName(QString());
  EXPECT_EQ(WalkForward(), (QList<int>{30, 10, 50, 20, 40}));
  // Filtered on an open table needs a filter text.
  t.SetFiltered(false);
  t.SetFiltered(true);
  EXPECT_FALSE(t.Filtered());
}
