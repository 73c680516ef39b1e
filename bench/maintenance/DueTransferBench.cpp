// The transfer of due contracts into the plan against plain SQLite: 2 000 due of 20 000
// contracts (1 000 projects, two sites with one device each, ten contracts per device, 50
// technicians). Ours: TDueTransfer over the range. Plain SQLite: the same keys as indexes, the
// range by a scan of key 0 with the date condition, and per taken contract the four keyed
// look-ups (device, site, technician, project), the insert of the entry and the update of the
// contract in one transaction over two ATTACHed files (rollback journal, so that both commit
// atomically as ours do; synchronous=NORMAL).
// Target: at most 1.5x.
//
//   bench_duetransfer [contracts]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "DueTransfer.h"
#include "TableDefinitions.h"
#include "TableDesign.h"
#include "WartTables.h"

namespace {

// Each site has one device, so a project holds 2 x 10 = 20 contracts and 20 000 contracts need 1
// 000 projects.
constexpr int kContractsPerDevice = 10, kSitesPerProject = 2, kTechnicians = 50;

// Takes several statements in one string and ends the program on the first that fails, so a broken
// setup can't yield a time.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// Accepts the results of a good prepare, a finished write and a read row alike, so it serves both
// the prepares and the steps. Anything else ends the program with SQLite's message.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Contract c: project, site, device, number and due month (January for every tenth: the range).
struct TContractNo {
  int Project, Site, Contract, Month;
};
// Both fills take their keys and dates from here. Contract 13 is on device 1, so project 1, site
// 2, number 4, and due in January; contract 27 is project 2, site 1, number 8, due in month 2 + 27
// % 11 = 7.
TContractNo ContractNo(int c) {
  const int device = c / kContractsPerDevice;
  // The other months run from 2 to 12, so January holds just the contracts that end in 3, one in
  // each block of ten.
  return {device / kSitesPerProject + 1, device % kSitesPerProject + 1, c % kContractsPerDevice + 1,
          c % 10 == 3 ? 1 : 2 + c % 11};
}
// Three digits with leading zeros, 4 to "004", so that the text keys sort like the numbers up to
// 999.
QString Nr(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }
// Gives 1001 to 1050, the very numbers both fills store for the technicians, so the look-up by a
// site's technician finds a record. Project 1 has 1002, project 50 has 1001.
QString Technician(int project) { return QString::number(1001 + project % kTechnicians); }

void Fill(btrv::TDM_Btrieve& module, int contracts) {
  // Rounds up so that a partly filled last project exists too: 25 contracts give (25 + 19) / 20 =
  // 2 projects.
  const int projects = (contracts + kContractsPerDevice * kSitesPerProject - 1) / (kContractsPerDevice * kSitesPerProject);
  btrv::TBTRVTable wpj, wso, wan, wve, wpl, per;
  OpenWartTable(module, 75, wpj);
  OpenWartTable(module, 76, wso);
  OpenWartTable(module, 77, wan);
  OpenWartTable(module, 78, wve);
  // The plan is opened here but gets no record, so the transfer starts with an empty one.
  OpenWartTable(module, 80, wpl);
  // This table is set up by hand: it needs its design and its database before it can be opened by
  // number.
  MasterDataTables::DesignFromDefinition(per, "PER_Table");
  per.SetDatabase(&module.BTRVDatabase1);
  module.OpenTableByNumber(5, per);
  for (auto* t : {&wpj, &wso, &wan, &wve, &per}) t->SetLockFlags({});
  btrv::TBTRVDatabase& db = module.BTRVDatabase1;
  // One transaction holds all master data and contracts. It ends before Run is called, so the
  // transfer starts with none left open by the fill.
  db.StartTransaction();
  for (int t = 0; t < kTechnicians; ++t) {
    per.Insert();
    per.FieldByName("KZ").SetAsString("P");
    per.FieldByName("Konto").SetAsString(QString::number(1001 + t));
    per.FieldByName("Bezeichn").SetAsString(QStringLiteral("Monteur %1").arg(t));
    per.Post();
  }
  for (int p = 1; p <= projects; ++p) {
    wpj.Insert();
    wpj.FieldByName("Konto").SetAsInteger(p);
    wpj.FieldByName("Key").SetAsString(QStringLiteral("PROJEKT %1").arg(p));
    wpj.FieldByName("BetreiberNr").SetAsString(QString::number(10000 + p));
    wpj.FieldByName("BetreiberKEY").SetAsString(QStringLiteral("KUNDE %1").arg(p));
    wpj.Post();
    for (int s = 1; s <= kSitesPerProject; ++s) {
      wso.Insert();
      wso.FieldByName("Konto").SetAsInteger(p);
      wso.FieldByName("StOrtNr").SetAsString(Nr(s));
      wso.FieldByName("Monteur").SetAsString(Technician(p));
      wso.FieldByName("Ort").SetAsString(QStringLiteral("70173 Stuttgart"));
      wso.FieldByName("PlanQuaX").SetAsString(QStringLiteral("B"));
      wso.Post();
      wan.Insert();
      wan.FieldByName("Konto").SetAsInteger(p);
      wan.FieldByName("StOrtNr").SetAsString(Nr(s));
      // With one device per site the device number is the same throughout. The contracts below and
      // the plain tables use the same "001".
      wan.FieldByName("AnlNr").SetAsString(Nr(1));
      wan.FieldByName("Key").SetAsString(QStringLiteral("KESSEL"));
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
    // Repeats the operator number of the project, so the customer is known from the contract
    // itself.
    wve.FieldByName("DebKonto").SetAsString(QString::number(10000 + n.Project));
    // The day is fixed at the 15th, well inside the month, so the month alone decides whether a
    // contract is due.
    wve.FieldByName("Termin").SetAsString(QStringLiteral("15.%1.2025").arg(n.Month, 2, 10, QLatin1Char('0')));
    wve.FieldByName("Vertrag").SetAsString(QString::number(c + 1));
    wve.FieldByName("Intervall").SetAsInteger(12);
    wve.FieldByName("Vorgabezeit").SetAsFloat(90);
    wve.FieldByName("Status").SetAsInteger(c % 4);
    // The contracts start as not yet taken; a set mark would keep them out of the plain loop.
    wve.FieldByName("Uebernommen").SetAsBoolean(false);
    wve.Post();
  }
  db.EndTransaction();
}

// Builds and fills its own two files, then runs the transfer by hand. Returns the milliseconds of
// the transfer without the fill and puts the number of contracts taken into *taken.
double Plain(const QString& dir, int contracts, int* taken) {
  const std::string main = (dir + QStringLiteral("/plain.db")).toStdString();
  const std::string plan = (dir + QStringLiteral("/plainplan.db")).toStdString();
  sqlite3* db = nullptr;
  sqlite3_open(main.c_str(), &db);
  Exec(db, "ATTACH DATABASE '" + plan + "' AS plan");
  // The journal mode is set for both files. In WAL mode a commit over attached files is atomic for
  // each file but not for the two together.
  Exec(db, "PRAGMA main.journal_mode=DELETE; PRAGMA plan.journal_mode=DELETE;"
           "PRAGMA main.synchronous=NORMAL; PRAGMA plan.synchronous=NORMAL;"
           "CREATE TABLE wpj(konto INTEGER, key TEXT, betreibernr TEXT, betreiberkey TEXT, rechkonto TEXT,"
           " rechkey TEXT, ansprech TEXT);"
           "CREATE UNIQUE INDEX wpj0 ON wpj(konto); CREATE INDEX wpj1 ON wpj(key); CREATE INDEX wpj2 ON wpj(betreibernr);"
           "CREATE INDEX wpj3 ON wpj(betreiberkey); CREATE INDEX wpj4 ON wpj(rechkonto); CREATE INDEX wpj5 ON wpj(rechkey);"
           "CREATE INDEX wpj6 ON wpj(ansprech);"
           "CREATE TABLE wso(konto INTEGER, stortnr TEXT, key TEXT, strasse TEXT, ort TEXT, gebaeude TEXT, monteur TEXT,"
           " planquax TEXT, planquay TEXT, wohnungsnr TEXT, etage TEXT);"
           "CREATE INDEX wso0 ON wso(konto, stortnr); CREATE INDEX wso1 ON wso(key); CREATE INDEX wso2 ON wso(strasse);"
           "CREATE INDEX wso3 ON wso(ort); CREATE INDEX wso4 ON wso(gebaeude); CREATE INDEX wso5 ON wso(monteur);"
           "CREATE INDEX wso6 ON wso(planquax, planquay); CREATE INDEX wso7 ON wso(wohnungsnr); CREATE INDEX wso8 ON wso(etage);"
           "CREATE TABLE wan(konto INTEGER, stortnr TEXT, anlnr TEXT, key TEXT, bez1 TEXT);"
           "CREATE INDEX wan0 ON wan(konto, stortnr, anlnr); CREATE INDEX wan1 ON wan(key); CREATE INDEX wan2 ON wan(bez1);"
           "CREATE INDEX wan3 ON wan(stortnr); CREATE INDEX wan4 ON wan(anlnr);"
           "CREATE TABLE per(kz TEXT, konto TEXT, bezeichn TEXT);"
           "CREATE UNIQUE INDEX per0 ON per(kz, konto);"
           "CREATE TABLE wve(konto INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT, debkonto TEXT, termin INTEGER,"
           " wartende INTEGER, letztewart INTEGER, key TEXT, vertrag TEXT, status INTEGER, vorgabezeit REAL,"
           " uebernommen INTEGER);"
           "CREATE INDEX wve0 ON wve(konto, stortnr, anlnr, vertragnr); CREATE INDEX wve1 ON wve(key);"
           "CREATE INDEX wve2 ON wve(letztewart); CREATE INDEX wve3 ON wve(termin);"
           "CREATE TABLE plan.wpl(termin INTEGER, kunde TEXT, projnr INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT,"
           " monteurnr TEXT, monteurname TEXT, zeit INTEGER, berechnungsart INTEGER, wartstatus INTEGER, planquax TEXT,"
           " planquay TEXT, prioritaet INTEGER, satzzaehler INTEGER PRIMARY KEY AUTOINCREMENT, vorgabezeit REAL,"
           " suchbegriff TEXT, vertrag TEXT, anlsuchbegriff TEXT, sto_plz TEXT);"
           "CREATE INDEX plan.wpl0 ON wpl(termin, kunde, projnr, stortnr, anlnr, vertragnr);"
           "CREATE INDEX plan.wpl1 ON wpl(kunde); CREATE INDEX plan.wpl2 ON wpl(projnr, stortnr, anlnr, vertragnr);"
           "CREATE INDEX plan.wpl3 ON wpl(monteurnr); CREATE INDEX plan.wpl4 ON wpl(termin, zeit);"
           "CREATE INDEX plan.wpl5 ON wpl(prioritaet); CREATE INDEX plan.wpl6 ON wpl(planquax, planquay);"
           "CREATE INDEX plan.wpl7 ON wpl(planquay, planquax);");
  const int projects = (contracts + kContractsPerDevice * kSitesPerProject - 1) / (kContractsPerDevice * kSitesPerProject);
  // The fill is one transaction, as a commit per row would make it very slow. It isn't timed, so
  // the SQL is simply put together as text.
  Exec(db, "BEGIN");
  for (int t = 0; t < kTechnicians; ++t)
    Exec(db, "INSERT INTO per VALUES('P','" + std::to_string(1001 + t) + "','Monteur " + std::to_string(t) + "')");
  for (int p = 1; p <= projects; ++p) {
    const std::string ps = std::to_string(p);
    Exec(db, "INSERT INTO wpj VALUES(" + ps + ",'PROJEKT " + ps + "','" + std::to_string(10000 + p) + "','KUNDE " + ps +
                 "','','','')");
    for (int s = 1; s <= kSitesPerProject; ++s) {
      const std::string site = Nr(s).toStdString();
      Exec(db, "INSERT INTO wso VALUES(" + ps + ",'" + site + "','','','70173 Stuttgart','','" +
                   Technician(p).toStdString() + "','B','','','')");
      Exec(db, "INSERT INTO wan VALUES(" + ps + ",'" + site + "','001','KESSEL','')");
    }
  }
  for (int c = 0; c < contracts; ++c) {
    const TContractNo n = ContractNo(c);
    // Dates are whole numbers of the form year, month, day: month 1 gives 20250015 + 100 =
    // 20250115. They sort like the dates, which the range condition needs.
    Exec(db, "INSERT INTO wve VALUES(" + std::to_string(n.Project) + ",'" + Nr(n.Site).toStdString() + "','001','" +
                 Nr(n.Contract).toStdString() + "','" + std::to_string(10000 + n.Project) + "'," +
                 std::to_string(20250015 + n.Month * 100) + ",0,0,'','" + std::to_string(c + 1) + "'," +
                 std::to_string(c % 4) + ",90,0)");
  }
  Exec(db, "COMMIT");

  sqlite3_stmt *scan, *device, *site, *staff, *project, *insert, *update;
  // INDEXED BY holds SQLite to key 0. Left free, it could pick the index on termin and read just
  // the due rows, which is a different job from the scan to be measured.
  Check(sqlite3_prepare_v2(db,
                           "SELECT rowid, konto, stortnr, anlnr, vertragnr, debkonto, termin, wartende, vertrag, status,"
                           " vorgabezeit, uebernommen FROM wve INDEXED BY wve0 WHERE termin >= ? AND termin <= ?"
                           " ORDER BY konto, stortnr, anlnr, vertragnr",
                           -1, &scan, nullptr),
        db, "scan");
  Check(sqlite3_prepare_v2(db, "SELECT key FROM wan WHERE konto=? AND stortnr=? AND anlnr=?", -1, &device, nullptr), db,
        "device");
  Check(sqlite3_prepare_v2(db, "SELECT monteur, planquax, planquay, ort FROM wso WHERE konto=? AND stortnr=?", -1, &site,
                           nullptr),
        db, "site");
  Check(sqlite3_prepare_v2(db, "SELECT bezeichn FROM per WHERE kz='P' AND konto=?", -1, &staff, nullptr), db, "staff");
  Check(sqlite3_prepare_v2(db, "SELECT betreibernr, betreiberkey FROM wpj WHERE konto=?", -1, &project, nullptr), db,
        "project");
  // Fixed values stand among the placeholders, so from the ninth on a parameter's number differs
  // from its column's place: parameter 9 is berechnungsart, parameter 12 vorgabezeit. satzzaehler
  // is left out because SQLite assigns it.
  Check(sqlite3_prepare_v2(db,
                           "INSERT INTO plan.wpl(termin, kunde, projnr, stortnr, anlnr, vertragnr, monteurnr, monteurname,"
                           " zeit, berechnungsart, wartstatus, planquax, planquay, prioritaet, vorgabezeit, suchbegriff,"
                           " vertrag, anlsuchbegriff, sto_plz) VALUES(?,?,?,?,?,?,?,?,28800000,?,0,?,?,0,?,?,?,?,?)",
                           -1, &insert, nullptr),
        db, "insert");
  Check(sqlite3_prepare_v2(db, "UPDATE wve SET uebernommen=1 WHERE rowid=?", -1, &update, nullptr), db, "update");

  // Owns copies of a contract's values, because the pointers SQLite returns end with the next
  // step. The push_back below fills it by position, so the order of the members must match it.
  struct TRow {
    sqlite3_int64 Rowid;
    int Konto, Status;
    std::string StOrtNr, AnlNr, VertragNr, DebKonto, Vertrag;
    int Termin;
    double Vorgabezeit;
  };
  QElapsedTimer t;
  // Starts after the fill and the prepares, so the time covers the scan and the transfers.
  t.start();
  // The due contracts are gathered first and the scan is reset before the first transaction, so no
  // read of wve is still open while its rows are updated.
  std::vector<TRow> due;
  // Both ends count as inside the range, so the first and the last of January would be taken too.
  sqlite3_bind_int(scan, 1, 20250101);
  sqlite3_bind_int(scan, 2, 20250131);
  while (sqlite3_step(scan) == SQLITE_ROW) {
    // Passes over contracts already marked as taken, which would otherwise enter the plan a second
    // time.
    if (sqlite3_column_int(scan, 11) != 0) continue;
    auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(scan, i))); };
    due.push_back({sqlite3_column_int64(scan, 0), sqlite3_column_int(scan, 1), sqlite3_column_int(scan, 9), text(2),
                   text(3), text(4), text(5), text(8), sqlite3_column_int(scan, 6), sqlite3_column_double(scan, 10)});
  }
  sqlite3_reset(scan);
  auto bindText = [](sqlite3_stmt* s, int i, const std::string& v) { sqlite3_bind_text(s, i, v.c_str(), -1, SQLITE_TRANSIENT); };
  auto columnText = [](sqlite3_stmt* s, int i) {
    const unsigned char* v = sqlite3_column_text(s, i);
    return v ? std::string(reinterpret_cast<const char*>(v)) : std::string();
  };
  *taken = 0;
  for (const TRow& r : due) {
    // Each contract has its own transaction, so 2 000 contracts mean 2 000 commits, and these are
    // part of the measured time. IMMEDIATE takes the write lock on entry and not at the insert.
    Exec(db, "BEGIN IMMEDIATE");
    sqlite3_bind_int(device, 1, r.Konto);
    bindText(device, 2, r.StOrtNr);
    bindText(device, 3, r.AnlNr);
    // A missing record gives an empty text and the transfer goes on. The value is copied before
    // the reset, which ends SQLite's pointer.
    const std::string deviceKey = sqlite3_step(device) == SQLITE_ROW ? columnText(device, 0) : std::string();
    sqlite3_reset(device);
    sqlite3_bind_int(site, 1, r.Konto);
    bindText(site, 2, r.StOrtNr);
    std::string monteur, x, y, ort;
    if (sqlite3_step(site) == SQLITE_ROW) {
      monteur = columnText(site, 0);
      x = columnText(site, 1);
      y = columnText(site, 2);
      ort = columnText(site, 3);
    }
    sqlite3_reset(site);
    // Needs the technician from the site look-up, so that one has to come first. A site without
    // one finds no name and the entry gets an empty text.
    bindText(staff, 1, monteur);
    const std::string name = sqlite3_step(staff) == SQLITE_ROW ? columnText(staff, 0) : std::string();
    sqlite3_reset(staff);
    sqlite3_bind_int(project, 1, r.Konto);
    std::string betreiber, betreiberKey;
    if (sqlite3_step(project) == SQLITE_ROW) {
      betreiber = columnText(project, 0);
      betreiberKey = columnText(project, 1);
    }
    sqlite3_reset(project);
    sqlite3_bind_int(insert, 1, r.Termin);
    // The contract's own account goes first and the project's operator is the fallback. In this
    // data the account is filled: project 2 gives "10002".
    bindText(insert, 2, r.DebKonto.empty() ? betreiber : r.DebKonto);
    sqlite3_bind_int(insert, 3, r.Konto);
    bindText(insert, 4, r.StOrtNr);
    bindText(insert, 5, r.AnlNr);
    bindText(insert, 6, r.VertragNr);
    bindText(insert, 7, monteur);
    bindText(insert, 8, name);
    // The contract's status goes into berechnungsart; wartstatus is a fixed 0 in the statement.
    sqlite3_bind_int(insert, 9, r.Status);
    bindText(insert, 10, x);
    bindText(insert, 11, y);
    sqlite3_bind_double(insert, 12, r.Vorgabezeit);
    bindText(insert, 13, betreiberKey);
    bindText(insert, 14, r.Vertrag);
    bindText(insert, 15, deviceKey);
    // Takes the postcode when a blank follows five characters and more text comes after it: "70173
    // Stuttgart" gives "70173", while "Ulm" gives an empty text.
    bindText(insert, 16, ort.size() > 6 && ort[5] == ' ' ? ort.substr(0, 5) : std::string());
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
    // The mark is set in the same transaction as the insert, so a contract can't be marked without
    // its entry, nor entered without its mark.
    sqlite3_bind_int64(update, 1, r.Rowid);
    Check(sqlite3_step(update), db, "update");
    sqlite3_reset(update);
    Exec(db, "COMMIT");
    ++*taken;
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  // All seven statements go before the close, which fails while one is left.
  for (sqlite3_stmt* s : {scan, device, site, staff, project, insert, update}) sqlite3_finalize(s);
  sqlite3_close(db);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the QApplication is built, which loads the platform. A value given by the
  // caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // The minimum of 20 is one full project with two due contracts, 3 and 13.
  const int contracts = argc > 1 ? std::max(20, std::atoi(argv[1])) : 20000;
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(dir);
  std::string error;
  // The dictionary is written before the module opens its tables in the same directory.
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::DataDir = dir;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = dir;
  btrv::TDM_Btrieve module;
  // The lambda refers to the local settings and doesn't copy them. They are declared before the
  // module and so outlive it.
  module.SetSettingsSource([&] { return settings; });

  std::printf("filling %d contracts...\n", contracts);
  Fill(module, contracts);

  TDueTransfer transfer(module);
  TDueTransferRange range;
  // The range is given as German date texts and spans the whole of January, the month ContractNo
  // gives to each tenth contract.
  range.From = QStringLiteral("01.01.2025");
  range.To = QStringLiteral("31.01.2025");
  QElapsedTimer t;
  t.start();
  // Only the run itself is timed; the fill and the opening of its tables lie outside.
  const TDueTransferResult r = transfer.Run(range);
  const double ours = double(t.nsecsElapsed()) / 1e6;
  int plainTaken = 0;
  // Runs in files of its own beside the data directory, so neither side sees what the other has
  // written.
  const double plain = Plain(tmp.path(), contracts, &plainTaken);
  // Both sides must have taken the same number and that must be a tenth of the contracts, 2 000 of
  // 20 000. Otherwise no ratio is printed, since the times would stand for different work.
  if (!r.Error.isEmpty() || r.Count != plainTaken || r.Count != contracts / 10) {
    std::fprintf(stderr, "transfer: %d taken (plain %d, expected %d) %s\n", r.Count, plainTaken, contracts / 10,
                 qPrintable(r.Error));
    return 1;
  }
  // The target is shown beside the ratio but doesn't affect the exit code.
  std::printf("transfer of %d due of %d contracts: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 1.5)\n", r.Count,
              contracts, ours, plain, ours / plain);
  return 0;
}
