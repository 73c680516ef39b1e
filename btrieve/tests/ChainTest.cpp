// The record chain: walking, inserting at an anchor, deleting, moving and renumbering, and
// a change that fails in the middle, which must leave the chain as it was.

#include "BTRVAPI32.h"
#include "BTRVDatabase.h"
#include "BTRVTables.h"
#include "DataFileMaker.h"
#include "FakeEngine.h"
#include "btrapi.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstring>

using namespace btrv;
using namespace btrvtest;

namespace {

// KZ | VOR | SELBST | NAECHST | ID int16 | Parent int16 | Text string 10
constexpr int kChainLength = 27;

class BTRVChain : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EngineAvailable()) GTEST_SKIP() << "engine library not available";
    path = dir.path() + QStringLiteral("/KZ_POS_1.DAT");
    ASSERT_EQ(CreateDataFile(path, kChainLength, {}), 0);
    Define(t);
    t.SetKettung(true);
    t.OnRecordOK = [](bool& ok, TBTRVTable*) { ok = true; };
    t.OnFirstOfsChanged = [this](int ofs) { events << QStringLiteral("F%1").arg(ofs); };
    t.OnLastOfsChanged = [this](int ofs) { events << QStringLiteral("L%1").arg(ofs); };
    t.Open();
  }
  void Define(TBTRVTable& x) {
    x.SetName(QStringLiteral("TabPos"));
    x.SetTableName(path);
    TBTRVFields& f = x.BTRVFields();
    f.Add(QStringLiteral("KZ"), btString, 1);
    f.Add(QStringLiteral("Vor"), btInteger);
    f.Add(QStringLiteral("Selbst"), btInteger);
    f.Add(QStringLiteral("Naechst"), btInteger);
    f.Add(QStringLiteral("ID"), btSmallInt);
    f.Add(QStringLiteral("Parent"), btSmallInt);
    f.Add(QStringLiteral("Text"), btString, 10);
  }
  TField& F(const char* n) { return t.FieldByName(QString::fromLatin1(n)); }
  // Appends after the record last read; returns its position.
  uint32_t Add(const char* kz, const char* text) {
    t.Append();
    F("KZ").SetAsString(QString::fromLatin1(kz));
    F("Text").SetAsString(QString::fromLatin1(text));
    t.Post();
    return uint32_t(F("Selbst").AsInteger());
  }
  QStringList Walk() {
    QStringList out;
    for (t.First(); !t.Eof(); t.Next()) out << F("Text").AsString();
    return out;
  }
  QStringList WalkBack() {
    QStringList out;
    for (t.Last(); !t.Bof(); t.Prior()) out.prepend(F("Text").AsString());
    return out;
  }
  // The three-record fixture chain a -> b -> c.
  void MakeChain() {
    p[0] = Add("P", "a");
    p[1] = Add("P", "b");
    p[2] = Add("P", "c");
    ASSERT_EQ(Walk(), (QStringList{"a", "b", "c"}));
    events.clear();
  }

  QTemporaryDir dir;
  QString path;
  TBTRVTable t;
  QStringList events;
  uint32_t p[3] = {};
};

}  // namespace

TEST_F(BTRVChain, EmptyChainAndBuildingIt) {
  EXPECT_TRUE(t.Eof() && t.Bof());  // FirstOFS 0: nothing to walk
  uint32_t a = Add("P", "a");
  EXPECT_EQ(t.FirstOFS(), a);
  EXPECT_EQ(t.LastOFS(), a);
  EXPECT_EQ(events, (QStringList{QStringLiteral("L%1").arg(a), QStringLiteral("F%1").arg(a)}));
  uint32_t b = Add("P", "b");
  EXPECT_EQ(t.LastOFS(), b);
  EXPECT_EQ(Walk(), (QStringList{"a", "b"}));
  EXPECT_EQ(WalkBack(), (QStringList{"a", "b"}));
  EXPECT_EQ(F("Vor").AsInteger(), 0);
  EXPECT_EQ(uint32_t(F("Naechst").AsInteger()), b);

  // A record refused by OnRecordOK is not inserted.
  t.OnRecordOK = nullptr;
  t.Append();
  F("Text").SetAsString(QStringLiteral("x"));
  t.Post();
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(Walk(), (QStringList{"a", "b"}));

  // A table whose owner knows no first record shows nothing of the file.
  TBTRVTable other;
  Define(other);
  other.SetKettung(true);
  other.Open();
  EXPECT_TRUE(other.Eof());
  other.SetFirstOFS(a);  // with the first position it finds the last by walking
  other.First();
  other.Last();
  EXPECT_EQ(other.FieldByName(QStringLiteral("Text")).AsString(), QStringLiteral("b"));
  EXPECT_EQ(other.LastOFS(), b);
}

