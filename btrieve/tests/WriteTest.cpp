// Writing through the table: posting new and changed records, duplicate keys, record locks
// of another engine client and their release, and blob values across chunk boundaries.

#include "BTRVTables.h"
#include "DataFileMaker.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>

using namespace btrv;
using namespace btrvtest;

namespace {

constexpr int kWriteLength = 14;  // Konto int32 | Name string 10

QByteArray WriteRec(int konto, const char* name) {
  QByteArray r(kWriteLength, ' ');
  std::memcpy(r.data(), &konto, 4);
  std::memcpy(r.data() + 4, name, std::min<size_t>(std::strlen(name), 10));
  return r;
}

QByteArray Pattern(int size, int seed) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = char((i * 7 + seed) % 251 + 1);
  return b;
}

class BTRVWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EngineAvailable()) GTEST_SKIP() << "engine library not available";
    path = dir.path() + QStringLiteral("/KZ_ADR_1.DAT");
    ASSERT_EQ(CreateDataFile(path, kWriteLength, {{{1, 4, kfModifiable, 1}}}), 0);
    ASSERT_EQ(InsertRecords(path, {WriteRec(10, "Meier"), WriteRec(20, "Schulz"), WriteRec(30, "Albers")}), 0);
    Define(t);
  }
  void Define(TBTRVTable& x) {
    x.SetName(QStringLiteral("TabAdr"));
    x.SetTableName(path);
    x.BTRVFields().Add(QStringLiteral("Konto"), btInteger);
    x.BTRVFields().Add(QStringLiteral("Name"), btString, 10);
    x.IndexDefs().SetIndexNameByNumber(0, QStringLiteral("Konto"));
    x.SetIndexName(QStringLiteral("Konto"));
  }
  TField& F(TBTRVTable& x, const char* n) { return x.FieldByName(QString::fromLatin1(n)); }
  QStringList Names(TBTRVTable& x) {
    QStringList out;
    for (x.First(); !x.Eof(); x.Next()) out << F(x, "Name").AsString();
    return out;
  }

  QTemporaryDir dir;
  QString path;
  TBTRVTable t;
};

}  // namespace

TEST_F(BTRVWrite, InsertEditDeleteAndDuplicateKeys) {
  t.Open();
  t.Append();
  F(t, "Konto").SetAsInteger(15);
  F(t, "Name").SetAsString(QStringLiteral("Neu"));
  t.Post();
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(F(t, "Konto").AsInteger(), 15);
  EXPECT_EQ(t.RecordCount(), 4);
  t.Next();
  EXPECT_EQ(F(t, "Konto").AsInteger(), 20);

  // Duplicate key: the status message, the record stays in insert mode.
  t.Insert();
  F(t, "Konto").SetAsInteger(20);
  try {
    t.Post();
    FAIL();
  } catch (const EBTRVException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TabAdr (Status: 5 on ") + path + QStringLiteral(")"));
  }
  EXPECT_EQ(t.State(), dsInsert);
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 4);

  // Edit keeps the change; a changed key moves the record in key order.
  ASSERT_TRUE(t.GetEqual({30}));
  t.Edit();
  F(t, "Name").SetAsString(QStringLiteral("Berger"));
  F(t, "Konto").SetAsInteger(5);
  t.Post();
  EXPECT_EQ(Names(t), (QStringList{QStringLiteral("Berger"), QStringLiteral("Meier"), QStringLiteral("Neu"),
                                   QStringLiteral("Schulz")}));
  // A change to an existing key is refused the same way.
  ASSERT_TRUE(t.GetEqual({5}));
  t.Edit();
  F(t, "Konto").SetAsInteger(10);
  EXPECT_THROW(t.Post(), EBTRVException);
  EXPECT_EQ(t.State(), dsEdit);
  t.Cancel();

  // Deleting the last record after a forward walk shows the one before it.
  t.Last();
  t.Next();
  ASSERT_TRUE(t.Eof());
  t.Delete();
  EXPECT_EQ(F(t, "Name").AsString(), QStringLiteral("Neu"));
  EXPECT_EQ(t.RecordCount(), 3);
  t.First();
  t.Delete();  // the first: the next one follows
  EXPECT_EQ(F(t, "Name").AsString(), QStringLiteral("Meier"));
  t.Close();
  t.Open();
  EXPECT_EQ(Names(t), (QStringList{QStringLiteral("Meier"), QStringLiteral("Neu")}));
}

