// bench_engine_server [records] [connection]: the engine's pieces of work on the database
// server, each once through BTRCALL and once as the engine's own statements sent directly
// with libpq on a file of the same shape on the same server (prepared, binary results), with
// the ratio and the round trips per call of both. Without a connection string a temporary
// server is started (initdb/pg_ctl) and removed at the end.

#include "Backend.h"
#include "Engine.h"
#include "FileSpec.h"
#include "KeyCodec.h"
#include "RecordSum.h"
#include "TestServer.h"
#include "EngineSide.h"
#include "btrapi.h"

#include <endian.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace enginebench;

// The same prefix goes to SetStorage and in front of each file name in main, so the files the
// engine creates lie under the root it was given.
const char* const kRoot = "/bench_engine_server";

// std::exit does not unwind the stack: locals of main are not destroyed, but static objects are.
[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// The result is binary and may hold zero bytes, so callers pass it on with its size rather than as
// a C string.
std::string Record(int32_t number) {
  std::string rec(kRecordLength, '\0');
  MakeRecord(reinterpret_cast<uint8_t*>(rec.data()), number);
  return rec;
}

// The same statements the server store sends, straight through libpq on a file of the same
// shape (made by the engine, so that its tables are the engine's own).
struct TDirectFile {
  // Owned, but without a destructor that frees it: directFile in main returns the struct by value,
  // and a destructor would risk closing the connection of the copy that lives on. The holder calls
  // Close once.
  PGconn* pg = nullptr;
  // Parsed from the create buffer; supplies the key definitions and the collating table that turn
  // record bytes into index bytes.
  btrv::TFileSpec spec;
  std::string rec, info, writeLock;
  std::vector<std::string> keys;
  // Position of the row taken last, as normalized key and sequence number. Both walks ask for the
  // rows after this pair, so Take must run before the next fetch.
  std::string lastNk;
  int64_t lastSeq = 0;
  // Numbers the statement names: d0, d1 and so on, unique within this connection.
  int prepared = 0;
  // One is added for each PQexec, PQprepare and PQexecPrepared. The lookup in Open is not counted,
  // and main sets the counter to zero before each measured part.
  uint64_t roundTrips = 0;

  // The engine must have created the file already, because the table names come from its entry in
  // servalo_files.
  void Open(const std::string& connection, const std::string& path) {
    pg = PQconnectdb(connection.c_str());
    if (PQstatus(pg) != CONNECTION_OK) Die(PQerrorMessage(pg));
    const std::string buffer = TEngineSide::CreateBuffer();
    Check(btrv::ParseFileSpec(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), spec), "spec");
    // The path goes as a binary parameter with an explicit length. The result format is 0 (text),
    // so that the name can be read as a C string.
    const char* values[1] = {path.data()};
    const int lengths[1] = {int(path.size())}, formats[1] = {1};
    PGresult* r = PQexecParams(pg, "SELECT name FROM servalo_files WHERE path=$1", 1, nullptr, values, lengths, formats, 0);
    // A failed query also gives zero rows, so an error and a missing entry both end here.
    if (PQntuples(r) != 1) Die("no server file for " + path);
    const std::string prefix = PQgetvalue(r, 0, 0);
    PQclear(r);
    rec = "\"" + prefix + "_r\"";
    info = "\"" + prefix + "_i\"";
    for (int k = 0; k < 2; ++k) keys.push_back("\"" + prefix + "_k" + std::to_string(k) + "\"");
    // One lock number serves whichever file is open, so two writers through this struct would
    // exclude each other even on different files.
    writeLock = "1234567";
    Exec("SET synchronous_commit=on");
  }
  void Close() { PQfinish(pg); }

  // Several statements separated by semicolons go out as one message and count as one round trip.
  // PQexec stops at the first that fails and returns its error.
  void Exec(const std::string& sql) {
    ++roundTrips;
    PGresult* r = PQexec(pg, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Die(sql + ": " + PQerrorMessage(pg));
    PQclear(r);
  }
  // A statement prepared once under its name, run with binary parameters and results.
  PGresult* Run(std::string& name, const std::string& sql, const std::vector<std::string>& params,
                const std::vector<bool>& null = {}) {
    // An empty name means not yet prepared; the name is written back to the caller's variable.
    // Later calls send only the name, so one variable must stay with one SQL text.
    if (name.empty()) {
      name = "d" + std::to_string(prepared++);
      ++roundTrips;
      PGresult* p = PQprepare(pg, name.c_str(), sql.c_str(), 0, nullptr);
      if (PQresultStatus(p) != PGRES_COMMAND_OK) Die(sql + ": " + PQerrorMessage(pg));
      PQclear(p);
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < params.size(); ++i) {
      // A null vector shorter than params leaves the remaining parameters non-null. An empty
      // string still has a valid pointer and therefore arrives as an empty value, not as NULL.
      values.push_back(i < null.size() && null[i] ? nullptr : params[i].data());
      lengths.push_back(int(params[i].size()));
      formats.push_back(1);
    }
    ++roundTrips;
    PGresult* r = PQexecPrepared(pg, name.c_str(), int(params.size()), values.data(), lengths.data(), formats.data(), 1);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Die(sql + ": " + PQerrorMessage(pg));
    return r;
  }
  // PostgreSQL's binary int8 is eight bytes in network order, so 1 becomes seven zero bytes and
  // then 01.
  static std::string Int8(int64_t v) {
    const uint64_t be = htobe64(uint64_t(v));
    return std::string(reinterpret_cast<const char*>(&be), 8);
  }
  // Valid only for a non-null int8 column of a binary result, since eight bytes are read without
  // looking at the length. The copy avoids an unaligned read.
  static int64_t GetInt(const PGresult* r, int row, int col) {
    uint64_t v;
    std::memcpy(&v, PQgetvalue(r, row, col), 8);
    return int64_t(be64toh(v));
  }
  // Cuts the key's value out of the record and normalizes it with the file's own definition.
  // Lookups normalize through the same function, so stored and searched bytes match.
  std::string Nk(int key, const std::string& record) const {
    const btrv::KeyDef& def = spec.keys[size_t(key)];
    const std::string value = btrv::ExtractKeyValue(def, reinterpret_cast<const uint8_t*>(record.data()), record.size());
    return btrv::NormalizeKey(def, reinterpret_cast<const uint8_t*>(value.data()), value.size(), spec.acs);
  }
  // Take reads the columns by number: 0 nk, 1 seq, 3 ver, 5 data, 6 sum. Changing their order here
  // means changing it there. Ordering by nk and then seq gives rows with equal keys a fixed order,
  // which resuming after a pair depends on.
  std::string Select(const char* where, const char* tail) const {
    return "SELECT k.nk,k.seq,k.id,r.ver,r.seqs,r.data,r.sum FROM " + keys[0] + " AS k JOIN " + rec +
           " AS r ON r.id=k.id" + where + " ORDER BY k.nk,k.seq" + tail;
  }
  // Takes the row as the engine does: record bytes, checksum, position.
  bool Take(const PGresult* r, int i) {
    const std::string data(PQgetvalue(r, i, 5), size_t(PQgetlength(r, i, 5)));
    // The sum is recomputed from the version in the row and the record bytes, which puts the cost
    // of checking on this side of the comparison too.
    if (GetInt(r, i, 6) != btrv::RecordSum(GetInt(r, i, 3), nullptr, 0, data.data(), data.size())) Die("checksum");
    // Copied out because the caller clears the result before the position is used again.
    lastNk.assign(PQgetvalue(r, i, 0), size_t(PQgetlength(r, i, 0)));
    lastSeq = GetInt(r, i, 1);
    std::memcpy(recordOut, data.data(), std::min<size_t>(data.size(), kRecordLength));
    return true;
  }
  char recordOut[kRecordLength] = {};

  std::string insertName, insertSql;
  void InsertStatement(const std::string& record) {
    // Built on first use, when Open has filled in the table names, and then kept.
    if (insertSql.empty()) {
      // The names carry quotes and a suffix: for "f7_r" with its quotes, six characters, substr(1,
      // 2) gives f7, and the sequence is f7_ids. The id is drawn once, and RETURNING hands it to
      // the key entries.
      insertSql = "WITH r AS (INSERT INTO " + rec + "(id,ver,seqs,data,sum) VALUES(nextval('" +
                  rec.substr(1, rec.size() - 4) + "_ids'),0,$1::bytea,$2::bytea,$3::int8) RETURNING id)";
      // Parameters 1 to 3 are seqs, data and sum; key k then takes two, so key 0 uses $4 and $5,
      // and key 1 uses $6 and $7. A NULL key value adds no entry, and a NULL sequence falls back
      // to the record id.
      for (size_t k = 0; k < keys.size(); ++k) {
        const std::string nk = "$" + std::to_string(4 + 2 * k), sq = "$" + std::to_string(5 + 2 * k);
        insertSql += ", e" + std::to_string(k) + " AS (INSERT INTO " + keys[k] + "(nk,seq,id) SELECT " + nk +
                     "::bytea, coalesce(" + sq + "::int8, r.id), r.id FROM r WHERE " + nk + "::bytea IS NOT NULL)";
      }
      // PostgreSQL runs inserting WITH parts to completion even when the final SELECT does not
      // read them, so the key entries are written in this one round trip.
      insertSql += " SELECT id FROM r";
    }
    const std::vector<std::string> params = {std::string(), record, Int8(btrv::RecordSum(0, nullptr, 0, record.data(), record.size())),
                                             Nk(0, record), Int8(0), Nk(1, record), std::string()};
    // The flags make seqs and key 1's sequence NULL. Key 0 is stored with sequence 0, while equal
    // values of key 1 are ordered by record id.
    PQclear(Run(insertName, insertSql, params, {true, false, false, false, false, false, true}));
  }
  void Insert(int32_t number) {  // one write unit of its own
    // The lock lasts until the COMMIT below. With the insert between them that makes three round
    // trips a record, plus one for preparing the statement.
    Exec("BEGIN; SELECT pg_advisory_xact_lock(" + writeLock + ")");
    InsertStatement(Record(number));
    Exec("UPDATE " + info + " SET stamp=stamp+1, cnt=cnt+(1); COMMIT");
  }
  // A write unit inside the client's transaction; the writers' lock is taken once, the
  // counters move at the commit.
  void InsertInTransaction(int32_t number, bool first) {
    // Savepoint, insert and release are three round trips a record; the lock adds one, on the
    // first record only. Releasing the savepoint keeps the lock for the rest of the transaction.
    Exec("SAVEPOINT w");
    if (first) Exec("SELECT pg_try_advisory_xact_lock(" + writeLock + ")");
    InsertStatement(Record(number));
    Exec("RELEASE w");
  }
  // The count is added in a single update, so the row in the info table is not rewritten for each
  // record.
  void CommitTransaction(long inserted) {
    Exec("UPDATE " + info + " SET stamp=stamp+1, cnt=cnt+(" + std::to_string(inserted) + ")");
    Exec("COMMIT");
  }

  std::string equalName, firstName, afterName;
  // The row limit is part of the SQL text, so the three batch sizes need three prepared
  // statements.
  std::vector<std::string> batchNames = std::vector<std::string>(3);
  // Expects the number to exist; a miss ends the program. The key value is the number's four bytes
  // in native order, as NormalizeKey gets them.
  void GetEqual(int32_t number) {
    std::string value(4, '\0');
    std::memcpy(value.data(), &number, 4);
    const btrv::KeyDef& def = spec.keys[0];
    PGresult* r = Run(equalName, Select(" WHERE k.nk=$1", " LIMIT 1"),
                      {btrv::NormalizeKey(def, reinterpret_cast<const uint8_t*>(value.data()), 4, spec.acs)});
    if (PQntuples(r) != 1) Die("direct get equal");
    Take(r, 0);
    PQclear(r);
  }
  // Fetches one row per round trip, resuming strictly after the last pair, until a fetch comes
  // back empty. For n records that is n + 1 fetches.
  long Walk() {
    PGresult* r = Run(firstName, Select("", " LIMIT 1"), {});
    long n = 0;
    while (PQntuples(r) == 1) {
      Take(r, 0);
      ++n;
      PQclear(r);
      r = Run(afterName, Select(" WHERE (k.nk,k.seq)>($1,$2)", " LIMIT 1"), {lastNk, Int8(lastSeq)});
    }
    PQclear(r);
    return n;
  }
  long ExtendedWalk() {  // batches growing as the engine's scan grows them, filtered here
    PGresult* r = Run(firstName, Select("", " LIMIT 1"), {});
    if (PQntuples(r) != 1) Die("direct first");
    // The first record only sets the starting position; it is neither filtered nor counted.
    Take(r, 0);
    PQclear(r);
    long n = 0;
    size_t batch = 64;
    std::vector<char> out;
    for (;;) {
      // Sizes run 64, 256, 1024 and stay there, using names 0, 1 and 2. With 20000 records, 19999
      // remain after the first: 64, 256, nineteen times 1024 and a last 223, so 22 queries.
      std::string& name = batchNames[batch == 64 ? 0 : batch == 256 ? 1 : 2];
      r = Run(name, Select(" WHERE (k.nk,k.seq)>($1,$2)", (" LIMIT " + std::to_string(batch)).c_str()), {lastNk, Int8(lastSeq)});
      const int rows = PQntuples(r);
      for (int i = 0; i < rows; ++i) {
        Take(r, i);
        int32_t amount;
        std::memcpy(&amount, recordOut + 14, 4);
        if (amount < kFilterFrom) continue;
        out.insert(out.end(), recordOut, recordOut + kRecordLength);
        // Bounds the collected output; clear keeps the capacity, so the memory is reused.
        if (out.size() > 50000) out.clear();
        ++n;
      }
      PQclear(r);
      // A short batch means the end. If the rows run out exactly at a batch boundary, one more
      // query returns nothing and ends the loop.
      if (size_t(rows) < batch) break;
      batch = std::min<size_t>(batch * 4, 1024);
    }
    return n;
  }
};

// Both times are totals for the whole part; a ratio above 1 means the engine took longer.
void Pair(const char* what, double engine, double direct, double engineTrips, double directTrips) {
  std::printf("%-34s engine %8.3f s  libpq %8.3f s  ratio %5.2f   round trips per call %5.2f / %5.2f\n", what, engine,
              direct, engine / direct, engineTrips, directTrips);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::string connection = argc > 2 ? argv[2] : "";
  if (connection.empty()) {
    connection = enginetest::TTestServer::Get().Connection();
    if (connection.empty()) Die(enginetest::TTestServer::Get().Reason());
  }
  // Must come before the first engineFile call, which already creates a file.
  btrv::SetStorage(connection, kRoot);
  // The fixed seed gives the same insertion order and the same probes on each run with the same
  // record count.
  std::mt19937 rng(42);
  std::vector<int32_t> order(static_cast<size_t>(n)), probes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[size_t(i)] = i + 1;
  std::shuffle(order.begin(), order.end(), rng);
  // Probes may repeat, but they lie in 1 to n, so each names a record that part 1 has inserted.
  for (int i = 0; i < n; ++i) probes[size_t(i)] = int32_t(rng() % uint32_t(n)) + 1;
  std::printf("%d records of %d bytes, two keys, on the server (synchronous_commit on)\n", n, kRecordLength);

  auto engineFile = [&](const char* name) {
    TEngineSide f;
    f.path = std::string(kRoot) + "/" + name;
    f.Create();
    return f;
  };
  auto directFile = [&](const char* name) {
    TEngineSide made = engineFile(name);  // the tables, made by the engine and left empty
    // The engine lets go of the file before the direct connection starts to write to its tables.
    made.Close();
    TDirectFile d;
    d.Open(connection, made.path);
    return d;
  };
  const auto perCall = [](uint64_t trips, long calls) { return calls ? double(trips) / double(calls) : 0.0; };

  // 1. single inserts, each its own commit
  TEngineSide e1 = engineFile("SINGLE.DAT");
  TDirectFile d1 = directFile("DSINGLE.DAT");
  // The engine's counter runs on through the program, so its share of a part is the difference
  // between two readings.
  uint64_t trips = btrv::PgRoundTrips();
  auto t = Clock::now();
  for (int32_t v : order) e1.Insert(v);
  double eTime = Seconds(t);
  double eTrips = perCall(btrv::PgRoundTrips() - trips, n);
  d1.roundTrips = 0;
  t = Clock::now();
  for (int32_t v : order) d1.Insert(v);
  Pair("insert, one commit each", eTime, Seconds(t), eTrips, perCall(d1.roundTrips, n));

  // 2. inserts inside one transaction
  TEngineSide e2 = engineFile("TXN.DAT");
  TDirectFile d2 = directFile("DTXN.DAT");
  trips = btrv::PgRoundTrips();
  t = Clock::now();
  e2.Transaction(B_BEGIN_TRAN);
  for (int32_t v : order) e2.Insert(v);
  e2.Transaction(B_END_TRAN);
  eTime = Seconds(t);
  eTrips = perCall(btrv::PgRoundTrips() - trips, n);
  d2.roundTrips = 0;
  t = Clock::now();
  d2.Exec("BEGIN");
  // The numbers in order are distinct, so the comparison is true for the first record alone.
  for (int32_t v : order) d2.InsertInTransaction(v, v == order.front());
  d2.CommitTransaction(n);
  Pair("insert, one transaction", eTime, Seconds(t), eTrips, perCall(d2.roundTrips, n));
  // Only this pair is closed here; e1 and d1 hold the records that the remaining parts read.
  e2.Close();
  d2.Close();

  // 3. random Get Equal
  trips = btrv::PgRoundTrips();
  t = Clock::now();
  for (int32_t v : probes) e1.GetEqual(v);
  eTime = Seconds(t);
  eTrips = perCall(btrv::PgRoundTrips() - trips, n);
  d1.roundTrips = 0;
  t = Clock::now();
  for (int32_t v : probes) d1.GetEqual(v);
  Pair("random Get Equal", eTime, Seconds(t), eTrips, perCall(d1.roundTrips, n));

  // 4. full walk in key order
  trips = btrv::PgRoundTrips();
  t = Clock::now();
  const long eWalked = e1.Walk();
  eTime = Seconds(t);
  // The extra call is the one that finds the end of the file.
  eTrips = perCall(btrv::PgRoundTrips() - trips, eWalked + 1);
  d1.roundTrips = 0;
  t = Clock::now();
  const long dWalked = d1.Walk();
  Pair("Get Next walk", eTime, Seconds(t), eTrips, perCall(d1.roundTrips, dWalked + 1));

  // 5. extended walk with a filter (per call: per 500 records asked for)
  trips = btrv::PgRoundTrips();
  t = Clock::now();
  const long eFound = e1.ExtendedWalk();
  eTime = Seconds(t);
  // For 20000 records this gives 42. Both sides are divided by it, although the direct walk
  // fetches in batches of other sizes.
  const long calls = n / 500 + 2;
  eTrips = perCall(btrv::PgRoundTrips() - trips, calls);
  d1.roundTrips = 0;
  t = Clock::now();
  const long dFound = d1.ExtendedWalk();
  Pair("Get Next Extended walk, filter", eTime, Seconds(t), eTrips, perCall(d1.roundTrips, calls));

  e1.Close();
  d1.Close();
  // Timings mean little unless both sides saw the same data, so a difference in the counts makes
  // the program fail.
  if (eWalked != n || dWalked != n || eFound != dFound) {
    std::fprintf(stderr, "counts differ: walk %ld/%ld, filtered %ld/%ld\n", eWalked, dWalked, eFound, dFound);
    return 1;
  }
  return 0;
}
