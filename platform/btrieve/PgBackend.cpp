// The server store: every data file is a set of tables in one PostgreSQL database, so that
// several workstations work on one set of files. A file's tables share a prefix made from its
// path relative to the data root (letters, digits and '_' only, plus a hash of the whole
// path): <p>_i holds the file specification and the counters, <p>_r the records (id from the
// sequence <p>_ids, never reused; version; sequence numbers; bytes; checksum), <p>_k<n> the
// entries of key n as (normalised key bytes, sequence number) -> id under a btree, ordered by
// byte comparison exactly like the local store. The table servalo_files names every file.
// Only these generated names are written into statements; paths, keys and records always
// travel as parameters.
//
// Connections: one per client of the engine, so that a client transaction is one server
// transaction over all its files; one more per process carries the locks. Locks are session
// advisory locks: the open of a file as a shared or exclusive lock on the file's 64-bit key,
// a record as a lock on (the file's 32-bit key, the record id). They end with the connection,
// that is with the process. Writers of one file take a transaction lock on the file, so that
// a write unit sees the file as the local store's write lock shows it.

#include "Backend.h"
#include "FileSpec.h"
#include "RecordSum.h"

#include <endian.h>
#include <libpq-fe.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace btrv {
namespace {

constexpr int kTransactionWaitMs = 20;                  // the first write of a client transaction
constexpr int kStatusSessionInvalid = 95;
constexpr int kStatusEngineInactive = 20;
// How long a lost connection is dialled again before the call gives up: a server restart
// takes a few seconds. The pauses between the tries grow, so that nobody spins meanwhile.
std::atomic<int> gReconnectWaitMs{15000};
constexpr int kFirstReconnectPauseMs = 50;
constexpr int kLongestReconnectPauseMs = 1000;

std::atomic<uint64_t> gForkGeneration{0};
std::atomic<uint64_t> gRoundTrips{0};
std::atomic<uint64_t> gReconnects{0};  // lost connections dialled again by this process
std::mutex gErrorMu;
std::string gLastError;

void SetLastError(const std::string& message) {
  std::lock_guard<std::mutex> g(gErrorMu);
  gLastError = message;
}

uint64_t Fnv(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

struct TName {
  std::string prefix;  // [a-z0-9_] only
  int64_t fileKey = 0;
  int32_t recordSpace = 0;
};

TName NameOf(const std::string& path, const std::string& root) {
  std::string rel = path;
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (!r.empty() && rel.size() > r.size() && rel.compare(0, r.size(), r) == 0 && rel[r.size()] == '/')
    rel = rel.substr(r.size() + 1);
  for (char& c : rel)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  std::string clean;
  for (char c : rel) clean += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
  if (clean.size() > 40) clean = clean.substr(clean.size() - 40);
  const uint64_t h = Fnv(rel);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", unsigned(h & 0xFFFFFFFFu));
  TName n;
  n.prefix = "f_" + clean + "_" + hex;
  n.fileKey = int64_t(h);
  n.recordSpace = int32_t(uint32_t(h >> 32));
  return n;
}

// A name from the connection string as a message shows it: at most 80 bytes (a whole UTF-8
// character at the end), "…" when cut, so that a host name of any length keeps the message short.
std::string Shown(std::string text) {
  constexpr size_t kMax = 80;
  if (text.size() <= kMax) return text;
  size_t cut = kMax;
  while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "\xE2\x80\xA6";
}

// "host:port" for messages; never the password or any other part of the string.
std::string ServerName(PGconn* pg, const std::string& conninfo) {
  std::string host = pg && PQhost(pg) ? PQhost(pg) : "";
  std::string port = pg && PQport(pg) ? PQport(pg) : "";
  if (host.empty()) {
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), nullptr);
    for (PQconninfoOption* o = opts; o && o->keyword; ++o) {
      if (std::strcmp(o->keyword, "host") == 0 && o->val) host = o->val;
      if (std::strcmp(o->keyword, "port") == 0 && o->val) port = o->val;
    }
    PQconninfoFree(opts);
  }
  if (host.empty()) host = "localhost";
  return Shown(port.empty() ? host : host + ":" + port);
}

int MapResult(PGconn* pg, const PGresult* r) {
  if (!pg || PQstatus(pg) != CONNECTION_OK) return kStatusSessionInvalid;
  // No result, or an error of libpq's own (no SQLSTATE): the connection failed under the
  // statement, also where libpq does not yet call it broken.
  if (!r) return kStatusSessionInvalid;
  const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  if (!state) return PQresultStatus(r) == PGRES_FATAL_ERROR ? kStatusSessionInvalid : 2;
  const std::string s = state;
  if (s == "23505") return 5;
  if (s == "55P03" || s == "40P01" || s == "40001") return 85;
  if (s == "53100") return 18;
  if (s == "42501") return 46;
  if (s == "42P01") return 12;
  if (s.compare(0, 2, "08") == 0 || s.compare(0, 2, "57") == 0) return kStatusSessionInvalid;
  return 2;
}

struct TRes {
  PGresult* r = nullptr;
  ~TRes() { PQclear(r); }
  void Reset(PGresult* n) {
    PQclear(r);
    r = n;
  }
};

// Parameters in binary form.
class TParams {
 public:
  void Int(int64_t v) {
    const uint64_t be = htobe64(uint64_t(v));
    store_.emplace_back(reinterpret_cast<const char*>(&be), 8);
    Push(store_.back(), 8);
  }
  void Int4(int32_t v) {
    const uint32_t be = htobe32(uint32_t(v));
    store_.emplace_back(reinterpret_cast<const char*>(&be), 4);
    Push(store_.back(), 4);
  }
  void Bytes(const std::string& b) { Push(b, int(b.size())); }
  void Bytes(std::string&& b) {  // a temporary is kept until the call
    store_.push_back(std::move(b));
    Push(store_.back(), int(store_.back().size()));
  }
  void Null() {
    values_.push_back(nullptr);
    lengths_.push_back(0);
    formats_.push_back(1);
  }
  int Count() const { return int(values_.size()); }
  const char* const* Values() const { return values_.data(); }
  const int* Lengths() const { return lengths_.data(); }
  const int* Formats() const { return formats_.data(); }

 private:
  void Push(const std::string& s, int n) {
    values_.push_back(s.data());
    lengths_.push_back(n);
    formats_.push_back(1);
  }
  std::deque<std::string> store_;
  std::vector<const char*> values_;
  std::vector<int> lengths_, formats_;
};

int64_t GetInt(const PGresult* r, int row, int col) {
  if (PQgetisnull(r, row, col)) return 0;
  const char* p = PQgetvalue(r, row, col);
  if (PQgetlength(r, row, col) == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return int32_t(be32toh(v));
  }
  uint64_t v;
  std::memcpy(&v, p, 8);
  return int64_t(be64toh(v));
}

void GetBytes(const PGresult* r, int row, int col, std::string& out) {
  out.assign(PQgetvalue(r, row, col), size_t(PQgetlength(r, row, col)));
}

