// Transactions of a client across files, client identities, and Stop.

#include "EngineCallFixture.h"

#include <algorithm>
#include <chrono>

using namespace enginetest;
using namespace btrv;

namespace {

class TransactionTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    for (const char* f : {"A.DAT", "B.DAT"})
      ASSERT_EQ(Create(f, CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
    ASSERT_EQ(Open(a_, "A.DAT"), 0);
    ASSERT_EQ(Open(b_, "B.DAT"), 0);
  }
  int Tx(int op, const void* client = nullptr) {
    TPos none;
    Bytes data, key;
    return Call(op, none, data, key, 0, 1, client);
  }
  int Count(const std::string& file, const void* client = nullptr) {
    TPos pos;
    EXPECT_EQ(Open(pos, file, 0, client), 0);
    Bytes stat(1920, '\0'), key;
    EXPECT_EQ(Call(B_STAT, pos, stat, key, -1, 1920, client), 0);
    Close(pos);
    return int(Get32(stat, 6));
  }
  static Bytes Rec(int32_t n) { return I32(n) + Bytes(4, '\0'); }
  TPos a_, b_;
  const uint8_t other_[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'M', 'T', 50, 0};
};

TEST_P(TransactionTest, CommitAndAbortSpanEveryFileTouched) {
  struct Case {
    const char* what;
    int end;
    int expectedA, expectedB;
  } cases[] = {{"abort", B_ABORT_TRAN, 0, 0}, {"end", B_END_TRAN, 2, 1}};
  int base = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Tx(B_BEGIN_TRAN), 0);
    EXPECT_EQ(Tx(B_BEGIN_TRAN), B_TRANSACTION_IS_ACTIVE);
    ASSERT_EQ(Insert(a_, Rec(base + 1)), 0);
    ASSERT_EQ(Insert(b_, Rec(base + 1)), 0);
    ASSERT_EQ(Insert(a_, Rec(base + 2)), 0);
    EXPECT_EQ(Insert(a_, Rec(base + 2)), B_DUPLICATE_KEY_VALUE);  // fails alone, the rest stays
    // inside, the client sees its own work; another client sees none of it yet
    Bytes rec;
    EXPECT_EQ(Read(B_GET_EQUAL, a_, 0, rec, I32(base + 2)), 0);
    EXPECT_EQ(Count("A.DAT"), base + 2);
    EXPECT_EQ(Count("A.DAT", other_), base ? 2 : 0);
    ASSERT_EQ(Tx(c.end), 0);
    EXPECT_EQ(Count("A.DAT", other_), c.expectedA);
    EXPECT_EQ(Count("B.DAT", other_), c.expectedB);
    base = 0;
  }
  // a file closed inside the transaction is still part of it
  ASSERT_EQ(Tx(B_BEGIN_TRAN), 0);
  ASSERT_EQ(Insert(b_, Rec(50)), 0);
  ASSERT_EQ(Close(b_), 0);
  ASSERT_EQ(Tx(B_ABORT_TRAN), 0);
  EXPECT_EQ(Count("B.DAT"), 1);
}

