// The projects window's two long runs against plain SQLite doing the same work:
// - the contract totals over all contracts (20 000): ours reads every record through the
//   record-access control and decodes Status and Preis; plain SQLite scans the rows and decodes
//   the two columns;
// - deleting a project of 100 sites x 5 devices x 2 contracts in one transaction: ours by the
//   project level; plain SQLite deletes the same rows by key ranges in one transaction over four
//   ATTACHed files (rollback journal, so that all four commit atomically as ours do;
//   synchronous=NORMAL).
// Target: at most 2x for both.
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

constexpr int kSites = 100, kDevices = 5, kContracts = 2;

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

std::unique_ptr<TVAccess> View(const QString& dir, const char* table, const char* file) {
  auto v = std::make_unique<TVAccess>();
  v->SetRefreshLocations(false);
  v->SetDdfPath(dir);
  v->SetTableName(QString::fromLatin1(table));
  v->SetLocation(dir + QString::fromLatin1(file));
  if (!QFile::exists(dir + QString::fromLatin1(file))) v->Create(0);
  if (v->Open() != 0) {
    std::fprintf(stderr, "open %s: %d\n", file, v->Status());
    std::exit(1);
  }
  return v;
}

void Put(TVAccess& v, std::initializer_list<std::pair<const char*, QString>> fields) {
  v.ClearBuffer();
  for (const auto& [name, value] : fields) v.SetFieldValue(QString::fromLatin1(name), value);
  if (v.Insert() != 0) {
    std::fprintf(stderr, "insert: %d\n", v.Status());
    std::exit(1);
  }
}