// A connection with its prepared statements. Every use holds mu; a write unit holds it from
// its begin to its end, so that the units of several threads sharing a client do not mix.
//
// A connection that the server ended (a restart) is dialled again by the next statement that
// needs it, and that statement runs on the new one, unless the server held an open transaction
// of the connection: that transaction is gone, and every statement gives 95 until its end has
// been sent (ROLLBACK, COMMIT); the statement after that dials again. Nothing of the old
// connection survives but what the files keep on their own (the engine's positions).
struct TSession {
  PGconn* pg = nullptr;
  std::string conninfo;
  std::recursive_mutex mu;
  std::unordered_map<std::string, std::string> prepared;
  bool clientTxn = false;  // the client's transaction is open
  bool begun = false;      // and BEGIN went to the server
  bool unit = false;       // a transaction of one write unit (or a Create) is open on the server
  uint64_t generation = 0;
  std::function<void()> onReconnect;  // after a new connection took the lost one's place
  ~TSession() {
    if (pg && generation == gForkGeneration.load()) PQfinish(pg);
  }
  bool Broken() const { return !pg || PQstatus(pg) != CONNECTION_OK; }
  bool InServerTransaction() const { return begun || unit; }

  // The connection for the next statement: 0 when it is there or was dialled again; 95 when
  // it ended with a server transaction open, or the server did not come back in time.
  int Ready() {
    if (!Broken()) return 0;
    if (InServerTransaction()) return kStatusSessionInvalid;
    return Reconnect();
  }

  // Dials the server again with growing pauses until it answers or the time is up (then 95,
  // with the German reason as the last error).
  int Reconnect() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gReconnectWaitMs.load());
    int pauseMs = kFirstReconnectPauseMs;
    for (;;) {
      PGconn* fresh = PQconnectdb(conninfo.c_str());
      if (fresh && PQstatus(fresh) == CONNECTION_OK && Configure(fresh)) {
        if (pg && generation == gForkGeneration.load()) PQfinish(pg);
        pg = fresh;
        generation = gForkGeneration.load();
        prepared.clear();
        gReconnects.fetch_add(1);
        if (onReconnect) onReconnect();
        return 0;
      }
      PQfinish(fresh);
      if (std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs) > deadline) {
        SetLastError("Die Verbindung zum Datenbankserver \xE2\x80\x9E" + ServerName(nullptr, conninfo) +
                     "\xE2\x80\x9C ist abgebrochen und lie\xC3\x9F sich nicht wiederherstellen.");
        return kStatusSessionInvalid;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      pauseMs = std::min(pauseMs * 2, kLongestReconnectPauseMs);
    }
  }

  // The settings of every connection: each commit durable when it returns; a writer waits a
  // bounded time for a file's lock.
  static bool Configure(PGconn* c) {
    // The server's notices (a shutdown's farewell, an unlock of nothing) are nobody's to read.
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    gRoundTrips.fetch_add(1, std::memory_order_relaxed);
    PGresult* r = PQexec(c, "SET synchronous_commit=on; SET lock_timeout='10s'; SET client_min_messages=warning");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
  }

  // A statement on the connection, dialled again first when it was lost; a statement that
  // found the connection gone is run once more on a new one, unless a server transaction was
  // open (then it, and its statement, are lost: 95).
  template <class F>
  int WithConnection(F&& statement) {
    int status = Ready();
    if (status != 0) return status;
    const bool again = !InServerTransaction();
    status = statement();
    if (status == kStatusSessionInvalid && again) {
      status = Reconnect();
      if (status == 0) status = statement();
    }
    return status;
  }

  // A statement that means something only on the connection as it is, as the unlock of a
  // lock it holds: never run on a new one (a lost connection took its locks along).
  int RunHere(const std::string& sql, const TParams& p, TRes& res) {
    std::lock_guard<std::recursive_mutex> g(mu);
    if (Broken()) return kStatusSessionInvalid;
    return RunOnce(sql, p, res, PGRES_TUPLES_OK);
  }

  // A prepared statement (prepared on first use), results in binary. Status 0 or mapped.
  int Run(const std::string& sql, const TParams& p, TRes& res, ExecStatusType want = PGRES_TUPLES_OK) {
    std::lock_guard<std::recursive_mutex> g(mu);
    return WithConnection([&] { return RunOnce(sql, p, res, want); });
  }
  int RunOnce(const std::string& sql, const TParams& p, TRes& res, ExecStatusType want) {
    auto it = prepared.find(sql);
    if (it == prepared.end()) {
      const std::string name = "s" + std::to_string(prepared.size());
      gRoundTrips.fetch_add(1, std::memory_order_relaxed);
      TRes prep;
      prep.Reset(PQprepare(pg, name.c_str(), sql.c_str(), 0, nullptr));
      if (PQresultStatus(prep.r) != PGRES_COMMAND_OK) return MapResult(pg, prep.r);
      it = prepared.emplace(sql, name).first;
    }
    gRoundTrips.fetch_add(1, std::memory_order_relaxed);
    res.Reset(PQexecPrepared(pg, it->second.c_str(), p.Count(), p.Values(), p.Lengths(), p.Formats(), 1));
    return PQresultStatus(res.r) == want ? 0 : MapResult(pg, res.r);
  }

  // Statements without parameters, several in one round trip; the last one's result counts.
  int Exec(const std::string& sql, TRes& res) {
    std::lock_guard<std::recursive_mutex> g(mu);
    return WithConnection([&] {
      gRoundTrips.fetch_add(1, std::memory_order_relaxed);
      res.Reset(PQexec(pg, sql.c_str()));
      const ExecStatusType st = PQresultStatus(res.r);
      return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK ? 0 : MapResult(pg, res.r);
    });
  }
  int Exec(const std::string& sql) {
    TRes res;
    return Exec(sql, res);
  }
};

// 0 with a new connection, else 20 with the German message set.
int Connect(const std::string& conninfo, std::shared_ptr<TSession>& out) {
  PGconn* pg = PQconnectdb(conninfo.c_str());
  if (!pg || PQstatus(pg) != CONNECTION_OK) {
    const std::string server = ServerName(pg, conninfo);
    const std::string error = pg ? PQerrorMessage(pg) : "";
    const bool auth = error.find("authentication") != std::string::npos ||
                      error.find("password") != std::string::npos || error.find("Passwort") != std::string::npos;
    // A server that answered but knows no such database or user says so (in English or German).
    auto says = [&](std::initializer_list<const char*> parts) {
      for (const char* p : parts)
        if (error.find(p) == std::string::npos) return false;
      return true;
    };
    const bool noDatabase = says({"database \"", "does not exist"}) || says({"Datenbank \xC2\xBB", "existiert nicht"});
    const bool noUser = says({"role \"", "does not exist"}) || says({"Rolle \xC2\xBB", "existiert nicht"});
    const std::string q = "\xE2\x80\x9E", p = "\xE2\x80\x9C";
    if (noDatabase)
      SetLastError("Die Datenbank " + q + Shown(pg && PQdb(pg) ? PQdb(pg) : "") + p + " gibt es auf dem Datenbankserver " + q +
                   server + p + " nicht.");
    else if (noUser)
      SetLastError("Den Benutzer " + q + Shown(pg && PQuser(pg) ? PQuser(pg) : "") + p + " kennt der Datenbankserver " + q +
                   server + p + " nicht.");
    else
      SetLastError(auth ? "Die Anmeldung am Datenbankserver " + q + server + p + " wurde abgelehnt."
                        : "Der Datenbankserver " + q + server + p + " ist nicht erreichbar.");
    PQfinish(pg);
    return kStatusEngineInactive;
  }
  auto s = std::make_shared<TSession>();
  s->pg = pg;
  s->conninfo = conninfo;
  s->generation = gForkGeneration.load();
  if (!TSession::Configure(pg)) {
    SetLastError("Der Datenbankserver \xE2\x80\x9E" + ServerName(pg, conninfo) + "\xE2\x80\x9C hat die Verbindung beendet.");
    return kStatusSessionInvalid;
  }
  out = std::move(s);
  return 0;
}

