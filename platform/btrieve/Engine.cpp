// The call layer: decodes a call, finds the position block's open file, and runs the operation
// on the file's backend. Position blocks carry only a handle; the state of a position block
// (current record, key position, locks) lives here.
//
// Concurrency: the registry mutex guards the maps of handles, connections and clients and is
// never held while another mutex is taken. Every operation on a position block holds the mutex
// of its connection (one backend connection per client and file), and takes the client's
// mutex inside it when it needs the client's transaction. A wait lock lets go of the
// connection's mutex while it waits. A read snapshot the local store keeps between reads ends
// on a thread of the engine's own once unused for a moment, under the connection's mutex (see
// WatchRead); the thread runs only while some connection keeps one.
//
// Transactions: a client's transaction keeps one open write transaction on every file it writes;
// End Transaction hands them all to the backend, which commits them all or none (btrapi.h).
// Record locks that the client's reads took are kept until End or Abort, also when the record
// is updated or deleted meanwhile, so that nobody reads the record before the change commits.

#include "Engine.h"

#include "Backend.h"
#include "ExtendedRead.h"
#include "FileSpec.h"
#include "KeyCodec.h"
#include "RecordLocks.h"
#include "WinPath.h"
#include "btrapi.h"

#include <fnmatch.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace btrv {
namespace {

constexpr uint8_t kMagic[4] = {'S', 'v', 'B', 'h'};
constexpr uint32_t kCheck = 0x5A17C3E9u;
constexpr uint16_t kDefaultRejectLimit = 0xFFFF;
constexpr int kStatusFilterLimitReached = 64;
constexpr size_t kMaxRecordSize = 16u << 20;  // records grown by chunks stay below this
std::atomic<int> gLockWaitLimitMs{60000};
// A wait lock inside a client's transaction waits no longer than the first write of a
// transaction waits for a file: two transactions that each hold a record the other wants must
// not wait for each other.
constexpr int kTransactionLockWaitMs = 20;

uint16_t Get16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return uint16_t(b[0] | (b[1] << 8));
}
uint32_t Get32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
void Put16(void* p, uint16_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
}
void Put32(void* p, uint32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

struct TClient {
  std::string key;
  std::mutex mu;
  bool inTxn = false;
  std::vector<std::shared_ptr<struct TConn>> txnConns;
};

struct TConn {
  std::mutex mu;
  std::string path;  // canonical path of the data file
  std::string clientKey;
  TBackend* store = nullptr;  // the store that opened file
  std::unique_ptr<TBackendFile> file;
  int handles = 0;
  bool inClientTxn = false;
  bool parked = false;  // kept open with no position block, for the next open
  // Keys a read of this connection found damaged (an entry that is not its record's, an entry
  // out of order, a walk ending before the records do): every read over them gives 2 from then on.
  std::vector<char> damagedKeys;
  // Keys whose index a pass over it found in order and whole since the file was opened here.
  std::vector<char> verifiedKeys;
  bool idleWatched = false;  // in the idle release's list (see TEngine::WatchRead)
  ~TConn();
};

struct THandle {
  uint32_t hid = 0;
  bool closed = false;
  std::shared_ptr<TConn> conn;
  std::shared_ptr<TClient> client;
  bool readOnly = false;
  std::unique_ptr<TFileLocks> locks;  // the open and the record locks of this position block
  // current record
  bool hasCur = false;
  uint32_t curId = 0;
  int64_t curVersion = 0;
  bool hasPhys = false;  // physical position, kept after the record is deleted
  uint32_t physId = 0;
  int keyPath = -1;      // key of keyPos, -1 none
  TEntry keyPos;
  // A key walk from Get First or Get Last while the file kept still: the records it has handed
  // out, so that an end of the file before the record count is reached shows a damaged key.
  struct TRun {
    int key = -1;  // -1 none
    bool fromFirst = true;
    uint64_t seen = 0;
    uint64_t stamp = 0;
  } run;
  // locks
  uint32_t singleLock = 0;
  std::vector<uint32_t> multiLocks;
  std::vector<uint32_t> keptForTxn;  // locks a write inside the client's transaction did not release
  std::vector<std::pair<uint32_t, int64_t>> lockedSeen;  // records an extended read locked
  // read-ahead of a walk with Get Next, Get Previous, Step Next or Step Previous (rows after the current one)
  uint64_t positionSerial = 0;
  int walkStreak = 0;         // consecutive such calls without a lock bias
  uint64_t walkStamp = 0;     // the file's change stamp at the last of them
  struct {
    int key = -2;  // the key read ahead, -1 physical order, -2 none
    bool forward = true;
    uint64_t serial = 0, stamp = 0;
    size_t at = 0;
    size_t block = 0;  // rows the last block of the walk asked for, 0 before its first
    std::vector<TEntry> entries;
    std::vector<TRow> rows;
  } ahead;
  // The record the last read returned, while the client's write transaction holds the file:
  // the write that follows it takes the record from here rather than reading it again, as long
  // as the file's change stamp shows no write since.
  bool hasReadRow = false;
  uint64_t readRowStamp = 0;
  // Otherwise: the held read snapshot the record was read in (see TBackendFile::ReadSnapshot),
  // 0 none.
  uint64_t readRowSnapshot = 0;
  TRow readRow;
  // scratch space reused by every call
  TRow row, row2;
  TEntry hit, probe, built;
  std::vector<TEntry> oldEntries, newEntries;
  std::vector<const TEntry*> oldPtrs, newPtrs;
  std::string work;
  // An extended read's result, kept between calls so that a block of many records does not
  // pay for fresh memory on every call.
  std::string extBytes;
};

struct TCall {
  int base = 0;
  int bias = 0;
  void* pb = nullptr;
  uint8_t* data = nullptr;
  uint16_t* dataLen = nullptr;
  uint8_t* keyBuf = nullptr;
  uint8_t keyLen = 0;
  int keyNum = 0;
};

bool IsRead(int op) {
  return (op >= 5 && op <= 13) || op == 23 || op == 24 || (op >= 33 && op <= 39) || op == 44;
}

bool KnownOp(int op) {
  return (op >= 0 && op <= 15) || (op >= 19 && op <= 27) || (op >= 33 && op <= 39) || op == 44 ||
         op == 45 || op == 53;
}

void WritePos(const TCall& c, uint32_t id) { Put32(static_cast<uint8_t*>(c.pb) + BTR_POS_OFFSET, id); }

// The entry of the record in key k; false when its null flags leave it out of the key.
bool MakeEntry(const TFileSpec& spec, size_t k, const TRow& row, TEntry& e) {
  const KeyDef& key = spec.keys[k];
  const uint8_t* data = reinterpret_cast<const uint8_t*>(row.data.data());
  if (IsExcludedNull(key, data, row.data.size())) return false;
  NormalizeRecordKey(key, data, row.data.size(), spec.acs, e.nk);
  e.seq = key.Duplicates() ? row.Seq(k) : 0;
  e.id = row.id;
  return true;
}

// Whether every segment of the key holds the same bytes in both records (and lies inside
// both): then the records' entries in the key are the same, as MakeEntry reads nothing else of
// a record but its sequence number and id.
bool SameKeyBytes(const KeyDef& key, const TRow& a, const TRow& b) {
  for (const KeySegment& seg : key.segments) {
    if (seg.length == 0) continue;
    if (seg.position < 1) return false;
    const size_t offset = seg.position - 1u;
    if (offset + seg.length > a.data.size() || offset + seg.length > b.data.size()) return false;
    if (std::memcmp(a.data.data() + offset, b.data.data() + offset, seg.length) != 0) return false;
  }
  return true;
}

// The key value of the record in key k (ExtractKeyValue), as far as the key buffer holds it,
// written straight into the buffer.
void PutKey(const TCall& c, const TFileSpec& spec, int k, const std::string& data) {
  if (!c.keyBuf || k < 0 || size_t(k) >= spec.keys.size()) return;
  const KeyDef& key = spec.keys[size_t(k)];
  const size_t total = key.Length();
  const size_t length = std::min<size_t>(total, c.keyLen);
  size_t at = 0;
  for (const KeySegment& seg : key.segments) {
    if (at >= length || at + seg.length > total) break;
    const size_t n = std::min<size_t>(seg.length, length - at);
    const size_t offset = seg.position >= 1 ? seg.position - 1u : data.size();
    const size_t avail = offset < data.size() ? std::min(n, data.size() - offset) : 0;
    if (avail) std::memcpy(c.keyBuf + at, data.data() + offset, avail);
    if (avail < n) std::memset(c.keyBuf + at + avail, 0, n - avail);
    at += seg.length;
  }
  if (at < length) std::memset(c.keyBuf + at, 0, length - at);
}

int ReturnRecord(const TCall& c, const TFileSpec& spec, const std::string& data) {
  const size_t capacity = *c.dataLen;
  if (capacity >= data.size()) {
    std::memcpy(c.data, data.data(), data.size());
    *c.dataLen = uint16_t(std::min<size_t>(data.size(), 0xFFFF));
    return 0;
  }
  if (spec.VarRecs()) {  // as much as fits, as a variable-length file's reader expects
    std::memcpy(c.data, data.data(), capacity);
    return 22;
  }
  return 22;
}

class TEngine;
TEngine& Engine();

class TEngine {
 public:
  TEngine() {
    pthread_atfork(nullptr, nullptr, [] { Forked() = true; });
    // No thread of the idle release crosses a fork: one that is inside SQLite, one of its own
    // locks or the allocator (a thread starting or ending takes the allocator's locks too)
    // would leave them taken for good in the child. It exists only in the parent.
    pthread_atfork([] { Engine().BeforeFork(); }, [] { Engine().AfterForkInParent(); },
                   [] { Engine().AfterForkInChild(); });
  }

  // At the process's end (or the library's unload) the idle release ends first: it must not
  // run on while the rest goes.
  void StopIdleRelease() {
    std::unique_ptr<std::thread> thread;
    {
      std::lock_guard<std::mutex> g(idleMu_);
      idleStop_ = true;
      thread = std::move(idleThread_);
    }
    idleWake_.notify_all();
    if (thread && thread->joinable()) thread->join();
  }

  // At the process's end the connections of closed files end as a last close ends them, so
  // that no log stays beside a file that was closed (the next process would take it for a
  // connection that died). Not in a child after fork(): they are the parent's.
  void EndParked() {
    if (Forked()) return;
    std::lock_guard<std::mutex> g(mu_);
    DropParkedOf(nullptr, nullptr);
  }

  static std::atomic<bool>& Forked() {
    static std::atomic<bool> forked{false};
    return forked;
  }

  int16_t Call(uint16_t rawOp, void* pb, void* data, uint16_t* dataLen, void* keyBuf, uint8_t keyLen,
               int8_t keyNum, const void* clientId) {
    if (Forked().exchange(false)) ForgetInheritedState();
    TCall c;
    int op = rawOp;
    bool concurrent = false;
    if (op >= 1000) {
      op -= 1000;
      concurrent = true;
    }
    c.base = op % 100;
    c.bias = op - c.base;
    if (concurrent && c.base != B_BEGIN_TRAN) return B_INVALID_OPERATION;
    if (!KnownOp(c.base) || c.bias > 500) return B_INVALID_OPERATION;
    if (!IsRead(c.base) || c.bias == 500) c.bias = 0;  // biases only mean something on reads
    c.pb = pb;
    c.data = static_cast<uint8_t*>(data);
    c.dataLen = dataLen;
    c.keyBuf = static_cast<uint8_t*>(keyBuf);
    c.keyLen = keyLen;
    c.keyNum = keyNum;
    // only the calls that name the client need its key; a record call finds it by its handle
    auto clientKey = [clientId] {
      return clientId ? std::string(static_cast<const char*>(clientId), BTR_CLIENT_ID_SIZE) : std::string();
    };

    switch (c.base) {
      case B_VERSION: return Version(c);
      case B_STOP: return Stop(clientKey());
      case B_BEGIN_TRAN: case B_END_TRAN: case B_ABORT_TRAN: return Transaction(c, clientKey());
      case B_CREATE: return Create(c);
      default: break;
    }
    if (!pb) return B_INVALID_OPERATION;
    if (c.base == B_OPEN) return Open(c, clientKey());

    std::shared_ptr<THandle> h = Find(pb);
    if (!h) return B_FILE_NOT_OPEN;
    std::unique_lock<std::mutex> lk(h->conn->mu);
    if (h->closed) return B_FILE_NOT_OPEN;
    if (c.base == B_CLOSE) {
      CloseLocked(*h);
      lk.unlock();
      Forget(h);
      return 0;
    }
    if (c.base != B_UNLOCK && c.base != B_STAT && (!c.data || !c.dataLen)) return B_INVALID_OPERATION;
    if (std::vector<uint32_t> lost; h->locks && h->locks->TakeLostLocks(lost)) ForgetLostLocks(*h, lost);
    try {
      const int status = Dispatch(c, *h, lk);
      if (lk.owns_lock()) WatchRead(h->conn);
      return status;
    } catch (const std::bad_alloc&) {
      if (lk.owns_lock()) h->conn->file->EndRead();
      return B_DISK_FULL;
    } catch (...) {
      if (lk.owns_lock()) h->conn->file->EndRead();
      return B_IO_ERROR;
    }
  }

 private:
  int Dispatch(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk) {
    switch (c.base) {
      case B_INSERT: return Insert(c, h);
      case B_UPDATE: return Update(c, h);
      case B_DELETE: return Delete(h);
      case B_GET_EQUAL: case B_GET_NEXT: case B_GET_PREVIOUS: case B_GET_GREATER: case B_GET_GE:
      case B_GET_LESS: case B_GET_LE: case B_GET_FIRST: case B_GET_LAST:
        return Get(c, h, lk);
      case B_STAT: return Stat(c, h);
      case B_GET_POSITION: return GetPosition(c, h);
      case B_GET_DIRECT: return c.keyNum == B_KEY_READONLY ? ChunkRead(c, h, lk) : GetDirect(c, h, lk);
      case B_STEP_NEXT: case B_STEP_FIRST: case B_STEP_LAST: case B_STEP_PREVIOUS: return Step(c, h, lk);
      case B_UNLOCK: return Unlock(c, h);
      case B_GET_NEXT_EXTENDED: case B_GET_PREV_EXTENDED: case B_STEP_NEXT_EXTENDED: case B_STEP_PREV_EXTENDED:
        return Extended(c, h, lk);
      case B_GET_BY_PERCENTAGE: return GetByPercentage(c, h, lk);
      case B_FIND_PERCENTAGE: return FindPercentage(c, h);
      case B_UPDATE_CHUNK: return UpdateChunk(c, h);
      default: return B_INVALID_OPERATION;
    }
  }

  // ---- registry ----

  std::shared_ptr<THandle> Find(void* pb) {
    const uint8_t* b = static_cast<const uint8_t*>(pb);
    if (std::memcmp(b, kMagic, 4) != 0) return nullptr;
    const uint32_t hid = Get32(b + 4);
    if (Get32(b + 8) != (hid ^ kCheck)) return nullptr;
    std::lock_guard<std::mutex> g(mu_);
    auto it = handles_.find(hid);
    return it == handles_.end() ? nullptr : it->second;
  }

  std::shared_ptr<TClient> Client(const std::string& key) {
    std::lock_guard<std::mutex> g(mu_);
    std::shared_ptr<TClient>& slot = clients_[key];
    if (!slot) {
      slot = std::make_shared<TClient>();
      slot->key = key;
    }
    return slot;
  }

  // A connection that no position block and no transaction uses any more is kept for the next
  // open of its file (the last kMaxParked of them), or dropped.
  void ReleaseConn(const std::shared_ptr<TConn>& conn) {
    std::lock_guard<std::mutex> g(mu_);
    if (conn->handles != 0 || conn->inClientTxn || conn->parked) return;
    auto it = conns_.find({conn->clientKey, conn->path});
    if (it == conns_.end() || it->second != conn) return;
    const bool damaged = std::find(conn->damagedKeys.begin(), conn->damagedKeys.end(), 1) != conn->damagedKeys.end();
    if (!conn->file || !conn->file->Parkable() || damaged || Forked()) {
      conns_.erase(it);
      return;
    }
    conn->file->Park();
    conn->parked = true;
    parked_.push_back(conn);
    while (parked_.size() > kMaxParked) DropParked(parked_.begin());
  }

  // Under mu_.
  void DropParked(std::list<std::shared_ptr<TConn>>::iterator at) {
    std::shared_ptr<TConn> conn = *at;
    parked_.erase(at);
    conn->parked = false;
    auto it = conns_.find({conn->clientKey, conn->path});
    if (it != conns_.end() && it->second == conn) conns_.erase(it);
  }

  // Under mu_: the parked connections of a client (all: empty), or of a path (a file about to
  // be replaced).
  void DropParkedOf(const std::string* clientKey, const std::string* path) {
    for (auto it = parked_.begin(); it != parked_.end();) {
      auto next = std::next(it);
      if ((!clientKey || (*it)->clientKey == *clientKey) && (!path || (*it)->path == *path)) DropParked(it);
      it = next;
    }
  }

  void Forget(const std::shared_ptr<THandle>& h) {
    {
      std::lock_guard<std::mutex> g(mu_);
      handles_.erase(h->hid);
    }
    ReleaseConn(h->conn);
  }

  void CloseLocked(THandle& h) {
    h.locks.reset();  // releases the open lock and every record lock at once
    if (h.singleLock) Held(h, h.singleLock, -1);
    for (uint32_t id : h.multiLocks) Held(h, id, -1);
    h.singleLock = 0;
    h.multiLocks.clear();
    h.keptForTxn.clear();
    h.closed = true;
    {
      std::lock_guard<std::mutex> g(mu_);
      h.conn->handles--;
    }
  }

  // In a child after fork(): the parent's connections and locks are not ours. The lock file
  // descriptors are closed (the parent keeps its own), the database connections are left
  // untouched, as a connection must not be used or closed across fork(). A file the parent
  // had open at the fork is not one to open here: SQLite would count the parent's locks on it
  // as this process's own (the kept ones were closed before the fork, see BeforeFork).
  void ForgetInheritedState() {
    std::lock_guard<std::mutex> g(mu_);
    for (auto& [hid, h] : handles_) {
      if (h->locks) h->locks->Abandon();
      h->closed = true;
    }
    for (auto& [key, conn] : conns_) (void)conn->file.release();
    for (auto& [key, client] : clients_)
      for (auto& conn : client->txnConns) (void)conn->file.release();
    handles_.clear();
    conns_.clear();
    for (auto& conn : parked_) (void)conn->file.release();
    parked_.clear();
    clients_.clear();
    std::lock_guard<std::mutex> l(heldMu_);
    held_.clear();
  }

  // ---- read snapshots kept between reads ----
  // The local store keeps a read snapshot open from read to read (SqliteBackend.cpp). One that
  // no read used for a while ends here, so that a process that stopped reading holds back no
  // other process's checkpoint (their log would grow): a thread, running only while some
  // connection holds a snapshot, looks at those connections every kIdleTick under their mutex
  // and ends the snapshots unused since its last look. Lock order: idleWorkMu_, a
  // connection's mutex, mu_, idleMu_ (each may be left out).

  static constexpr std::chrono::milliseconds kIdleTick{20};

  // Under conn->mu, after a call on the connection.
  void WatchRead(const std::shared_ptr<TConn>& conn) {
    if (conn->idleWatched || !conn->file || !conn->file->ReadHeld()) return;
    std::lock_guard<std::mutex> g(idleMu_);
    if (idleStop_) return;  // the process is ending
    if (!idleRunning_ && idleForks_ == 0) {  // while a fork is under way it starts after it
      if (idleThread_ && idleThread_->joinable()) idleThread_->join();  // ended: past its last lock
      idleThread_.reset();
      try {
        idleThread_ = std::make_unique<std::thread>([this] { IdleLoop(); });
      } catch (...) {
        conn->file->EndRead();  // without the release no snapshot may stay
        return;
      }
      idleRunning_ = true;
    }
    try {
      idleConns_.push_back(conn.get());
    } catch (...) {
      conn->file->EndRead();
      return;
    }
    conn->idleWatched = true;
  }

  // The list holds no share of a connection: a file closes where its last user lets go of it,
  // never here. A connection leaves the list before it is destroyed (ForgetIdle).
  void IdleLoop() {
    std::unique_lock<std::mutex> g(idleMu_);
    for (;;) {
      idleWake_.wait_for(g, kIdleTick, [this] { return idleStop_ || idleForks_ > 0; });
      if (idleStop_ || idleForks_ > 0 || idleConns_.empty()) break;
      g.unlock();
      {
        std::lock_guard<std::mutex> work(idleWorkMu_);
        std::vector<TConn*> conns;
        {
          std::lock_guard<std::mutex> l(idleMu_);
          conns = idleConns_;
        }
        for (TConn* conn : conns) ReleaseIfIdle(*conn);
      }
      g.lock();
    }
    idleRunning_ = false;
  }

  // Ends the connection's snapshot when no read used it since the last look; a connection in
  // a call is in use. One without a snapshot leaves the list. Waits for no lock but idleMu_.
  void ReleaseIfIdle(TConn& conn) {
    std::unique_lock<std::mutex> lk(conn.mu, std::try_to_lock);
    if (!lk.owns_lock()) return;
    bool held = false;
    {
      // without position blocks the connection is the registry's (parked or dropped under mu_
      // alone, which ends its snapshot)
      std::unique_lock<std::mutex> g(mu_, std::try_to_lock);
      if (!g.owns_lock()) return;
      held = conn.handles > 0 && conn.file && conn.file->ReleaseIdleRead();
    }
    if (held) return;
    conn.idleWatched = false;
    std::lock_guard<std::mutex> g(idleMu_);
    idleConns_.erase(std::remove(idleConns_.begin(), idleConns_.end(), &conn), idleConns_.end());
  }

 public:
  // Before a connection is destroyed: out of the list, once the thread is not looking at it.
  void ForgetIdle(TConn* conn) {
    std::lock_guard<std::mutex> work(idleWorkMu_);
    std::lock_guard<std::mutex> g(idleMu_);
    idleConns_.erase(std::remove(idleConns_.begin(), idleConns_.end(), conn), idleConns_.end());
  }

 private:
  // No connection whose file the caller closed crosses fork(): SQLite keeps the locks of a file
  // per process, and a child that found a kept connection there would take no lock of its own
  // on the file; the parent's last close could then remove the log under the child, whose
  // commits would go where no other process reads.
  //
  // The idle release ends before the fork and, in the parent, starts again after it for the
  // connections still watched (a count, for threads forking at once). Should it not start
  // again, those snapshots wait for the next read that starts it.
  void BeforeFork() {
    EndParked();
    std::unique_ptr<std::thread> thread;
    {
      std::lock_guard<std::mutex> g(idleMu_);
      ++idleForks_;
      thread = std::move(idleThread_);
    }
    idleWake_.notify_all();
    if (thread && thread->joinable()) thread->join();
    idleWorkMu_.lock();
    idleMu_.lock();
  }
  void AfterForkInParent() {
    if (--idleForks_ == 0 && !idleStop_ && !idleConns_.empty() && !idleThread_) {
      try {
        idleThread_ = std::make_unique<std::thread>([this] { IdleLoop(); });
        idleRunning_ = true;
      } catch (...) {
      }
    }
    idleMu_.unlock();
    idleWorkMu_.unlock();
  }
  void AfterForkInChild() {
    idleForks_ = 0;
    idleRunning_ = false;
    idleConns_.clear();
    idleMu_.unlock();
    idleWorkMu_.unlock();
  }

  // ---- paths ----

  // The path in the key buffer, resolved and made canonical; status 0, 11 or 12/35. For the
  // server the folders need not exist here: the path is only made absolute and tidied.
  static int PathFromKey(const TCall& c, std::string& canonical, bool forCreate, bool server) {
    if (!c.keyBuf) return B_INVALID_OPERATION;
    const size_t limit = c.keyLen ? c.keyLen : 255;
    const char* k = reinterpret_cast<const char*>(c.keyBuf);
    const std::string written(k, strnlen(k, limit));
    std::string native;
    if (servalo::ResolveWinPath(written, native) != servalo::TWinPathStatus::Ok) return B_INVALID_FILE_NAME;
    const size_t slash = native.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return B_INVALID_FILE_NAME;
    char buf[PATH_MAX];
    if (server) {
      if (realpath(dir.c_str(), buf)) {
        dir = buf;
      } else {
        std::string absolute = dir;
        if (absolute.empty() || absolute[0] != '/') {
          if (!getcwd(buf, sizeof buf)) return B_DIRECTORY_ERROR;
          absolute = std::string(buf) + "/" + absolute;
        }
        std::vector<std::string> parts;
        size_t at = 0;
        while (at <= absolute.size()) {
          const size_t next = std::min(absolute.find('/', at), absolute.size());
          const std::string part = absolute.substr(at, next - at);
          if (part == "..") {
            if (!parts.empty()) parts.pop_back();
          } else if (!part.empty() && part != ".") {
            parts.push_back(part);
          }
          at = next + 1;
        }
        dir.clear();
        for (const std::string& part : parts) dir += "/" + part;
        if (dir.empty()) dir = "/";
      }
      canonical = (dir == "/" ? "" : dir) + "/" + name;
      return 0;
    }
    if (!realpath(dir.c_str(), buf)) return forCreate ? B_DIRECTORY_ERROR : B_FILE_NOT_FOUND;
    dir = buf;
    canonical = (dir == "/" ? "" : dir) + "/" + name;
    struct stat st;
    if (lstat(canonical.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(canonical.c_str(), buf)) canonical = buf;
    return 0;
  }

  // ---- the store ----

  TBackend& Store() {
    std::lock_guard<std::mutex> g(storeMu_);
    return server_.empty() ? SqliteBackend() : PgBackend(server_, dataRoot_);
  }
  static bool IsServer(const TBackend& store) { return &store != &SqliteBackend(); }

 public:
  void SetStorage(const std::string& connection, const std::string& dataRoot) {
    std::lock_guard<std::mutex> g(storeMu_);
    server_ = connection;
    dataRoot_ = dataRoot;
  }

 private:
  // ---- file operations ----

  int Open(TCall& c, const std::string& clientKey) {
    bool readOnly = false, exclusive = false;
    switch (c.keyNum) {
      case 0: case -1: case -3: break;
      case B_KEY_READONLY: readOnly = true; break;
      case B_KEY_EXCLUSIVE: exclusive = true; break;
      default: return B_INVALID_OPERATION;
    }
    TBackend& store = Store();
    std::string path;
    int status = PathFromKey(c, path, false, IsServer(store));
    if (status != 0) return status;
    status = store.Probe(path);
    if (status != 0) return status;

    auto h = std::make_shared<THandle>();
    h->readOnly = readOnly;
    status = store.OpenLocks(path, exclusive, h->locks);
    if (status != 0) return status;
    h->client = Client(clientKey);
    std::shared_ptr<TConn> conn;
    bool unpark = false;
    {
      std::lock_guard<std::mutex> g(mu_);
      std::shared_ptr<TConn>& slot = conns_[{clientKey, path}];
      if (slot && slot->parked) {
        slot->parked = false;
        parked_.remove(slot);
        unpark = true;
      }
      if (!slot || slot->store != &store) {
        slot = std::make_shared<TConn>();
        slot->path = path;
        slot->clientKey = clientKey;
        slot->store = &store;
      }
      conn = slot;
      conn->handles++;
      h->hid = nextHid_++;
      if (nextHid_ == 0) nextHid_ = 1;
    }
    {
      std::lock_guard<std::mutex> g(conn->mu);
      if (unpark && conn->file && !conn->file->Unpark()) {
        conn->file.reset();
        conn->damagedKeys.clear();
        conn->verifiedKeys.clear();
      }
      if (!conn->file) {
        status = store.Open(path, readOnly, clientKey, conn->file);
        if (status == 0 && !IsServer(store)) VerifyKeysOfEmptyFile(*conn);
      }
      if (status == 0) WatchRead(conn);
    }
    if (status != 0) {
      h->locks.reset();
      {
        std::lock_guard<std::mutex> g(mu_);
        conn->handles--;
      }
      ReleaseConn(conn);
      return status;
    }
    h->conn = conn;
    {
      std::lock_guard<std::mutex> g(mu_);
      handles_[h->hid] = h;
    }
    uint8_t* b = static_cast<uint8_t*>(c.pb);
    std::memset(b, 0, BTR_POS_BLOCK_SIZE);
    std::memcpy(b, kMagic, 4);
    Put32(b + 4, h->hid);
    Put32(b + 8, h->hid ^ kCheck);
    return 0;
  }

  int Create(TCall& c) {
    if (!c.data || !c.dataLen) return B_INVALID_OPERATION;
    TBackend& store = Store();
    std::string path;
    int status = PathFromKey(c, path, true, IsServer(store));
    if (status != 0) return status;
    TFileSpec spec;
    status = ParseFileSpec(c.data, *c.dataLen, spec);
    if (status != 0) return status;
    const bool replace = c.keyNum != -1;
    status = store.Probe(path);
    if (!replace && status == 0) return B_FILE_ALREADY_EXISTS;
    if (status != 0 && status != B_FILE_NOT_FOUND) return status;
    // Nobody may have the file open while it is replaced.
    std::unique_ptr<TFileLocks> locks;
    status = store.OpenLocks(path, true, locks);
    if (status == B_INCOMPATIBLE_MODE) return B_FILE_IN_USE;
    if (status != 0) return status;
    {
      std::lock_guard<std::mutex> g(mu_);
      DropParkedOf(nullptr, &path);
    }
    return store.Create(path, spec, replace);
  }

  // ---- whole files (BTRFILE) ----

 public:
  int FileCall(uint16_t op, const char* path, const char* other, char* list, uint32_t* listLength) {
    if (Forked().exchange(false)) ForgetInheritedState();
    if (!path) return B_INVALID_OPERATION;
    TBackend& store = Store();
    const bool server = IsServer(store);
    auto resolve = [server](const char* written, bool mayBeMissing, std::string& out) {
      uint8_t key[256] = {};
      const size_t n = strnlen(written, 256);
      if (n > 254) return int(B_INVALID_FILE_NAME);
      std::memcpy(key, written, n);
      TCall c;
      c.keyBuf = key;
      c.keyLen = 255;
      return PathFromKey(c, out, mayBeMissing, server);
    };
    std::string from;
    if (op == BTR_FILE_LIST) {
      // the folder resolved as Open resolves one, the pattern kept as written
      const std::string written = path;
      const size_t cut = written.find_last_of("/\\");
      const std::string mask = cut == std::string::npos ? written : written.substr(cut + 1);
      const std::string folder = cut == std::string::npos ? std::string(".") : written.substr(0, cut + 1) + "_";
      int status = resolve(cut == std::string::npos ? "_" : folder.c_str(), true, from);
      if (status == B_DIRECTORY_ERROR) status = B_FILE_NOT_FOUND;
      if (status != 0) return status;
      from = from.substr(0, from.size() - 1) + mask;
      return ListFiles(store, from, list, listLength);
    }
    int status = resolve(path, false, from);
    if (status != 0) return status;
    switch (op) {
      case BTR_FILE_EXISTS: return store.Probe(from);
      case BTR_FILE_REMOVE: case BTR_FILE_RENAME: break;
      default: return B_INVALID_OPERATION;
    }
    status = store.Probe(from);
    if (status != 0) return status;
    std::string to;
    if (op == BTR_FILE_RENAME) {
      if (!other) return B_INVALID_OPERATION;
      status = resolve(other, true, to);
      if (status != 0) return status;
      if (to == from) return B_FILE_ALREADY_EXISTS;
      status = store.Probe(to);
      if (status == 0) return B_FILE_ALREADY_EXISTS;
      if (status != B_FILE_NOT_FOUND) return status;
    }
    // Nobody may have the file open while it goes; this process's own kept connections end.
    std::unique_ptr<TFileLocks> locks;
    status = store.OpenLocks(from, true, locks);
    if (status == B_FILE_IN_USE) status = B_INCOMPATIBLE_MODE;
    if (status != 0) return status;
    {
      std::lock_guard<std::mutex> g(mu_);
      DropParkedOf(nullptr, &from);
      if (!to.empty()) DropParkedOf(nullptr, &to);
    }
    if (op == BTR_FILE_RENAME && !server) {
      // An open completes what a transaction of a dead process left for the file, so that the
      // renamed file holds it; its last close copies the log into the file.
      std::unique_ptr<TBackendFile> file;
      const int opened = store.Open(from, false, std::string(), file);
      file.reset();
      if (opened != 0 && opened != B_NOT_A_DATA_FILE) return opened;
    }
    status = op == BTR_FILE_REMOVE ? store.RemoveFile(from) : store.RenameFile(from, to);
    locks.reset();
    // The lock file of the old name goes once nobody holds it (the new name gets its own).
    if (status == 0 && !server) unlink(LockFilePath(from).c_str());
    return status;
  }

  static int ListFiles(TBackend& store, const std::string& pattern, char* list, uint32_t* listLength) {
    if (!listLength) return B_INVALID_OPERATION;
    const size_t slash = pattern.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
    const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::vector<std::string> names;
    const int status = store.ListFiles(dir, names);
    if (status != 0) return status;
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names)
      if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) out += name + '\0';
    const uint32_t capacity = *listLength;
    *listLength = uint32_t(out.size());
    if (out.size() > capacity || (!list && !out.empty())) return B_DATA_BUFFER_TOO_SHORT;
    if (!out.empty()) std::memcpy(list, out.data(), out.size());
    return 0;
  }

 private:

  int Stat(TCall& c, THandle& h) {
    if (!c.data || !c.dataLen) return B_INVALID_OPERATION;
    uint64_t records = 0;
    const int status = h.conn->file->Count(records);
    if (status != 0) return status;
    const std::string bytes = FileSpecBytes(h.conn->file->Spec(), records);
    const size_t n = std::min<size_t>(bytes.size(), *c.dataLen);
    std::memcpy(c.data, bytes.data(), n);
    *c.dataLen = uint16_t(n);
    return n < bytes.size() ? B_DATA_BUFFER_TOO_SHORT : 0;
  }

  static int Version(TCall& c) {
    if (!c.data || !c.dataLen) return B_INVALID_OPERATION;
    if (*c.dataLen < 5) return B_DATA_BUFFER_TOO_SHORT;
    // requester, engine, and (none) a server engine
    const size_t entries = std::min<size_t>(*c.dataLen / 5, 3);
    std::memset(c.data, 0, entries * 5);
    for (size_t i = 0; i < entries && i < 2; ++i) {
      Put16(c.data + i * 5, 10);
      Put16(c.data + i * 5 + 2, 0);
      c.data[i * 5 + 4] = 'L';
    }
    *c.dataLen = uint16_t(entries * 5);
    return 0;
  }

  // ---- clients and transactions ----

  int Stop(const std::string& clientKey) {
    std::vector<std::shared_ptr<THandle>> owned;
    std::shared_ptr<TClient> client;
    {
      std::lock_guard<std::mutex> g(mu_);
      auto it = clients_.find(clientKey);
      if (it == clients_.end()) return 0;
      client = it->second;
      for (auto& [hid, h] : handles_)
        if (h->client == client) owned.push_back(h);
    }
    for (auto& h : owned) {
      std::unique_lock<std::mutex> lk(h->conn->mu);
      if (h->closed) continue;
      CloseLocked(*h);
      lk.unlock();
      Forget(h);
    }
    EndTransaction(*client, false);
    std::lock_guard<std::mutex> g(mu_);
    DropParkedOf(&clientKey, nullptr);
    auto it = clients_.find(clientKey);
    if (it != clients_.end() && it->second == client) clients_.erase(it);
    return 0;
  }

  int Transaction(TCall& c, const std::string& clientKey) {
    std::shared_ptr<TClient> client = Client(clientKey);
    if (c.base == B_BEGIN_TRAN) {
      {
        std::lock_guard<std::mutex> g(client->mu);
        if (client->inTxn) return B_TRANSACTION_IS_ACTIVE;
        client->inTxn = true;
      }
      return 0;
    }
    {
      std::lock_guard<std::mutex> g(client->mu);
      if (!client->inTxn) return B_END_ABORT_TRANSACTION_ERROR;
    }
    return EndTransaction(*client, c.base == B_END_TRAN);
  }

  int EndTransaction(TClient& client, bool commit) {
    std::vector<std::shared_ptr<TConn>> conns;
    {
      std::lock_guard<std::mutex> g(client.mu);
      conns.swap(client.txnConns);
      client.inTxn = false;
    }
    // Every connection of the transaction at once, in one order (no call holds two of them
    // otherwise), so that the backend commits them together.
    std::sort(conns.begin(), conns.end(), [](const auto& a, const auto& b) { return a->path < b->path; });
    int status = 0;
    {
      std::vector<std::unique_lock<std::mutex>> held;
      for (auto& conn : conns) held.emplace_back(conn->mu);
      // A client's files share one store unless the store was switched in between.
      std::vector<TBackend*> stores;
      for (auto& conn : conns)
        if (conn->file && std::find(stores.begin(), stores.end(), conn->store) == stores.end()) stores.push_back(conn->store);
      for (TBackend* store : stores) {
        std::vector<TBackendFile*> mine;
        for (auto& conn : conns)
          if (conn->file && conn->store == store) mine.push_back(conn->file.get());
        const int s = store->EndTransaction(mine, commit && status == 0);
        if (status == 0) status = s;
      }
    }
    for (auto& conn : conns) {
      {
        std::lock_guard<std::mutex> g(mu_);
        conn->inClientTxn = false;
      }
      ReleaseConn(conn);
    }
    ReleaseTransactionLocks(client);
    return status;
  }

  // After End or Abort: the single locks of the client's position blocks and the locks its
  // writes kept.
  void ReleaseTransactionLocks(TClient& client) {
    std::vector<std::shared_ptr<THandle>> owned;
    {
      std::lock_guard<std::mutex> g(mu_);
      for (auto& [hid, h] : handles_)
        if (h->client.get() == &client) owned.push_back(h);
    }
    for (auto& h : owned) {
      std::lock_guard<std::mutex> lk(h->conn->mu);
      if (h->closed) continue;
      // ReleaseLock takes each id out of keptForTxn: walk a copy, or every second one stays.
      const std::vector<uint32_t> kept = h->keptForTxn;
      for (uint32_t id : kept) ReleaseLock(*h, id);
      h->keptForTxn.clear();
      if (h->singleLock) ReleaseLock(*h, h->singleLock);
    }
  }

  bool InClientTransaction(THandle& h) {
    std::lock_guard<std::mutex> g(h.client->mu);
    return h.client->inTxn;
  }

  // After a write of record id: outside a transaction an update releases the single lock and a
  // delete any lock; inside one, a lock on a written record stays until End or Abort, whatever
  // Unlock or a new single lock asks meanwhile.
  void ReleaseAfterWrite(THandle& h, uint32_t id, bool anyLock) {
    const bool multi = std::find(h.multiLocks.begin(), h.multiLocks.end(), id) != h.multiLocks.end();
    if (h.singleLock != id && !multi) return;
    if (InClientTransaction(h)) {
      if (!Kept(h, id)) h.keptForTxn.push_back(id);
    } else if (h.singleLock == id || anyLock) {
      ReleaseLock(h, id);
    }
  }

  static bool Kept(const THandle& h, uint32_t id) {
    return std::find(h.keptForTxn.begin(), h.keptForTxn.end(), id) != h.keptForTxn.end();
  }

  // Whether this position block holds the record's lock itself: then nobody else can hold it,
  // and asking the lock store would only cost a call.
  static bool HoldsLock(const THandle& h, uint32_t id) {
    return h.singleLock == id || std::find(h.multiLocks.begin(), h.multiLocks.end(), id) != h.multiLocks.end() ||
           Kept(h, id);
  }

  // Record locks of this process by file and position, to tell a holder in this process from
  // one elsewhere: waiting for oneself would only end at the time limit.
  void Held(const THandle& h, uint32_t id, int delta) {
    std::lock_guard<std::mutex> g(heldMu_);
    const auto key = std::make_pair(h.conn->path, id);
    int& n = held_[key];
    n += delta;
    if (n <= 0) held_.erase(key);
  }
  bool HeldInProcess(const THandle& h, uint32_t id) {
    std::lock_guard<std::mutex> g(heldMu_);
    return held_.count({h.conn->path, id}) != 0;
  }

  // Opens the write unit of one call, enlisting the file in the client's transaction.
  int StartWrite(THandle& h) {
    TConn& conn = *h.conn;
    {
      std::lock_guard<std::mutex> g(h.client->mu);
      if (h.client->inTxn && !conn.file->InTransaction()) {
        conn.file->TransactionBegin();
        {
          std::lock_guard<std::mutex> r(mu_);
          conn.inClientTxn = true;
        }
        h.client->txnConns.push_back(h.conn);
      }
    }
    return conn.file->WriteBegin();
  }

  // ---- locks ----

  // Takes the record lock a read's bias asks for: 0, 84 held elsewhere, 93 mixed lock kinds.
  int AcquireLock(std::unique_lock<std::mutex>& lk, THandle& h, uint32_t id, int bias, bool& waited) {
    waited = false;
    const bool single = bias == B_SINGLE_WAIT_LOCK || bias == B_SINGLE_NOWAIT_LOCK;
    const bool wait = bias == B_SINGLE_WAIT_LOCK || bias == B_MULTI_WAIT_LOCK;
    if (single) {
      if (!h.multiLocks.empty()) return B_INCOMPATIBLE_LOCK_TYPE;
      if (h.singleLock == id) return 0;
    } else {
      if (h.singleLock) return B_INCOMPATIBLE_LOCK_TYPE;
      if (std::find(h.multiLocks.begin(), h.multiLocks.end(), id) != h.multiLocks.end()) return 0;
    }
    if (!h.locks || !h.locks->CanLockRecords()) return B_LOCK_ERROR;
    TFileLocks& locks = *h.locks;
    std::chrono::steady_clock::time_point deadline;
    int sleepMs = 1;
    while (!locks.TryLockRecord(id)) {
      if (!wait || HeldInProcess(h, id)) return B_RECORD_IN_USE;
      if (!waited) {
        const int limitMs = InClientTransaction(h) ? std::min(kTransactionLockWaitMs, gLockWaitLimitMs.load())
                                                   : gLockWaitLimitMs.load();
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
      } else if (std::chrono::steady_clock::now() >= deadline) {
        return B_RECORD_IN_USE;
      }
      waited = true;
      lk.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
      sleepMs = std::min(sleepMs * 2, 20);
      lk.lock();
      if (h.closed) return B_FILE_NOT_OPEN;
    }
    if (!Kept(h, id)) Held(h, id, 1);
    if (single) {
      // a lock a write of the open transaction kept stays until its end
      const uint32_t previous = h.singleLock;
      h.singleLock = id;
      if (previous && !Kept(h, previous)) {
        locks.UnlockRecord(previous);
        Held(h, previous, -1);
      }
    } else {
      h.multiLocks.push_back(id);
    }
    return 0;
  }

  // Record locks the store lost (a server restart ended them): the position block no longer
  // counts them as its own, so that its writes ask again who holds the record.
  void ForgetLostLocks(THandle& h, const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids) {
      bool held = false;
      if (h.singleLock == id) {
        h.singleLock = 0;
        held = true;
      }
      for (auto* list : {&h.multiLocks, &h.keptForTxn}) {
        auto it = std::find(list->begin(), list->end(), id);
        if (it == list->end()) continue;
        list->erase(it);
        held = true;
      }
      if (held) Held(h, id, -1);
    }
  }

  void ReleaseLock(THandle& h, uint32_t id) {
    bool released = false;
    if (h.singleLock == id) {
      h.singleLock = 0;
      released = true;
    }
    auto it = std::find(h.multiLocks.begin(), h.multiLocks.end(), id);
    if (it != h.multiLocks.end()) {
      h.multiLocks.erase(it);
      released = true;
    }
    auto kept = std::find(h.keptForTxn.begin(), h.keptForTxn.end(), id);
    if (kept != h.keptForTxn.end()) {
      h.keptForTxn.erase(kept);
      released = true;
    }
    if (released) {
      if (h.locks) h.locks->UnlockRecord(id);
      Held(h, id, -1);
    }
  }

  int Unlock(TCall& c, THandle& h) {
    switch (c.keyNum) {
      case 0:
        if (h.singleLock && !Kept(h, h.singleLock)) ReleaseLock(h, h.singleLock);
        return 0;
      case -1:
        if (!c.data || !c.dataLen || *c.dataLen < 4) return B_DATA_BUFFER_TOO_SHORT;
        {
          const uint32_t id = Get32(c.data);
          if (std::find(h.multiLocks.begin(), h.multiLocks.end(), id) != h.multiLocks.end() && !Kept(h, id))
            ReleaseLock(h, id);
        }
        return 0;
      case -2: {
        const std::vector<uint32_t> locks = h.multiLocks;
        for (uint32_t id : locks)
          if (!Kept(h, id)) ReleaseLock(h, id);
        return 0;
      }
      default:
        return B_INVALID_KEY_NUMBER;
    }
  }

  // ---- reading ----

  void SetPosition(const TCall& c, THandle& h, const TRow& row, int key, const TEntry* entry) {
    ++h.positionSerial;
    h.run.key = -1;  // a walk that goes on keeps its count (Get)
    h.hasCur = true;
    h.curId = row.id;
    h.curVersion = row.version;
    h.hasPhys = true;
    h.physId = row.id;
    if (key >= 0 && entry) {
      h.keyPath = key;
      h.keyPos = *entry;
    } else {
      h.keyPath = -1;
    }
    WritePos(c, row.id);
  }

  // Before a read with a lock bias: the file's change stamp, when it is cheap to have, so that
  // the read after the lock can be left out when nothing changed meanwhile.
  static bool StampBeforeLockedRead(const TCall& c, THandle& h, uint64_t& stamp) {
    TBackendFile& file = *h.conn->file;
    return c.bias && file.ChangeStampIsCheap() && file.ChangeStamp(stamp) == 0;
  }

  // Lock, position, key buffer and data buffer of a read that found row. seenStamp: the
  // file's change stamp taken before row was read, or null.
  int FinishRead(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk, TRow& row, int key, TEntry* entry,
                 const uint64_t* seenStamp = nullptr) {
    const TFileSpec& spec = h.conn->file->Spec();
    if (c.bias) {
      bool waited = false;
      const int status = AcquireLock(lk, h, row.id, c.bias, waited);
      if (status != 0) return status;
      // The record as it is now that it is locked: a holder or a writer may have changed or
      // deleted it between the read and the lock. When the file's stamp is still the one from
      // before the read, no commit came in between and row is that record.
      uint64_t now = 0;
      const bool unchanged = seenStamp && h.conn->file->ChangeStamp(now) == 0 && now == *seenStamp;
      const int64_t seen = row.version;
      const int s = unchanged ? 0 : h.conn->file->ReadById(row.id, row);
      if (s != 0) {
        ReleaseLock(h, row.id);
        return s;
      }
      if (row.version != seen && key >= 0 && entry && !MakeEntry(spec, size_t(key), row, *entry)) key = -1;
    }
    KeepReadRow(h, row);
    SetPosition(c, h, row, key, entry);
    if (key >= 0) PutKey(c, spec, key, row.data);
    return ReturnRecord(c, spec, row.data);
  }

  int KeyNumber(const TCall& c, const TFileSpec& spec) const {
    return c.keyNum >= 0 && size_t(c.keyNum) < spec.keys.size() ? c.keyNum : -1;
  }

  // The key position of the current record in key k; false when there is none.
  bool PositionOnKey(THandle& h, int k) {
    if (h.keyPath == k) return true;
    if (!h.hasCur) return false;
    const TFileSpec& spec = h.conn->file->Spec();
    if (h.conn->file->ReadById(h.curId, h.row2) != 0) return false;
    if (!MakeEntry(spec, size_t(k), h.row2, h.keyPos)) return false;
    h.keyPath = k;
    return true;
  }

  // ---- damaged keys ----
  // A key entry carries the key bytes of its record: the record is read with it anyway, so
  // every keyed read builds the entry again from the record and compares. An entry that is not
  // its record's, an entry out of order and a walk that ends before the records do are damage
  // of the key (the store's index, or bytes of its file), and so is what the store's own check
  // found: from then on every read over the key gives 2, as a rebuilt key is the only cure.

  bool KeyDamaged(const THandle& h, int k) const {
    const std::vector<char>& marks = h.conn->damagedKeys;
    return (size_t(k) < marks.size() && marks[size_t(k)]) || h.conn->file->KeyDamaged(k);
  }

  // Before the first read over key k through this connection: a Get Equal or a first read
  // compares only the one entry it finds, so an entry out of order or one too many (or a whole
  // page of entries gone) would otherwise be read from as if sound until a walk met it. One pass
  // over the key's own table, its key bytes only, settles it for the connection's life: 0, 2 for
  // a damaged key, or the status of a read that failed (the pass runs again next time).
  int KeyUsable(THandle& h, int k) {
    if (KeyDamaged(h, k)) return B_IO_ERROR;
    std::vector<char>& verified = h.conn->verifiedKeys;
    if (size_t(k) < verified.size() && verified[size_t(k)]) return 0;
    const int status = h.conn->file->VerifyKey(k);
    if (status == B_IO_ERROR) return Damaged(h, k);
    if (status != 0) return status;
    if (verified.size() <= size_t(k)) verified.resize(size_t(k) + 1, 0);
    verified[size_t(k)] = 1;
    return 0;
  }

  // A connection that begins on a file without records checks its keys at once, as the pass
  // costs nothing then: the keys it finds sound need no pass before the first read, however
  // many records the connection writes meanwhile (a file made and filled in one session). A key
  // the pass finds fault with is left to the first read over it, which reports it.
  static void VerifyKeysOfEmptyFile(TConn& conn) {
    TRow first;
    if (conn.file->SeekPhysical(TSeek::First, 0, first) != B_END_OF_FILE) return;
    const size_t keys = conn.file->Spec().keys.size();
    conn.verifiedKeys.assign(keys, 0);
    for (size_t k = 0; k < keys; ++k) conn.verifiedKeys[k] = conn.file->VerifyKey(int(k)) == 0;
  }

  static int Damaged(THandle& h, int k) {
    std::vector<char>& marks = h.conn->damagedKeys;
    if (marks.size() <= size_t(k)) marks.resize(size_t(k) + 1, 0);
    marks[size_t(k)] = 1;
    h.ahead.key = -2;
    return B_IO_ERROR;
  }

  // Whether hit, found in key k together with row, is the record's own entry.
  bool EntryMatches(THandle& h, int k, const TRow& row, const TEntry& hit) {
    TEntry& built = h.built;
    return hit.id == row.id && MakeEntry(h.conn->file->Spec(), size_t(k), row, built) && built.seq == hit.seq &&
           built.nk == hit.nk;
  }

  // Whether e lies strictly beyond from in the walk's direction.
  static bool Beyond(const TEntry& e, const TEntry& from, bool forward) {
    const int c = e.nk.compare(from.nk);
    if (c != 0) return forward ? c > 0 : c < 0;
    return forward ? e.seq > from.seq : e.seq < from.seq;
  }

  // Whether a walk over key k that found no further record ends before the records do: the
  // file kept still since the walk began (stamp) and counts more than the seen records that
  // lie behind the walk. Known only where the change stamp is cheap and where the key holds
  // every record.
  bool RecordsRemain(THandle& h, int k, uint64_t seen, uint64_t stamp) {
    TBackendFile& file = *h.conn->file;
    if (!file.ChangeStampIsCheap() || (file.Spec().keys[size_t(k)].Flags() & (kfNull | kfNullAnySegment))) return false;
    uint64_t now = 0, records = 0;
    return file.ChangeStamp(now) == 0 && now == stamp && file.Count(records) == 0 && records > seen;
  }

  // After a keyed read: Get First and Get Last begin a walk's count, Get Next and Get Previous
  // carry it on (run: the count before the read), and an end of file the count contradicts is
  // damage.
  int EndOfWalk(const TCall& c, THandle& h, int k, const THandle::TRun& run, bool stamped, uint64_t stamp, int status) {
    if (c.base == B_GET_FIRST || c.base == B_GET_LAST) {
      if (status == 0 && stamped) h.run = {k, c.base == B_GET_FIRST, 1, stamp};
      if (status == B_END_OF_FILE && stamped && RecordsRemain(h, k, 0, stamp)) return Damaged(h, k);
      return status;
    }
    if ((c.base != B_GET_NEXT && c.base != B_GET_PREVIOUS) || run.key != k) return status;
    const bool along = (c.base == B_GET_NEXT) == run.fromFirst;
    if (status == 0 && (along || run.seen > 1)) {
      h.run = run;
      h.run.seen = along ? run.seen + 1 : run.seen - 1;
    }
    if (status == B_END_OF_FILE && along && RecordsRemain(h, k, run.seen, run.stamp)) return Damaged(h, k);
    return status;
  }

  int SearchEntry(const TCall& c, const TFileSpec& spec, int k, TEntry& at) {
    if (!c.keyBuf) return B_INVALID_OPERATION;
    const KeyDef& key = spec.keys[size_t(k)];
    const size_t length = key.Length();
    if (c.keyLen < length) return B_KEY_BUFFER_TOO_SHORT;
    NormalizeKeyInto(key, c.keyBuf, length, spec.acs, at.nk);
    at.seq = 0;
    return 0;
  }

  int Get(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk) {
    TBackendFile& file = *h.conn->file;
    const TFileSpec& spec = file.Spec();
    const int k = KeyNumber(c, spec);
    if (k < 0) return B_INVALID_KEY_NUMBER;
    if (const int usable = KeyUsable(h, k)) return usable;
    const THandle::TRun run = h.run;  // a read's positioning forgets it
    TEntry& at = h.probe;  // its key bytes keep their capacity from call to call
    at.nk.clear();
    at.seq = 0;
    at.id = 0;
    TSeek how = TSeek::First;
    int status = 0;
    switch (c.base) {
      case B_GET_EQUAL: how = TSeek::Equal; status = SearchEntry(c, spec, k, at); break;
      case B_GET_GREATER: how = TSeek::Greater; status = SearchEntry(c, spec, k, at); break;
      case B_GET_GE: how = TSeek::GreaterEq; status = SearchEntry(c, spec, k, at); break;
      case B_GET_LESS: how = TSeek::Less; status = SearchEntry(c, spec, k, at); break;
      case B_GET_LE: how = TSeek::LessEq; status = SearchEntry(c, spec, k, at); break;
      case B_GET_FIRST: how = TSeek::First; break;
      case B_GET_LAST: how = TSeek::Last; break;
      case B_GET_NEXT:
      case B_GET_PREVIOUS:
        if (!PositionOnKey(h, k)) return B_INVALID_POSITIONING;
        how = c.base == B_GET_NEXT ? TSeek::After : TSeek::Before;
        at = h.keyPos;
        if (c.bias == 0) return EndOfWalk(c, h, k, run, false, 0, WalkStep(c, h, lk, k, c.base == B_GET_NEXT));
        break;
    }
    h.walkStreak = 0;
    if (status != 0) return status;
    uint64_t stamp = 0;
    const bool stamped = (c.base == B_GET_FIRST || c.base == B_GET_LAST) && file.ChangeStampIsCheap()
                             ? file.ChangeStamp(stamp) == 0
                             : StampBeforeLockedRead(c, h, stamp);
    status = file.SeekKey(k, how, at, h.hit, h.row);
    const bool step = how == TSeek::After || how == TSeek::Before;
    if (status == 0 && ((step && !Beyond(h.hit, at, how == TSeek::After)) || !EntryMatches(h, k, h.row, h.hit)))
      status = Damaged(h, k);
    if (status == 0) status = FinishRead(c, h, lk, h.row, k, &h.hit, stamped ? &stamp : nullptr);
    return EndOfWalk(c, h, k, run, stamped, stamp, status);
  }

  // Get Next or Get Previous (k a key) or Step Next or Step Previous (k -1) without a lock.
  // From the second step of a walk on, the rows that follow are read ahead in one statement and
  // handed out while the file has not changed (checked on every call), so a walk costs one
  // lookup per block instead of one per record. The first block of a walk is small and each
  // next one twice as large: a short walk (the few records of one key value: a text's chunks,
  // a position's lines) reads and checks a record or two beyond the ones it takes, not a dozen
  // records of the values after it, and a long walk reaches the largest block after a few
  // steps all the same.
  // A physical step that met a damaged record (2) stands on it: bytes 41-44 name it and the
  // next step moves past it, so that a copy of the file can go on and name what it left out.
  // A record whose id lies on the wrong side of the walk leaves the position where it was.
  int StandOnDamaged(const TCall& c, THandle& h, uint32_t from, bool forward) {
    TRow row;
    row.id = 0;
    if (h.conn->file->SeekPhysical(forward ? TSeek::After : TSeek::Before, from, row) != B_IO_ERROR) return B_IO_ERROR;
    if (row.id == 0 || (forward ? row.id <= from : row.id >= from)) return B_IO_ERROR;
    ++h.positionSerial;
    h.run.key = -1;
    h.hasCur = false;
    h.hasPhys = true;
    h.physId = row.id;
    h.keyPath = -1;
    WritePos(c, row.id);
    return B_IO_ERROR;
  }

  // One record on from the position, read by itself.
  int StepOnce(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk, int k, bool forward) {
    TBackendFile& file = *h.conn->file;
    const bool physical = k < 0;
    const TSeek how = forward ? TSeek::After : TSeek::Before;
    const int status = physical ? file.SeekPhysical(how, h.physId, h.row) : file.SeekKey(k, how, h.keyPos, h.hit, h.row);
    if (status == B_IO_ERROR && physical) return StandOnDamaged(c, h, h.physId, forward);
    if (status != 0) return status;
    if (!physical && (!Beyond(h.hit, h.keyPos, forward) || !EntryMatches(h, k, h.row, h.hit))) return Damaged(h, k);
    return FinishRead(c, h, lk, h.row, k, physical ? nullptr : &h.hit);
  }

  int WalkStep(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk, int k, bool forward) {
    constexpr size_t kAhead = 64;
    constexpr size_t kFirstBlock = 2;
    constexpr int kNone = -2;
    TBackendFile& file = *h.conn->file;
    auto& ahead = h.ahead;
    const bool physical = k < 0;
    // A store that continues the walk's own statement steps once per record already: a block
    // read ahead would only read past where the caller stops.
    if (file.ContinuesWalks()) return StepOnce(c, h, lk, k, forward);
    uint64_t stamp = 0;
    int status = file.ChangeStamp(stamp);
    if (status != 0) return status;
    const bool valid = ahead.key == k && ahead.forward == forward && ahead.serial == h.positionSerial &&
                       ahead.stamp == stamp && ahead.at < ahead.entries.size();
    if (!valid) {
      ahead.entries.clear();
      ahead.at = 0;
      // A block is read only while the file keeps still between the steps: after a change since
      // the previous step (a walk that writes as it goes, or a busy file) the next change would
      // throw the block away again, so such a step reads the one record it hands out.
      const bool still = h.walkStreak > 0 && h.walkStamp == stamp;
      h.walkStamp = stamp;
      if (++h.walkStreak < 2 || !still) {
        ahead.key = kNone;
        ahead.block = 0;
        return StepOnce(c, h, lk, k, forward);
      }
      // a block that follows the walk's previous one grows; any other starts small again
      const bool follows = ahead.block != 0 && ahead.key == k && ahead.forward == forward && ahead.serial == h.positionSerial;
      const size_t want = follows ? std::min(kAhead, ahead.block * 2) : kFirstBlock;
      ahead.block = want;
      TEntry from;
      if (physical) from.id = h.physId;
      std::unique_ptr<TScan> scan = file.Scan(k, forward, physical ? from : h.keyPos, false);
      if (!scan) return B_IO_ERROR;
      if (ahead.rows.size() < want) ahead.rows.resize(want);
      ahead.entries.resize(want);
      size_t n = 0;
      bool damaged = false;
      for (const TEntry* last = &h.keyPos; n < want && (status = scan->Next(ahead.entries[n], ahead.rows[n])) == 0; ++n) {
        if (!physical && (!Beyond(ahead.entries[n], *last, forward) || !EntryMatches(h, k, ahead.rows[n], ahead.entries[n]))) {
          damaged = true;
          break;
        }
        last = &ahead.entries[n];
      }
      ahead.entries.resize(n);
      // a failing row ends the block: the rows before it are handed out first, and the next
      // call, starting at it, fails there
      if (n == 0 && status == B_IO_ERROR && physical) return StandOnDamaged(c, h, h.physId, forward);
      if (n == 0) return damaged ? Damaged(h, k) : status != 0 ? status : B_END_OF_FILE;
      ahead.key = k;
      ahead.forward = forward;
      ahead.stamp = stamp;
    }
    const size_t i = ahead.at++;
    status = FinishRead(c, h, lk, ahead.rows[i], k, physical ? nullptr : &ahead.entries[i]);
    ahead.serial = h.positionSerial;
    h.walkStamp = stamp;
    return status;
  }

  int Step(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk) {
    TBackendFile& file = *h.conn->file;
    const bool walk = c.base == B_STEP_NEXT || c.base == B_STEP_PREVIOUS;
    if (walk && !h.hasPhys) return B_INVALID_POSITIONING;
    if (walk && c.bias == 0) return WalkStep(c, h, lk, -1, c.base == B_STEP_NEXT);
    h.walkStreak = 0;
    uint64_t stamp = 0;
    const bool stamped = StampBeforeLockedRead(c, h, stamp);
    int status = 0;
    switch (c.base) {
      case B_STEP_FIRST: status = file.SeekPhysical(TSeek::First, 0, h.row); break;
      case B_STEP_LAST: status = file.SeekPhysical(TSeek::Last, 0, h.row); break;
      default:
        status = file.SeekPhysical(c.base == B_STEP_NEXT ? TSeek::After : TSeek::Before, h.physId, h.row);
        break;
    }
    if (status == B_IO_ERROR) {
      // the first or last record damaged: the walk stands on it as on any other
      if (c.base == B_STEP_FIRST) return StandOnDamaged(c, h, 0, true);
      if (c.base == B_STEP_LAST) return StandOnDamaged(c, h, UINT32_MAX, false);
      return StandOnDamaged(c, h, h.physId, c.base == B_STEP_NEXT);
    }
    if (status != 0) return status;
    return FinishRead(c, h, lk, h.row, -1, nullptr, stamped ? &stamp : nullptr);
  }

  int GetDirect(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk) {
    TBackendFile& file = *h.conn->file;
    const TFileSpec& spec = file.Spec();
    if (*c.dataLen < 4) return B_DATA_BUFFER_TOO_SHORT;
    int k = KeyNumber(c, spec);
    if (k < 0 && c.keyNum != B_KEY_PHYSICAL) return B_INVALID_KEY_NUMBER;
    uint64_t stamp = 0;
    const bool stamped = StampBeforeLockedRead(c, h, stamp);
    const int status = file.ReadById(Get32(c.data), h.row);
    if (status != 0) return status;
    if (k >= 0 && !MakeEntry(spec, size_t(k), h.row, h.hit)) k = -1;
    return FinishRead(c, h, lk, h.row, k, &h.hit, stamped ? &stamp : nullptr);
  }

  int GetPosition(TCall& c, THandle& h) {
    if (!h.hasCur) return B_INVALID_POSITIONING;
    if (*c.dataLen < 4) return B_DATA_BUFFER_TOO_SHORT;
    Put32(c.data, h.curId);
    *c.dataLen = 4;
    return 0;
  }

  static uint64_t PercentToIndex(uint32_t percent, uint64_t records) {
    return records <= 1 ? 0 : (uint64_t(percent) * (records - 1) + 5000) / 10000;
  }

  int GetByPercentage(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk) {
    TBackendFile& file = *h.conn->file;
    const TFileSpec& spec = file.Spec();
    const int k = KeyNumber(c, spec);
    if (k < 0 && c.keyNum != B_KEY_PHYSICAL) return B_INVALID_KEY_NUMBER;
    if (*c.dataLen < 2) return B_DATA_BUFFER_TOO_SHORT;
    if (k >= 0)
      if (const int usable = KeyUsable(h, k)) return usable;
    const uint32_t percent = *c.dataLen >= 4 ? Get32(c.data) : Get16(c.data);
    if (percent > 10000) return B_INVALID_POSITIONING;
    uint64_t records = 0;
    int status = file.Count(records);
    if (status != 0) return status;
    if (records == 0) return B_END_OF_FILE;
    status = file.Nth(k, PercentToIndex(percent, records), h.hit, h.row);
    if (status != 0) return status;
    if (k >= 0 && !EntryMatches(h, k, h.row, h.hit)) return Damaged(h, k);
    return FinishRead(c, h, lk, h.row, k, k >= 0 ? &h.hit : nullptr);
  }

  int FindPercentage(TCall& c, THandle& h) {
    TBackendFile& file = *h.conn->file;
    const TFileSpec& spec = file.Spec();
    if (*c.dataLen < 4) return B_DATA_BUFFER_TOO_SHORT;
    const int k = KeyNumber(c, spec);
    if (k < 0 && c.keyNum != B_KEY_PHYSICAL) return B_INVALID_KEY_NUMBER;
    uint64_t rank = 0, records = 0;
    int status = 0;
    if (k < 0) {
      const uint32_t id = Get32(c.data);
      status = file.ReadById(id, h.row);
      if (status == 0) status = file.CountBefore(-1, TEntry{std::string(), 0, id}, rank);
    } else {
      TEntry at;
      status = KeyUsable(h, k);
      if (status == 0) status = SearchEntry(c, spec, k, at);
      if (status == 0) status = file.SeekKey(k, TSeek::Equal, at, h.hit, h.row);
      if (status == 0) status = file.CountBefore(k, h.hit, rank);
    }
    if (status == 0) status = file.Count(records);
    if (status != 0) return status;
    const uint32_t percent = records <= 1 ? 0 : uint32_t((rank * 10000 + (records - 1) / 2) / (records - 1));
    Put32(c.data, std::min<uint32_t>(percent, 10000));
    *c.dataLen = 4;
    return 0;
  }

  // An extended read with a lock bias locks while its walk's statement is open, so the walk may
  // have read a record just before another client changed it. When a locked record differs
  // from what was returned, the read runs again from the same place: the locks it took stay,
  // so the second pass sees the current records.
  int Extended(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk) {
    if (!c.bias) return ExtendedOnce(c, h, lk);
    const std::string input(reinterpret_cast<const char*>(c.data), *c.dataLen);
    const bool hasCur = h.hasCur, hasPhys = h.hasPhys;
    const uint32_t curId = h.curId, physId = h.physId;
    const int64_t curVersion = h.curVersion;
    const int keyPath = h.keyPath;
    const TEntry keyPos = h.keyPos;
    const THandle::TRun run = h.run;
    for (int attempt = 0;; ++attempt) {
      h.lockedSeen.clear();
      const int status = ExtendedOnce(c, h, lk);
      bool current = true;
      for (const auto& [id, version] : h.lockedSeen) {
        if (h.conn->file->ReadById(id, h.row2) != 0 || h.row2.version != version) {
          current = false;
          break;
        }
      }
      if (current || attempt == 3 || h.closed) return current ? status : B_CONFLICT;
      std::memcpy(c.data, input.data(), input.size());
      *c.dataLen = uint16_t(input.size());
      h.hasCur = hasCur;
      h.hasPhys = hasPhys;
      h.curId = curId;
      h.physId = physId;
      h.curVersion = curVersion;
      h.keyPath = keyPath;
      h.keyPos = keyPos;
      h.run = run;
    }
  }

  // One Get or Step Next/Previous Extended call, from where it starts to the block it returns.
  struct TExtWalk {
    bool physical = false, forward = false;
    int k = -1;  // the key walked, -1 in physical order
    ExtDescriptor d;
    TEntry from;  // where the call starts
    uint16_t maxRecords = 1, rejectLimit = kDefaultRejectLimit;
    // Along a key, a rejected record beyond a bound of the filter on the key's first segment
    // ends the walk with 64: no record further down the key path can match.
    std::vector<ExtBound> bounds;
    size_t capacity = 0;
    std::optional<ExtResult> result;
    uint32_t rejects = 0;
    uint64_t passed = 0;  // entries beyond where the call started, for a walk's count
    THandle::TRun run;
    bool positioned = false;
    TEntry at;  // where the call leaves the position block
  };
  // A step of the walk that lets it go on.
  static constexpr int kExtGoOn = -1;

  int ExtendedOnce(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk) {
    TExtWalk w;
    if (const int status = ExtendedBegin(c, h, w)) return status;
    const int status = ExtendedScan(c, h, lk, w);
    if (status != 0 && status != B_END_OF_FILE && status != B_DATA_BUFFER_TOO_SHORT &&
        status != B_REJECT_COUNT_REACHED && status != kStatusFilterLimitReached &&
        status != B_RECORD_IN_USE)
      return status;
    return ExtendedFinish(c, h, w, status);
  }

  // The call's descriptor and starting point: 0, or the status the call gives at once.
  int ExtendedBegin(TCall& c, THandle& h, TExtWalk& w) {
    const TFileSpec& spec = h.conn->file->Spec();
    w.physical = c.base >= B_STEP_NEXT_EXTENDED;
    w.forward = c.base == B_GET_NEXT_EXTENDED || c.base == B_STEP_NEXT_EXTENDED;
    w.k = w.physical ? -1 : KeyNumber(c, spec);
    if (!w.physical && w.k < 0) return B_INVALID_KEY_NUMBER;
    if (!w.physical)
      if (const int usable = KeyUsable(h, w.k)) return usable;
    if (const int status = ParseExtended(c.data, *c.dataLen, spec.recordLength, w.d)) return status;
    if (w.physical) {
      if (!h.hasPhys) return B_INVALID_POSITIONING;
      w.from.id = h.physId;
    } else {
      if (!PositionOnKey(h, w.k)) return B_INVALID_POSITIONING;
      w.from = h.keyPos;
    }
    w.maxRecords = std::max<uint16_t>(w.d.maxRecords, 1);
    w.rejectLimit = w.d.maxRejects ? w.d.maxRejects : kDefaultRejectLimit;
    if (!w.physical && !spec.keys[size_t(w.k)].segments.empty())
      w.bounds = KeyPathBounds(w.d, spec.keys[size_t(w.k)].segments.front(), w.forward);
    w.capacity = *c.dataLen;
    w.result.emplace(w.d, h.extBytes);
    w.run = h.run;
    return 0;
  }

  // The walk over the file until the block is full, a limit is reached or the file ends: the
  // status that ended it (9 at the end of the file). The record the call ends on is h.row2:
  // each record read is swapped into it rather than copied, as the scan reads every field of
  // the next one anew.
  int ExtendedScan(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk, TExtWalk& w) {
    std::unique_ptr<TScan> scan = h.conn->file->Scan(w.k, w.forward, w.from, w.d.currentRecordFirst);
    if (!scan) return B_IO_ERROR;
    const TFileSpec& spec = h.conn->file->Spec();
    TEntry e;
    TRow& row = h.row;
    for (;;) {
      if (const int status = scan->Next(e, row)) return status;
      if (!w.physical)
        if (const int status = ExtendedEntrySound(h, w, e, row)) return status;
      const uint8_t* rec = reinterpret_cast<const uint8_t*>(row.data.data());
      const int step = MatchRecord(w.d, rec, row.data.size(), spec.acs) ? ExtendedTake(c, h, lk, w, e, row)
                                                                       : ExtendedReject(h, w, e, row);
      if (step != kExtGoOn) return step;
    }
  }

  // Along a key: whether the entry comes after the last one in the walk's direction and is its
  // record's, 0, else the key's damage.
  int ExtendedEntrySound(THandle& h, TExtWalk& w, const TEntry& e, const TRow& row) {
    const TEntry& last = w.positioned ? w.at : w.from;
    const bool inOrder = !w.positioned && w.d.currentRecordFirst ? !Beyond(last, e, w.forward) : Beyond(e, last, w.forward);
    if (!inOrder || !EntryMatches(h, w.k, row, e)) return Damaged(h, w.k);
    if (Beyond(e, w.from, w.forward)) ++w.passed;
    return 0;
  }

  // A record the filter matched into the block: kExtGoOn, 0 when the block has all records
  // asked for, or the status that ends the walk.
  int ExtendedTake(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk, TExtWalk& w, const TEntry& e, TRow& row) {
    const uint8_t* rec = reinterpret_cast<const uint8_t*>(row.data.data());
    if (c.bias) {
      bool waited = false;
      // the walk's statement stays open, so a wait lock does not wait here
      const int bias = c.bias == B_SINGLE_WAIT_LOCK ? B_SINGLE_NOWAIT_LOCK
                       : c.bias == B_MULTI_WAIT_LOCK ? B_MULTI_NOWAIT_LOCK : c.bias;
      if (const int status = AcquireLock(lk, h, row.id, bias, waited)) return status;
      h.lockedSeen.emplace_back(row.id, row.version);
    }
    if (!w.result->Add(row.id, rec, row.data.size(), w.capacity)) {
      // 22: what fits of this record ends the block, and the engine stays on it, so that a
      // reader dropping the incomplete record reads it again with "UC". When not even its
      // prefix fits, the engine stays on the last complete one.
      if (w.result->AddPartial(row.id, rec, row.data.size(), w.capacity) || w.result->Count() == 0) {
        w.at = e;
        std::swap(h.row2, row);
        w.positioned = true;
      }
      return B_DATA_BUFFER_TOO_SHORT;
    }
    w.at = e;
    std::swap(h.row2, row);
    w.positioned = true;
    return w.result->Count() >= w.maxRecords ? 0 : kExtGoOn;
  }

  // A record the filter rejected: kExtGoOn, or the limit that ends the walk.
  static int ExtendedReject(THandle& h, TExtWalk& w, const TEntry& e, TRow& row) {
    w.at = e;
    const uint8_t* rec = reinterpret_cast<const uint8_t*>(row.data.data());
    const bool beyond = !w.bounds.empty() && BeyondBounds(w.bounds, rec, row.data.size());
    std::swap(h.row2, row);
    w.positioned = true;
    if (beyond) return kStatusFilterLimitReached;
    if (++w.rejects >= w.rejectLimit) return B_REJECT_COUNT_REACHED;
    return kExtGoOn;
  }

  // After a walk that ended as a call may end: the position, the walk's count and the block.
  int ExtendedFinish(TCall& c, THandle& h, TExtWalk& w, int status) {
    // a walk from Get First or Get Last goes on counting
    const bool counted = !w.physical && w.run.key == w.k && w.forward == w.run.fromFirst;
    if (counted && status == B_END_OF_FILE && RecordsRemain(h, w.k, w.run.seen + w.passed, w.run.stamp))
      return Damaged(h, w.k);
    if (w.positioned) {
      SetPosition(c, h, h.row2, w.k, w.physical ? nullptr : &w.at);
      if (!w.physical) PutKey(c, h.conn->file->Spec(), w.k, h.row2.data);
      if (counted) {
        h.run = w.run;
        h.run.seen += w.passed;
      }
    }
    const std::string& bytes = w.result->Bytes();
    const size_t n = std::min(bytes.size(), w.capacity);
    std::memcpy(c.data, bytes.data(), n);
    *c.dataLen = uint16_t(n);
    return status;
  }

  int ChunkRead(TCall& c, THandle& h, std::unique_lock<std::mutex>& lk) {
    TBackendFile& file = *h.conn->file;
    const size_t capacity = *c.dataLen;
    if (capacity < 12) return B_INCORRECT_DESCRIPTOR;
    const uint32_t id = Get32(c.data);
    const uint32_t sub = Get32(c.data + 4);
    std::string& out = h.work;
    out.clear();
    int status = 0;
    if (c.bias) {  // the lock first, so that the bytes returned are those of the locked record
      bool waited = false;
      status = AcquireLock(lk, h, id, c.bias, waited);
      if (status != 0) return status;
    }
    status = file.ReadById(id, h.row);
    if (status != 0) {
      if (c.bias) ReleaseLock(h, id);
      return status;
    }
    const std::string& rec = h.row.data;
    // Work stops once the result exceeds the data buffer: what goes beyond is cut anyway.
    auto take = [&](uint64_t offset, uint32_t length) -> int {
      if (offset > rec.size()) return B_CHUNK_OFFSET_TOO_BIG;
      const size_t n = std::min<size_t>(length, rec.size() - size_t(offset));
      out.append(rec, size_t(offset), std::min(n, capacity + 1 - std::min(out.size(), capacity + 1)));
      return n < length ? 1 : 0;  // 1: the record ended inside the chunk
    };
    if (sub == B_CHUNK_RANDOM) {
      const uint32_t chunks = Get32(c.data + 8);
      if (chunks == 0 || 12 + size_t(chunks) * 12 > capacity) return B_INCORRECT_DESCRIPTOR;
      for (uint32_t i = 0; i < chunks && out.size() <= capacity; ++i) {
        const uint8_t* desc = c.data + 12 + i * 12;
        const int r = take(Get32(desc), Get32(desc + 4));
        if (r == B_CHUNK_OFFSET_TOO_BIG) return r;
        if (r == 1) break;
      }
    } else if (sub == B_CHUNK_RECTANGLE) {
      if (capacity < 28) return B_INCORRECT_DESCRIPTOR;
      const uint32_t rows = Get32(c.data + 8), offset = Get32(c.data + 12);
      const uint32_t perRow = Get32(c.data + 16), distance = Get32(c.data + 20);
      // Empty rows add nothing: only whether the last (farthest) one lies beyond the record.
      // Any other row adds a byte or ends the read, so the loop is bounded by the buffer.
      if (perRow == 0 && rows > 0 && uint64_t(offset) + uint64_t(rows - 1) * distance > rec.size())
        return B_CHUNK_OFFSET_TOO_BIG;
      for (uint32_t i = 0; perRow > 0 && i < rows && out.size() <= capacity; ++i) {
        const int r = take(uint64_t(offset) + uint64_t(i) * distance, perRow);
        if (r == B_CHUNK_OFFSET_TOO_BIG) return r;
        if (r == 1) break;
      }
    } else {
      return B_INCORRECT_DESCRIPTOR;
    }
    const bool samePlace = h.keyPath >= 0 && h.keyPos.id == id;
    SetPosition(c, h, h.row, samePlace ? h.keyPath : -1, samePlace ? &h.keyPos : nullptr);
    const size_t n = std::min(out.size(), capacity);
    std::memcpy(c.data, out.data(), n);
    *c.dataLen = uint16_t(n);
    return n < out.size() ? B_DATA_BUFFER_TOO_SHORT : 0;
  }

  // ---- writing ----

  // After a read: the record as read, for a write of it that follows (see THandle::readRow).
  // Where the transaction does not hold the file yet: the record as read in the held snapshot,
  // for a write that takes its lock from that snapshot.
  static void KeepReadRow(THandle& h, const TRow& row) {
    TBackendFile& file = *h.conn->file;
    h.hasReadRow = file.WriteLocked() && file.ChangeStamp(h.readRowStamp) == 0;
    h.readRowSnapshot = h.hasReadRow ? 0 : file.ReadSnapshot();
    if (h.hasReadRow || h.readRowSnapshot) h.readRow = row;
  }

  // Before a write of the current record opens its unit: whether the record the last read kept
  // is the current record as the file holds it now.
  static bool ReadRowCurrent(THandle& h) {
    TBackendFile& file = *h.conn->file;
    uint64_t stamp = 0;
    const bool current = h.hasReadRow && h.readRow.id == h.curId && file.WriteLocked() &&
                         file.ChangeStamp(stamp) == 0 && stamp == h.readRowStamp;
    h.hasReadRow = false;
    return current;
  }

  // The snapshot the record the last read kept was read in, when it is the current record
  // (0 otherwise); taken before the write unit opens, asked about once it holds the lock.
  static uint64_t ReadRowSnapshot(THandle& h) {
    const uint64_t snapshot = h.readRowSnapshot && h.readRow.id == h.curId ? h.readRowSnapshot : 0;
    h.readRowSnapshot = 0;
    return snapshot;
  }

  // The current record as the file holds it, into old: the one the last read kept when it is
  // still current (readRowCurrent), else read again.
  static int CurrentRecord(THandle& h, bool readRowCurrent, TRow& old) {
    if (!readRowCurrent) return h.conn->file->ReadById(h.curId, old);
    std::swap(old, h.readRow);
    return 0;
  }

  int FillAutoIncrements(THandle& h, TRow& row) {
    TBackendFile& file = *h.conn->file;
    const TFileSpec& spec = file.Spec();
    for (size_t k = 0; k < spec.keys.size(); ++k) {
      const KeyDef& key = spec.keys[k];
      if (!key.IsAutoInc()) continue;
      const KeySegment& seg = key.segments.front();
      const size_t offset = seg.position - 1;
      const size_t length = seg.length;
      if (length != 2 && length != 4) continue;
      if (offset + length > row.data.size()) continue;
      auto read = [&](const std::string& d) -> int64_t {
        uint32_t v = 0;
        for (size_t i = 0; i < length; ++i) v |= uint32_t(uint8_t(d[offset + i])) << (8 * i);
        return length == 2 ? int64_t(int16_t(v)) : int64_t(int32_t(v));
      };
      if (read(row.data) != 0) continue;
      const bool descending = seg.flags & kfDescending;
      int64_t highest = 0;
      const int status = file.SeekKey(int(k), descending ? TSeek::First : TSeek::Last, TEntry{}, h.hit, h.row2);
      if (status == 0) highest = std::max<int64_t>(0, read(h.row2.data));
      else if (status != B_END_OF_FILE) return status;
      const int64_t next = highest + 1;
      if ((length == 2 && next > 0x7FFF) || next > 0x7FFFFFFF) return B_DUPLICATE_KEY_VALUE;
      for (size_t i = 0; i < length; ++i) row.data[offset + i] = char(uint8_t(uint64_t(next) >> (8 * i)));
    }
    return 0;
  }

  void PrepareEntries(THandle& h, size_t keys) {
    h.oldEntries.resize(keys);
    h.newEntries.resize(keys);
    h.oldPtrs.assign(keys, nullptr);
    h.newPtrs.assign(keys, nullptr);
  }

  // Copies the caller's record into row.data; 22 when it is shorter than the fixed part.
  static int TakeRecord(const TCall& c, const TFileSpec& spec, std::string& out) {
    size_t length = *c.dataLen;
    if (length < spec.recordLength) return B_DATA_BUFFER_TOO_SHORT;
    if (!spec.VarRecs()) length = spec.recordLength;
    out.assign(reinterpret_cast<const char*>(c.data), length);
    return 0;
  }

  int Insert(TCall& c, THandle& h) {
    if (h.readOnly) return B_ACCESS_DENIED;
    TBackendFile& file = *h.conn->file;
    const TFileSpec& spec = file.Spec();
    if (c.keyNum >= int(spec.keys.size()) || c.keyNum < -1) return B_INVALID_KEY_NUMBER;
    TRow& row = h.row;
    int status = TakeRecord(c, spec, row.data);
    if (status != 0) return status;
    row.seqs.clear();
    row.version = 0;
    row.id = 0;
    status = StartWrite(h);
    if (status != 0) return status;
    status = FillAutoIncrements(h, row);
    // A new record has no old entries: only the new ones are made.
    h.newEntries.resize(spec.keys.size());
    h.newPtrs.assign(spec.keys.size(), nullptr);
    for (size_t k = 0; k < spec.keys.size() && status == 0; ++k) {
      if (!MakeEntry(spec, k, row, h.newEntries[k])) continue;
      if (spec.keys[k].Duplicates()) h.newEntries[k].seq = -1;  // the new record's id
      h.newPtrs[k] = &h.newEntries[k];
    }
    if (status == 0) status = file.Insert(row, h.newPtrs);
    const int end = file.WriteEnd(status == 0);
    if (status == 0) status = end;
    if (status != 0) return status;
    std::memcpy(c.data, row.data.data(), row.data.size());  // with the filled auto-increment values
    const int k = c.keyNum;
    TEntry* entry = nullptr;
    if (k >= 0 && h.newPtrs[size_t(k)]) {
      entry = &h.newEntries[size_t(k)];
      entry->id = row.id;
      if (entry->seq < 0) entry->seq = row.id;
    }
    SetPosition(c, h, row, entry ? k : -1, entry);
    if (entry) PutKey(c, spec, k, row.data);
    return 0;
  }

  int Update(TCall& c, THandle& h) {
    if (h.readOnly) return B_ACCESS_DENIED;
    const TFileSpec& spec = h.conn->file->Spec();
    if (!h.hasCur) return B_INVALID_POSITIONING;
    if (c.keyNum >= int(spec.keys.size()) || c.keyNum < -1) return B_INVALID_KEY_NUMBER;
    const int status = TakeRecord(c, spec, h.work);
    if (status != 0) return status;
    return Rewrite(c, h, h.work, c.keyNum);
  }

  // Replaces the current record by data: the checks and the index changes of Update and
  // Update Chunk.
  int Rewrite(TCall& c, THandle& h, const std::string& data, int keyNum) {
    TBackendFile& file = *h.conn->file;
    const TFileSpec& spec = file.Spec();
    if (!HoldsLock(h, h.curId) && h.locks->RecordLockedByOther(h.curId)) return B_RECORD_IN_USE;
    const uint64_t readSnapshot = ReadRowSnapshot(h);
    bool readRowCurrent = ReadRowCurrent(h);
    int status = StartWrite(h);
    if (status != 0) return status;
    readRowCurrent = readRowCurrent || file.WritesFromSnapshot(readSnapshot);
    TRow& old = h.row2;
    TRow& row = h.row;
    status = CurrentRecord(h, readRowCurrent, old);
    if (status == 82 || status == 43 || (status == 0 && old.version != h.curVersion)) status = B_CONFLICT;
    PrepareEntries(h, spec.keys.size());
    // The key the position follows after the write, and whether its entry for the record as
    // written is made already (by the key changes below, or as the read's entry it keeps).
    const int positionKey = keyNum >= 0 ? keyNum : h.keyPath;
    bool positionEntryMade = false;
    if (status == 0) {
      row.id = old.id;
      row.version = old.version + 1;
      row.data = data;
      row.seqs.assign(spec.keys.size(), 0);
      for (size_t k = 0; k < old.seqs.size() && k < row.seqs.size(); ++k) row.seqs[k] = old.seqs[k];
      for (size_t k = 0; k < spec.keys.size() && status == 0; ++k) {
        // The read that found the record on this key made or checked its entry there already.
        const bool positioned = readRowCurrent && h.keyPath == int(k) && h.keyPos.id == old.id;
        // An update mostly leaves most keys as they were: their entries stay, and neither the
        // old nor the new one needs making. The read's entry stays the record's entry then
        // (same key bytes, sequence number and id).
        if (SameKeyBytes(spec.keys[k], old, row)) {
          if (positioned && int(k) == positionKey) {
            h.newEntries[k] = h.keyPos;
            positionEntryMade = true;
          }
          continue;
        }
        TEntry& oe = h.oldEntries[k];
        TEntry& ne = h.newEntries[k];
        if (positioned) oe = h.keyPos;
        const bool inOld = positioned || MakeEntry(spec, k, old, oe);
        const bool inNew = MakeEntry(spec, k, row, ne);
        const bool changed = inOld != inNew || (inOld && oe.nk != ne.nk);
        // ne is the record's entry once its sequence number is set below (the one it keeps, or
        // the end of its new duplicate set); out of the key the position follows no entry.
        if (inNew && int(k) == positionKey) positionEntryMade = true;
        if (!changed) {
          if (inNew) ne.seq = oe.seq;
          continue;
        }
        if (!spec.keys[k].Modifiable()) {
          status = B_MODIFIABLE_KEY_VALUE;
          break;
        }
        if (inNew && spec.keys[k].Duplicates()) {  // to the end of its new duplicate set
          status = file.NextSeq(ne.seq);
          row.seqs[k] = ne.seq;
        }
        if (inOld) h.oldPtrs[k] = &oe;
        if (inNew) h.newPtrs[k] = &ne;
      }
    }
    // A record that stays as stored, byte for byte with its checksum, in every key entry too,
    // is not written again: its version stays, so the file gets no page and its log no frame,
    // as a plain database leaves a row whose bytes are equal. Everything else stays as for a
    // write: the lock check and the conflict check above, the unit under the file's write lock
    // (inside a transaction the file stays locked for it until End or Abort), the lock kept for
    // the transaction and the position below. A record without a checked checksum (one written
    // before checksums, or a store that keeps none) is written, which gives it one.
    bool unchanged = status == 0 && old.sumChecked && row.data == old.data;
    for (size_t k = 0; k < spec.keys.size() && unchanged; ++k) unchanged = !h.oldPtrs[k] && !h.newPtrs[k];
    if (unchanged) row.version = old.version;
    else if (status == 0) status = file.Update(row, h.oldPtrs, h.newPtrs);
    const int end = file.WriteEnd(status == 0);
    if (status == 0) status = end;
    if (status != 0) return status;
    h.curVersion = row.version;
    ReleaseAfterWrite(h, row.id, false);
    const int k = positionKey;
    TEntry* entry = nullptr;
    if (k >= 0) {
      entry = &h.newEntries[size_t(k)];
      if (positionEntryMade) {
        // made above
      } else if (!MakeEntry(spec, size_t(k), row, *entry)) {
        entry = nullptr;
      } else if (spec.keys[size_t(k)].Duplicates()) {
        entry->seq = row.Seq(size_t(k));
      }
    }
    SetPosition(c, h, row, entry ? k : -1, entry);
    if (entry && keyNum >= 0) PutKey(c, spec, k, row.data);
    return 0;
  }

  int Delete(THandle& h) {
    if (h.readOnly) return B_ACCESS_DENIED;
    TBackendFile& file = *h.conn->file;
    const TFileSpec& spec = file.Spec();
    if (!h.hasCur) return B_INVALID_POSITIONING;
    if (!HoldsLock(h, h.curId) && h.locks->RecordLockedByOther(h.curId)) return B_RECORD_IN_USE;
    const uint64_t readSnapshot = ReadRowSnapshot(h);
    bool readRowCurrent = ReadRowCurrent(h);
    int status = StartWrite(h);
    if (status != 0) return status;
    readRowCurrent = readRowCurrent || file.WritesFromSnapshot(readSnapshot);
    TRow& old = h.row2;
    status = CurrentRecord(h, readRowCurrent, old);
    if (status == 82 || status == 43 || (status == 0 && old.version != h.curVersion)) status = B_CONFLICT;
    PrepareEntries(h, spec.keys.size());
    for (size_t k = 0; k < spec.keys.size() && status == 0; ++k)
      if (MakeEntry(spec, k, old, h.oldEntries[k])) h.oldPtrs[k] = &h.oldEntries[k];
    if (status == 0) status = file.Delete(h.curId, h.oldPtrs);
    const int end = file.WriteEnd(status == 0);
    if (status == 0) status = end;
    if (status != 0) return status;
    ReleaseAfterWrite(h, h.curId, true);
    h.hasCur = false;  // the key position stays, so Get Next and Step Next go on from here
    return 0;
  }

  int UpdateChunk(TCall& c, THandle& h) {
    if (h.readOnly) return B_ACCESS_DENIED;
    TBackendFile& file = *h.conn->file;
    const TFileSpec& spec = file.Spec();
    if (!h.hasCur) return B_INVALID_POSITIONING;
    const size_t length = *c.dataLen;
    if (length < 8) return B_INCORRECT_DESCRIPTOR;
    int status = file.ReadById(h.curId, h.row2);
    if (status == 82 || status == 43) return B_CONFLICT;
    if (status != 0) return status;
    if (h.row2.version != h.curVersion) return B_CONFLICT;
    std::string& rec = h.work;
    rec = h.row2.data;
    auto put = [&](uint32_t offset, const uint8_t* bytes, uint32_t n) -> int {
      if (offset > rec.size()) return B_CHUNK_OFFSET_TOO_BIG;
      const size_t end = size_t(offset) + n;
      if (end > rec.size()) {
        if (!spec.VarRecs() || end > kMaxRecordSize) return B_CHUNK_OFFSET_TOO_BIG;
        rec.resize(end);
      }
      std::memcpy(rec.data() + offset, bytes, n);
      return 0;
    };
    const uint32_t sub = Get32(c.data);
    if (sub == B_CHUNK_RANDOM) {
      const uint32_t chunks = Get32(c.data + 4);
      if (chunks == 0 || 8 + size_t(chunks) * 12 > length) return B_INCORRECT_DESCRIPTOR;
      size_t dataAt = 8 + size_t(chunks) * 12;
      for (uint32_t i = 0; i < chunks; ++i) {
        const uint8_t* desc = c.data + 8 + i * 12;
        const uint32_t n = Get32(desc + 4);
        if (dataAt + n > length) return B_INCORRECT_DESCRIPTOR;
        status = put(Get32(desc), c.data + dataAt, n);
        if (status != 0) return status;
        dataAt += n;
      }
    } else if (sub == B_CHUNK_RECTANGLE) {
      if (length < 24) return B_INCORRECT_DESCRIPTOR;
      const uint32_t rows = Get32(c.data + 4), offset = Get32(c.data + 8);
      const uint32_t perRow = Get32(c.data + 12), distance = Get32(c.data + 16);
      if (24 + uint64_t(rows) * perRow > length) return B_INCORRECT_DESCRIPTOR;
      // Empty rows change nothing: only whether the farthest one lies beyond the record.
      if (perRow == 0) {
        if (rows > 0 && uint64_t(offset) + uint64_t(rows - 1) * distance > rec.size()) return B_CHUNK_OFFSET_TOO_BIG;
        return Rewrite(c, h, std::string(rec), -1);
      }
      for (uint32_t i = 0; i < rows; ++i) {
        const uint64_t at = uint64_t(offset) + uint64_t(i) * distance;
        if (at > 0xFFFFFFFFu) return B_CHUNK_OFFSET_TOO_BIG;
        status = put(uint32_t(at), c.data + 24 + size_t(i) * perRow, perRow);
        if (status != 0) return status;
      }
    } else if (sub == B_CHUNK_TRUNCATE) {
      const uint32_t offset = Get32(c.data + 4);
      if (offset > rec.size() || offset < spec.recordLength) return B_CHUNK_OFFSET_TOO_BIG;
      rec.resize(offset);
    } else {
      return B_INCORRECT_DESCRIPTOR;
    }
    const std::string data = rec;
    return Rewrite(c, h, data, -1);
  }

  std::mutex mu_;
  std::mutex storeMu_;
  std::string server_, dataRoot_;
  std::mutex heldMu_;
  std::map<std::pair<std::string, uint32_t>, int> held_;
  std::unordered_map<uint32_t, std::shared_ptr<THandle>> handles_;
  std::map<std::string, std::shared_ptr<TClient>> clients_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<TConn>> conns_;
  // Connections kept after their last close, the oldest first.
  static constexpr size_t kMaxParked = 16;
  std::list<std::shared_ptr<TConn>> parked_;
  uint32_t nextHid_ = 1;
  // the idle release of read snapshots
  std::mutex idleWorkMu_;  // held while the thread works on connections
  std::mutex idleMu_;
  std::condition_variable idleWake_;
  std::vector<TConn*> idleConns_;  // under idleMu_; a connection in it is alive
  std::unique_ptr<std::thread> idleThread_;
  bool idleRunning_ = false;
  bool idleStop_ = false;
  int idleForks_ = 0;  // forks under way (BeforeFork to AfterFork...)
};

TConn::~TConn() { Engine().ForgetIdle(this); }

TEngine& Engine() {
  static TEngine* engine = [] {
    auto* made = new TEngine;  // lives until the process ends; files close with it
    std::atexit([] {
      Engine().StopIdleRelease();
      Engine().EndParked();
    });
    return made;
  }();
  return *engine;
}

}  // namespace

int16_t EngineCall(uint16_t op, void* posBlock, void* data, uint16_t* dataLen, void* keyBuf,
                   uint8_t keyLen, int8_t keyNum, const void* clientId) {
  return Engine().Call(op, posBlock, data, dataLen, keyBuf, keyLen, keyNum, clientId);
}

int16_t EngineFileCall(uint16_t op, const char* path, const char* other, char* list, uint32_t* listLength) {
  return int16_t(Engine().FileCall(op, path, other, list, listLength));
}

void SetLockWaitLimitMs(int ms) { gLockWaitLimitMs = ms; }

void SetStorage(const std::string& connection, const std::string& dataRoot) {
  Engine().SetStorage(connection, dataRoot);
}

}  // namespace btrv
