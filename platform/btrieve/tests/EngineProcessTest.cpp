// Two processes on one file: record locks, wait locks, exclusive opens, the locks of a killed
// process, a writer killed with SIGKILL in the middle of its inserts, and reads that see the
// other's commits at once.
//
// The parent never has the file open while it forks, so that no database connection crosses
// fork(); parent and child talk through pipes.

#include "EngineCallFixture.h"
#include "Backend.h"
#include "Engine.h"
#include "RecordSum.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <thread>

using namespace enginetest;
using namespace btrv;

namespace {

class ProcessTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(Create("P.DAT", CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
    TPos pos;
    ASSERT_EQ(Open(pos, "P.DAT"), 0);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(Insert(pos, I32(i) + Bytes(4, '\0')), 0);
    ASSERT_EQ(Close(pos), 0);
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    EngineFixture::TearDown();
  }

  // Starts body in a child. The child reads commands from toChild and writes to fromChild;
  // its exit code is the number of the step that failed (0: all went well).
  void Spawn(const std::function<int(int in, int out)>& body) {
    int down[2], up[2];
    ASSERT_EQ(pipe(down), 0);
    ASSERT_EQ(pipe(up), 0);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      close(down[1]);
      close(up[0]);
      _exit(body(down[0], up[1]));
    }
    close(down[0]);
    close(up[1]);
    toChild_ = down[1];
    fromChild_ = up[0];
  }
  static void Send(int fd, char c = 'x') { (void)!write(fd, &c, 1); }
  static bool Receive(int fd) {
    char c;
    return read(fd, &c, 1) == 1;
  }
  // Another connection's full checkpoint of P.DAT: the log frames it could not copy (0 when no
  // reader holds the log back), -1 on an error. With keep the connection stays open for the
  // caller, who closes it.
  int FramesLeftByACheckpoint(sqlite3** keep = nullptr) {
    sqlite3* db = nullptr;
    int logFrames = -1, copied = -1;
    if (sqlite3_open_v2(Path("P.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "SELECT count(*) FROM meta", nullptr, nullptr, nullptr) != SQLITE_OK ||  // opens the log
        sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copied) != SQLITE_OK)
      logFrames = -1;
    if (keep) *keep = db;
    else sqlite3_close(db);
    return logFrames;
  }
  int Reap() {
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  int Lock(TPos& pos, int32_t number, int bias) {
    Bytes rec;
    return Read(B_GET_EQUAL + bias, pos, 0, rec, I32(number));
  }

  // The numbers of a file's records in key order (the first four bytes of each).
  std::vector<int32_t> NumbersIn(const std::string& file) {
    std::vector<int32_t> numbers;
    TPos pos;
    if (Open(pos, file) != 0) return {-1};
    Bytes rec;
    for (int st = Read(B_GET_FIRST, pos, 0, rec); st == 0; st = Read(B_GET_NEXT, pos, 0, rec))
      numbers.push_back(int32_t(Get32(rec, 0)));
    Close(pos);
    return numbers;
  }

  pid_t child_ = -1;
  int toChild_ = -1, fromChild_ = -1;
};

TEST_P(ProcessTest, LockConflictAndWaitLockAcrossProcesses) {
  Spawn([this](int in, int out) {
    TPos pos;
    if (Open(pos, "P.DAT") != 0) return 1;
    if (Lock(pos, 1, B_SINGLE_NOWAIT_LOCK) != 0) return 2;
    Send(out);
    Receive(in);                 // the parent met the lock
    usleep(300 * 1000);          // while the parent waits
    Bytes none(4, '\0'), key;
    if (Call(B_UNLOCK, pos, none, key, 0, 4) != 0) return 3;
    Receive(in);  // the parent had the lock and let go of it
    if (Lock(pos, 1, B_SINGLE_NOWAIT_LOCK) != 0) return 4;
    Send(out);
    usleep(300 * 1000);
    Bytes changed = I32(1) + Bytes(4, 'c');
    if (Call(B_UPDATE, pos, changed, key, 0, 8) != 0) return 5;  // which ends the lock
    Receive(in);
    return 0;
  });
  ASSERT_TRUE(Receive(fromChild_));
  TPos pos;
  ASSERT_EQ(Open(pos, "P.DAT"), 0);
  EXPECT_EQ(Lock(pos, 1, B_SINGLE_NOWAIT_LOCK), B_RECORD_IN_USE);
  EXPECT_EQ(Lock(pos, 1, B_MULTI_NOWAIT_LOCK), B_RECORD_IN_USE);
  EXPECT_EQ(Lock(pos, 2, B_SINGLE_NOWAIT_LOCK), 0);  // another record is free
  Bytes rec, key;
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1)), 0);  // reading without a lock is fine
  Bytes data = I32(1) + Bytes(4, 'u');
  EXPECT_EQ(Call(B_UPDATE, pos, data, key, 0, 8), B_RECORD_IN_USE);
  EXPECT_EQ(Call(B_DELETE, pos, data, key, 0, 8), B_RECORD_IN_USE);
  Send(toChild_);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Lock(pos, 1, B_SINGLE_WAIT_LOCK), 0);  // waits for the child's unlock
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  // a wait lock returns the record as its holder left it, not as it was read before the wait
  Bytes none(4, '\0');
  ASSERT_EQ(Call(B_UNLOCK, pos, none, key, 0, 4), 0);
  Send(toChild_);
  ASSERT_TRUE(Receive(fromChild_));
  EXPECT_EQ(Read(B_GET_EQUAL + B_SINGLE_WAIT_LOCK, pos, 0, rec, I32(1)), 0);
  EXPECT_EQ(rec, I32(1) + Bytes(4, 'c'));
  Send(toChild_);
  EXPECT_EQ(Reap(), 0);
}

// A process's locks end with it. On the server they end when the server has seen its session
// close, a moment after the process is reaped; there the step is retried for up to two seconds.
template <typename F>
int16_t AfterHolderEnded(bool server, F step) {
  int16_t status = step();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (server && (status == B_INCOMPATIBLE_MODE || status == B_RECORD_IN_USE) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = step();
  }
  return status;
}

TEST_P(ProcessTest, ExclusiveOpenBothWays) {
  Spawn([this](int in, int out) {
    TPos pos;
    if (Open(pos, "P.DAT", B_KEY_EXCLUSIVE) != 0) return 1;
    Send(out);
    Receive(in);
    if (Close(pos) != 0) return 2;
    if (Open(pos, "P.DAT") != 0) return 3;
    Send(out);
    Receive(in);
    return 0;
  });
  ASSERT_TRUE(Receive(fromChild_));
  TPos pos;
  EXPECT_EQ(Open(pos, "P.DAT"), B_INCOMPATIBLE_MODE);
  EXPECT_EQ(Open(pos, "P.DAT", B_KEY_READONLY), B_INCOMPATIBLE_MODE);
  Send(toChild_);
  ASSERT_TRUE(Receive(fromChild_));
  EXPECT_EQ(Open(pos, "P.DAT", B_KEY_EXCLUSIVE), B_INCOMPATIBLE_MODE);
  Send(toChild_);
  EXPECT_EQ(Reap(), 0);
  EXPECT_EQ(AfterHolderEnded(GetParam(), [&] { return Open(pos, "P.DAT", B_KEY_EXCLUSIVE); }), 0);
}

TEST_P(ProcessTest, LocksOfAKilledProcessAreGone) {
  Spawn([this](int in, int out) {
    TPos pos;
    if (Open(pos, "P.DAT", B_KEY_EXCLUSIVE) != 0) return 1;
    if (Close(pos) != 0) return 2;
    if (Open(pos, "P.DAT") != 0) return 3;
    if (Lock(pos, 2, B_MULTI_NOWAIT_LOCK) != 0) return 4;
    if (Lock(pos, 3, B_MULTI_NOWAIT_LOCK) != 0) return 5;
    Send(out);
    pause();
    return 0;
  });
  ASSERT_TRUE(Receive(fromChild_));
  TPos pos;
  ASSERT_EQ(Open(pos, "P.DAT"), 0);
  EXPECT_EQ(Lock(pos, 2, B_SINGLE_NOWAIT_LOCK), B_RECORD_IN_USE);
  kill(child_, SIGKILL);
  EXPECT_EQ(Reap(), 100 + SIGKILL);
  EXPECT_EQ(AfterHolderEnded(GetParam(), [&] { return Lock(pos, 2, B_MULTI_NOWAIT_LOCK); }), 0);
  EXPECT_EQ(Lock(pos, 3, B_MULTI_NOWAIT_LOCK), 0);
  ASSERT_EQ(Close(pos), 0);
  EXPECT_EQ(Open(pos, "P.DAT", B_KEY_EXCLUSIVE), 0);
}

TEST_P(ProcessTest, WriterKilledMidStreamLosesNoAcknowledgedInsert) {
  ASSERT_EQ(Create("W.DAT", CreateBuffer(64, {{{1, 4, 0, etInteger}}, {{5, 8, kfDuplicates, etString}}})), 0);
  Spawn([this](int, int out) {
    TPos pos;
    if (Open(pos, "W.DAT") != 0) return 1;
    for (int32_t i = 1;; ++i) {
      if (Insert(pos, I32(i) + Str("REC" + std::to_string(i % 7), 8) + Bytes(52, char('a' + i % 26))) != 0) return 2;
      const uint32_t n = uint32_t(i);
      if (write(out, &n, sizeof n) != sizeof n) return 3;  // acknowledged
    }
  });
  uint32_t highest = 0, n = 0;
  while (highest < 400 && read(fromChild_, &n, sizeof n) == sizeof n) highest = n;
  kill(child_, SIGKILL);
  while (read(fromChild_, &n, sizeof n) == sizeof n) highest = n;  // acknowledgements still in the pipe
  EXPECT_EQ(Reap(), 100 + SIGKILL);
  ASSERT_GE(highest, 400u);

  TPos pos;
  ASSERT_EQ(Open(pos, "W.DAT"), 0);
  Bytes rec;
  for (uint32_t i = 1; i <= highest; ++i) {
    ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(int32_t(i))), 0) << "insert " << i << " was acknowledged";
    ASSERT_EQ(rec.substr(12), Bytes(52, char('a' + i % 26)));
  }
  // both keys agree on what is there, and the file takes new work
  int inKey0 = 0, inKey1 = 0;
  for (int st = Read(B_GET_FIRST, pos, 0, rec); st == 0; st = Read(B_GET_NEXT, pos, 0, rec)) ++inKey0;
  for (int st = Read(B_GET_FIRST, pos, 1, rec); st == 0; st = Read(B_GET_NEXT, pos, 1, rec)) ++inKey1;
  EXPECT_EQ(inKey0, inKey1);
  EXPECT_GE(uint32_t(inKey0), highest);
  EXPECT_EQ(Insert(pos, I32(-1) + Bytes(60, '\0')), 0);
}

