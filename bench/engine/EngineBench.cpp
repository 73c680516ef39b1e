// bench_engine [records] [dir] [rounds] [piece]: times six pieces of work through BTRCALL and the same
// work directly on SQLite (same journal and sync settings, prepared statements, a table with the
// record and its two keys as indexed columns), the sides in turn, and prints the best time of
// each with their ratio.

#include "../common/BenchRounds.h"
#include "EngineSide.h"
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

using namespace enginebench;
using bench::Alternate;
using bench::Timed;

void CheckSql(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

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

// goal 0: no goal for that piece of work.
void Pair(const char* what, double engine, double sqlite, double goal = 0) {
  std::printf("%-42s engine %8.3f s   sqlite %8.3f s   ratio %5.2f", what, engine, sqlite, engine / sqlite);
  if (goal > 0) std::printf("   goal %.1f", goal);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string() + "/bench_engine";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const int only = argc > 4 ? std::atoi(argv[4]) : 0;  // one piece of work alone (for a profile)
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::mt19937 rng(42);
  std::vector<int32_t> order(static_cast<size_t>(n)), probes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[size_t(i)] = i + 1;
  std::shuffle(order.begin(), order.end(), rng);
  for (int i = 0; i < n; ++i) probes[size_t(i)] = int32_t(rng() % uint32_t(n)) + 1;
  std::printf("%d records of %d bytes, two keys, WAL, synchronous=NORMAL, best of %d rounds, sides in turn\n", n,
              kRecordLength, rounds);

  // 1. single inserts, each its own commit: a tenth of the records a round (a commit costs what
  // the disk's cache makes of it, the same for both sides); the files of the last round get the
  // rest in one transaction, untimed, and are read below
  // (the inserts in one transaction and the two-file transactions alone need none of this: a
  // profile of them holds only their own work)
  const bool filled = only != 2 && only != 6;
  const size_t singles = std::max<size_t>(1, order.size() / 10);
  TEngineSide e1;
  TSqliteSide s1;
  double eSingle = 0, sSingle = 0;
  if (filled) Alternate(
      only == 0 || only == 1 ? rounds : 1, eSingle, sSingle,
      [&](int r) {
        if (r > 0) e1.Close();
        e1.path = dir + "/SINGLE" + std::to_string(r) + ".DAT";
        e1.Create();
        const auto t = Clock::now();
        for (size_t i = 0; i < singles; ++i) e1.Insert(order[i]);
        return Seconds(t);
      },
      [&](int r) {
        if (r > 0) s1.Close();
        s1 = TSqliteSide{};
        s1.Open(dir + "/single" + std::to_string(r) + ".sqlite");
        const auto t = Clock::now();
        for (size_t i = 0; i < singles; ++i) s1.Insert(order[i]);
        return Seconds(t);
      });
  if (only == 0 || only == 1) Pair("insert, one commit each (a tenth)", eSingle, sSingle);
  if (filled) {
    e1.Transaction(B_BEGIN_TRAN);
    for (size_t i = singles; i < order.size(); ++i) e1.Insert(order[i]);
    e1.Transaction(B_END_TRAN);
    s1.Exec("BEGIN");
    for (size_t i = singles; i < order.size(); ++i) s1.Insert(order[i]);
    s1.Exec("COMMIT");
  }

  // 2. inserts inside one transaction
  double eTxn = 0, sTxn = 0;
  if (only == 0 || only == 2) Alternate(
      rounds, eTxn, sTxn,
      [&](int r) {
        TEngineSide e2;
        e2.path = dir + "/TXN" + std::to_string(r) + ".DAT";
        e2.Create();
        const auto t = Clock::now();
        e2.Transaction(B_BEGIN_TRAN);
        for (int32_t v : order) e2.Insert(v);
        e2.Transaction(B_END_TRAN);
        const double s = Seconds(t);
        e2.Close();
        return s;
      },
      [&](int r) {
        TSqliteSide s2;
        s2.Open(dir + "/txn" + std::to_string(r) + ".sqlite");
        const auto t = Clock::now();
        s2.Exec("BEGIN");
        for (int32_t v : order) s2.Insert(v);
        s2.Exec("COMMIT");
        const double s = Seconds(t);
        s2.Close();
        return s;
      });
  if (only == 0 || only == 2) Pair("insert, one transaction", eTxn, sTxn, 1.2);

  // 3. random Get Equal
  double eGet = 0, sGet = 0;
  if (only == 0 || only == 3) Alternate(
      rounds, eGet, sGet,
      Timed([&] { for (int32_t v : probes) e1.GetEqual(v); }),
      Timed([&] { for (int32_t v : probes) s1.GetEqual(v); }));
  if (only == 0 || only == 3) Pair("random Get Equal", eGet, sGet);

  // 4. full walk in key order
  long eWalked = 0, sWalked = 0, sScanned = 0;
  double eWalk = 0, sWalk = 0, eWalk2 = 0, sScan = 0;
  if (only == 0 || only == 4) {
  Alternate(
      rounds, eWalk, sWalk,
      Timed([&] { eWalked = e1.Walk(); }),
      Timed([&] { sWalked = s1.Walk(); }));
  Pair("Get Next walk (positioned next)", eWalk, sWalk);
  Alternate(
      rounds, eWalk2, sScan,
      Timed([&] { eWalked = e1.Walk(); }),
      Timed([&] { sScanned = s1.Scan(); }));
  Pair("Get Next walk vs one stepping statement", eWalk2, sScan);
  } else {
    eWalked = sWalked = sScanned = n;
  }

  // 5. extended walk with a filter
  long eFound = 0, sFound = 0;
  double eExt = 0, sExt = 0;
  if (only == 0 || only == 5) {
  Alternate(
      rounds, eExt, sExt,
      Timed([&] { eFound = e1.ExtendedWalk(); }),
      Timed([&] { sFound = s1.ExtendedWalk(); }));
  Pair("Get Next Extended walk, filter", eExt, sExt);
  }

  // 6. transactions over two files, one insert in each: the engine commits them through its
  // deciding file and syncs that file's log once a transaction; plain SQLite has both tables in
  // one database, atomic without a sync, and (second line) syncs its log at every commit
  // (synchronous=FULL), which shows what the engine's one sync a transaction costs on this disk
  if (only == 0 || only == 6) {
    const size_t pairs = std::max<size_t>(1, order.size() / 50);
    auto sqliteTwoTables = [&](int r, bool full) {
      TSqliteSide s6;
      s6.Open(dir + "/two" + std::to_string(r) + (full ? "f" : "n") + ".sqlite");
      s6.Exec("CREATE TABLE u(id INTEGER PRIMARY KEY AUTOINCREMENT, k0 INTEGER NOT NULL, k1 BLOB NOT NULL,"
              " amount INTEGER NOT NULL, data BLOB NOT NULL);"
              "CREATE UNIQUE INDEX u_k0 ON u(k0); CREATE INDEX u_k1 ON u(k1, id);");
      if (full) s6.Exec("PRAGMA synchronous=FULL");
      sqlite3_stmt* other = nullptr;
      CheckSql(sqlite3_prepare_v2(s6.db, "INSERT INTO u(k0,k1,amount,data) VALUES(?1,?2,?3,?4)", -1, &other, nullptr),
               s6.db, "prepare");
      const auto t = Clock::now();
      for (size_t i = 0; i < pairs; ++i) {
        s6.Exec("BEGIN");
        s6.Insert(order[i]);
        std::swap(s6.insert, other);
        s6.Insert(order[i]);
        std::swap(s6.insert, other);
        s6.Exec("COMMIT");
      }
      const double seconds = Seconds(t);
      sqlite3_finalize(other);
      s6.Close();
      return seconds;
    };
    double eTwo = 0, sTwo = 0, eTwo2 = 0, sTwoFull = 0;
    auto engineTwoFiles = [&](int r) {
      TEngineSide a, b;
      a.path = dir + "/TWOA" + std::to_string(r) + ".DAT";
      b.path = dir + "/TWOB" + std::to_string(r) + ".DAT";
      a.Create();
      b.Create();
      const auto t = Clock::now();
      for (size_t i = 0; i < pairs; ++i) {
        a.Transaction(B_BEGIN_TRAN);
        a.Insert(order[i]);
        b.Insert(order[i]);
        a.Transaction(B_END_TRAN);
      }
      const double seconds = Seconds(t);
      a.Close();
      b.Close();
      return seconds;
    };
    Alternate(rounds, eTwo, sTwo, engineTwoFiles, [&](int r) { return sqliteTwoTables(r, false); });
    Pair("transaction over two files, NORMAL", eTwo, sTwo);
    Alternate(rounds, eTwo2, sTwoFull, engineTwoFiles, [&](int r) { return sqliteTwoTables(r, true); });
    Pair("transaction over two files vs FULL", eTwo2, sTwoFull);
  }

  if (filled) {
    e1.Close();
    s1.Close();
  }
  if (eWalked != n || sWalked != n || sScanned != n || eFound != sFound) {
    std::fprintf(stderr, "counts differ: walk %ld/%ld/%ld, filtered %ld/%ld\n", eWalked, sWalked, sScanned, eFound, sFound);
    return 1;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
