// The SQLite store: one database per data file. Records live in table rec (id = physical
// position, AUTOINCREMENT so that an id is never handed out twice; sum = checksum of the
// record, verified on every read), every key in its own table k<n> of (normalised key,
// sequence number) -> id, so that each positioning is one indexed step. Writes run in WAL mode
// with synchronous=NORMAL: a commit that returned has reached the log and survives the death
// of the process. Reads outside a write of the connection (also those of the client's
// transaction in a file it has not written yet) keep one read transaction of the log open from
// read to read while no commit came (see HoldRead), so that a read still sees every commit of
// another connection or process at once, as a read transaction of its own would.
//
// A client transaction that wrote several files commits through its deciding file (see
// btrapi.h for the guarantee and why each sync is there). The file with the most changes
// decides. Every other file's pointer file "<file>-txn" names the deciding file (appended and
// synced once, the first time that file decides for it) and gets the hint "ordinal n handed
// out in this boot" (unsynced); its log is synced unless the pointer file's mark says that
// every commit in it is on the disk or held by a synced decision, as the part builds on them.
// Then the deciding file commits its part together with the
// decision (a meta row "dec:..." of the connection's own: for every other file its id, its
// ordinal n and the final state of every record, key entry and counter the transaction
// touched there) and syncs its log: there
// the transaction is decided. Then each other file commits its part with n as its meta "ord",
// unsynced. Whoever next takes a file's write lock (an open, a write, of any process) and
// finds a hint above the file's ordinal, or a hint of another boot, reads the decisions of
// the files the pointer file names and takes every part above its ordinal, in ordinal order.
// A decision stays until the logs of the files it served are synced (in batches, and at the
// close), so that it is there for as long as a power cut can take a file's part; then its row
// takes a later decision of the connection in its place.
// Records of the earlier forms (a record per file written in place, a record file and a
// decision file per transaction) are still completed as before.

#include "Backend.h"
#include "FileSpec.h"
#include "KeyCodec.h"
#include "LogWriteVfs.h"
#include "RecordLocks.h"
#include "RecordSum.h"

#include <dirent.h>
#include <endian.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>

namespace btrv {
namespace {

constexpr int32_t kApplicationId = 0x53564254;  // "SVBT": a data file of this engine
constexpr int kFormat = 1;
constexpr int kBusyTimeoutMs = 10000;
constexpr int kTransactionBusyMs = 20;  // the first write of a client transaction
constexpr int kRecoveryAtOpenWaitMs = 200;  // an open does not wait long for a busy writer
constexpr int kAutoCheckpointFrames = 1000;  // SQLite's own default
constexpr int64_t kSeqBlock = 256;  // sequence numbers a draw takes under a transaction's write lock
std::atomic<int> gCommitPauseUs{0};
// The files of this process that a client transaction has begun writing: once a file sees
// another beside it, its transaction may be one over several files, and it keeps what it writes
// for the commit record (see TSqliteFile::Keeps).
std::atomic<int> gFilesWriting{0};
// Byte 1 of the file's lock file: held shared by every connection to the file, so that an
// open that can take it exclusively is the only one and knows that a log left beside the file
// is that of a connection that ended without closing it.
constexpr off_t kSessionByte = 1;
constexpr int kSessionWaitMs = 5000;  // for the first connection's check of the file
// Meta key of a file that got the checksum column after it was made: the highest position
// then, up to which records may lack a checksum until the self-check gives them theirs.
constexpr char kOldSumsKey[] = "oldsums";

// SQLite counts every allocation it makes, under a process-wide mutex, for statistics nobody
// here reads (nothing in the program asks its memory figures or sets a heap limit): a write
// statement makes a few allocations each run, and the counting costs about a third of each.
// It can only be switched off before SQLite's first use, so it is done as the library loads;
// when the program used SQLite before (it is then started), the counting stays.
const bool gMemoryCountingOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

int MapSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK: case SQLITE_ROW: case SQLITE_DONE: return 0;
    case SQLITE_BUSY: case SQLITE_LOCKED: return 85;
    case SQLITE_FULL: return 18;
    case SQLITE_READONLY: case SQLITE_PERM: case SQLITE_AUTH: return 46;
    case SQLITE_NOTADB: return 30;
    case SQLITE_CONSTRAINT: return 5;
    case SQLITE_CANTOPEN: return 12;
    default: return 2;
  }
}

// A cached prepared statement, reset when the use ends.
class TStmt {
 public:
  TStmt() = default;
  TStmt(const TStmt&) = delete;
  TStmt(TStmt&& o) noexcept : stmt_(o.stmt_) { o.stmt_ = nullptr; }
  ~TStmt() { sqlite3_finalize(stmt_); }
  int Prepare(sqlite3* db, const std::string& sql) {
    if (stmt_) return SQLITE_OK;
    return sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  }
  int Prepare(sqlite3* db, const char* sql) {
    if (stmt_) return SQLITE_OK;
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  }
  sqlite3_stmt* Get() const { return stmt_; }
 private:
  sqlite3_stmt* stmt_ = nullptr;
};

struct TReset {
  sqlite3_stmt* s;
  ~TReset() { sqlite3_reset(s); sqlite3_clear_bindings(s); }
};

// For a statement whose every parameter is bound on every use: the bindings need no clearing.
struct TResetBound {
  sqlite3_stmt* s;
  ~TResetBound() { sqlite3_reset(s); }
};

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Takes, changes or drops (F_UNLCK) the open file description's lock on one byte, without
// waiting.
bool TryByteLock(int fd, short type, off_t byte) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool SessionLock(int fd, short type) { return TryByteLock(fd, type, kSessionByte); }

// The lines of one of SQLite's check pragmas; none when it says "ok".
int CheckMessages(sqlite3* db, const char* pragma, std::vector<std::string>& messages) {
  messages.clear();
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, pragma, -1, &s, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    const unsigned char* t = sqlite3_column_text(s, 0);
    const std::string text = t ? reinterpret_cast<const char*>(t) : "";
    if (text == "ok") continue;
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (!line.empty() && line.rfind("***", 0) != 0) messages.push_back(line);
      at = end + 1;
    }
  }
  sqlite3_finalize(s);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The keys whose index a check's messages place damage in, by the pages they name. A damaged
// record table or catalogue leaves no key whole, and so does damage when the pages' owners
// cannot be told; a page no table owns (a lost free page) harms no key.
std::vector<char> PlaceDamage(sqlite3* db, const std::vector<std::string>& messages, size_t keys) {
  std::vector<char> damaged(keys, 0);
  if (messages.empty()) return damaged;
  std::map<int64_t, std::string> owners;
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT pageno,name FROM dbstat", -1, &s, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(s, 1);
    owners[sqlite3_column_int64(s, 0)] = name ? reinterpret_cast<const char*>(name) : "";
    rc = SQLITE_OK;
  }
  sqlite3_finalize(s);
  const bool known = rc == SQLITE_DONE;
  for (const std::string& m : messages) {
    for (size_t at = m.find("page "); at != std::string::npos; at = m.find("page ", at + 5)) {
      const char* digits = m.c_str() + at + 5;
      if (*digits < '0' || *digits > '9') continue;
      const int64_t page = std::strtoll(digits, nullptr, 10);
      auto owner = owners.find(page);
      if (owner == owners.end()) {
        if (!known) damaged.assign(keys, 1);
        continue;
      }
      const std::string& name = owner->second;
      const size_t key = name.size() > 1 && name[0] == 'k' ? size_t(std::strtoul(name.c_str() + 1, nullptr, 10)) : keys;
      if (key < keys) {
        damaged[key] = 1;
      } else {
        damaged.assign(keys, 1);
      }
    }
  }
  return damaged;
}

// One 48-byte copy of the wal-index header, read from the shared mapping in six 8-byte loads
// (the mapping is page-aligned, as is each copy's offset): a byte at a time cost more than
// the rest of a cached keyed read's bookkeeping.
void CopyWalHeader(const volatile void* from, std::array<uint8_t, 48>& to) {
  const volatile uint64_t* w = static_cast<const volatile uint64_t*>(from);
  for (size_t i = 0; i < 6; ++i) {
    const uint64_t v = w[i];
    std::memcpy(to.data() + 8 * i, &v, 8);
  }
}

void BindBlob(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_blob(s, i, v.data(), int(v.size()), SQLITE_STATIC);
}

// Columns from index first: ver, seqs, data, sum. false when the record fails its checksum (a
// record written before checksums has none).
// The values are taken once each (sqlite3_column_value) and read through the value calls,
// which cost a fraction of the column calls on every record read (the connections run without
// a mutex of their own, so a value needs no protection beyond the caller's serialisation).
bool ReadRowColumns(sqlite3_stmt* s, int first, TRow& row) {
  row.version = sqlite3_value_int64(sqlite3_column_value(s, first));
  sqlite3_value* seqValue = sqlite3_column_value(s, first + 1);
  const void* seqs = sqlite3_value_blob(seqValue);
  const int seqLength = sqlite3_value_bytes(seqValue);
  BlobToSeqs(seqs, seqLength, row.seqs);
  sqlite3_value* dataValue = sqlite3_column_value(s, first + 2);
  const void* data = sqlite3_value_blob(dataValue);
  const int n = sqlite3_value_bytes(dataValue);
  row.data.assign(static_cast<const char*>(data ? data : ""), size_t(n));
  sqlite3_value* sum = sqlite3_column_value(s, first + 3);
  row.sumChecked = false;
  if (sqlite3_value_type(sum) == SQLITE_NULL) return true;
  row.sumChecked = sqlite3_value_int64(sum) ==
                   RecordSum(row.version, seqs ? seqs : "", size_t(seqLength), row.data.data(), row.data.size());
  return row.sumChecked;
}

// nk false: column 0 is left alone, the caller knows the key bytes.
bool ReadEntryColumns(sqlite3_stmt* s, TEntry& entry, TRow& row, bool nk = true) {
  if (nk) {
    const void* bytes = sqlite3_column_blob(s, 0);
    entry.nk.assign(static_cast<const char*>(bytes ? bytes : ""), size_t(sqlite3_column_bytes(s, 0)));
  }
  entry.seq = sqlite3_value_int64(sqlite3_column_value(s, 1));
  const int64_t id = sqlite3_value_int64(sqlite3_column_value(s, 2));
  if (!ValidId(id)) return false;
  entry.id = uint32_t(id);
  row.id = entry.id;
  return ReadRowColumns(s, 3, row);
}

// Reads the id in column 0 and the row after it; false for a damaged one.
bool ReadPhysicalColumns(sqlite3_stmt* s, TRow& row) {
  const int64_t id = sqlite3_column_int64(s, 0);
  if (!ValidId(id)) return false;
  row.id = uint32_t(id);
  return ReadRowColumns(s, 1, row);
}

// ---- commit records ----

// Eight bytes, lowest first.
void StoreU64(char* at, uint64_t v) {
  const uint64_t le = htole64(v);
  std::memcpy(at, &le, 8);
}
void PutU64(std::string& out, uint64_t v) {
  char b[8];
  StoreU64(b, v);
  out.append(b, 8);
}
void PutBytes(std::string& out, const void* p, size_t n) {
  PutU64(out, n);
  out.append(static_cast<const char*>(p), n);
}
void PutText(std::string& out, const std::string& v) { PutBytes(out, v.data(), v.size()); }

class TReader {
 public:
  explicit TReader(const std::string& b) : b_(b) {}
  bool U64(uint64_t& v) {
    if (b_.size() - at_ < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(uint8_t(b_[at_ + size_t(i)])) << (8 * i);
    at_ += 8;
    return true;
  }
  bool I64(int64_t& v) {
    uint64_t u;
    if (!U64(u)) return false;
    v = int64_t(u);
    return true;
  }
  bool Text(std::string& v) {
    uint64_t n;
    if (!U64(n) || n > b_.size() - at_) return false;
    v.assign(b_, at_, size_t(n));
    at_ += size_t(n);
    return true;
  }
  bool Byte(uint8_t& v) {
    if (at_ >= b_.size()) return false;
    v = uint8_t(b_[at_++]);
    return true;
  }
  bool AtEnd() const { return at_ == b_.size(); }
 private:
  const std::string& b_;
  size_t at_ = 0;
};

// A file with a checksum behind its content, so that a torn one is seen as absent.
bool Unseal(const std::string& bytes, std::string& content) {
  if (bytes.size() < 8) return false;
  content.assign(bytes, 0, bytes.size() - 8);
  const std::string tail = bytes.substr(bytes.size() - 8);
  TReader r(tail);
  uint64_t sum;
  return r.U64(sum) && sum == uint64_t(RecordSum(0, "", 0, content.data(), content.size()));
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fd);
  return n == 0;
}

std::string DirOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

void SyncDir(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::string RecordPath(const std::string& dataPath) { return dataPath + "-txn"; }

// ---- the earlier form: a record file per transaction and a decision file of its own ----
// Still read, so that a transaction left behind by an older version completes.

constexpr char kRecordMagic[] = "SVTXREC1";
constexpr char kDecisionMagic[] = "SVTXDEC1";

struct TCommitRecord {
  std::string id, decision, changes;
};

bool ReadCommitRecord(const std::string& path, TCommitRecord& r) {
  std::string bytes, content, magic;
  if (!ReadWholeFile(path, bytes) || !Unseal(bytes, content)) return false;
  TReader in(content);
  return in.Text(magic) && magic == kRecordMagic && in.Text(r.id) && in.Text(r.decision) &&
         in.Text(r.changes) && in.AtEnd();
}

bool ReadDecision(const std::string& path, const std::string& id, std::vector<std::string>& files) {
  std::string bytes, content, magic;
  std::string stored;
  if (!ReadWholeFile(path, bytes) || !Unseal(bytes, content)) return false;
  TReader in(content);
  uint64_t n = 0;
  if (!in.Text(magic) || magic != kDecisionMagic || !in.Text(stored) || stored != id || !in.U64(n)) return false;
  files.clear();
  for (uint64_t i = 0; i < n; ++i) {
    std::string f;
    if (!in.Text(f)) return false;
    files.push_back(f);
  }
  return in.AtEnd();
}

// The decision goes once no file's record of the transaction is left.
void DropDecisionWhenDone(const std::string& decision, const std::string& id) {
  std::vector<std::string> files;
  if (!ReadDecision(decision, id, files)) return;
  for (const std::string& f : files) {
    TCommitRecord r;
    if (ReadCommitRecord(RecordPath(f), r) && r.id == id) return;
  }
  unlink(decision.c_str());
  SyncDir(DirOf(decision));
}

// ---- commit records ----
// A data file's commit record lives in one file beside it ("<file>-txn"), kept and written in
// place over the one before, so that writing it costs one data sync and no directory change.
// Layout: magic, content length, content (ordinal, transaction id, deciding file, changes),
// checksum of the content. A record is owed to its file while its ordinal is above the
// file's meta "ord"; a torn one fails its checksum and was never decided (the decision comes
// only after the record's sync).

constexpr char kSlotMagic[8] = {'S', 'V', 'T', 'X', 'R', 'E', 'C', '2'};
constexpr size_t kSlotHeader = 24;  // magic, length, ordinal
constexpr char kDecisionPrefix[] = "dec:";  // meta key in the deciding file, followed by the id

struct TSlotRecord {
  uint64_t ord = 0;
  std::string id, decider, changes;
};

uint64_t GetU64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

bool PreadAll(int fd, char* to, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t got = pread(fd, to, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= size_t(got);
    at += got;
  }
  return true;
}

// The lock of a commit record file, held by whoever writes the record or settles it until
// the file's commit that settles it is on the disk: the record is never written over before.
// A byte far behind any record; an open file description's own lock, so that two connections
// of one process exclude each other too.
constexpr off_t kSlotLockByte = off_t(1) << 40;
constexpr int kSlotLockWaitMs = 10000;

bool TrySlotLock(int fd, short type) { return TryByteLock(fd, type, kSlotLockByte); }

// 0; 85 when the holder did not let go within the bound.
int WaitSlotLock(int fd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlotLockWaitMs);
  int pauseUs = 50;
  while (!TrySlotLock(fd, F_WRLCK)) {
    if (errno != EAGAIN && errno != EACCES) return 2;
    if (std::chrono::steady_clock::now() >= until) return 85;
    std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    pauseUs = std::min(pauseUs * 2, 5000);
  }
  return 0;
}

// 1 with a whole record, 0 when there is none (empty, torn), 2 when the file cannot be read.
int ReadSlot(int fd, TSlotRecord& r) {
  unsigned char h[16];
  struct stat st;
  if (fstat(fd, &st) != 0) return 2;
  if (st.st_size < off_t(sizeof h + 16) || !PreadAll(fd, reinterpret_cast<char*>(h), sizeof h, 0)) return 0;
  if (std::memcmp(h, kSlotMagic, sizeof kSlotMagic) != 0) return 0;
  const uint64_t length = GetU64(h + 8);
  if (length > uint64_t(st.st_size) - 24) return 0;
  std::string content(size_t(length) + 8, '\0');
  if (!PreadAll(fd, content.data(), content.size(), 16)) return 0;
  const uint64_t sum = GetU64(reinterpret_cast<const unsigned char*>(content.data()) + length);
  content.resize(size_t(length));
  if (sum != uint64_t(RecordSum(0, "", 0, content.data(), content.size()))) return 0;
  TReader in(content);
  return in.U64(r.ord) && in.Text(r.id) && in.Text(r.decider) && in.Text(r.changes) && in.AtEnd() ? 1 : 0;
}