// A write that fails part way inside a transaction, on a duplicate found after the record and
// the earlier key were written, leaves nothing behind: the transaction commits the rest as if
// the write had never been tried, and on the local files the next insert gets the position the
// failed one would have taken.
TEST_P(TransactionTest, AFailedWriteInsideATransactionLeavesNoTrace) {
  auto rec = [](int32_t first, int32_t second) { return I32(first) + I32(second); };
  struct Case {
    const char* what;
    int op;  // the failing write: an insert, or an update of the record (3, 30)
    Bytes failing;
    std::vector<int32_t> firstKey, secondKey;  // both keys' walks after the commit
  } cases[] = {
      {"insert, duplicate on the second key", B_INSERT, rec(2, 10), {1, 4}, {10, 40}},
      {"insert, duplicate on the first key", B_INSERT, rec(1, 20), {1, 4}, {10, 40}},
      {"update of both keys, duplicate on the second", B_UPDATE, rec(2, 10), {1, 3, 4}, {10, 30, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Create("TWO.DAT", CreateBuffer(8, {{{1, 4, kfModifiable, etInteger}}, {{5, 4, kfModifiable, etInteger}}})), 0);
    TPos pos, theirs;
    ASSERT_EQ(Open(pos, "TWO.DAT"), 0);
    ASSERT_EQ(Tx(B_BEGIN_TRAN), 0);
    ASSERT_EQ(Insert(pos, rec(1, 10)), 0);
    if (c.op == B_UPDATE) { ASSERT_EQ(Insert(pos, rec(3, 30)), 0); }
    const uint32_t last = pos.Physical();
    Bytes data = c.failing, key;
    EXPECT_EQ(Call(c.op, pos, data, key, 0, 8), B_DUPLICATE_KEY_VALUE);
    ASSERT_EQ(Insert(pos, rec(4, 40)), 0);
    // (the server draws positions from a sequence, which skips a number a failed insert took)
    if (!Server()) { EXPECT_EQ(pos.Physical(), last + 1); }
    ASSERT_EQ(Tx(B_END_TRAN), 0);

    ASSERT_EQ(Open(theirs, "TWO.DAT", 0, other_), 0);
    for (int k = 0; k < 2; ++k) {
      std::vector<int32_t> walked;
      Bytes found;
      key.clear();
      for (int status = Call(B_GET_FIRST, theirs, found.assign(8, '\0'), key, k, 8, other_); status == 0;
           status = Call(B_GET_NEXT, theirs, found.assign(8, '\0'), key, k, 8, other_))
        walked.push_back(int32_t(Get32(found, size_t(4 * k))));
      EXPECT_EQ(walked, k == 0 ? c.firstKey : c.secondKey) << "key " << k;
    }
    // the failed write's key values lead nowhere
    key = I32(int32_t(Get32(c.failing, 0)));
    key.resize(255);
    Bytes found(8, '\0');
    const int expected = std::find(c.firstKey.begin(), c.firstKey.end(), int32_t(Get32(c.failing, 0))) != c.firstKey.end()
                             ? 0 : B_KEY_VALUE_NOT_FOUND;
    EXPECT_EQ(Call(B_GET_EQUAL, theirs, found, key, 0, 8, other_), expected);
    EXPECT_EQ(Count("TWO.DAT", other_), int(c.firstKey.size()));
    Close(theirs);
    Close(pos);
  }
}

// An update that moves a record into another duplicate set and then meets a duplicate in a
// unique key leaves the record where it was: the duplicate set keeps its order, and a record
// joining it later goes to its end.
TEST_P(TransactionTest, AFailedUpdateIntoADuplicateSetLeavesTheSetAsItWas) {
  auto rec = [](int32_t first, int32_t second) { return I32(first) + I32(second); };
  ASSERT_EQ(Create("DUP.DAT", CreateBuffer(8, {{{1, 4, kfModifiable | kfDuplicates, etInteger}},
                                               {{5, 4, kfModifiable, etInteger}}})),
            0);
  TPos pos, theirs;
  ASSERT_EQ(Open(pos, "DUP.DAT"), 0);
  ASSERT_EQ(Insert(pos, rec(1, 10)), 0);
  ASSERT_EQ(Insert(pos, rec(3, 30)), 0);
  ASSERT_EQ(Tx(B_BEGIN_TRAN), 0);
  Bytes data, key = I32(3);
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, data, I32(3)), 0);
  data = rec(1, 10);
  EXPECT_EQ(Call(B_UPDATE, pos, data, key, 0, 8), B_DUPLICATE_KEY_VALUE);
  ASSERT_EQ(Insert(pos, rec(1, 40)), 0);
  ASSERT_EQ(Tx(B_END_TRAN), 0);

  ASSERT_EQ(Open(theirs, "DUP.DAT", 0, other_), 0);
  std::vector<int32_t> seconds;
  Bytes found;
  key.clear();
  for (int status = Call(B_GET_FIRST, theirs, found.assign(8, '\0'), key, 0, 8, other_); status == 0;
       status = Call(B_GET_NEXT, theirs, found.assign(8, '\0'), key, 0, 8, other_))
    seconds.push_back(int32_t(Get32(found, 4)));
  EXPECT_EQ(seconds, (std::vector<int32_t>{10, 40, 30}));
  EXPECT_EQ(Count("DUP.DAT", other_), 3);
  Close(theirs);
  Close(pos);
}

