// Keyed search on a table: key buffers of partial keys, ranges with and without
// KeyExclusive, the master link, Locate and Lookup.

#include "BTRVTables.h"
#include "DataFileMaker.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>

using namespace btrv;
using namespace btrvtest;

namespace {

constexpr int kSearchLength = 26;  // Konto int32 | LfdNr word | Name string 10 | Ort string 10

QByteArray SearchRec(int konto, int lfd, const char* name, const char* ort) {
  QByteArray r(kSearchLength, ' ');
  std::memcpy(r.data(), &konto, 4);
  int16_t l = int16_t(lfd);
  std::memcpy(r.data() + 4, &l, 2);
  std::memcpy(r.data() + 6, name, std::min<size_t>(std::strlen(name), 10));
  std::memcpy(r.data() + 16, ort, std::min<size_t>(std::strlen(ort), 10));
  return r;
}

void Define(TBTRVTable& t, const QString& path) {
  t.SetName(QStringLiteral("TabAdr"));
  t.SetTableName(path);
  t.BTRVFields().Add(QStringLiteral("Konto"), btInteger);
  t.BTRVFields().Add(QStringLiteral("LfdNr"), btWord);
  t.BTRVFields().Add(QStringLiteral("Name"), btString, 10);
  t.BTRVFields().Add(QStringLiteral("Ort"), btString, 10);
  t.IndexDefs().SetIndexNameByNumber(0, QStringLiteral("KontoLfd"));
  t.IndexDefs().SetIndexNameByNumber(1, QStringLiteral("Name"));
}

class BTRVSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EngineAvailable()) GTEST_SKIP() << "engine library not available";
    path = dir.path() + QStringLiteral("/KZ_ADL_1.DAT");
    // Key 0: Konto + LfdNr (unique); key 1: Name (duplicates).
    ASSERT_EQ(CreateDataFile(path, kSearchLength, {{{1, 4, 0, 1}, {5, 2, 0, 14}}, {{7, 10, kfDuplicates, 0}}}), 0);
    ASSERT_EQ(InsertRecords(path, {SearchRec(10, 0, "Meier", "Bonn"), SearchRec(10, 1, "Schulz", "Koeln"),
                                   SearchRec(10, 2, "Albers", "Aachen"), SearchRec(20, 0, "Meier", "Koeln"),
                                   SearchRec(20, 5, "Zander", "Essen"), SearchRec(30, 1, "Meier", "Bonn")}),
              0);
    Define(t, path);
    t.SetIndexName(QStringLiteral("KontoLfd"));
  }
  int Konto() { return t.FieldByName(QStringLiteral("Konto")).AsInteger(); }
  int Lfd() { return t.FieldByName(QStringLiteral("LfdNr")).AsInteger(); }
  QList<QPair<int, int>> Walk() {
    QList<QPair<int, int>> out;
    for (t.First(); !t.Eof(); t.Next()) out << qMakePair(Konto(), Lfd());
    return out;
  }
  void SetRange(int from, int to) {
    t.SetKeyRecord(0);
    t.FieldByName(QStringLiteral("Konto")).SetAsInteger(from);
    t.EndKeyRecord();
    t.SetKeyRecord(1);
    t.FieldByName(QStringLiteral("Konto")).SetAsInteger(to);
    t.EndKeyRecord();
    t.SetRangeCounts(0, 0);
    t.ApplyRange();
  }

  QTemporaryDir dir;
  QString path;
  TBTRVTable t;
};

}  // namespace

TEST_F(BTRVSearch, PartialKeysFillTheirSegments) {
  t.Open();
  uint8_t key[255];
  struct Case {
    uint16_t Op;
    const char* Hex;
  } cases[] = {
      {bGetEqual, "0a0000000000"},          {bGetGreaterOrEqual, "0a0000000000"},
      {bGetLessOrEqual, "0a000000ffff"},    {bGetLess, "0a000000ffff"},
      {bGetGreater, "0a0000000000"},
  };
  for (const Case& c : cases) {
    std::memset(key, 0xAA, sizeof key);
    EXPECT_EQ(t.FillKeyBuffer(key, {10}, c.Op, 0), 6);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(key), 6).toHex(), QByteArray(c.Hex)) << c.Op;
  }
  // A text for an integer segment is read as a number; one that is not leaves the fill.
  t.FillKeyBuffer(key, {QStringLiteral("12,6"), QStringLiteral("x")}, bGetEqual, 1);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(key), 6).toHex(), QByteArray("0d0000000000"));
  // A string segment is padded with blanks.
  t.SetIndexName(QStringLiteral("Name"));
  t.FillKeyBuffer(key, {QStringLiteral("Meier")}, bGetEqual, 0);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(key), 10), QByteArray("Meier     "));
  EXPECT_EQ(TBTRVTable::KeyFillByte(bGetLessOrEqual, {Descending}), 0x00);
  EXPECT_EQ(TBTRVTable::KeyFillByte(bGetEqual, {Descending}), 0xFF);
}