TEST_P(ProcessTest, ThreadsOnTheirOwnPositionBlocks) {
  ASSERT_EQ(Create("T.DAT", CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // two threads of the default client, two with clients of their own
      uint8_t client[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'T', 'H', uint8_t(t), 0};
      void* id = t < 2 ? nullptr : client;
      uint8_t pb[BTR_POS_BLOCK_SIZE] = {};
      char key[255] = {};
      const std::string path = Path("T.DAT");
      std::memcpy(key, path.data(), path.size());
      char data[8] = {};
      uint16_t len = 1;
      if (BTRCALLID(B_OPEN, pb, data, &len, key, 255, 0, id) != 0) {
        ++failures;
        return;
      }
      for (int32_t i = 0; i < 200; ++i) {
        const int32_t n = t * 1000 + i;
        std::memset(data, 0, sizeof data);
        std::memcpy(data, &n, 4);
        len = 8;
        if (BTRCALLID(B_INSERT, pb, data, &len, key, 255, 0, id) != 0) ++failures;
        std::memcpy(key, &n, 4);
        len = 8;
        if (BTRCALLID(B_GET_EQUAL, pb, data, &len, key, 255, 0, id) != 0) ++failures;
      }
      len = 0;
      BTRCALLID(B_CLOSE, pb, data, &len, key, 255, 0, id);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  TPos pos;
  ASSERT_EQ(Open(pos, "T.DAT"), 0);
  Bytes stat(1920, '\0'), key;
  ASSERT_EQ(Call(B_STAT, pos, stat, key, -1, 1920), 0);
  EXPECT_EQ(Get32(stat, 6), 800u);
}

// The record count of a file is remembered for every connection of the process while no
// commit came: another process's inserts and deletes show at once, on a file held open all
// along as much as on a fresh open.
TEST_P(ProcessTest, ACountRememberedFollowsAnotherProcessWrites) {
  const auto records = [this](TPos& pos) {
    Bytes stat(1920, '\0'), key;
    EXPECT_EQ(Call(B_STAT, pos, stat, key, -1, 1920), 0);
    return Get32(stat, 6);
  };
  {
    TPos pos;
    ASSERT_EQ(Open(pos, "P.DAT"), 0);
    EXPECT_EQ(records(pos), 3u);
    ASSERT_EQ(Close(pos), 0);
  }
  Spawn([this](int in, int out) {
    TPos pos;
    if (Open(pos, "P.DAT") != 0) return 1;
    Send(out);
    Receive(in);
    if (Insert(pos, I32(4) + Bytes(4, '\0')) != 0) return 2;
    Send(out);
    Receive(in);
    Bytes rec, key;
    for (int n : {1, 2}) {
      if (Read(B_GET_EQUAL, pos, 0, rec, I32(n)) != 0) return 3;
      if (Call(B_DELETE, pos, rec, key, 0, 8) != 0) return 4;
    }
    if (Close(pos) != 0) return 5;
    return 0;
  });
  ASSERT_TRUE(Receive(fromChild_));
  TPos held;
  ASSERT_EQ(Open(held, "P.DAT"), 0);
  EXPECT_EQ(records(held), 3u);
  Send(toChild_);
  ASSERT_TRUE(Receive(fromChild_));
  TPos fresh;
  ASSERT_EQ(Open(fresh, "P.DAT"), 0);
  EXPECT_EQ(records(fresh), 4u);
  EXPECT_EQ(records(held), 4u);
  ASSERT_EQ(Close(fresh), 0);
  Send(toChild_);
  EXPECT_EQ(Reap(), 0);
  EXPECT_EQ(records(held), 2u);
  ASSERT_EQ(Close(held), 0);
  TPos again;
  ASSERT_EQ(Open(again, "P.DAT"), 0);
  EXPECT_EQ(records(again), 2u);
  ASSERT_EQ(Close(again), 0);
}

// A writer of two-file transactions killed at random moments, also between the commits of the
// two files: when both files are opened again, every transaction is in both or in neither.
TEST_P(ProcessTest, TwoFileTransactionsKilledAtRandomAreAllOrNothing) {
  for (const char* f : {"TA.DAT", "TB.DAT"}) ASSERT_EQ(Create(f, CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
  std::mt19937 random(29);
  int acknowledged = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Spawn([this, round](int, int out) {
      SetCommitPauseUsForTests(2000);  // widens the window between the two commits
      TPos a, b;
      if (Open(a, "TA.DAT") != 0 || Open(b, "TB.DAT") != 0) return 1;
      Bytes none, key;
      TPos tx;
      for (int32_t n = round * 100000 + 1;; ++n) {
        if (Call(B_BEGIN_TRAN, tx, none, key, 0, 1) != 0) return 2;
        if (Insert(a, I32(n) + Bytes(4, 'a')) != 0) return 3;
        if (Insert(b, I32(n) + Bytes(4, 'b')) != 0) return 4;
        if (Call(B_END_TRAN, tx, none, key, 0, 1) != 0) return 5;
        if (write(out, &n, sizeof n) != sizeof n) return 6;
      }
    });
    int32_t n = 0;
    ASSERT_EQ(read(fromChild_, &n, sizeof n), ssize_t(sizeof n));  // running
    usleep(useconds_t(std::uniform_int_distribution<int>(0, 12000)(random)));
    kill(child_, SIGKILL);
    int32_t last = n;
    while (read(fromChild_, &n, sizeof n) == sizeof n) last = n;
    close(fromChild_);
    close(toChild_);
    EXPECT_EQ(Reap(), 100 + SIGKILL);

    std::set<int32_t> in[2];
    const char* files[] = {"TA.DAT", "TB.DAT"};
    for (int f = 0; f < 2; ++f) {
      TPos pos;
      ASSERT_EQ(Open(pos, files[f]), 0);
      Bytes rec;
      for (int st = Read(B_GET_FIRST, pos, 0, rec); st == 0; st = Read(B_GET_NEXT, pos, 0, rec))
        in[f].insert(int32_t(Get32(rec, 0)));
      ASSERT_EQ(Close(pos), 0);
    }
    ASSERT_EQ(in[0], in[1]);
    EXPECT_TRUE(in[0].count(last)) << "transaction " << last << " was acknowledged";
    acknowledged += last - round * 100000;
  }
  EXPECT_GE(acknowledged, 40);  // every round committed at least one before the kill
}

// A file closed here stays connected for its next open; what other processes did meanwhile
// (replaced the file, wrote to it) is what the next open sees.
TEST_P(ProcessTest, AFileKeptAfterItsCloseFollowsWhatOthersDidMeanwhile) {
  LOCAL_FILES_ONLY();
  EXPECT_EQ(NumbersIn("P.DAT"), (std::vector<int32_t>{1, 2, 3}));
  Spawn([this](int, int) {
    if (Create("P.DAT", CreateBuffer(8, {{{1, 4, 0, etInteger}}})) != 0) return 1;
    TPos pos;
    if (Open(pos, "P.DAT") != 0 || Insert(pos, I32(7) + Bytes(4, '\0')) != 0) return 2;
    return Close(pos) == 0 ? 0 : 3;
  });
  ASSERT_EQ(Reap(), 0);
  EXPECT_EQ(NumbersIn("P.DAT"), (std::vector<int32_t>{7}));
  Spawn([this](int, int) {
    TPos pos;
    if (Open(pos, "P.DAT") != 0 || Insert(pos, I32(8) + Bytes(4, '\0')) != 0) return 1;
    return Close(pos) == 0 ? 0 : 2;
  });
  ASSERT_EQ(Reap(), 0);
  EXPECT_EQ(NumbersIn("P.DAT"), (std::vector<int32_t>{7, 8}));
}

// A file closed before a fork is not kept into the child. SQLite keeps the locks of a file per
// process: a child that found a kept connection of its parent there would take no lock of its
// own on the file, so that the parent's next open, ending its kept connection as the last one
// (the child wrote meanwhile), would remove the log and wal-index under the child, and the
// child's later commits would go to a log no other process reads.
TEST_P(ProcessTest, AChildsCommitsAreSeenAfterTheParentEndsTheConnectionItKeptAtTheFork) {
  LOCAL_FILES_ONLY();
  EXPECT_EQ(NumbersIn("P.DAT"), (std::vector<int32_t>{1, 2, 3}));  // kept after this close
  Spawn([this](int in, int out) {
    TPos pos;
    if (Open(pos, "P.DAT") != 0 || Insert(pos, I32(4) + Bytes(4, '\0')) != 0) return 1;
    Send(out);
    if (!Receive(in)) return 2;  // the parent has opened the file again
    if (Insert(pos, I32(5) + Bytes(4, '\0')) != 0) return 3;
    Send(out);
    Receive(in);
    return Close(pos) == 0 ? 0 : 4;
  });
  ASSERT_TRUE(Receive(fromChild_));
  EXPECT_EQ(NumbersIn("P.DAT"), (std::vector<int32_t>{1, 2, 3, 4}));
  Send(toChild_);
  ASSERT_TRUE(Receive(fromChild_));
  EXPECT_EQ(NumbersIn("P.DAT"), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  Send(toChild_);
  EXPECT_EQ(Reap(), 0);
}

// Another client's open of a file this process has open keeps the first connection's hold on
// it. The locks of a file end for the whole process when any descriptor of it closes: one
// opened beside SQLite's own (to look at the header) would leave the first connection holding
// nothing, so that another process's last close would take the log and wal-index from under
// it, and its commits would be lost.
TEST_P(ProcessTest, ASecondClientsOpenKeepsTheFirstConnectionsHoldOnTheFile) {
  LOCAL_FILES_ONLY();
  Spawn([this](int in, int out) {
    if (!Receive(in)) return 1;  // the parent has the file open for two clients
    TPos pos;
    if (Open(pos, "P.DAT") != 0 || Insert(pos, I32(4) + Bytes(4, '\0')) != 0 || Close(pos) != 0) return 2;
    BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);  // this process's connection ends
    Send(out);
    if (!Receive(in)) return 3;  // the parent wrote through its first connection
    return NumbersIn("P.DAT") == std::vector<int32_t>{1, 2, 3, 4, 5} ? 0 : 4;
  });
  const char other[BTR_CLIENT_ID_SIZE] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'S', 'V', 3, 0};
  TPos first, second;
  ASSERT_EQ(Open(first, "P.DAT"), 0);
  Bytes rec;
  ASSERT_EQ(Read(B_GET_FIRST, first, 0, rec), 0);
  ASSERT_EQ(Open(second, "P.DAT", 0, other), 0);
  ASSERT_EQ(Read(B_GET_FIRST, second, 0, rec), 0);
  Send(toChild_);
  ASSERT_TRUE(Receive(fromChild_));
  EXPECT_EQ(Insert(first, I32(5) + Bytes(4, '\0')), 0);
  Send(toChild_);
  EXPECT_EQ(Reap(), 0);
  EXPECT_EQ(Close(second), 0);
  EXPECT_EQ(Close(first), 0);
}

// After its close a file is whole without its log, as after the last close: a copy of the data
// file alone has every record.
TEST_P(ProcessTest, AClosedFileIsWholeWithoutItsLog) {
  LOCAL_FILES_ONLY();
  TPos pos;
  ASSERT_EQ(Open(pos, "P.DAT"), 0);
  for (int i = 10; i < 60; ++i) ASSERT_EQ(Insert(pos, I32(i) + Bytes(4, 'x')), 0);
  ASSERT_EQ(Close(pos), 0);
  std::filesystem::copy_file(Path("P.DAT"), Path("COPY.DAT"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path("COPY.DAT").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM rec", -1, &q, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(q, 0), 53);
  sqlite3_finalize(q);
  sqlite3_close(db);
}

// A file deleted and put back from a copy while its connection was kept: when the connection
// ends, its log is left empty, so that the copy opens as it was copied rather than with the
// deleted file's pages over it.
TEST_P(ProcessTest, AKeptConnectionLeavesNoLogForAFilePutInItsPlace) {
  LOCAL_FILES_ONLY();
  EXPECT_EQ(NumbersIn("P.DAT"), (std::vector<int32_t>{1, 2, 3}));
  std::filesystem::copy_file(Path("P.DAT"), Path("OLD.DAT"));
  TPos pos;
  ASSERT_EQ(Open(pos, "P.DAT"), 0);
  for (int i = 10; i < 20; ++i) ASSERT_EQ(Insert(pos, I32(i) + Bytes(4, 'x')), 0);
  ASSERT_EQ(Close(pos), 0);
  std::filesystem::remove(Path("P.DAT"));
  std::filesystem::rename(Path("OLD.DAT"), Path("P.DAT"));
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);  // the kept connection ends
  std::error_code error;
  const auto log = std::filesystem::file_size(Path("P.DAT-wal"), error);
  EXPECT_TRUE(error || log == 0) << log;
  EXPECT_EQ(NumbersIn("P.DAT"), (std::vector<int32_t>{1, 2, 3}));
}

// A process that closed its files and ends leaves no log beside them, as when the close
// ended the connection: the next process does not take the file for one left by a process
// that died with it open.
TEST_P(ProcessTest, AProcessEndingAfterItsClosesLeavesNoLog) {
  LOCAL_FILES_ONLY();
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);  // this process keeps nothing of P.DAT
  ASSERT_FALSE(std::filesystem::exists(Path("P.DAT-wal")));
  Spawn([this](int, int) {
    TPos pos;
    if (Open(pos, "P.DAT") != 0 || Insert(pos, I32(9) + Bytes(4, '\0')) != 0 || Close(pos) != 0) return 1;
    std::exit(std::filesystem::exists(Path("P.DAT-wal")) ? 0 : 2);  // kept while the process runs
  });
  ASSERT_EQ(Reap(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("P.DAT-wal")));
  EXPECT_EQ(NumbersIn("P.DAT"), (std::vector<int32_t>{1, 2, 3, 9}));
}

// A transaction larger than the connection's cache and than what goes to the log in one
// piece (its pages spill to the log before the commit) commits whole: another process reads
// every record and every byte of them, and a transaction of the same size taken back leaves
// nothing behind.
TEST_P(ProcessTest, ATransactionLargerThanTheCacheCommitsWholeForOtherProcesses) {
  LOCAL_FILES_ONLY();
  constexpr uint16_t kLength = 4000;
  constexpr int32_t kRecords = 4000;  // about 16 MB
  ASSERT_EQ(Create("BIG.DAT", CreateBuffer(kLength, {{{1, 4, 0, etInteger}}}, 0, 4096)), 0);
  auto record = [](int32_t n) { return I32(n) + Bytes(kLength - 4, char('a' + n % 26)); };
  TPos pos, tx;
  Bytes none, key;
  ASSERT_EQ(Open(pos, "BIG.DAT"), 0);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Call(B_BEGIN_TRAN, tx, none, key, 0, 1), 0);
    for (int32_t n = 1; n <= kRecords; ++n) ASSERT_EQ(Insert(pos, record(round * kRecords + n)), 0);
    ASSERT_EQ(Call(round == 0 ? B_END_TRAN : B_ABORT_TRAN, tx, none, key, 0, 1), 0);
  }
  Spawn([&](int, int) {
    TPos p;
    if (Open(p, "BIG.DAT") != 0) return 1;
    Bytes rec;
    int32_t expected = 1;
    for (int st = Read(B_GET_FIRST, p, 0, rec); st == 0; st = Read(B_GET_NEXT, p, 0, rec), ++expected)
      if (rec != record(expected)) return 2;
    return expected == kRecords + 1 ? 0 : 3;
  });
  EXPECT_EQ(Reap(), 0);
  ASSERT_EQ(Close(pos), 0);
}

// What a two-file transaction left in its files: the numbers of their records, and the
// value bytes of number 1 (which a transaction updates).
struct TTwoFiles {
  std::set<int32_t> numbers[2];
  Bytes first[2];
};