TEST_P(TransactionTest, ClientsAreSeparateAndStopEndsOne) {
  // the other client: a lock, an open transaction with an insert
  TPos theirs;
  ASSERT_EQ(Insert(a_, Rec(1)), 0);
  ASSERT_EQ(Open(theirs, "A.DAT", 0, other_), 0);
  Bytes rec, key;
  key = I32(1);
  rec.assign(8, '\0');
  ASSERT_EQ(Call(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, theirs, rec, key, 0, 8, other_), 0);
  ASSERT_EQ(Tx(B_BEGIN_TRAN, other_), 0);
  Bytes data = Rec(2);
  ASSERT_EQ(Call(B_INSERT, theirs, data, key, 0, 8, other_), 0);
  // the default client has no transaction of its own, and meets the other's lock
  EXPECT_EQ(Tx(B_END_TRAN), B_END_ABORT_TRANSACTION_ERROR);
  EXPECT_EQ(Read(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, a_, 0, rec, I32(1)), B_RECORD_IN_USE);
  // Stop of the other client: its files close, its lock goes, its transaction is undone
  TPos none;
  Bytes empty;
  ASSERT_EQ(Call(B_STOP, none, empty, key, 0, 1, other_), 0);
  data.assign(8, '\0');
  EXPECT_EQ(Call(B_GET_FIRST, theirs, data, key, 0, 8, other_), B_FILE_NOT_OPEN);
  EXPECT_EQ(Read(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, a_, 0, rec, I32(1)), 0);
  EXPECT_EQ(Read(B_GET_EQUAL, a_, 0, rec, I32(2)), B_KEY_VALUE_NOT_FOUND);
  EXPECT_EQ(Tx(B_END_TRAN, other_), B_END_ABORT_TRANSACTION_ERROR);
}

TEST_P(TransactionTest, AWalkSeesWhatOthersChangeMeanwhile) {
  struct Case {
    const char* what;
    int first, next;
    std::vector<int32_t> seen;
  } cases[] = {
      {"key walk", B_GET_FIRST, B_GET_NEXT, {10, 20, 30, 35, 40, 60}},
      {"physical walk", B_STEP_FIRST, B_STEP_NEXT, {10, 20, 30, 40, 60, 35}},  // the new one comes last
  };
  TPos theirs;
  ASSERT_EQ(Open(theirs, "A.DAT", 0, other_), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes rec, key, data;
    // the file holds just 10 ... 60
    while (Call(B_STEP_FIRST, theirs, data.assign(8, '\0'), key, 0, 8, other_) == 0)
      ASSERT_EQ(Call(B_DELETE, theirs, data, key, 0, 8, other_), 0);
    for (int32_t n : {10, 20, 30, 40, 50, 60}) ASSERT_EQ(Insert(a_, Rec(n)), 0);
    std::vector<int32_t> seen;
    ASSERT_EQ(Read(c.first, a_, 0, rec), 0);
    seen.push_back(int32_t(Get32(rec, 0)));
    for (int i = 0; i < 2; ++i) {  // far enough for the walk to read ahead
      ASSERT_EQ(Read(c.next, a_, 0, rec), 0);
      seen.push_back(int32_t(Get32(rec, 0)));
    }
    // another client, another connection: a record right behind, and one taken away
    data = Rec(35);
    ASSERT_EQ(Call(B_INSERT, theirs, data, key, 0, 8, other_), 0);
    key = I32(50);
    key.resize(255);
    data.assign(8, '\0');
    ASSERT_EQ(Call(B_GET_EQUAL, theirs, data, key, 0, 8, other_), 0);
    ASSERT_EQ(Call(B_DELETE, theirs, data, key, 0, 8, other_), 0);
    int status;
    while ((status = Read(c.next, a_, 0, rec)) == 0) seen.push_back(int32_t(Get32(rec, 0)));
    EXPECT_EQ(status, B_END_OF_FILE);
    EXPECT_EQ(seen, c.seen);
  }
}