// ---- pointers to the deciding files ----
// A data file's "<file>-txn" now names, once and for good, every file that has decided a
// transaction over it, and gives the file an id of its own; the deciding file keeps the
// other files' part of the transaction in its decision. Layout: magic; the hint (the highest
// ordinal a committer handed out for this file, and the boot it was written in); the file's
// id with its checksum; the mark (in which boot, up to which frame of which generation of the
// file's log everything is on the disk or held by a synced decision); from kPointerList on
// the names of the deciding files, each appended
// with its length and checksum (an append leaves what stood before it untouched, so a torn
// one loses only the name being added, before any decision needs it).

constexpr char kPointerMagic[8] = {'S', 'V', 'T', 'X', 'P', 'T', 'R', '3'};
constexpr off_t kPointerHint = 8;   // ordinal, then 16 bytes of boot id
constexpr off_t kPointerId = 32;    // 16 bytes of id, then their checksum
constexpr off_t kPointerMark = 64;  // boot id, the log's salts, the frame up to which it is on the disk
constexpr off_t kPointerList = 128;
constexpr char kDecisionMagic3[8] = {'S', 'V', 'D', 'E', 'C', '3', 0, 0};
// Decisions kept after their transaction completed, until the other files' logs are synced
// and they go in one batch with a later decision of the same file.
constexpr size_t kDropBatch = 32;

using TBootId = std::array<unsigned char, 16>;

// The kernel's id of this boot, zero when it cannot be read. A hint written in an earlier
// boot may have been lost to the power cut that ended it and is not trusted.
TBootId ReadBootId() {
  TBootId id{};
  std::string text;
  if (!ReadWholeFile("/proc/sys/kernel/random/boot_id", text)) return id;
  size_t n = 0;
  for (char c : text) {
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (n >= 32) break;
    id[n / 2] = static_cast<unsigned char>(id[n / 2] | (v << (n % 2 ? 0 : 4)));
    ++n;
  }
  return id;
}

std::mutex gBootMutex;
TBootId gBootId{};
bool gBootKnown = false;

TBootId BootId() {
  std::lock_guard<std::mutex> g(gBootMutex);
  if (!gBootKnown) {
    gBootId = ReadBootId();
    gBootKnown = true;
  }
  return gBootId;
}

bool PwriteAll(int fd, const char* from, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t put = pwrite(fd, from, n, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    from += put;
    n -= size_t(put);
    at += put;
  }
  return true;
}

struct TPointer {
  std::string id;                      // 32 hex digits
  std::vector<std::string> deciders;   // as appended
  off_t end = kPointerList;            // where the next name goes
};

uint64_t PointerSum(const char* p, size_t n) { return uint64_t(RecordSum(0, "", 0, p, n)); }

// 1 with the pointer file's id and names, 0 when the file holds none (another form, torn
// while made), 2 when it cannot be read.
int ReadPointer(int fd, TPointer& p) {
  std::string bytes;
  struct stat st;
  if (fstat(fd, &st) != 0) return 2;
  if (st.st_size < kPointerList) return 0;
  bytes.resize(size_t(st.st_size));
  if (!PreadAll(fd, bytes.data(), bytes.size(), 0)) return 2;
  if (std::memcmp(bytes.data(), kPointerMagic, sizeof kPointerMagic) != 0) return 0;
  const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
  if (GetU64(u + kPointerId + 16) != PointerSum(bytes.data() + kPointerId, 16)) return 0;
  static const char hex[] = "0123456789abcdef";
  p.id.clear();
  for (int i = 0; i < 16; ++i) {
    p.id += hex[u[kPointerId + i] >> 4];
    p.id += hex[u[kPointerId + i] & 15];
  }
  p.deciders.clear();
  size_t at = size_t(kPointerList);
  while (bytes.size() - at >= 16) {
    const uint64_t n = GetU64(u + at);
    if (n == 0 || n > bytes.size() - at - 16) break;
    if (GetU64(u + at + 8 + n) != PointerSum(bytes.data() + at + 8, size_t(n))) break;
    p.deciders.emplace_back(bytes, at + 8, size_t(n));
    at += 16 + size_t(n);
  }
  p.end = off_t(at);
  return 1;
}

// A new pointer file's content in place of whatever the file held (a settled record of the
// earlier forms, a torn start): magic, an empty hint, a fresh id; synced with its folder.
int MakePointer(int fd, const std::string& dataPath) {
  std::string head(size_t(kPointerList), '\0');
  std::memcpy(head.data(), kPointerMagic, sizeof kPointerMagic);
  std::random_device rd;
  for (int i = 0; i < 16; i += 4) {
    const uint32_t r = rd();
    std::memcpy(head.data() + kPointerId + i, &r, 4);
  }
  StoreU64(head.data() + kPointerId + 16, PointerSum(head.data() + kPointerId, 16));
  if (ftruncate(fd, 0) != 0 || !PwriteAll(fd, head.data(), head.size(), 0)) return errno == ENOSPC || errno == EDQUOT ? 18 : 2;
  if (fdatasync(fd) != 0) return 2;
  SyncDir(DirOf(dataPath));
  return 0;
}

// Appends a deciding file's name and syncs it: it is on the disk before that file's decision.
int AppendDecider(int fd, TPointer& p, const std::string& name) {
  std::string entry;
  PutU64(entry, name.size());
  entry += name;
  PutU64(entry, PointerSum(name.data(), name.size()));
  if (!PwriteAll(fd, entry.data(), entry.size(), p.end)) return errno == ENOSPC || errno == EDQUOT ? 18 : 2;
  if (fdatasync(fd) != 0) return 2;
  p.deciders.push_back(name);
  p.end += off_t(entry.size());
  return 0;
}

// The hint: ordinal ord handed out (or found done) in this boot. Unsynced: a process that
// dies leaves it in the page cache for the next one; a power cut ends the boot it names.
bool WriteHint(int fd, uint64_t ord) {
  char h[24];
  StoreU64(h, ord);
  const TBootId boot = BootId();
  std::memcpy(h + 8, boot.data(), boot.size());
  return PwriteAll(fd, h, sizeof h, kPointerHint);
}

// The mark: the log's generation (its salts) and a frame up to which, in the boot named,
// every commit of the file is on the disk or held by a synced decision. Unsynced like the hint:
// it speaks only for the boot it names.
struct TLogMark {
  TBootId boot{};
  std::array<unsigned char, 8> salts{};
  uint64_t frame = 0;
};

bool ReadMark(int fd, TLogMark& m) {
  char b[32];
  if (!PreadAll(fd, b, sizeof b, kPointerMark)) return false;
  std::memcpy(m.boot.data(), b, 16);
  std::memcpy(m.salts.data(), b + 16, 8);
  m.frame = GetU64(reinterpret_cast<const unsigned char*>(b) + 24);
  return true;
}

bool WriteMark(int fd, const TLogMark& m) {
  char b[32];
  std::memcpy(b, m.boot.data(), 16);
  std::memcpy(b + 16, m.salts.data(), 8);
  StoreU64(b + 24, m.frame);
  return PwriteAll(fd, b, sizeof b, kPointerMark);
}

std::string AbsolutePath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  std::free(real);
  return out;
}

// How a data file names a deciding file: by its name alone in the same folder (so that a
// copied data root still finds it), else by its whole path.
std::string DeciderName(const std::string& fileAbs, const std::string& deciderAbs) {
  return DirOf(fileAbs) == DirOf(deciderAbs) ? deciderAbs.substr(deciderAbs.find_last_of('/') + 1) : deciderAbs;
}

std::string DeciderPath(const std::string& fileAbs, const std::string& name) {
  return name.find('/') == std::string::npos ? DirOf(fileAbs) + "/" + name : name;
}

int SyncFileByPath(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : 2;
  const int rc = fdatasync(fd);
  close(fd);
  return rc == 0 ? 0 : 2;
}

// A connection to a deciding file for reading its decisions: SQLITE_OK with db, SQLITE_NOTFOUND
// when the file is gone (it decided nothing), another code when it cannot be read (db then
// needs closing all the same).
int OpenDecider(const std::string& decider, sqlite3*& db) {
  db = nullptr;
  struct stat st;
  if (stat(decider.c_str(), &st) != 0) return errno == ENOENT ? SQLITE_NOTFOUND : SQLITE_CANTOPEN;
  int rc = sqlite3_open_v2(decider.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    db = nullptr;
    rc = sqlite3_open_v2(decider.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  }
  if (rc == SQLITE_OK) sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return rc;
}

// A part of a decided transaction owed to a file: its ordinal there and its final state.
struct TOwed {
  uint64_t ord = 0;
  std::string changes;
};

// The parts the decisions of the file at decider hold for the file with id fileId above its
// ordinal done. A deciding file that is gone decided nothing; one that cannot be read leaves
// the question open (2). What is found is synced in the deciding file's log before it is
// applied, so that no power cut can take the decision after a file took its part.
int OwedFrom(const std::string& decider, const std::string& fileId, uint64_t done, std::vector<TOwed>& owed) {
  sqlite3* db = nullptr;
  int rc = OpenDecider(decider, db);
  if (rc == SQLITE_NOTFOUND) return 0;
  sqlite3_stmt* s = nullptr;
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(db, "SELECT v FROM meta WHERE k>='dec:' AND k<'dec;'", -1, &s, nullptr);
  }
  bool found = false;
  while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    const void* v = sqlite3_column_blob(s, 0);
    const std::string value(static_cast<const char*>(v ? v : ""), size_t(sqlite3_column_bytes(s, 0)));
    if (value.size() < sizeof kDecisionMagic3 || std::memcmp(value.data(), kDecisionMagic3, sizeof kDecisionMagic3) != 0)
      continue;  // a decision of the earlier form: its records name it themselves
    const std::string body = value.substr(sizeof kDecisionMagic3);
    TReader in(body);
    std::string id;
    TOwed part;
    while (in.Text(id) && in.U64(part.ord) && in.Text(part.changes)) {
      if (id == fileId && part.ord > done) {
        owed.push_back(part);
        found = true;
      }
    }
  }
  sqlite3_finalize(s);
  sqlite3_close_v2(db);
  if (rc != SQLITE_DONE) return 2;
  return found ? SyncFileByPath(decider + "-wal") : 0;
}

// Whether the deciding file carries the decision of transaction id. A deciding file that is
// gone decided nothing; one that cannot be read leaves the question open (2).
int Decided(const std::string& decider, const std::string& id, bool& decided) {
  decided = false;
  sqlite3* db = nullptr;
  int rc = OpenDecider(decider, db);
  if (rc == SQLITE_NOTFOUND) return 0;
  sqlite3_stmt* s = nullptr;
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(db, "SELECT 1 FROM meta WHERE k=?1", -1, &s, nullptr);
  }
  const std::string key = kDecisionPrefix + id;
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_STATIC);
    rc = sqlite3_step(s);
    decided = rc == SQLITE_ROW;
  }
  sqlite3_finalize(s);
  sqlite3_close_v2(db);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? 0 : 2;
}

// Tests only: the step after which a multi-file commit stops the process (0: none).
std::atomic<int> gCommitStopStep{0};
void CommitStep(int& step) {
  ++step;
  if (gCommitStopStep.load() == step) _exit(0);
}

std::string NewTransactionId() {
  static std::atomic<uint64_t> counter{0};
  std::random_device rd;
  const uint64_t a = (uint64_t(rd()) << 32) ^ rd() ^ uint64_t(getpid());
  const uint64_t b = (uint64_t(rd()) << 32) ^ rd() ^ ++counter;
  char text[40];
  std::snprintf(text, sizeof text, "%016llx%016llx", (unsigned long long)a, (unsigned long long)b);
  return text;
}

constexpr int kSeekKinds = 11;

const char* KeyWhere(TSeek how) {
  switch (how) {
    case TSeek::First: case TSeek::Last: return "";
    case TSeek::Equal: return "WHERE k.nk=?1";
    case TSeek::GreaterEq: return "WHERE k.nk>=?1";
    case TSeek::Greater: return "WHERE k.nk>?1";
    case TSeek::LessEq: return "WHERE k.nk<=?1";
    case TSeek::Less: return "WHERE k.nk<?1";
    case TSeek::After: return "WHERE (k.nk,k.seq)>(?1,?2)";
    case TSeek::Before: return "WHERE (k.nk,k.seq)<(?1,?2)";
    case TSeek::AtOrAfter: return "WHERE (k.nk,k.seq)>=(?1,?2)";
    case TSeek::AtOrBefore: return "WHERE (k.nk,k.seq)<=(?1,?2)";
  }
  return "";
}

bool Backward(TSeek how) {
  return how == TSeek::Last || how == TSeek::LessEq || how == TSeek::Less || how == TSeek::Before ||
         how == TSeek::AtOrBefore;
}

// Keys whose index a pass found sound, per file of this process, with the state of the file's
// bytes it was found in: a connection opened later on an unchanged file trusts the pass rather
// than reading every key table again. A change of either file (any write) asks for a new pass.
struct TFileState {
  struct TPart {
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime = 0;
    bool operator==(const TPart&) const = default;
  } data, log;
  bool operator==(const TFileState&) const = default;
};

TFileState::TPart StatePart(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// An empty log holds nothing of the file: it comes and goes with the file's connections.
TFileState StateOf(const std::string& path) {
  TFileState state{StatePart(path), StatePart(path + "-wal")};
  if (state.log.size <= 0) state.log = {};
  return state;
}

// The committed state of a file as every process sees it: its stat and, in the log's mode,
// the header of its shared wal-index, which every commit of any connection rewrites (the log's
// end and checksum, after a restart of the log its salts). Two equal generations read around a
// piece of work mean no commit came between, so what the work found holds for everyone while
// the generation stays.
struct TFileGeneration {
  TFileState state;
  std::array<uint8_t, 48> wal{};
  bool operator==(const TFileGeneration&) const = default;
};

struct TSoundKeys {
  TFileGeneration state;
  std::vector<char> keys;
  bool counted = false;
  uint64_t records = 0;
};
std::mutex gSoundKeysMutex;
std::map<std::string, TSoundKeys> gSoundKeys;

bool KnownSound(const std::string& path, const TFileGeneration& state, int key) {
  std::lock_guard<std::mutex> g(gSoundKeysMutex);
  auto it = gSoundKeys.find(path);
  return it != gSoundKeys.end() && it->second.state == state && size_t(key) < it->second.keys.size() &&
         it->second.keys[size_t(key)];
}

void NoteSound(const std::string& path, const TFileGeneration& state, int key) {
  std::lock_guard<std::mutex> g(gSoundKeysMutex);
  TSoundKeys& known = gSoundKeys[path];
  if (!(known.state == state)) known = {state, {}};
  if (known.keys.size() <= size_t(key)) known.keys.resize(size_t(key) + 1, 0);
  known.keys[size_t(key)] = 1;
}

bool KnownCount(const std::string& path, const TFileGeneration& state, uint64_t& records) {
  std::lock_guard<std::mutex> g(gSoundKeysMutex);
  auto it = gSoundKeys.find(path);
  if (it == gSoundKeys.end() || !(it->second.state == state) || !it->second.counted) return false;
  records = it->second.records;
  return true;
}

void NoteCount(const std::string& path, const TFileGeneration& state, uint64_t records) {
  std::lock_guard<std::mutex> g(gSoundKeysMutex);
  TSoundKeys& known = gSoundKeys[path];
  if (!(known.state == state)) known = {state, {}};
  known.counted = true;
  known.records = records;
}

std::string KeyTable(int key) {
  std::string name = std::to_string(key);
  name.insert(name.begin(), 'k');
  return name;
}

// nk false: the key bytes are left out (a NULL in their place), for a seek that knows them.
std::string KeySelect(int key, const char* where, bool backward, const char* tail, const std::string& sum, bool nk = true) {
  return std::string("SELECT ") + (nk ? "k.nk" : "NULL") + ",k.seq,k.id,r.ver,r.seqs,r.data," + sum + " FROM " + KeyTable(key) +
         " AS k CROSS JOIN rec AS r ON r.id=k.id " + where +
         (backward ? " ORDER BY k.nk DESC,k.seq DESC" : " ORDER BY k.nk,k.seq") + tail;
}

// The statement of a key and direction (or of physical order) left standing on the entry it
// returned last. bounded: it holds only the duplicates of one value (Get Equal's), so its end
// says nothing of the entries after them.
struct TWalk {
  sqlite3_stmt* s = nullptr;
  bool bounded = false;
  std::string from;  // the key bytes bound to s, kept here while s stands
  std::string nk;    // the entry s returned last
  int64_t seq = 0;
  uint32_t id = 0;
  void Stop() {
    if (!s) return;
    sqlite3_reset(s);
    s = nullptr;
  }
  void Take(sqlite3_stmt* stmt, bool isBounded, const TEntry& e) {
    s = stmt;
    bounded = isBounded;
    nk = e.nk;
    seq = e.seq;
    id = e.id;
  }
  void Take(sqlite3_stmt* stmt, bool isBounded, uint32_t rowId) {
    s = stmt;
    bounded = isBounded;
    id = rowId;
  }
};

// A scan inside the held snapshot: the statement of its key and direction, left standing on
// the last entry it returned (the walk follows each row), so that the next scan or step from
// there goes on without a new look-up. It ends the walk where the statement ends or fails.
class TWalkScan : public TScan {
 public:
  TWalkScan(TWalk& walk, sqlite3_stmt* s, bool physical, int& live) : walk_(walk), s_(s), physical_(physical), live_(live) {
    ++live_;
  }
  ~TWalkScan() override { --live_; }
  int Next(TEntry& entry, TRow& row) override {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) {
      bool sound = true;
      if (physical_) {
        sound = ReadPhysicalColumns(s_, row);
        entry = TEntry{};
        entry.id = row.id;
      } else {
        sound = ReadEntryColumns(s_, entry, row);
      }
      if (sound) {
        walk_.Take(s_, false, entry);
        return 0;
      }
    }
    End();
    if (rc == SQLITE_ROW) return 2;
    return rc == SQLITE_DONE ? 9 : MapSqlite(rc);
  }
 private:
  void End() {
    if (walk_.s == s_) walk_.Stop();
    else sqlite3_reset(s_);
  }
  TWalk& walk_;
  sqlite3_stmt* s_;
  bool physical_;
  int& live_;
};

