// The run-time binding of the engine library: loading, retry after a failed load,
// null checks and argument handling, against a recording stand-in library.

#include "BTRVAPI32.h"
#include "BTRVDatabase.h"
#include "BTRVTables.h"
#ifdef SERVALO_HAVE_WBTRV32
#include "BTRVI.h"
#endif

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QStringList>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "FakeEngine.h"

using namespace btrv;

namespace {

// Directory of the running test program with its closing slash, for example "/a/b/" for
// "/a/b/test". readlink writes no terminating zero, so the string is built from the returned
// count. If the link cannot be read, the text is empty, rfind gives npos, npos + 1 wraps to 0 and
// the result is empty.
std::string BinDir() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string s(path, size_t(n > 0 ? n : 0));
  return s.substr(0, s.rfind('/') + 1);
}

// Gives each test an unloaded binding at the start and at the end, so that loading is part of what
// a test exercises. Tests that need answers call UseFake first and ReleaseFake last.
class BTRVBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    UnloadBtrieve();
    fakePath = QString::fromStdString(BinDir() + "libbtrieve_fake_wbtrv32.so");
    ASSERT_TRUE(QFileInfo::exists(fakePath)) << fakePath.toStdString();
  }
  void TearDown() override {
    UnloadBtrieve();
    SetBtrieveLibraryFileName({});
  }
  // The stand-in's own globals, through a handle of our own on the same library.
  void UseFake() {
    SetBtrieveLibraryFileName(fakePath);
    ASSERT_EQ(LoadBtrieve(), 0);
    // RTLD_NOLOAD only yields a handle if LoadBtrieve has already mapped this library, so the
    // symbols looked up below are the very globals that the binding's calls change.
    handle = dlopen(fakePath.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    last = static_cast<TFakeCall*>(dlsym(handle, "FakeLast"));
    returnLength = static_cast<uint16_t*>(dlsym(handle, "FakeReturnLength"));
    returnStatus = static_cast<int16_t*>(dlsym(handle, "FakeReturnStatus"));
    script = static_cast<TFakeAnswer*>(dlsym(handle, "FakeScript"));
    scriptLength = static_cast<int*>(dlsym(handle, "FakeScriptLength"));
    scriptNext = static_cast<int*>(dlsym(handle, "FakeScriptNext"));
    ASSERT_TRUE(last && returnLength && returnStatus && script && scriptLength && scriptNext);
    *scriptLength = *scriptNext = 0;
    // The counters start at zero for each test, because the tests compare last->Calls with
    // absolute numbers.
    std::memset(last, 0, sizeof(TFakeCall));
    *returnStatus = 0;
  }
  // Gives back the reference taken by dlopen in UseFake. The pointers fetched with dlsym point
  // into the library and must not be used afterwards, since TearDown's unload may unmap it.
  void ReleaseFake() {
    if (handle) dlclose(handle);
    handle = nullptr;
  }

  QString fakePath;
  void* handle = nullptr;
  TFakeCall* last = nullptr;
  uint16_t* returnLength = nullptr;
  int16_t* returnStatus = nullptr;
  TFakeAnswer* script = nullptr;
  int* scriptLength = nullptr;
  int* scriptNext = nullptr;
  // Queues the answer to one coming engine call and returns its slot. Slots are numbered from 0 in
  // the order of the Answer calls, and after the call the same slot shows what the engine was
  // asked (SeenOp, SeenSignature). The data must fit into the slot's Data.
  TFakeAnswer& Answer(int16_t status, const QByteArray& data = {}) {
    TFakeAnswer& a = script[(*scriptLength)++];
    std::memset(&a, 0, sizeof(a));
    a.Status = status;
    a.Length = uint16_t(data.size());
    std::memcpy(a.Data, data.constData(), data.size());
    return a;
  }
  uint8_t pos[128] = {};
  uint8_t data[400] = {};
  // Its size of 255 is also the key length that ArgumentsReachTheEngine expects the engine to be
  // given.
  uint8_t key[255] = {};
};

}  // namespace

TEST_F(BTRVBinding, MissingLibraryGivesStatus20AndIsTriedAgain) {
  SetBtrieveLibraryFileName(QStringLiteral("/nonexistent/libwbtrv32.so"));
  uint16_t len = 10;
  EXPECT_EQ(CallBtrieve(26, pos, data, 0, key, len), 20);
  EXPECT_EQ(CallBtrieveID(26, pos, data, nullptr, 0, key, len), 20);
  EXPECT_FALSE(BtrieveLoaded());
  // A failed load leaves the caller's length as it was.
  EXPECT_EQ(len, 10);
  // The next call loads again: now the library is there.
  UseFake();
  EXPECT_EQ(CallBtrieve(26, pos, data, 0, key, len), 0);
  EXPECT_EQ(last->Calls, 1);
  ReleaseFake();
}

TEST_F(BTRVBinding, LibraryWithoutEntriesIsNotLoadable) {
  // A shared library that lacks the call entries (libdl itself) is as good as none.
  SetBtrieveLibraryFileName(QStringLiteral("libm.so.6"));
  uint16_t len = 0;
  EXPECT_EQ(CallBtrieve(26, pos, data, 0, key, len), 20);
  EXPECT_FALSE(BtrieveLoaded());
}