// A walk that writes as it goes (the record it stands on, and records ahead of it through a
// second position block) meets every record that is there when it gets to it, once, in key
// order and as last written, whether it reads ahead between its writes or not, inside a
// transaction and outside one.
TEST_P(TransactionTest, AWalkThatWritesAsItGoesMeetsEveryRecordOnce) {
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside");
    ASSERT_EQ(Create("W.DAT", CreateBuffer(8, {{{1, 4, 0, etInteger}}})), 0);
    TPos pos, ahead;
    ASSERT_EQ(Open(pos, "W.DAT"), 0);
    ASSERT_EQ(Open(ahead, "W.DAT"), 0);
    constexpr int kRecords = 150;  // more than two read-ahead blocks
    for (int32_t n = 1; n <= kRecords; ++n) ASSERT_EQ(Insert(pos, Rec(n)), 0);
    if (inTransaction) { ASSERT_EQ(Tx(B_BEGIN_TRAN), 0); }
    // ahead of the walk: every 11th record deletes the one two further on, every 7th changes
    // the next one (when that is still there)
    auto deletedAhead = [](int32_t n) { return n > 2 && (n - 2) % 11 == 0; };
    auto changedAhead = [&](int32_t n) { return n > 1 && (n - 1) % 7 == 0 && !deletedAhead(n - 1) && !deletedAhead(n); };
    auto changedHere = [](int32_t n) { return n % 3 == 0 || (n > 70 && n < 80); };  // with a stretch one after another
    auto gone = [&](int32_t n) { return n % 5 == 0 || deletedAhead(n); };
    std::vector<int32_t> met;
    Bytes rec;
    int status = Read(B_GET_FIRST, pos, 0, rec, Bytes(), 8);
    for (; status == 0; status = Read(B_GET_NEXT, pos, 0, rec, Bytes(), 8)) {
      const int32_t n = int32_t(Get32(rec, 0));
      met.push_back(n);
      EXPECT_EQ(int32_t(Get32(rec, 4)), changedAhead(n) ? -n : 0) << n;
      Bytes key;
      for (const auto& [distance, every] : {std::pair{1, 7}, std::pair{2, 11}}) {
        if (n % every != 0 || n + distance > kRecords || deletedAhead(n + distance) != (distance == 2)) continue;
        Bytes other;
        ASSERT_EQ(Read(B_GET_EQUAL, ahead, 0, other, I32(n + distance), 8), 0);
        if (distance == 1) {
          Bytes bytes = I32(n + 1) + I32(-(n + 1));
          ASSERT_EQ(Call(B_UPDATE, ahead, bytes, key, 0, 8), 0);
        } else {
          ASSERT_EQ(Call(B_DELETE, ahead, other, key, 0, 8), 0);
        }
      }
      if (gone(n)) {
        ASSERT_EQ(Call(B_DELETE, pos, rec, key, 0, 8), 0);
      } else if (changedHere(n)) {
        Bytes bytes = I32(n) + I32(-n);
        ASSERT_EQ(Call(B_UPDATE, pos, bytes, key, 0, 8), 0);
      }
    }
    EXPECT_EQ(status, B_END_OF_FILE);
    if (inTransaction) { ASSERT_EQ(Tx(B_END_TRAN), 0); }
    std::vector<int32_t> expected;
    for (int32_t n = 1; n <= kRecords; ++n)
      if (!deletedAhead(n)) expected.push_back(n);
    EXPECT_EQ(met, expected);
    // what the walk wrote is there
    std::vector<int32_t> left, expectedLeft;
    for (status = Read(B_GET_FIRST, pos, 0, rec, Bytes(), 8); status == 0; status = Read(B_GET_NEXT, pos, 0, rec, Bytes(), 8)) {
      const int32_t n = int32_t(Get32(rec, 0));
      EXPECT_EQ(int32_t(Get32(rec, 4)), changedHere(n) || changedAhead(n) ? -n : 0) << n;
      left.push_back(n);
    }
    for (int32_t n = 1; n <= kRecords; ++n)
      if (!gone(n)) expectedLeft.push_back(n);
    EXPECT_EQ(left, expectedLeft);
    Close(ahead);
    Close(pos);
  }
}