TEST_F(BTRVWrite, LockBiasFromTheFlags) {
  struct Case {
    TLockFlags Flags;
    TLockFlags Stored;
    int Bias;
  } cases[] = {
      {{tfSingleLock, tfMultiLock}, {tfMultiLock}, 400},
      {{tfSingleLock, tfWait}, {tfSingleLock, tfWait}, 100},
      {{tfSingleLock}, {tfSingleLock}, 200},
      {{tfMultiLock, tfWait}, {tfMultiLock, tfWait}, 300},
      {{tfWait}, {tfWait}, 0},
      {{}, {}, 0},
  };
  for (const Case& c : cases) {
    t.SetLockFlags(c.Flags);
    EXPECT_EQ(t.LockFlags(), c.Stored);
    EXPECT_EQ(t.LockBias(), c.Bias);
  }
}

TEST_F(BTRVWrite, RecordsLockedByAnotherClient) {
  TBTRVDatabase other(QStringLiteral("OtherClient"));
  TBTRVTable holder;
  Define(holder);
  holder.SetDatabase(&other);
  ASSERT_NE(std::memcmp(holder.ClientIdentity(), t.ClientIdentity(), 16), 0);
  holder.SetLockFlags({tfSingleLock});
  holder.Open();  // the first record (10) is read with a lock
  t.Open();

  // A locking read of the held record: 84 through the status check.
  t.SetLockFlags({tfSingleLock});
  try {
    t.First();
    FAIL();
  } catch (const EBTRVException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TabAdr (Status: 84 on ") + path + QStringLiteral(")"));
  }
  EXPECT_EQ(t.LastStatus(), 84);
  // The status hook may keep the exception back: the read fails all the same.
  int16_t seen = 0;
  t.OnStatusError = [&](TBTRVTable*, int16_t s, bool& raise) {
    seen = s;
    raise = false;
  };
  EXPECT_FALSE(t.GetEqual({10}));
  EXPECT_EQ(seen, 84);
  t.OnStatusError = nullptr;

  // A write to the held record fails and stays in edit mode.
  t.SetLockFlags({});
  ASSERT_TRUE(t.GetEqual({10}));
  t.Edit();
  F(t, "Name").SetAsString(QStringLiteral("Geaendert"));
  EXPECT_THROW(t.Post(), EBTRVException);
  EXPECT_EQ(t.LastStatus(), 84);
  EXPECT_EQ(t.State(), dsEdit);
  holder.UnlockRecords(false);  // single lock: key number 0, whatever the argument
  t.Post();
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_TRUE(t.GetEqual({10}));
  EXPECT_EQ(F(t, "Name").AsString(), QStringLiteral("Geaendert"));

  // Multiple locks: the current record alone, then all.
  holder.SetLockFlags({tfMultiLock});
  ASSERT_TRUE(holder.GetEqual({10}));
  ASSERT_TRUE(holder.GetEqual({20}));
  t.SetLockFlags({tfMultiLock});
  EXPECT_THROW(t.GetEqual({10}), EBTRVException);
  EXPECT_THROW(t.GetEqual({20}), EBTRVException);
  holder.UnlockRecords(true);  // 20, the current one
  EXPECT_TRUE(t.GetEqual({20}));
  EXPECT_THROW(t.GetEqual({10}), EBTRVException);
  holder.UnlockRecords(false);
  EXPECT_TRUE(t.GetEqual({10}));
  t.UnlockRecords(false);
}