// The writers' lock of a file: another key than the one its opens hold.
int64_t WriteKey(const TName& n) { return int64_t(uint64_t(n.fileKey) ^ 0x5F3759DF5BD1E995ull); }

std::string Q(const std::string& ident) { return "\"" + ident + "\""; }

class TPgFile;

class TPgScan : public TScan {
 public:
  TPgScan(TPgFile& file, int key, bool forward, const TEntry& from, bool inclusive)
      : file_(file), key_(key), forward_(forward), at_(from), inclusive_(inclusive) {}
  int Next(TEntry& entry, TRow& row) override;

 private:
  TPgFile& file_;
  int key_;
  bool forward_;
  TEntry at_;
  bool inclusive_;
  bool done_ = false;
  size_t batch_ = 64;
  std::vector<TEntry> entries_;
  std::vector<TRow> rows_;
  size_t next_ = 0;
};

class TPgFile : public TBackendFile {
 public:
  TPgFile(std::shared_ptr<TSession> s, TName name, TFileSpec spec, std::string path)
      : s_(std::move(s)), name_(std::move(name)), spec_(std::move(spec)), path_(std::move(path)) {
    const std::string p = name_.prefix;
    rec_ = Q(p + "_r");
    info_ = Q(p + "_i");
    ids_ = p + "_ids";
    for (size_t k = 0; k < spec_.keys.size(); ++k) keyTables_.push_back(Q(p + "_k" + std::to_string(k)));
    const std::string cols = "r.ver,r.seqs,r.data,r.sum";
    byId_ = "SELECT " + cols + ",s.last_value,s.is_called::int FROM " + Q(ids_) + " AS s LEFT JOIN " + rec_ +
            " AS r ON r.id=$1";
    byIdForUpdate_ = "SELECT " + cols + " FROM " + rec_ + " AS r WHERE r.id=$1 FOR UPDATE";
    physCols_ = "SELECT r.id," + cols + " FROM " + rec_ + " AS r ";
  }
  ~TPgFile() override = default;

  const TFileSpec& Spec() const override { return spec_; }
  const std::string& Path() const override { return path_; }
  TSession& Session() { return *s_; }
  const std::shared_ptr<TSession>& SessionPtr() const { return s_; }

  // Columns ver, seqs, data, sum from col on; false for a record that fails its checksum.
  static bool ReadRow(const PGresult* r, int i, int col, TRow& row) {
    row.version = GetInt(r, i, col);
    const char* seqs = PQgetvalue(r, i, col + 1);
    const int seqLength = PQgetisnull(r, i, col + 1) ? 0 : PQgetlength(r, i, col + 1);
    BlobToSeqs(seqs, seqLength, row.seqs);
    GetBytes(r, i, col + 2, row.data);
    if (PQgetisnull(r, i, col + 3)) return true;
    return GetInt(r, i, col + 3) == RecordSum(row.version, seqs, size_t(seqLength), row.data.data(), row.data.size());
  }
  static bool ReadEntry(const PGresult* r, int i, TEntry& e, TRow& row) {
    GetBytes(r, i, 0, e.nk);
    e.seq = GetInt(r, i, 1);
    const int64_t id = GetInt(r, i, 2);
    if (!ValidId(id)) return false;
    e.id = uint32_t(id);
    row.id = e.id;
    return ReadRow(r, i, 3, row);
  }
  static bool ReadPhysical(const PGresult* r, int i, TRow& row) {
    const int64_t id = GetInt(r, i, 0);
    if (!ValidId(id)) return false;
    row.id = uint32_t(id);
    return ReadRow(r, i, 1, row);
  }

  int ReadById(uint32_t id, TRow& row) override {
    TParams p;
    p.Int(id);
    TRes res;
    if (writing_) {
      const int status = s_->Run(byIdForUpdate_, p, res);
      if (status != 0) return status;
      if (PQntuples(res.r) == 1) {
        row.id = id;
        return ReadRow(res.r, 0, 0, row) ? 0 : 2;
      }
    }
    const int status = s_->Run(byId_, p, res);
    if (status != 0) return status;
    if (PQntuples(res.r) != 1) return 2;
    if (!PQgetisnull(res.r, 0, 0)) {
      row.id = id;
      return ReadRow(res.r, 0, 0, row) ? 0 : 2;
    }
    // Not there: a position this file handed out once is a deleted record.
    const int64_t last = GetInt(res.r, 0, 4);
    const bool called = GetInt(res.r, 0, 5) != 0;
    return id != 0 && called && int64_t(id) <= last ? 82 : 43;
  }

  static const char* Where(TSeek how) {
    switch (how) {
      case TSeek::First: case TSeek::Last: return "";
      case TSeek::Equal: return " WHERE k.nk=$1";
      case TSeek::GreaterEq: return " WHERE k.nk>=$1";
      case TSeek::Greater: return " WHERE k.nk>$1";
      case TSeek::LessEq: return " WHERE k.nk<=$1";
      case TSeek::Less: return " WHERE k.nk<$1";
      case TSeek::After: return " WHERE (k.nk,k.seq)>($1,$2)";
      case TSeek::Before: return " WHERE (k.nk,k.seq)<($1,$2)";
      case TSeek::AtOrAfter: return " WHERE (k.nk,k.seq)>=($1,$2)";
      case TSeek::AtOrBefore: return " WHERE (k.nk,k.seq)<=($1,$2)";
    }
    return "";
  }
  static bool Backward(TSeek how) {
    return how == TSeek::Last || how == TSeek::LessEq || how == TSeek::Less || how == TSeek::Before ||
           how == TSeek::AtOrBefore;
  }
  std::string KeySelect(int key, TSeek how, const std::string& tail) const {
    return "SELECT k.nk,k.seq,k.id,r.ver,r.seqs,r.data,r.sum FROM " + keyTables_[size_t(key)] + " AS k JOIN " + rec_ +
           " AS r ON r.id=k.id" + Where(how) + (Backward(how) ? " ORDER BY k.nk DESC,k.seq DESC" : " ORDER BY k.nk,k.seq") +
           tail;
  }
  static void BindAt(TParams& p, TSeek how, const TEntry& at) {
    if (how != TSeek::First && how != TSeek::Last) p.Bytes(at.nk);
    if (how >= TSeek::After) p.Int(at.seq);
  }

  int SeekKey(int key, TSeek how, const TEntry& at, TEntry& hit, TRow& row) override {
    std::string& sql = SeekSql(key, how);
    TParams p;
    BindAt(p, how, at);
    TRes res;
    const int status = s_->Run(sql, p, res);
    if (status != 0) return status;
    if (PQntuples(res.r) == 0) return how == TSeek::Equal ? 4 : 9;
    return ReadEntry(res.r, 0, hit, row) ? 0 : 2;
  }

  int SeekPhysical(TSeek how, uint32_t id, TRow& row) override {
    std::string sql = physCols_;
    switch (how) {
      case TSeek::First: sql += "ORDER BY r.id LIMIT 1"; break;
      case TSeek::Last: sql += "ORDER BY r.id DESC LIMIT 1"; break;
      case TSeek::After: sql += "WHERE r.id>$1 ORDER BY r.id LIMIT 1"; break;
      case TSeek::Before: sql += "WHERE r.id<$1 ORDER BY r.id DESC LIMIT 1"; break;
      default: sql += "WHERE r.id>=$1 ORDER BY r.id LIMIT 1"; break;
    }
    TParams p;
    if (how != TSeek::First && how != TSeek::Last) p.Int(id);
    TRes res;
    const int status = s_->Run(sql, p, res);
    if (status != 0) return status;
    if (PQntuples(res.r) == 0) return 9;
    if (!ReadPhysical(res.r, 0, row)) return 2;
    if ((how == TSeek::After && row.id <= id) || (how == TSeek::Before && row.id >= id)) return 2;
    return 0;
  }