TEST_P(TransactionTest, LocksBelongToThePositionBlock) {
  ASSERT_EQ(Insert(a_, Rec(1)), 0);
  ASSERT_EQ(Insert(a_, Rec(2)), 0);
  ASSERT_EQ(Insert(a_, Rec(3)), 0);
  TPos second;
  ASSERT_EQ(Open(second, "A.DAT"), 0);
  Bytes rec, key, data;
  struct Step {
    const char* what;
    TPos* pos;
    int op;
    int32_t number;
    int status;
  };
  Step steps[] = {
      {"single lock", &a_, B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, 1, 0},
      {"same block again", &a_, B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, 1, 0},
      {"other block, same client", &second, B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, 1, B_RECORD_IN_USE},
      {"other block without a lock reads", &second, B_GET_EQUAL, 1, 0},
      {"update of a locked record", &second, B_UPDATE, 1, B_RECORD_IN_USE},
      {"delete of a locked record", &second, B_DELETE, 1, B_RECORD_IN_USE},
      {"next single lock moves the lock", &a_, B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, 2, 0},
      {"so record 1 is free", &second, B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, 1, 0},
      {"mixing lock kinds", &second, B_GET_EQUAL + B_MULTI_NOWAIT_LOCK, 3, B_INCOMPATIBLE_LOCK_TYPE},
      {"the update releases the single lock", &second, B_UPDATE, 1, 0},
      {"multiple locks on one block", &a_, B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, 3, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.op == B_UPDATE || s.op == B_DELETE) {
      data = Rec(s.number);
      EXPECT_EQ(Call(s.op, *s.pos, data, key, 0, 8), s.status);
    } else {
      EXPECT_EQ(Read(s.op, *s.pos, 0, rec, I32(s.number)), s.status);
    }
  }
  EXPECT_EQ(Read(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, a_, 0, rec, I32(1)), 0);  // released by the update
  // multiple locks accumulate until Unlock
  TPos third;
  ASSERT_EQ(Open(third, "A.DAT"), 0);
  Bytes none(4, '\0');
  ASSERT_EQ(Call(B_UNLOCK, a_, none, key, 0, 4), 0);
  for (int32_t n : {1, 2}) ASSERT_EQ(Read(B_GET_EQUAL + B_MULTI_NOWAIT_LOCK, third, 0, rec, I32(n)), 0);
  for (int32_t n : {1, 2}) EXPECT_EQ(Read(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, a_, 0, rec, I32(n)), B_RECORD_IN_USE);
  ASSERT_EQ(Read(B_GET_EQUAL, third, 0, rec, I32(1)), 0);
  Bytes position(4, '\0');
  Put32(position, 0, third.Physical());
  ASSERT_EQ(Call(B_UNLOCK, third, position, key, -1, 4), 0);  // just that one
  EXPECT_EQ(Read(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, a_, 0, rec, I32(1)), 0);
  EXPECT_EQ(Read(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, a_, 0, rec, I32(2)), B_RECORD_IN_USE);
  ASSERT_EQ(Call(B_UNLOCK, third, none, key, -2, 4), 0);  // all of them
  EXPECT_EQ(Read(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, a_, 0, rec, I32(2)), 0);
  // a record changed through another block since it was read: conflict
  ASSERT_EQ(Read(B_GET_EQUAL, third, 0, rec, I32(3)), 0);
  ASSERT_EQ(Read(B_GET_EQUAL, second, 0, rec, I32(3)), 0);
  data = Rec(3);
  data[5] = 'x';
  ASSERT_EQ(Call(B_UPDATE, second, data, key, 0, 8), 0);
  EXPECT_EQ(Call(B_UPDATE, third, data, key, 0, 8), B_CONFLICT);
  EXPECT_EQ(Call(B_DELETE, third, data, key, 0, 8), B_CONFLICT);
  ASSERT_EQ(Read(B_GET_EQUAL, third, 0, rec, I32(3)), 0);
  EXPECT_EQ(Call(B_DELETE, third, data, key, 0, 8), 0);
}

