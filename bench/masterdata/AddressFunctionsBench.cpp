// The address window's functions against plain walks of the same data:
//  1. the supplier-number allocation with 70000-99999 used but 99000 (the scan from the bottom),
//     against a plain key-0 walk over the same suppliers (get greater or equal, get next);
//  2. the turnover reconciliation of 2 000 customers with 40 000 journal entries, against the
//     same reads, writes and transactions run directly on SQLite (WAL, synchronous=NORMAL,
//     indexed columns, prepared statements; as many customers per transaction as the window
//     puts in one).
// Targets: 1. at most 3x, 2. at most 4x.
//
//   bench_masterdata_functions [customers] [entries per customer] [customers per transaction]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AdressNotebookLogic.h"
#include "AdressNotebookTurnover.h"
#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "Messages.h"
#include "../common/BenchFiles.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::OpenView;

// Any non-zero status ends the run with exit code 2, so a half-filled data set is never timed.
void Check(int status, const char* what) {
  if (status == 0) return;
  std::fprintf(stderr, "%s: status %d\n", what, status);
  std::exit(2);
}

// Step results pass through here as well as exec results, so SQLITE_DONE and SQLITE_ROW count as
// success. Any other code prints the connection's last error and exits with 3.
void CheckSql(int rc, sqlite3* db) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
  std::exit(3);
}

// ---- 1. supplier allocation ----

void FillSuppliers(const QString& dir) {
  auto kre = OpenView(dir, "KRE_Table", "KZ_ADR_1.DAT", "DEB_Table");
  for (int n = 70000; n <= 99999; ++n) {
    // This leaves the one gap in the range. A scan from the bottom has to pass the 29000 used
    // numbers 70000 to 98999 before it finds it.
    if (n == 99000) continue;
    kre->ClearBuffer();
    kre->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("K"));
    kre->SetFieldValue(QStringLiteral("Konto"), QString::number(n));
    kre->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    kre->SetFieldValue(QStringLiteral("key"), QStringLiteral("LIEFERANT%1").arg(n));
    Check(kre->Insert(), "insert supplier");
  }
}

// Fills the suppliers outside the clock, times one allocation, then times the plain walk on the
// same open supplier view. Nothing is inserted between the two, so both see the same records.
void Allocation(const QString& dir) {
  FillSuppliers(dir);
  auto deb = OpenView(dir, "DEB_Table", "KZ_ADR_1.DAT", "DEB_Table");
  auto kre = OpenView(dir, "KRE_Table", "KZ_ADR_1.DAT", "DEB_Table");
  auto per = OpenView(dir, "PER_Table", "KZ_ADR_1.DAT", "DEB_Table");
  TAdressNotebookLogic logic;
  // The logic gets bare pointers. The three owners are declared before it and so are destroyed
  // after it.
  logic.Views = {deb.get(), kre.get(), per.get()};
  QString caption;
  logic.GetCaption = [&] { return caption; };
  logic.SetCaption = [&](const QString& text) { caption = text; };
  logic.ProcessPending = [] { QCoreApplication::processEvents(); };
  QElapsedTimer t;
  t.start();
  const QString number = logic.GetNextKonto(1);
  const double allocMs = t.nsecsElapsed() / 1e6;
  // A wrong number is only reported on stderr; the walk and the ratio still follow.
  if (number != QLatin1String("99000")) std::fprintf(stderr, "unexpected number %s\n", qPrintable(number));

  t.restart();
  // Index and key fields are set afresh, so the walk starts at supplier 70000 whatever position
  // the allocation left in this view.
  kre->SetIndexNumber(0);
  kre->ClearBuffer();
  kre->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("K"));
  kre->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("70000"));
  kre->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  int walked = 0;
  // Since 99000 is missing, the walk stops on reading 99001, which isn't counted, and walked ends
  // at 29000. A non-zero status ends it too.
  for (int s = kre->GetGreaterOrEqual(0); s == 0 && kre->FieldValue(QStringLiteral("Konto")).trimmed().toInt() < 99000;
       s = kre->GetNext(0))
    ++walked;
  const double walkMs = t.nsecsElapsed() / 1e6;
  std::printf("supplier allocation (70000-99999 used but 99000, %d read): allocation %.2f ms, key-0 walk %.2f ms, "
              "ratio %.2f (target <= 3)\n",
              walked, allocMs, walkMs, allocMs / walkMs);
}