class CommitStepTest : public ProcessTest {
 protected:
  // Files a and b with record 1 ("old!") in both.
  void MakeFiles(const std::string& a, const std::string& b) {
    for (const std::string& f : {a, b}) {
      ASSERT_EQ(Create(f, CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
      TPos pos;
      ASSERT_EQ(Open(pos, f), 0);
      ASSERT_EQ(Insert(pos, I32(1) + "old!"), 0);
      ASSERT_EQ(Close(pos), 0);
    }
  }
  // One transaction: record 1 of a updated to "new!", 10 inserted in both, extra more numbers
  // from 11 on inserted in b (the file with the most changes decides). 0 when it committed.
  int TwoFileTransaction(const std::string& a, const std::string& b, int extra) {
    TPos pa, pb, tx;
    if (Open(pa, a) != 0 || Open(pb, b) != 0) return 1;
    Bytes none, key, rec;
    if (Call(B_BEGIN_TRAN, tx, none, key, 0, 1) != 0) return 2;
    if (Read(B_GET_EQUAL, pa, 0, rec, I32(1)) != 0) return 3;
    rec = I32(1) + "new!";
    Bytes k1 = I32(1);
    if (Call(B_UPDATE, pa, rec, k1, 0, rec.size()) != 0) return 4;
    if (Insert(pa, I32(10) + "aaaa") != 0 || Insert(pb, I32(10) + "bbbb") != 0) return 5;
    for (int i = 0; i < extra; ++i)
      if (Insert(pb, I32(11 + i) + "bbbb") != 0) return 6;
    if (Call(B_END_TRAN, tx, none, key, 0, 1) != 0) return 7;
    return Close(pa) != 0 || Close(pb) != 0 ? 8 : 0;
  }
  TTwoFiles ReadBoth(const std::string& a, const std::string& b) {
    TTwoFiles got;
    const std::string files[] = {a, b};
    for (int f = 0; f < 2; ++f) {
      TPos pos;
      EXPECT_EQ(Open(pos, files[f]), 0);
      Bytes rec;
      for (int st = Read(B_GET_FIRST, pos, 0, rec); st == 0; st = Read(B_GET_NEXT, pos, 0, rec)) {
        got.numbers[f].insert(int32_t(Get32(rec, 0)));
        if (Get32(rec, 0) == 1) got.first[f] = rec.substr(4, 4);
      }
      EXPECT_EQ(Close(pos), 0);
    }
    return got;
  }
};

// A two-file commit stopped right after each of its steps (as a power cut would stop it),
// with either file deciding: opened again, both files have the whole transaction or neither
// has any of it, and the next transaction and writes build on that state.
TEST_P(CommitStepTest, TwoFileCommitStoppedAfterEachStepIsAllOrNothing) {
  LOCAL_FILES_ONLY();
  struct TCase {
    int step;        // 1 record synced, 2 decided, 3 other file committed, 4 decision dropped
    bool bDecides;   // b has more changes than a
    bool committed;
  };
  const TCase cases[] = {{1, true, false}, {2, true, true}, {3, true, true}, {4, true, true},
                         {1, false, false}, {2, false, true}, {3, false, true}, {4, false, true}};
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << (c.bDecides ? ", b decides" : ", a decides"));
    const std::string a = "SA" + std::to_string(n) + ".DAT", b = "SB" + std::to_string(n) + ".DAT";
    ++n;
    MakeFiles(a, b);
    // a's update and insert weigh 2: b decides with 2 more inserts, a with none
    const int extra = c.bDecides ? 2 : 0;
    Spawn([&](int, int) {
      SetCommitStopForTests(c.step);
      return 20 + TwoFileTransaction(a, b, extra);  // reached only when the commit did not stop
    });
    ASSERT_EQ(Reap(), 0);
    close(fromChild_);
    close(toChild_);

    TTwoFiles got = ReadBoth(a, b);
    std::set<int32_t> inA{1}, inB{1};
    if (c.committed) {
      inA.insert(10);
      inB.insert(10);
      for (int i = 0; i < extra; ++i) inB.insert(11 + i);
    }
    EXPECT_EQ(got.numbers[0], inA);
    EXPECT_EQ(got.numbers[1], inB);
    EXPECT_EQ(got.first[0], c.committed ? "new!" : "old!");
    EXPECT_EQ(got.first[1], "old!");

    // the next writes go over what recovery settled, and nothing comes back from before
    TPos pa;
    ASSERT_EQ(Open(pa, a), 0);
    Bytes rec, k1 = I32(1);
    ASSERT_EQ(Read(B_GET_EQUAL, pa, 0, rec, I32(1)), 0);
    rec = I32(1) + "last";
    ASSERT_EQ(Call(B_UPDATE, pa, rec, k1, 0, rec.size()), 0);
    if (c.committed) {
      ASSERT_EQ(Read(B_GET_EQUAL, pa, 0, rec, I32(10)), 0);
      Bytes k10 = I32(10);
      ASSERT_EQ(Call(B_DELETE, pa, rec, k10, 0), 0);
    }
    ASSERT_EQ(Close(pa), 0);
    got = ReadBoth(a, b);
    EXPECT_EQ(got.numbers[0], (std::set<int32_t>{1}));
    EXPECT_EQ(got.first[0], "last");
    EXPECT_EQ(got.numbers[1], inB);
  }
}

// The part the decision holds for the other file is what the transaction's writes left there:
// writes that failed part way (an insert and an update meeting a duplicate in a later key)
// leave nothing in it, a record written twice (also one inserted in the transaction and then
// changed) comes back as last written, one inserted and deleted not at all. Stopped once
// decided, the other file takes its part from the decision.
TEST_P(CommitStepTest, TheDecisionHoldsWhatTheWritesLeftInTheOtherFile) {
  LOCAL_FILES_ONLY();
  // Key 2 (duplicates) is byte 6, the second byte of the second number: 300 and 310 share it,
  // so that the order of their entries, by their sequence numbers, shows in a walk.
  const Bytes spec = CreateBuffer(8, {{{1, 4, kfModifiable, etInteger}},
                                      {{5, 4, kfModifiable, etInteger}},
                                      {{6, 1, kfModifiable | kfDuplicates, etString}}});
  ASSERT_EQ(Create("PA.DAT", spec), 0);
  ASSERT_EQ(Create("PB.DAT", spec), 0);
  {
    TPos pa;
    ASSERT_EQ(Open(pa, "PA.DAT"), 0);
    ASSERT_EQ(Insert(pa, I32(1) + I32(100)), 0);
    ASSERT_EQ(Insert(pa, I32(2) + I32(310)), 0);
    ASSERT_EQ(Close(pa), 0);
  }
  Spawn([&](int, int) {
    SetCommitStopForTests(2);  // decided in b; a has not committed its part
    TPos pa, pb, tx;
    if (Open(pa, "PA.DAT") != 0 || Open(pb, "PB.DAT") != 0) return 1;
    Bytes none, key, rec;
    if (Call(B_BEGIN_TRAN, tx, none, key, 0, 1) != 0) return 2;
    for (int i = 1; i <= 10; ++i)  // b has the most changes and decides
      if (Insert(pb, I32(i) + I32(i)) != 0) return 3;
    if (Insert(pa, I32(10) + I32(1000)) != 0) return 4;
    Bytes k10 = I32(10);
    if (Read(B_GET_EQUAL, pa, 0, rec, I32(10)) != 0) return 11;
    rec = I32(10) + I32(1500);
    if (Call(B_UPDATE, pa, rec, k10, 0, rec.size()) != 0) return 12;
    if (Insert(pa, I32(11) + I32(100)) != B_DUPLICATE_KEY_VALUE) return 5;
    if (Read(B_GET_EQUAL, pa, 0, rec, I32(1)) != 0) return 6;
    Bytes k = I32(1);
    rec = I32(5) + I32(1500);
    if (Call(B_UPDATE, pa, rec, k, 0, rec.size()) != B_DUPLICATE_KEY_VALUE) return 7;
    for (int32_t second : {200, 300}) {
      rec = I32(1) + I32(second);
      if (Call(B_UPDATE, pa, rec, k, 0, rec.size()) != 0) return 8;
    }
    if (Insert(pa, I32(20) + I32(2000)) != 0) return 9;
    if (Call(B_DELETE, pa, rec, k, 0) != 0) return 10;
    Call(B_END_TRAN, tx, none, key, 0, 1);
    return 20;  // reached only when the commit did not stop
  });
  ASSERT_EQ(Reap(), 0);
  close(fromChild_);
  close(toChild_);

  TPos pa, pb;
  ASSERT_EQ(Open(pa, "PA.DAT"), 0);
  // Key 2: record 1 changed its entry there (100 -> 300) and so stands after record 2.
  const std::vector<int32_t> expected[] = {{1, 2, 10}, {300, 310, 1500}, {2, 1, 10}};
  for (int k = 0; k < 3; ++k) {
    std::vector<int32_t> walked;
    Bytes rec;
    for (int st = Read(B_GET_FIRST, pa, k, rec); st == 0; st = Read(B_GET_NEXT, pa, k, rec))
      walked.push_back(int32_t(Get32(rec, k == 1 ? 4 : 0)));
    EXPECT_EQ(walked, expected[k]) << "key " << k;
  }
  Bytes rec;
  for (int32_t gone : {5, 11, 20}) EXPECT_EQ(Read(B_GET_EQUAL, pa, 0, rec, I32(gone)), B_KEY_VALUE_NOT_FOUND) << gone;
  for (int32_t gone : {100, 200, 1000, 2000}) EXPECT_EQ(Read(B_GET_EQUAL, pa, 1, rec, I32(gone)), B_KEY_VALUE_NOT_FOUND) << gone;
  ASSERT_EQ(Open(pb, "PB.DAT"), 0);
  int inB = 0;
  for (int st = Read(B_GET_FIRST, pb, 1, rec); st == 0; st = Read(B_GET_NEXT, pb, 1, rec)) ++inB;
  EXPECT_EQ(inB, 10);
  Close(pa);
  Close(pb);
}

// A commit record met again after its file moved on (here an older one put back while its
// decision is still in the deciding file) is never applied over the newer state.
TEST_P(CommitStepTest, AnOlderCommitRecordIsNeverAppliedAgain) {
  LOCAL_FILES_ONLY();
  MakeFiles("OA.DAT", "OB.DAT");
  Spawn([&](int, int) {
    SetCommitStopForTests(3);  // both files committed, the decision not dropped yet
    return 20 + TwoFileTransaction("OA.DAT", "OB.DAT", 2);
  });
  ASSERT_EQ(Reap(), 0);
  close(fromChild_);
  close(toChild_);
  const std::string slot = Path("OA.DAT") + "-txn";
  const std::string older = slot + ".older";
  std::filesystem::copy_file(slot, older);

  // a second two-file transaction takes record 10 out of both files again
  {
    TPos pa, pb, tx;
    ASSERT_EQ(Open(pa, "OA.DAT"), 0);
    ASSERT_EQ(Open(pb, "OB.DAT"), 0);
    Bytes none, key, rec, k10 = I32(10);
    ASSERT_EQ(Call(B_BEGIN_TRAN, tx, none, key, 0, 1), 0);
    ASSERT_EQ(Read(B_GET_EQUAL, pa, 0, rec, I32(10)), 0);
    ASSERT_EQ(Call(B_DELETE, pa, rec, k10, 0), 0);
    ASSERT_EQ(Read(B_GET_EQUAL, pb, 0, rec, I32(10)), 0);
    ASSERT_EQ(Call(B_DELETE, pb, rec, k10, 0), 0);
    ASSERT_EQ(Call(B_END_TRAN, tx, none, key, 0, 1), 0);
    ASSERT_EQ(Close(pa), 0);
    ASSERT_EQ(Close(pb), 0);
  }
  std::filesystem::copy_file(older, slot, std::filesystem::copy_options::overwrite_existing);

  TTwoFiles got = ReadBoth("OA.DAT", "OB.DAT");  // the opens look at the record
  EXPECT_EQ(got.numbers[0], (std::set<int32_t>{1}));
  EXPECT_EQ(got.numbers[1], (std::set<int32_t>{1, 11, 12}));
  EXPECT_EQ(got.first[0], "new!");
  TPos pa;  // so does a write
  ASSERT_EQ(Open(pa, "OA.DAT"), 0);
  ASSERT_EQ(Insert(pa, I32(30) + "aaaa"), 0);
  ASSERT_EQ(Close(pa), 0);
  got = ReadBoth("OA.DAT", "OB.DAT");
  EXPECT_EQ(got.numbers[0], (std::set<int32_t>{1, 30}));
}

