// The SQLite store: one database per data file. Records live in table rec (id = physical
// position, AUTOINCREMENT so that an id is never handed out twice), every key in its own
// table k<n> of (normalised key, sequence number) -> id, so that each positioning is one
// indexed step. Writes run in WAL mode with synchronous=NORMAL: a commit that returned has
// reached the log and survives the death of the process.

#include "Backend.h"
#include "FileSpec.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace btrv {
namespace {

constexpr int32_t kApplicationId = 0x53564254;  // "SVBT": a data file of this engine
constexpr int kFormat = 1;
constexpr int kBusyTimeoutMs = 10000;
constexpr int64_t kFirstChangedSeq = int64_t(1) << 32;  // above every record id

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
  sqlite3_stmt* Get() const { return stmt_; }
 private:
  sqlite3_stmt* stmt_ = nullptr;
};

struct TReset {
  sqlite3_stmt* s;
  ~TReset() { sqlite3_reset(s); sqlite3_clear_bindings(s); }
};

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void BindBlob(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_blob(s, i, v.data(), int(v.size()), SQLITE_STATIC);
}

std::string SeqsToBlob(const std::vector<int64_t>& seqs) {
  std::string out;
  for (int64_t v : seqs) {
    for (int i = 0; i < 8; ++i) out += char(uint8_t(uint64_t(v) >> (8 * i)));
  }
  return out;
}

void BlobToSeqs(const void* p, int n, std::vector<int64_t>& seqs) {
  seqs.clear();
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (int off = 0; off + 8 <= n; off += 8) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(b[off + i]) << (8 * i);
    seqs.push_back(int64_t(v));
  }
}

// Columns from index first: ver, seqs, data.
void ReadRowColumns(sqlite3_stmt* s, int first, TRow& row) {
  row.version = sqlite3_column_int64(s, first);
  BlobToSeqs(sqlite3_column_blob(s, first + 1), sqlite3_column_bytes(s, first + 1), row.seqs);
  const void* data = sqlite3_column_blob(s, first + 2);
  const int n = sqlite3_column_bytes(s, first + 2);
  row.data.assign(static_cast<const char*>(data ? data : ""), size_t(n));
}

void ReadEntryColumns(sqlite3_stmt* s, TEntry& entry, TRow& row) {
  const void* nk = sqlite3_column_blob(s, 0);
  entry.nk.assign(static_cast<const char*>(nk ? nk : ""), size_t(sqlite3_column_bytes(s, 0)));
  entry.seq = sqlite3_column_int64(s, 1);
  entry.id = uint32_t(sqlite3_column_int64(s, 2));
  row.id = entry.id;
  ReadRowColumns(s, 3, row);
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

std::string KeyTable(int key) {
  std::string name = std::to_string(key);
  name.insert(name.begin(), 'k');
  return name;
}

std::string KeySelect(int key, const char* where, bool backward, const char* tail) {
  return "SELECT k.nk,k.seq,k.id,r.ver,r.seqs,r.data FROM " + KeyTable(key) +
         " AS k CROSS JOIN rec AS r ON r.id=k.id " + where +
         (backward ? " ORDER BY k.nk DESC,k.seq DESC" : " ORDER BY k.nk,k.seq") + tail;
}

class TSqliteFile;

class TSqliteScan : public TScan {
 public:
  TSqliteScan(sqlite3_stmt* s, bool physical) : s_(s), physical_(physical) {}
  ~TSqliteScan() override { sqlite3_reset(s_); sqlite3_clear_bindings(s_); }
  int Next(TEntry& entry, TRow& row) override {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_DONE) return 9;
    if (rc != SQLITE_ROW) return MapSqlite(rc);
    if (physical_) {
      row.id = uint32_t(sqlite3_column_int64(s_, 0));
      entry = TEntry{};
      entry.id = row.id;
      ReadRowColumns(s_, 1, row);
    } else {
      ReadEntryColumns(s_, entry, row);
    }
    return 0;
  }
 private:
  sqlite3_stmt* s_;
  bool physical_;
};