// Key, position block and data are each null once. The count of 0 calls shows that status 1 comes
// from the binding itself and not from the library.
TEST_F(BTRVBinding, NullBuffersGiveStatus1WithoutCall) {
  UseFake();
  uint16_t len = 5;
  EXPECT_EQ(CallBtrieve(6, pos, data, 0, nullptr, len), 1);
  EXPECT_EQ(CallBtrieve(6, nullptr, data, 0, key, len), 1);
  EXPECT_EQ(CallBtrieveID(6, pos, nullptr, pos, 0, key, len), 1);
  EXPECT_EQ(last->Calls, 0);
  ReleaseFake();
}

TEST_F(BTRVBinding, ArgumentsReachTheEngine) {
  UseFake();
  *returnLength = 123;
  *returnStatus = 9;
  uint16_t len = 300;
  EXPECT_EQ(CallBtrieve(6, pos, data, -1, key, len), 9);
  EXPECT_EQ(last->DataLen, 300);
  // The length is passed both ways: 300 goes in as the buffer size and 123 comes back in the same
  // variable.
  EXPECT_EQ(len, 123);  // the engine's returned length
  EXPECT_EQ(last->KeyLen, 255);
  EXPECT_EQ(uint8_t(last->KeyNum), 255);  // key number -1 as the byte 255
  EXPECT_FALSE(last->WithId);

  TBTRVDatabase db(QStringLiteral("Db"));
  len = 4;
  // The status set above still holds, so the call with a client identity gives 9 as well.
  EXPECT_EQ(CallBtrieveID(12, pos, data, db.ClientIdentity(), 3, key, len), 9);
  EXPECT_TRUE(last->WithId);
  EXPECT_EQ(last->ClientId, db.ClientIdentity());
  EXPECT_EQ(last->KeyNum, 3);
  EXPECT_EQ(last->Op, 12);
  ReleaseFake();
}

TEST_F(BTRVBinding, EndOfProgramStopsTheEngine) {
  UseFake();
  FinalizeBTRVTables();
  EXPECT_EQ(last->Op, 25);
  EXPECT_FALSE(last->WithId);
  ReleaseFake();
}

TEST(BTRVClientIdentity, LayoutAndNumbers) {
  TBTRVDatabase& def = DefaultDatabase();
  EXPECT_EQ(def.ClientID(), 0);
  TBTRVDatabase a(QStringLiteral("A"));
  TBTRVDatabase b(QStringLiteral("B"));
  EXPECT_EQ(a.ClientID(), 1);
  EXPECT_EQ(b.ClientID(), 2);
  b.SetClientApp(QStringLiteral("x"));
  // The application code has two characters: a single "x" is filled up with "A", and the digit in
  // "1B" is replaced by "A".
  EXPECT_EQ(b.ClientApp(), QStringLiteral("xA"));
  b.SetClientApp(QStringLiteral("1B"));
  EXPECT_EQ(b.ClientApp(), QStringLiteral("AB"));
  // The identity is 16 bytes: twelve zeros, the two characters of the application code, then the
  // client number with its low byte first, so number 2 is stored as 2, 0.
  const uint8_t* id = static_cast<const uint8_t*>(b.ClientIdentity());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(id[i], 0);
  EXPECT_EQ(id[12], 'A');
  EXPECT_EQ(id[13], 'B');
  EXPECT_EQ(id[14] | id[15] << 8, 2);
  a.SetDatabaseName(QStringLiteral("/data/x"));
  // A missing backslash is appended to the directory, and one already there is not doubled.
  EXPECT_EQ(a.DatabaseName(), QStringLiteral("/data/x\\"));
  a.SetDatabaseName(QStringLiteral("/data/y\\"));
  EXPECT_EQ(a.DatabaseName(), QStringLiteral("/data/y\\"));
}

namespace {

// The whole record in one extended read, without terms.
class TWholeRecordFilter : public TExtendedFilter {
 public:
  using TExtendedFilter::TExtendedFilter;
  const uint8_t* Descriptor() override {
    // Static, because the caller gets a pointer that must outlive this call. DescriptorLength has
    // to change together with the array's size.
    static const uint8_t d[16] = {16, 0, 'E', 'G', 0, 0, 0, 0, 1, 0, 1, 0, 4, 0, 0, 0};
    return d;
  }
  uint16_t DescriptorLength() override { return 16; }
};

// Answer to a stat call: 16 bytes about the file, followed by 16 bytes for its single key, hence
// the offsets from 16 on.
QByteArray StatOf4ByteFile(uint32_t records) {
  QByteArray s(32, '\0');
  s[0] = 4;           // record length
  s[4] = 1;           // one key
  std::memcpy(s.data() + 6, &records, 4);
  s[16] = 1;          // key position 1
  s[18] = 4;          // length 4
  s[16 + 10] = 1;     // integer
  return s;
}

// Extended result: records of 4 bytes at the given positions.
QByteArray ExtendedResult(std::initializer_list<std::pair<uint32_t, int32_t>> records) {
  // A two-byte count comes first, then 10 bytes per record: length (2), position (4) and data (4).
  // Two records therefore make 22 bytes.
  QByteArray r(2, '\0');
  uint16_t n = uint16_t(records.size());
  std::memcpy(r.data(), &n, 2);
  for (auto [pos, value] : records) {
    QByteArray e(10, '\0');
    e[0] = 4;
    std::memcpy(e.data() + 2, &pos, 4);
    std::memcpy(e.data() + 6, &value, 4);
    r += e;
  }
  return r;
}

}  // namespace