// A file layer over SQLite's own that notes, per file name, whether the file was written
// since its last sync.
class TSyncWatch {
 public:
  TSyncWatch() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "syncwatch";
    vfs_.szOsFile = int(sizeof(TFile)) + base_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &Open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~TSyncWatch() { sqlite3_vfs_unregister(&vfs_); }
  bool Unsynced(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex_);
    return unsynced_[name];
  }
  int Syncs(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex_);
    return syncs_[name];
  }
  // The number of the file's last write or last sync among all the watch saw (0: none).
  long LastWrite(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex_);
    return lastWrite_[name];
  }
  long LastSync(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex_);
    return lastSync_[name];
  }

 private:
  struct TFile {
    sqlite3_file file;
    TSyncWatch* watch;
    std::string* name;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static TFile* F(sqlite3_file* f) { return reinterpret_cast<TFile*>(f); }
  void Note(const std::string& name, bool unsynced) {
    std::lock_guard<std::mutex> hold(mutex_);
    unsynced_[name] = unsynced;
    (unsynced ? lastWrite_ : lastSync_)[name] = ++events_;
    if (!unsynced) ++syncs_[name];
  }
  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out) {
    auto* watch = static_cast<TSyncWatch*>(vfs->pAppData);
    TFile* f = F(file);
    f->watch = watch;
    f->name = nullptr;
    file->pMethods = nullptr;
    const int rc = watch->base_->xOpen(watch->base_, name, f->real(), flags, out);
    if (rc != SQLITE_OK || !f->real()->pMethods) return rc;
    f->name = new std::string(name ? name : "");
    watch->methods_ = *f->real()->pMethods;
    watch->methods_.xClose = [](sqlite3_file* x) {
      const int r = F(x)->real()->pMethods->xClose(F(x)->real());
      delete F(x)->name;
      return r;
    };
    watch->methods_.xRead = [](sqlite3_file* x, void* b, int n, sqlite3_int64 at) {
      return F(x)->real()->pMethods->xRead(F(x)->real(), b, n, at);
    };
    watch->methods_.xWrite = [](sqlite3_file* x, const void* b, int n, sqlite3_int64 at) {
      F(x)->watch->Note(*F(x)->name, true);
      return F(x)->real()->pMethods->xWrite(F(x)->real(), b, n, at);
    };
    watch->methods_.xTruncate = [](sqlite3_file* x, sqlite3_int64 n) { return F(x)->real()->pMethods->xTruncate(F(x)->real(), n); };
    watch->methods_.xSync = [](sqlite3_file* x, int flags) {
      const int r = F(x)->real()->pMethods->xSync(F(x)->real(), flags);
      if (r == SQLITE_OK) F(x)->watch->Note(*F(x)->name, false);
      return r;
    };
    watch->methods_.xFileSize = [](sqlite3_file* x, sqlite3_int64* n) { return F(x)->real()->pMethods->xFileSize(F(x)->real(), n); };
    watch->methods_.xLock = [](sqlite3_file* x, int l) { return F(x)->real()->pMethods->xLock(F(x)->real(), l); };
    watch->methods_.xUnlock = [](sqlite3_file* x, int l) { return F(x)->real()->pMethods->xUnlock(F(x)->real(), l); };
    watch->methods_.xCheckReservedLock = [](sqlite3_file* x, int* r) {
      return F(x)->real()->pMethods->xCheckReservedLock(F(x)->real(), r);
    };
    watch->methods_.xFileControl = [](sqlite3_file* x, int op, void* arg) {
      return F(x)->real()->pMethods->xFileControl(F(x)->real(), op, arg);
    };
    watch->methods_.xSectorSize = [](sqlite3_file* x) { return F(x)->real()->pMethods->xSectorSize(F(x)->real()); };
    watch->methods_.xDeviceCharacteristics = [](sqlite3_file* x) {
      return F(x)->real()->pMethods->xDeviceCharacteristics(F(x)->real());
    };
    watch->methods_.xShmMap = [](sqlite3_file* x, int region, int size, int extend, void volatile** p) {
      return F(x)->real()->pMethods->xShmMap(F(x)->real(), region, size, extend, p);
    };
    watch->methods_.xShmLock = [](sqlite3_file* x, int at, int n, int flags) {
      return F(x)->real()->pMethods->xShmLock(F(x)->real(), at, n, flags);
    };
    watch->methods_.xShmBarrier = [](sqlite3_file* x) { F(x)->real()->pMethods->xShmBarrier(F(x)->real()); };
    watch->methods_.xShmUnmap = [](sqlite3_file* x, int del) { return F(x)->real()->pMethods->xShmUnmap(F(x)->real(), del); };
    watch->methods_.xFetch = [](sqlite3_file* x, sqlite3_int64 at, int n, void** p) {
      return F(x)->real()->pMethods->xFetch(F(x)->real(), at, n, p);
    };
    watch->methods_.xUnfetch = [](sqlite3_file* x, sqlite3_int64 at, void* p) {
      return F(x)->real()->pMethods->xUnfetch(F(x)->real(), at, p);
    };
    file->pMethods = &watch->methods_;
    return rc;
  }

  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods methods_{};
  std::mutex mutex_;
  std::map<std::string, bool> unsynced_;
  std::map<std::string, int> syncs_;
  std::map<std::string, long> lastWrite_, lastSync_;
  long events_ = 0;
};

// End Transaction of a two-file transaction syncs the deciding file's log after its last write
// and before the other file's commit is written; the other file's commit is left to
// synchronous=NORMAL (a power cut may take it, the decision then gives it back). The other
// file's log is synced beforehand only when it holds commits no synced decision holds (here
// the writes of one file before the first transaction), whichever file decides.
TEST_P(CommitStepTest, OnlyTheDecidingLogIsSyncedAndBeforeTheOtherFileCommits) {
  LOCAL_FILES_ONLY();
  TSyncWatch watch;
  for (int extra : {0, 2}) {
    SCOPED_TRACE(extra ? "b decides" : "a decides");
    const std::string a = "WA" + std::to_string(extra) + ".DAT", b = "WB" + std::to_string(extra) + ".DAT";
    MakeFiles(a, b);
    TPos keepA, keepB;  // so that no close of the last connection syncs the files meanwhile
    ASSERT_EQ(Open(keepA, a), 0);
    ASSERT_EQ(Open(keepB, b), 0);
    // SQLite syncs a log's header with the first commit into it: not the transaction's doing
    ASSERT_EQ(Insert(keepA, I32(99) + "warm"), 0);
    ASSERT_EQ(Insert(keepB, I32(99) + "warm"), 0);
    const std::string decidingLog = Path(extra ? b : a) + "-wal", otherLog = Path(extra ? a : b) + "-wal";
    int decidingSyncs = watch.Syncs(decidingLog);
    const int otherBefore = watch.Syncs(otherLog);
    ASSERT_EQ(TwoFileTransaction(a, b, extra), 0);
    EXPECT_EQ(watch.Syncs(decidingLog), decidingSyncs + 1);
    EXPECT_EQ(watch.Syncs(otherLog), otherBefore + 1);  // its write of one file, on the disk first
    EXPECT_LT(watch.LastSync(otherLog), watch.LastSync(decidingLog));
    EXPECT_GT(watch.LastWrite(otherLog), watch.LastSync(decidingLog));
    // the next transaction finds every commit of the other file held by the decision before
    decidingSyncs = watch.Syncs(decidingLog);
    const int otherSyncs = watch.Syncs(otherLog);
    TPos tx;
    Bytes none, key;
    ASSERT_EQ(Call(B_BEGIN_TRAN, tx, none, key, 0, 1), 0);
    ASSERT_EQ(Insert(keepA, I32(20) + "aaaa"), 0);
    ASSERT_EQ(Insert(keepB, I32(20) + "bbbb"), 0);
    for (int i = 0; i < extra + 1; ++i) ASSERT_EQ(Insert(extra ? keepB : keepA, I32(21 + i) + "cccc"), 0);
    ASSERT_EQ(Call(B_END_TRAN, tx, none, key, 0, 1), 0);
    EXPECT_EQ(watch.Syncs(decidingLog), decidingSyncs + 1);
    EXPECT_GT(watch.LastSync(decidingLog), watch.LastWrite(decidingLog));
    EXPECT_GT(watch.LastWrite(otherLog), watch.LastSync(decidingLog));
    EXPECT_EQ(watch.Syncs(otherLog), otherSyncs);
    ASSERT_EQ(Close(keepA), 0);
    ASSERT_EQ(Close(keepB), 0);
  }
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);  // no connection outlives the watch
}

// A power cut after the decision can take the other file's commit together with its hint
// (unsynced, both), or leave a hint of the boot before: the next open finds the part in the
// decision all the same, by the hint's other boot.
TEST_P(CommitStepTest, APartAndHintLostToAPowerCutComeBackFromTheDecision) {
  LOCAL_FILES_ONLY();
  struct TCase {
    const char* what;
    uint64_t hint;
  };
  const TCase cases[] = {{"hint lost", 0}, {"hint kept", 1}};
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a = "PA" + std::to_string(n) + ".DAT", b = "PB" + std::to_string(n) + ".DAT";
    ++n;
    MakeFiles(a, b);
    Spawn([&](int, int) {
      SetCommitStopForTests(2);  // decided, a not committed
      return 20 + TwoFileTransaction(a, b, 2);
    });
    ASSERT_EQ(Reap(), 0);
    close(fromChild_);
    close(toChild_);
    // the hint as a power cut leaves it: of the boot before
    const int fd = open((Path(a) + "-txn").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    unsigned char h[24] = {};
    for (int i = 0; i < 8; ++i) h[i] = uint8_t(c.hint >> (8 * i));
    std::memset(h + 8, 0x5a, 16);
    ASSERT_EQ(pwrite(fd, h, sizeof h, 8), ssize_t(sizeof h));
    close(fd);

    TTwoFiles got = ReadBoth(a, b);
    EXPECT_EQ(got.numbers[0], (std::set<int32_t>{1, 10}));
    EXPECT_EQ(got.numbers[1], (std::set<int32_t>{1, 10, 11, 12}));
    EXPECT_EQ(got.first[0], "new!");
  }
}

// The decisions of completed transactions do not pile up in the deciding file: they go in
// batches while the files stay open, and the rest at the close.
TEST_P(CommitStepTest, CompletedDecisionsGoInBatchesAndAtTheClose) {
  LOCAL_FILES_ONLY();
  MakeFiles("DA.DAT", "DB.DAT");
  auto decisions = [&] {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(Path("DB.DAT").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM meta WHERE k LIKE 'dec:%'", -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        count = sqlite3_column_int(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return count;
  };
  {
    TPos pa, pb, tx;
    ASSERT_EQ(Open(pa, "DA.DAT"), 0);
    ASSERT_EQ(Open(pb, "DB.DAT"), 0);
    Bytes none, key;
    int most = 0;
    for (int32_t i = 0; i < 80; ++i) {
      ASSERT_EQ(Call(B_BEGIN_TRAN, tx, none, key, 0, 1), 0);
      ASSERT_EQ(Insert(pa, I32(100 + i) + "aaaa"), 0);
      ASSERT_EQ(Insert(pb, I32(100 + i) + "bbbb"), 0);
      ASSERT_EQ(Insert(pb, I32(1000 + i) + "bbbb"), 0);  // b decides
      ASSERT_EQ(Call(B_END_TRAN, tx, none, key, 0, 1), 0);
      most = std::max(most, decisions());
    }
    EXPECT_GT(most, 0);
    EXPECT_LE(most, 33);
    ASSERT_EQ(Close(pa), 0);
    ASSERT_EQ(Close(pb), 0);
  }
  EXPECT_EQ(decisions(), 0);
  TTwoFiles got = ReadBoth("DA.DAT", "DB.DAT");
  EXPECT_EQ(got.numbers[0].size(), 81u);
  EXPECT_EQ(got.numbers[1].size(), 161u);
}

// A connection that decides many transactions writes its later decisions over the rows of
// earlier ones whose other file's log is synced since: a transaction decided in such a row and
// stopped before the other file took its part still completes from it, and no earlier decision
// left in a row comes back over what later transactions wrote.
TEST_P(CommitStepTest, ADecisionWrittenOverAnEarlierOnesRowStillCompletes) {
  LOCAL_FILES_ONLY();
  MakeFiles("RA.DAT", "RB.DAT");
  constexpr int32_t kDone = 40;  // more than a batch of completed decisions: rows are taken again
  Spawn([&](int, int) {
    TPos pa, pb, tx;
    if (Open(pa, "RA.DAT") != 0 || Open(pb, "RB.DAT") != 0) return 1;
    Bytes none, key, rec;
    for (int32_t i = 0; i <= kDone; ++i) {
      if (i == kDone) SetCommitStopForTests(2);  // decided in b, a not committed
      if (Call(B_BEGIN_TRAN, tx, none, key, 0, 1) != 0) return 2;
      if (Read(B_GET_EQUAL, pa, 0, rec, I32(1)) != 0) return 3;
      rec = I32(1) + I32(i);
      Bytes k1 = I32(1);
      if (Call(B_UPDATE, pa, rec, k1, 0, rec.size()) != 0) return 4;
      if (Insert(pa, I32(100 + i) + "aaaa") != 0) return 5;
      if (Insert(pb, I32(100 + i) + "bbbb") != 0 || Insert(pb, I32(1000 + i) + "bbbb") != 0) return 6;  // b decides
      if (Call(B_END_TRAN, tx, none, key, 0, 1) != 0) return 7;
    }
    return 20;  // reached only when the last commit did not stop
  });
  ASSERT_EQ(Reap(), 0);
  close(fromChild_);
  close(toChild_);

  TTwoFiles got = ReadBoth("RA.DAT", "RB.DAT");
  std::set<int32_t> inA{1}, inB{1};
  for (int32_t i = 0; i <= kDone; ++i) {
    inA.insert(100 + i);
    inB.insert(100 + i);
    inB.insert(1000 + i);
  }
  EXPECT_EQ(got.numbers[0], inA);
  EXPECT_EQ(got.numbers[1], inB);
  EXPECT_EQ(got.first[0], I32(kDone));
  // written again after the recovery, record 1 keeps what was written last
  TPos pa;
  ASSERT_EQ(Open(pa, "RA.DAT"), 0);
  Bytes rec, k1 = I32(1);
  ASSERT_EQ(Read(B_GET_EQUAL, pa, 0, rec, I32(1)), 0);
  rec = I32(1) + "last";
  ASSERT_EQ(Call(B_UPDATE, pa, rec, k1, 0, rec.size()), 0);
  ASSERT_EQ(Close(pa), 0);
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);  // opened anew: recovery runs again
  EXPECT_EQ(ReadBoth("RA.DAT", "RB.DAT").first[0], "last");
}