// ---- 2. reconciliation ----

QString Account(int i) { return QString::number(10000 + i); }

// Writes each customer followed by its own entries. The print number 2100000 + i * entries + e
// never repeats: with 20 entries, customer 1 starts at 2100020.
void FillCustomers(const QString& dir, int customers, int entries, int year) {
  auto deb = OpenView(dir, "DEB_Table", "KZ_ADR_1.DAT", "DEB_Table");
  auto jou = OpenView(dir, "JOU_TableNeu", "KZ_JOU_1.DAT", "JOU_TableNeu");
  for (int i = 0; i < customers; ++i) {
    deb->ClearBuffer();
    deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    deb->SetFieldValue(QStringLiteral("Konto"), Account(i));
    deb->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    deb->SetFieldValue(QStringLiteral("Key"), QStringLiteral("KUNDE%1").arg(i));
    Check(deb->Insert(), "insert customer");
    for (int e = 0; e < entries; ++e) {
      jou->ClearBuffer();
      jou->SetFieldValue(QStringLiteral("DebKonto"), Account(i));
      // Packs year, month and day as year * 65536 + month * 256 + day. For 2024, e = 0 gives 1
      // January 2024 as 132645121, and e = 13 gives 1 February 2023. The entries cycle through
      // three years, so some fall outside the two years that are summed on the SQLite side.
      const int packed = (year - e % 3) * 65536 + (1 + e % 12) * 256 + 1;
      jou->SetFieldValue(QStringLiteral("DruckDatum"), QString::number(packed));
      jou->SetFieldValue(QStringLiteral("DatumKey"), QString::number(packed));
      jou->SetFieldValue(QStringLiteral("Drucknummer"), QString::number(2100000 + i * entries + e));
      // Written with a decimal comma: e = 3 gives "103,50", the same amount as the 100.5 + e of
      // the SQLite side.
      jou->SetFieldValue(QStringLiteral("Warenwert"), QStringLiteral("%1,50").arg(100 + e));
      Check(jou->Insert(), "insert entry");
    }
  }
}