TEST_P(TransactionTest, LocksLastUntilTheEndOfTheTransaction) {
  for (int32_t n : {1, 2, 3}) ASSERT_EQ(Insert(a_, Rec(n)), 0);
  TPos second;
  ASSERT_EQ(Open(second, "A.DAT", 0, other_), 0);
  Bytes rec, key, data, none(4, '\0');
  struct Case {
    const char* what;
    int bias;
    int write;
  } cases[] = {{"single lock, update", B_SINGLE_NOWAIT_LOCK, B_UPDATE},
               {"multiple lock, update and Unlock", B_MULTI_NOWAIT_LOCK, B_UPDATE},
               {"single lock, delete", B_SINGLE_NOWAIT_LOCK, B_DELETE}};
  int32_t n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int end : {B_ABORT_TRAN, B_END_TRAN}) {
      ASSERT_EQ(Tx(B_BEGIN_TRAN), 0);
      ASSERT_EQ(Read(B_GET_EQUAL + c.bias, a_, 0, rec, I32(n)), 0);
      data = Rec(n);
      data[5] = 'u';
      ASSERT_EQ(Call(c.write, a_, data, key, 0, 8), 0);
      ASSERT_EQ(Call(B_UNLOCK, a_, none, key, c.bias == B_MULTI_NOWAIT_LOCK ? -2 : 0, 4), 0);
      rec.assign(8, '\0');
      key = I32(n);
      key.resize(255);
      EXPECT_EQ(Call(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, second, rec, key, 0, 8, other_), B_RECORD_IN_USE);
      ASSERT_EQ(Tx(end), 0);
      const int expected = c.write == B_DELETE && end == B_END_TRAN ? B_KEY_VALUE_NOT_FOUND : 0;
      EXPECT_EQ(Call(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, second, rec, key, 0, 8, other_), expected);
      Bytes free(4, '\0');
      ASSERT_EQ(Call(B_UNLOCK, second, free, key, 0, 4, other_), 0);
    }
    ++n;
  }
}

// A transaction that writes several records through one position block keeps all their locks
// to its end, and its end frees every one of them.
TEST_P(TransactionTest, EveryRecordATransactionWroteIsFreeAfterItsEnd) {
  for (int32_t n = 1; n <= 5; ++n) ASSERT_EQ(Insert(a_, Rec(n)), 0);
  TPos second;
  ASSERT_EQ(Open(second, "A.DAT", 0, other_), 0);
  for (int end : {B_ABORT_TRAN, B_END_TRAN}) {
    ASSERT_EQ(Tx(B_BEGIN_TRAN), 0);
    for (int32_t n = 1; n <= 5; ++n) {
      Bytes rec, key;
      ASSERT_EQ(Read(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, a_, 0, rec, I32(n)), 0);
      Bytes data = Rec(n);
      data[5] = 'w';
      ASSERT_EQ(Call(B_UPDATE, a_, data, key, 0, 8), 0);
    }
    ASSERT_EQ(Tx(end), 0);
    for (int32_t n = 1; n <= 5; ++n) {
      Bytes rec(8, '\0'), key = I32(n), free(4, '\0');
      key.resize(255);
      EXPECT_EQ(Call(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, second, rec, key, 0, 8, other_), 0) << n;
      ASSERT_EQ(Call(B_UNLOCK, second, free, key, 0, 4, other_), 0);
    }
  }
}

