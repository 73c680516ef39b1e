// bench_engine [records] [dir]: times five pieces of work through BTRCALL and the same work
// directly on SQLite (same journal and sync settings, prepared statements, a table with the
// record and its two keys as indexed columns), and prints the pairs with their ratio.

#include "btrapi.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kRecordLength = 64;  // number (key 0), name (key 1, duplicates), amount, filler
constexpr int32_t kFilterFrom = 900;    // amount >= 900 passes: a tenth of the records

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void MakeRecord(uint8_t* rec, int32_t number) {
  std::memset(rec, 0, kRecordLength);
  std::memcpy(rec, &number, 4);
  char name[11];
  std::snprintf(name, sizeof name, "N%09d", (number * 7919) % 5000);  // 20 duplicates a name
  std::memcpy(rec + 4, name, 10);
  const int32_t amount = (number * 37) % 1000;
  std::memcpy(rec + 14, &amount, 4);
  std::memset(rec + 18, 'x', kRecordLength - 18);
}

void Check(int status, const char* what) {
  if (status != 0) {
    std::fprintf(stderr, "%s: status %d\n", what, status);
    std::exit(1);
  }
}

void CheckSql(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

struct TEngineSide {
  std::string path;
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  char key[255] = {};
  uint8_t rec[kRecordLength] = {};

  void Create() {
    uint8_t spec[16 + 32] = {};
    auto put16 = [&](size_t at, uint16_t v) { spec[at] = uint8_t(v); spec[at + 1] = uint8_t(v >> 8); };
    put16(0, kRecordLength);
    put16(2, 4096);
    put16(4, 2);
    put16(16, 1);
    put16(18, 4);
    put16(20, 0x0100);
    spec[26] = 1;  // integer
    put16(32, 5);
    put16(34, 10);
    put16(36, 0x0101);  // string, duplicates
    PathKey();
    uint16_t len = sizeof spec;
    uint8_t none[BTR_POS_BLOCK_SIZE] = {};
    Check(BTRCALL(B_CREATE, none, spec, &len, key, 255, 0), "Create");
    char owner[9] = {};
    len = 9;
    PathKey();
    Check(BTRCALL(B_OPEN, pos, owner, &len, key, 255, 0), "Open");
  }
  void PathKey() {
    std::memset(key, 0, sizeof key);
    std::memcpy(key, path.data(), path.size());
  }
  void Close() {
    uint16_t len = 0;
    Check(BTRCALL(B_CLOSE, pos, rec, &len, key, 255, 0), "Close");
  }
  void Transaction(int op) {
    uint16_t len = 0;
    uint8_t none[BTR_POS_BLOCK_SIZE] = {};
    Check(BTRCALL(uint16_t(op), none, rec, &len, key, 255, 0), "Transaction");
  }
  void Insert(int32_t number) {
    MakeRecord(rec, number);
    uint16_t len = kRecordLength;
    Check(BTRCALL(B_INSERT, pos, rec, &len, key, 255, 0), "Insert");
  }
  void GetEqual(int32_t number) {
    std::memcpy(key, &number, 4);
    uint16_t len = kRecordLength;
    Check(BTRCALL(B_GET_EQUAL, pos, rec, &len, key, 255, 0), "Get Equal");
  }
  long Walk() {
    uint16_t len = kRecordLength;
    long n = 0;
    int status = BTRCALL(B_GET_FIRST, pos, rec, &len, key, 255, 0);
    while (status == 0) {
      ++n;
      len = kRecordLength;
      status = BTRCALL(B_GET_NEXT, pos, rec, &len, key, 255, 0);
    }
    if (status != B_END_OF_FILE) Check(status, "Get Next");
    return n;
  }
  long ExtendedWalk() {
    std::vector<uint8_t> buf(60000);
    uint16_t len = kRecordLength;
    Check(BTRCALL(B_GET_FIRST, pos, rec, &len, key, 255, 0), "Get First");
    long n = 0;
    const char* signature = "UC";
    for (;;) {
      // header, one term (amount >= kFilterFrom), extractor of the whole record
      uint8_t* d = buf.data();
      std::memset(d, 0, 64);
      auto put16 = [&](size_t at, uint16_t v) { d[at] = uint8_t(v); d[at + 1] = uint8_t(v >> 8); };
      d[2] = uint8_t(signature[0]);
      d[3] = uint8_t(signature[1]);
      put16(4, 0);
      put16(6, 1);
      d[8] = 1;  // integer
      put16(9, 4);
      put16(11, 14);
      d[13] = 5;  // >=
      d[14] = 0;
      std::memcpy(d + 15, &kFilterFrom, 4);
      put16(19, 500);  // records per call
      put16(21, 1);
      put16(23, kRecordLength);
      put16(25, 0);
      put16(0, 27);
      signature = "EG";
      len = uint16_t(buf.size());
      const int status = BTRCALL(B_GET_NEXT_EXTENDED, pos, d, &len, key, 255, 0);
      n += d[0] | (d[1] << 8);
      if (status == B_END_OF_FILE) break;
      if (status != 0 && status != B_REJECT_COUNT_REACHED) Check(status, "Get Next Extended");
    }
    return n;
  }
};

struct TSqliteSide {
  sqlite3* db = nullptr;
  sqlite3_stmt *insert = nullptr, *byKey = nullptr, *next = nullptr, *first = nullptr, *filtered = nullptr,
               *scan = nullptr;
  uint8_t rec[kRecordLength] = {};

  void Open(const std::string& path) {
    CheckSql(sqlite3_open(path.c_str(), &db), db, "open");
    CheckSql(sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8192;"
                          "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, k0 INTEGER NOT NULL, k1 BLOB NOT NULL,"
                          " amount INTEGER NOT NULL, data BLOB NOT NULL);"
                          "CREATE UNIQUE INDEX t_k0 ON t(k0); CREATE INDEX t_k1 ON t(k1, id);",
                          nullptr, nullptr, nullptr),
             db, "schema");
    auto prepare = [&](const char* sql, sqlite3_stmt** s) {
      CheckSql(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, s, nullptr), db, sql);
    };
    prepare("INSERT INTO t(k0,k1,amount,data) VALUES(?1,?2,?3,?4)", &insert);
    prepare("SELECT k0,data FROM t WHERE k0=?1", &byKey);
    prepare("SELECT k0,data FROM t WHERE k0>?1 ORDER BY k0 LIMIT 1", &next);
    prepare("SELECT k0,data FROM t ORDER BY k0 LIMIT 1", &first);
    prepare("SELECT id,data FROM t WHERE amount>=?1 ORDER BY k0", &filtered);
    prepare("SELECT k0,data FROM t ORDER BY k0", &scan);
  }
  void Close() {
    for (sqlite3_stmt* s : {insert, byKey, next, first, filtered, scan}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  void Exec(const char* sql) { CheckSql(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }
  void Insert(int32_t number) {
    MakeRecord(rec, number);
    int32_t amount;
    std::memcpy(&amount, rec + 14, 4);
    sqlite3_bind_int(insert, 1, number);
    sqlite3_bind_blob(insert, 2, rec + 4, 10, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, amount);
    sqlite3_bind_blob(insert, 4, rec, kRecordLength, SQLITE_STATIC);
    CheckSql(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  void GetEqual(int32_t number) {
    sqlite3_bind_int(byKey, 1, number);
    if (sqlite3_step(byKey) != SQLITE_ROW) CheckSql(SQLITE_ERROR, db, "get equal");
    std::memcpy(rec, sqlite3_column_blob(byKey, 1), kRecordLength);
    sqlite3_reset(byKey);
  }
  long Walk() {  // positioned: one look-up for the record after the current one
    long n = 0;
    if (sqlite3_step(first) != SQLITE_ROW) return 0;
    int64_t at = sqlite3_column_int64(first, 0);
    std::memcpy(rec, sqlite3_column_blob(first, 1), kRecordLength);
    sqlite3_reset(first);
    for (++n;; ++n) {
      sqlite3_bind_int64(next, 1, at);
      if (sqlite3_step(next) != SQLITE_ROW) break;
      at = sqlite3_column_int64(next, 0);
      std::memcpy(rec, sqlite3_column_blob(next, 1), kRecordLength);
      sqlite3_reset(next);
    }
    sqlite3_reset(next);
    return n;
  }
  long Scan() {  // one statement stepping through all rows
    long n = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      std::memcpy(rec, sqlite3_column_blob(scan, 1), kRecordLength);
      ++n;
    }
    sqlite3_reset(scan);
    return n;
  }
  long ExtendedWalk() {
    std::vector<uint8_t> out;
    out.reserve(60000);
    long n = 0;
    sqlite3_bind_int(filtered, 1, kFilterFrom);
    while (sqlite3_step(filtered) == SQLITE_ROW) {
      const uint32_t id = uint32_t(sqlite3_column_int64(filtered, 0));
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(filtered, 1));
      out.insert(out.end(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 4);
      out.insert(out.end(), p, p + kRecordLength);
      if (out.size() > 50000) out.clear();
      ++n;
    }
    sqlite3_reset(filtered);
    return n;
  }
};

void Pair(const char* what, double engine, double sqlite) {
  std::printf("%-42s engine %8.3f s   sqlite %8.3f s   ratio %5.2f\n", what, engine, sqlite, engine / sqlite);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string() + "/bench_engine";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::mt19937 rng(42);
  std::vector<int32_t> order(static_cast<size_t>(n)), probes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[size_t(i)] = i + 1;
  std::shuffle(order.begin(), order.end(), rng);
  for (int i = 0; i < n; ++i) probes[size_t(i)] = int32_t(rng() % uint32_t(n)) + 1;
  std::printf("%d records of %d bytes, two keys, WAL, synchronous=NORMAL\n", n, kRecordLength);

  // 1. single inserts, each its own commit
  TEngineSide e1;
  e1.path = dir + "/SINGLE.DAT";
  e1.Create();
  auto t = Clock::now();
  for (int32_t v : order) e1.Insert(v);
  const double eSingle = Seconds(t);
  TSqliteSide s1;
  s1.Open(dir + "/single.sqlite");
  t = Clock::now();
  for (int32_t v : order) s1.Insert(v);
  const double sSingle = Seconds(t);
  Pair("insert, one commit each", eSingle, sSingle);

  // 2. inserts inside one transaction
  TEngineSide e2;
  e2.path = dir + "/TXN.DAT";
  e2.Create();
  t = Clock::now();
  e2.Transaction(B_BEGIN_TRAN);
  for (int32_t v : order) e2.Insert(v);
  e2.Transaction(B_END_TRAN);
  const double eTxn = Seconds(t);
  TSqliteSide s2;
  s2.Open(dir + "/txn.sqlite");
  t = Clock::now();
  s2.Exec("BEGIN");
  for (int32_t v : order) s2.Insert(v);
  s2.Exec("COMMIT");
  const double sTxn = Seconds(t);
  Pair("insert, one transaction", eTxn, sTxn);
  e2.Close();
  s2.Close();

  // 3. random Get Equal
  t = Clock::now();
  for (int32_t v : probes) e1.GetEqual(v);
  const double eGet = Seconds(t);
  t = Clock::now();
  for (int32_t v : probes) s1.GetEqual(v);
  const double sGet = Seconds(t);
  Pair("random Get Equal", eGet, sGet);

  // 4. full walk in key order
  t = Clock::now();
  const long eWalked = e1.Walk();
  const double eWalk = Seconds(t);
  t = Clock::now();
  const long sWalked = s1.Walk();
  const double sWalk = Seconds(t);
  Pair("Get Next walk (positioned next)", eWalk, sWalk);
  t = Clock::now();
  const long sScanned = s1.Scan();
  const double sScan = Seconds(t);
  Pair("Get Next walk vs one stepping statement", eWalk, sScan);

  // 5. extended walk with a filter
  t = Clock::now();
  const long eFound = e1.ExtendedWalk();
  const double eExt = Seconds(t);
  t = Clock::now();
  const long sFound = s1.ExtendedWalk();
  const double sExt = Seconds(t);
  Pair("Get Next Extended walk, filter", eExt, sExt);

  e1.Close();
  s1.Close();
  if (eWalked != n || sWalked != n || sScanned != n || eFound != sFound) {
    std::fprintf(stderr, "counts differ: walk %ld/%ld/%ld, filtered %ld/%ld\n", eWalked, sWalked, sScanned, eFound, sFound);
    return 1;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
