// The server store while its server restarts: a server of this program's own is restarted
// (fast and immediate shutdown) and stopped under open files, a reader and a writer.

#include "EngineCallFixture.h"
#include "Backend.h"
#include "Engine.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace enginetest;
using namespace btrv;

namespace {

class ServerRestartTest : public EngineFixture {
 protected:
  static void SetUpTestSuite() { server_ = TTestServer::Private(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    char tmpl[] = "/tmp/enginerestartXXXXXX";
    dir_ = mkdtemp(tmpl);
    if (!server_ || server_->Connection().empty())
      GTEST_SKIP() << (server_ ? server_->Reason() : std::string("no server"));
    SetStorage(server_->Connection(), "");
    ASSERT_EQ(Create("R.DAT", CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
  }
  void TearDown() override {
    SetServerReconnectWaitMs(15000);
    if (server_ && !server_->Connection().empty() && PQping(server_->Connection().c_str()) != PQPING_OK)
      server_->StartServer();
    EngineFixture::TearDown();
  }

  const std::string& Mode() const {
    static const std::string modes[] = {"fast", "immediate"};
    return modes[GetParam() ? 1 : 0];
  }

  static Bytes Record(int32_t number, char fill = '-') { return I32(number) + Bytes(4, fill); }
  static Bytes ClientId(uint16_t number) {
    Bytes id(BTR_CLIENT_ID_SIZE, '\0');
    id[12] = 'R';
    id[13] = 'T';
    Put16(id, 14, number);
    return id;
  }
  // A keyed read that leaves the fixture's members alone, for the threads.
  int ReadKey(int op, TPos& pos, int32_t number, Bytes& rec, const void* client = nullptr) {
    Bytes key = I32(number);
    rec.assign(64, '\0');
    return Call(op, pos, rec, key, 0, 64, client);
  }
  static int Transaction(int op, const void* client) {
    Bytes none(1, '\0');
    uint16_t len = 0;
    return client ? BTRCALLID(uint16_t(op), nullptr, none.data(), &len, nullptr, 0, 0, const_cast<void*>(client))
                  : BTRCALL(uint16_t(op), nullptr, none.data(), &len, nullptr, 0, 0);
  }

  // The record locks on record id that the server holds for anybody, -1 when it cannot say.
  static int RecordLocksOnTheServer(uint32_t id) {
    PGconn* pg = PQconnectdb(server_->Connection().c_str());
    const std::string sql = "SELECT count(*) FROM pg_locks WHERE locktype='advisory' AND objsubid=2 AND granted AND objid=" +
                            std::to_string(id);
    PGresult* r = PQstatus(pg) == CONNECTION_OK ? PQexec(pg, sql.c_str()) : nullptr;
    const int n = r && PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    PQfinish(pg);
    return n;
  }

  static std::unique_ptr<TTestServer> server_;
};
std::unique_ptr<TTestServer> ServerRestartTest::server_;

// Outside a transaction the first call after the restart dials again and answers: the
// position holds, writes go on, and the record locks are gone as the restart left them.
TEST_P(ServerRestartTest, CallsOutsideATransactionGoOnFromTheirPosition) {
  TPos pos, other;
  ASSERT_EQ(Open(pos, "R.DAT"), 0);
  ASSERT_EQ(Open(other, "R.DAT"), 0);
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(Insert(pos, Record(i)), 0);
  Bytes rec;
  ASSERT_EQ(ReadKey(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, other, 7, rec), 0);
  ASSERT_EQ(ReadKey(B_GET_EQUAL, pos, 5, rec), 0);
  ASSERT_EQ(ReadKey(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, pos, 7, rec), B_RECORD_IN_USE);
  ASSERT_EQ(ReadKey(B_GET_EQUAL, pos, 5, rec), 0);

  ASSERT_TRUE(server_->Restart(Mode()));

  Bytes key;
  EXPECT_EQ(Read(B_GET_NEXT, pos, 0, rec), 0);
  EXPECT_EQ(Get32(rec, 0), 6u);
  EXPECT_EQ(Read(B_GET_NEXT, pos, 0, rec), 0);
  EXPECT_EQ(Get32(rec, 0), 7u);
  EXPECT_EQ(Insert(pos, Record(21)), 0);
  Bytes stat(400, '\0');
  ASSERT_EQ(Call(B_STAT, pos, stat, key, 0, 400), 0);
  EXPECT_EQ(Get32(stat, 6), 21u);
  // The other block's lock ended with the restart: this block takes it, and the other block's
  // write now meets it instead of passing as the lock's holder.
  EXPECT_EQ(ReadKey(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, pos, 7, rec), 0);
  Bytes changed = Record(7, 'x');
  EXPECT_EQ(Call(B_UPDATE, other, changed, key, 0, 8), B_RECORD_IN_USE);
  EXPECT_EQ(ReadKey(B_GET_EQUAL, other, 7, rec), 0);
  changed = Record(7, 'y');
  EXPECT_EQ(Call(B_UPDATE, pos, changed, key, 0, 8), 0);

  // A block that locks again what it held before the restart holds it on the server after it.
  ASSERT_EQ(ReadKey(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, pos, 7, rec), 0);
  ASSERT_EQ(RecordLocksOnTheServer(7), 1);
  ASSERT_TRUE(server_->Restart(Mode()));
  EXPECT_EQ(ReadKey(B_GET_EQUAL, pos, 5, rec), 0);
  EXPECT_EQ(ReadKey(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, pos, 7, rec), 0);
  EXPECT_EQ(RecordLocksOnTheServer(7), 1);
  EXPECT_EQ(Close(other), 0);
  EXPECT_EQ(Close(pos), 0);
}

// Inside a transaction the restart took the transaction: its calls give 95, End commits
// nothing, and the next transaction works on a new connection.
TEST_P(ServerRestartTest, ATransactionTheRestartEndedIsGone) {
  TPos pos;
  ASSERT_EQ(Open(pos, "R.DAT"), 0);
  ASSERT_EQ(Insert(pos, Record(1)), 0);
  ASSERT_EQ(Transaction(B_BEGIN_TRAN, nullptr), 0);
  ASSERT_EQ(Insert(pos, Record(100)), 0);

  ASSERT_TRUE(server_->Restart(Mode()));

  EXPECT_EQ(Insert(pos, Record(101)), B_SESSION_INVALID);
  Bytes rec;
  EXPECT_EQ(ReadKey(B_GET_EQUAL, pos, 1, rec), B_SESSION_INVALID);
  EXPECT_EQ(Transaction(B_END_TRAN, nullptr), B_SESSION_INVALID);
  Transaction(B_ABORT_TRAN, nullptr);
  ASSERT_EQ(Transaction(B_BEGIN_TRAN, nullptr), 0);
  EXPECT_EQ(Insert(pos, Record(102)), 0);
  EXPECT_EQ(Transaction(B_END_TRAN, nullptr), 0);
  EXPECT_EQ(ReadKey(B_GET_EQUAL, pos, 100, rec), B_KEY_VALUE_NOT_FOUND);
  EXPECT_EQ(ReadKey(B_GET_EQUAL, pos, 101, rec), B_KEY_VALUE_NOT_FOUND);
  EXPECT_EQ(ReadKey(B_GET_EQUAL, pos, 102, rec), 0);
  EXPECT_EQ(ReadKey(B_GET_EQUAL, pos, 1, rec), 0);
  EXPECT_EQ(Close(pos), 0);
}

// A writer of two-record transactions and a reader walking the file, two clients with a
// connection each, while the server restarts twice: the writer loses at most the
// transactions in flight (no spinning on a dead connection), every committed transaction is
// there whole, and the reader goes on walking.
TEST_P(ServerRestartTest, AReaderAndAWriterOutliveRestarts) {
  const Bytes writerId = ClientId(1), readerId = ClientId(2);
  std::atomic<bool> stop{false}, stopWriting{false};
  std::atomic<int> restarts{0}, commits{0}, walks{0};
  std::set<int32_t> committed;
  int failedTransactions = 0;
  std::atomic<int> walksAfterRestarts{0}, failedReads{0};

  std::thread writer([&] {
    TPos pos;
    if (Open(pos, "R.DAT", 0, writerId.data()) != 0) return;
    for (int32_t n = 1; !stop && !stopWriting; n += 2) {
      int status = Transaction(B_BEGIN_TRAN, writerId.data());
      Bytes data = Record(n), key;
      if (status == 0) status = Call(B_INSERT, pos, data, key, 0, 8, writerId.data());
      data = Record(n + 1);
      if (status == 0) status = Call(B_INSERT, pos, data, key, 0, 8, writerId.data());
      if (status == 0) status = Transaction(B_END_TRAN, writerId.data());
      if (status == 0) {
        committed.insert(n);
        ++commits;
      } else {
        Transaction(B_ABORT_TRAN, writerId.data());
        ++failedTransactions;
      }
    }
    Close(pos);
  });
  std::thread reader([&] {
    TPos pos;
    if (Open(pos, "R.DAT", 0, readerId.data()) != 0) return;
    while (!stop) {
      Bytes rec(64, '\0'), key;
      int status = Call(B_GET_FIRST, pos, rec, key, 0, 64, readerId.data());
      while (status == 0) {
        rec.assign(64, '\0');
        status = Call(B_GET_NEXT, pos, rec, key, 0, 64, readerId.data());
      }
      if (status == B_END_OF_FILE) {
        ++walks;
        if (restarts == 2) ++walksAfterRestarts;
      } else if (status != 0) {
        ++failedReads;
      }
    }
    Close(pos);
  });

  // Each step waits for the work it needs instead of a fixed time, so a slow machine gives
  // the threads the time they need; the deadline only ends a test that hangs.
  const auto waitUntil = [](const auto& reached) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reached() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return reached();
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(waitUntil([&] { return commits > 0 && walks > 0; }));
  EXPECT_TRUE(server_->Restart("fast"));
  restarts = 1;
  int before = commits;
  EXPECT_TRUE(waitUntil([&] { return commits > before; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(server_->Restart("immediate"));
  restarts = 2;
  before = commits;
  EXPECT_TRUE(waitUntil([&] { return commits > before; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The writer stops first: a walk over a file that grows as fast as it is read might not
  // reach its end on a busy machine, and the point here is that walks still end after both
  // restarts.
  stopWriting = true;
  writer.join();
  EXPECT_TRUE(waitUntil([&] { return walksAfterRestarts > 0; }));
  stop = true;
  reader.join();

  EXPECT_LE(failedTransactions, 4);
  EXPECT_LE(failedReads.load(), 4);
  EXPECT_GT(walksAfterRestarts.load(), 0);
  ASSERT_FALSE(committed.empty());
  TPos pos;
  ASSERT_EQ(Open(pos, "R.DAT"), 0);
  Bytes rec;
  for (int32_t n : committed) {
    EXPECT_EQ(ReadKey(B_GET_EQUAL, pos, n, rec), 0) << n;
    EXPECT_EQ(ReadKey(B_GET_EQUAL, pos, n + 1, rec), 0) << n + 1;
  }
  // Nothing but whole transactions: every record's partner is there too.
  std::set<int32_t> stored;
  int status = Read(B_GET_FIRST, pos, 0, rec);
  for (; status == 0; status = Read(B_GET_NEXT, pos, 0, rec)) stored.insert(int32_t(Get32(rec, 0)));
  EXPECT_EQ(status, B_END_OF_FILE);
  for (int32_t n : stored) EXPECT_EQ(stored.count(n % 2 ? n + 1 : n - 1), 1u) << n;
  EXPECT_GE(stored.size(), 2 * committed.size());
  EXPECT_EQ(Close(pos), 0);
}

// A server that stays away: a call waits for it as long as the engine dials again, then gives
// up with 95 and a German reason; once the server is back, the next call answers.
TEST_P(ServerRestartTest, AServerThatStaysAwayEndsTheCallAfterTheWait) {
  TPos pos;
  ASSERT_EQ(Open(pos, "R.DAT"), 0);
  ASSERT_EQ(Insert(pos, Record(1)), 0);
  SetServerReconnectWaitMs(600);
  ASSERT_TRUE(server_->StopServer(Mode()));
  Bytes rec;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadKey(B_GET_EQUAL, pos, 1, rec), B_SESSION_INVALID);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  EXPECT_NE(PgLastError().find("Verbindung zum Datenbankserver"), std::string::npos) << PgLastError();
  EXPECT_EQ(PgLastError().find("password"), std::string::npos);
  ASSERT_TRUE(server_->StartServer());
  EXPECT_EQ(ReadKey(B_GET_EQUAL, pos, 1, rec), 0);
  EXPECT_EQ(Insert(pos, Record(2)), 0);
  EXPECT_EQ(Close(pos), 0);
}

INSTANTIATE_TEST_SUITE_P(Shutdown, ServerRestartTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Immediate" : "Fast"; });

}  // namespace