TEST_F(BTRVBinding, ExtendedReadRepeatsAfterRejectLimitAndRereadsCutRecord) {
  UseFake();
  QTemporaryDir dir;
  QString file = dir.path() + QStringLiteral("/X.DAT");
  QFile(file).open(QIODevice::WriteOnly);
  TBTRVTable t;
  t.SetName(QStringLiteral("TabX"));
  t.SetTableName(file);
  t.BTRVFields().Add(QStringLiteral("Nr"), btInteger);
  // This filter's descriptor does not depend on the filter text, so the text set next only
  // switches the extended filter on.
  t.SetExtendedFilterObject(std::make_unique<TWholeRecordFilter>(&t));
  t.SetExtendedFilter(QStringLiteral("Nr > 0"));
  t.SetFiltered(true);
  Answer(0);                       // open
  Answer(0, StatOf4ByteFile(3));   // stat
  Answer(0, QByteArray(4, '\0'));  // step first (physical order)
  Answer(60);                      // extended "UC": reject limit, no record: repeated
  Answer(22, ExtendedResult({{7, 70}, {8, 80}}));  // last one did not fit: left out
  Answer(0, ExtendedResult({{8, 80}}));            // read again with "UC"
  Answer(9);                                       // end of data
  t.Open();
  EXPECT_EQ(t.FieldByName(QStringLiteral("Nr")).AsInteger(), 70);
  EXPECT_EQ(script[3].SeenOp, 38);
  EXPECT_EQ(std::string(script[3].SeenSignature, 2), "UC");
  EXPECT_EQ(std::string(script[4].SeenSignature, 2), "UC");
  t.Next();
  EXPECT_EQ(t.FieldByName(QStringLiteral("Nr")).AsInteger(), 80);
  EXPECT_EQ(std::string(script[5].SeenSignature, 2), "UC");
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(std::string(script[6].SeenSignature, 2), "EG");
  // Exactly the seven queued answers were used, so no read was made beyond the expected ones.
  // Checked before closing, which is a further call.
  EXPECT_EQ(*scriptNext, 7);
  t.SetTableName(QString());  // closes; the fake answers the close with 0
  ReleaseFake();
}

TEST_F(BTRVBinding, RevisionAsksTheEngineForThePosition) {
  UseFake();
  QTemporaryDir dir;
  QString file = dir.path() + QStringLiteral("/Y.DAT");
  QFile(file).open(QIODevice::WriteOnly);
  // The revision switch and the message handler are global and TearDown does not reset them, so
  // the test does so at its end. The handler refers to the local list and must be gone before that
  // list is.
  SetBtrvLibrariesRevision(true);
  QStringList messages;
  SetBtrvMessageHandler([&](const QString&, const QString& text) { messages << text; });
  {
    TBTRVTable t;
    t.SetTableName(file);
    t.BTRVFields().Add(QStringLiteral("Nr"), btInteger);
    Answer(0);
    Answer(0, StatOf4ByteFile(1));
    Answer(0, QByteArray::fromHex("05000000"));  // step first
    Answer(0, QByteArray::fromHex("2a000000"));  // get position: 42
    t.Open();
    EXPECT_EQ(script[3].SeenOp, 22);
    // The bookmark begins with the position in the engine's byte order: 2a 00 00 00 is 42.
    EXPECT_EQ(t.GetBookmark().left(4), QByteArray::fromHex("2a000000"));
    Answer(8);   // no current record: position 0, no message
    EXPECT_EQ(t.GetPosition(), 0u);
    Answer(2);   // any other status: message and 0
    EXPECT_EQ(t.GetPosition(), 0u);
    // Two failed position calls but one message: status 8 stayed silent.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Error in function BTRVGetBookmark, table: ") + file +
                               QStringLiteral(". Status: 2"));
  }
  SetBtrvMessageHandler({});
  SetBtrvLibrariesRevision(false);
  ReleaseFake();
}

#ifdef SERVALO_HAVE_WBTRV32
TEST(BTRVProgramBinding, VersionThroughLinkedEngine) {
  uint8_t pos[128] = {}, data[16] = {}, key[255] = {};
  uint8_t id[16] = {};
  id[12] = 'S';
  id[13] = 'P';
  uint16_t len = 15;
  EXPECT_EQ(BtrvCallId(26, pos, data, id, 0, key, len), 0);
  len = 0;
  BtrvCallId(25, pos, data, id, 0, key, len);
}
#endif