  // One batch of a scan: up to limit entries from at on.
  int Batch(int key, bool forward, const TEntry& at, bool inclusive, size_t limit, std::vector<TEntry>& entries,
            std::vector<TRow>& rows) {
    TParams p;
    std::string sql;
    if (key < 0) {
      sql = physCols_ + "WHERE r.id" + (forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<")) +
            "$1 ORDER BY r.id" + (forward ? "" : " DESC") + " LIMIT " + std::to_string(limit);
      p.Int(at.id);
    } else {
      // The limit is part of the statement, not a parameter: the server's generic plan of a
      // prepared statement then knows how few rows are asked for and walks the index.
      const TSeek how = forward ? (inclusive ? TSeek::AtOrAfter : TSeek::After) : (inclusive ? TSeek::AtOrBefore : TSeek::Before);
      sql = KeySelect(key, how, " LIMIT " + std::to_string(limit));
      BindAt(p, how, at);
    }
    TRes res;
    const int status = s_->Run(sql, p, res);
    if (status != 0) return status;
    const int n = PQntuples(res.r);
    entries.resize(size_t(n));
    rows.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
      if (key < 0) {
        if (!ReadPhysical(res.r, i, rows[size_t(i)])) return 2;
        entries[size_t(i)] = TEntry{};
        entries[size_t(i)].id = rows[size_t(i)].id;
      } else if (!ReadEntry(res.r, i, entries[size_t(i)], rows[size_t(i)])) {
        return 2;
      }
    }
    return 0;
  }

  std::unique_ptr<TScan> Scan(int key, bool forward, const TEntry& from, bool inclusive) override {
    return std::make_unique<TPgScan>(*this, key, forward, from, inclusive);
  }

  int Info(const char* column, int64_t& value) {
    TParams p;
    TRes res;
    const int status = s_->Run(std::string("SELECT ") + column + " FROM " + info_, p, res);
    if (status != 0) return status;
    if (PQntuples(res.r) != 1) return 2;
    value = GetInt(res.r, 0, 0);
    return 0;
  }

  int Count(uint64_t& records) override {
    int64_t n = 0;
    const int status = Info("cnt", n);
    if (inTxn_) n += txnCount_;  // the transaction's own, counted at its commit
    records = uint64_t(std::max<int64_t>(n, 0));
    return status;
  }

  int ChangeStamp(uint64_t& stamp) override {
    int64_t v = 0;
    const int status = Info("stamp", v);
    stamp = (uint64_t(v) << 32) ^ ownWrites_;
    return status;
  }

  int CountBefore(int key, const TEntry& at, uint64_t& rank) override {
    TParams p;
    std::string sql;
    if (key < 0) {
      sql = "SELECT count(*) FROM " + rec_ + " WHERE id<$1";
      p.Int(at.id);
    } else {
      sql = "SELECT count(*) FROM " + keyTables_[size_t(key)] + " WHERE (nk,seq)<($1,$2)";
      p.Bytes(at.nk);
      p.Int(at.seq);
    }
    TRes res;
    const int status = s_->Run(sql, p, res);
    if (status != 0) return status;
    rank = uint64_t(GetInt(res.r, 0, 0));
    return 0;
  }

  int Nth(int key, uint64_t n, TEntry& hit, TRow& row) override {
    TParams p;
    p.Int(int64_t(n));
    TRes res;
    const std::string sql = key < 0 ? physCols_ + "ORDER BY r.id LIMIT 1 OFFSET $1" : KeySelect(key, TSeek::First, " LIMIT 1 OFFSET $1");
    const int status = s_->Run(sql, p, res);
    if (status != 0) return status;
    if (PQntuples(res.r) == 0) return 9;
    if (key < 0) {
      if (!ReadPhysical(res.r, 0, row)) return 2;
      hit = TEntry{};
      hit.id = row.id;
      return 0;
    }
    return ReadEntry(res.r, 0, hit, row) ? 0 : 2;
  }