// A deciding file closed after its transactions (its decisions dropped at the close) and
// opened again in the same process waits for another process's write as any file does, rather
// than giving 85 at once.
TEST_P(CommitStepTest, AFileOpenedAgainAfterItsDecisionsWentWaitsForAWriter) {
  LOCAL_FILES_ONLY();
  MakeFiles("WA.DAT", "WB.DAT");
  ASSERT_EQ(TwoFileTransaction("WA.DAT", "WB.DAT", 2), 0);  // b decides; both closed after it
  TPos pb;
  ASSERT_EQ(Open(pb, "WB.DAT"), 0);  // takes the connection the close kept
  Spawn([&](int in, int out) {
    Receive(in);
    TPos pb, tx;
    Bytes none, key;
    if (Open(pb, "WB.DAT") != 0 || Call(B_BEGIN_TRAN, tx, none, key, 0, 1) != 0) return 1;
    if (Insert(pb, I32(500) + "cccc") != 0) return 2;  // b's write lock is held from here
    Send(out);
    usleep(300 * 1000);
    return Call(B_END_TRAN, tx, none, key, 0, 1) != 0 ? 3 : 0;
  });
  Send(toChild_);
  ASSERT_TRUE(Receive(fromChild_));
  EXPECT_EQ(Insert(pb, I32(600) + "dddd"), 0);
  ASSERT_EQ(Close(pb), 0);
  EXPECT_EQ(Reap(), 0);
  EXPECT_EQ(ReadBoth("WA.DAT", "WB.DAT").numbers[1], (std::set<int32_t>{1, 10, 11, 12, 500, 600}));
}

// A commit record of the earlier form (written in place, its decision an empty meta value)
// that a dead transaction left is still completed: applied when decided, dropped when not;
// then the file's next two-file transaction commits through its pointer file.
TEST_P(CommitStepTest, ARecordOfTheEarlierFormIsStillCompleted) {
  LOCAL_FILES_ONLY();
  auto put = [](std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += char(uint8_t(v >> (8 * i)));
  };
  auto text = [&](std::string& out, const std::string& v) {
    put(out, v.size());
    out += v;
  };
  auto metaSeq = [&](const std::string& file) {
    sqlite3* db = nullptr;
    std::string v;
    if (sqlite3_open_v2(Path(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT v FROM meta WHERE k='seq'", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return v;
  };
  for (bool decided : {true, false}) {
    SCOPED_TRACE(decided ? "decided" : "not decided");
    const std::string a = decided ? "RA1.DAT" : "RA0.DAT", b = decided ? "RB1.DAT" : "RB0.DAT";
    MakeFiles(a, b);
    const std::string id = "00112233445566778899aabbccddeeff";
    if (decided) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(Path(b).c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, ("INSERT INTO meta VALUES('dec:" + id + "','')").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    // the record: the counter "seq" of a set to a value of its own
    std::string changes = "M";
    text(changes, "seq");
    text(changes, "4294967999");
    std::string content;
    put(content, 1);
    text(content, id);
    text(content, Path(b));
    text(content, changes);
    std::string slot = "SVTXREC2";
    put(slot, content.size());
    slot += content;
    put(slot, uint64_t(RecordSum(0, "", 0, content.data(), content.size())));
    slot.resize(65536, '\0');
    {
      const int fd = open((Path(a) + "-txn").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, slot.data(), slot.size()), ssize_t(slot.size()));
      close(fd);
    }
    const std::string before = metaSeq(a);
    TPos pa;
    ASSERT_EQ(Open(pa, a), 0);  // the open completes it
    ASSERT_EQ(Close(pa), 0);
    EXPECT_EQ(metaSeq(a), decided ? "4294967999" : before);
    ASSERT_EQ(TwoFileTransaction(a, b, 2), 0);
    TTwoFiles got = ReadBoth(a, b);
    EXPECT_EQ(got.numbers[0], (std::set<int32_t>{1, 10}));
    EXPECT_EQ(got.numbers[1], (std::set<int32_t>{1, 10, 11, 12}));
    EXPECT_EQ(got.first[0], "new!");
  }
}

// Six processes draw numbers from one counter record with locked reads: no conflict after a
// locked read, no increment lost.
TEST_P(ProcessTest, SixProcessesDrawingACounterLoseNothing) {
  struct Mode {
    const char* what;
    int bias;
    bool transaction;
  } modes[] = {{"single lock", B_SINGLE_NOWAIT_LOCK, false},
               {"multiple lock", B_MULTI_NOWAIT_LOCK, false},
               {"single lock in transactions", B_SINGLE_NOWAIT_LOCK, true},
               {"multiple lock in transactions", B_MULTI_NOWAIT_LOCK, true}};
  constexpr int kProcesses = 6, kDraws = 40;
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.what);
    ASSERT_EQ(Create("C.DAT", CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
    {
      TPos pos;
      ASSERT_EQ(Open(pos, "C.DAT"), 0);
      ASSERT_EQ(Insert(pos, I32(1) + I32(0)), 0);
      ASSERT_EQ(Close(pos), 0);
    }
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        TPos pos, tx;
        if (Open(pos, "C.DAT") != 0) _exit(1);
        Bytes rec, key, none;
        for (int drawn = 0; drawn < kDraws;) {
          if (m.transaction && Call(B_BEGIN_TRAN, tx, none, key, 0, 1) != 0) _exit(2);
          const int st = Read(B_GET_EQUAL + m.bias, pos, 0, rec, I32(1));
          if (st == B_RECORD_IN_USE) {
            if (m.transaction && Call(B_ABORT_TRAN, tx, none, key, 0, 1) != 0) _exit(3);
            usleep(200);
            continue;
          }
          if (st != 0) _exit(4);
          Bytes data = I32(1) + I32(int32_t(Get32(rec, 4)) + 1);
          const int up = Call(B_UPDATE, pos, data, key, 0, 8);
          if (up == B_CONFLICT) _exit(10);  // the fault: a stale record after a locked read
          if (up != 0) _exit(5);
          if (m.bias == B_MULTI_NOWAIT_LOCK) {
            Bytes all(4, '\0');
            if (Call(B_UNLOCK, pos, all, key, -2, 4) != 0) _exit(6);
          }
          if (m.transaction && Call(B_END_TRAN, tx, none, key, 0, 1) != 0) _exit(7);
          ++drawn;
        }
        _exit(0);
      }
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
    }
    TPos pos;
    ASSERT_EQ(Open(pos, "C.DAT"), 0);
    Bytes rec;
    ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1)), 0);
    EXPECT_EQ(Get32(rec, 4), uint32_t(kProcesses * kDraws));
    ASSERT_EQ(Close(pos), 0);
  }
}

// Two clients in transactions, each holding a file the other wants next: both answered at once.
TEST_P(ProcessTest, OppositeOrderTransactionsAnswerAtOnce) {
  // "At once" against the seconds a waiting lock would take; a loaded machine needs some room.
  constexpr long kAtOnceMs = 1000;
  for (const char* f : {"OA.DAT", "OB.DAT"}) ASSERT_EQ(Create(f, CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
  // readFirst: the transaction reads the second file before it writes it, so that its write
  // starts from the snapshot that read kept.
  auto run = [this](const char* first, const char* second, int signal, int await, int32_t n, bool readFirst, long& ms) {
    TPos a, b, tx;
    Bytes none, key, rec;
    if (Open(a, first) != 0 || Open(b, second) != 0) return -1;
    if (Call(B_BEGIN_TRAN, tx, none, key, 0, 1) != 0) return -2;
    if (Insert(a, I32(n) + Bytes(4, '\0')) != 0) return -3;
    Send(signal);
    if (!Receive(await)) return -4;
    if (readFirst && Read(B_GET_FIRST, b, 0, rec) != B_END_OF_FILE) return -5;
    const auto start = std::chrono::steady_clock::now();
    const int status = Insert(b, I32(n) + Bytes(4, '\0'));
    ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    Send(signal);
    Receive(await);  // both answered before either ends
    Call(B_ABORT_TRAN, tx, none, key, 0, 1);
    Close(a);
    Close(b);
    return status;
  };
  for (bool readFirst : {false, true}) {
    SCOPED_TRACE(readFirst ? "read before the write" : "written at once");
    Spawn([&](int in, int out) {
      long ms = 0;
      const int status = run("OB.DAT", "OA.DAT", out, in, 2, readFirst, ms);
      return status == B_FILE_IN_USE && ms < kAtOnceMs ? 0 : 1;
    });
    long ms = 0;
    EXPECT_EQ(run("OA.DAT", "OB.DAT", toChild_, fromChild_, 1, readFirst, ms), B_FILE_IN_USE);
    EXPECT_LT(ms, kAtOnceMs);
    EXPECT_EQ(Reap(), 0);
  }
}

// Two clients in transactions, each holding a record the other wants next with a wait lock:
// both get 84 at once. Outside transactions a wait lock waits (LockConflictAndWaitLockAcrossProcesses).
TEST_P(ProcessTest, OppositeOrderRecordWaitLocksInTransactionsAnswerAtOnce) {
  for (int bias : {B_SINGLE_WAIT_LOCK, B_MULTI_WAIT_LOCK}) {
    SCOPED_TRACE(bias);
    auto run = [this, bias](int32_t mine, int32_t theirs, int signal, int await, long& ms) {
      TPos pos, tx;
      Bytes none, key;
      if (Open(pos, "P.DAT") != 0) return -1;
      if (Call(B_BEGIN_TRAN, tx, none, key, 0, 1) != 0) return -2;
      if (Lock(pos, mine, bias) != 0) return -3;
      Send(signal);
      if (!Receive(await)) return -4;
      // The no-wait lock's answer is the time of the call itself; the wait lock may take little
      // more (against the minute a wait lock outside a transaction waits; a loaded machine needs
      // some room). A single lock lets go of the one held before only once it has the next.
      auto timed = [&](int b, long& took) {
        const auto start = std::chrono::steady_clock::now();
        const int status = Lock(pos, theirs, b);
        took = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        return status;
      };
      long call = 0;
      if (timed(bias + (B_SINGLE_NOWAIT_LOCK - B_SINGLE_WAIT_LOCK), call) != B_RECORD_IN_USE) return -5;
      const int status = timed(bias, ms);
      ms -= call;
      Send(signal);
      Receive(await);  // both answered before either ends
      Call(B_ABORT_TRAN, tx, none, key, 0, 1);
      Close(pos);
      return status;
    };
    Spawn([&](int in, int out) {
      long ms = 0;
      const int status = run(2, 1, out, in, ms);
      return status == B_RECORD_IN_USE && ms < 1000 ? 0 : 1;
    });
    long ms = 0;
    EXPECT_EQ(run(1, 2, toChild_, fromChild_, ms), B_RECORD_IN_USE);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(Reap(), 0);
  }
}

// ---- reads between other connections' commits ----
// The local store keeps a read snapshot open from read to read while no commit came; each
// read below is the first after another process's commit and must see it.

// Record 1's letter after round r of the writer below (0: as the fixture made it).
char LetterAfter(int round) { return round == 0 ? '\0' : char('a' + round); }
// The highest number after round r: each round inserts 100 + r.
int32_t LastAfter(int round) { return round == 0 ? 3 : 100 + round; }

TEST_P(ProcessTest, EveryKindOfReadSeesAnotherProcessesCommitAtOnce) {
  // Round r: record 1 gets the round's letter, then 100 + r is inserted (two commits).
  Spawn([this](int in, int out) {
    TPos pos;
    if (Open(pos, "P.DAT") != 0) return 1;
    Bytes rec, key;
    for (int round = 1; Receive(in); ++round) {
      if (Read(B_GET_EQUAL, pos, 0, rec, I32(1)) != 0) return 2;
      Bytes changed = I32(1) + Bytes(4, LetterAfter(round));
      if (Call(B_UPDATE, pos, changed, key, 0, 8) != 0) return 3;
      if (Insert(pos, I32(LastAfter(round)) + Bytes(4, '\0')) != 0) return 4;
      Send(out);
    }
    return Close(pos) == 0 ? 0 : 5;
  });
  TPos pos;
  ASSERT_EQ(Open(pos, "P.DAT"), 0);
  Bytes rec, key;
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1)), 0);
  const uint32_t first = pos.Physical();
  auto letter = [&](int op) {
    Bytes direct(8, '\0');
    Put32(direct, 0, first);
    const int status = op == B_GET_DIRECT ? Call(B_GET_DIRECT, pos, direct, key, 0, 8) : Read(op, pos, 0, direct, I32(1));
    return status == 0 ? direct.at(4) : char(-status);
  };
  auto number = [&](int op, int32_t searched = 0) {
    const int status = Read(op, pos, 0, rec, I32(searched));
    return status == 0 ? int32_t(Get32(rec, 0)) : -status;
  };
  auto records = [&] {
    Bytes stat(1920, '\0');
    return Call(B_STAT, pos, stat, key, -1, 1920) == 0 ? int32_t(Get32(stat, 6)) : -1;
  };
  // Each case: a read before the round (which leaves the position where the check needs it),
  // the first read after it, and what both return after r rounds (the read before finds
  // nothing in the one case marked).
  struct TCase {
    const char* name;
    std::function<int32_t(int round)> before, after, expect;
    bool beforeFindsNothing = false;
  };
  const auto letterAfter = [](int r) { return int32_t(LetterAfter(r)); };
  const std::vector<TCase> cases = {
      {"Get Direct", [&](int) { return letter(B_GET_DIRECT); }, [&](int) { return letter(B_GET_DIRECT); }, letterAfter},
      {"Get Equal", [&](int) { return letter(B_GET_EQUAL); }, [&](int) { return letter(B_GET_EQUAL); }, letterAfter},
      {"Get Next from the last", [&](int r) { return number(B_GET_EQUAL, LastAfter(r)); }, [&](int) { return number(B_GET_NEXT); },
       LastAfter},
      {"Get Last", [&](int) { return number(B_GET_LAST); }, [&](int) { return number(B_GET_LAST); }, LastAfter},
      {"Get Greater or Equal", [&](int r) { return number(B_GET_GE, LastAfter(r) + 1); },
       [&](int r) { return number(B_GET_GE, LastAfter(r)); }, LastAfter, true},
      {"Step Next from the last", [&](int) { return number(B_STEP_LAST); }, [&](int) { return number(B_STEP_NEXT); }, LastAfter},
      {"Step Last", [&](int) { return number(B_STEP_LAST); }, [&](int) { return number(B_STEP_LAST); }, LastAfter},
      {"Stat", [&](int) { return records(); }, [&](int) { return records(); }, [](int r) { return int32_t(3 + r); }},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    const int round = int(i);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.before(round), c.beforeFindsNothing ? -B_END_OF_FILE : c.expect(round));
    Send(toChild_);
    ASSERT_TRUE(Receive(fromChild_));
    EXPECT_EQ(c.after(round + 1), c.expect(round + 1));
  }
  close(toChild_);
  EXPECT_EQ(Reap(), 0);
  ASSERT_EQ(Close(pos), 0);
}