TEST_F(BTRVSearch, SearchesOnATwoSegmentKey) {
  t.Open();
  struct Case {
    const char* What;
    int Op;  // 0 equal, 1 greater or equal, 2 less or equal
    QVariantList Values;
    bool Found;
    int Konto, Lfd;
  } cases[] = {
      {"equal, second segment zero", 0, {10}, true, 10, 0},
      {"equal, no record with zero second segment", 0, {30}, false, 0, 0},
      {"greater or equal finds the first of the segment", 1, {30}, true, 30, 1},
      {"both values", 0, {30, 1}, true, 30, 1},
      {"less or equal finds the last of the segment", 2, {10}, true, 10, 2},
      {"less or equal, second value", 2, {20, 4}, true, 20, 0},
      {"text values", 0, {QStringLiteral("20"), QStringLiteral("5")}, true, 20, 5},
  };
  const uint16_t ops[] = {bGetEqual, bGetGreaterOrEqual, bGetLessOrEqual};
  // Each case by its values and again by the key bytes those values lay out.
  for (const bool byBuffer : {false, true})
    for (const Case& c : cases) {
      const std::string what = std::string(c.What) + (byBuffer ? " (key bytes)" : "");
      t.First();
      bool found = false;
      if (byBuffer) {
        uint8_t key[TBTRVTable::KeyBufferSize]{};
        const int length = t.FillKeyBuffer(key, c.Values, ops[c.Op], int(c.Values.size()) - 1);
        // Behind the given length the buffer is cleared, whatever the engine left there.
        std::memset(t.KeyBuffer(), 0x5A, TBTRVTable::KeyBufferSize);
        found = t.GetByKeyBuffer(ops[c.Op], key, length);
      } else {
        found = c.Op == 0   ? t.GetEqual(c.Values)
                : c.Op == 1 ? t.GetGreaterOrEqual(c.Values)
                            : t.GetLessOrEqual(c.Values);
      }
      EXPECT_EQ(found, c.Found) << what;
      if (c.Found) {
        EXPECT_EQ(Konto(), c.Konto) << what;
        EXPECT_EQ(Lfd(), c.Lfd) << what;
        // The dataset walks on from the found record.
        t.Next();
        if (!t.Eof()) {
          EXPECT_GT(Konto() * 100 + Lfd(), c.Konto * 100 + c.Lfd) << what;
        }
      } else {
        EXPECT_EQ(Konto(), 10) << "a failed search leaves the record: " << what;
      }
    }
  // A key of only its leading bytes: the rest of the key reads as zero.
  const int32_t thirty = 30;
  EXPECT_FALSE(t.GetByKeyBuffer(bGetEqual, reinterpret_cast<const uint8_t*>(&thirty), 4));
  EXPECT_TRUE(t.GetByKeyBuffer(bGetGreaterOrEqual, reinterpret_cast<const uint8_t*>(&thirty), 4));
  EXPECT_EQ(Konto(), 30);
  EXPECT_EQ(Lfd(), 1);
  t.SetIndexName(QStringLiteral("Name"));
  EXPECT_TRUE(t.GetEqual({QStringLiteral("Meier")}));
  EXPECT_EQ(Konto(), 10);
  EXPECT_FALSE(t.GetEqual({QStringLiteral("Meie")}));
}

TEST_F(BTRVSearch, KeyedSearchNeedsAnIndex) {
  t.SetIndexName(QString());
  t.Open();
  try {
    t.GetEqual({10});
    FAIL();
  } catch (const EBTRVException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TabAdr: IndexName not assigned(") + path + QStringLiteral(")."));
  }
}