class TSqliteFile : public TBackendFile {
 public:
  TSqliteFile(sqlite3* db, TFileSpec spec) : db_(db), spec_(std::move(spec)) {
    keyStmts_.resize(spec_.keys.size() * kSeekKinds);
    scanStmts_.resize(spec_.keys.size() * 4);
    insertEntry_.resize(spec_.keys.size());
    deleteEntry_.resize(spec_.keys.size());
    nthKey_.resize(spec_.keys.size());
    rankKey_.resize(spec_.keys.size());
  }
  ~TSqliteFile() override {
    if (txnStarted_) Exec(db_, "ROLLBACK");
    // The statements are finalised after this body; close_v2 waits for them.
    sqlite3_close_v2(db_);
  }

  const TFileSpec& Spec() const override { return spec_; }

  int ReadById(uint32_t id, TRow& row) override {
    sqlite3_stmt* s = Prepared(byId_, "SELECT ver,seqs,data FROM rec WHERE id=?1");
    if (!s) return 2;
    TReset reset{s};
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      row.id = id;
      ReadRowColumns(s, 0, row);
      return 0;
    }
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    // Not there: a position this file handed out once is a deleted record.
    sqlite3_stmt* m = Prepared(maxId_, "SELECT seq FROM sqlite_sequence WHERE name='rec'");
    if (!m) return 2;
    TReset resetMax{m};
    if (id != 0 && sqlite3_step(m) == SQLITE_ROW && int64_t(id) <= sqlite3_column_int64(m, 0)) return 82;
    return 43;
  }

  int SeekKey(int key, TSeek how, const TEntry& at, TEntry& hit, TRow& row) override {
    TStmt& slot = keyStmts_[size_t(key) * kSeekKinds + size_t(how)];
    sqlite3_stmt* s = Prepared(slot, KeySelect(key, KeyWhere(how), Backward(how), " LIMIT 1"));
    if (!s) return 2;
    TReset reset{s};
    if (how != TSeek::First && how != TSeek::Last) BindBlob(s, 1, at.nk);
    if (how >= TSeek::After) sqlite3_bind_int64(s, 2, at.seq);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      ReadEntryColumns(s, hit, row);
      return 0;
    }
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    return how == TSeek::Equal ? 4 : 9;
  }

  int SeekPhysical(TSeek how, uint32_t id, TRow& row) override {
    sqlite3_stmt* s = nullptr;
    switch (how) {
      case TSeek::First: s = Prepared(physFirst_, "SELECT id,ver,seqs,data FROM rec ORDER BY id LIMIT 1"); break;
      case TSeek::Last: s = Prepared(physLast_, "SELECT id,ver,seqs,data FROM rec ORDER BY id DESC LIMIT 1"); break;
      case TSeek::After: s = Prepared(physAfter_, "SELECT id,ver,seqs,data FROM rec WHERE id>?1 ORDER BY id LIMIT 1"); break;
      case TSeek::Before: s = Prepared(physBefore_, "SELECT id,ver,seqs,data FROM rec WHERE id<?1 ORDER BY id DESC LIMIT 1"); break;
      default: s = Prepared(physAtOrAfter_, "SELECT id,ver,seqs,data FROM rec WHERE id>=?1 ORDER BY id LIMIT 1"); break;
    }
    if (!s) return 2;
    TReset reset{s};
    if (how != TSeek::First && how != TSeek::Last) sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      row.id = uint32_t(sqlite3_column_int64(s, 0));
      ReadRowColumns(s, 1, row);
      return 0;
    }
    return rc == SQLITE_DONE ? 9 : MapSqlite(rc);
  }

  std::unique_ptr<TScan> Scan(int key, bool forward, const TEntry& from, bool inclusive) override {
    sqlite3_stmt* s = nullptr;
    if (key < 0) {
      TStmt& slot = forward ? (inclusive ? scanPhysFwdIncl_ : scanPhysFwd_) : (inclusive ? scanPhysBackIncl_ : scanPhysBack_);
      std::string sql = std::string("SELECT id,ver,seqs,data FROM rec WHERE id") +
                        (forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<")) + "?1 ORDER BY id" +
                        (forward ? "" : " DESC");
      s = Prepared(slot, sql);
      if (!s) return nullptr;
      sqlite3_bind_int64(s, 1, from.id);
      return std::make_unique<TSqliteScan>(s, true);
    }
    TStmt& slot = scanStmts_[size_t(key) * 4 + (forward ? 0 : 2) + (inclusive ? 1 : 0)];
    const TSeek how = forward ? (inclusive ? TSeek::AtOrAfter : TSeek::After) : (inclusive ? TSeek::AtOrBefore : TSeek::Before);
    s = Prepared(slot, KeySelect(key, KeyWhere(how), !forward, ""));
    if (!s) return nullptr;
    BindBlob(s, 1, from.nk);
    sqlite3_bind_int64(s, 2, from.seq);
    return std::make_unique<TSqliteScan>(s, false);
  }

  int Count(uint64_t& records) override {
    sqlite3_stmt* v = Prepared(dataVersion_, "PRAGMA data_version");
    if (!v) return 2;
    int64_t version = 0;
    {
      TReset reset{v};
      if (sqlite3_step(v) != SQLITE_ROW) return 2;
      version = sqlite3_column_int64(v, 0);
    }
    if (!countValid_ || version != countDataVersion_) {
      sqlite3_stmt* s = Prepared(count_, "SELECT count(*) FROM rec");
      if (!s) return 2;
      TReset reset{s};
      const int rc = sqlite3_step(s);
      if (rc != SQLITE_ROW) return MapSqlite(rc);
      count_value_ = uint64_t(sqlite3_column_int64(s, 0));
      countValid_ = true;
      countDataVersion_ = version;
    }
    records = count_value_;
    return 0;
  }

  int ChangeStamp(uint64_t& stamp) override {
    sqlite3_stmt* v = Prepared(dataVersion_, "PRAGMA data_version");
    if (!v) return 2;
    TReset reset{v};
    if (sqlite3_step(v) != SQLITE_ROW) return 2;
    stamp = (uint64_t(sqlite3_column_int64(v, 0)) << 32) ^ ownWrites_;
    return 0;
  }

  int CountBefore(int key, const TEntry& at, uint64_t& rank) override {
    sqlite3_stmt* s = key < 0 ? Prepared(rankPhys_, "SELECT count(*) FROM rec WHERE id<?1")
                              : Prepared(rankKey_[size_t(key)], "SELECT count(*) FROM " + KeyTable(key) + " WHERE (nk,seq)<(?1,?2)");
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
    sqlite3_stmt* s = key < 0 ? Prepared(nthPhys_, "SELECT id,ver,seqs,data FROM rec ORDER BY id LIMIT 1 OFFSET ?1")
                              : Prepared(nthKey_[size_t(key)], KeySelect(key, "", false, " LIMIT 1 OFFSET ?1"));
    if (!s) return 2;
    TReset reset{s};
    sqlite3_bind_int64(s, 1, int64_t(n));
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? 9 : MapSqlite(rc);
    if (key < 0) {
      row.id = uint32_t(sqlite3_column_int64(s, 0));
      hit = TEntry{};
      hit.id = row.id;
      ReadRowColumns(s, 1, row);
    } else {
      ReadEntryColumns(s, hit, row);
    }
    return 0;
  }

  int WriteBegin() override {
    pendingCount_ = 0;
    ++ownWrites_;
    if (inTxn_) {
      if (!txnStarted_) {
        const int rc = Run(begin_, "BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) return MapSqlite(rc);
        txnStarted_ = true;
      }
      return MapSqlite(Run(savepoint_, "SAVEPOINT w"));
    }
    return MapSqlite(Run(begin_, "BEGIN IMMEDIATE"));
  }

  int WriteEnd(bool commit) override {
    int status = 0;
    if (inTxn_) {
      if (commit) {
        status = MapSqlite(Run(release_, "RELEASE w"));
      } else {
        Run(rollbackTo_, "ROLLBACK TO w");
        Run(release_, "RELEASE w");
      }
    } else if (commit) {
      const int rc = Run(commit_, "COMMIT");
      if (rc != SQLITE_OK) {
        Run(rollback_, "ROLLBACK");
        status = MapSqlite(rc);
      }
    } else {
      Run(rollback_, "ROLLBACK");
    }
    if (commit && status == 0 && countValid_) count_value_ = uint64_t(int64_t(count_value_) + pendingCount_);
    pendingCount_ = 0;
    return status;
  }

  int NextSeq(int64_t& seq) override {
    sqlite3_stmt* g = Prepared(getSeq_, "SELECT v FROM meta WHERE k='seq'");
    sqlite3_stmt* p = Prepared(setSeq_, "UPDATE meta SET v=?1 WHERE k='seq'");
    if (!g || !p) return 2;
    {
      TReset reset{g};
      const int rc = sqlite3_step(g);
      if (rc != SQLITE_ROW) return MapSqlite(rc);
      seq = sqlite3_column_int64(g, 0);
    }
    if (seq < kFirstChangedSeq) seq = kFirstChangedSeq;
    TReset reset{p};
    sqlite3_bind_int64(p, 1, seq + 1);
    return MapSqlite(sqlite3_step(p));
  }

  int Insert(TRow& row, const std::vector<const TEntry*>& entries) override {
    sqlite3_stmt* s = Prepared(insertRec_, "INSERT INTO rec(ver,seqs,data) VALUES(0,?1,?2)");
    if (!s) return 2;
    {
      TReset reset{s};
      if (row.seqs.empty()) {
        sqlite3_bind_null(s, 1);
      } else {
        seqBlob_ = SeqsToBlob(row.seqs);
        BindBlob(s, 1, seqBlob_);
      }
      BindBlob(s, 2, row.data);
      const int rc = sqlite3_step(s);
      if (rc != SQLITE_DONE) return MapSqlite(rc);
    }
    const int64_t id = sqlite3_last_insert_rowid(db_);
    if (id > int64_t(0xFFFFFFFFu)) return 18;  // positions are 32-bit
    row.id = uint32_t(id);
    row.version = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
      if (!entries[k]) continue;
      const int status = InsertEntry(int(k), entries[k]->nk, entries[k]->seq < 0 ? id : entries[k]->seq, id);
      if (status != 0) return status;
    }
    pendingCount_ += 1;
    return 0;
  }

  int Update(const TRow& row, const std::vector<const TEntry*>& oldEntries,
             const std::vector<const TEntry*>& newEntries) override {
    for (size_t k = 0; k < oldEntries.size(); ++k) {
      if (!oldEntries[k]) continue;
      const int status = DeleteEntry(int(k), *oldEntries[k]);
      if (status != 0) return status;
    }
    for (size_t k = 0; k < newEntries.size(); ++k) {
      if (!newEntries[k]) continue;
      const int status = InsertEntry(int(k), newEntries[k]->nk, newEntries[k]->seq, row.id);
      if (status != 0) return status;
    }
    sqlite3_stmt* s = Prepared(updateRec_, "UPDATE rec SET ver=?1,seqs=?2,data=?3 WHERE id=?4");
    if (!s) return 2;
    TReset reset{s};
    sqlite3_bind_int64(s, 1, row.version);
    bool allDefault = true;
    for (size_t k = 0; k < row.seqs.size(); ++k) allDefault = allDefault && (row.seqs[k] == 0 || row.seqs[k] == row.id);
    if (allDefault) {
      sqlite3_bind_null(s, 2);
    } else {
      seqBlob_ = SeqsToBlob(row.seqs);
      BindBlob(s, 2, seqBlob_);
    }
    BindBlob(s, 3, row.data);
    sqlite3_bind_int64(s, 4, row.id);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    return sqlite3_changes(db_) == 1 ? 0 : 80;
  }

  int Delete(uint32_t id, const std::vector<const TEntry*>& entries) override {
    for (size_t k = 0; k < entries.size(); ++k) {
      if (!entries[k]) continue;
      const int status = DeleteEntry(int(k), *entries[k]);
      if (status != 0) return status;
    }
    sqlite3_stmt* s = Prepared(deleteRec_, "DELETE FROM rec WHERE id=?1");
    if (!s) return 2;
    TReset reset{s};
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) return MapSqlite(rc);
    if (sqlite3_changes(db_) != 1) return 80;
    pendingCount_ -= 1;
    return 0;
  }

  int TransactionBegin() override {
    inTxn_ = true;
    txnStarted_ = false;
    return 0;
  }

  int TransactionEnd(bool commit) override {
    int status = 0;
    ++ownWrites_;
    if (txnStarted_) {
      if (commit) {
        const int rc = Exec(db_, "COMMIT");
        if (rc != SQLITE_OK) {
          Exec(db_, "ROLLBACK");
          status = MapSqlite(rc);
          countValid_ = false;
        }
      } else {
        Exec(db_, "ROLLBACK");
        countValid_ = false;
      }
    }
    inTxn_ = false;
    txnStarted_ = false;
    return status;
  }

  bool InTransaction() const override { return inTxn_; }

 private:
  sqlite3_stmt* Prepared(TStmt& slot, const std::string& sql) {
    if (!slot.Get() && slot.Prepare(db_, sql) != SQLITE_OK) return nullptr;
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
    sqlite3_stmt* s = Prepared(insertEntry_[size_t(key)], "INSERT INTO " + KeyTable(key) + "(nk,seq,id) VALUES(?1,?2,?3)");
    if (!s) return 2;
    TReset reset{s};
    BindBlob(s, 1, nk);
    sqlite3_bind_int64(s, 2, seq);
    sqlite3_bind_int64(s, 3, id);
    return MapSqlite(sqlite3_step(s));
  }

  int DeleteEntry(int key, const TEntry& e) {
    sqlite3_stmt* s = Prepared(deleteEntry_[size_t(key)], "DELETE FROM " + KeyTable(key) + " WHERE nk=?1 AND seq=?2");
    if (!s) return 2;
    TReset reset{s};
    BindBlob(s, 1, e.nk);
    sqlite3_bind_int64(s, 2, e.seq);
    return MapSqlite(sqlite3_step(s));
  }

  sqlite3* db_;
  TFileSpec spec_;
  bool inTxn_ = false;
  bool txnStarted_ = false;
  bool countValid_ = false;
  int64_t countDataVersion_ = 0;
  uint64_t count_value_ = 0;
  int64_t pendingCount_ = 0;
  uint64_t ownWrites_ = 0;
  std::string seqBlob_;
  std::vector<TStmt> keyStmts_, scanStmts_, insertEntry_, deleteEntry_, nthKey_, rankKey_;
  TStmt byId_, maxId_, insertRec_, updateRec_, deleteRec_, count_, dataVersion_, getSeq_, setSeq_;
  TStmt physFirst_, physLast_, physAfter_, physBefore_, physAtOrAfter_, nthPhys_, rankPhys_;
  TStmt scanPhysFwd_, scanPhysBack_, scanPhysFwdIncl_, scanPhysBackIncl_;
  TStmt begin_, commit_, rollback_, savepoint_, release_, rollbackTo_;
};