  int WriteBegin() override {
    s_->mu.lock();  // held to WriteEnd
    pending_ = 0;
    ++ownWrites_;
    writing_ = true;
    const std::string key = std::to_string(WriteKey(name_));
    int status = 0;
    if (inTxn_) {
      if (!s_->begun) {
        status = s_->Exec("BEGIN");
        if (status == 0) s_->begun = true;
      }
      if (status == 0) status = s_->Exec("SAVEPOINT w");
      // Another transaction writing the file: 85 soon, never a wait for each other. Once a
      // write unit of the transaction has kept the lock, the transaction holds it to its end.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTransactionWaitMs);
      while (status == 0 && !txnLocked_) {
        TRes res;
        status = s_->Exec("SELECT pg_try_advisory_xact_lock(" + key + ")", res);
        if (status != 0) break;
        if (PQgetvalue(res.r, 0, 0)[0] == 't') break;
        if (std::chrono::steady_clock::now() >= deadline) {
          status = 85;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    } else {
      status = s_->Exec("BEGIN; SELECT pg_advisory_xact_lock(" + key + ")");
      if (status == 0) s_->unit = true;
      else s_->Exec("ROLLBACK");
    }
    if (status != 0) {  // no WriteEnd follows a failed begin
      if (inTxn_ && s_->begun) s_->Exec("ROLLBACK TO w; RELEASE w");
      writing_ = false;
      s_->mu.unlock();
    }
    return status;
  }

  int WriteEnd(bool commit) override {
    int status = 0;
    {
      const std::string counters =
          "UPDATE " + info_ + " SET stamp=stamp+1, cnt=cnt+(" + std::to_string(pending_) + "); ";
      if (inTxn_) {
        // The counters move once at the transaction's commit: an update of the info row by
        // every write would leave the row a version per write, each read past by the next.
        if (commit) status = s_->Exec("RELEASE w");
        if (!commit || status != 0) {
          s_->Exec("ROLLBACK TO w; RELEASE w");
        } else {
          txnCount_ += pending_;
          txnWritten_ = true;
          txnLocked_ = true;
        }
      } else if (commit) {
        status = s_->Exec(counters + "COMMIT");
        if (status != 0) s_->Exec("ROLLBACK");
        s_->unit = false;
      } else {
        s_->Exec("ROLLBACK");
        s_->unit = false;
      }
    }
    pending_ = 0;
    writing_ = false;
    s_->mu.unlock();
    return status;
  }

  int NextSeq(int64_t& seq) override {
    TParams p;
    p.Int(kFirstChangedSeq);
    TRes res;
    const int status = s_->Run("UPDATE " + info_ + " SET seq=greatest(seq,$1)+1 RETURNING seq-1", p, res);
    if (status != 0) return status;
    seq = GetInt(res.r, 0, 0);
    return 0;
  }

  int Insert(TRow& row, const std::vector<const TEntry*>& entries) override {
    if (insertSql_.empty()) {
      insertSql_ = "WITH r AS (INSERT INTO " + rec_ + "(id,ver,seqs,data,sum) VALUES(nextval('" + ids_ +
                   "'),0,$1::bytea,$2::bytea,$3::int8) RETURNING id)";
      for (size_t k = 0; k < keyTables_.size(); ++k) {
        const std::string nk = "$" + std::to_string(4 + 2 * k), sq = "$" + std::to_string(5 + 2 * k);
        insertSql_ += ", e" + std::to_string(k) + " AS (INSERT INTO " + keyTables_[k] + "(nk,seq,id) SELECT " + nk +
                      "::bytea, coalesce(" + sq + "::int8, r.id), r.id FROM r WHERE " + nk + "::bytea IS NOT NULL)";
      }
      insertSql_ += " SELECT id FROM r";
    }
    TParams p;
    const std::string seqs = SeqsToBlob(row.seqs);
    if (row.seqs.empty()) p.Null(); else p.Bytes(seqs);
    p.Bytes(row.data);
    p.Int(RecordSum(0, seqs.data(), seqs.size(), row.data.data(), row.data.size()));
    for (size_t k = 0; k < keyTables_.size(); ++k) {
      const TEntry* e = k < entries.size() ? entries[k] : nullptr;
      if (!e) {
        p.Null();
        p.Null();
        continue;
      }
      p.Bytes(e->nk);
      if (e->seq < 0) p.Null(); else p.Int(e->seq);
    }
    TRes res;
    const int status = s_->Run(insertSql_, p, res);
    if (status != 0) return status;
    const int64_t id = GetInt(res.r, 0, 0);
    if (!ValidId(id)) return 18;  // positions are 32-bit
    row.id = uint32_t(id);
    row.version = 0;
    pending_ += 1;
    return 0;
  }

  int Update(const TRow& row, const std::vector<const TEntry*>& oldEntries,
             const std::vector<const TEntry*>& newEntries) override {
    bool allDefault = true;
    for (int64_t v : row.seqs) allDefault = allDefault && (v == 0 || v == row.id);
    const std::string seqs = allDefault ? std::string() : SeqsToBlob(row.seqs);
    TParams p;
    p.Int(row.version);
    if (allDefault) p.Null(); else p.Bytes(seqs);
    p.Bytes(row.data);
    p.Int(RecordSum(row.version, seqs.data(), seqs.size(), row.data.data(), row.data.size()));
    p.Int(row.id);
    TRes res;
    int status = s_->Run("UPDATE " + rec_ + " SET ver=$1,seqs=$2,data=$3,sum=$4 WHERE id=$5", p, res, PGRES_COMMAND_OK);
    if (status != 0) return status;
    if (std::strcmp(PQcmdTuples(res.r), "1") != 0) return 80;
    for (size_t k = 0; k < oldEntries.size(); ++k)
      if (oldEntries[k] && (status = DeleteEntry(k, *oldEntries[k])) != 0) return status;
    for (size_t k = 0; k < newEntries.size(); ++k)
      if (newEntries[k] && (status = InsertEntry(k, *newEntries[k], row.id)) != 0) return status;
    return 0;
  }

  int Delete(uint32_t id, const std::vector<const TEntry*>& entries) override {
    int status = 0;
    for (size_t k = 0; k < entries.size(); ++k)
      if (entries[k] && (status = DeleteEntry(k, *entries[k])) != 0) return status;
    TParams p;
    p.Int(id);
    TRes res;
    status = s_->Run("DELETE FROM " + rec_ + " WHERE id=$1", p, res, PGRES_COMMAND_OK);
    if (status != 0) return status;
    if (std::strcmp(PQcmdTuples(res.r), "1") != 0) return 80;
    pending_ -= 1;
    return 0;
  }

  int TransactionBegin() override {
    std::lock_guard<std::recursive_mutex> g(s_->mu);
    inTxn_ = true;
    s_->clientTxn = true;
    return 0;
  }
  bool InTransaction() const override { return inTxn_; }
  void TransactionDone() {
    inTxn_ = false;
    txnCount_ = 0;
    txnWritten_ = txnLocked_ = false;
    ++ownWrites_;
  }
  // Before the commit of the client's transaction: the counters of what it wrote here.
  int CommitCounters() {
    if (!txnWritten_) return 0;
    return s_->Exec("UPDATE " + info_ + " SET stamp=stamp+1, cnt=cnt+(" + std::to_string(txnCount_) + ")");
  }

 private:
  std::string& SeekSql(int key, TSeek how) {
    const size_t slot = size_t(key) * 11 + size_t(how);
    if (seekSql_.size() <= slot) seekSql_.resize(keyTables_.size() * 11);
    if (seekSql_[slot].empty()) seekSql_[slot] = KeySelect(key, how, " LIMIT 1");
    return seekSql_[slot];
  }
  int InsertEntry(size_t k, const TEntry& e, uint32_t id) {
    TParams p;
    p.Bytes(e.nk);
    p.Int(e.seq);
    p.Int(id);
    TRes res;
    return s_->Run("INSERT INTO " + keyTables_[k] + "(nk,seq,id) VALUES($1,$2,$3)", p, res, PGRES_COMMAND_OK);
  }
  int DeleteEntry(size_t k, const TEntry& e) {
    TParams p;
    p.Bytes(e.nk);
    p.Int(e.seq);
    TRes res;
    return s_->Run("DELETE FROM " + keyTables_[k] + " WHERE nk=$1 AND seq=$2", p, res, PGRES_COMMAND_OK);
  }

  std::shared_ptr<TSession> s_;
  TName name_;
  TFileSpec spec_;
  std::string path_;
  std::string rec_, info_, ids_, byId_, byIdForUpdate_, physCols_, insertSql_;
  std::vector<std::string> keyTables_, seekSql_;
  bool inTxn_ = false;
  bool txnLocked_ = false;   // the transaction holds the file's writers' lock
  bool txnWritten_ = false;  // and wrote in it
  int64_t txnCount_ = 0;     // records it added (less those it deleted)
  bool writing_ = false;
  int64_t pending_ = 0;
  uint64_t ownWrites_ = 0;
};

int TPgScan::Next(TEntry& entry, TRow& row) {
  if (next_ >= entries_.size()) {
    if (done_) return 9;
    const int status = file_.Batch(key_, forward_, at_, inclusive_, batch_, entries_, rows_);
    if (status != 0) return status;
    next_ = 0;
    if (entries_.size() < batch_) done_ = true;
    batch_ = std::min<size_t>(batch_ * 4, 1024);
    inclusive_ = false;
    if (entries_.empty()) return 9;
    at_ = entries_.back();
  }
  entry = entries_[next_];
  row = std::move(rows_[next_]);
  ++next_;
  return 0;
}

class TPgBackend;

// The locks of one position block. The process's lock connection holds each advisory lock
// once; which position block of this process holds it is kept here.
class TPgLocks : public TFileLocks {
 public:
  TPgLocks(TPgBackend& backend, TName name, bool exclusive) : b_(backend), name_(std::move(name)), exclusive_(exclusive) {}
  ~TPgLocks() override;
  bool CanLockRecords() const override { return true; }
  bool TryLockRecord(uint32_t id) override;
  void UnlockRecord(uint32_t id) override;
  bool RecordLockedByOther(uint32_t id) override;
  void Abandon() override { abandoned_ = true; }
  bool TakeLostLocks(std::vector<uint32_t>& ids) override;

  TPgBackend& b_;
  TName name_;
  bool exclusive_;
  bool abandoned_ = false;
  std::vector<uint32_t> records_;
  // Record locks that ended with a lost lock connection, until the engine takes note of them.
  std::vector<uint32_t> lost_;
  std::atomic<bool> anyLost_{false};
};

class TPgBackend : public TBackend {
 public:
  TPgBackend(std::string conninfo, std::string root) : conninfo_(std::move(conninfo)), root_(std::move(root)) {}

  // The connection for locks, names and creation; under mu_.
  int Admin(std::shared_ptr<TSession>& out) {
    if (generation_ != gForkGeneration.load()) {
      // A child after fork(): the parent's connections are not ours to use or close.
      for (auto& [k, w] : clients_)
        if (auto s = w.lock()) s->pg = nullptr;
      if (admin_) admin_->pg = nullptr;
      admin_.reset();
      clients_.clear();
      opens_.clear();
      records_.clear();
      generation_ = gForkGeneration.load();
    }
    if (!admin_) {
      const int status = Connect(conninfo_, admin_);
      if (status != 0) return status;
      admin_->onReconnect = [this] { Restore(); };
      if (!catalogue_) {
        // Several processes may create it at once; one wins, the others find it.
        admin_->Exec("CREATE TABLE IF NOT EXISTS servalo_files(name text PRIMARY KEY, path bytea NOT NULL)");
        catalogue_ = true;
      }
    }
    CheckAdmin();
    out = admin_;
    return 0;
  }

  // After the lock connection was lost (the server restarted) and dialled again, under mu_:
  // its record locks ended with it, and the position blocks that held them are told so; the
  // opens of this process take their shared and exclusive locks again.
  void Restore() {
    if (restoring_) return;
    restoring_ = true;
    for (auto& [key, holder] : records_) {
      auto& held = holder->records_;
      held.erase(std::remove(held.begin(), held.end(), key.second), held.end());
      holder->lost_.push_back(key.second);
      holder->anyLost_ = true;
    }
    records_.clear();
    for (auto& [fileKey, open] : opens_) {
      if (!open.exclusive && open.shared <= 0) continue;  // an open still being made takes its own
      TParams p;
      p.Int(fileKey);
      TRes res;
      admin_->Run(open.exclusive ? "SELECT pg_try_advisory_lock($1)" : "SELECT pg_try_advisory_lock_shared($1)", p, res);
    }
    restoring_ = false;
  }

  // Under mu_: once a connection of this process found the server restarted, the lock
  // connection is asked before the locks this process counts as its own are believed.
  void CheckAdmin() {
    if (!admin_ || !AdminMayBeLost()) return;
    seenReconnects_ = gReconnects.load();
    TRes res;
    admin_->Exec("SELECT 1", res);  // dials again and restores when the connection is gone
    seenReconnects_ = gReconnects.load();
  }
  bool AdminMayBeLost() const { return gReconnects.load() != seenReconnects_.load(); }

  bool TakeLost(TPgLocks& l, std::vector<uint32_t>& ids) {
    std::lock_guard<std::mutex> g(mu_);
    if (generation_ == gForkGeneration.load()) CheckAdmin();
    ids.clear();
    ids.swap(l.lost_);
    l.anyLost_ = false;
    return !ids.empty();
  }

  int Probe(const std::string& path) override {
    std::lock_guard<std::mutex> g(mu_);
    std::shared_ptr<TSession> s;
    int status = Admin(s);
    if (status != 0) return status;
    const TName name = NameOf(path, root_);
    TParams p;
    p.Bytes(name.prefix);
    TRes res;
    status = s->Run("SELECT 1 FROM servalo_files WHERE name=$1", p, res);
    if (status != 0) return status;
    return PQntuples(res.r) == 1 ? 0 : 12;
  }

  int OpenLocks(const std::string& path, bool exclusive, std::unique_ptr<TFileLocks>& locks) override {
    std::lock_guard<std::mutex> g(mu_);
    std::shared_ptr<TSession> s;
    int status = Admin(s);
    if (status != 0) return status;
    TName name = NameOf(path, root_);
    TOpen& open = opens_[name.fileKey];
    if (open.exclusive || (exclusive && open.shared > 0)) return 88;
    if (open.shared == 0) {
      TParams p;
      p.Int(name.fileKey);
      TRes res;
      status = s->Run(exclusive ? "SELECT pg_try_advisory_lock($1)" : "SELECT pg_try_advisory_lock_shared($1)", p, res);
      if (status != 0) {
        if (open.shared == 0) opens_.erase(name.fileKey);
        return status;
      }
      if (PQgetvalue(res.r, 0, 0)[0] != 1) {
        opens_.erase(name.fileKey);
        return 88;
      }
    }
    if (exclusive) open.exclusive = true;
    else open.shared++;
    locks = std::make_unique<TPgLocks>(*this, name, exclusive);
    return 0;
  }

  void CloseLocks(TPgLocks& l) {
    std::lock_guard<std::mutex> g(mu_);
    if (generation_ != gForkGeneration.load() || !admin_) return;
    CheckAdmin();
    const std::vector<uint32_t> held = l.records_;  // a lost connection's restore changes the list
    for (uint32_t id : held) ReleaseRecordLocked(l.name_, id);
    auto it = opens_.find(l.name_.fileKey);
    if (it == opens_.end()) return;
    if (l.exclusive_) it->second.exclusive = false;
    else it->second.shared--;
    if (!it->second.exclusive && it->second.shared <= 0) {
      opens_.erase(it);
      TParams p;
      p.Int(l.name_.fileKey);
      TRes res;
      admin_->RunHere(l.exclusive_ ? "SELECT pg_advisory_unlock($1)" : "SELECT pg_advisory_unlock_shared($1)", p, res);
    }
  }

  bool TryRecord(TPgLocks& l, uint32_t id) {
    std::lock_guard<std::mutex> g(mu_);
    if (generation_ != gForkGeneration.load() || !admin_) return false;
    CheckAdmin();
    const auto key = std::make_pair(l.name_.recordSpace, id);
    auto it = records_.find(key);
    if (it != records_.end()) return it->second == &l;
    TParams p;
    p.Int4(l.name_.recordSpace);
    p.Int4(int32_t(id));
    TRes res;
    if (admin_->Run("SELECT pg_try_advisory_lock($1,$2)", p, res) != 0) return false;
    if (PQgetvalue(res.r, 0, 0)[0] != 1) return false;
    records_[key] = &l;
    l.records_.push_back(id);
    return true;
  }

  void ReleaseRecordLocked(const TName& name, uint32_t id) {
    if (records_.erase({name.recordSpace, id}) == 0) return;  // it ended with a lost connection
    TParams p;
    p.Int4(name.recordSpace);
    p.Int4(int32_t(id));
    TRes res;
    admin_->RunHere("SELECT pg_advisory_unlock($1,$2)", p, res);
  }

  void UnlockRecord(TPgLocks& l, uint32_t id) {
    std::lock_guard<std::mutex> g(mu_);
    if (generation_ == gForkGeneration.load()) CheckAdmin();
    auto it = std::find(l.records_.begin(), l.records_.end(), id);
    if (it == l.records_.end()) return;
    l.records_.erase(it);
    if (generation_ != gForkGeneration.load() || !admin_) return;
    ReleaseRecordLocked(l.name_, id);
  }

  bool LockedByOther(TPgLocks& l, uint32_t id) {
    std::lock_guard<std::mutex> g(mu_);
    if (generation_ != gForkGeneration.load() || !admin_) return false;
    CheckAdmin();
    auto it = records_.find({l.name_.recordSpace, id});
    if (it != records_.end()) return it->second != &l;
    TParams p;
    p.Int4(l.name_.recordSpace);
    p.Int4(int32_t(id));
    TRes res;
    if (admin_->Run("SELECT CASE WHEN pg_try_advisory_lock($1,$2) THEN NOT pg_advisory_unlock($1,$2) ELSE true END",
                    p, res) != 0)
      return false;
    return PQgetvalue(res.r, 0, 0)[0] == 1;
  }

  int Create(const std::string& path, const TFileSpec& spec, bool replace) override {
    std::lock_guard<std::mutex> g(mu_);
    std::shared_ptr<TSession> s;
    int status = Admin(s);
    if (status != 0) return status;
    const TName name = NameOf(path, root_);
    const std::string& px = name.prefix;
    std::lock_guard<std::recursive_mutex> sg(s->mu);
    status = s->Exec("BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(WriteKey(name)) + ")");
    auto fail = [&](int st) {
      s->Exec("ROLLBACK");
      s->unit = false;
      return st;
    };
    if (status != 0) return fail(status);
    s->unit = true;  // a lost connection now loses the whole creation, never half of it
    TParams pn;
    pn.Bytes(px);
    TRes res;
    status = s->Run("SELECT 1 FROM servalo_files WHERE name=$1", pn, res);
    if (status != 0) return fail(status);
    if (PQntuples(res.r) == 1 && !replace) return fail(59);
    // The tables of a replaced file: every name is ours, made of [a-z0-9_] only.
    status = s->Run("SELECT c.relname::text, c.relkind::text FROM pg_class c JOIN pg_namespace n ON n.oid=c.relnamespace "
                    "WHERE n.nspname=current_schema() AND c.relkind IN ('r','S') AND "
                    "starts_with(c.relname::text, $1 || '_')",
                    pn, res);
    if (status != 0) return fail(status);
    std::string drop;
    for (int i = 0; i < PQntuples(res.r); ++i) {
      std::string rel;
      GetBytes(res.r, i, 0, rel);
      if (rel.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
      const std::string tail = rel.substr(px.size() + 1);
      if (tail != "r" && tail != "i" && tail != "ids" && tail.compare(0, 1, "k") != 0) continue;
      const char kind = PQgetvalue(res.r, i, 1)[0];
      drop += std::string(kind == 'S' ? "DROP SEQUENCE " : "DROP TABLE ") + Q(rel) + "; ";
    }
    std::string ddl = drop + "CREATE TABLE " + Q(px + "_i") + "(spec bytea NOT NULL, stamp int8 NOT NULL, cnt int8 NOT NULL, seq int8 NOT NULL); "
                      "CREATE SEQUENCE " + Q(px + "_ids") + " MINVALUE 1 MAXVALUE 4294967295 START WITH " + std::to_string(spec.firstRecordId) + " NO CYCLE; "
                      "CREATE TABLE " + Q(px + "_r") + "(id int8 PRIMARY KEY, ver int8 NOT NULL, seqs bytea, data bytea NOT NULL, sum int8); ";
    for (size_t k = 0; k < spec.keys.size(); ++k)
      ddl += "CREATE TABLE " + Q(px + "_k" + std::to_string(k)) +
             "(nk bytea NOT NULL, seq int8 NOT NULL, id int8 NOT NULL, PRIMARY KEY(nk,seq)); ";
    status = s->Exec(ddl);
    if (status != 0) return fail(status);
    TParams pi;
    pi.Bytes(StoredSpecBytes(spec));
    pi.Int(kFirstChangedSeq);
    status = s->Run("INSERT INTO " + Q(px + "_i") + "(spec,stamp,cnt,seq) VALUES($1,1,0,$2)", pi, res, PGRES_COMMAND_OK);
    if (status != 0) return fail(status);
    TParams pc;
    pc.Bytes(px);
    pc.Bytes(path);
    status = s->Run("INSERT INTO servalo_files(name,path) VALUES($1::text,$2::bytea) "
                    "ON CONFLICT(name) DO UPDATE SET path=excluded.path",
                    pc, res, PGRES_COMMAND_OK);
    if (status != 0) return fail(status);
    status = s->Exec("COMMIT");
    if (status != 0) return fail(status == kStatusSessionInvalid ? status : 2);
    s->unit = false;
    return 0;
  }

  // The tables (and the sequence) of a file: name and kind ('r' or 'S'), all ours.
  static int FileRelations(TSession& s, const std::string& px, std::vector<std::pair<std::string, char>>& out) {
    out.clear();
    TParams pn;
    pn.Bytes(px);
    TRes res;
    const int status = s.Run("SELECT c.relname::text, c.relkind::text FROM pg_class c JOIN pg_namespace n ON n.oid=c.relnamespace "
                             "WHERE n.nspname=current_schema() AND c.relkind IN ('r','S') AND "
                             "starts_with(c.relname::text, $1 || '_')",
                             pn, res);
    if (status != 0) return status;
    for (int i = 0; i < PQntuples(res.r); ++i) {
      std::string rel;
      GetBytes(res.r, i, 0, rel);
      if (rel.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
      const std::string tail = rel.substr(px.size() + 1);
      if (tail != "r" && tail != "i" && tail != "ids" && tail.compare(0, 1, "k") != 0) continue;
      out.emplace_back(rel, PQgetvalue(res.r, i, 1)[0]);
    }
    return 0;
  }

  // One transaction over the tables of from (and to): drop them, or give them to's names.
  int ChangeFile(const std::string& from, const std::string* to) {
    std::lock_guard<std::mutex> g(mu_);
    std::shared_ptr<TSession> s;
    int status = Admin(s);
    if (status != 0) return status;
    const TName a = NameOf(from, root_);
    const TName b = to ? NameOf(*to, root_) : TName();
    std::lock_guard<std::recursive_mutex> sg(s->mu);
    std::string locks = "BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(WriteKey(a)) + ")";
    if (to) locks += "; SELECT pg_advisory_xact_lock(" + std::to_string(WriteKey(b)) + ")";
    status = s->Exec(locks);
    auto fail = [&](int st) {
      s->Exec("ROLLBACK");
      s->unit = false;
      return st;
    };
    if (status != 0) return fail(status);
    s->unit = true;
    TParams pa;
    pa.Bytes(a.prefix);
    TRes res;
    status = s->Run("SELECT 1 FROM servalo_files WHERE name=$1", pa, res);
    if (status != 0) return fail(status);
    if (PQntuples(res.r) != 1) return fail(12);
    if (to) {
      TParams pb;
      pb.Bytes(b.prefix);
      status = s->Run("SELECT 1 FROM servalo_files WHERE name=$1", pb, res);
      if (status != 0) return fail(status);
      if (PQntuples(res.r) == 1) return fail(59);
      // Leftovers of the new name that no row names would collide with the renamed tables.
      std::vector<std::pair<std::string, char>> stale;
      status = FileRelations(*s, b.prefix, stale);
      if (status != 0) return fail(status);
      std::string drop;
      for (const auto& [rel, kind] : stale) drop += std::string(kind == 'S' ? "DROP SEQUENCE " : "DROP TABLE ") + Q(rel) + "; ";
      if (!drop.empty() && (status = s->Exec(drop)) != 0) return fail(status);
    }
    std::vector<std::pair<std::string, char>> rels;
    status = FileRelations(*s, a.prefix, rels);
    if (status != 0) return fail(status);
    std::string ddl;
    for (const auto& [rel, kind] : rels) {
      const char* what = kind == 'S' ? "SEQUENCE " : "TABLE ";
      if (to) ddl += std::string("ALTER ") + what + Q(rel) + " RENAME TO " + Q(b.prefix + rel.substr(a.prefix.size())) + "; ";
      else ddl += std::string("DROP ") + what + Q(rel) + "; ";
    }
    if (!ddl.empty() && (status = s->Exec(ddl)) != 0) return fail(status);
    if (to) {
      TParams pc;
      pc.Bytes(b.prefix);
      pc.Bytes(*to);
      pc.Bytes(a.prefix);
      status = s->Run("UPDATE servalo_files SET name=$1::text, path=$2::bytea WHERE name=$3::text", pc, res, PGRES_COMMAND_OK);
    } else {
      status = s->Run("DELETE FROM servalo_files WHERE name=$1::text", pa, res, PGRES_COMMAND_OK);
    }
    if (status != 0) return fail(status);
    status = s->Exec("COMMIT");
    if (status != 0) return fail(status == kStatusSessionInvalid ? status : 2);
    s->unit = false;
    return 0;
  }

  int RemoveFile(const std::string& path) override { return ChangeFile(path, nullptr); }
  int RenameFile(const std::string& from, const std::string& to) override { return ChangeFile(from, &to); }

  int ListFiles(const std::string& dir, std::vector<std::string>& names) override {
    names.clear();
    std::lock_guard<std::mutex> g(mu_);
    std::shared_ptr<TSession> s;
    int status = Admin(s);
    if (status != 0) return status;
    TRes res;
    status = s->Exec("SELECT path FROM servalo_files", res);
    if (status != 0) return status;
    const std::string prefix = (dir == "/" ? std::string() : dir) + "/";
    for (int i = 0; i < PQntuples(res.r); ++i) {
      // a plain statement's result is text: bytea in its hex form
      size_t n = 0;
      unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(res.r, i, 0)), &n);
      if (!raw) return 18;
      const std::string path(reinterpret_cast<const char*>(raw), n);
      PQfreemem(raw);
      if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string name = path.substr(prefix.size());
      if (name.find('/') == std::string::npos) names.push_back(name);
    }
    return 0;
  }

  int Open(const std::string& path, bool /*readOnly*/, const std::string& client,
           std::unique_ptr<TBackendFile>& file) override {
    std::shared_ptr<TSession> s;
    {
      std::lock_guard<std::mutex> g(mu_);
      std::shared_ptr<TSession> admin;
      int status = Admin(admin);  // also forgets a parent's connections after fork()
      if (status != 0) return status;
      // A client keeps its connection object for good: its files share it, and a lost
      // connection is dialled again in place.
      s = clients_[client].lock();
      if (!s) {
        status = Connect(conninfo_, s);
        if (status != 0) return status;
        clients_[client] = s;
      }
    }
    const TName name = NameOf(path, root_);
    TParams p;
    TRes res;
    int status = s->Run("SELECT spec FROM " + Q(name.prefix + "_i"), p, res);
    if (status != 0) return status == 12 ? 12 : status;
    if (PQntuples(res.r) != 1) return 30;
    TFileSpec spec;
    std::string bytes;
    GetBytes(res.r, 0, 0, bytes);
    if (ParseFileSpec(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), spec) != 0) return 30;
    file = std::make_unique<TPgFile>(s, name, std::move(spec), path);
    return 0;
  }