TEST_F(BTRVSearch, RangesLimitEveryRead) {
  t.Open();
  using P = QPair<int, int>;
  struct Case {
    int From, To;
    bool Exclusive;
    QList<P> Expected;
  } cases[] = {
      {10, 10, false, {P(10, 0), P(10, 1), P(10, 2)}},
      {10, 10, true, {}},
      {10, 20, false, {P(10, 0), P(10, 1), P(10, 2), P(20, 0), P(20, 5)}},
      {10, 30, true, {P(20, 0), P(20, 5)}},
      {40, 50, false, {}},
  };
  for (const Case& c : cases) {
    t.SetKeyExclusive(c.Exclusive);
    SetRange(c.From, c.To);
    EXPECT_EQ(Walk(), c.Expected) << c.From << "-" << c.To << " " << c.Exclusive;
    QList<P> back;
    for (t.Last(); !t.Bof(); t.Prior()) back.prepend(qMakePair(Konto(), Lfd()));
    EXPECT_EQ(back, c.Expected) << "backwards " << c.From << "-" << c.To;
  }
  // A record outside the range is not reached by its bookmark.
  t.SetKeyExclusive(false);
  t.CancelRange();
  EXPECT_FALSE(t.RangeActive());
  ASSERT_TRUE(t.GetEqual({30, 1}));
  TBookmark outside = t.GetBookmark();
  SetRange(10, 10);
  try {
    t.GotoBookmark(outside);
    FAIL();
  } catch (const EBTRVException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TabAdr: Record not found."));
  }
  // Changing the key ends the range.
  t.SetIndexName(QStringLiteral("Name"));
  EXPECT_FALSE(t.RangeActive());
  EXPECT_EQ(Walk().size(), 6);
}

TEST_F(BTRVSearch, DetailFollowsItsMaster) {
  QString masterPath = dir.path() + QStringLiteral("/KZ_ADR_1.DAT");
  ASSERT_EQ(CreateDataFile(masterPath, 4, {{{1, 4, 0, 1}}}), 0);
  auto konto = [](int k) { return QByteArray(reinterpret_cast<const char*>(&k), 4); };
  ASSERT_EQ(InsertRecords(masterPath, {konto(10), konto(20), konto(40)}), 0);
  TBTRVTable master;
  master.SetName(QStringLiteral("TabMaster"));
  master.SetTableName(masterPath);
  master.BTRVFields().Add(QStringLiteral("Konto"), btInteger);
  master.IndexDefs().SetIndexNameByNumber(0, QStringLiteral("Konto"));
  master.SetIndexName(QStringLiteral("Konto"));
  TDataSource source(&master);
  master.Open();
  t.SetMasterSource(&source);
  t.SetMasterFields(QStringLiteral("Konto"));
  t.Open();
  using P = QPair<int, int>;
  EXPECT_EQ(Walk(), (QList<P>{P(10, 0), P(10, 1), P(10, 2)}));
  master.Next();
  EXPECT_EQ(Walk(), (QList<P>{P(20, 0), P(20, 5)}));
  t.SetKeyExclusive(true);
  EXPECT_TRUE(Walk().isEmpty());
  t.SetKeyExclusive(false);
  master.Next();
  EXPECT_TRUE(Walk().isEmpty());
  EXPECT_TRUE(t.Eof() && t.Bof());
  master.Close();  // the link is disabled: the whole file
  EXPECT_FALSE(t.RangeActive());
  EXPECT_EQ(Walk().size(), 6);
  // A link that leads back to the table is refused.
  TDataSource own(&t);
  try {
    master.SetMasterSource(&own);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Circular data link"));
  }
}

