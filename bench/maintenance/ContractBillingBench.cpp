// The contract billing's search against plain SQLite: 20 000 contracts (1 000 projects, two
// sites with one device each, ten contracts per device), 2 000 of them due in January, half of
// those billed by contract. Ours: TContractBillingLogic::Search over January. Plain SQLite: the
// same keys as indexes, the walk of key 0 with the date condition, the kind test, and per due
// contract the three keyed look-ups (device, site, project).
// Target: at most 2x.
//
//   bench_contractbilling [contracts]

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "ContractBillingLogic.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "TableDefinitions.h"
#include "WartTables.h"

namespace {

constexpr int kContractsPerDevice = 10, kSitesPerProject = 2;

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

struct TContractNo {
  int Project, Site, Contract, Month, Status;
};
// Every tenth contract is due in January; of those every other one is billed by contract.
TContractNo ContractNo(int c) {
  const int device = c / kContractsPerDevice;
  return {device / kSitesPerProject + 1, device % kSitesPerProject + 1, c % kContractsPerDevice + 1,
          c % 10 == 3 ? 1 : 2 + c % 11, (c / 10) % 2 == 0 ? 3 : c % 3};
}
QString Nr(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }
int Projects(int contracts) {
  return (contracts + kContractsPerDevice * kSitesPerProject - 1) / (kContractsPerDevice * kSitesPerProject);
}

void Fill(btrv::TDM_Btrieve& module, int contracts) {
  btrv::TBTRVTable wpj, wso, wan, wve;
  OpenWartTable(module, 75, wpj);
  OpenWartTable(module, 76, wso);
  OpenWartTable(module, 77, wan);
  OpenWartTable(module, 78, wve);
  for (auto* t : {&wpj, &wso, &wan, &wve}) t->SetLockFlags({});
  btrv::TBTRVDatabase& db = module.BTRVDatabase1;
  db.StartTransaction();
  for (int p = 1; p <= Projects(contracts); ++p) {
    wpj.Insert();
    wpj.FieldByName("Konto").SetAsInteger(p);
    wpj.FieldByName("BetreiberNr").SetAsString(QString::number(10000 + p));
    wpj.FieldByName("RechKonto").SetAsString(QString::number(20000 + p / 3));
    wpj.FieldByName("RechName1").SetAsString(QStringLiteral("Empfänger %1").arg(p / 3));
    wpj.Post();
    for (int s = 1; s <= kSitesPerProject; ++s) {
      wso.Insert();
      wso.FieldByName("Konto").SetAsInteger(p);
      wso.FieldByName("StOrtNr").SetAsString(Nr(s));
      wso.FieldByName("Bez1").SetAsString(QStringLiteral("Haus %1").arg(s));
      wso.FieldByName("Ort").SetAsString(QStringLiteral("70173 Stuttgart"));
      wso.Post();
      wan.Insert();
      wan.FieldByName("Konto").SetAsInteger(p);
      wan.FieldByName("StOrtNr").SetAsString(Nr(s));
      wan.FieldByName("AnlNr").SetAsString(Nr(1));
      wan.FieldByName("Bez1").SetAsString(QStringLiteral("Gaskessel"));
      wan.Post();
    }
  }
  for (int c = 0; c < contracts; ++c) {
    const TContractNo n = ContractNo(c);
    wve.Insert();
    wve.FieldByName("Konto").SetAsInteger(n.Project);
    wve.FieldByName("StOrtNr").SetAsString(Nr(n.Site));
    wve.FieldByName("AnlNr").SetAsString(Nr(1));
    wve.FieldByName("VertragNr").SetAsString(Nr(n.Contract));
    wve.FieldByName("Bezeichn").SetAsString(QStringLiteral("Wartung"));
    wve.FieldByName("Termin").SetAsString(QStringLiteral("15.%1.2025").arg(n.Month, 2, 10, QLatin1Char('0')));
    wve.FieldByName("Intervall").SetAsInteger(12);
    wve.FieldByName("Status").SetAsInteger(n.Status);
    wve.FieldByName("Preis").SetAsFloat(95);
    wve.Post();
  }
  db.EndTransaction();
}

double Plain(const QString& dir, int contracts, int* listed) {
  const std::string file = (dir + QStringLiteral("/plain.db")).toStdString();
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  Exec(db,
       "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL;"
       "CREATE TABLE wpj(konto INTEGER, betreibernr TEXT, rechkonto TEXT, rechname1 TEXT);"
       "CREATE UNIQUE INDEX wpj0 ON wpj(konto); CREATE INDEX wpj2 ON wpj(betreibernr);"
       "CREATE INDEX wpj4 ON wpj(rechkonto);"
       "CREATE TABLE wso(konto INTEGER, stortnr TEXT, bez1 TEXT, ort TEXT);"
       "CREATE INDEX wso0 ON wso(konto, stortnr); CREATE INDEX wso3 ON wso(ort);"
       "CREATE TABLE wan(konto INTEGER, stortnr TEXT, anlnr TEXT, bez1 TEXT);"
       "CREATE INDEX wan0 ON wan(konto, stortnr, anlnr); CREATE INDEX wan2 ON wan(bez1);"
       "CREATE TABLE wve(konto INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT, bezeichn TEXT, termin INTEGER,"
       " wartende INTEGER, intervall INTEGER, status INTEGER, preis REAL);"
       "CREATE INDEX wve0 ON wve(konto, stortnr, anlnr, vertragnr); CREATE INDEX wve3 ON wve(termin);");
  Exec(db, "BEGIN");
  for (int p = 1; p <= Projects(contracts); ++p) {
    const std::string ps = std::to_string(p);
    Exec(db, "INSERT INTO wpj VALUES(" + ps + ",'" + std::to_string(10000 + p) + "','" + std::to_string(20000 + p / 3) +
                 "','Empfänger " + std::to_string(p / 3) + "')");
    for (int s = 1; s <= kSitesPerProject; ++s) {
      const std::string site = Nr(s).toStdString();
      Exec(db, "INSERT INTO wso VALUES(" + ps + ",'" + site + "','Haus " + std::to_string(s) + "','70173 Stuttgart')");
      Exec(db, "INSERT INTO wan VALUES(" + ps + ",'" + site + "','001','Gaskessel')");
    }
  }
  for (int c = 0; c < contracts; ++c) {
    const TContractNo n = ContractNo(c);
    Exec(db, "INSERT INTO wve VALUES(" + std::to_string(n.Project) + ",'" + Nr(n.Site).toStdString() + "','001','" +
                 Nr(n.Contract).toStdString() + "','Wartung'," + std::to_string(20250015 + n.Month * 100) + ",0,12," +
                 std::to_string(n.Status) + ",95)");
  }
  Exec(db, "COMMIT");
  sqlite3_stmt *scan, *device, *site, *project;
  Check(
      sqlite3_prepare_v2(db,
                         "SELECT konto, stortnr, anlnr, vertragnr, bezeichn, termin, wartende, intervall, status, preis"
                         " FROM wve INDEXED BY wve0 WHERE termin >= ? AND termin <= ?"
                         " ORDER BY konto, stortnr, anlnr, vertragnr",
                         -1, &scan, nullptr),
      db, "scan");
  Check(sqlite3_prepare_v2(db, "SELECT bez1 FROM wan WHERE konto=? AND stortnr=? AND anlnr=?", -1, &device, nullptr),
        db, "device");
  Check(sqlite3_prepare_v2(db, "SELECT bez1, ort FROM wso WHERE konto=? AND stortnr=?", -1, &site, nullptr), db,
        "site");
  Check(
      sqlite3_prepare_v2(db, "SELECT betreibernr, rechkonto, rechname1 FROM wpj WHERE konto=?", -1, &project, nullptr),
      db, "project");
  QElapsedTimer t;
  t.start();
  *listed = 0;
  std::string sink;
  sqlite3_bind_int(scan, 1, 20250101);
  sqlite3_bind_int(scan, 2, 20250131);
  auto text = [](sqlite3_stmt* s, int i) {
    const unsigned char* v = sqlite3_column_text(s, i);
    return v ? std::string(reinterpret_cast<const char*>(v)) : std::string();
  };
  while (sqlite3_step(scan) == SQLITE_ROW) {
    if (sqlite3_column_int(scan, 8) != 3) continue;
    const int konto = sqlite3_column_int(scan, 0);
    const std::string stortnr = text(scan, 1), anlnr = text(scan, 2);
    sqlite3_bind_int(device, 1, konto);
    sqlite3_bind_text(device, 2, stortnr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(device, 3, anlnr.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(device) == SQLITE_ROW) sink = text(device, 0);
    sqlite3_reset(device);
    sqlite3_bind_int(site, 1, konto);
    sqlite3_bind_text(site, 2, stortnr.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(site) == SQLITE_ROW) sink = text(site, 0) + text(site, 1);
    sqlite3_reset(site);
    sqlite3_bind_int(project, 1, konto);
    if (sqlite3_step(project) == SQLITE_ROW) sink = text(project, 0) + text(project, 1) + text(project, 2);
    sqlite3_reset(project);
    ++*listed;
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  for (sqlite3_stmt* s : {scan, device, site, project}) sqlite3_finalize(s);
  sqlite3_close(db);
  return ms;
}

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
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(),
                                                 &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::DataDir = dir;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = dir;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([&] { return settings; });

  std::printf("filling %d contracts...\n", contracts);
  Fill(module, contracts);
  TContractBillingLogic logic(module);
  QElapsedTimer t;
  t.start();
  const auto result = logic.Search({QStringLiteral("01.01.2025"), QStringLiteral("31.01.2025"), true});
  const double ours = double(t.nsecsElapsed()) / 1e6;
  int plainListed = 0;
  const double plain = Plain(tmp.path(), contracts, &plainListed);
  const int expected = (contracts + 17) / 20;  // c % 20 == 3
  if (result != TContractBillingLogic::TSearchResult::Found || logic.Rows().size() != plainListed ||
      plainListed != expected) {
    std::fprintf(stderr, "search: %d listed (plain %d, expected %d) %s\n", int(logic.Rows().size()), plainListed,
                 expected, qPrintable(logic.Messages().join(QLatin1Char('|'))));
    return 1;
  }
  std::printf(
      "contract billing search, %d listed of %d contracts: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n",
      plainListed, contracts, ours, plain, ours / plain);
  return 0;
}
