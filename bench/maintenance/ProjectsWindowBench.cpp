// The projects window's two long runs against plain SQLite doing the same work:
// - the contract totals over all contracts (20 000): ours reads every record through the
//   record-access control and decodes Status and Preis; plain SQLite scans the rows (each as
//   long as our record) and decodes the two columns;
// - deleting a project of 100 sites x 5 devices x 2 contracts in one transaction: ours by the
//   project level; plain SQLite deletes the same rows by key ranges in one transaction over four
//   ATTACHed files (rollback journal, so that all four commit atomically as ours do;
//   synchronous=NORMAL), from tables with an index for each of our keys (a key of blank-only
//   values left out where ours leaves it out) and rows as long as our records.
// The sides run alternately, the best of five rounds each (the project filled again before
// each round's deletions). Target: at most 2x for both.
//
//   bench_projectswindow [contracts]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "WartProjekteLogic.h"

namespace {

// These sizes drive both FillProject and PlainProject, so the two sides delete the same set: 1
// project, 100 sites, 100 x 5 = 500 devices and 500 x 2 = 1000 contracts, 1601 rows in all.
constexpr int kSites = 100, kDevices = 5, kContracts = 2;

// The string may hold several statements; SQLite runs them in turn and stops at the first that
// fails. A failure ends the process, so callers need no check of their own.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// The directory must end in a slash, because the file name is appended directly. A failed open
// ends the process, so a returned view is open.
std::unique_ptr<TVAccess> View(const QString& dir, const char* table, const char* file) {
  auto v = std::make_unique<TVAccess>();
  v->SetRefreshLocations(false);
  v->SetDdfPath(dir);
  v->SetTableName(QString::fromLatin1(table));
  v->SetLocation(dir + QString::fromLatin1(file));
  // Created only when missing: a second view on the same file must find the one the first view
  // made instead of creating it anew.
  if (!QFile::exists(dir + QString::fromLatin1(file))) v->Create(0);
  if (v->Open() != 0) {
    std::fprintf(stderr, "open %s: %d\n", file, v->Status());
    std::exit(1);
  }
  return v;
}

void Put(TVAccess& v, std::initializer_list<std::pair<const char*, QString>> fields) {
  // Cleared first, so that a field left out of the list does not carry over its value from the
  // previous insert.
  v.ClearBuffer();
  for (const auto& [name, value] : fields) v.SetFieldValue(QString::fromLatin1(name), value);
  if (v.Insert() != 0) {
    std::fprintf(stderr, "insert: %d\n", v.Status());
    std::exit(1);
  }
}

// Pads to three digits, so 7 becomes 007. Text order then equals number order up to 999, which
// matters because the plain side keeps these numbers as text in its indexes.
QString Nr(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

constexpr int kRounds = 5;

// Works from nanoseconds to keep fractions of a millisecond, which whole milliseconds would lose.
double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Owns the views. The logic object gets only raw pointers to them, so this struct must outlive it;
// main declares it first for that reason. Sto2, Anl2 and Ver2 are second views on the same files
// as Sto, Anl and Ver, with a position of their own.
struct TOurs {
  std::unique_ptr<TVAccess> Proj, Sto, Anl, Ver, Sto2, Anl2, Ver2;
};

// Spreads the contracts as 1000 per account, in 10 sites of 100 each, so no key repeats. For c =
// 12345 that gives account 1012, site 004, contract 046, status 1 and price 14. Accounts start at
// 1000 and so stay clear of project 1, which the deletion rounds fill and remove.
void FillTotals(TOurs& o, int contracts) {
  TLongTextStore::BeginTransaction();
  for (int c = 0; c < contracts; ++c)
    Put(*o.Ver, {{"Konto", QString::number(1000 + c / 1000)},
                 {"StOrtNr", Nr(c / 100 % 10 + 1)},
                 {"AnlNr", Nr(1)},
                 {"VertragNr", Nr(c % 100 + 1)},
                 {"Status", QString::number(c % 4)},
                 {"Preis", QString::number(10 + c % 7)}});
  TLongTextStore::EndTransaction();
}

// Project 1 with its sites, devices and contracts.
void FillProject(TOurs& o) {
  TLongTextStore::BeginTransaction();
  Put(*o.Proj, {{"Konto", "1"}, {"Key", "GROSS"}});
  for (int s = 1; s <= kSites; ++s) {
    Put(*o.Sto, {{"Konto", "1"}, {"StOrtNr", Nr(s)}});
    for (int d = 1; d <= kDevices; ++d) {
      Put(*o.Anl, {{"Konto", "1"}, {"StOrtNr", Nr(s)}, {"AnlNr", Nr(d)}});
      for (int k = 1; k <= kContracts; ++k)
        Put(*o.Ver, {{"Konto", "1"}, {"StOrtNr", Nr(s)}, {"AnlNr", Nr(d)}, {"VertragNr", Nr(k)}});
    }
  }
  TLongTextStore::EndTransaction();
}

// The base is a path prefix, not a directory: a base ending in /plain gives plainwpj.db and so on.
// The project file is the main database and the other three are attached to it. The caller closes
// the handle.
sqlite3* PlainDb(const std::string& base) {
  sqlite3* db = nullptr;
  sqlite3_open((base + "wpj.db").c_str(), &db);
  Exec(db, "ATTACH DATABASE '" + base + "wso.db' AS wso; ATTACH DATABASE '" + base + "wan.db' AS wan;"
           "ATTACH DATABASE '" + base + "wve.db' AS wve;");
  for (const char* s : {"main", "wso", "wan", "wve"})
    Exec(db, std::string("PRAGMA ") + s + ".journal_mode=DELETE; PRAGMA " + s + ".synchronous=NORMAL;");
  // The keys of our files; the project file's keys 1-6 leave blank values out, as ours do.
  Exec(db, "CREATE TABLE main.wpj(konto INTEGER, key TEXT, betreibernr TEXT, betreiberkey TEXT, rechkonto TEXT, rechkey TEXT,"
           " ansprech TEXT, rec BLOB);"
           "CREATE UNIQUE INDEX main.wpj0 ON wpj(konto);"
           "CREATE INDEX main.wpj1 ON wpj(key) WHERE key <> ''; CREATE INDEX main.wpj2 ON wpj(betreibernr) WHERE betreibernr <> '';"
           "CREATE INDEX main.wpj3 ON wpj(betreiberkey) WHERE betreiberkey <> '';"
           "CREATE INDEX main.wpj4 ON wpj(rechkonto) WHERE rechkonto <> ''; CREATE INDEX main.wpj5 ON wpj(rechkey) WHERE rechkey <> '';"
           "CREATE INDEX main.wpj6 ON wpj(ansprech) WHERE ansprech <> '';"
           "CREATE TABLE wso.wso(konto INTEGER, stortnr TEXT, key TEXT, strasse TEXT, ort TEXT, gebauede TEXT, monteur TEXT,"
           " planquax TEXT, planquay TEXT, wohnungsnr TEXT, etage TEXT, rec BLOB);"
           "CREATE INDEX wso.wso0 ON wso(konto, stortnr); CREATE INDEX wso.wso1 ON wso(key); CREATE INDEX wso.wso2 ON wso(strasse);"
           "CREATE INDEX wso.wso3 ON wso(ort); CREATE INDEX wso.wso4 ON wso(gebauede); CREATE INDEX wso.wso5 ON wso(monteur);"
           "CREATE INDEX wso.wso6 ON wso(planquax, planquay); CREATE INDEX wso.wso7 ON wso(wohnungsnr);"
           "CREATE INDEX wso.wso8 ON wso(etage);"
           "CREATE TABLE wan.wan(konto INTEGER, stortnr TEXT, anlnr TEXT, key TEXT, bez1 TEXT, rec BLOB);"
           "CREATE INDEX wan.wan0 ON wan(konto, stortnr, anlnr); CREATE INDEX wan.wan1 ON wan(key);"
           "CREATE INDEX wan.wan2 ON wan(bez1); CREATE INDEX wan.wan3 ON wan(stortnr); CREATE INDEX wan.wan4 ON wan(anlnr);"
           "CREATE TABLE wve.wve(konto INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT, status INTEGER, preis REAL, key TEXT,"
           " letztewart TEXT, termin TEXT, rec BLOB);"
           "CREATE INDEX wve.wve0 ON wve(konto, stortnr, anlnr, vertragnr); CREATE INDEX wve.wve1 ON wve(key);"
           "CREATE INDEX wve.wve2 ON wve(letztewart); CREATE INDEX wve.wve3 ON wve(termin);");
  return db;
}

// Rows as long as our records: 1007, 466, 241, 202 bytes.
void PlainTotals(sqlite3* db, int contracts) {
  // Without the explicit transaction SQLite would commit after each INSERT.
  Exec(db, "BEGIN");
  // The values follow the same formulas as FillTotals. Main compares the total lines of both
  // sides, so a change to one formula must be made in the other as well.
  for (int c = 0; c < contracts; ++c)
    Exec(db, "INSERT INTO wve VALUES(" + std::to_string(1000 + c / 1000) + ",'" + Nr(c / 100 % 10 + 1).toStdString() +
                 "','001','" + Nr(c % 100 + 1).toStdString() + "'," + std::to_string(c % 4) + "," +
                 std::to_string(10 + c % 7) + ",'','','',zeroblob(202))");
  Exec(db, "COMMIT");
}

void PlainProject(sqlite3* db) {
  Exec(db, "BEGIN");
  // Only key is filled, so this row enters wpj0 and wpj1; the partial indexes wpj2 to wpj6 skip
  // its empty values.
  Exec(db, "INSERT INTO wpj VALUES(1,'GROSS','','','','','',zeroblob(1007))");
  for (int s = 1; s <= kSites; ++s) {
    const std::string site = Nr(s).toStdString();
    // The indexes of the other three tables are not partial, so empty values are indexed too. A
    // site costs 9 index entries, a device 5 and a contract 4, which makes 900 + 2500 + 4000 =
    // 7400 entries to remove in the later deletion.
    Exec(db, "INSERT INTO wso VALUES(1,'" + site + "','','','','','','','','','',zeroblob(466))");
    for (int d = 1; d <= kDevices; ++d) {
      const std::string device = Nr(d).toStdString();
      Exec(db, "INSERT INTO wan VALUES(1,'" + site + "','" + device + "','','',zeroblob(241))");
      for (int k = 1; k <= kContracts; ++k)
        Exec(db, "INSERT INTO wve VALUES(1,'" + site + "','" + device + "','" + Nr(k).toStdString() +
                     "',0,0,'','','',zeroblob(202))");
    }
  }
  Exec(db, "COMMIT");
}

// The time covers preparing, scanning, decoding and TotalsLines, the same formatting our side pays
// for. The lines go back to the caller, which checks them against ours.
double PlainTotalsRun(sqlite3* db, QStringList& lines) {
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* scan = nullptr;
  // INDEXED BY makes SQLite walk wve0 and fetch each row through it, instead of choosing a plain
  // table scan. The ORDER BY matches that index, so no separate sort is needed.
  sqlite3_prepare_v2(db, "SELECT status, preis FROM wve INDEXED BY wve0 WHERE konto >= 1000 ORDER BY konto, stortnr, anlnr, vertragnr",
                     -1, &scan, nullptr);
  std::vector<TWartProjekteLogic::TContractValue> values;
  while (sqlite3_step(scan) == SQLITE_ROW) values.push_back({sqlite3_column_int(scan, 0), sqlite3_column_double(scan, 1)});
  // A statement left open would make the later sqlite3_close fail with SQLITE_BUSY.
  sqlite3_finalize(scan);
  lines = TWartProjekteLogic::TotalsLines(values);
  return Ms(t);
}

// Deletes from the contracts up to the project. Konto is the leading column of an index in each
// table, so each DELETE is a key range. The COMMIT lies inside the timing.
double PlainDeleteRun(sqlite3* db) {
  QElapsedTimer t;
  t.start();
  Exec(db, "BEGIN; DELETE FROM wve WHERE konto = 1; DELETE FROM wan WHERE konto = 1; DELETE FROM wso WHERE konto = 1;"
           "DELETE FROM wpj WHERE konto = 1; COMMIT;");
  return Ms(t);
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is built, which picks the platform plugin. A value already in
  // the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // An argument that is not a number reads as 0 and is raised to 20. The default of 20000 fills 20
  // accounts.
  const int contracts = argc > 1 ? std::max(20, std::atoi(argv[1])) : 20000;
  // Declared before the views, so it is destroyed after them and removes the directory once they
  // are gone.
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(dir);
  std::string error;
  // The dictionary has to exist before the first View call, which points each table at this
  // directory for its definitions.
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::DataDir = dir;
  TOurs o;
  o.Proj = View(dir, "WN_PROJ", "KZ_WPJ_1.DAT");
  o.Sto = View(dir, "WN_STO", "KZ_WSO_1.DAT");
  o.Anl = View(dir, "WN_ANL", "KZ_WAN_1.DAT");
  o.Ver = View(dir, "WN_VER", "KZ_WVE_1.DAT");
  o.Sto2 = View(dir, "WN_STO", "KZ_WSO_1.DAT");
  o.Anl2 = View(dir, "WN_ANL", "KZ_WAN_1.DAT");
  o.Ver2 = View(dir, "WN_VER", "KZ_WVE_1.DAT");
  TWartProjekteLogic logic({o.Proj.get(), o.Sto.get(), o.Anl.get(), o.Ver.get(), o.Sto2.get(), o.Anl2.get(), o.Ver2.get(), nullptr});
  sqlite3* db = PlainDb(tmp.path().toStdString() + "/plain");

  // Totals: project 1 holds the contracts of the totals, 100 per device of one site each.
  std::printf("filling %d contracts...\n", contracts);
  FillTotals(o, contracts);
  PlainTotals(db, contracts);
  // Starts far above any real time, so the first round's result replaces it.
  double oursTotals = 1e30, plainTotals = 1e30, oursDelete = 1e30, plainDelete = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer t;
    t.start();
    // Reading and formatting are both timed, as in PlainTotalsRun.
    const QStringList lines = TWartProjekteLogic::TotalsLines(logic.AllContracts(o.Ver2.get()));
    oursTotals = std::min(oursTotals, Ms(t));
    QStringList plainLines;
    plainTotals = std::min(plainTotals, PlainTotalsRun(db, plainLines));
    // Checked in each round and outside both timers. Different lines would mean that the sides did
    // not do the same work, and the ratio would say nothing.
    if (lines != plainLines) {
      std::fprintf(stderr, "totals differ:\n%s\n%s\n", qPrintable(lines.join('\n')), qPrintable(plainLines.join('\n')));
      return 1;
    }
  }
  // A deletion uses up its project, so both sides are filled again before the clock starts. The
  // contracts of the totals stay in place, so project 1 is removed from among them on both sides.
  for (int round = 0; round < kRounds; ++round) {
    FillProject(o);
    PlainProject(db);
    QElapsedTimer t;
    t.start();
    // Only the account is given, since the whole project goes. The result is a refusal text, and
    // empty means the deletion went through.
    const QString refused = logic.DeleteLevel(wlProject, {QStringLiteral("1"), {}, {}, {}});
    oursDelete = std::min(oursDelete, Ms(t));
    if (!refused.isEmpty()) {
      std::fprintf(stderr, "delete: %s\n", qPrintable(refused));
      return 1;
    }
    plainDelete = std::min(plainDelete, PlainDeleteRun(db));
  }
  sqlite3_close(db);
  std::printf("totals over %d contracts: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n", contracts, oursTotals,
              plainTotals, oursTotals / plainTotals);
  std::printf("deleting a project of %d sites, %d devices, %d contracts: %.1f ms, plain SQLite %.1f ms, ratio %.2f "
              "(target <= 2)\n",
              kSites, kSites * kDevices, kSites * kDevices * kContracts, oursDelete, plainDelete, oursDelete / plainDelete);
  return 0;
}