class TSqliteFile;

class TSqliteScan : public TScan {
 public:
  // live: the file's count of open walks, which keep SQLite's read transaction while they last
  TSqliteScan(sqlite3_stmt* s, bool physical, int& live) : s_(s), physical_(physical), live_(live) { ++live_; }
  ~TSqliteScan() override {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    --live_;
  }
  int Next(TEntry& entry, TRow& row) override {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_DONE) return 9;
    if (rc != SQLITE_ROW) return MapSqlite(rc);
    if (physical_) {
      if (!ReadPhysicalColumns(s_, row)) return 2;
      entry = TEntry{};
      entry.id = row.id;
    } else if (!ReadEntryColumns(s_, entry, row)) {
      return 2;
    }
    return 0;
  }
 private:
  sqlite3_stmt* s_;
  bool physical_;
  int& live_;
};

class TSqliteFile : public TBackendFile {
 public:
  TSqliteFile(sqlite3* db, TFileSpec spec, std::string path, bool hasSum)
      : db_(db), spec_(std::move(spec)), path_(std::move(path)), hasSum_(hasSum),
        sum_(hasSum ? "sum" : "NULL"), rsum_(hasSum ? "r.sum" : "NULL"), absPath_(AbsolutePath(path_)) {
    struct stat st;
    if (stat(path_.c_str(), &st) == 0) {
      dev_ = st.st_dev;
      ino_ = st.st_ino;
    }
    sqlite3_wal_hook(db_, &TSqliteFile::AfterCommit, this);
    keyStmts_.resize(spec_.keys.size() * kSeekKinds);
    walks_.resize(spec_.keys.size() * 2 + 2);
    scanStmts_.resize(spec_.keys.size() * 4);
    insertEntry_.resize(spec_.keys.size());
    insertOwnSeqEntry_.resize(spec_.keys.size());
    insertZeroSeqEntry_.resize(spec_.keys.size());
    deleteEntry_.resize(spec_.keys.size());
    entryAt_.resize(spec_.keys.size());
    nthKey_.resize(spec_.keys.size());
    rankKey_.resize(spec_.keys.size());
    putEntry_.resize(spec_.keys.size());
  }
  ~TSqliteFile() override {
    EndRead();
    if (txnStarted_) Exec(db_, "ROLLBACK");
    CountWriting(false);
    DropCompleted();
    if (slotFd_ >= 0) close(slotFd_);
    // The last connection to a file removes its log and wal-index by name. A connection kept
    // open past its last close may outlive its file (another process replaced it): then those
    // names are the new file's and stay. While the open byte is held shared no replacement can
    // run; when it cannot be had (an exclusive open, a replacement), nothing is removed.
    // When the path names another file or none, this connection's log is emptied through its
    // own descriptor, so that no file put there later finds it.
    const int lock = open(LockFilePath(path_).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    const bool ours = stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
    if (!ours || lock < 0 || !TryByteLock(lock, F_RDLCK, 0)) {
      int persist = 1;
      sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
      sqlite3_file* log = nullptr;
      if (!ours && sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods)
        log->pMethods->xTruncate(log, 0);
    }
    // The statements are finalised after this body; close_v2 waits for them.
    sqlite3_close_v2(db_);
    if (sessionFd_ >= 0) close(sessionFd_);
    if (lock >= 0) close(lock);
  }

  bool Parkable() const override { return true; }

  // As a last close would leave it: the decisions done dropped, the log copied into the file
  // as far as no other connection holds it back (so that the data file alone is whole), the
  // cache given back.
  void Park() override {
    EndRead();
    DropCompleted();
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_db_release_memory(db_);
    parkedKnown_ = Generation(parkedState_);
  }

  bool Unpark() override {
    struct stat st;
    if (stat(path_.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) return false;
    TFileGeneration now;
    if (!parkedKnown_ || !Generation(now) || !(now == parkedState_)) return false;
    RecoverAtOpen();
    return true;
  }

  const TFileSpec& Spec() const override { return spec_; }
  bool KeyDamaged(int key) const override { return size_t(key) < damagedKeys_.size() && damagedKeys_[size_t(key)]; }

  // At an open after an unclean close (the caller holds the session byte exclusively): SQLite's
  // quick check of every page, whose damage in a key's index makes every read over it give 2.
  void CheckAtOpen() {
    std::vector<std::string> messages;
    if (CheckMessages(db_, "PRAGMA quick_check(100)", messages) != SQLITE_OK)
      damagedKeys_.assign(spec_.keys.size(), 1);
    else
      damagedKeys_ = PlaceDamage(db_, messages, spec_.keys.size());
  }
  // One pass over the key's table, which holds only the key bytes: entries stepping back or
  // standing still, and more (or, for a key that holds every record, fewer) entries than
  // records, are damage SQLite's page check cannot see. Inside its own read transaction, so
  // that a writer committing meanwhile cannot make a sound file look damaged.
  int VerifyKey(int key) override {
    if (size_t(key) >= spec_.keys.size()) return 0;
    // taken before and after the pass: a commit between them leaves nothing remembered
    TFileGeneration state;
    const bool known = Generation(state);
    if (known && KnownSound(path_, state, key)) return 0;
    // a read snapshot held from the reads before is no transaction: the pass takes its own
    EndRead();
    const bool own = !InSqliteTransaction();
    if (own) {
      const int rc = Exec(db_, "BEGIN");
      if (rc != SQLITE_OK) return MapSqlite(rc);
    }
    int status = 0;
    int64_t records = 0;
    uint64_t entries = 0;
    {
      TStmt count;
      int rc = count.Prepare(db_, "SELECT count(*) FROM rec");
      if (rc == SQLITE_OK && (rc = sqlite3_step(count.Get())) == SQLITE_ROW) records = sqlite3_column_int64(count.Get(), 0);
      if (rc != SQLITE_ROW) status = MapSqlite(rc == SQLITE_OK ? SQLITE_ERROR : rc);
    }
    if (status == 0) {
      TStmt scan;
      int rc = scan.Prepare(db_, "SELECT nk,seq FROM " + KeyTable(key));
      sqlite3_stmt* s = scan.Get();
      std::string last;
      int64_t lastSeq = 0;
      while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(s, 0));
        const size_t n = size_t(sqlite3_column_bytes(s, 0));
        const int64_t seq = sqlite3_column_int64(s, 1);
        const int order = entries == 0 ? 1 : std::string_view(bytes ? bytes : "", n).compare(last);
        if (order < 0 || (order == 0 && seq <= lastSeq)) {
          status = 2;
          break;
        }
        last.assign(bytes ? bytes : "", n);
        lastSeq = seq;
        ++entries;
      }
      if (status == 0 && rc != SQLITE_DONE) status = MapSqlite(rc == SQLITE_OK ? SQLITE_ERROR : rc);
    }
    if (own) Exec(db_, "COMMIT");
    if (status != 0) return status;
    const bool holdsAll = (spec_.keys[size_t(key)].Flags() & (kfNull | kfNullAnySegment)) == 0;
    if (entries > uint64_t(records) || (holdsAll && entries < uint64_t(records))) return 2;
    TFileGeneration after;
    if (own && known && Generation(after) && after == state) NoteSound(path_, state, key);
    return 0;
  }
  // The lock file descriptor holding the session byte, closed with the file.
  void KeepSession(int fd) { sessionFd_ = fd; }

  const std::string& Path() const override { return path_; }