  int EndTransaction(const std::vector<TBackendFile*>& files, bool commit) override {
    std::vector<TSession*> sessions;
    for (TBackendFile* f : files) {
      TSession* s = &static_cast<TPgFile*>(f)->Session();
      if (std::find(sessions.begin(), sessions.end(), s) == sessions.end()) sessions.push_back(s);
    }
    int status = 0;
    if (commit)
      for (TBackendFile* f : files) {
        TPgFile* pf = static_cast<TPgFile*>(f);
        std::lock_guard<std::recursive_mutex> g(pf->Session().mu);
        if (status == 0 && pf->Session().begun) status = pf->CommitCounters();
      }
    for (TSession* s : sessions) {
      std::lock_guard<std::recursive_mutex> g(s->mu);
      if (s->begun) {
        if (commit && status == 0) {
          status = s->Exec("COMMIT");
          if (status != 0) s->Exec("ROLLBACK");
        } else {
          s->Exec("ROLLBACK");
        }
      }
      s->begun = false;
      s->clientTxn = false;
    }
    for (TBackendFile* f : files) static_cast<TPgFile*>(f)->TransactionDone();
    return status;
  }

 private:
  struct TOpen {
    int shared = 0;
    bool exclusive = false;
  };
  std::string conninfo_, root_;
  std::mutex mu_;
  uint64_t generation_ = 0;
  bool catalogue_ = false;
  bool restoring_ = false;
  std::atomic<uint64_t> seenReconnects_{0};
  std::shared_ptr<TSession> admin_;
  std::map<std::string, std::weak_ptr<TSession>> clients_;
  std::map<int64_t, TOpen> opens_;
  std::map<std::pair<int32_t, uint32_t>, TPgLocks*> records_;
};