TEST_F(BTRVSearch, LocateAndLookup) {
  t.Open();
  // An index on the fields: a key search.
  EXPECT_TRUE(t.Locate(QStringLiteral("Konto;LfdNr"), QVariantList{20, 5}, {}));
  EXPECT_EQ(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Zander"));
  EXPECT_FALSE(t.Locate(QStringLiteral("konto;lfdnr"), QVariantList{20, 4}, {}));
  EXPECT_EQ(t.IndexName(), QStringLiteral("KontoLfd"));
  // No index: the walk in the order of the current key finds the first match in that order.
  struct Case {
    const char* Index;
    const char* Value;
    TLocateOptions Options;
    bool Found;
    int Konto, Lfd;
  } cases[] = {
      {"KontoLfd", "Koeln", {}, true, 10, 1},
      {"Name", "Koeln", {}, true, 20, 0},
      {"KontoLfd", "koeln", {}, false, 0, 0},
      {"KontoLfd", "koeln", {loCaseInsensitive}, true, 10, 1},
      {"KontoLfd", "Ess", {loPartialKey}, true, 20, 5},
      {"KontoLfd", "Ess", {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    t.SetIndexName(QString::fromLatin1(c.Index));
    t.First();
    EXPECT_EQ(t.Locate(QStringLiteral("Ort"), QString::fromLatin1(c.Value), c.Options), c.Found) << c.Value;
    EXPECT_EQ(t.IndexName(), QString::fromLatin1(c.Index));
    if (c.Found) {
      EXPECT_EQ(Konto(), c.Konto) << c.Value;
      EXPECT_EQ(Lfd(), c.Lfd) << c.Value;
    }
  }
  EXPECT_THROW(t.Locate(QStringLiteral("Strasse"), QStringLiteral("x"), {}), EDatabaseError);

  // Lookup answers without moving.
  t.SetIndexName(QStringLiteral("KontoLfd"));
  ASSERT_TRUE(t.GetEqual({10, 1}));
  EXPECT_EQ(t.Lookup(QStringLiteral("Konto;LfdNr"), QVariantList{20, 5}, QStringLiteral("Name")),
            QVariant(QStringLiteral("Zander")));
  EXPECT_EQ(t.Lookup(QStringLiteral("Ort"), QStringLiteral("Essen"), QStringLiteral("Konto;Name")),
            QVariant(QVariantList{20, QStringLiteral("Zander")}));
  EXPECT_FALSE(t.Lookup(QStringLiteral("Ort"), QStringLiteral("Berlin"), QStringLiteral("Name")).isValid());
  EXPECT_EQ(Konto(), 10);
  EXPECT_EQ(Lfd(), 1);
  t.Next();
  EXPECT_EQ(Lfd(), 2);
}

// A walk in the order of a key that the first locate field leads ends once a record lies
// beyond the wanted value; it never passes a match over.
TEST_F(BTRVSearch, LocateWalkEndsPastTheWantedValue) {
  t.Open();
  int visited = 0;
  t.OnFilterRecord = [&](TDataSet*, bool& accept) {
    ++visited;
    accept = true;
  };
  t.SetFilter(QStringLiteral("Konto > 0"));
  t.SetFiltered(true);
  struct Case {
    const char* Index;
    QVariantList Values;
    TLocateOptions Options;
    bool Found;
    int Visited;  // records the filter saw; a found one once more when the table moves to it
  } cases[] = {
      {"KontoLfd", {20, "Zander"}, {}, true, 6},   // past a non-match of the same Konto
      {"KontoLfd", {10, "Xaver"}, {}, false, 4},   // ends on 20/0
      {"KontoLfd", {15, "Meier"}, {}, false, 4},
      {"KontoLfd", {30, "Meier"}, {}, true, 7},
      {"KontoLfd", {40, "Meier"}, {}, false, 6},   // the end of data comes first
      {"KontoLfd", {"1", "Meier"}, {loPartialKey}, true, 2},  // a prefix: 10 matches
      {"KontoLfd", {"2", "Meier"}, {loPartialKey}, true, 5},  // no end: 20 after 10s
      {"KontoLfd", {"010", "Meier"}, {}, false, 6},  // no value's text: the whole walk
      {"Name", {10, "Xaver"}, {}, false, 6},       // the key does not begin with Konto
  };
  for (const Case& c : cases) {
    t.SetIndexName(QString::fromLatin1(c.Index));
    t.First();
    visited = 0;
    EXPECT_EQ(t.Locate(QStringLiteral("Konto;Name"), c.Values, c.Options), c.Found) << c.Values[0].toString().toStdString();
    EXPECT_EQ(visited, c.Visited) << c.Values[0].toString().toStdString() << " " << c.Index;
  }
  t.SetFiltered(false);
  t.OnFilterRecord = nullptr;
}