  int ReadById(uint32_t id, TRow& row) override {
    HoldRead();
    sqlite3_stmt* s = Prepared(byId_, [&] { return "SELECT ver,seqs,data," + sum_ + " FROM rec WHERE id=?1"; });
    if (!s) return 2;
    TResetBound reset{s};
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      row.id = id;
      return ReadRowColumns(s, 0, row) ? 0 : 2;
    }
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    // Not there: a position this file handed out once is a deleted record.
    sqlite3_stmt* m = Prepared(maxId_, "SELECT seq FROM sqlite_sequence WHERE name='rec'");
    if (!m) return 2;
    TReset resetMax{m};
    if (id != 0 && sqlite3_step(m) == SQLITE_ROW && int64_t(id) <= sqlite3_column_int64(m, 0)) return 82;
    return 43;
  }

  // Inside a held snapshot a seek's statement is left standing on the entry it returned (no
  // LIMIT), and the next step of that key and direction from that very entry is one more step
  // of it: no look-up in the index, no new statement. The snapshot is what makes it sound: the
  // statement shows the snapshot's state, which is the newest while it is held (HoldRead), and
  // every end of it resets the walks first (EndWalks). Outside a snapshot every statement is
  // reset after its row, as before.
  int SeekKey(int key, TSeek how, const TEntry& at, TEntry& hit, TRow& row) override {
    HoldRead();
    TWalk& walk = walks_[size_t(key) * 2 + (Backward(how) ? 1 : 0)];
    if (walk.s && (how == TSeek::After || how == TSeek::Before) && walk.id == at.id && walk.seq == at.seq &&
        walk.nk == at.nk) {
      const int status = StepWalk(walk, hit, row);
      if (status >= 0) return status;
    }
    TStmt& slot = keyStmts_[size_t(key) * kSeekKinds + size_t(how)];
    // An equal match has the key bytes searched for: reading them back would only copy them
    // once more inside SQLite.
    const bool equal = how == TSeek::Equal;
    sqlite3_stmt* s = Prepared(slot, [&] { return KeySelect(key, KeyWhere(how), Backward(how), "", rsum_, !equal); });
    if (!s) return 2;
    // Get Equal over a key without duplicates finds one entry at most: its statement has no
    // walk to go on with, and the walk standing (often on the very record found) stays.
    TWalk* kept = readHeld_ && !(equal && !spec_.keys[size_t(key)].Duplicates()) ? &walk : nullptr;
    if (kept) {
      kept->Stop();
      kept->from = at.nk;
    }
    const std::string& bound = kept ? kept->from : at.nk;
    if (how != TSeek::First && how != TSeek::Last) BindBlob(s, 1, bound);
    if (how >= TSeek::After) sqlite3_bind_int64(s, 2, at.seq);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const bool sound = ReadEntryColumns(s, hit, row, !equal);
      if (equal && sound && &hit != &at) hit.nk = bound;
      if (sound && kept) {
        kept->Take(s, equal, hit);
      } else {
        sqlite3_reset(s);
      }
      return sound ? 0 : 2;
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    return how == TSeek::Equal ? 4 : 9;
  }

  int SeekPhysical(TSeek how, uint32_t id, TRow& row) override {
    HoldRead();
    const bool backward = how == TSeek::Last || how == TSeek::Before;
    TWalk& walk = walks_[spec_.keys.size() * 2 + (backward ? 1 : 0)];
    if (walk.s && (how == TSeek::After || how == TSeek::Before) && walk.id == id) {
      const int status = StepPhysicalWalk(walk, !backward, row);
      if (status >= 0) return status;
    }
    sqlite3_stmt* s = nullptr;
    auto cols = [&](const char* tail) { return [this, tail] { return "SELECT id,ver,seqs,data," + sum_ + " FROM rec " + tail; }; };
    switch (how) {
      case TSeek::First: s = Prepared(physFirst_, cols("ORDER BY id")); break;
      case TSeek::Last: s = Prepared(physLast_, cols("ORDER BY id DESC")); break;
      case TSeek::After: s = Prepared(physAfter_, cols("WHERE id>?1 ORDER BY id")); break;
      case TSeek::Before: s = Prepared(physBefore_, cols("WHERE id<?1 ORDER BY id DESC")); break;
      default: s = Prepared(physAtOrAfter_, cols("WHERE id>=?1 ORDER BY id")); break;
    }
    if (!s) return 2;
    TWalk* kept = readHeld_ ? &walk : nullptr;
    if (kept) kept->Stop();
    if (how != TSeek::First && how != TSeek::Last) sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      // a walk moves strictly on: an id on the wrong side of where it started is damage
      const bool sound = ReadPhysicalColumns(s, row) &&
                         !((how == TSeek::After && row.id <= id) || (how == TSeek::Before && row.id >= id));
      if (sound && kept) {
        kept->Take(s, false, row.id);
      } else {
        sqlite3_reset(s);
      }
      return sound ? 0 : 2;
    }
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? 9 : MapSqlite(rc);
  }

  std::unique_ptr<TScan> Scan(int key, bool forward, const TEntry& from, bool inclusive) override {
    HoldRead();
    const bool physical = key < 0;
    sqlite3_stmt* s = nullptr;
    // Inside the held snapshot a scan is a walk (see SeekKey): it goes on from the statement
    // standing on from, or leaves its own standing where it stops.
    TWalk* walk = readHeld_ ? &walks_[(physical ? spec_.keys.size() : size_t(key)) * 2 + (forward ? 0 : 1)] : nullptr;
    if (walk && walk->s && !inclusive && !walk->bounded && walk->id == from.id &&
        (physical || (walk->seq == from.seq && walk->nk == from.nk)))
      return std::make_unique<TWalkScan>(*walk, walk->s, physical, liveScans_);
    if (walk) walk->Stop();
    if (physical) {
      // (a walk's are SeekPhysical's; a scan outside the snapshot has statements of its own, as a
      // physical step may seek while it is open)
      TStmt& slot = walk ? (forward ? (inclusive ? physAtOrAfter_ : physAfter_) : (inclusive ? scanPhysBackIncl_ : physBefore_))
                         : (forward ? (inclusive ? scanPhysFwdIncl_ : scanPhysFwd_) : (inclusive ? scanPhysBackIncl_ : scanPhysBack_));
      s = Prepared(slot, [&] {
        return "SELECT id,ver,seqs,data," + sum_ + " FROM rec WHERE id" +
               (forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<")) + "?1 ORDER BY id" + (forward ? "" : " DESC");
      });
      if (!s) return nullptr;
      sqlite3_bind_int64(s, 1, from.id);
      if (walk) return std::make_unique<TWalkScan>(*walk, s, true, liveScans_);
      return std::make_unique<TSqliteScan>(s, true, liveScans_);
    }
    const TSeek how = forward ? (inclusive ? TSeek::AtOrAfter : TSeek::After) : (inclusive ? TSeek::AtOrBefore : TSeek::Before);
    // (a walk's statements are SeekKey's, which read the same rows in the same order)
    TStmt& slot = walk ? keyStmts_[size_t(key) * kSeekKinds + size_t(how)]
                       : scanStmts_[size_t(key) * 4 + (forward ? 0 : 2) + (inclusive ? 1 : 0)];
    s = Prepared(slot, [&] { return KeySelect(key, KeyWhere(how), !forward, "", rsum_); });
    if (!s) return nullptr;
    if (walk) walk->from = from.nk;
    BindBlob(s, 1, walk ? walk->from : from.nk);
    sqlite3_bind_int64(s, 2, from.seq);
    if (walk) return std::make_unique<TWalkScan>(*walk, s, false, liveScans_);
    return std::make_unique<TSqliteScan>(s, false, liveScans_);
  }

  int Count(uint64_t& records) override {
    HoldRead();
    sqlite3_stmt* v = Prepared(dataVersion_, "PRAGMA data_version");
    if (!v) return 2;
    int64_t version = 0;
    {
      TReset reset{v};
      if (sqlite3_step(v) != SQLITE_ROW) return 2;
      version = sqlite3_column_int64(v, 0);
    }
    if (!countValid_ || version != countDataVersion_) {
      // Counting walks every page of the records; another connection of the file (of any
      // process) that counted the same generation already knows. Not inside a transaction of
      // this connection, whose own writes no other one sees. A held read snapshot is none; it
      // shows the generation read now only when that one's header is the snapshot's.
      const bool own = !InSqliteTransaction();
      TFileGeneration before;
      const bool known = own && Generation(before) && (!readHeld_ || before.wal == readHeader_);
      if (!known || !KnownCount(path_, before, count_value_)) {
        sqlite3_stmt* s = Prepared(count_, "SELECT count(*) FROM rec");
        if (!s) return 2;
        TReset reset{s};
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) return MapSqlite(rc);
        count_value_ = uint64_t(sqlite3_column_int64(s, 0));
        TFileGeneration after;
        if (known && Generation(after) && after == before) NoteCount(path_, before, count_value_);
      }
      countValid_ = true;
      countDataVersion_ = version;
    }
    records = count_value_;
    return 0;
  }

  // Inside the client's write transaction nobody else can commit to the file, so only this
  // connection's writes count. Otherwise the wal-index header tells without a statement.
  int ChangeStamp(uint64_t& stamp) override {
    if (!txnStarted_ && !WatchWalHeader()) {
      EndRead();  // the version a held snapshot shows could be an old one
      sqlite3_stmt* v = Prepared(dataVersion_, "PRAGMA data_version");
      if (!v) return 2;
      TReset reset{v};
      if (sqlite3_step(v) != SQLITE_ROW) return 2;
      const int64_t version = sqlite3_column_int64(v, 0);
      if (version != lastDataVersion_) {
        lastDataVersion_ = version;
        ++otherChanges_;
      }
    }
    stamp = (otherChanges_ << 32) ^ ownWrites_;
    return 0;
  }

  bool ChangeStampIsCheap() const override { return walFile_ != nullptr; }
  // (where the reads keep a snapshot: in a file the client's transaction wrote they keep none)
  bool ContinuesWalks() const override { return walFile_ != nullptr && !inTxn_; }

  // ---- the read snapshot kept between reads ----
  // A read of its own in SQLite opens and ends a read transaction of the log (locks on the
  // wal-index, the look for the log's end), which costs more than a read of a cached record.
  // So reads outside any write keep one read transaction open from read to read while it is
  // current: while the wal-index header, which every commit of any connection and every
  // restart of the log rewrites, is the one read before the snapshot began (the snapshot is at
  // least that state, and no commit came since, so it is the state a new read transaction
  // would see now). Otherwise, before the read, it ends
  // and a new one begins. Files outside the log's mode read as before. Inside the client's
  // transaction the same holds for a file the transaction has not written: its reads show
  // every commit at once, as outside. The transaction's first write of the file takes the
  // write lock from the snapshot when it is still the newest state (UpgradeHeldRead), or ends
  // it and waits as ever; from then on the file's reads are the write transaction's own, up
  // to End or Abort. Released before every write, a checkpoint and the close, and by the
  // caller's idle release (ReleaseIdleRead) once unused, so that it never holds back another
  // connection's checkpoint for long.

  // Whether this connection is inside a transaction of SQLite other than the read snapshot:
  // a write or a read transaction of its own.
  bool InSqliteTransaction() const { return !readHeld_ && sqlite3_get_autocommit(db_) == 0; }

  // The wal-index header when both copies agree (none differs in the middle of a commit);
  // false when it cannot be read.
  bool StableWalHeader(std::array<uint8_t, 48>& header) const {
    constexpr size_t kHeader = 48;
    const volatile uint8_t* b = WalIndex();
    if (!b) return false;
    std::array<uint8_t, kHeader> second;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    CopyWalHeader(b, header);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    CopyWalHeader(b + kHeader, second);
    return header[12] != 0 && header == second;
  }

  // The first page of the wal-index, mapped once: the mapping stays where it is while the
  // connection keeps the log open (SQLite's own readers keep the pointer likewise). nullptr
  // outside the log's mode or while it cannot be mapped.
  const volatile uint8_t* WalIndex() const {
    if (!walFile_) return nullptr;
    if (walRegion_) return walRegion_;
    volatile void* region = nullptr;
    if (walFile_->pMethods->xShmMap(walFile_, 0, 32768, 0, &region) != SQLITE_OK || !region) return nullptr;
    walRegion_ = static_cast<const volatile uint8_t*>(region);
    return walRegion_;
  }

  // Whether both copies of the wal-index header are the held snapshot's header: what
  // StableWalHeader(h) && h == readHeader_ tells, read word by word without copying.
  bool WalHeaderIsRead() const {
    const volatile uint8_t* b = WalIndex();
    if (!b) return false;
    const volatile uint64_t* w = reinterpret_cast<const volatile uint64_t*>(b);
    uint64_t expected[6];
    std::memcpy(expected, readHeader_.data(), sizeof expected);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    uint64_t differs = 0;
    for (size_t i = 0; i < 6; ++i) differs |= w[i] ^ expected[i];
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (size_t i = 0; i < 6; ++i) differs |= w[6 + i] ^ expected[i];
    return differs == 0 && readHeader_[12] != 0;
  }

  // Before each read: the held snapshot when still current, else a new one when one may be
  // held; otherwise the read runs in a read transaction of its own, as it always did.
  void HoldRead() {
    std::array<uint8_t, 48> header;
    if (readHeld_) {
      // (a failed read may have made SQLite end it)
      if (sqlite3_get_autocommit(db_) == 0 && WalHeaderIsRead()) {
        readUsed_ = true;
        return;
      }
      EndRead();
    }
    // An open walk shares SQLite's read transaction with every statement begun meanwhile: a
    // snapshot begun then would be the walk's, not a new one.
    if (!walFile_ || inTxn_ || liveScans_ != 0 || sqlite3_get_autocommit(db_) == 0) return;
    // The header first: the read transaction the next statement opens is at least as new.
    if (!StableWalHeader(header)) return;
    if (Run(beginRead_, "BEGIN") != SQLITE_OK) return;
    readHeader_ = header;
    readHeld_ = true;
    ++snapshotSerial_;
    readUsed_ = true;
  }

  void EndRead() override {
    if (!readHeld_) return;
    EndWalks();
    readHeld_ = false;
    if (sqlite3_get_autocommit(db_) != 0) return;  // SQLite ended it already
    if (Run(endRead_, "COMMIT") != SQLITE_OK) Exec(db_, "ROLLBACK");
  }

  bool ReadHeld() const override { return readHeld_; }
  uint64_t ReadSnapshot() const override { return readHeld_ ? snapshotSerial_ : 0; }
  bool WritesFromSnapshot(uint64_t snapshot) const override {
    return snapshot != 0 && writeSnapshot_ == snapshot && InSqliteTransaction();
  }

  bool ReleaseIdleRead() override {
    if (!readHeld_) return false;
    if (readUsed_) {
      readUsed_ = false;
      return true;
    }
    EndRead();
    return false;
  }

  // ---- walks continued inside the held snapshot (see SeekKey) ----

  // The next entry of a standing walk: 0, 9 at the end, 2 or another status on failure (the
  // walk stops then), -1 when a bounded walk ended and the caller seeks afresh.
  int StepWalk(TWalk& walk, TEntry& hit, TRow& row) {
    const int rc = sqlite3_step(walk.s);
    if (rc == SQLITE_ROW) {
      const bool equal = walk.bounded;  // Get Equal's statement leaves the key bytes out
      if (!ReadEntryColumns(walk.s, hit, row, !equal)) {
        walk.Stop();
        return 2;
      }
      if (equal) hit.nk = walk.from;
      walk.nk = hit.nk;
      walk.seq = hit.seq;
      walk.id = hit.id;
      return 0;
    }
    const bool bounded = walk.bounded;
    walk.Stop();
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    return bounded ? -1 : 9;
  }

  int StepPhysicalWalk(TWalk& walk, bool forward, TRow& row) {
    const uint32_t from = walk.id;
    const int rc = sqlite3_step(walk.s);
    if (rc == SQLITE_ROW) {
      // a walk moves strictly on: an id on the wrong side of where it stood is damage
      if (!ReadPhysicalColumns(walk.s, row) || (forward ? row.id <= from : row.id >= from)) {
        walk.Stop();
        return 2;
      }
      walk.id = row.id;
      return 0;
    }
    walk.Stop();
    return rc == SQLITE_DONE ? 9 : MapSqlite(rc);
  }

  // Before the held snapshot ends or becomes a write: no statement may stand past it.
  void EndWalks() {
    for (TWalk& walk : walks_) walk.Stop();
  }

  // The file's generation (see TFileGeneration); false while it cannot be told: outside the
  // log's mode, before the wal-index is set up, or in the middle of a commit.
  bool Generation(TFileGeneration& g) const {
    if (!walFile_) return false;
    g.state = StateOf(path_);
    return StableWalHeader(g.wal);
  }

  // Finds the file's shared wal-index, whose header the watch below reads.
  void WatchChanges() {
    sqlite3_stmt* s = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* mode = sqlite3_column_text(s, 0);
      wal = mode && std::strcmp(reinterpret_cast<const char*>(mode), "wal") == 0;
    }
    sqlite3_finalize(s);
    sqlite3_file* f = nullptr;
    if (!wal || sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        !f->pMethods || f->pMethods->iVersion < 2 || !f->pMethods->xShmMap)
      return;
    walFile_ = f;
    if (!WatchWalHeader()) {
      walFile_ = nullptr;
      walRegion_ = nullptr;
    }
  }

  // The header of the wal-index (the file's "-shm"): two copies of 48 bytes that every commit
  // of any connection rewrites (it moves the log's end or, after a restart, its salts), the
  // second copy first. Read as SQLite's own readers read it: the first copy, a barrier, the
  // second; copies that differ are a commit under way and count as a change. false when the
  // header cannot be read; the caller then asks SQLite.
  bool WatchWalHeader() {
    constexpr size_t kHeader = 48;
    const volatile uint8_t* b = WalIndex();
    if (!b) return false;
    std::array<uint8_t, kHeader> first, second;
    CopyWalHeader(b, first);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    CopyWalHeader(b + kHeader, second);
    if (first[12] == 0) return false;  // not initialised yet
    if (first != second) {
      walHeaderKnown_ = false;
      ++otherChanges_;
    } else if (!walHeaderKnown_ || first != walHeader_) {
      walHeader_ = first;
      walHeaderKnown_ = true;
      ++otherChanges_;
    }
    return true;
  }

  int CountBefore(int key, const TEntry& at, uint64_t& rank) override {
    HoldRead();
    sqlite3_stmt* s = key < 0 ? Prepared(rankPhys_, "SELECT count(*) FROM rec WHERE id<?1")
                              : Prepared(rankKey_[size_t(key)], [&] { return "SELECT count(*) FROM " + KeyTable(key) + " WHERE (nk,seq)<(?1,?2)"; });
    if (!s) return 2;
    TReset reset{s};
    if (key < 0) {
      sqlite3_bind_int64(s, 1, at.id);
    } else {
      BindBlob(s, 1, at.nk);
      sqlite3_bind_int64(s, 2, at.seq);
    }
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return MapSqlite(rc);
    rank = uint64_t(sqlite3_column_int64(s, 0));
    return 0;
  }

  int Nth(int key, uint64_t n, TEntry& hit, TRow& row) override {
    HoldRead();
    sqlite3_stmt* s = key < 0 ? Prepared(nthPhys_, [&] { return "SELECT id,ver,seqs,data," + sum_ + " FROM rec ORDER BY id LIMIT 1 OFFSET ?1"; })
                              : Prepared(nthKey_[size_t(key)], [&] { return KeySelect(key, "", false, " LIMIT 1 OFFSET ?1", rsum_); });
    if (!s) return 2;
    TReset reset{s};
    sqlite3_bind_int64(s, 1, int64_t(n));
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? 9 : MapSqlite(rc);
    if (key < 0) {
      if (!ReadPhysicalColumns(s, row)) return 2;
      hit = TEntry{};
      hit.id = row.id;
    } else if (!ReadEntryColumns(s, hit, row)) {
      return 2;
    }
    return 0;
  }

  int WriteBegin() override {
    pendingCount_ = 0;
    ++ownWrites_;
    if (inTxn_) {
      if (!txnStarted_) {
        sqlite3_busy_timeout(db_, kTransactionBusyMs);
        const int rc = BeginWrite();
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        if (rc != SQLITE_OK) return MapSqlite(rc);
        txnStarted_ = true;
        CountWriting(true);
      }
      // No savepoint: a write that fails part way takes its own changes back.
      return 0;
    }
    return MapSqlite(BeginWrite());
  }

  bool Started() const { return txnStarted_; }

  // The transaction's final state of everything it touched in this file, for its commit record,
  // read back from the file (its own write transaction sees it): every record it wrote, the
  // key entries those records have now (made from the record as every read and the self-check
  // make them) and every key entry it removed, as the key holds it now. The writes note no more
  // than the records' positions and the removed entries, so that a transaction over one file,
  // by far the most, pays nothing for the rare one over several; the read-back costs a look-up
  // per record and removed entry of a file that does not decide.
  // Each entry goes out once and in no particular order: a record's entries are distinct (the
  // key tables hold each at most once), a removed entry a record holds again is among them, and
  // only the removed entries no record holds now are asked of the key.
  // Appended to out, which the decision is.
  int CaptureChanges(std::string& out) {
    std::vector<int64_t> ids = touchedIds_;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    sqlite3_stmt* r = Prepared(byId_, [&] { return "SELECT ver,seqs,data," + sum_ + " FROM rec WHERE id=?1"; });
    if (!r) return 2;
    // The removed entries, each once, by what they name; covered: a record holds it now.
    struct TRemovedHash {
      size_t operator()(const TRemovedEntry* e) const {
        return std::hash<std::string_view>()(e->nk) ^ (size_t(e->key) * 0x9E3779B97F4A7C15ull) ^ size_t(e->seq) * 31;
      }
    };
    struct TRemovedSame {
      bool operator()(const TRemovedEntry* a, const TRemovedEntry* b) const {
        return a->key == b->key && a->seq == b->seq && a->nk == b->nk;
      }
    };
    std::unordered_map<const TRemovedEntry*, bool, TRemovedHash, TRemovedSame> removed;
    removed.reserve(removedKeyEntries_.size());
    for (const TRemovedEntry& gone : removedKeyEntries_) removed.emplace(&gone, false);
    auto putEntry = [&out](size_t key, const std::string& nk, int64_t seq, bool present, int64_t id) {
      out += 'E';
      PutU64(out, uint64_t(key));
      PutText(out, nk);
      PutU64(out, uint64_t(seq));
      if (present) {
        out += '\1';
        PutU64(out, uint64_t(id));
      } else {
        out += '\0';
      }
    };
    TRemovedEntry probe;  // the entry a record holds, made into the scratch's nk
    TRow row;
    for (const int64_t id : ids) {
      TResetBound reset{r};
      const auto keptAt = kept_.find(id);
      const TKept* kept = keptAt == kept_.end() ? nullptr : &keptAt->second;
      int rc = SQLITE_ROW;
      if (!kept) {
        sqlite3_bind_int64(r, 1, id);
        rc = sqlite3_step(r);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return MapSqlite(rc);
      }
      out += 'R';
      PutU64(out, uint64_t(id));
      if (kept ? !kept->present : rc == SQLITE_DONE) {
        out += '\0';
        continue;
      }
      // The stored columns as they are, checksum and all: the part is this file's bytes.
      const bool seqsNull = kept ? kept->seqsNull : sqlite3_column_type(r, 1) == SQLITE_NULL;
      const void* seqs = kept ? kept->seqs.data() : sqlite3_column_blob(r, 1);
      const int seqLength = kept ? int(kept->seqs.size()) : sqlite3_column_bytes(r, 1);
      const void* data = kept ? kept->data.data() : sqlite3_column_blob(r, 2);
      const size_t dataLength = kept ? kept->data.size() : size_t(sqlite3_column_bytes(r, 2));
      row.id = uint32_t(id);
      BlobToSeqs(seqs, seqLength, row.seqs);
      const bool sumNull = kept ? !hasSum_ : sqlite3_column_type(r, 3) == SQLITE_NULL;
      out += '\1';
      PutU64(out, kept ? uint64_t(kept->version) : uint64_t(sqlite3_column_int64(r, 0)));
      PutBytes(out, seqsNull || !seqs ? "" : seqs, seqsNull || !seqs ? 0 : size_t(seqLength));
      out += char(seqsNull ? 1 : 0);
      PutBytes(out, data ? data : "", data ? dataLength : 0);
      out += char(sumNull ? 1 : 0);
      PutU64(out, sumNull ? 0 : kept ? uint64_t(kept->sum) : uint64_t(sqlite3_column_int64(r, 3)));
      // the record's bytes as the statement holds them (valid until its reset)
      static const uint8_t kNone = 0;
      const uint8_t* bytes = data ? static_cast<const uint8_t*>(data) : &kNone;
      for (size_t k = 0; k < spec_.keys.size(); ++k) {
        const KeyDef& key = spec_.keys[k];
        if (IsExcludedNull(key, bytes, dataLength)) continue;
        probe.key = int(k);
        NormalizeRecordKey(key, bytes, dataLength, spec_.acs, probe.nk);
        probe.seq = key.Duplicates() ? row.Seq(k) : 0;
        if (!removed.empty())
          if (const auto it = removed.find(&probe); it != removed.end()) it->second = true;
        putEntry(k, probe.nk, probe.seq, true, id);
      }
    }
    for (const auto& [gone, covered] : removed) {
      if (covered) continue;
      sqlite3_stmt* q = Prepared(entryAt_[size_t(gone->key)], [&] { return "SELECT id FROM " + KeyTable(gone->key) + " WHERE nk=?1 AND seq=?2"; });
      if (!q) return 2;
      TResetBound reset{q};
      BindBlob(q, 1, gone->nk);
      sqlite3_bind_int64(q, 2, gone->seq);
      const int rc = sqlite3_step(q);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return MapSqlite(rc);
      putEntry(size_t(gone->key), gone->nk, gone->seq, rc == SQLITE_ROW, rc == SQLITE_ROW ? sqlite3_column_int64(q, 0) : 0);
    }
    for (const char* name : {"seq"}) {
      std::string v;
      if (MetaValue(name, v) != 0) return 2;
      out += 'M';
      PutText(out, name);
      PutText(out, v);
    }
    sqlite3_stmt* q = Prepared(maxId_, "SELECT seq FROM sqlite_sequence WHERE name='rec'");
    if (!q) return 2;
    TReset reset{q};
    out += 'Q';
    PutU64(out, sqlite3_step(q) == SQLITE_ROW ? uint64_t(sqlite3_column_int64(q, 0)) : 0);
    return 0;
  }

  // Whether this write is kept for the commit record: from the first write of the transaction
  // that finds another file of this process written in a client transaction beside this one,
  // every later write of it here is (the writes before were not: the commit reads those back).
  // A transaction over one file alone keeps nothing; over several it keeps at least each
  // record's last write after the second file's first.
  bool Keeps() {
    if (!keeping_ && inTxn_ && txnStarted_ && gFilesWriting.load(std::memory_order_relaxed) > 1) keeping_ = true;
    return keeping_;
  }
  void Keep(int64_t id, int64_t version, const std::string* seqs, const std::string& data, int64_t sum) {
    TKept& k = kept_[id];
    k.present = true;
    k.version = version;
    k.seqsNull = !seqs;
    if (seqs) k.seqs = *seqs;
    else k.seqs.clear();
    k.data = data;
    k.sum = sum;
  }
  void CountWriting(bool on) {
    if (on == writingCounted_) return;
    writingCounted_ = on;
    gFilesWriting.fetch_add(on ? 1 : -1, std::memory_order_relaxed);
  }

  // How much the transaction wrote here: the file with the most decides, so that its part
  // needs no commit record.
  size_t Weight() const { return touchedIds_.size(); }

  // Before the deciding file decides (under this file's write lock): the pointer file names
  // the deciding file (on the disk before the decision), and the hint carries this file's
  // next ordinal, so that whoever next takes the write lock looks for the decision. 0 with
  // the ordinal and the file's id; 18 or 2.
  int PrepareRecord(const std::string& deciderAbs, uint64_t& ord, std::string& fileId) {
    preparedMarkKnown_ = false;
    int status = OpenPointer();
    if (status == 0) {
      const std::string name = DeciderName(absPath_, deciderAbs);
      if (std::find(pointer_.deciders.begin(), pointer_.deciders.end(), name) == pointer_.deciders.end())
        status = AppendDecider(slotFd_, pointer_, name);
    }
    if (status == 0) status = LogOnDisk();
    if (status == 0) status = MetaOrdinal(ord);
    ++ord;
    if (status == 0 && !WriteHint(slotFd_, ord)) status = 2;
    fileId = pointer_.id;
    return status;
  }

  // The decision will hold this file's part as the transaction leaves it, which builds on
  // what the file held before: that must be on the disk before the decision is, or a power cut
  // could keep the part and lose a commit under it (another process's write, a write of one
  // file). Synced unless the mark says so already. Under the write lock.
  int LogOnDisk() {
    TLogMark mark;
    std::array<unsigned char, 8> salts;
    uint32_t frames = 0;
    preparedMarkKnown_ = false;
    if (MarkCovers(mark, salts, frames)) {
      preparedMark_ = mark;
      preparedMarkKnown_ = true;
      return 0;
    }
    if (SyncLog() != 0) return 2;
    if (LogHeader(salts, frames)) {
      preparedMark_ = {BootId(), salts, frames};
      preparedMarkKnown_ = WriteMark(slotFd_, preparedMark_);
    }
    return 0;
  }

  // Whether the mark covers every commit in the log (this boot, this generation, up to its end).
  bool MarkCovers(TLogMark& mark, std::array<unsigned char, 8>& salts, uint32_t& frames) {
    const TBootId boot = BootId();
    return slotFd_ >= 0 && boot != TBootId{} && ReadMark(slotFd_, mark) && mark.boot == boot &&
           LogHeader(salts, frames) && mark.salts == salts && mark.frame >= frames;
  }

  // The log's salts and its committed frames, from the wal-index header (stable under the
  // write lock).
  bool LogHeader(std::array<unsigned char, 8>& salts, uint32_t& frames) const {
    if (!walFile_) return false;
    volatile void* region = nullptr;
    if (walFile_->pMethods->xShmMap(walFile_, 0, 32768, 0, &region) != SQLITE_OK || !region) return false;
    const volatile uint8_t* b = static_cast<const volatile uint8_t*>(region);
    if (b[12] == 0) return false;
    uint8_t f[4];
    for (int i = 0; i < 4; ++i) f[i] = b[16 + i];
    std::memcpy(&frames, f, 4);
    for (size_t i = 0; i < salts.size(); ++i) salts[i] = b[32 + i];
    return true;
  }

  // After each commit of this connection: its end in the log (exact, unlike the header read
  // later), and the automatic checkpoint the hook replaces.
  static int AfterCommit(void* self, sqlite3* db, const char* name, int frames) {
    static_cast<TSqliteFile*>(self)->lastCommitFrames_ = frames;
    if (frames >= kAutoCheckpointFrames) sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
  }

  // The pointer file, made (or made over a settled record of the earlier forms) when it holds
  // none. Under the write lock.
  int OpenPointer() {
    if (pointerLoaded_) return 0;
    if (slotFd_ < 0) {
      const std::string path = RecordPath(path_);
      slotFd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (slotFd_ < 0) return 2;
    }
    int found = ReadPointer(slotFd_, pointer_);
    if (found == 0) {
      if (const int status = MakePointer(slotFd_, path_); status != 0) return status;
      found = ReadPointer(slotFd_, pointer_);
    }
    if (found != 1) return 2;
    pointerLoaded_ = true;
    return 0;
  }

  const std::string& AbsPath() const { return absPath_; }

  // The record file's lock (see WaitSlotLock), taken once per holder.
  int LockSlot() {
    if (slotLocked_) return 0;
    const int status = WaitSlotLock(slotFd_);
    slotLocked_ = status == 0;
    return status;
  }
  void UnlockSlot() {
    if (!slotLocked_) return;
    TrySlotLock(slotFd_, F_UNLCK);
    slotLocked_ = false;
  }

  // The deciding file's commit: the transaction's part here and its decision (the other
  // files' parts) in one SQLite commit, then synced, before any other file commits its part.
  // A decision goes into a row of this connection's own that an earlier decision left free
  // (one whose transaction completed and whose other files' logs are synced since): the row is
  // written over in its place, so that the commit changes neither the meta table's key index
  // nor its layout, and no batch of rows is ever deleted. Once the completed decisions make a
  // batch and none is free, the other files' logs are synced and their rows become free.
  // 0 when committed (synced false when the sync failed: the transaction is decided all the
  // same, and the other files wait for no sync).
  int CommitDecision(const std::string& decision, bool& synced) {
    synced = false;
    if (freeDecisions_.empty() && completed_.size() >= kDropBatch) FreeCompleted();
    const bool reused = !freeDecisions_.empty();
    std::string key;
    int status = 0;
    if (reused) {
      key = std::move(freeDecisions_.back());
      freeDecisions_.pop_back();
      status = UpdateMeta(key, decision);
    } else {
      if (decisionToken_.empty()) decisionToken_ = NewTransactionId();
      key = kDecisionPrefix + decisionToken_ + "/" + std::to_string(decisionRows_++);
      status = SetMeta(key.c_str(), decision);
    }
    if (status == 0) status = MapSqlite(Run(commit_, "COMMIT"));
    if (status == 0) {
      decidedKey_ = std::move(key);
      synced = SyncLog() == 0;
    } else {
      Exec(db_, "ROLLBACK");
      if (reused) freeDecisions_.push_back(std::move(key));  // still free: its old decision is done
    }
    ResetTransaction(status == 0);
    return status;
  }

  // The completed decisions' rows become free once the logs of the files they served are
  // synced (what the rows held is then on the disk in those files); else they stay as they are.
  bool FreeCompleted() {
    std::set<std::string> logs;
    for (const TCompleted& c : completed_) logs.insert(c.logs.begin(), c.logs.end());
    bool allSynced = true;
    for (const std::string& log : logs) allSynced = SyncFileByPath(log) == 0 && allSynced;
    if (!allSynced) return false;
    for (TCompleted& c : completed_) freeDecisions_.push_back(std::move(c.key));
    completed_.clear();
    return true;
  }

  // A meta value written over in its row (the row's key and place stay); inserted when the row
  // is gone.
  int UpdateMeta(const std::string& key, const std::string& value) {
    sqlite3_stmt* s = Prepared(updateMeta_, "UPDATE meta SET v=?2 WHERE k=?1");
    if (!s) return 2;
    int status = 0;
    {
      TResetBound reset{s};
      sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 2, value.data(), int(value.size()), SQLITE_STATIC);
      status = MapSqlite(sqlite3_step(s));
    }
    if (status == 0 && sqlite3_changes(db_) == 0) status = SetMeta(key.c_str(), value);
    return status;
  }

  // The commit of a file whose part the decision holds: its ordinal marks the part as done.
  // Not synced: the decision stays in the deciding file until this log is synced.
  int CommitRecorded(uint64_t ord) {
    TLogMark mark;
    std::array<unsigned char, 8> salts, after;
    uint32_t frames = 0;
    // the part's frames are held by the synced decision: a mark that covered the log before
    // covers them too. Under the write lock since PrepareRecord nothing came into the log, so
    // what that found (or wrote) still holds; a mark written meanwhile by a committer that let
    // go of the lock before us names an end before ours, which only keeps less covered.
    bool covered = preparedMarkKnown_;
    if (covered) {
      mark = preparedMark_;
      salts = mark.salts;
    } else {
      covered = MarkCovers(mark, salts, frames);
    }
    preparedMarkKnown_ = false;
    lastCommitFrames_ = 0;
    // In the row that holds it (the first part inserts it): an update of the value alone leaves
    // the meta table's key index as it is, one page fewer in the commit than a replacement.
    int status = UpdateMeta("ord", std::to_string(ord));
    if (status == 0) status = MapSqlite(Run(commit_, "COMMIT"));
    if (status == 0) {
      if (covered && lastCommitFrames_ > 0 && LogHeader(after, frames) && after == salts) {
        mark.frame = uint64_t(lastCommitFrames_);
        WriteMark(slotFd_, mark);
      }
      knownDone_ = std::max(knownDone_, ord);
    } else {
      Exec(db_, "ROLLBACK");  // the hint stays for RecoverNow
    }
    ResetTransaction(status == 0);
    return status;
  }

  // The decision just committed, once every file committed its part: its row becomes free once
  // the logs of the files it served are synced.
  void NoteCompleted(std::vector<std::string> logs) { completed_.push_back({std::move(decidedKey_), std::move(logs)}); }

  // At the close: the rows of the completed decisions go now when the file can be written at
  // once (with the free ones). A decision left behind is only space: every file it served has
  // taken its ordinal.
  void DropCompleted() {
    if (completed_.empty() && freeDecisions_.empty()) return;
    if (!FreeCompleted()) return;
    EndRead();
    sqlite3_busy_timeout(db_, 0);
    int rc = Exec(db_, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
      for (size_t i = 0; i < freeDecisions_.size() && rc == SQLITE_OK; ++i)
        if (DeleteMeta(freeDecisions_[i]) != 0) rc = SQLITE_ERROR;
      rc = rc == SQLITE_OK ? Exec(db_, "COMMIT") : rc;
      if (rc != SQLITE_OK) Exec(db_, "ROLLBACK");
    }
    // a parked connection may be taken again: its writes wait for the lock as before
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    freeDecisions_.clear();
  }

  // Whether this file's commit record may still be owed to the file. Under the write lock the
  // answer holds; without it, it says whether taking the lock is worth it.
  bool RecordPending() {
    if (slotFd_ < 0) {
      const std::string path = RecordPath(path_);
      if (access(path.c_str(), F_OK) != 0) return false;
      slotFd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (slotFd_ < 0) slotFd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (slotFd_ < 0) return true;  // recovery reports it
    }
    unsigned char h[kSlotHeader + 8];
    if (!PreadAll(slotFd_, reinterpret_cast<char*>(h), sizeof h, 0)) return OldRecordHere();
    if (std::memcmp(h, kPointerMagic, sizeof kPointerMagic) == 0) return HintPending(h);
    if (std::memcmp(h, kSlotMagic, sizeof kSlotMagic) != 0) return OldRecordHere();
    const uint64_t ord = GetU64(h + 16);
    if (ord == settledOrd_) return false;
    uint64_t done = 0;
    if (MetaOrdinal(done) != 0) return true;
    if (ord > done) return true;
    settledOrd_ = ord;  // the file's ordinal only grows: this record stays done
    return false;
  }

  // A pointer file's hint: an ordinal handed out that the file has not taken, or a hint of
  // another boot (a power cut may have taken both the file's last commits and the hint), sends
  // the next writer to the deciding files.
  bool HintPending(const unsigned char* h) {
    const TBootId boot = BootId();
    if (std::memcmp(h + kPointerHint + 8, boot.data(), boot.size()) != 0 || boot == TBootId{}) return true;
    const uint64_t hint = GetU64(h + kPointerHint);
    if (hint <= knownDone_) return false;
    uint64_t done = 0;
    if (MetaOrdinal(done) != 0) return true;
    knownDone_ = std::max(knownDone_, done);  // the file's ordinal only grows
    return hint > done;
  }

  bool PointerHere() {
    char h[sizeof kPointerMagic];
    return slotFd_ >= 0 && PreadAll(slotFd_, h, sizeof h, 0) && std::memcmp(h, kPointerMagic, sizeof h) == 0;
  }

  // Takes, in ordinal order, every part the deciding files named by the pointer file hold for
  // this file above its ordinal; then the hint says this boot and the ordinal reached. Holds
  // the write lock; ends the write transaction.
  int RecoverPointerLocked() {
    int status = ReadPointer(slotFd_, pointer_) == 1 ? 0 : 2;
    pointerLoaded_ = status == 0;
    uint64_t done = 0;
    if (status == 0) status = MetaOrdinal(done);
    std::vector<TOwed> owed;
    for (size_t i = 0; status == 0 && i < pointer_.deciders.size(); ++i)
      status = OwedFrom(DeciderPath(absPath_, pointer_.deciders[i]), pointer_.id, done, owed);
    std::stable_sort(owed.begin(), owed.end(), [](const TOwed& x, const TOwed& y) { return x.ord < y.ord; });
    for (size_t i = 0; status == 0 && i < owed.size(); ++i) {
      status = ApplyChanges(owed[i].changes);
      done = std::max(done, owed[i].ord);
    }
    if (status == 0 && !owed.empty()) status = SetMeta("ord", std::to_string(done));
    if (status != 0) {
      Exec(db_, "ROLLBACK");
      return status;
    }
    status = owed.empty() ? MapSqlite(Exec(db_, "COMMIT")) : CommitSynced();
    if (status != 0) {
      Exec(db_, "ROLLBACK");
      return status;
    }
    if (!owed.empty()) countValid_ = false;
    knownDone_ = std::max(knownDone_, done);
    WriteHint(slotFd_, done);
    return 0;
  }

  // A record of the earlier form (a file per transaction, with a decision file).
  bool OldRecordHere() {
    char h[16];
    if (slotFd_ < 0 || !PreadAll(slotFd_, h, sizeof h, 0) || GetU64(reinterpret_cast<unsigned char*>(h)) != 8 ||
        std::memcmp(h + 8, kRecordMagic, 8) != 0)
      return false;
    TCommitRecord r;
    return ReadCommitRecord(RecordPath(path_), r);
  }

  // Completes this file's commit record if it is still owed. Holds the write lock; ends the
  // write transaction.
  int RecoverLocked() {
    if (OldRecordHere()) return RecoverOldLocked();
    if (PointerHere()) return RecoverPointerLocked();
    struct TUnlock {
      TSqliteFile* f;
      ~TUnlock() { f->UnlockSlot(); }
    } unlock{this};
    TSlotRecord r;
    int status = slotFd_ >= 0 ? LockSlot() : 0;
    const int found = status == 0 && slotFd_ >= 0 ? ReadSlot(slotFd_, r) : 0;
    if (found == 2) status = 2;
    uint64_t done = 0;
    if (status == 0) status = MetaOrdinal(done);
    bool settle = false, applied = false;
    if (status == 0 && found == 1 && r.ord > done) {
      bool decided = false;
      status = Decided(r.decider, r.id, decided);
      // the decision on the disk before the file takes its part: no power cut takes it after
      if (status == 0 && decided) status = SyncFileByPath(r.decider + "-wal");
      if (status == 0 && decided) status = ApplyChanges(r.changes);
      if (status == 0) status = SetMeta("ord", std::to_string(r.ord));
      settle = status == 0;
      applied = decided;
    }
    if (status != 0) {
      Exec(db_, "ROLLBACK");
      return status;
    }
    if (!settle) return MapSqlite(Exec(db_, "COMMIT"));
    status = CommitSynced();
    if (status != 0) {
      Exec(db_, "ROLLBACK");
      return status;
    }
    if (applied) countValid_ = false;
    settledOrd_ = r.ord;
    return 0;
  }

  // A record of the earlier form: applied when its decision exists and the file does not
  // carry the id yet, dropped otherwise; then the record file goes, and the decision with the
  // last of its records.
  int RecoverOldLocked() {
    const std::string recordPath = RecordPath(path_);
    TCommitRecord r;
    bool decided = false;
    int status = 0;
    bool applied = false;
    if (ReadCommitRecord(recordPath, r)) {
      std::vector<std::string> files;
      decided = ReadDecision(r.decision, r.id, files);
      std::string done;
      if (decided && MetaValue("txn", done) == 0 && done != r.id) {
        status = ApplyChanges(r.changes);
        if (status == 0) status = SetMeta("txn", r.id);
        applied = status == 0;
      }
    }
    if (status != 0) {
      Exec(db_, "ROLLBACK");
      return status;
    }
    if (applied) {
      status = CommitSynced();
      if (status != 0) {
        Exec(db_, "ROLLBACK");
        return status;
      }
      countValid_ = false;
    } else {
      Exec(db_, "COMMIT");
    }
    if (slotFd_ >= 0) close(slotFd_);
    slotFd_ = -1;
    unlink(recordPath.c_str());
    SyncDir(DirOf(path_));
    if (decided) DropDecisionWhenDone(r.decision, r.id);
    return 0;
  }

  int RecoverNow() {
    EndRead();
    const int rc = Exec(db_, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return MapSqlite(rc);
    return RecoverLocked();
  }

  // At open: a commit record still owed to this file is completed at once when the file can
  // be written soon; otherwise its next write does it.
  void RecoverAtOpen() {
    EndRead();
    if (!RecordPending()) return;
    sqlite3_busy_timeout(db_, kRecoveryAtOpenWaitMs);
    const int rc = Exec(db_, "BEGIN IMMEDIATE");
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (rc != SQLITE_OK) return;
    RecoverLocked();
  }

  int WriteEnd(bool commit) override {
    int status = 0;
    writeSnapshot_ = 0;
    // Inside a client transaction there is nothing to end: a write that failed took back what
    // it changed.
    if (!inTxn_ && commit) {
      const int rc = Run(commit_, "COMMIT");
      if (rc != SQLITE_OK) {
        Run(rollback_, "ROLLBACK");
        status = MapSqlite(rc);
      }
    } else if (!inTxn_) {
      Run(rollback_, "ROLLBACK");
    }
    if (commit && status == 0 && countValid_) count_value_ = uint64_t(int64_t(count_value_) + pendingCount_);
    pendingCount_ = 0;
    return status;
  }

  // Inside a client transaction a write unit that fails after this leaves the counter raised:
  // the numbers only order the duplicates, so one left out changes no order.
  // One statement draws: it raises the stored counter and hands back its new value. Under the
  // client transaction's write lock nobody else draws from the counter until the transaction
  // ends, so a draw there takes a block of numbers at once and hands them out from memory;
  // the numbers stay unique and growing (the next writer starts above the block, and a
  // transaction that does not commit takes its block back with the rest), and the numbers of
  // a block left unused are only a gap.
  int NextSeq(int64_t& seq) override {
    if (seqKnown_ && nextSeq_ < seqEnd_ && WriteLocked()) {
      seq = nextSeq_++;
      return 0;
    }
    seqKnown_ = false;
    sqlite3_stmt* s = Prepared(drawSeq_, "UPDATE meta SET v=max(CAST(v AS INTEGER),?1)+?2 WHERE k='seq' RETURNING v");
    if (!s) return 2;
    const bool locked = WriteLocked();
    const int64_t count = locked ? kSeqBlock : 1;
    TResetBound reset{s};
    sqlite3_bind_int64(s, 1, kFirstChangedSeq);
    sqlite3_bind_int64(s, 2, count);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? 2 : MapSqlite(rc);  // (no counter: not a file of this engine)
    const int64_t end = sqlite3_column_int64(s, 0);
    seq = end - count;
    nextSeq_ = seq + 1;
    seqEnd_ = end;
    seqKnown_ = locked;
    return 0;
  }

  int Insert(TRow& row, const std::vector<const TEntry*>& entries) override {
    // A new record takes its id as sequence number in every key (seqs empty): its statement
    // writes the empty column itself and binds only what changes from record to record.
    const bool ownSeqs = row.seqs.empty();
    sqlite3_stmt* s = ownSeqs ? Prepared(insertNewRec_, hasSum_ ? "INSERT INTO rec(ver,seqs,data,sum) VALUES(0,NULL,?2,?3)"
                                                                : "INSERT INTO rec(ver,seqs,data) VALUES(0,NULL,?2)")
                              : Prepared(insertRec_, hasSum_ ? "INSERT INTO rec(ver,seqs,data,sum) VALUES(0,?1,?2,?3)"
                                                             : "INSERT INTO rec(ver,seqs,data) VALUES(0,?1,?2)");
    if (!s) return 2;
    // Inside a client transaction, a failure after the record was written
    // is taken back here.
    const bool byHand = inTxn_;
    int64_t sum = 0;
    {
      TResetBound reset{s};
      if (ownSeqs) {
        seqBlob_.clear();
      } else {
        SeqsToBlobInto(row.seqs, seqBlob_);
        BindBlob(s, 1, seqBlob_);
      }
      BindBlob(s, 2, row.data);
      if (hasSum_) sqlite3_bind_int64(s, 3, sum = RecordSum(0, seqBlob_.data(), seqBlob_.size(), row.data.data(), row.data.size()));
      const int rc = sqlite3_step(s);
      if (rc != SQLITE_DONE) return MapSqlite(rc);
    }
    const int64_t id = sqlite3_last_insert_rowid(db_);
    if (id > int64_t(0xFFFFFFFFu)) {  // positions are 32-bit
      if (byHand) UndoInsert(id, entries, 0);
      return 18;
    }
    row.id = uint32_t(id);
    row.version = 0;
    if (inTxn_) touchedIds_.push_back(id);
    for (size_t k = 0; k < entries.size(); ++k) {
      if (!entries[k]) continue;
      const int status = InsertNewEntry(int(k), *entries[k], id);
      if (status != 0) {
        if (byHand) UndoInsert(id, entries, k);
        return status;
      }
    }
    if (Keeps()) Keep(id, 0, row.seqs.empty() ? nullptr : &seqBlob_, row.data, sum);
    pendingCount_ += 1;
    return 0;
  }

  int Update(const TRow& row, const std::vector<const TEntry*>& oldEntries,
             const std::vector<const TEntry*>& newEntries) override {
    // Inside a client transaction an update, like an insert and a delete, needs no savepoint:
    // when it fails part way (a duplicate in a later key) the entries it changed go back.
    const bool byHand = inTxn_;
    if (byHand) {
      removedEntries_.assign(oldEntries.size(), 0);
      addedEntries_.assign(newEntries.size(), 0);
    }
    auto fail = [&](int status) {
      if (byHand) UndoEntryChanges(row.id, oldEntries, newEntries);
      return status;
    };
    for (size_t k = 0; k < oldEntries.size(); ++k) {
      if (!oldEntries[k]) continue;
      const int status = DeleteEntry(int(k), *oldEntries[k]);
      if (status != 0) return fail(status);
      if (byHand) removedEntries_[k] = sqlite3_changes(db_) == 1;
    }
    for (size_t k = 0; k < newEntries.size(); ++k) {
      if (!newEntries[k]) continue;
      const int status = InsertEntry(int(k), newEntries[k]->nk, newEntries[k]->seq, row.id);
      if (status != 0) return fail(status);
      if (byHand) addedEntries_[k] = 1;
    }
    sqlite3_stmt* s = Prepared(updateRec_, hasSum_ ? "UPDATE rec SET ver=?1,seqs=?2,data=?3,sum=?5 WHERE id=?4"
                                                   : "UPDATE rec SET ver=?1,seqs=?2,data=?3 WHERE id=?4");
    if (!s) return fail(2);
    TResetBound reset{s};
    sqlite3_bind_int64(s, 1, row.version);
    bool allDefault = true;
    for (size_t k = 0; k < row.seqs.size(); ++k) allDefault = allDefault && (row.seqs[k] == 0 || row.seqs[k] == row.id);
    if (allDefault) {
      seqBlob_.clear();
      sqlite3_bind_null(s, 2);
    } else {
      SeqsToBlobInto(row.seqs, seqBlob_);
      BindBlob(s, 2, seqBlob_);
    }
    BindBlob(s, 3, row.data);
    sqlite3_bind_int64(s, 4, row.id);
    const int64_t sum = hasSum_ ? RecordSum(row.version, seqBlob_.data(), seqBlob_.size(), row.data.data(), row.data.size()) : 0;
    if (hasSum_) sqlite3_bind_int64(s, 5, sum);
    if (inTxn_) touchedIds_.push_back(row.id);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) return fail(MapSqlite(rc));
    if (sqlite3_changes(db_) != 1) return fail(80);
    if (Keeps()) Keep(row.id, row.version, allDefault ? nullptr : &seqBlob_, row.data, sum);
    return 0;
  }

  int Delete(uint32_t id, const std::vector<const TEntry*>& entries) override {
    // Inside a client transaction a delete, like an insert, needs no savepoint: when it fails
    // part way the entries it removed go back.
    const bool byHand = inTxn_;
    if (byHand) removedEntries_.assign(entries.size(), 0);
    auto fail = [&](int status) {
      if (byHand) RestoreEntries(id, entries);
      return status;
    };
    for (size_t k = 0; k < entries.size(); ++k) {
      if (!entries[k]) continue;
      const int status = DeleteEntry(int(k), *entries[k]);
      if (status != 0) return fail(status);
      if (byHand) removedEntries_[k] = sqlite3_changes(db_) == 1;
    }
    sqlite3_stmt* s = Prepared(deleteRec_, "DELETE FROM rec WHERE id=?1");
    if (!s) return fail(2);
    TResetBound reset{s};
    sqlite3_bind_int64(s, 1, id);
    if (inTxn_) touchedIds_.push_back(id);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) return fail(MapSqlite(rc));
    if (sqlite3_changes(db_) != 1) return fail(80);
    if (Keeps()) kept_[id].present = false;
    pendingCount_ -= 1;
    return 0;
  }

  // A snapshot held stays for the first write (BeginWrite), which takes the write lock from it
  // while it is the newest state.
  int TransactionBegin() override {
    inTxn_ = true;
    txnStarted_ = false;
    return 0;
  }

  // Commits or rolls back this file's part alone.
  int TransactionEnd(bool commit) {
    int status = 0;
    if (txnStarted_) {
      if (commit) {
        const int rc = Run(commit_, "COMMIT");
        if (rc != SQLITE_OK) {
          Exec(db_, "ROLLBACK");
          status = MapSqlite(rc);
        }
      } else {
        Exec(db_, "ROLLBACK");
      }
    }
    ResetTransaction(commit && status == 0);
    return status;
  }

  bool InTransaction() const override { return inTxn_; }
  // (not when SQLite ended the transaction on a failure: the write lock went with it)
  bool WriteLocked() const override { return txnStarted_ && InSqliteTransaction(); }

  // Gives every record written before records carried checksums its checksum, a batch per
  // write so that the file's other writers wait only briefly.
  int AddMissingSums(uint64_t& added) {
    added = 0;
    if (!hasSum_) return sqlite3_db_readonly(db_, "main") == 1 ? 46 : 2;
    std::string mark;
    if (MetaValue(kOldSumsKey, mark) != 0) return 2;
    if (mark.empty()) return 0;  // made with checksums: a record without one is damaged, not old
    const int64_t last = std::strtoll(mark.c_str(), nullptr, 10);
    constexpr int kBatch = 500;
    struct TOld {
      int64_t id, sum;
    };
    std::vector<TOld> batch;
    int64_t after = INT64_MIN;
    do {
      int rc = BeginWrite();
      if (rc != SQLITE_OK) return MapSqlite(rc);
      batch.clear();
      {
        TStmt select;
        rc = select.Prepare(db_, "SELECT id,ver,seqs,data FROM rec WHERE id>?1 AND id<=?3 AND sum IS NULL ORDER BY id LIMIT ?2");
        sqlite3_stmt* s = select.Get();
        if (rc == SQLITE_OK) {
          sqlite3_bind_int64(s, 1, after);
          sqlite3_bind_int(s, 2, kBatch);
          sqlite3_bind_int64(s, 3, last);
          while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const void* seqs = sqlite3_column_blob(s, 2);
            const void* data = sqlite3_column_blob(s, 3);
            batch.push_back({sqlite3_column_int64(s, 0),
                             RecordSum(sqlite3_column_int64(s, 1), seqs ? seqs : "", size_t(sqlite3_column_bytes(s, 2)),
                                       data ? data : "", size_t(sqlite3_column_bytes(s, 3)))});
          }
          if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
      }
      TStmt update;
      if (rc == SQLITE_OK) rc = update.Prepare(db_, "UPDATE rec SET sum=?1 WHERE id=?2");
      for (size_t i = 0; i < batch.size() && rc == SQLITE_OK; ++i) {
        sqlite3_stmt* u = update.Get();
        sqlite3_bind_int64(u, 1, batch[i].sum);
        sqlite3_bind_int64(u, 2, batch[i].id);
        rc = sqlite3_step(u) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
        sqlite3_reset(u);
      }
      // with the last batch the file is one made with checksums
      if (rc == SQLITE_OK && batch.size() < size_t(kBatch) && DeleteMeta(kOldSumsKey) != 0) rc = SQLITE_ERROR;
      if (rc == SQLITE_OK) rc = Exec(db_, "COMMIT");
      if (rc != SQLITE_OK) {
        Exec(db_, "ROLLBACK");
        return MapSqlite(rc);
      }
      added += batch.size();
      if (!batch.empty()) after = batch.back().id;
    } while (batch.size() == size_t(kBatch));
    return 0;
  }

  // The self-check of the file: SQLite's integrity check, every record's checksum, every key's
  // entries against the records.
  int CheckAll(std::vector<std::string>& findings) {
    constexpr size_t kMaxFindings = 200;
    size_t more = 0;
    auto add = [&](const std::string& line) {
      if (findings.size() < kMaxFindings) findings.push_back(line);
      else ++more;
    };
    auto num = [](int64_t v) { return std::to_string(v); };
    const size_t keys = spec_.keys.size();

    std::vector<std::string> messages;
    const int checked = CheckMessages(db_, "PRAGMA integrity_check(100)", messages);
    if (checked != SQLITE_OK) add(std::string("SQLite kann die Datei nicht prüfen: ") + sqlite3_errstr(checked));
    const std::vector<char> placed = PlaceDamage(db_, messages, keys);
    for (size_t k = 0; k < keys; ++k)
      if (placed[k]) add("Schlüssel " + num(int64_t(k)) + ": die Schlüsseltabelle ist beschädigt");
    for (const std::string& m : messages) add("SQLite meldet: " + m);

    // the records: their checksums, and the entry each one should have in every key
    std::string mark;
    if (MetaValue(kOldSumsKey, mark) != 0) mark.clear();
    const int64_t oldUpTo = !hasSum_ ? INT64_MAX : mark.empty() ? 0 : std::strtoll(mark.c_str(), nullptr, 10);
    struct TExpected {
      std::string nk;
      int64_t seq = 0;
      bool found = false;
    };
    std::vector<std::unordered_map<uint32_t, TExpected>> expected(keys);
    std::set<uint32_t> present, unreliable;
    {
      TStmt all;
      int rc = all.Prepare(db_, "SELECT id,ver,seqs,data," + sum_ + " FROM rec ORDER BY id");
      sqlite3_stmt* s = all.Get();
      TRow row;
      while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const int64_t id = sqlite3_column_int64(s, 0);
        if (!ValidId(id)) {
          add("Datensatz an Position " + num(id) + ": die Position ist ungültig");
          continue;
        }
        row.id = uint32_t(id);
        present.insert(row.id);
        const bool summed = ReadRowColumns(s, 1, row);
        if (!summed) {
          add("Datensatz " + num(id) + ": die Prüfsumme stimmt nicht, der Datensatz ist beschädigt");
          unreliable.insert(row.id);
          continue;
        }
        if (hasSum_ && sqlite3_column_type(s, 4) == SQLITE_NULL && id > oldUpTo) {
          add("Datensatz " + num(id) + ": die Prüfsumme fehlt, der Datensatz ist beschädigt");
          unreliable.insert(row.id);
          continue;
        }
        const uint8_t* data = reinterpret_cast<const uint8_t*>(row.data.data());
        for (size_t k = 0; k < keys; ++k) {
          const KeyDef& key = spec_.keys[k];
          if (IsExcludedNull(key, data, row.data.size())) continue;
          TExpected& e = expected[k][row.id];
          NormalizeRecordKey(key, data, row.data.size(), spec_.acs, e.nk);
          e.seq = key.Duplicates() ? row.Seq(k) : 0;
        }
      }
      if (rc != SQLITE_DONE) add("Die Datensätze sind nicht alle lesbar: " + std::string(sqlite3_errstr(rc)));
    }

    // every key: its entries in their stored order against the records
    for (size_t k = 0; k < keys; ++k) {
      const std::string which = "Schlüssel " + num(int64_t(k)) + ": ";
      TStmt entries;
      int rc = entries.Prepare(db_, "SELECT nk,seq,id FROM " + KeyTable(int(k)));
      sqlite3_stmt* s = entries.Get();
      std::string nk, lastNk;
      int64_t lastSeq = 0;
      uint64_t count = 0;
      while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const void* bytes = sqlite3_column_blob(s, 0);
        nk.assign(static_cast<const char*>(bytes ? bytes : ""), size_t(sqlite3_column_bytes(s, 0)));
        const int64_t seq = sqlite3_column_int64(s, 1);
        const int64_t id = sqlite3_column_int64(s, 2);
        const int order = nk.compare(lastNk);
        if (count++ > 0 && (order < 0 || (order == 0 && seq <= lastSeq)))
          add(which + "der Eintrag für Datensatz " + num(id) + " steht außer der Reihe");
        lastNk.swap(nk);
        lastSeq = seq;
        if (!ValidId(id) || !present.count(uint32_t(id))) {
          add(which + "ein Eintrag verweist auf den fehlenden Datensatz " + num(id));
          continue;
        }
        if (unreliable.count(uint32_t(id))) continue;
        auto it = expected[k].find(uint32_t(id));
        if (it == expected[k].end() || it->second.found || it->second.nk != lastNk || it->second.seq != seq) {
          add(which + "ein Eintrag passt nicht zu Datensatz " + num(id));
          continue;
        }
        it->second.found = true;
      }
      if (rc != SQLITE_DONE) add(which + "die Schlüsseltabelle ist nicht ganz lesbar: " + sqlite3_errstr(rc));
      if (unreliable.empty() && count != expected[k].size())
        add(which + num(int64_t(count)) + " Einträge für " + num(int64_t(expected[k].size())) + " Datensätze");
      std::vector<uint32_t> missing;
      for (const auto& [id, e] : expected[k])
        if (!e.found) missing.push_back(id);
      std::sort(missing.begin(), missing.end());
      for (uint32_t id : missing) add(which + "Datensatz " + num(id) + " fehlt in der Schlüsseltabelle");
    }
    if (more) findings.push_back("… und " + num(int64_t(more)) + " weitere Befunde");
    return 0;
  }

 private:
  // Takes back an insert of the client's transaction that failed part way, as a rollback to a
  // savepoint would: the key entries written before key failedKey, the record, and the file's
  // highest position handed out, so that the next insert gets the same position as if this one
  // had never been tried. The failed statement has already undone its own part. When SQLite
  // ended the whole transaction on the failure there is nothing left to take back.
  void UndoInsert(int64_t id, const std::vector<const TEntry*>& entries, size_t failedKey) {
    if (!InSqliteTransaction()) return;
    for (size_t k = 0; k < failedKey && k < entries.size(); ++k) {
      if (!entries[k]) continue;
      sqlite3_stmt* s = Prepared(deleteEntry_[k], [&] { return "DELETE FROM " + KeyTable(int(k)) + " WHERE nk=?1 AND seq=?2"; });
      if (!s) continue;
      TResetBound reset{s};
      BindBlob(s, 1, entries[k]->nk);
      sqlite3_bind_int64(s, 2, entries[k]->seq < 0 ? id : entries[k]->seq);
      sqlite3_step(s);
    }
    if (sqlite3_stmt* s = Prepared(deleteRec_, "DELETE FROM rec WHERE id=?1")) {
      TResetBound reset{s};
      sqlite3_bind_int64(s, 1, id);
      sqlite3_step(s);
    }
    // Positions are handed out one above the highest so far, so before this insert it was
    // one below its own; the first position of a file leaves no row behind.
    sqlite3_stmt* q = id <= 1 ? Prepared(dropSequence_, "DELETE FROM sqlite_sequence WHERE name='rec'")
                              : Prepared(lowerSequence_, "UPDATE sqlite_sequence SET seq=?1 WHERE name='rec'");
    if (q) {
      TResetBound reset{q};
      if (id > 1) sqlite3_bind_int64(q, 1, id - 1);
      sqlite3_step(q);
    }
  }

  // Puts back the key entries of record id that a failed delete removed (removedEntries_).
  void RestoreEntries(int64_t id, const std::vector<const TEntry*>& entries) {
    if (!InSqliteTransaction()) return;  // SQLite ended the transaction: nothing to put back
    for (size_t k = 0; k < entries.size() && k < removedEntries_.size(); ++k) {
      if (!entries[k] || !removedEntries_[k]) continue;
      sqlite3_stmt* s =
          Prepared(insertEntry_[k], [&] { return "INSERT INTO " + KeyTable(int(k)) + "(nk,seq,id) VALUES(?1,?2,?3)"; });
      if (!s) continue;
      TResetBound reset{s};
      BindBlob(s, 1, entries[k]->nk);
      sqlite3_bind_int64(s, 2, entries[k]->seq);
      sqlite3_bind_int64(s, 3, id);
      sqlite3_step(s);
    }
  }

  // Takes back an update of the client's transaction that failed part way: the new entries it
  // added go, the old ones it removed come back (the failed statement undid its own part).
  void UndoEntryChanges(int64_t id, const std::vector<const TEntry*>& oldEntries,
                        const std::vector<const TEntry*>& newEntries) {
    if (!InSqliteTransaction()) return;  // SQLite ended the transaction: nothing to take back
    for (size_t k = 0; k < newEntries.size() && k < addedEntries_.size(); ++k) {
      if (!newEntries[k] || !addedEntries_[k]) continue;
      sqlite3_stmt* s = Prepared(deleteEntry_[k], [&] { return "DELETE FROM " + KeyTable(int(k)) + " WHERE nk=?1 AND seq=?2"; });
      if (!s) continue;
      TResetBound reset{s};
      BindBlob(s, 1, newEntries[k]->nk);
      sqlite3_bind_int64(s, 2, newEntries[k]->seq);
      sqlite3_step(s);
    }
    RestoreEntries(id, oldEntries);
  }

  void ResetTransaction(bool committed) {
    ++ownWrites_;
    seqKnown_ = false;
    if (txnStarted_ && !committed) countValid_ = false;
    inTxn_ = false;
    txnStarted_ = false;
    touchedIds_.clear();
    removedKeyEntries_.clear();
    CountWriting(false);
    keeping_ = false;
    kept_.clear();
  }

  // BEGIN IMMEDIATE; a commit record that a dead transaction left on this file is completed
  // first, under the write lock, so that nothing is written over an unfinished transaction.
  int BeginWrite() {
    const uint64_t snapshot = readHeld_ ? snapshotSerial_ : 0;
    writeSnapshot_ = 0;
    int rc = UpgradeHeldRead() ? SQLITE_OK : SQLITE_BUSY;
    const bool upgraded = rc == SQLITE_OK;
    if (rc != SQLITE_OK) {
      EndRead();
      rc = Run(begin_, "BEGIN IMMEDIATE");
    }
    if (rc != SQLITE_OK) return rc;
    if (!RecordPending()) {
      if (upgraded) writeSnapshot_ = snapshot;
      return rc;
    }
    const int status = RecoverLocked();
    if (status != 0) return status == 18 ? SQLITE_FULL : SQLITE_IOERR;
    return Run(begin_, "BEGIN IMMEDIATE");
  }

  // A held snapshot that is still the newest state becomes the write transaction: taking
  // the log's write lock from it is what BEGIN IMMEDIATE does from that state, without ending
  // the read and beginning another (two to four lock calls on the wal-index each). SQLite
  // itself refuses the lock when a commit came after the snapshot, and does not wait for
  // another writer from a read transaction; then the caller ends the read and waits in BEGIN
  // IMMEDIATE as before.
  bool UpgradeHeldRead() {
    if (!readHeld_ || sqlite3_get_autocommit(db_) != 0 || !WalHeaderIsRead()) return false;
    EndWalks();  // no read statement stands into the write
    // Writes nothing, but opens the write transaction as every writing statement does.
    if (Run(takeWrite_, "UPDATE meta SET v=v WHERE 0") != SQLITE_OK ||
        sqlite3_txn_state(db_, "main") != SQLITE_TXN_WRITE)
      return false;
    readHeld_ = false;
    return true;
  }

  int MetaValue(const char* key, std::string& value) {
    sqlite3_stmt* s = Prepared(getMeta_, "SELECT v FROM meta WHERE k=?1");
    if (!s) return 2;
    TReset reset{s};
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    value.clear();
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      if (t) value.assign(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s, 0)));
      return 0;
    }
    return rc == SQLITE_DONE ? 0 : MapSqlite(rc);
  }

  int SetMeta(const char* key, const std::string& value) {
    sqlite3_stmt* s = Prepared(setMeta_, "INSERT OR REPLACE INTO meta(k,v) VALUES(?1,?2)");
    if (!s) return 2;
    TReset reset{s};
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, value.data(), int(value.size()), SQLITE_STATIC);
    return MapSqlite(sqlite3_step(s));
  }

  int DeleteMeta(const std::string& key) {
    sqlite3_stmt* s = Prepared(deleteMeta_, "DELETE FROM meta WHERE k=?1");
    if (!s) return 2;
    TReset reset{s};
    sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_STATIC);
    return MapSqlite(sqlite3_step(s));
  }

  // The ordinal of the last commit record done in this file (0 before the first).
  int MetaOrdinal(uint64_t& ord) {
    std::string v;
    const int status = MetaValue("ord", v);
    ord = status == 0 && !v.empty() ? std::strtoull(v.c_str(), nullptr, 10) : 0;
    return status;
  }

  // COMMIT, then the log synced, so that the commit is on the disk when this returns 0. (The
  // connection's synchronous setting cannot do it: SQLite takes a change of it only outside a
  // transaction.)
  int CommitSynced() {
    const int rc = Exec(db_, "COMMIT");
    if (rc != SQLITE_OK) return MapSqlite(rc);
    return SyncLog();
  }

  int SyncLog() {
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods)
      return log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) == SQLITE_OK ? 0 : 2;
    // No log open: the commit went to the database file itself, synced through SQLite's own
    // descriptor (closing one of ours would end this process's locks on the file).
    sqlite3_file* data = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &data) != SQLITE_OK || !data || !data->pMethods)
      return 2;
    return data->pMethods->xSync(data, SQLITE_SYNC_NORMAL) == SQLITE_OK ? 0 : 2;
  }

  // Writes the state of a commit record into the file (inside the write transaction).
  int ApplyChanges(const std::string& changes) {
    TReader in(changes);
    uint8_t tag;
    auto step = [&](sqlite3_stmt* s) { const int rc = sqlite3_step(s); sqlite3_reset(s); sqlite3_clear_bindings(s); return MapSqlite(rc); };
    while (in.Byte(tag)) {
      int status = 0;
      if (tag == 'R') {
        int64_t id;
        uint8_t present;
        if (!in.I64(id) || !in.Byte(present)) return 2;
        if (present) {
          int64_t ver, sum;
          std::string seqs, data;
          uint8_t seqsNull, sumNull;
          if (!in.I64(ver) || !in.Text(seqs) || !in.Byte(seqsNull) || !in.Text(data) || !in.Byte(sumNull) || !in.I64(sum)) return 2;
          sqlite3_stmt* s = Prepared(putRec_, hasSum_ ? "INSERT OR REPLACE INTO rec(id,ver,seqs,data,sum) VALUES(?1,?2,?3,?4,?5)"
                                                      : "INSERT OR REPLACE INTO rec(id,ver,seqs,data) VALUES(?1,?2,?3,?4)");
          if (!s) return 2;
          sqlite3_bind_int64(s, 1, id);
          sqlite3_bind_int64(s, 2, ver);
          if (seqsNull) sqlite3_bind_null(s, 3); else BindBlob(s, 3, seqs);
          BindBlob(s, 4, data);
          if (hasSum_) {
            if (sumNull) sqlite3_bind_null(s, 5); else sqlite3_bind_int64(s, 5, sum);
          }
          status = step(s);
        } else {
          sqlite3_stmt* s = Prepared(deleteRec_, "DELETE FROM rec WHERE id=?1");
          if (!s) return 2;
          sqlite3_bind_int64(s, 1, id);
          status = step(s);
        }
      } else if (tag == 'E') {
        uint64_t key;
        std::string nk;
        int64_t seq;
        uint8_t present;
        if (!in.U64(key) || key >= spec_.keys.size() || !in.Text(nk) || !in.I64(seq) || !in.Byte(present)) return 2;
        if (present) {
          int64_t id;
          if (!in.I64(id)) return 2;
          sqlite3_stmt* s = Prepared(putEntry_[size_t(key)], [&] { return "INSERT OR REPLACE INTO " + KeyTable(int(key)) + "(nk,seq,id) VALUES(?1,?2,?3)"; });
          if (!s) return 2;
          BindBlob(s, 1, nk);
          sqlite3_bind_int64(s, 2, seq);
          sqlite3_bind_int64(s, 3, id);
          status = step(s);
        } else {
          TEntry e;
          e.nk = nk;
          e.seq = seq;
          status = DeleteEntry(int(key), e);
        }
      } else if (tag == 'M') {
        std::string k, v;
        if (!in.Text(k) || !in.Text(v)) return 2;
        status = SetMeta(k.c_str(), v);
      } else if (tag == 'Q') {
        int64_t seq;
        if (!in.I64(seq)) return 2;
        const std::string sql = "UPDATE sqlite_sequence SET seq=max(seq," + std::to_string(seq) + ") WHERE name='rec'";
        status = MapSqlite(Exec(db_, sql.c_str()));
      } else {
        return 2;
      }
      if (status != 0) return status;
    }
    return 0;
  }

  sqlite3_stmt* Prepared(TStmt& slot, const char* sql) {
    if (!slot.Get() && slot.Prepare(db_, sql) != SQLITE_OK) return nullptr;
    return slot.Get();
  }
  // The statement text is made only for the first prepare: every later call of a read or write
  // finds the statement ready and builds no string.
  template <class MakeSql>
    requires std::is_invocable_r_v<std::string, MakeSql>
  sqlite3_stmt* Prepared(TStmt& slot, MakeSql&& makeSql) {
    if (!slot.Get() && slot.Prepare(db_, makeSql()) != SQLITE_OK) return nullptr;
    return slot.Get();
  }

  // A transaction-control statement, prepared once.
  int Run(TStmt& slot, const char* sql) {
    sqlite3_stmt* s = Prepared(slot, sql);
    if (!s) return Exec(db_, sql);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
  }

  int InsertEntry(int key, const std::string& nk, int64_t seq, int64_t id) {
    sqlite3_stmt* s = Prepared(insertEntry_[size_t(key)], [&] { return "INSERT INTO " + KeyTable(key) + "(nk,seq,id) VALUES(?1,?2,?3)"; });
    if (!s) return 2;
    TResetBound reset{s};
    BindBlob(s, 1, nk);
    sqlite3_bind_int64(s, 2, seq);
    sqlite3_bind_int64(s, 3, id);
    const int status = MapSqlite(sqlite3_step(s));
    return status;
  }

  // The entry of a new record (seq < 0: its id): a key without duplicates has sequence number 0
  // in every entry, one with duplicates the record's id, so the statement of each binds just
  // the key bytes and the id. Any other number goes the general way.
  int InsertNewEntry(int key, const TEntry& e, int64_t id) {
    const bool own = e.seq < 0;
    if (!own && e.seq != 0) return InsertEntry(key, e.nk, e.seq, id);
    std::vector<TStmt>& slots = own ? insertOwnSeqEntry_ : insertZeroSeqEntry_;
    sqlite3_stmt* s = Prepared(slots[size_t(key)], [&] {
      return "INSERT INTO " + KeyTable(key) + (own ? "(nk,seq,id) VALUES(?1,?2,?2)" : "(nk,seq,id) VALUES(?1,0,?2)");
    });
    if (!s) return 2;
    TResetBound reset{s};
    BindBlob(s, 1, e.nk);
    sqlite3_bind_int64(s, 2, id);
    return MapSqlite(sqlite3_step(s));
  }

  // Whether the writes note their changes for the transaction's commit record: inside the
  // client transaction's write transaction (not the completion of an earlier transaction's
  // part that its first write may run before it).
  bool Noting() const { return inTxn_ && txnStarted_; }

  int DeleteEntry(int key, const TEntry& e) {
    sqlite3_stmt* s = Prepared(deleteEntry_[size_t(key)], [&] { return "DELETE FROM " + KeyTable(key) + " WHERE nk=?1 AND seq=?2"; });
    if (!s) return 2;
    TResetBound reset{s};
    BindBlob(s, 1, e.nk);
    sqlite3_bind_int64(s, 2, e.seq);
    const int status = MapSqlite(sqlite3_step(s));
    if (status == 0 && Noting()) removedKeyEntries_.push_back({key, e.nk, e.seq});
    return status;
  }

  sqlite3* db_;
  TFileSpec spec_;
  std::string path_;
  bool hasSum_;
  std::string sum_, rsum_;  // the checksum column, or NULL in a file without one
  // What the client transaction touched, in the order of the writes (repeats removed when its
  // commit record is made): cheap to note on every write, needed only across several files.
  std::vector<int64_t> touchedIds_;
  // Under the client transaction's write lock: the numbers nextSeq_ up to seqEnd_ (the stored
  // counter's value) are drawn and not yet handed out.
  bool seqKnown_ = false;
  int64_t nextSeq_ = 0, seqEnd_ = 0;
  // The key entries the writes of the client transaction removed, in the order of the writes
  // (also those of a write that failed and put them back: the commit record asks the key).
  struct TRemovedEntry {
    int key = 0;
    std::string nk;
    int64_t seq = 0;
  };
  std::vector<TRemovedEntry> removedKeyEntries_;
  // A record as the transaction's last write of it left it, kept while Keeps() holds: the
  // commit record takes it from here instead of reading it back.
  struct TKept {
    bool present = true;
    int64_t version = 0;
    bool seqsNull = true;
    std::string seqs, data;
    int64_t sum = 0;
  };
  std::unordered_map<int64_t, TKept> kept_;
  bool keeping_ = false;        // since a write that saw another file written beside this one
  bool writingCounted_ = false;  // counted in gFilesWriting
  bool inTxn_ = false;
  bool txnStarted_ = false;
  std::vector<char> removedEntries_;  // per key: the delete or update of the current write unit removed its entry
  std::vector<char> addedEntries_;    // per key: the update of the current write unit added its entry
  bool countValid_ = false;
  int64_t countDataVersion_ = 0;
  uint64_t count_value_ = 0;
  int64_t pendingCount_ = 0;
  uint64_t ownWrites_ = 0;
  // Commits of other connections seen by ChangeStamp (counted, not numbered).
  uint64_t otherChanges_ = 0;
  int64_t lastDataVersion_ = -1;
  sqlite3_file* walFile_ = nullptr;
  std::array<uint8_t, 48> walHeader_{};
  bool walHeaderKnown_ = false;
  std::string seqBlob_;
  std::vector<TStmt> keyStmts_, scanStmts_, insertEntry_, deleteEntry_, entryAt_, nthKey_, rankKey_, putEntry_;
  std::vector<TStmt> insertOwnSeqEntry_, insertZeroSeqEntry_;  // a new record's entries (InsertNewEntry)
  TStmt getMeta_, setMeta_, deleteMeta_, putRec_;
  std::vector<char> damagedKeys_;  // per key: the check at open found its index damaged
  int sessionFd_ = -1;
  int slotFd_ = -1;           // the commit record beside the file, once it exists
  bool slotLocked_ = false;
  uint64_t settledOrd_ = 0;   // the ordinal of a record found done (it stays done)
  uint64_t knownDone_ = 0;    // an ordinal this file is known to have taken
  int lastCommitFrames_ = 0;  // the log's frames after this connection's last commit
  std::string absPath_;
  TPointer pointer_;          // the pointer file's id and names, once read under the write lock
  bool pointerLoaded_ = false;
  struct TCompleted {
    std::string key;                // its row in meta
    std::vector<std::string> logs;  // of the files it served
  };
  std::vector<TCompleted> completed_;  // decisions of completed transactions still in the file
  // Rows of decisions whose transactions completed and whose other files' logs are synced
  // since: written over by the next decisions.
  std::vector<std::string> freeDecisions_;
  std::string decisionToken_;  // names this connection's decision rows
  uint64_t decisionRows_ = 0;
  std::string decidedKey_;     // the row of the decision last committed
  TStmt updateMeta_;
  // The mark as PrepareRecord found or wrote it, for the part's commit under the same lock.
  TLogMark preparedMark_;
  bool preparedMarkKnown_ = false;
  dev_t dev_ = 0;             // the file this connection opened
  ino_t ino_ = 0;
  TFileGeneration parkedState_;  // the file as it was when the connection was parked
  bool parkedKnown_ = false;
  TStmt byId_, maxId_, insertRec_, insertNewRec_, updateRec_, deleteRec_, count_, dataVersion_, drawSeq_;
  TStmt physFirst_, physLast_, physAfter_, physBefore_, physAtOrAfter_, nthPhys_, rankPhys_;
  TStmt scanPhysFwd_, scanPhysBack_, scanPhysFwdIncl_, scanPhysBackIncl_;
  TStmt begin_, commit_, rollback_, dropSequence_, lowerSequence_;
  TStmt beginRead_, endRead_, takeWrite_;
  // The read snapshot kept between reads (see HoldRead): held, the wal-index header it began
  // under, whether a read used it since the last look of the idle release.
  bool readHeld_ = false;
  std::array<uint8_t, 48> readHeader_{};
  mutable const volatile uint8_t* walRegion_ = nullptr;  // see WalIndex
  bool readUsed_ = false;
  uint64_t snapshotSerial_ = 0;  // counts the snapshots begun (see ReadSnapshot)
  uint64_t writeSnapshot_ = 0;   // the snapshot the current write unit took its write lock from, 0 none
  int liveScans_ = 0;      // scans (TSqliteScan, TWalkScan) open now
  // Per key and direction, then physical order: the walks standing in the held snapshot.
  std::vector<TWalk> walks_;
};