QString Nr(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int contracts = argc > 1 ? std::max(20, std::atoi(argv[1])) : 20000;
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(dir);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::DataDir = dir;
  auto proj = View(dir, "WN_PROJ", "KZ_WPJ_1.DAT"), sto = View(dir, "WN_STO", "KZ_WSO_1.DAT"),
       anl = View(dir, "WN_ANL", "KZ_WAN_1.DAT"), ver = View(dir, "WN_VER", "KZ_WVE_1.DAT"),
       sto2 = View(dir, "WN_STO", "KZ_WSO_1.DAT"), anl2 = View(dir, "WN_ANL", "KZ_WAN_1.DAT"),
       ver2 = View(dir, "WN_VER", "KZ_WVE_1.DAT");
  TWartProjekteLogic logic({proj.get(), sto.get(), anl.get(), ver.get(), sto2.get(), anl2.get(), ver2.get(), nullptr});

  // Totals: project 1 holds the contracts of the totals, 100 per device of one site each.
  std::printf("filling %d contracts...\n", contracts);
  TLongTextStore::BeginTransaction();
  for (int c = 0; c < contracts; ++c)
    Put(*ver, {{"Konto", QString::number(1000 + c / 1000)},
               {"StOrtNr", Nr(c / 100 % 10 + 1)},
               {"AnlNr", Nr(1)},
               {"VertragNr", Nr(c % 100 + 1)},
               {"Status", QString::number(c % 4)},
               {"Preis", QString::number(10 + c % 7)}});
  TLongTextStore::EndTransaction();
  QElapsedTimer t;
  t.start();
  const QStringList lines = TWartProjekteLogic::TotalsLines(logic.AllContracts(ver2.get()));
  const double oursTotals = double(t.nsecsElapsed()) / 1e6;

  // The project to delete.
  TLongTextStore::BeginTransaction();
  Put(*proj, {{"Konto", "1"}, {"Key", "GROSS"}});
  for (int s = 1; s <= kSites; ++s) {
    Put(*sto, {{"Konto", "1"}, {"StOrtNr", Nr(s)}});
    for (int d = 1; d <= kDevices; ++d) {
      Put(*anl, {{"Konto", "1"}, {"StOrtNr", Nr(s)}, {"AnlNr", Nr(d)}});
      for (int k = 1; k <= kContracts; ++k)
        Put(*ver, {{"Konto", "1"}, {"StOrtNr", Nr(s)}, {"AnlNr", Nr(d)}, {"VertragNr", Nr(k)}});
    }
  }
  TLongTextStore::EndTransaction();
  t.restart();
  const QString refused = logic.DeleteLevel(wlProject, {QStringLiteral("1"), {}, {}, {}});
  const double oursDelete = double(t.nsecsElapsed()) / 1e6;
  if (!refused.isEmpty()) {
    std::fprintf(stderr, "delete: %s\n", qPrintable(refused));
    return 1;
  }

  // Plain SQLite.
  sqlite3* db = nullptr;
  const std::string base = tmp.path().toStdString() + "/plain";
  sqlite3_open((base + "wpj.db").c_str(), &db);
  Exec(db, "ATTACH DATABASE '" + base + "wso.db' AS wso; ATTACH DATABASE '" + base + "wan.db' AS wan;"
           "ATTACH DATABASE '" + base + "wve.db' AS wve;");
  for (const char* s : {"main", "wso", "wan", "wve"})
    Exec(db, std::string("PRAGMA ") + s + ".journal_mode=DELETE; PRAGMA " + s + ".synchronous=NORMAL;");
  Exec(db, "CREATE TABLE main.wpj(konto INTEGER, key TEXT); CREATE UNIQUE INDEX main.wpj0 ON wpj(konto);"
           "CREATE TABLE wso.wso(konto INTEGER, stortnr TEXT); CREATE INDEX wso.wso0 ON wso(konto, stortnr);"
           "CREATE TABLE wan.wan(konto INTEGER, stortnr TEXT, anlnr TEXT); CREATE INDEX wan.wan0 ON wan(konto, stortnr, anlnr);"
           "CREATE TABLE wve.wve(konto INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT, status INTEGER, preis REAL);"
           "CREATE INDEX wve.wve0 ON wve(konto, stortnr, anlnr, vertragnr);");
  Exec(db, "BEGIN");
  for (int c = 0; c < contracts; ++c)
    Exec(db, "INSERT INTO wve VALUES(" + std::to_string(1000 + c / 1000) + ",'" + Nr(c / 100 % 10 + 1).toStdString() +
                 "','001','" + Nr(c % 100 + 1).toStdString() + "'," + std::to_string(c % 4) + "," +
                 std::to_string(10 + c % 7) + ")");
  Exec(db, "INSERT INTO wpj VALUES(1,'GROSS')");
  for (int s = 1; s <= kSites; ++s) {
    Exec(db, "INSERT INTO wso VALUES(1,'" + Nr(s).toStdString() + "')");
    for (int d = 1; d <= kDevices; ++d) {
      Exec(db, "INSERT INTO wan VALUES(1,'" + Nr(s).toStdString() + "','" + Nr(d).toStdString() + "')");
      for (int k = 1; k <= kContracts; ++k)
        Exec(db, "INSERT INTO wve VALUES(1,'" + Nr(s).toStdString() + "','" + Nr(d).toStdString() + "','" +
                     Nr(k).toStdString() + "',0,0)");
    }
  }
  Exec(db, "COMMIT");

  t.restart();
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v2(db, "SELECT status, preis FROM wve INDEXED BY wve0 WHERE konto >= 1000 ORDER BY konto, stortnr, anlnr, vertragnr",
                     -1, &scan, nullptr);
  std::vector<TWartProjekteLogic::TContractValue> values;
  while (sqlite3_step(scan) == SQLITE_ROW) values.push_back({sqlite3_column_int(scan, 0), sqlite3_column_double(scan, 1)});
  sqlite3_finalize(scan);
  const QStringList plainLines = TWartProjekteLogic::TotalsLines(values);
  const double plainTotals = double(t.nsecsElapsed()) / 1e6;

  t.restart();
  Exec(db, "BEGIN; DELETE FROM wve WHERE konto = 1; DELETE FROM wan WHERE konto = 1; DELETE FROM wso WHERE konto = 1;"
           "DELETE FROM wpj WHERE konto = 1; COMMIT;");
  const double plainDelete = double(t.nsecsElapsed()) / 1e6;
  sqlite3_close(db);

  if (lines != plainLines) {
    std::fprintf(stderr, "totals differ:\n%s\n%s\n", qPrintable(lines.join('\n')), qPrintable(plainLines.join('\n')));
    return 1;
  }
  std::printf("totals over %d contracts: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n", contracts, oursTotals,
              plainTotals, oursTotals / plainTotals);
  std::printf("deleting a project of %d sites, %d devices, %d contracts: %.1f ms, plain SQLite %.1f ms, ratio %.2f "
              "(target <= 2)\n",
              kSites, kSites * kDevices, kSites * kDevices * kContracts, oursDelete, plainDelete, oursDelete / plainDelete);
  return 0;
}
