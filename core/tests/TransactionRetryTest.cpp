// The back-off of transactions that met another one: its steps, and two processes whose
// transactions write two files in opposite order.

#include "TransactionRetry.h"

#include "btrapi.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

TEST(TransactionRetryTest, OnlyContentionIsTriedAgainAfterARandomPause) {
  struct TCase {
    int status;
    bool again;
  };
  for (const TCase c : {TCase{84, true}, TCase{85, true}, TCase{95, false}, TCase{5, false}, TCase{2, false}}) {
    TransactionRetry::TBackOff backOff;
    int aborted = 0;
    const auto start = steady_clock::now();
    EXPECT_EQ(backOff.Again(c.status, [&] { ++aborted; }), c.again) << c.status;
    const auto waited = steady_clock::now() - start;
    EXPECT_EQ(aborted, 1) << c.status;  // every failed try is aborted, retried or not
    if (c.again) {
      EXPECT_GE(waited, milliseconds(TransactionRetry::kShortestPauseMs)) << c.status;
      EXPECT_EQ(backOff.Tries(), 2);
    } else {
      EXPECT_EQ(backOff.Tries(), 1) << c.status;
    }
  }
  std::vector<int> seen(TransactionRetry::kLongestPauseMs + 1, 0);
  for (int i = 0; i < 2000; ++i) {
    const int ms = int(TransactionRetry::Pause().count());
    ASSERT_GE(ms, TransactionRetry::kShortestPauseMs);
    ASSERT_LE(ms, TransactionRetry::kLongestPauseMs);
    ++seen[size_t(ms)];
  }
  int distinct = 0;
  for (int n : seen) distinct += n > 0;
  EXPECT_GT(distinct, 50);  // spread over the range, not one pause for everybody
}

TEST(TransactionRetryTest, TheLoopGivesUpWhenItsTimeIsUsedUp) {
  TransactionRetry::TBackOff backOff(150);
  const auto start = steady_clock::now();
  int tries = 1;
  while (backOff.Again(85, nullptr)) ++tries;
  EXPECT_LT(steady_clock::now() - start, milliseconds(1000));  // never past its time by a whole pause and more
  EXPECT_GE(tries, 2);
  EXPECT_EQ(backOff.Tries(), tries);
}

// ---- two writers in opposite order ----

void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}

struct TFile {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
};

int Call(int op, uint8_t* pos, std::string& data, std::string key) {
  key.resize(255, '\0');
  uint16_t len = uint16_t(data.size());
  return BTRCALL(uint16_t(op), pos, data.data(), &len, key.data(), 255, 0);
}

int CreateFile(const std::string& path) {
  std::string spec(32, '\0');
  Put16(spec, 0, 8);       // record length
  Put16(spec, 2, 1024);    // page size
  Put16(spec, 4, 1);       // one key
  Put16(spec, 16, 1);      // at byte 1
  Put16(spec, 18, 4);      // four bytes long
  Put16(spec, 20, 0x0100); // of the type in byte 26
  spec[26] = 1;            // integer
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  return Call(B_CREATE, pos, spec, path);
}

int Transaction(int op) {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  std::string none(1, '\0');
  return Call(op, pos, none, std::string());
}

int Insert(TFile& f, int32_t number) {
  std::string rec(8, '\0');
  std::memcpy(rec.data(), &number, 4);
  return Call(B_INSERT, f.pos, rec, std::string());
}

int Count(const std::string& path) {
  TFile f;
  std::string none(1, '\0');
  if (Call(B_OPEN, f.pos, none, path) != 0) return -1;
  std::string stat(400, '\0');
  int records = -1;
  if (Call(B_STAT, f.pos, stat, std::string()) == 0) std::memcpy(&records, stat.data() + 6, 4);
  Call(B_CLOSE, f.pos, none, std::string());
  return records;
}

// The child's work: for the given time, transactions that insert one record into first and
// one into second, each tried again as the back-off says. Returns the commits.
int Writer(const std::string& first, const std::string& second, int32_t base, int ms) {
  TFile a, b;
  std::string none(1, '\0');
  if (Call(B_OPEN, a.pos, none, first) != 0 || Call(B_OPEN, b.pos, none, second) != 0) return -1;
  int commits = 0;
  const auto end = steady_clock::now() + milliseconds(ms);
  for (int32_t n = base; steady_clock::now() < end; ++n) {
    TransactionRetry::TBackOff backOff;
    for (;;) {
      int status = Transaction(B_BEGIN_TRAN);
      if (status == 0) status = Insert(a, n);
      if (status == 0) status = Insert(b, n);
      if (status == 0) status = Transaction(B_END_TRAN);
      if (status == 0) {
        ++commits;
        break;
      }
      if (!backOff.Again(status, [] { Transaction(B_ABORT_TRAN); })) break;
    }
  }
  return commits;
}

TEST(TransactionRetryTest, TwoWritersInOppositeOrderBothCommit) {
  char tmpl[] = "/tmp/txnretryXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string fileA = dir + "/A.DAT", fileB = dir + "/B.DAT";
  ASSERT_EQ(CreateFile(fileA), 0);
  ASSERT_EQ(CreateFile(fileB), 0);
  // Nothing is open here while the children are forked.
  constexpr int kMs = 10000;
  int pipes[2][2];
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(pipe(pipes[i]), 0);
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      const int commits = i == 0 ? Writer(fileA, fileB, 1, kMs) : Writer(fileB, fileA, 50'000'000, kMs);
      (void)!write(pipes[i][1], &commits, sizeof commits);
      _exit(0);
    }
    close(pipes[i][1]);
  }
  int commits[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(read(pipes[i][0], &commits[i], sizeof commits[i]), ssize_t(sizeof commits[i]));
    close(pipes[i][0]);
    int status = 0;
    waitpid(children[i], &status, 0);
  }
  // A livelock or a writer starved by the other gives a handful of commits at most; a loaded
  // machine still gives dozens each.
  EXPECT_GE(commits[0], 20);
  EXPECT_GE(commits[1], 20);
  // Every commit wrote both files, nothing else did.
  EXPECT_EQ(Count(fileA), commits[0] + commits[1]);
  EXPECT_EQ(Count(fileB), commits[0] + commits[1]);
  uint16_t len = 0;
  BTRCALL(B_STOP, nullptr, nullptr, &len, nullptr, 0, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