// Builds its own database in dir and returns the milliseconds of the reconciliation alone, without
// the filling. The tables are created unconditionally, so dir must not hold a plain.sqlite with
// them already, and it must end in a slash.
double SqliteReconciliation(const QString& dir, int customers, int entries, int year, int batchSize) {
  sqlite3* db = nullptr;
  const QByteArray path = QFile::encodeName(dir + QStringLiteral("plain.sqlite"));
  sqlite3_open(path.constData(), &db);
  CheckSql(sqlite3_exec(db,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE deb(id INTEGER PRIMARY KEY, kz TEXT, konto TEXT, rec BLOB);"
                        "CREATE UNIQUE INDEX deb_key ON deb(kz, konto);"
                        "CREATE TABLE jou(id INTEGER PRIMARY KEY, debkonto TEXT, datum INTEGER, wert REAL, dmerk "
                        "INTEGER, rec BLOB);"
                        "CREATE INDEX jou_key ON jou(debkonto, id);",
                        nullptr, nullptr, nullptr),
           db);
  // Both buffers live until the function ends, which binding them with SQLITE_STATIC requires.
  const QByteArray debRec(1442, ' '), jouRec(482, '\0');
  CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt *insD = nullptr, *insJ = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO deb(kz, konto, rec) VALUES('D', ?, ?)", -1, &insD, nullptr);
  // The mark starts at 0, so the timed part has to rewrite every entry once.
  sqlite3_prepare_v2(db, "INSERT INTO jou(debkonto, datum, wert, dmerk, rec) VALUES(?, ?, ?, 0, ?)", -1, &insJ, nullptr);
  for (int i = 0; i < customers; ++i) {
    const QByteArray a = Account(i).toLatin1();
    sqlite3_bind_text(insD, 1, a.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insD, 2, debRec.constData(), int(debRec.size()), SQLITE_STATIC);
    CheckSql(sqlite3_step(insD), db);
    sqlite3_reset(insD);
    for (int e = 0; e < entries; ++e) {
      sqlite3_bind_text(insJ, 1, a.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insJ, 2, (year - e % 3) * 65536 + (1 + e % 12) * 256 + 1);
      sqlite3_bind_double(insJ, 3, 100.5 + e);
      sqlite3_bind_blob(insJ, 4, jouRec.constData(), int(jouRec.size()), SQLITE_STATIC);
      CheckSql(sqlite3_step(insJ), db);
      sqlite3_reset(insJ);
    }
  }
  sqlite3_finalize(insD);
  sqlite3_finalize(insJ);
  CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

  // The clock starts after the filling is committed. Preparing the statements is part of the
  // measured time.
  QElapsedTimer t;
  t.start();
  sqlite3_stmt *walk = nullptr, *entriesOf = nullptr, *mark = nullptr, *update = nullptr, *begin = nullptr,
               *commit = nullptr;
  // Each call seeks the first account after the last one handled, so no cursor stays open across
  // the updates. The empty text of the first call sorts before every account.
  sqlite3_prepare_v2(db, "SELECT id, konto, rec FROM deb WHERE kz = 'D' AND konto > ? ORDER BY konto LIMIT 1", -1, &walk,
                     nullptr);
  sqlite3_prepare_v2(db, "SELECT id, datum, wert, dmerk, rec FROM jou WHERE debkonto = ? ORDER BY id", -1, &entriesOf,
                     nullptr);
  sqlite3_prepare_v2(db, "UPDATE jou SET dmerk = 255, rec = ? WHERE id = ?", -1, &mark, nullptr);
  sqlite3_prepare_v2(db, "UPDATE deb SET rec = ? WHERE id = ?", -1, &update, nullptr);
  sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  QByteArray last;
  int inBatch = 0;
  for (;;) {
    sqlite3_bind_text(walk, 1, last.constData(), int(last.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(walk) != SQLITE_ROW) break;
    const sqlite3_int64 debId = sqlite3_column_int64(walk, 0);
    last = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(walk, 1)));
    // Account and record are copied before the reset, because SQLite's column pointers are no
    // longer valid after it.
    QByteArray rec(reinterpret_cast<const char*>(sqlite3_column_blob(walk, 2)), sqlite3_column_bytes(walk, 2));
    sqlite3_reset(walk);
    // A transaction begins only once a customer has been read, so the end of the walk never leaves
    // an empty one open.
    if (inBatch == 0) {
      CheckSql(sqlite3_step(begin), db);
      sqlite3_reset(begin);
    }
    // Row 0 is the given year and row 1 the year before. Column 0 holds the year's total, columns
    // 1 to 12 the months.
    double sums[2][13] = {};
    sqlite3_bind_text(entriesOf, 1, last.constData(), int(last.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(entriesOf) == SQLITE_ROW) {
      const int packed = sqlite3_column_int(entriesOf, 1);
      // Undoes the packing: 132645121 gives year 2024 and month 1. The day isn't needed.
      const int y = packed >> 16, m = (packed >> 8) & 0xFF;
      if (y == year || y == year - 1) {
        sums[y == year ? 0 : 1][m] += sqlite3_column_double(entriesOf, 2);
        sums[y == year ? 0 : 1][0] += sqlite3_column_double(entriesOf, 2);
      }
      // Marking changes only dmerk and rec, which are not in the index over debkonto and id, so
      // the select still being stepped keeps its place.
      if (sqlite3_column_int(entriesOf, 3) != 255) {
        QByteArray j(reinterpret_cast<const char*>(sqlite3_column_blob(entriesOf, 4)), sqlite3_column_bytes(entriesOf, 4));
        j[2] = char(255);
        sqlite3_bind_blob(mark, 1, j.constData(), int(j.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(mark, 2, sqlite3_column_int64(entriesOf, 0));
        CheckSql(sqlite3_step(mark), db);
        sqlite3_reset(mark);
      }
    }
    sqlite3_reset(entriesOf);
    // Copies the first 156 of the 208 bytes of sums over bytes 746 to 901 of the 1442-byte record.
    // Nothing here reads the block back; it gives the update changed data to write.
    std::memcpy(rec.data() + 746, sums, std::min<size_t>(sizeof sums, 156));
    sqlite3_bind_blob(update, 1, rec.constData(), int(rec.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 2, debId);
    CheckSql(sqlite3_step(update), db);
    sqlite3_reset(update);
    if (++inBatch == batchSize) {
      CheckSql(sqlite3_step(commit), db);
      sqlite3_reset(commit);
      inBatch = 0;
    }
  }
  // Commits the last, partly filled batch inside the measured time: 250 customers at 100 per
  // transaction leave 50 for here.
  if (inBatch > 0) CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  // The time is taken before the close, which may checkpoint the WAL.
  const double ms = t.nsecsElapsed() / 1e6;
  // Every statement must be finalized first, or sqlite3_close refuses with SQLITE_BUSY.
  for (sqlite3_stmt* s : {walk, entriesOf, mark, update, begin, commit}) sqlite3_finalize(s);
  sqlite3_close(db);
  return ms;
}

// Works in a directory of its own, so the suppliers of the allocation part aren't among its
// addresses. The window side runs first, then SQLite on equal data.
void Reconciliation(const QString& root, int customers, int entries, int batch) {
  const QString dir = root + QStringLiteral("RECON/");
  QDir().mkpath(dir);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error))
    std::exit(1);
  // The filling and both reconciliations must use the same year, or the sums would cover other
  // entries.
  const int year = 2024;
  std::printf("filling %d customers with %d journal entries...\n", customers, customers * entries);
  FillCustomers(dir, customers, entries, year);
  btrv::TDM_Btrieve module;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  module.SetSettingsSource([settings] { return settings; });
  AdressTurnover::TReconciliation run(&module);
  if (batch > 0) run.BatchSize = batch;
  // Read back after the optional override, so SQLite commits after as many customers as the window
  // does.
  const int batchSize = run.BatchSize;
  QElapsedTimer t;
  t.start();
  const AdressTurnover::TReconcileResult r = run.Run(year, true);
  const double windowMs = t.nsecsElapsed() / 1e6;
  // Every entry is new, so all of them should come back marked, 40000 by default. A difference or
  // an error is only printed, and the timing goes on.
  if (!r.Error.isEmpty() || r.Marked != customers * entries)
    std::fprintf(stderr, "reconciliation: %d marked, %s\n", r.Marked, qPrintable(r.Error));
  const double plainMs = SqliteReconciliation(dir, customers, entries, year, batchSize);
  std::printf("reconciliation (%d customers, %d entries, %d per transaction): window %.2f ms, SQLite %.2f ms, ratio %.2f "
              "(target <= 4)\n",
              customers, customers * entries, batchSize, windowMs, plainMs, windowMs / plainMs);
}

}  // namespace

int main(int argc, char** argv) {
  // Keeps QStandardPaths away from the user's real settings and data directories.
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication app(argc, argv);
  const int customers = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int entries = argc > 2 ? std::atoi(argv[2]) : 20;
  const int batch = argc > 3 ? std::atoi(argv[3]) : 0;  // 0: the window's own
  QTemporaryDir tmp;
  // The slash is added here because the paths below are made by plain concatenation.
  const QString root = tmp.path() + QLatin1Char('/');
  const QString dir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(dir);
  // These globals are set before the first table is opened.
  BTRVI::RootPath = root;
  BTRVI::DataDir = dir;
  BTRVI::UserDataDir = root;
  // Messages are answered with No in code, since nobody is there to answer them.
  Messages::SetHook([](const TMessageRecord&) { return int(mrNo); });
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error))
    return 1;
  Allocation(dir);
  Reconciliation(root, customers, entries, batch);
  return 0;
}