TPgLocks::~TPgLocks() {
  if (!abandoned_) b_.CloseLocks(*this);
}
bool TPgLocks::TryLockRecord(uint32_t id) { return !abandoned_ && b_.TryRecord(*this, id); }
void TPgLocks::UnlockRecord(uint32_t id) {
  if (!abandoned_) b_.UnlockRecord(*this, id);
}
bool TPgLocks::RecordLockedByOther(uint32_t id) { return !abandoned_ && b_.LockedByOther(*this, id); }
bool TPgLocks::TakeLostLocks(std::vector<uint32_t>& ids) {
  // Also when another connection of this process found the server restarted: the lock
  // connection is asked then, before this block counts on its locks again.
  if (abandoned_ || (!anyLost_.load() && !b_.AdminMayBeLost())) return false;
  return b_.TakeLost(*this, ids);
}

}  // namespace

TBackend& PgBackend(const std::string& connection, const std::string& dataRoot) {
  static std::mutex mu;
  static auto* backends = new std::map<std::pair<std::string, std::string>, std::unique_ptr<TPgBackend>>;
  static bool atfork = [] {
    pthread_atfork(nullptr, nullptr, [] { gForkGeneration.fetch_add(1); });
    return true;
  }();
  (void)atfork;
  std::lock_guard<std::mutex> g(mu);
  auto& slot = (*backends)[{connection, dataRoot}];
  if (!slot) slot = std::make_unique<TPgBackend>(connection, dataRoot);
  return *slot;
}