// A write right after reads works from the newest state: when another process committed
// since the read, the write sees that commit (a key it took, a record it changed), and when
// nobody did, the write goes through and the other process reads it at once.
TEST_P(ProcessTest, AWriteAfterAReadWorksFromTheNewestState) {
  // Message r: "w" gives record 1 the letter of r and inserts 200 + r, "r" reads 300 + r,
  // "q" does nothing.
  Spawn([this](int in, int out) {
    TPos pos;
    if (Open(pos, "P.DAT") != 0) return 1;
    Bytes rec, key;
    for (int round = 1;; ++round) {
      char what = 0;
      if (read(in, &what, 1) != 1) break;
      if (what == 'w') {
        if (Read(B_GET_EQUAL, pos, 0, rec, I32(1)) != 0) return 2;
        Bytes changed = I32(1) + Bytes(4, LetterAfter(round));
        if (Call(B_UPDATE, pos, changed, key, 0, 8) != 0) return 3;
        if (Insert(pos, I32(200 + round) + Bytes(4, '\0')) != 0) return 4;
      } else if (what == 'r') {
        if (Read(B_GET_EQUAL, pos, 0, rec, I32(300 + round)) != 0) return 6;
      }
      Send(out);
    }
    return Close(pos) == 0 ? 0 : 5;
  });
  TPos pos;
  ASSERT_EQ(Open(pos, "P.DAT"), 0);
  Bytes rec, key;
  auto tell = [&](char what) {
    ASSERT_EQ(write(toChild_, &what, 1), 1);
    ASSERT_TRUE(Receive(fromChild_));
  };
  int round = 0;  // the other process's count of messages
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    ++round;
    // Reads first, so that the store holds its read snapshot when the other process commits.
    ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1)), 0);
    ASSERT_EQ(Read(B_GET_FIRST, pos, 0, rec, I32(0)), 0);
    ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1)), 0);
    const bool otherWrites = step % 2 == 0;
    tell(otherWrites ? 'w' : 'q');
    if (otherWrites) {
      // The record changed under the read: refused, not written over.
      Bytes mine = I32(1) + Bytes(4, 'x');
      EXPECT_EQ(Call(B_UPDATE, pos, mine, key, 0, 8), B_CONFLICT);
      // The key the other process took is taken.
      EXPECT_EQ(Insert(pos, I32(200 + round) + Bytes(4, '\0')), B_DUPLICATE_KEY_VALUE);
      ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1)), 0);
      EXPECT_EQ(rec.at(4), LetterAfter(round));
    } else {
      Bytes mine = I32(1) + Bytes(4, 'y');
      EXPECT_EQ(Call(B_UPDATE, pos, mine, key, 0, 8), 0);
      ASSERT_EQ(Read(B_GET_LAST, pos, 0, rec, I32(0)), 0);
      EXPECT_EQ(Insert(pos, I32(300 + round + 1) + Bytes(4, '\0')), 0);
      ++round;
      tell('r');  // the other process finds it at once
    }
  }
  close(toChild_);
  EXPECT_EQ(Reap(), 0);
  ASSERT_EQ(Close(pos), 0);
}

// In one process: a write through one open is read through another at once, whether the two
// share the connection (one client) or not (two clients).
TEST_P(ProcessTest, AWriteThroughOneOpenIsReadThroughAnotherAtOnce) {
  const uint8_t other[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'S', 2, 0};
  char letter = '\0';
  for (const void* writerClient : {static_cast<const void*>(nullptr), static_cast<const void*>(other)}) {
    SCOPED_TRACE(writerClient ? "another client" : "the same client");
    TPos reader, writer;
    ASSERT_EQ(Open(reader, "P.DAT"), 0);
    ASSERT_EQ(Open(writer, "P.DAT", 0, writerClient), 0);
    Bytes rec, key;
    for (int round = 1; round <= 3; ++round) {
      ASSERT_EQ(Read(B_GET_EQUAL, reader, 0, rec, I32(1)), 0);
      EXPECT_EQ(rec[4], letter);
      ASSERT_EQ(Read(B_STEP_LAST, reader, 0, rec), 0);
      const uint32_t last = Get32(rec, 0);
      Bytes found(8, '\0'), searched = I32(1);
      searched.resize(255, '\0');
      ASSERT_EQ(Call(B_GET_EQUAL, writer, found, searched, 0, 8, writerClient), 0);
      Bytes changed = I32(1) + Bytes(4, ++letter);
      ASSERT_EQ(Call(B_UPDATE, writer, changed, key, 0, 8, writerClient), 0);
      Bytes added = I32(int32_t(last + 1)) + Bytes(4, '\0');
      ASSERT_EQ(Call(B_INSERT, writer, added, key, 0, 8, writerClient), 0);
      ASSERT_EQ(Read(B_GET_EQUAL, reader, 0, rec, I32(1)), 0);
      EXPECT_EQ(rec[4], letter);
      ASSERT_EQ(Read(B_STEP_LAST, reader, 0, rec), 0);
      EXPECT_EQ(Get32(rec, 0), last + 1);
    }
    ASSERT_EQ(Close(writer), 0);
    ASSERT_EQ(Close(reader), 0);
  }
}