TEST_F(BTRVChain, InsertAtTheAnchor) {
  MakeChain();
  struct Case {
    int Anchor;
    QStringList Expected;
    bool NewLast;
  } cases[] = {
      {1, {"a", "n", "b", "c"}, false},  // inside: before the anchor
      {2, {"a", "n", "b", "c", "n"}, true},  // last: after it
      {0, {"n", "a", "n", "b", "c", "n"}, false},  // first: before it, becomes first
  };
  for (const Case& c : cases) {
    t.GotoPosition(p[c.Anchor]);  // the anchor is the record last read
    uint32_t n = Add("P", "n");
    EXPECT_EQ(Walk(), c.Expected) << c.Anchor;
    EXPECT_EQ(WalkBack(), c.Expected) << c.Anchor;
    if (c.NewLast) {
      EXPECT_EQ(t.LastOFS(), n);
    }
    if (c.Anchor == 0) {
      EXPECT_EQ(t.FirstOFS(), n);
    }
  }
}

TEST_F(BTRVChain, DeleteRelinksTheNeighbours) {
  MakeChain();
  t.GotoPosition(p[1]);
  t.Delete();
  EXPECT_EQ(Walk(), (QStringList{"a", "c"}));
  EXPECT_EQ(WalkBack(), (QStringList{"a", "c"}));
  t.GotoPosition(p[0]);
  t.Delete();
  EXPECT_EQ(t.FirstOFS(), p[2]);
  EXPECT_EQ(events, QStringList{QStringLiteral("F%1").arg(p[2])});
  events.clear();
  t.GotoPosition(p[2]);
  t.Delete();  // the only record: both ends become 0
  EXPECT_EQ(t.FirstOFS(), 0u);
  EXPECT_EQ(t.LastOFS(), 0u);
  EXPECT_EQ(events, (QStringList{"F0", "L0"}));
  EXPECT_TRUE(Walk().isEmpty());
}

TEST_F(BTRVChain, MoveWithinTheChain) {
  MakeChain();
  t.KettungMove(p[2], p[0]);  // c before a
  EXPECT_EQ(t.LastStatus(), 0);
  EXPECT_EQ(Walk(), (QStringList{"c", "a", "b"}));
  EXPECT_EQ(WalkBack(), (QStringList{"c", "a", "b"}));
  EXPECT_EQ(t.FirstOFS(), p[2]);
  EXPECT_EQ(t.LastOFS(), p[1]);
  EXPECT_TRUE(events.contains(QStringLiteral("F%1").arg(p[2])));
  EXPECT_TRUE(events.contains(QStringLiteral("L%1").arg(p[1])));
  events.clear();
  t.KettungMove(p[2], p[0]);  // already directly before: nothing changes
  t.KettungMove(p[1], p[1]);
  t.KettungMove(0, p[1]);
  EXPECT_EQ(Walk(), (QStringList{"c", "a", "b"}));
  EXPECT_TRUE(events.isEmpty());
  t.KettungMove(p[0], p[2]);  // from the middle to the front
  EXPECT_EQ(Walk(), (QStringList{"a", "c", "b"}));
  EXPECT_EQ(t.FirstOFS(), p[0]);
}