int PgCheckConnection(const std::string& connection, std::string& message) {
  message.clear();
  char* error = nullptr;
  PQconninfoOption* opts = PQconninfoParse(connection.c_str(), &error);
  if (!opts) {
    PQfreemem(error);  // may quote the string, password and all: not shown
    message = "Die Angabe des Datenbankservers ist keine g\xC3\xBCltige Verbindungsangabe.";
    return kStatusEngineInactive;
  }
  bool clearPassword = false;
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) clearPassword = true;
  const std::string server = ServerName(nullptr, connection);
  PQconninfoFree(opts);
  if (clearPassword) {
    message = "Die Angabe des Datenbankservers \xE2\x80\x9E" + server +
              "\xE2\x80\x9C enth\xC3\xA4lt ein Kennwort im Klartext. Das Kennwort geh\xC3\xB6rt in die "
              "Kennwortdatei des Datenbankservers (.pgpass).";
    return kStatusEngineInactive;
  }
  std::shared_ptr<TSession> s;
  const int status = Connect(connection, s);
  if (status != 0) message = PgLastError();
  return status;
}

void SetServerReconnectWaitMs(int ms) { gReconnectWaitMs = ms; }

uint64_t PgRoundTrips() { return gRoundTrips.load(std::memory_order_relaxed); }

std::string PgLastError() {
  std::lock_guard<std::mutex> g(gErrorMu);
  return gLastError;
}

}  // namespace btrv