// A walk goes on from where its last step stood without a new look-up as long as nothing
// changed; a change committed ahead of it meanwhile, through another open of the same
// connection (one client) or through another connection (another client), is what its next
// step finds, forward, backward and in physical order, by single and by extended steps; a Get
// Equal between two steps moves the walk to what it found. Two walks over one key through one
// connection keep their own places.
TEST_P(ProcessTest, AWalkStandingBetweenStepsFindsWhatWasCommittedAheadOfIt) {
  const uint8_t other[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'S', 4, 0};
  struct TCase {
    const char* name;
    int first;      // the walk's first read: Get First, Get Last, Step First or Step Last
    int step;       // its steps
    int steps;      // how many before the change
    // 'i' insert 25 (backward: 35), 'd' delete 30, 'm' move 30 to 5, 'l' give 30 a letter;
    // 'e' and 'E': no change, the walk itself reads Get Equal 20 or 40
    char change;
    int32_t expect; // the number the step after the change finds
  };
  const std::vector<TCase> cases = {
      {"forward, a record inserted ahead", B_GET_FIRST, B_GET_NEXT, 4, 'i', 25},
      {"forward, the next record deleted", B_GET_FIRST, B_GET_NEXT, 4, 'd', 40},
      {"forward, the next record moved behind", B_GET_FIRST, B_GET_NEXT, 4, 'm', 40},
      {"forward, the next record changed", B_GET_FIRST, B_GET_NEXT, 4, 'l', 30},
      {"backward, a record inserted ahead", B_GET_LAST, B_GET_PREVIOUS, 1, 'i', 35},
      {"backward, the next record deleted", B_GET_LAST, B_GET_PREVIOUS, 1, 'd', 20},
      {"physical, the next record deleted", B_STEP_FIRST, B_STEP_NEXT, 4, 'd', 40},
      {"physical backward, the next record deleted", B_STEP_LAST, B_STEP_PREVIOUS, 1, 'd', 20},
      {"extended forward, a record inserted ahead", B_GET_FIRST, B_GET_NEXT_EXTENDED, 4, 'i', 25},
      {"extended backward, the next record deleted", B_GET_LAST, B_GET_PREV_EXTENDED, 1, 'd', 20},
      {"extended physical, the next record deleted", B_STEP_FIRST, B_STEP_NEXT_EXTENDED, 4, 'd', 40},
      {"forward, a Get Equal of the record stood on", B_GET_FIRST, B_GET_NEXT, 4, 'e', 30},
      {"forward, a Get Equal of another record", B_GET_FIRST, B_GET_NEXT, 4, 'E', 50},
      {"extended forward, a Get Equal of another record", B_GET_FIRST, B_GET_NEXT_EXTENDED, 4, 'E', 50},
  };
  // one record a step; an extended step returns its number as the one field of a block of one
  auto step = [&](int op, TPos& pos, Bytes& rec) {
    if (op < B_GET_NEXT_EXTENDED) return Read(op, pos, 0, rec);
    Bytes d(16, '\0'), key;
    Put16(d, 0, 16);
    d[2] = 'E';
    d[3] = 'G';
    Put16(d, 8, 1);   // one record
    Put16(d, 10, 1);  // one field: the number
    Put16(d, 12, 4);
    const int status = Call(op, pos, d, key, 0, 64);
    rec = status == 0 && d.size() >= 12 ? d.substr(8, 4) + Bytes(4, '\0') : Bytes(8, '\0');
    return status;
  };
  for (const void* writerClient : {static_cast<const void*>(nullptr), static_cast<const void*>(other)}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (writerClient ? ", another client" : ", the same client"));
      ASSERT_EQ(Create("W.DAT", CreateBuffer(8, {{{1, 4, kfModifiable, etInteger}}})), 0);
      TPos walker, writer;
      ASSERT_EQ(Open(walker, "W.DAT"), 0);
      for (int32_t n : {1, 2, 3, 10, 20, 30, 40, 50}) ASSERT_EQ(Insert(walker, I32(n) + Bytes(4, '\0')), 0);
      ASSERT_EQ(Open(writer, "W.DAT", 0, writerClient), 0);
      Bytes rec, key;
      const bool forward = c.step == B_GET_NEXT || c.step == B_STEP_NEXT || c.step == B_GET_NEXT_EXTENDED ||
                           c.step == B_STEP_NEXT_EXTENDED;
      // the walk, standing on 20 (forward) or 40 (backward) after the steps
      ASSERT_EQ(Read(c.first, walker, 0, rec), 0);
      for (int i = 0; i < c.steps; ++i) ASSERT_EQ(step(c.step, walker, rec), 0);
      ASSERT_EQ(int32_t(Get32(rec, 0)), forward ? 20 : 40);
      // the change, committed through the writer
      auto find = [&](int32_t n) {
        Bytes found(8, '\0'), searched = I32(n);
        searched.resize(255, '\0');
        return Call(B_GET_EQUAL, writer, found, searched, 0, 8, writerClient);
      };
      if (c.change == 'i') {
        Bytes added = I32(forward ? 25 : 35) + Bytes(4, '\0');
        ASSERT_EQ(Call(B_INSERT, writer, added, key, 0, 8, writerClient), 0);
      } else if (c.change == 'e' || c.change == 'E') {
        ASSERT_EQ(Read(B_GET_EQUAL, walker, 0, rec, I32(c.change == 'e' ? 20 : 40)), 0);
      } else if (c.change == 'd') {
        ASSERT_EQ(find(30), 0);
        Bytes none(8, '\0');
        ASSERT_EQ(Call(B_DELETE, writer, none, key, 0, 8, writerClient), 0);
      } else {
        ASSERT_EQ(find(30), 0);
        Bytes changed = c.change == 'm' ? I32(5) + Bytes(4, '\0') : I32(30) + Bytes(4, 'z');
        ASSERT_EQ(Call(B_UPDATE, writer, changed, key, 0, 8, writerClient), 0);
      }
      ASSERT_EQ(step(c.step, walker, rec), 0);
      EXPECT_EQ(int32_t(Get32(rec, 0)), c.expect);
      if (c.step < B_GET_NEXT_EXTENDED) {
        EXPECT_EQ(rec.at(4), c.change == 'l' ? 'z' : '\0');
      }
      ASSERT_EQ(Close(writer), 0);
      ASSERT_EQ(Close(walker), 0);
      ASSERT_EQ(BTRFILE(BTR_FILE_REMOVE, Path("W.DAT").c_str(), nullptr, nullptr, nullptr), 0);
    }
  }

  // two walks of one client over one key in one direction, in turn: each step goes on from
  // its own record
  TPos a, b;
  ASSERT_EQ(Open(a, "P.DAT"), 0);
  ASSERT_EQ(Open(b, "P.DAT"), 0);
  Bytes rec;
  for (int32_t n = 4; n <= 6; ++n) ASSERT_EQ(Insert(a, I32(n) + Bytes(4, '\0')), 0);
  ASSERT_EQ(Read(B_GET_FIRST, a, 0, rec), 0);
  ASSERT_EQ(Read(B_GET_EQUAL, b, 0, rec, I32(3)), 0);
  std::vector<int32_t> seenA, seenB;
  for (int sa = 0, sb = 0; sa == 0 || sb == 0;) {
    if (sa == 0 && (sa = Read(B_GET_NEXT, a, 0, rec)) == 0) {
      seenA.push_back(int32_t(Get32(rec, 0)));
    }
    if (sb == 0 && (sb = Read(B_GET_NEXT, b, 0, rec)) == 0) {
      seenB.push_back(int32_t(Get32(rec, 0)));
    }
  }
  EXPECT_EQ(seenA, (std::vector<int32_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(seenB, (std::vector<int32_t>{4, 5, 6}));
  ASSERT_EQ(Close(b), 0);
  ASSERT_EQ(Close(a), 0);
}

// A reader that stops reading holds back no other process: a writer writes while it reads, and
// once it has been idle a moment a checkpoint can restart the log and empty it.
TEST_P(ProcessTest, AnIdleReaderHoldsBackNoCheckpoint) {
  LOCAL_FILES_ONLY();
  constexpr int kInserts = 50;
  Spawn([this](int in, int out) {
    TPos pos;
    if (Open(pos, "P.DAT") != 0) return 1;
    Receive(in);
    for (int i = 0; i < kInserts; ++i)
      if (Insert(pos, I32(200 + i) + Bytes(4, 'w')) != 0) return 2;
    Send(out);
    return Close(pos) == 0 ? 0 : 3;
  });
  TPos pos;
  ASSERT_EQ(Open(pos, "P.DAT"), 0);
  Bytes rec;
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1)), 0);
  Send(toChild_);
  // reading all along while the writer writes
  const auto start = std::chrono::steady_clock::now();
  struct pollfd done {fromChild_, POLLIN, 0};
  do {
    ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(2)), 0);
  } while (poll(&done, 1, 0) == 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Reap(), 0);
  ASSERT_EQ(Read(B_GET_LAST, pos, 0, rec), 0);
  EXPECT_EQ(Get32(rec, 0), uint32_t(200 + kInserts - 1));
  ASSERT_GT(std::filesystem::file_size(Path("P.DAT-wal")), 0u);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // idle
  sqlite3* db = nullptr;
  EXPECT_EQ(FramesLeftByACheckpoint(&db), 0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(std::filesystem::file_size(Path("P.DAT-wal")), 0u);
  // a write after the restart of the log, then the reader again
  ASSERT_EQ(sqlite3_exec(db, "UPDATE meta SET v=v WHERE k='format'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(Read(B_GET_LAST, pos, 0, rec), 0);
  EXPECT_EQ(Get32(rec, 0), uint32_t(200 + kInserts - 1));
  Bytes stat(1920, '\0'), key;
  ASSERT_EQ(Call(B_STAT, pos, stat, key, -1, 1920), 0);
  EXPECT_EQ(Get32(stat, 6), uint32_t(3 + kInserts));
  ASSERT_EQ(Close(pos), 0);
}

// Inside a client transaction too: the snapshot a read of a file the transaction has not
// written keeps is let go once unused, so that a transaction left open holds back no other
// process's checkpoint of that file, and its next read sees what was committed meanwhile.
TEST_P(ProcessTest, AnIdleTransactionHoldsBackNoCheckpointOfAFileItOnlyRead) {
  LOCAL_FILES_ONLY();
  constexpr int kInserts = 20;
  ASSERT_EQ(Create("Q.DAT", CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
  Spawn([this](int in, int out) {
    TPos p;
    if (Open(p, "P.DAT") != 0) return 1;
    Receive(in);
    for (int i = 0; i < kInserts; ++i)
      if (Insert(p, I32(400 + i) + Bytes(4, 't')) != 0) return 2;
    Send(out);
    return Close(p) == 0 ? 0 : 3;
  });
  TPos p, q, tx;
  ASSERT_EQ(Open(p, "P.DAT"), 0);
  ASSERT_EQ(Open(q, "Q.DAT"), 0);
  Bytes rec, key, none;
  ASSERT_EQ(Call(B_BEGIN_TRAN, tx, none, key, 0, 1), 0);
  ASSERT_EQ(Insert(q, I32(1) + Bytes(4, 'q')), 0);  // the transaction holds Q from here
  ASSERT_EQ(Read(B_GET_EQUAL, p, 0, rec, I32(1)), 0);
  Send(toChild_);
  ASSERT_TRUE(Receive(fromChild_));
  EXPECT_EQ(Reap(), 0);
  ASSERT_GT(std::filesystem::file_size(Path("P.DAT-wal")), 0u);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // idle, inside the transaction
  EXPECT_EQ(FramesLeftByACheckpoint(), 0);
  ASSERT_EQ(Read(B_GET_LAST, p, 0, rec), 0);
  EXPECT_EQ(Get32(rec, 0), uint32_t(400 + kInserts - 1));
  ASSERT_EQ(Call(B_END_TRAN, tx, none, key, 0, 1), 0);
  ASSERT_EQ(Read(B_GET_EQUAL, q, 0, rec, I32(1)), 0);
  ASSERT_EQ(Close(q), 0);
  ASSERT_EQ(Close(p), 0);
}

// The idle release ends for a fork (no thread of it may cross one) and starts again after it:
// a snapshot the parent held across the fork is let go all the same once unused.
TEST_P(ProcessTest, ASnapshotHeldAcrossAForkIsLetGoOnceIdle) {
  LOCAL_FILES_ONLY();
  constexpr int kInserts = 20;
  TPos pos;
  ASSERT_EQ(Open(pos, "P.DAT"), 0);
  Bytes rec;
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1)), 0);  // holds a snapshot from here
  Spawn([this](int, int) {
    TPos p;
    if (Open(p, "P.DAT") != 0) return 1;
    for (int i = 0; i < kInserts; ++i)
      if (Insert(p, I32(300 + i) + Bytes(4, 'f')) != 0) return 2;
    return Close(p) == 0 ? 0 : 3;
  });
  ASSERT_EQ(Reap(), 0);
  ASSERT_GT(std::filesystem::file_size(Path("P.DAT-wal")), 0u);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // idle
  EXPECT_EQ(FramesLeftByACheckpoint(), 0);
  ASSERT_EQ(Read(B_GET_LAST, pos, 0, rec), 0);
  EXPECT_EQ(Get32(rec, 0), uint32_t(300 + kInserts - 1));
  ASSERT_EQ(Close(pos), 0);
}

// A client transaction begun right after reads writes, commits and aborts as ever, and what it
// committed is what another connection reads.
TEST_P(ProcessTest, ATransactionRightAfterReadsCommitsAndAborts) {
  const uint8_t other[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'S', 3, 0};
  TPos pos, tx, watcher;
  ASSERT_EQ(Open(pos, "P.DAT"), 0);
  ASSERT_EQ(Open(watcher, "P.DAT", 0, other), 0);
  Bytes rec, key, none;
  auto letterThrough = [&](TPos& p, const void* client) {
    Bytes found(8, '\0'), k = I32(1);
    k.resize(255, '\0');
    return Call(B_GET_EQUAL, p, found, k, 0, 8, client) == 0 ? found[4] : '?';
  };
  auto countThrough = [&](TPos& p, const void* client) {
    Bytes stat(1920, '\0'), k;
    return Call(B_STAT, p, stat, k, -1, 1920, client) == 0 ? Get32(stat, 6) : 0u;
  };
  for (int op : {int(B_BEGIN_TRAN), int(B_BEGIN_TRAN) + 1000}) {
    for (bool commit : {true, false}) {
      SCOPED_TRACE(std::to_string(op) + (commit ? " commit" : " abort"));
      const char was = letterThrough(pos, nullptr);
      const uint32_t count = countThrough(pos, nullptr);
      EXPECT_EQ(letterThrough(watcher, other), was);
      const char next = char(was + 1);
      ASSERT_EQ(Call(op, tx, none, key, 0, 1), 0);
      ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1)), 0);
      Bytes changed = I32(1) + Bytes(4, next);
      ASSERT_EQ(Call(B_UPDATE, pos, changed, key, 0, 8), 0);
      ASSERT_EQ(Insert(pos, I32(int32_t(300 + count)) + Bytes(4, next)), 0);
      EXPECT_EQ(letterThrough(pos, nullptr), next);  // its own writes
      ASSERT_EQ(Call(commit ? B_END_TRAN : B_ABORT_TRAN, tx, none, key, 0, 1), 0);
      const char now = commit ? next : was;
      EXPECT_EQ(letterThrough(pos, nullptr), now);
      EXPECT_EQ(letterThrough(watcher, other), now);
      EXPECT_EQ(countThrough(pos, nullptr), count + (commit ? 1 : 0));
      EXPECT_EQ(countThrough(watcher, other), count + (commit ? 1 : 0));
    }
  }
  ASSERT_EQ(Close(watcher), 0);
  ASSERT_EQ(Close(pos), 0);
}