// A wait lock against a record another position block of this process holds would wait for
// itself: 84 at once.
TEST_P(TransactionTest, WaitLockAgainstThisProcessAnswersAtOnce) {
  ASSERT_EQ(Insert(a_, Rec(1)), 0);
  TPos second;
  ASSERT_EQ(Open(second, "A.DAT", 0, other_), 0);
  Bytes rec;
  ASSERT_EQ(Read(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, a_, 0, rec, I32(1)), 0);
  for (int bias : {B_SINGLE_WAIT_LOCK, B_MULTI_WAIT_LOCK}) {
    const auto start = std::chrono::steady_clock::now();
    Bytes key = I32(1);
    key.resize(255);
    rec.assign(8, '\0');
    EXPECT_EQ(Call(B_GET_EQUAL + bias, second, rec, key, 0, 8, other_), B_RECORD_IN_USE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  }
  Bytes none(4, '\0'), key;
  ASSERT_EQ(Call(B_UNLOCK, a_, none, key, 0, 4), 0);
  EXPECT_EQ(Read(B_GET_EQUAL + B_SINGLE_WAIT_LOCK, second, 0, rec, I32(1)), 0);
}

// A record an update moves into a duplicate set goes to the set's end, however many moves one
// transaction makes (more than the engine draws ahead at once), whichever client moves it
// next, inside a transaction or outside, and after a transaction that moved one was aborted.
TEST_P(TransactionTest, EveryMoveIntoADuplicateSetGoesToItsEnd) {
  auto rec = [](int32_t group, int32_t id) { return I32(group) + I32(id); };
  ASSERT_EQ(Create("MOVE.DAT", CreateBuffer(8, {{{1, 4, kfModifiable | kfDuplicates, etInteger}},
                                                {{5, 4, 0, etInteger}}})),
            0);
  TPos mine, theirs;
  ASSERT_EQ(Open(mine, "MOVE.DAT"), 0);
  ASSERT_EQ(Open(theirs, "MOVE.DAT", 0, other_), 0);
  constexpr int32_t kMoved = 300, kGroup = 7;
  ASSERT_EQ(Tx(B_BEGIN_TRAN), 0);
  for (int32_t id = 1; id <= kMoved; ++id) ASSERT_EQ(Insert(mine, rec(1000 + id, id)), 0);
  for (int32_t id : {1001, 1002}) ASSERT_EQ(Insert(mine, rec(kGroup, id)), 0);
  for (int32_t id : {2001, 2002, 2003}) ASSERT_EQ(Insert(mine, rec(5, id)), 0);
  ASSERT_EQ(Tx(B_END_TRAN), 0);
  // reads the record by its id and moves it into the group
  auto move = [&](TPos& pos, const void* client, int32_t id) {
    Bytes data(8, '\0'), key = I32(id);
    key.resize(255);
    ASSERT_EQ(Call(B_GET_EQUAL, pos, data, key, 1, 8, client), 0) << id;
    data = rec(kGroup, id);
    ASSERT_EQ(Call(B_UPDATE, pos, data, key, 1, 8, client), 0) << id;
  };
  std::vector<int32_t> expected = {1001, 1002};
  ASSERT_EQ(Tx(B_BEGIN_TRAN), 0);
  for (int32_t id = kMoved; id >= 1; --id) {
    move(mine, nullptr, id);
    expected.push_back(id);
  }
  ASSERT_EQ(Tx(B_END_TRAN), 0);
  ASSERT_EQ(Tx(B_BEGIN_TRAN, other_), 0);
  move(theirs, other_, 2001);
  expected.push_back(2001);
  ASSERT_EQ(Tx(B_END_TRAN, other_), 0);
  ASSERT_EQ(Tx(B_BEGIN_TRAN), 0);
  move(mine, nullptr, 2002);
  ASSERT_EQ(Tx(B_ABORT_TRAN), 0);
  move(mine, nullptr, 2003);
  move(theirs, other_, 2002);
  expected.insert(expected.end(), {2003, 2002});

  for (TPos* pos : {&mine, &theirs}) {
    const void* client = pos == &theirs ? static_cast<const void*>(other_) : nullptr;
    std::vector<int32_t> walked;
    Bytes data(8, '\0'), key = I32(kGroup);
    key.resize(255);
    for (int status = Call(B_GET_EQUAL, *pos, data, key, 0, 8, client); status == 0 && Get32(data, 0) == uint32_t(kGroup);
         status = Call(B_GET_NEXT, *pos, data.assign(8, '\0'), key, 0, 8, client))
      walked.push_back(int32_t(Get32(data, 4)));
    EXPECT_EQ(walked, expected);
  }
  Close(theirs);
  Close(mine);
}

// Outside a transaction an update takes the record as the read before it found it only while
// nothing was written since: not after another position block of the same client (the same
// connection) wrote it, and with its key entry moved from where the read found it.
TEST_P(TransactionTest, AnUpdateAfterAReadMeetsWhatWasWrittenBetween) {
  auto rec = [](int32_t key, char letter) { return I32(key) + Bytes(4, letter); };
  struct Case {
    const char* what;
    int32_t between;  // the record the other position block updates after our read, 0 none
    int expected;     // our update of record 1 to key 11
  } cases[] = {
      {"nothing between", 0, 0},
      {"another record written between", 2, 0},
      {"the record itself written between", 1, B_CONFLICT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Create("SEEN.DAT", CreateBuffer(8, {{{1, 4, kfModifiable, etInteger}}})), 0);
    TPos mine, second, theirs;
    ASSERT_EQ(Open(mine, "SEEN.DAT"), 0);
    ASSERT_EQ(Open(second, "SEEN.DAT"), 0);
    ASSERT_EQ(Insert(mine, rec(1, 'a')), 0);
    ASSERT_EQ(Insert(mine, rec(2, 'a')), 0);
    Bytes data, key;
    ASSERT_EQ(Read(B_GET_EQUAL, mine, 0, data, I32(1)), 0);
    if (c.between) {
      ASSERT_EQ(Read(B_GET_EQUAL, second, 0, data, I32(c.between)), 0);
      Bytes changed = rec(c.between, 'b');
      ASSERT_EQ(Call(B_UPDATE, second, changed, key, 0, 8), 0);
    }
    Bytes moved = rec(11, 'c');
    EXPECT_EQ(Call(B_UPDATE, mine, moved, key, 0, 8), c.expected);
    // another client sees the file as the writes left it
    ASSERT_EQ(Open(theirs, "SEEN.DAT", 0, other_), 0);
    for (int32_t k : {1, 2, 11}) {
      const bool movedAway = c.expected == 0 && k == 1, movedHere = c.expected == 0 && k == 11;
      Bytes found(8, '\0'), probe = I32(k);
      probe.resize(255);
      const int status = Call(B_GET_EQUAL, theirs, found, probe, 0, 8, other_);
      if (movedAway || (k == 11 && !movedHere)) {
        EXPECT_EQ(status, B_KEY_VALUE_NOT_FOUND) << k;
        continue;
      }
      ASSERT_EQ(status, 0) << k;
      EXPECT_EQ(found.at(4), movedHere ? 'c' : k == c.between ? 'b' : 'a') << k;
    }
    EXPECT_EQ(Count("SEEN.DAT", other_), 2);
    Close(theirs);
    Close(second);
    Close(mine);
  }
}

}  // namespace

ENGINE_ON_BOTH_STORES(TransactionTest);