int ConfigureConnection(sqlite3* db) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  int rc = Exec(db, "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8192; PRAGMA temp_store=MEMORY");
  return rc;
}

bool HasSqliteHeader(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char header[16] = {};
  const size_t n = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  return n == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0;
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
                        " CREATE TABLE rec(id INTEGER PRIMARY KEY AUTOINCREMENT, ver INTEGER NOT NULL, seqs BLOB, data BLOB NOT NULL);";
      for (size_t k = 0; k < spec.keys.size(); ++k)
        sql += " CREATE TABLE " + KeyTable(int(k)) +
               "(nk BLOB NOT NULL, seq INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(nk,seq)) WITHOUT ROWID;";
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
      if (rename(temp.c_str(), path.c_str()) != 0) status = 2;
    }
    if (status != 0) unlink(temp.c_str());
    unlink((temp + "-journal").c_str());
    return status;
  }

  int Open(const std::string& path, bool readOnly, std::unique_ptr<TBackendFile>& file) override {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 12;
    if (S_ISDIR(st.st_mode)) return 11;
    if (!HasSqliteHeader(path)) return access(path.c_str(), R_OK) == 0 ? 30 : 46;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK && readOnly) {
      sqlite3_close_v2(db);
      db = nullptr;
      rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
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
    file = std::make_unique<TSqliteFile>(db, std::move(spec));
    return 0;
  }

 private:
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

TBackend& SqliteBackend() {
  static TSqliteBackend backend;
  return backend;
}

}  // namespace btrv