namespace {

class BTRVBlob : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EngineAvailable()) GTEST_SKIP() << "engine library not available";
    ASSERT_TRUE(dir.isValid());
  }
  // A file made by the table itself: Nr (key) and a memo or note field.
  void Make(TBTRVTable& t, TBTRVDataType blobType, bool trueNull = false) {
    t.SetName(QStringLiteral("TabMemo"));
    t.SetTableName(dir.path() + QStringLiteral("/KZ_MEM_1.DAT"));
    t.BTRVFields().Add(QStringLiteral("Nr"), btInteger);
    if (trueNull) t.BTRVFields().Add(QStringLiteral("Flag"), btByte);
    TBTRVField& b = t.BTRVFields().Add(QStringLiteral("Text"), blobType, blobType == btNOTE ? 30000 : -1);
    if (trueNull) b.SetTrueNull(true);
    t.IndexDefs().AddSegment(QStringLiteral("Nr"), 0, {}, QStringLiteral("Nr"), 0, 0);
    t.SetIndexName(QStringLiteral("Nr"));
    ASSERT_TRUE(t.CreateTable());
    t.Open();
  }
  void Write(TBTRVTable& t, int nr, const QByteArray& value, bool insert) {
    if (insert) {
      t.Append();
      t.FieldByName(QStringLiteral("Nr")).SetAsInteger(nr);
    } else {
      ASSERT_TRUE(t.GetEqual({nr}));
      t.Edit();
    }
    auto s = t.CreateBlobStream(&t.FieldByName(QStringLiteral("Text")), bmWrite);
    s->SetSize(0);
    ASSERT_EQ(s->Write(value.constData(), value.size()), value.size());
    s.reset();
    t.Post();
  }
  QByteArray Read(TBTRVTable& t, int nr) {
    EXPECT_TRUE(t.GetEqual({nr}));
    auto s = t.CreateBlobStream(&t.FieldByName(QStringLiteral("Text")), bmRead);
    return s->ReadAll();
  }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(BTRVBlob, MemoRoundTripsAcrossChunkBoundaries) {
  TBTRVTable t;
  Make(t, btMemo);
  EXPECT_TRUE(t.FileFlags().Contains(VarRecs));  // made with VarRecs for the blob field
  // One call below 16384 bytes, pieces above; chunk reads of 16384 bytes.
  const int sizes[] = {0, 1, 100, 16000, 16371, 16372, 20000, 40000};
  int nr = 1;
  for (int size : sizes) Write(t, nr++, Pattern(size, size), true);
  nr = 1;
  for (int size : sizes) {
    EXPECT_EQ(Read(t, nr), Pattern(size, size)) << size;
    auto s = t.CreateBlobStream(&t.FieldByName(QStringLiteral("Text")), bmRead);
    EXPECT_EQ(s->Size(), size);
    ++nr;
  }
  // A changed record without blob streams keeps its stored value.
  ASSERT_TRUE(t.GetEqual({7}));
  t.Edit();
  t.FieldByName(QStringLiteral("Nr")).SetAsInteger(7);
  t.Post();
  EXPECT_EQ(Read(t, 7), Pattern(20000, 20000));
  // A shorter new value replaces a longer one (the record is cut), and back again.
  Write(t, 8, Pattern(50, 3), false);
  EXPECT_EQ(Read(t, 8), Pattern(50, 3));
  Write(t, 8, Pattern(30000, 4), false);
  EXPECT_EQ(Read(t, 8), Pattern(30000, 4));
  // Another record is read while the table stands elsewhere; partial reads and seeks.
  ASSERT_TRUE(t.GetEqual({8}));
  auto s = t.CreateBlobStream(&t.FieldByName(QStringLiteral("Text")), bmRead);
  EXPECT_EQ(s->Seek(0, 2), 30000);
  EXPECT_EQ(s->Seek(-5, 0), 0);
  EXPECT_EQ(s->Seek(29990, 0), 29990);
  char tail[20];
  EXPECT_EQ(s->Read(tail, 20), 10);
  EXPECT_EQ(QByteArray(tail, 10), Pattern(30000, 4).right(10));
  try {
    s->Seek(0, 7);
    FAIL();
  } catch (const EBTRVException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Wrong origin passed to TBTRVDirectBlobStream.Seek"));
  }
  t.Close();
  t.Open();
  EXPECT_EQ(Read(t, 6), Pattern(16372, 16372));
}

TEST_F(BTRVBlob, NoteFieldAndItsLimits) {
  TBTRVTable t;
  Make(t, btNOTE, true);
  const int sizes[] = {0, 40, 17000, 29996};
  int nr = 1;
  for (int size : sizes) Write(t, nr++, Pattern(size, size + 1), true);
  nr = 1;
  for (int size : sizes) EXPECT_EQ(Read(t, nr++), Pattern(size, size + 1)) << size;
  // The empty note of a new record: length 0 and the null indicator.
  ASSERT_TRUE(t.GetEqual({1}));
  EXPECT_TRUE(t.FieldByName(QStringLiteral("Text")).IsNull());
  ASSERT_TRUE(t.GetEqual({2}));
  EXPECT_FALSE(t.FieldByName(QStringLiteral("Text")).IsNull());
  // A note of size 30000 holds at most 29996 bytes.
  t.Edit();
  auto s = t.CreateBlobStream(&t.FieldByName(QStringLiteral("Text")), bmRead);
  try {
    dynamic_cast<TBTRVLVARStream&>(*s).SetSize(29997);
    FAIL();
  } catch (const EBTRVException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("BLOB can be at most 29996 bytes long"));
  }
  t.Cancel();
}