// Inside a client transaction a file it has not written yet reads as outside one: every kind of
// read sees what another process, or another client of this process, committed to it since the
// read before, a walk standing in it included. Its first write works from the newest state (a
// record changed since the read is refused with 80, a key taken since with 5); once written, the
// file is the transaction's own until End or Abort, and the other side sees the transaction's
// writes in both files exactly when it commits.
TEST_P(ProcessTest, ATransactionReadsWhatOthersCommitToAFileItHasNotWrittenYet) {
  ASSERT_EQ(Create("Q.DAT", CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
  const uint8_t otherClient[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'S', 4, 0};
  // The other side's commands (what, n), answered with one byte: o opens both files, w gives
  // record 1 of P the letter n and inserts 100 + n into P (two commits), p answers the letter of
  // record 1 in P, q the status of a look for n in Q, z closes both files.
  auto side = [this](const void* client) {
    auto p = std::make_shared<TPos>(), q = std::make_shared<TPos>();
    return std::function<int(char, int32_t)>([this, client, p, q](char what, int32_t n) {
      Bytes rec(8, '\0'), key = I32(what == 'q' ? n : 1);
      switch (what) {
        case 'o': return Open(*p, "P.DAT", 0, client) != 0 ? 1 : Open(*q, "Q.DAT", 0, client);
        case 'w': {
          int status = Call(B_GET_EQUAL, *p, rec, key, 0, 8, client);
          Bytes changed = I32(1) + Bytes(4, char(n)), added = I32(100 + n) + Bytes(4, '\0');
          if (status == 0) status = Call(B_UPDATE, *p, changed, key, 0, 8, client);
          if (status == 0) status = Call(B_INSERT, *p, added, key, 0, 8, client);
          return status;
        }
        case 'p': return Call(B_GET_EQUAL, *p, rec, key, 0, 8, client) == 0 ? int(uint8_t(rec[4])) : 255;
        case 'q': return Call(B_GET_EQUAL, *q, rec, key, 0, 8, client);
        default: return Close(*p) + Close(*q);
      }
    });
  };
  char letter = 'A';  // the letter written last, by either side
  for (bool process : {true, false}) {
    SCOPED_TRACE(process ? "another process" : "another client of this process");
    std::function<int(char, int32_t)> local;
    if (process) {
      Spawn([&side](int in, int out) {
        auto run = side(nullptr);
        if (run('o', 0) != 0) return 1;
        char cmd[2];
        while (read(in, cmd, 2) == 2) Send(out, char(run(cmd[0], cmd[1])));
        return run('z', 0) == 0 ? 0 : 2;
      });
    } else {
      local = side(otherClient);
      ASSERT_EQ(local('o', 0), 0);
    }
    auto other = [&](char what, int32_t n = 0) {
      if (local) return local(what, n);
      const char cmd[2] = {what, char(n)};
      EXPECT_EQ(write(toChild_, cmd, 2), 2);
      char answer = char(-1);
      EXPECT_EQ(read(fromChild_, &answer, 1), 1);
      return int(uint8_t(answer));
    };
    ++letter;
    ASSERT_EQ(other('w', letter), 0);
    TPos p, q, tx;
    ASSERT_EQ(Open(p, "P.DAT"), 0);
    ASSERT_EQ(Open(q, "Q.DAT"), 0);
    Bytes rec, key, none;
    ASSERT_EQ(Read(B_GET_EQUAL, p, 0, rec, I32(1)), 0);
    const uint32_t first = p.Physical();
    auto letterIn = [&](int op) {
      Bytes direct(8, '\0');
      Put32(direct, 0, first);
      const int status = op == B_GET_DIRECT ? Call(B_GET_DIRECT, p, direct, key, 0, 8) : Read(op, p, 0, direct, I32(1));
      return status == 0 ? int32_t(direct.at(4)) : -status;
    };
    auto records = [&] {
      Bytes stat(1920, '\0');
      return Call(B_STAT, p, stat, key, -1, 1920) == 0 ? int32_t(Get32(stat, 6)) : -1;
    };
    // Stands on the last record with a forward walk (of the key, or in physical order).
    auto walkToLast = [&](int firstOp, int nextOp) {
      const int32_t n = records();
      int status = Read(firstOp, p, 0, rec);
      for (int32_t i = 1; i < n && status == 0; ++i) status = Read(nextOp, p, 0, rec);
      return status == 0 ? int32_t(Get32(rec, 0)) : -status;
    };
    auto numberBy = [&](int op) { return Read(op, p, 0, rec) == 0 ? int32_t(Get32(rec, 0)) : -1; };
    ASSERT_EQ(Call(B_BEGIN_TRAN, tx, none, key, 0, 1), 0);
    // Each case: the read before the other side's commit, and the first one after it; what the
    // commit wrote is what the read after finds.
    struct TCase {
      const char* name;
      std::function<int32_t()> before, after;
      std::function<int32_t(char written, int32_t count)> expect;
    };
    const auto writtenLetter = [](char l, int32_t) { return int32_t(l); };
    const auto inserted = [](char l, int32_t) { return 100 + int32_t(l); };
    const std::vector<TCase> cases = {
        {"Get Equal", [&] { return letterIn(B_GET_EQUAL); }, [&] { return letterIn(B_GET_EQUAL); }, writtenLetter},
        {"Get Direct", [&] { return letterIn(B_GET_DIRECT); }, [&] { return letterIn(B_GET_DIRECT); }, writtenLetter},
        {"Get Next of a walk standing on the last", [&] { return walkToLast(B_GET_FIRST, B_GET_NEXT); },
         [&] { return numberBy(B_GET_NEXT); }, inserted},
        {"Step Next of a walk standing on the last", [&] { return walkToLast(B_STEP_FIRST, B_STEP_NEXT); },
         [&] { return numberBy(B_STEP_NEXT); }, inserted},
        {"Get Last", [&] { return numberBy(B_GET_LAST); }, [&] { return numberBy(B_GET_LAST); }, inserted},
        {"Stat", [&] { return records(); }, [&] { return records(); }, [](char, int32_t count) { return count; }},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.name);
      const int32_t count = records();
      const int32_t before = c.before();
      ASSERT_GE(before, 0);
      EXPECT_EQ(before, c.expect(letter, count));
      ++letter;
      ASSERT_EQ(other('w', letter), 0);
      EXPECT_EQ(c.after(), c.expect(letter, count + 1));
    }
    // A write after a read that another commit overtook: refused, not written over.
    ASSERT_EQ(Read(B_GET_EQUAL, p, 0, rec, I32(1)), 0);
    ++letter;
    ASSERT_EQ(other('w', letter), 0);
    Bytes mine = I32(1) + Bytes(4, 'X');
    EXPECT_EQ(Call(B_UPDATE, p, mine, key, 0, 8), B_CONFLICT);
    EXPECT_EQ(Insert(p, I32(100 + letter) + Bytes(4, '\0')), B_DUPLICATE_KEY_VALUE);
    ASSERT_EQ(Read(B_GET_EQUAL, p, 0, rec, I32(1)), 0);
    EXPECT_EQ(rec.at(4), letter);
    // Read again, it is written; the other side sees none of it before End.
    ASSERT_EQ(Call(B_UPDATE, p, mine, key, 0, 8), 0);
    ASSERT_EQ(Insert(q, I32(int32_t(letter)) + Bytes(4, 'X')), 0);
    EXPECT_EQ(letterIn(B_GET_EQUAL), 'X');  // its own write
    EXPECT_EQ(other('p'), letter);
    EXPECT_EQ(other('q', letter), B_KEY_VALUE_NOT_FOUND);
    ASSERT_EQ(Call(B_END_TRAN, tx, none, key, 0, 1), 0);
    EXPECT_EQ(other('p'), 'X');
    EXPECT_EQ(other('q', letter), 0);
    // Reads, then writes with nobody committing between (the write lock comes from the state
    // the reads saw), committed and aborted.
    for (bool commit : {true, false}) {
      SCOPED_TRACE(commit ? "commit" : "abort");
      const char was = char(letterIn(B_GET_EQUAL));
      ASSERT_EQ(Call(B_BEGIN_TRAN, tx, none, key, 0, 1), 0);
      ASSERT_EQ(Read(B_GET_FIRST, p, 0, rec), 0);
      ASSERT_EQ(Read(B_GET_EQUAL, p, 0, rec, I32(1)), 0);
      EXPECT_EQ(rec.at(4), was);
      ++letter;
      Bytes changed = I32(1) + Bytes(4, letter);
      ASSERT_EQ(Call(B_UPDATE, p, changed, key, 0, 8), 0);
      ASSERT_EQ(Insert(q, I32(int32_t(letter)) + Bytes(4, '\0')), 0);
      EXPECT_EQ(other('p'), uint8_t(was));
      ASSERT_EQ(Call(commit ? B_END_TRAN : B_ABORT_TRAN, tx, none, key, 0, 1), 0);
      EXPECT_EQ(other('p'), commit ? letter : uint8_t(was));
      EXPECT_EQ(other('q', letter), commit ? 0 : B_KEY_VALUE_NOT_FOUND);
      EXPECT_EQ(letterIn(B_GET_EQUAL), commit ? letter : was);
    }
    ASSERT_EQ(Close(q), 0);
    ASSERT_EQ(Close(p), 0);
    if (process) {
      close(toChild_);
      EXPECT_EQ(Reap(), 0);
    } else {
      EXPECT_EQ(local('z', 0), 0);
    }
  }
}

// An update that leaves the record as it is stored writes nothing (the file's log gets no
// frame), and answers as any update: 84 for a record another process locked, 85 for a file
// another process's transaction holds, 80 when another process changed the record since it was
// read; inside a transaction the lock of a record so "written" stays until End, and the file
// stays held for the transaction; outside one the update ends the single lock.
TEST_P(ProcessTest, AnUpdateThatChangesNothingAnswersAsEveryUpdateAndWritesNothing) {
  // Commands of two bytes (what, record), answered with a status byte:
  // l lock, L lock and update unchanged, s read and update unchanged, c read and change,
  // u unlock the single lock, b begin, e end and a abort a transaction.
  Spawn([this](int in, int out) {
    TPos pos, tx;
    if (Open(pos, "P.DAT") != 0) return 1;
    Bytes rec, key, none;
    char letter = 'a';
    for (;;) {
      char cmd[2];
      if (read(in, cmd, 2) != 2) break;
      int status = 0;
      const int32_t n = cmd[1];
      switch (cmd[0]) {
        case 'l': status = Lock(pos, n, B_SINGLE_NOWAIT_LOCK); break;
        case 'L':
        case 's':
        case 'c':
          status = Read(B_GET_EQUAL + (cmd[0] == 'L' ? B_SINGLE_NOWAIT_LOCK : 0), pos, 0, rec, I32(n), 8);
          if (cmd[0] == 'c') rec = I32(n) + Bytes(4, ++letter);
          if (status == 0) status = Call(B_UPDATE, pos, rec, key, 0, 8);
          break;
        case 'u': none.assign(4, '\0'); status = Call(B_UNLOCK, pos, none, key, 0, 4); break;
        case 'b': status = Call(B_BEGIN_TRAN, tx, none, key, 0, 1); break;
        case 'e': status = Call(B_END_TRAN, tx, none, key, 0, 1); break;
        case 'a': status = Call(B_ABORT_TRAN, tx, none, key, 0, 1); break;
      }
      Send(out, char(status));
    }
    return Close(pos) == 0 ? 0 : 2;
  });
  auto other = [this](char what, int32_t n = 0) {
    const char cmd[2] = {what, char(n)};
    EXPECT_EQ(write(toChild_, cmd, 2), 2);
    char status = char(-1);
    EXPECT_EQ(read(fromChild_, &status, 1), 1);
    return int(uint8_t(status));
  };
  TPos pos, tx;
  ASSERT_EQ(Open(pos, "P.DAT"), 0);
  Bytes rec, key, none;
  auto readRecord = [&](int32_t n) { return Read(B_GET_EQUAL, pos, 0, rec, I32(n), 8); };
  auto updateAsRead = [&]() {
    Bytes same = rec;
    return Call(B_UPDATE, pos, same, key, 0, 8);
  };
  auto unlock = [&]() {
    none.assign(4, '\0');
    return Call(B_UNLOCK, pos, none, key, 0, 4);
  };
  // The local file's log as the wal-index shows it: frames in it and the salts of its start.
  auto logState = [this]() {
    Bytes header(48, '\0');
    const int fd = open(Path("P.DAT-shm").c_str(), O_RDONLY);
    if (fd >= 0) {
      if (pread(fd, header.data(), header.size(), 0) != ssize_t(header.size())) header.clear();
      close(fd);
    }
    return header.substr(16, 4) + header.substr(32, 8);
  };

  for (const bool inTxn : {false, true}) {
    SCOPED_TRACE(inTxn ? "in a transaction" : "alone");
    auto begin = [&]() {
      if (inTxn) {
        ASSERT_EQ(Call(B_BEGIN_TRAN, tx, none, key, 0, 1), 0);
      }
    };
    auto end = [&]() {
      if (inTxn) {
        EXPECT_EQ(Call(B_END_TRAN, tx, none, key, 0, 1), 0);
      }
    };

    // The other process's unchanged update of a record it locked: the lock stays to its End
    // inside a transaction, the file stays held for it; alone the update ends the lock.
    if (inTxn) {
      ASSERT_EQ(other('b'), 0);
    }
    ASSERT_EQ(other('L', 2), 0);
    EXPECT_EQ(Lock(pos, 2, B_SINGLE_NOWAIT_LOCK), inTxn ? B_RECORD_IN_USE : 0);
    if (!inTxn) {
      ASSERT_EQ(unlock(), 0);
    }
    if (inTxn) {
      ASSERT_EQ(Call(B_BEGIN_TRAN, tx, none, key, 0, 1), 0);
      ASSERT_EQ(readRecord(1), 0);
      EXPECT_EQ(updateAsRead(), B_FILE_IN_USE);
      ASSERT_EQ(Call(B_ABORT_TRAN, tx, none, key, 0, 1), 0);
      ASSERT_EQ(other('e'), 0);
      EXPECT_EQ(Lock(pos, 2, B_SINGLE_NOWAIT_LOCK), 0);
      ASSERT_EQ(unlock(), 0);
    }

    // A record the other process locked: 84 for our unchanged update.
    ASSERT_EQ(other('l', 3), 0);
    begin();
    ASSERT_EQ(readRecord(3), 0);
    EXPECT_EQ(updateAsRead(), B_RECORD_IN_USE);
    end();
    ASSERT_EQ(other('u'), 0);

    // Changed by the other process since our read: 80, and the other's change stays.
    begin();
    ASSERT_EQ(readRecord(1), 0);
    const Bytes asRead = rec;
    ASSERT_EQ(other('c', 1), 0);
    EXPECT_EQ(updateAsRead(), B_CONFLICT);
    end();
    ASSERT_EQ(readRecord(1), 0);
    EXPECT_NE(rec, asRead);

    // Our own unchanged update under our lock: 0, the position stays on the record (the next
    // read goes on from it), the lock ends alone and stays to End in a transaction, and the
    // local file's log gets no frame.
    begin();
    ASSERT_EQ(Read(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, pos, 0, rec, I32(1), 8), 0);
    const Bytes stored = rec;
    const Bytes log = logState();
    EXPECT_EQ(updateAsRead(), 0);
    EXPECT_EQ(other('l', 1), inTxn ? B_RECORD_IN_USE : 0);
    if (!inTxn) {
      ASSERT_EQ(other('u'), 0);
    }
    if (inTxn) {  // the file is held for our transaction
      ASSERT_EQ(other('b'), 0);
      EXPECT_EQ(other('c', 2), B_FILE_IN_USE);
      ASSERT_EQ(other('a'), 0);
    }
    ASSERT_EQ(Read(B_GET_NEXT, pos, 0, rec, Bytes(), 8), 0);
    EXPECT_EQ(Get32(rec, 0), 2u);
    end();
    ASSERT_EQ(other('l', 1), 0);
    ASSERT_EQ(other('u'), 0);
    ASSERT_EQ(readRecord(1), 0);
    EXPECT_EQ(rec, stored);
    if (!Server()) {
      EXPECT_EQ(logState(), log);
      // An update that changed nothing is no change another station's update meets: only a
      // real one is (80 above).
      ASSERT_EQ(readRecord(1), 0);
      ASSERT_EQ(other('s', 1), 0);
      EXPECT_EQ(logState(), log);
      Bytes changed = I32(1) + Bytes(4, 'z');
      EXPECT_EQ(Call(B_UPDATE, pos, changed, key, 0, 8), 0);
      EXPECT_NE(logState(), log);  // a real change is written
    }
  }
  close(toChild_);
  EXPECT_EQ(Reap(), 0);
  ASSERT_EQ(Close(pos), 0);
}

}  // namespace

ENGINE_ON_BOTH_STORES(ProcessTest);
ENGINE_ON_BOTH_STORES(CommitStepTest);