// Reads come straight from the mapped file (up to 256 MB of it) rather than through a read call
// per page: a 1442-byte address fills a page on its own, so a list page of them costs dozens of
// page reads, and the connection's page cache is cold after another process wrote. Writes still
// go through the log, so durability and the other processes' view are the same.
int ConfigureConnection(sqlite3* db) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  int rc = Exec(db, "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8192; PRAGMA temp_store=MEMORY; PRAGMA mmap_size=268435456");
  return rc;
}

// Files written before records carried checksums get the column when they can be written; their
// old records get a checksum when they are next written or from the self-check's pass.
bool HasSumColumn(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT sum FROM rec LIMIT 0", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_finalize(s);
    return true;
  }
  sqlite3_finalize(s);
  if (sqlite3_db_readonly(db, "main") == 1) return false;
  // The column and the mark of the records that may lack their checksum, together; another
  // process may have done it meanwhile.
  if (Exec(db, "BEGIN IMMEDIATE") == SQLITE_OK) {
    const std::string mark = std::string("INSERT OR REPLACE INTO meta(k,v) VALUES('") + kOldSumsKey +
                             "',(SELECT coalesce(max(id),0) FROM rec))";
    if (Exec(db, "ALTER TABLE rec ADD COLUMN sum INTEGER") == SQLITE_OK && Exec(db, mark.c_str()) == SQLITE_OK)
      Exec(db, "COMMIT");
    else
      Exec(db, "ROLLBACK");
  }
  if (sqlite3_prepare_v2(db, "SELECT sum FROM rec LIMIT 0", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_finalize(s);
    return true;
  }
  sqlite3_finalize(s);
  return false;
}