TEST_F(BTRVBlob, WritingNeedsEditModeAndLargeValuesSpill) {
  TBTRVTable t;
  Make(t, btMemo);
  TField* memo = &t.FieldByName(QStringLiteral("Text"));
  try {
    t.CreateBlobStream(memo, bmWrite);
    FAIL();
  } catch (const EBTRVException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TabMemo: Dataset not in Edit or insert Mode(") + t.TableName() +
                               QStringLiteral(")."));
  }
  t.Append();
  t.FieldByName(QStringLiteral("Nr")).SetAsInteger(1);
  auto s = t.CreateBlobStream(memo, bmWrite);
  QByteArray big = Pattern(1048576, 9);
  s->Write(big.constData(), big.size());
  ASSERT_NE(t.BlobEntry(memo, false), nullptr);
  EXPECT_NE(dynamic_cast<TMemoryStream*>(t.BlobEntry(memo, false)->Content.get()), nullptr);
  s->Write("x", 1);  // the 1 048 577th byte
  auto* file = dynamic_cast<TTemporaryStream*>(t.BlobEntry(memo, false)->Content.get());
  ASSERT_NE(file, nullptr);
  QString name = file->FileName();
  EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("BTR")));
  EXPECT_TRUE(QFileInfo::exists(name));
  EXPECT_EQ(s->Size(), 1048577);
  s.reset();
  t.Post();
  EXPECT_FALSE(QFileInfo::exists(name));
  EXPECT_EQ(t.BlobEntryCount(), 0);
  EXPECT_EQ(Read(t, 1), big + "x");
  // Read-write loads the stored value; cancel drops the new one.
  t.Edit();
  auto rw = t.CreateBlobStream(memo, bmReadWrite);
  EXPECT_EQ(rw->Size(), 1048577);
  rw->SetSize(3);
  rw.reset();
  t.Cancel();
  EXPECT_EQ(t.BlobEntryCount(), 0);
  EXPECT_EQ(Read(t, 1).size(), 1048577);
}

// The libraries' blob stream: the whole content in memory, handed to the table when freed.
TEST_F(BTRVBlob, LibrariesStreamHoldsTheWholeContent) {
  SetBtrvLibrariesRevision(true);
  struct TReset {
    ~TReset() {
      SetBtrvLibrariesRevision(false);
      SetBtrvMessageHandler(nullptr);
    }
  } reset;
  for (TBTRVDataType type : {btMemo, btNOTE}) {
    QTemporaryDir own;
    TBTRVTable t;
    t.SetName(QStringLiteral("TabMemo"));
    t.SetTableName(own.path() + QStringLiteral("/KZ_MEM_1.DAT"));
    t.BTRVFields().Add(QStringLiteral("Nr"), btInteger);
    t.BTRVFields().Add(QStringLiteral("Text"), type, type == btNOTE ? 30000 : -1);
    t.IndexDefs().AddSegment(QStringLiteral("Nr"), 0, {}, QStringLiteral("Nr"), 0, 0);
    t.SetIndexName(QStringLiteral("Nr"));
    ASSERT_TRUE(t.CreateTable());
    t.Open();
    TField* memo = &t.FieldByName(QStringLiteral("Text"));
    const QByteArray value = Pattern(20000, 5);  // more than one chunk
    Write(t, 1, value, true);
    EXPECT_EQ(Read(t, 1), value) << type;
    ASSERT_TRUE(t.GetEqual({1}));
    auto r = t.CreateBlobStream(memo, bmRead);
    ASSERT_NE(dynamic_cast<TBTRVStream*>(r.get()), nullptr);
    EXPECT_EQ(r->Size(), 20000);
    EXPECT_EQ(r->Seek(0, 7), 20000);  // no origin message: any other origin counts from the end

    // Read-write starts with the stored content; the change reaches the file at the post.
    t.Edit();
    auto rw = t.CreateBlobStream(memo, bmReadWrite);
    EXPECT_EQ(rw->Size(), 20000);
    rw->Seek(0, 2);
    rw->Write("tail", 4);
    rw.reset();
    t.Post();
    EXPECT_EQ(Read(t, 1), value + "tail");

    // Posting while a write stream is still open keeps the stored value; the late hand-over
    // finds no entry and says so.
    QStringList messages;
    SetBtrvMessageHandler([&](const QString&, const QString& text) { messages << text; });
    t.Edit();
    auto late = t.CreateBlobStream(memo, bmWrite);
    EXPECT_EQ(late->Size(), 0);  // writing alone starts empty
    late->Write("x", 1);
    t.Post();
    EXPECT_EQ(Read(t, 1), value + "tail");
    try {
      dynamic_cast<TBTRVStream&>(*late).HandOver();
      FAIL();
    } catch (const EBTRVException& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("TBTRVStream.Destroy: ups"));
    }
    late.reset();  // handed over already: no second message
    EXPECT_TRUE(messages.isEmpty());
    t.Edit();
    late = t.CreateBlobStream(memo, bmWrite);
    t.Cancel();
    late.reset();
    EXPECT_EQ(messages, QStringList{QStringLiteral("TBTRVStream.Destroy: ups")});
    EXPECT_EQ(Read(t, 1), value + "tail");
  }
}