TEST_F(BTRVChain, FailedStepLeavesTheChainIntact) {
  MakeChain();
  // Another client holds a lock on a: the move of c before a updates b, then fails on a.
  TBTRVDatabase other(QStringLiteral("OtherClient"));
  TBTRVTable holder;
  Define(holder);
  holder.SetDatabase(&other);
  holder.SetLockFlags({tfSingleLock});
  holder.Open();
  ASSERT_TRUE(holder.GotoPosition(p[0]));
  t.KettungMove(p[2], p[0]);
  EXPECT_EQ(t.LastStatus(), 84);  // kept, not raised
  EXPECT_EQ(Walk(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(WalkBack(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(t.FirstOFS(), p[0]);
  EXPECT_EQ(t.LastOFS(), p[2]);
  EXPECT_TRUE(events.isEmpty());

  // An insert whose relinking fails is taken back whole.
  t.GotoPosition(p[1]);  // anchor b: the new record goes between a and b
  t.Append();
  F("Text").SetAsString(QStringLiteral("n"));
  EXPECT_THROW(t.Post(), EBTRVException);
  EXPECT_EQ(t.State(), dsInsert);
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(Walk(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(WalkBack(), (QStringList{"a", "b", "c"}));

  // A delete whose relinking fails keeps the record.
  t.GotoPosition(p[1]);
  EXPECT_THROW(t.Delete(), EBTRVException);
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(Walk(), (QStringList{"a", "b", "c"}));

  holder.UnlockRecords(false);
  t.KettungMove(p[2], p[0]);
  EXPECT_EQ(Walk(), (QStringList{"c", "a", "b"}));
}

namespace {

// The table layer's calls pass through the binding tests' stand-in library to the real engine,
// and Begin Transaction answers the chosen status; the binding is restored afterwards.
class TRefusedBegin {
 public:
  explicit TRefusedBegin(int16_t status) {
    const QString fake = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                         QStringLiteral("/libbtrieve_fake_wbtrv32.so");
    if (!QFileInfo::exists(fake)) return;
    UnloadBtrieve();
    SetBtrieveLibraryFileName(fake);
    if (LoadBtrieve() != 0) return;
    FHandle = dlopen(QFile::encodeName(fake).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!FHandle) return;
    *static_cast<TFakeForwardCall*>(dlsym(FHandle, "FakeForwardCall")) = &BTRCALL;
    *static_cast<TFakeForwardCallId*>(dlsym(FHandle, "FakeForwardCallId")) = &BTRCALLID;
    *static_cast<int16_t*>(dlsym(FHandle, "FakeBeginStatus")) = status;
  }
  ~TRefusedBegin() {
    if (FHandle) dlclose(FHandle);
    UnloadBtrieve();
    SetBtrieveLibraryFileName({});
  }
  bool Active() const { return FHandle != nullptr; }

 private:
  void* FHandle = nullptr;
};

}  // namespace

TEST_F(BTRVChain, ARefusedBracketMakesNoChange) {
  MakeChain();
  const uint32_t first = t.FirstOFS(), last = t.LastOFS();
  TRefusedBegin refused(85);
  ASSERT_TRUE(refused.Active());

  t.GotoPosition(p[1]);
  t.Append();
  F("Text").SetAsString(QStringLiteral("n"));
  EXPECT_THROW(t.Post(), EBTRVException);
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 3);

  t.GotoPosition(p[1]);
  EXPECT_THROW(t.Delete(), EBTRVException);
  EXPECT_EQ(t.RecordCount(), 3);

  t.KettungMove(p[2], p[0]);
  EXPECT_EQ(t.LastStatus(), 85);

  EXPECT_EQ(Walk(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(WalkBack(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(t.FirstOFS(), first);
  EXPECT_EQ(t.LastOFS(), last);
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(BTRVChain, InsideTheCallersTransactionTheCallerDecides) {
  MakeChain();
  TBTRVDatabase& db = DefaultDatabase();
  // Begin answers 37 inside the caller's transaction: the change goes on in that bracket.
  ASSERT_EQ(db.StartTransaction(), 0);
  t.GotoPosition(p[1]);
  t.Delete();
  EXPECT_EQ(Walk(), (QStringList{"a", "c"}));
  ASSERT_EQ(db.AbortTransaction(), 0);
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(Walk(), (QStringList{"a", "b", "c"}));

  ASSERT_EQ(db.StartTransaction(), 0);
  t.KettungMove(p[2], p[0]);
  EXPECT_EQ(t.LastStatus(), 0);
  ASSERT_EQ(db.EndTransaction(), 0);
  EXPECT_EQ(Walk(), (QStringList{"c", "a", "b"}));
}

TEST_F(BTRVChain, RenumberingGivesIdsAndParents) {
  const char* kinds[] = {"A", "L", "P", "T", "P", "L", "Z"};
  for (const char* k : kinds) Add(k, k);
  EXPECT_EQ(t.RenumberKettung(), 7);
  QList<int> ids, parents;
  for (t.First(); !t.Eof(); t.Next()) {
    ids << F("ID").AsInteger();
    parents << F("Parent").AsInteger();
  }
  EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(parents, (QList<int>{0, 0, 2, 2, 4, 0, 6}));
  EXPECT_EQ(t.State(), dsBrowse);
  // Without ID and Parent fields nothing is renumbered.
  TBTRVTable plain;
  plain.SetName(QStringLiteral("TabPlain"));
  plain.SetTableName(path);
  plain.BTRVFields().Add(QStringLiteral("KZ"), btString, 1);
  plain.SetKettung(true);
  plain.SetFirstOFS(t.FirstOFS());
  plain.Open();
  EXPECT_EQ(plain.RenumberKettung(), 7);
}

TEST_F(BTRVChain, RenumberingEndsWhereTheChainPointsBack) {
  MakeChain();
  // c's Naechst written back to a through a plain view of the file: a -> b -> c -> a.
  TBTRVTable raw;
  Define(raw);
  raw.Open();
  raw.GotoPosition(p[2]);
  raw.Edit();
  raw.FieldByName(QStringLiteral("Naechst")).SetAsInteger(int(p[0]));
  raw.Post();
  raw.Close();
  t.Close();
  t.Open();
  EXPECT_EQ(t.RenumberKettung(), 3);
  EXPECT_EQ(t.LastStatus(), 0);
  QList<int> ids;
  for (uint32_t position : p) {
    t.GotoPosition(position);
    ids << F("ID").AsInteger();
  }
  EXPECT_EQ(ids, (QList<int>{1, 2, 3}));
}

namespace {

// The libraries' explicit chain operations; there a plain Post leaves the chain alone.
class BTRVChainOps : public BTRVChain {
 protected:
  void SetUp() override {
    SetBtrvLibrariesRevision(true);
    BTRVChain::SetUp();
    t.AfterInsertKettung = [this](int ofs) { events << QStringLiteral("I%1").arg(ofs); };
    t.AfterDeleteKettung = [this](int ofs) { events << QStringLiteral("D%1").arg(ofs); };
  }
  void TearDown() override { SetBtrvLibrariesRevision(false); }
  // Begins a new record on the anchor and inserts it with InsertKettung.
  uint32_t InsertAt(uint32_t anchor, TBTRVInsertTyp art, const char* text) {
    if (anchor) {
      EXPECT_TRUE(t.GotoPosition(anchor));
    }
    t.SetInsertKettungArt(art);
    t.Append();
    F("KZ").SetAsString(QStringLiteral("P"));
    F("Text").SetAsString(QString::fromLatin1(text));
    EXPECT_EQ(t.InsertKettung(), 0);
    return uint32_t(F("Selbst").AsInteger());
  }
  void MakeOpsChain() {
    p[0] = InsertAt(0, iNext, "a");
    p[1] = InsertAt(p[0], iNext, "b");
    p[2] = InsertAt(p[1], iNext, "c");
    ASSERT_EQ(Walk(), (QStringList{"a", "b", "c"}));
    events.clear();
  }
};

}  // namespace

TEST_F(BTRVChainOps, InsertBeforeOrAfterTheAnchor) {
  p[0] = InsertAt(0, iNext, "a");
  EXPECT_EQ(events, (QStringList{QStringLiteral("L%1").arg(p[0]), QStringLiteral("F%1").arg(p[0]),
                                 QStringLiteral("I%1").arg(p[0])}));
  p[1] = InsertAt(p[0], iNext, "b");
  p[2] = InsertAt(p[1], iNext, "c");
  EXPECT_EQ(Walk(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(t.LastOFS(), p[2]);
  struct Case {
    int Anchor;
    TBTRVInsertTyp Art;
    QStringList Expected;
  } cases[] = {
      {1, iPrior, {"a", "n", "b", "c"}},   // inside, before
      {1, iNext, {"a", "n", "b", "n", "c"}},  // inside, after
      {0, iPrior, {"n", "a", "n", "b", "n", "c"}},  // before the first: new first
      {2, iNext, {"n", "a", "n", "b", "n", "c", "n"}},  // after the last: new last
  };
  for (const Case& c : cases) {
    events.clear();
    uint32_t n = InsertAt(p[c.Anchor], c.Art, "n");
    EXPECT_EQ(Walk(), c.Expected) << c.Anchor << c.Art;
    EXPECT_EQ(WalkBack(), c.Expected) << c.Anchor << c.Art;
    EXPECT_TRUE(events.contains(QStringLiteral("I%1").arg(n)));
    if (c.Anchor == 0) {
      EXPECT_EQ(t.FirstOFS(), n);
    }
    if (c.Anchor == 2) {
      EXPECT_EQ(t.LastOFS(), n);
    }
  }
  // The header is written through the fields of the new record.
  ASSERT_TRUE(t.GotoPosition(p[1]));
  EXPECT_EQ(uint32_t(F("Selbst").AsInteger()), p[1]);

  // A plain Post in this revision leaves the chain as it is.
  t.Append();
  F("Text").SetAsString(QStringLiteral("x"));
  t.Post();
  EXPECT_EQ(Walk().size(), 7);
  // Refused by OnRecordOK: nothing is inserted, no event.
  events.clear();
  t.OnRecordOK = nullptr;
  t.Append();
  F("Text").SetAsString(QStringLiteral("y"));
  t.InsertKettung();
  EXPECT_EQ(t.RecordCount(), 8);
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(BTRVChainOps, DeleteRelinksAndTellsThePosition) {
  MakeOpsChain();
  ASSERT_TRUE(t.GotoPosition(p[1]));
  EXPECT_EQ(t.DeleteKettung(), 0);
  EXPECT_EQ(Walk(), (QStringList{"a", "c"}));
  EXPECT_EQ(WalkBack(), (QStringList{"a", "c"}));
  EXPECT_EQ(events, QStringList{QStringLiteral("D%1").arg(p[1])});
  ASSERT_TRUE(t.GotoPosition(p[0]));
  EXPECT_EQ(t.DeleteKettung(), 0);
  ASSERT_TRUE(t.GotoPosition(p[2]));
  events.clear();
  EXPECT_EQ(t.DeleteKettung(), 0);
  EXPECT_EQ(events, (QStringList{"F0", "L0", QStringLiteral("D%1").arg(p[2])}));
  EXPECT_TRUE(Walk().isEmpty());
}

TEST_F(BTRVChainOps, FailedStepLeavesTheChainIntact) {
  MakeOpsChain();
  // Another client locks a: inserting after a writes the new record, then fails on a.
  TBTRVDatabase other(QStringLiteral("OtherClient"));
  TBTRVTable holder;
  Define(holder);
  holder.SetDatabase(&other);
  holder.SetLockFlags({tfSingleLock});
  holder.Open();
  ASSERT_TRUE(holder.GotoPosition(p[0]));

  ASSERT_TRUE(t.GotoPosition(p[0]));
  t.SetInsertKettungArt(iNext);
  t.Append();
  F("KZ").SetAsString(QStringLiteral("P"));
  F("Text").SetAsString(QStringLiteral("n"));
  EXPECT_THROW(t.InsertKettung(), EBTRVException);
  EXPECT_EQ(t.State(), dsInsert);  // the new record is kept for another try
  EXPECT_EQ(F("Text").AsString(), QStringLiteral("n"));
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(Walk(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(WalkBack(), (QStringList{"a", "b", "c"}));
  EXPECT_TRUE(events.isEmpty());

  // Deleting b fails on its locked neighbour a: b stays, linked as before.
  ASSERT_TRUE(t.GotoPosition(p[1]));
  EXPECT_THROW(t.DeleteKettung(), EBTRVException);
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(Walk(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(t.FirstOFS(), p[0]);
  EXPECT_EQ(t.LastOFS(), p[2]);
  EXPECT_TRUE(events.isEmpty());

  // With the status hook keeping the failure back, the status is the result.
  t.OnStatusError = [](TBTRVTable*, int16_t, bool& raise) { raise = false; };
  ASSERT_TRUE(t.GotoPosition(p[1]));
  EXPECT_EQ(t.DeleteKettung(), 84);
  EXPECT_EQ(t.RecordCount(), 3);
  t.OnStatusError = nullptr;

  holder.UnlockRecords(false);
  ASSERT_TRUE(t.GotoPosition(p[1]));
  EXPECT_EQ(t.DeleteKettung(), 0);
  EXPECT_EQ(Walk(), (QStringList{"a", "c"}));
}