// Read through SQLite's own file layer: the locks of a file end for the whole process when any
// of its descriptors closes, so that one of ours, opened and closed here, would end the hold of
// every connection this process has on the file; SQLite's layer keeps its descriptor open
// until they end.
bool HasSqliteHeader(const std::string& path) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (!vfs) return false;
  sqlite3_filename name = sqlite3_create_filename(path.c_str(), "", "", 0, nullptr);
  if (!name) return false;
  std::vector<std::max_align_t> space((size_t(vfs->szOsFile) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  auto* file = reinterpret_cast<sqlite3_file*>(space.data());
  int flags = 0;
  bool ours = false;
  const int rc = vfs->xOpen(vfs, name, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
  if (rc == SQLITE_OK) {
    char header[16] = {};
    ours = file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK &&
           std::memcmp(header, "SQLite format 3", 16) == 0;
  }
  if (file->pMethods) file->pMethods->xClose(file);
  sqlite3_free_filename(name);
  return ours;
}

class TSqliteBackend : public TBackend {
 public:
  int Create(const std::string& path, const TFileSpec& spec, bool replace) override {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
      if (!replace) return 59;
      if (S_ISDIR(st.st_mode)) return 11;
    }
    const std::string temp = path + ".new" + std::to_string(getpid());
    unlink(temp.c_str());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    int status = 0;
    if (rc != SQLITE_OK) {
      status = rc == SQLITE_CANTOPEN ? 35 : MapSqlite(rc);
    } else {
      std::string sql = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                        "; BEGIN;"
                        " CREATE TABLE meta(k TEXT PRIMARY KEY, v);"
                        " CREATE TABLE rec(id INTEGER PRIMARY KEY AUTOINCREMENT, ver INTEGER NOT NULL, seqs BLOB, data BLOB NOT NULL, sum INTEGER);";
      for (size_t k = 0; k < spec.keys.size(); ++k)
        sql += " CREATE TABLE " + KeyTable(int(k)) +
               "(nk BLOB NOT NULL, seq INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(nk,seq)) WITHOUT ROWID;";
      // AUTOINCREMENT hands out one above the sequence's value.
      if (spec.firstRecordId > 1)
        sql += " INSERT INTO sqlite_sequence(name,seq) VALUES('rec'," + std::to_string(spec.firstRecordId - 1) + ");";
      sql += " INSERT INTO meta VALUES('format'," + std::to_string(kFormat) + "), ('seq'," +
             std::to_string(kFirstChangedSeq) + ");";
      rc = Exec(db, sql.c_str());
      sqlite3_stmt* s = nullptr;
      if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "INSERT INTO meta VALUES('spec',?1)", -1, &s, nullptr);
      if (rc == SQLITE_OK) {
        const std::string bytes = StoredSpecBytes(spec);
        sqlite3_bind_blob(s, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
      }
      sqlite3_finalize(s);
      if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
      if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA journal_mode=WAL");
      if (rc != SQLITE_OK) status = MapSqlite(rc);
      sqlite3_close_v2(db);
    }
    if (status == 0) {
      // A log left by the replaced file must never be applied to the new one.
      unlink((path + "-wal").c_str());
      unlink((path + "-shm").c_str());
      unlink(RecordPath(path).c_str());
      if (rename(temp.c_str(), path.c_str()) != 0) status = 2;
    }
    if (status != 0) unlink(temp.c_str());
    unlink((temp + "-journal").c_str());
    return status;
  }

  int Probe(const std::string& path) override {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 12;
    return S_ISDIR(st.st_mode) ? 11 : 0;
  }

  int RemoveFile(const std::string& path) override {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 12;
    if (S_ISDIR(st.st_mode)) return 11;
    if (unlink(path.c_str()) != 0) return errno == EACCES || errno == EPERM ? 46 : 2;
    // The companions go with it: a log left behind would be applied to the next file of the name.
    for (const char* part : {"-wal", "-shm", "-journal"}) unlink((path + part).c_str());
    unlink(RecordPath(path).c_str());
    return 0;
  }

  int RenameFile(const std::string& from, const std::string& to) override {
    struct stat st;
    if (stat(from.c_str(), &st) != 0) return 12;
    if (S_ISDIR(st.st_mode)) return 11;
    if (lstat(to.c_str(), &st) == 0) return 59;
    if (HasSqliteHeader(from)) {
      // The log into the file first: the log keeps the file's old name, and SQLite would apply
      // a log found beside the new name to whatever file bears it.
      sqlite3* db = nullptr;
      int rc = sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
      if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        // a first read takes the connection into the log; before it a checkpoint does nothing
        rc = Exec(db, "SELECT count(*) FROM sqlite_master");
      }
      if (rc == SQLITE_OK) {
        int logFrames = -1, checkpointed = -1;
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed);
        if (rc == SQLITE_OK && logFrames > 0 && checkpointed != logFrames) rc = SQLITE_BUSY;
      }
      sqlite3_close_v2(db);
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return 88;
      if (rc != SQLITE_OK) return MapSqlite(rc);
      struct stat log;
      if (stat((from + "-wal").c_str(), &log) == 0 && log.st_size > 0) return 88;
    }
    // Stale companions of the new name would be applied to the renamed file.
    for (const char* part : {"-wal", "-shm", "-journal"}) unlink((to + part).c_str());
    unlink(RecordPath(to).c_str());
    if (rename(from.c_str(), to.c_str()) != 0) return errno == EACCES || errno == EPERM ? 46 : 2;
    for (const char* part : {"-wal", "-shm", "-journal"}) unlink((from + part).c_str());
    unlink(RecordPath(from).c_str());
    return 0;
  }

  int ListFiles(const std::string& dir, std::vector<std::string>& names) override {
    names.clear();
    DIR* d = opendir(dir.c_str());
    if (!d) return errno == ENOENT ? 12 : 35;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      auto endsWith = [&name](const char* tail) {
        const size_t n = std::strlen(tail);
        return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
      };
      if (endsWith("-wal") || endsWith("-shm") || endsWith("-txn") || endsWith("-lock") || endsWith("-journal"))
        continue;
      struct stat st;
      if (stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      names.push_back(name);
    }
    closedir(d);
    return 0;
  }

  int OpenLocks(const std::string& path, bool exclusive, std::unique_ptr<TFileLocks>& locks) override {
    return OpenOfdLocks(path, exclusive, locks);
  }

  int Open(const std::string& path, bool readOnly, const std::string& /*client*/,
           std::unique_ptr<TBackendFile>& file) override {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 12;
    if (S_ISDIR(st.st_mode)) return 11;
    if (!HasSqliteHeader(path)) return access(path.c_str(), R_OK) == 0 ? 30 : 46;
    // Alone with the file and a log beside it: the last connection ended without closing it
    // (SQLite removes the log when the last one closes), so the file is checked once.
    int session = open(LockFilePath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (session < 0) session = open(LockFilePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    const bool alone = session >= 0 && SessionLock(session, F_WRLCK);
    const bool unclean = alone && access((path + "-wal").c_str(), F_OK) == 0;
    std::unique_ptr<TSqliteFile> opened;
    const int status = OpenChecked(path, readOnly, unclean, opened);
    if (session >= 0) {
      // shared from here on; another connection's exclusive hold ends once it has checked
      bool held = alone && SessionLock(session, F_RDLCK);
      for (int waited = 0; !held && waited < kSessionWaitMs; waited += 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        held = SessionLock(session, F_RDLCK);
      }
      if (opened) {
        opened->KeepSession(session);
      } else {
        close(session);
      }
    }
    if (status == 0) file = std::move(opened);
    return status;
  }

  int EndTransaction(const std::vector<TBackendFile*>& files, bool commit) override {
    std::vector<TSqliteFile*> written;
    for (TBackendFile* f : files) {
      auto* file = static_cast<TSqliteFile*>(f);
      if (file->Started()) written.push_back(file);
    }
    if (!commit || written.size() <= 1) {
      int status = 0;
      // after a failed commit the others are rolled back
      for (TBackendFile* f : files) {
        const int s = static_cast<TSqliteFile*>(f)->TransactionEnd(commit && status == 0);
        if (status == 0 && s != 0) status = s;
      }
      return status;
    }
    // The file with the most changes decides; among equals the last by name.
    TSqliteFile* decider = *std::max_element(written.begin(), written.end(), [](TSqliteFile* a, TSqliteFile* b) {
      return a->Weight() != b->Weight() ? a->Weight() < b->Weight() : a->Path() < b->Path();
    });
    int step = 0;
    int status = 0;
    std::vector<std::pair<TSqliteFile*, uint64_t>> recorded;
    std::string fileId;
    std::string decision(kDecisionMagic3, sizeof kDecisionMagic3);
    for (TSqliteFile* f : written) {
      if (f == decider) continue;
      uint64_t ord = 0;
      status = f->PrepareRecord(decider->AbsPath(), ord, fileId);
      if (status != 0) break;
      PutText(decision, fileId);
      PutU64(decision, ord);
      // the part goes into the decision as it is read, its length set after it
      const size_t lengthAt = decision.size();
      PutU64(decision, 0);
      status = f->CaptureChanges(decision);
      if (status != 0) break;
      StoreU64(decision.data() + lengthAt, decision.size() - lengthAt - 8);
      recorded.emplace_back(f, ord);
      CommitStep(step);
    }
    bool allSynced = true;
    if (status == 0) status = decider->CommitDecision(decision, allSynced);
    if (status != 0) {  // not decided: the hints only send the files' next writers looking
      for (TBackendFile* f : files) static_cast<TSqliteFile*>(f)->TransactionEnd(false);
      return status;
    }
    CommitStep(step);
    // Decided and synced: from here on the transaction completes, now or when a file is next
    // written.
    std::vector<TSqliteFile*> failed;
    std::vector<std::string> logs;
    for (const auto& [f, ord] : recorded) {
      if (gCommitPauseUs.load() > 0) std::this_thread::sleep_for(std::chrono::microseconds(gCommitPauseUs.load()));
      if (f->CommitRecorded(ord) != 0) failed.push_back(f);  // RecoverNow takes the part from the decision
      logs.push_back(f->AbsPath() + "-wal");
      CommitStep(step);
    }
    for (TBackendFile* f : files) {
      auto* file = static_cast<TSqliteFile*>(f);
      if (!file->Started() && std::find(written.begin(), written.end(), file) == written.end()) file->TransactionEnd(true);
    }
    for (TSqliteFile* f : failed) {
      const int s = f->RecoverNow();
      if (status == 0 && s != 0) status = s;
    }
    if (status == 0 && !allSynced) status = 2;  // committed, but maybe not on the disk
    if (status != 0) return status;  // the decision stays for the parts still owed
    decider->NoteCompleted(std::move(logs));
    CommitStep(step);
    return 0;
  }

 private:
  static int OpenChecked(const std::string& path, bool readOnly, bool check, std::unique_ptr<TSqliteFile>& file) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, LogWriteVfs());
    if (rc != SQLITE_OK && readOnly) {
      sqlite3_close_v2(db);
      db = nullptr;
      rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, LogWriteVfs());
    }
    if (rc != SQLITE_OK) {
      sqlite3_close_v2(db);
      return MapSqlite(rc);
    }
    ConfigureConnection(db);
    TFileSpec spec;
    const int status = ReadSpec(db, spec);
    if (status != 0) {
      sqlite3_close_v2(db);
      return status;
    }
    file = std::make_unique<TSqliteFile>(db, std::move(spec), path, HasSumColumn(db));
    file->RecoverAtOpen();
    if (check) file->CheckAtOpen();
    file->WatchChanges();
    return 0;
  }

  static int ReadSpec(sqlite3* db, TFileSpec& spec) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &s, nullptr);
    if (rc != SQLITE_OK) return rc == SQLITE_NOTADB ? 30 : MapSqlite(rc);
    rc = sqlite3_step(s);
    const bool ours = rc == SQLITE_ROW && sqlite3_column_int(s, 0) == kApplicationId;
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW) return (rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT ? 30 : MapSqlite(rc);
    if (!ours) return 30;
    rc = sqlite3_prepare_v2(db, "SELECT v FROM meta WHERE k='spec'", -1, &s, nullptr);
    if (rc != SQLITE_OK) return 30;
    int status = 30;
    if (sqlite3_step(s) == SQLITE_ROW) {
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
      const int n = sqlite3_column_bytes(s, 0);
      status = p && ParseFileSpec(p, size_t(n), spec) == 0 ? 0 : 30;
    }
    sqlite3_finalize(s);
    if (status == 0) {
      // every key table must be there
      for (size_t k = 0; k < spec.keys.size() && status == 0; ++k) {
        const std::string sql = "SELECT 1 FROM " + KeyTable(int(k)) + " LIMIT 0";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) status = 30;
        sqlite3_finalize(s);
      }
    }
    return status;
  }
};

}  // namespace

void SetCommitPauseUsForTests(int us) { gCommitPauseUs = us; }
void SetCommitStopForTests(int step) { gCommitStopStep = step; }

TBackend& SqliteBackend() {
  static TSqliteBackend backend;
  return backend;
}

int AddMissingChecksums(const std::string& path, uint64_t& added) {
  added = 0;
  std::unique_ptr<TBackendFile> file;
  int status = SqliteBackend().Open(path, false, "", file);
  if (status != 0) return status;
  // as an open of its own, so that an exclusive open elsewhere keeps the pass out
  std::unique_ptr<TFileLocks> locks;
  status = OpenOfdLocks(path, false, locks);
  if (status != 0) return status;
  return static_cast<TSqliteFile&>(*file).AddMissingSums(added);
}

int CheckDataFile(const std::string& path, std::vector<std::string>& findings) {
  findings.clear();
  std::unique_ptr<TBackendFile> file;
  const int status = SqliteBackend().Open(path, true, "", file);
  if (status != 0) return status;
  return static_cast<TSqliteFile&>(*file).CheckAll(findings);
}

}  // namespace btrv
