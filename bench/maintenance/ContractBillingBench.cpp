// The contract billing's search against plain SQLite: 20 000 contracts (1 000 projects, two
// sites with one device each, ten contracts per device), 2 000 of them due in January, half of
// those billed by contract. Ours: TContractBillingLogic::Search over January. Plain SQLite: the
// same keys as indexes, the walk of the due-date index over the period put into the order of
// key 0, the kind test and the maintenance end, per due contract the three keyed look-ups
// (device, site, project), and the same rows as ours: the columns ours reads, each as text in its
// place of the billing row, numbered, with the positions and invoices counted as ours counts them.
// The sides run alternately, the best of five rounds each. Target: at most 2x.
//
// The creation run against plain SQLite: 500 of those contracts in 100 projects (one operator
// each) billed into invoice projects. Ours: TContractBillingRun::Run (numbers drawn, markers,
// one engine transaction per project with the head, the project address, the chain, both text
// forms and the advanced contracts). Plain SQLite: the same records into six ATTACHed files
// (rollback journal, synchronous=NORMAL), the counter written on its own and a transaction per
// project: head, address, per contract the position and its link from the one before, its two
// texts and the contract's new date, then the head's first position.
// Target: at most 2x.
//
//   bench_contractbilling [contracts] [billed]

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "ContractBillingLogic.h"
#include "ContractBillingRun.h"
#include "DatenModulBtrieve.h"
#include "DefaultCompanyFile.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "TVAccess.h"
#include "VAccessCompanyStore.h"
#include "TableDefinitions.h"
#include "WartTables.h"

namespace {

// Together these make 20 contracts per project, the step that ContractNo, Projects and BillingRows
// count with.
constexpr int kContractsPerDevice = 10, kSitesPerProject = 2;

// Runs one or more statements and ends the process at the first error, so the fills and
// transactions below go on without testing results.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// Accepts ROW and DONE besides OK, so the same test serves for preparing a statement and for
// stepping it. Anything else ends the process with the database's message.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Where contract c belongs and what it holds. Project, site and contract count from 1, as they do
// in the keys.
struct TContractNo {
  int Project, Site, Contract, Month, Status;
};
// Every tenth contract is due in January; of those every other one is billed by contract.
TContractNo ContractNo(int c) {
  // Contract 23 is on device 2, so it is contract 4 of project 2, site 1, due in January with
  // status 3. Contract 13 is also due in January but has status 13 % 3 = 1. The other months are 2
  // to 12 and the other statuses 0 to 2, so just the contracts with c % 20 == 3 pass the search.
  const int device = c / kContractsPerDevice;
  return {device / kSitesPerProject + 1, device % kSitesPerProject + 1, c % kContractsPerDevice + 1,
          c % 10 == 3 ? 1 : 2 + c % 11, (c / 10) % 2 == 0 ? 3 : c % 3};
}
// Three digits with leading zeros, so that the text keys sort like numbers: "002" comes before
// "010".
QString Nr(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }
// Rounds up, so a last project that is only partly filled still gets its records: 30 contracts
// need 2 projects.
int Projects(int contracts) {
  return (contracts + kContractsPerDevice * kSitesPerProject - 1) / (kContractsPerDevice * kSitesPerProject);
}

// Writes our side's projects, sites, devices and contracts through the table layer in one engine
// transaction. Plain writes the same values by SQL; a change to one of them has to be made in
// both, or the counts compared in main no longer fit.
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
    // Each project has an operator of its own, while up to three neighbouring projects share a
    // recipient: 3, 4 and 5 have 20001. The operator therefore separates the invoices of two
    // projects with one recipient.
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
    // The due date is the 15th of the contract's month as text, "15.01.2025" for January. The
    // plain side holds the same day as the number 20250115.
    wve.FieldByName("Termin").SetAsString(QStringLiteral("15.%1.2025").arg(n.Month, 2, 10, QLatin1Char('0')));
    wve.FieldByName("Intervall").SetAsInteger(12);
    wve.FieldByName("Status").SetAsInteger(n.Status);
    wve.FieldByName("Preis").SetAsFloat(95);
    wve.Post();
  }
  db.EndTransaction();
}

constexpr int kSearchRounds = 5;

// The plain side's counters, as ours has them.
struct TPlainResult {
  // Listed counts every row kept, Positions those with both operator and recipient, and Invoices
  // the runs among these, so no count exceeds the one before it.
  int Listed = 0, Positions = 0, Invoices = 0;
};

// One round of the plain search; a function of its own so that a profiler can count it apart.
// It reads the columns ours reads, keeps the rows ours keeps (kind 3, due before a maintenance
// end) and makes the same rows: every column as text in its place of the billing row, the row's
// number, the positions and the invoices per run of one operator and recipient.
__attribute__((noinline)) TPlainResult PlainSearch(sqlite3_stmt* scan, sqlite3_stmt* device, sqlite3_stmt* site,
                                                   sqlite3_stmt* project, QVector<QStringList>& rows) {
  // Looked up once, as static values, so the search by name does not weigh on each round. Each is
  // the place where a statement's first column goes; the others follow side by side, so the SELECT
  // lists in Plain have to keep the order of the billing row's fields.
  static const int contractAt = TContractBillingLogic::FieldIndex(QStringLiteral("Konto")),
                   deviceAt = TContractBillingLogic::FieldIndex(QStringLiteral("Anl_Bez1")),
                   siteAt = TContractBillingLogic::FieldIndex(QStringLiteral("Sto_Bez1")),
                   projectAt = TContractBillingLogic::FieldIndex(QStringLiteral("BetreiberNr")),
                   operatorAt = projectAt, recipientAt = TContractBillingLogic::FieldIndex(QStringLiteral("RechKonto"));
  static const int width = int(TContractBillingLogic::FieldNames().size());
  TPlainResult r;
  rows.clear();
  // A statement has to be reset before it takes new parameters, and after the round before it
  // stands at its end. The dates are numbers of the form year, month, day, and both ends belong to
  // the period.
  sqlite3_reset(scan);
  sqlite3_bind_int(scan, 1, 20250101);
  sqlite3_bind_int(scan, 2, 20250131);
  auto text = [](sqlite3_stmt* s, int i) {
    const unsigned char* v = sqlite3_column_text(s, i);
    return v ? QString::fromUtf8(reinterpret_cast<const char*>(v), sqlite3_column_bytes(s, i)) : QString();
  };
  // Copies all columns of the current row to consecutive places from at on; NULL becomes an empty
  // text.
  auto fill = [&text](QStringList& row, sqlite3_stmt* s, int at) {
    for (int i = 0, n = sqlite3_column_count(s); i < n; ++i) row[at + i] = text(s, i);
  };
  int previous = -1;
  while (sqlite3_step(scan) == SQLITE_ROW) {
    // Column 10 is the status. It is tested before any text is built or looked up, so contracts of
    // another kind cost little.
    if (sqlite3_column_int(scan, 10) != 3) continue;
    const int end = sqlite3_column_int(scan, 8);
    // An end of 0 means none. A contract due on the end date itself is dropped: due 20250115 with
    // end 20250115 does not count.
    if (end != 0 && sqlite3_column_int(scan, 5) >= end) continue;
    QStringList row(width);
    fill(row, scan, contractAt);
    const int konto = sqlite3_column_int(scan, 0);
    // The look-up keys are taken from the row just filled, where the site and device numbers stand
    // right after the project number.
    const QByteArray stortnr = row[contractAt + 1].toUtf8(), anlnr = row[contractAt + 2].toUtf8();
    sqlite3_bind_int(device, 1, konto);
    sqlite3_bind_text(device, 2, stortnr.constData(), int(stortnr.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(device, 3, anlnr.constData(), int(anlnr.size()), SQLITE_TRANSIENT);
    // If no record is found, these places of the row stay empty and the contract is still listed.
    // The reset readies the statement for the next contract.
    if (sqlite3_step(device) == SQLITE_ROW) fill(row, device, deviceAt);
    sqlite3_reset(device);
    sqlite3_bind_int(site, 1, konto);
    sqlite3_bind_text(site, 2, stortnr.constData(), int(stortnr.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(site) == SQLITE_ROW) fill(row, site, siteAt);
    sqlite3_reset(site);
    sqlite3_bind_int(project, 1, konto);
    if (sqlite3_step(project) == SQLITE_ROW) fill(row, project, projectAt);
    sqlite3_reset(project);
    // Numbers the rows from 1; the size is read before the row is added.
    row[0] = QString::number(rows.size() + 1);
    rows.push_back(row);
    ++r.Listed;
    // A contract without operator or recipient is listed but gives no position. It also leaves
    // previous alone, so it does not split a run.
    if (row[operatorAt].isEmpty() || row[recipientAt].isEmpty()) continue;
    ++r.Positions;
    // A new invoice begins when operator or recipient differs from the last row that counted. Only
    // neighbours are compared, so the operators A, A, B, A give three invoices; the scan's key
    // order is what brings the contracts of one project together.
    if (previous < 0 || rows[previous][operatorAt] != row[operatorAt] ||
        rows[previous][recipientAt] != row[recipientAt])
      ++r.Invoices;
    previous = int(rows.size()) - 1;
  }
  return r;
}

// Fills the plain database, then runs the rounds: in each one ours (the callback) first, then
// the plain walk. Returns the best plain round.
double Plain(const QString& dir, int contracts, TPlainResult* result, const std::function<void()>& ours) {
  const std::string file = (dir + QStringLiteral("/plain.db")).toStdString();
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // The tables hold the columns the search reads, under the indexes named in the scan and
  // look-ups, plus further ones. Termin is an INTEGER here so that a period is a plain range on
  // its index.
  Exec(db,
       "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL;"
       "CREATE TABLE wpj(konto INTEGER, betreibernr TEXT, betreibername1 TEXT, betreibername2 TEXT,"
       " betreibername3 TEXT, betreibername4 TEXT, betreiberstrasse TEXT, betreiberort TEXT, rechkonto TEXT,"
       " rechname1 TEXT, rechname2 TEXT, rechname3 TEXT, rechname4 TEXT, rechstrasse TEXT, rechort TEXT);"
       "CREATE UNIQUE INDEX wpj0 ON wpj(konto); CREATE INDEX wpj2 ON wpj(betreibernr);"
       "CREATE INDEX wpj4 ON wpj(rechkonto);"
       "CREATE TABLE wso(konto INTEGER, stortnr TEXT, bez1 TEXT, bez2 TEXT, strasse TEXT, ort TEXT);"
       "CREATE INDEX wso0 ON wso(konto, stortnr); CREATE INDEX wso3 ON wso(ort);"
       "CREATE TABLE wan(konto INTEGER, stortnr TEXT, anlnr TEXT, bez1 TEXT, bez2 TEXT, anlagentype TEXT);"
       "CREATE INDEX wan0 ON wan(konto, stortnr, anlnr); CREATE INDEX wan2 ON wan(bez1);"
       "CREATE TABLE wve(konto INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT, bezeichn TEXT, termin INTEGER,"
       " intervall INTEGER, intervallart INTEGER, wartende INTEGER, wartbegin INTEGER, status INTEGER, preis REAL,"
       " vformular TEXT);"
       "CREATE INDEX wve0 ON wve(konto, stortnr, anlnr, vertragnr); CREATE INDEX wve3 ON wve(termin);");
  Exec(db, "BEGIN");
  for (int p = 1; p <= Projects(contracts); ++p) {
    const std::string ps = std::to_string(p);
    Exec(db, "INSERT INTO wpj(konto, betreibernr, rechkonto, rechname1) VALUES(" + ps + ",'" +
                 std::to_string(10000 + p) + "','" + std::to_string(20000 + p / 3) + "','Empfänger " +
                 std::to_string(p / 3) + "')");
    for (int s = 1; s <= kSitesPerProject; ++s) {
      const std::string site = Nr(s).toStdString();
      Exec(db, "INSERT INTO wso(konto, stortnr, bez1, ort) VALUES(" + ps + ",'" + site + "','Haus " +
                   std::to_string(s) + "','70173 Stuttgart')");
      Exec(db, "INSERT INTO wan(konto, stortnr, anlnr, bez1) VALUES(" + ps + ",'" + site + "','001','Gaskessel')");
    }
  }
  for (int c = 0; c < contracts; ++c) {
    const TContractNo n = ContractNo(c);
    // The date is put together by sum: 20250015 + 1 * 100 = 20250115. The maintenance end is 0, so
    // the end test in PlainSearch runs for the due contracts but drops none of them.
    Exec(db, "INSERT INTO wve(konto, stortnr, anlnr, vertragnr, bezeichn, termin, intervall, intervallart, wartende,"
             " wartbegin, status, preis) VALUES(" +
                 std::to_string(n.Project) + ",'" + Nr(n.Site).toStdString() + "','001','" +
                 Nr(n.Contract).toStdString() + "','Wartung'," + std::to_string(20250015 + n.Month * 100) +
                 ",12,0,0,0," + std::to_string(n.Status) + ",95)");
  }
  Exec(db, "COMMIT");
  sqlite3_stmt *scan, *device, *site, *project;
  // PlainSearch reads columns 5 (due date), 8 (maintenance end) and 10 (status) by number, so this
  // list can't be reordered on its own. The index on the due date narrows the rows to the period,
  // and ORDER BY then sorts them by key.
  Check(
      sqlite3_prepare_v2(db,
                         "SELECT konto, stortnr, anlnr, vertragnr, bezeichn, termin, intervall, intervallart,"
                         " wartende, wartbegin, status, preis, vformular FROM wve INDEXED BY wve3 WHERE termin >= ? AND termin <= ?"
                         " ORDER BY konto, stortnr, anlnr, vertragnr",
                         -1, &scan, nullptr),
      db, "scan");
  // The look-ups use all fields of their keys, so each is a direct access by index. Their column
  // lists fill neighbouring places of the billing row.
  Check(sqlite3_prepare_v2(db, "SELECT bez1, bez2, anlagentype FROM wan WHERE konto=? AND stortnr=? AND anlnr=?", -1, &device, nullptr),
        db, "device");
  Check(sqlite3_prepare_v2(db, "SELECT bez1, bez2, strasse, ort FROM wso WHERE konto=? AND stortnr=?", -1, &site, nullptr), db,
        "site");
  Check(
      sqlite3_prepare_v2(db, "SELECT betreibernr, betreibername1, betreibername2, betreibername3, betreibername4,"
                         " betreiberstrasse, betreiberort, rechkonto, rechname1, rechname2, rechname3, rechname4,"
                         " rechstrasse, rechort FROM wpj WHERE konto=?", -1, &project, nullptr),
      db, "project");
  double best = 1e30;
  QVector<QStringList> rows;
  for (int round = 0; round < kSearchRounds; ++round) {
    // Our round is timed by the callback itself; the clock here starts after it, so neither time
    // contains the other.
    ours();
    QElapsedTimer t;
    t.start();
    *result = PlainSearch(scan, device, site, project, rows);
    best = std::min(best, double(t.nsecsElapsed()) / 1e6);
  }
  // The statements go before the connection, since sqlite3_close refuses to close while any are
  // left.
  for (sqlite3_stmt* s : {scan, device, site, project}) sqlite3_finalize(s);
  sqlite3_close(db);
  return best;
}

// Must not exceed kContractsPerDevice: BillingRows counts the contracts of one device from 1 up to
// this number.
constexpr int kBilledPerProject = 5;

// The rows of the first `billed` contracts' projects: contracts 1..5 of site 1 of each project.
QVector<QStringList> BillingRows(int billed) {
  QVector<QStringList> rows;
  const QStringList& names = TContractBillingLogic::FieldNames();
  // Sets a column by its field name, so the rows do not depend on the order of the billing row's
  // fields.
  auto set = [&names](QStringList& row, const char* field, const QString& value) {
    row[TContractBillingLogic::FieldIndex(QString::fromLatin1(field))] = value;
  };
  for (int i = 0; i < billed; ++i) {
    // Five rows per project in a run: i = 7 is project 2, contract 3. That makes c = 22 below, due
    // in month 2.
    const int p = i / kBilledPerProject + 1, v = i % kBilledPerProject + 1;
    // Contract number c of project p, site 1: c = ((p - 1) * 2) * 10 + (v - 1).
    const TContractNo n = ContractNo((p - 1) * kSitesPerProject * kContractsPerDevice + v - 1);
    // The fixed status 3 set here agrees with ContractNo: the first site of a project has an even
    // device number, and those devices get status 3.
    QStringList row(names.size());
    set(row, "idx", QString::number(i + 1));
    set(row, "Konto", QString::number(p));
    set(row, "StOrtNr", Nr(1));
    set(row, "AnlNr", Nr(1));
    set(row, "VertragNr", Nr(v));
    set(row, "Ver_Bezeichnung", QStringLiteral("Wartung"));
    set(row, "Ver_Termin", QStringLiteral("15.%1.2025").arg(n.Month, 2, 10, QLatin1Char('0')));
    set(row, "Ver_Intervall", QStringLiteral("12"));
    set(row, "Ver_IntervallArt", QStringLiteral("0"));
    set(row, "Ver_Status", QStringLiteral("3"));
    set(row, "Ver_Preis", QStringLiteral("95"));
    set(row, "Anl_Bez1", QStringLiteral("Gaskessel"));
    set(row, "Anl_Type", QStringLiteral("GK 24"));
    set(row, "Sto_Bez1", QStringLiteral("Haus 1"));
    set(row, "BetreiberNr", QString::number(10000 + p));
    set(row, "BetreiberName1", QStringLiteral("Betreiber %1").arg(p));
    set(row, "RechKonto", QString::number(20000 + p / 3));
    set(row, "RechName1", QStringLiteral("Empfänger %1").arg(p / 3));
    set(row, "RechStrasse", QStringLiteral("Hauptstr. 1"));
    set(row, "RechOrt", QStringLiteral("70173 Stuttgart"));
    rows << row;
  }
  return rows;
}

// Writes the invoice projects for the given rows into six new files in dir and returns the
// milliseconds of the writing alone; creating the tables, loading the contracts and preparing the
// statements come before the clock. Rows of one invoice have to stand next to each other.
double PlainCreation(const QString& dir, const QVector<QStringList>& rows) {
  auto path = [&dir](const char* name) { return (dir + QStringLiteral("/") + QLatin1String(name)).toStdString(); };
  sqlite3* db = nullptr;
  sqlite3_open(path("fkt.db").c_str(), &db);
  Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL;");
  // The journal settings apply per database, so each attached file gets its own. With rollback
  // journals, one COMMIT covers all the files together, as the project's transaction needs.
  for (const char* f : {"adl", "ltp", "ptx", "pxn", "wve"})
    Exec(db, "ATTACH '" + path(f) + ".db' AS " + f + "; PRAGMA " + f + ".journal_mode=DELETE; PRAGMA " + f +
                 ".synchronous=NORMAL;");
  // fir and fkt are in the main database, the other tables each in an attached one. The filler
  // columns and blobs give heads and positions the size of full records.
  Exec(db,
       "CREATE TABLE fir(nr INTEGER PRIMARY KEY, projnr TEXT); INSERT INTO fir VALUES(1, '24/0000');"
       "CREATE TABLE fkt(key TEXT, konto TEXT, kennz TEXT, datum TEXT, anrede TEXT, bezeichn TEXT, strasse TEXT,"
       " ort TEXT, betr1 TEXT, betr2 TEXT, baustelle TEXT, erstepos INTEGER, filler BLOB);"
       "CREATE UNIQUE INDEX fkt6 ON fkt(key); CREATE INDEX fkt1 ON fkt(konto); CREATE INDEX fkt2 ON fkt(kennz, key);"
       "CREATE TABLE adl.adl(kz TEXT, konto TEXT, idx INTEGER, name1 TEXT, name2 TEXT, strasse TEXT, ort TEXT);"
       "CREATE UNIQUE INDEX adl.adl0 ON adl(kz, konto, idx);"
       "CREATE TABLE ltp.ltp(kz TEXT, vor INTEGER, naechst INTEGER, kommnr TEXT, losnr TEXT, titelnr TEXT,"
       " posnr TEXT, posbez1 TEXT, posbez2 TEXT, preis REAL, filler BLOB);"
       "CREATE INDEX ltp.ltp0 ON ltp(kommnr, kz, losnr, titelnr, posnr); CREATE INDEX ltp.ltp1 ON ltp(kommnr, posnr);"
       "CREATE TABLE ptx.ptx(kz TEXT, kommnr TEXT, posnr TEXT, line1 TEXT, line2 TEXT);"
       "CREATE INDEX ptx.ptx0 ON ptx(kz, kommnr, posnr);"
       "CREATE TABLE pxn.pxn(kz TEXT, kommnr TEXT, posnr TEXT, rtf BLOB);"
       "CREATE INDEX pxn.pxn0 ON pxn(kz, kommnr, posnr);"
       "CREATE TABLE wve.wve(konto INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT, termin TEXT, durchgef TEXT);"
       "CREATE UNIQUE INDEX wve.wve0 ON wve(konto, stortnr, anlnr, vertragnr);");
  Exec(db, "BEGIN");
  // Loads the contracts that are to be advanced, before the clock starts. They all lie on site
  // "001" and device "001", which the later update has written into its WHERE.
  for (const QStringList& r : rows)
    Exec(db, "INSERT INTO wve VALUES(" + TContractBillingLogic::Cell(r, "Konto").toStdString() + ",'001','001','" +
                 TContractBillingLogic::Cell(r, "VertragNr").toStdString() + "','" +
                 TContractBillingLogic::Cell(r, "Ver_Termin").toStdString() + "','')");
  Exec(db, "COMMIT");
  sqlite3_stmt *counter, *head, *address, *pos, *link, *line, *rich, *contract, *first;
  // Pairs each statement with its text, so that one loop prepares them all and another at the end
  // finalises them.
  const std::pair<sqlite3_stmt**, const char*> statements[] = {
      {&counter, "UPDATE fir SET projnr=? WHERE nr=1"},
      {&head, "INSERT INTO fkt VALUES(?, ?, 'w', '20.01.2025', ?, ?, ?, ?, ?, ?, ?, 0, zeroblob(1800))"},
      {&address, "INSERT INTO adl VALUES('P', ?, 1, ?, ?, ?, ?)"},
      {&pos, "INSERT INTO ltp VALUES('P', ?, 0, ?, ' ', ' ', ?, ?, ?, ?, zeroblob(1300))"},
      {&link, "UPDATE ltp SET naechst=? WHERE rowid=?"},
      {&line, "INSERT INTO ptx VALUES('X', ?, ?, ?, ?)"},
      {&rich, "INSERT INTO pxn VALUES('X', ?, ?, ?)"},
      {&contract, "UPDATE wve SET termin=?, durchgef=? WHERE konto=? AND stortnr='001' AND anlnr='001' AND vertragnr=?"},
      {&first, "UPDATE fkt SET erstepos=? WHERE key=?"}};
  for (const auto& [stmt, sql] : statements) Check(sqlite3_prepare_v2(db, sql, -1, stmt, nullptr), db, sql);
  // The text is copied at once (SQLITE_TRANSIENT), because the UTF-8 bytes are gone when the
  // lambda returns.
  auto bind = [](sqlite3_stmt* s, int i, const QString& v) {
    const QByteArray b = v.toUtf8();
    sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
  };
  // Runs a bound statement once and resets it for the next use. The parameters keep their values
  // across the reset, so each caller binds all of them anew.
  auto step = [db](sqlite3_stmt* s, const char* what) {
    Check(sqlite3_step(s), db, what);
    sqlite3_reset(s);
  };
  // Stands in size for the formatted text of a position. It exists until the function ends, which
  // allows the binding without a copy further down.
  const QByteArray rtf(260, 'r');
  QElapsedTimer t;
  t.start();
  int number = 0;
  // One pass per invoice project. The header has no increment; i moves to the end of the group at
  // the bottom.
  for (int i = 0; i < rows.size();) {
    // The group reaches from i up to, but not including, end. Each candidate is compared with the
    // group's first row, and the first one that differs closes it.
    int end = i + 1;
    while (end < rows.size() && TContractBillingLogic::SameGroup(rows[i], rows[end])) ++end;
    // The first project becomes 24/0001 and the twelfth 24/0012; the fir table starts with
    // 24/0000.
    const QString key = QStringLiteral("24/%1").arg(++number, 4, 10, QLatin1Char('0'));
    bind(counter, 1, key);
    // Runs before BEGIN and so is committed by itself: the number is already taken when the
    // project's transaction starts.
    step(counter, "counter");
    Exec(db, "BEGIN");
    const QStringList& r0 = rows[i];
    // The parameters follow the column order of fkt: the recipient's first name line goes into
    // anrede and the second into bezeichn. The first position is still unknown and is written as
    // 0.
    bind(head, 1, key);
    bind(head, 2, TContractBillingLogic::Cell(r0, "RechKonto"));
    bind(head, 3, TContractBillingLogic::Cell(r0, "RechName1"));
    bind(head, 4, TContractBillingLogic::Cell(r0, "RechName2"));
    bind(head, 5, TContractBillingLogic::Cell(r0, "RechStrasse"));
    bind(head, 6, TContractBillingLogic::Cell(r0, "RechOrt"));
    bind(head, 7, QStringLiteral("Ihre Bestellung: ") + TContractBillingLogic::Cell(r0, "BetreiberNr"));
    bind(head, 8, TContractBillingLogic::Cell(r0, "BetreiberName1"));
    bind(head, 9, TContractBillingLogic::Cell(r0, "BetreiberNr"));
    step(head, "head");
    bind(address, 1, key);
    bind(address, 2, TContractBillingLogic::Cell(r0, "RechName1"));
    bind(address, 3, TContractBillingLogic::Cell(r0, "RechName2"));
    bind(address, 4, TContractBillingLogic::Cell(r0, "RechStrasse"));
    bind(address, 5, TContractBillingLogic::Cell(r0, "RechOrt"));
    step(address, "address");
    // 0 stands for no neighbour in the chain of positions. Both start anew for every project, so
    // the chains of two projects are not joined.
    sqlite3_int64 previous = 0, firstPos = 0;
    for (int k = i; k < end; ++k) {
      const QStringList& r = rows[k];
      // Right-aligned in ten places, so " 9" sorts before "10" as text. The two text tables get
      // the number without the blanks.
      const QString posNr = QStringLiteral("%1").arg(k - i + 1, 10);
      const QString next = TContractBillingRun::NextDueDate(r);
      // Our own function works out the next date, so the plain side does the same calculation
      // within its time.
      sqlite3_bind_int64(pos, 1, previous);
      bind(pos, 2, key);
      bind(pos, 3, posNr);
      bind(pos, 4, TContractBillingLogic::Cell(r, "Ver_Bezeichnung"));
      bind(pos, 5, TContractBillingRun::PeriodText(r));
      sqlite3_bind_double(pos, 6, 95);
      step(pos, "position");
      // Has to be read right after the position is inserted: the text inserts further down would
      // replace the connection's last row number with theirs.
      const sqlite3_int64 self = sqlite3_last_insert_rowid(db);
      // A position knows the one before it but not the one after, so the link forward is added
      // once the next exists. Three positions in rows 1, 2 and 3 end as 1 (0, 2), 2 (1, 3) and 3
      // (2, 0), written as before and after.
      if (previous != 0) {
        sqlite3_bind_int64(link, 1, self);
        sqlite3_bind_int64(link, 2, previous);
        step(link, "link");
      } else {
        firstPos = self;
      }
      previous = self;
      bind(line, 1, key);
      bind(line, 2, posNr.trimmed());
      bind(line, 3, TContractBillingLogic::Cell(r, "Anl_Bez1"));
      bind(line, 4, TContractBillingLogic::Cell(r, "Anl_Type"));
      step(line, "lines");
      bind(rich, 1, key);
      bind(rich, 2, posNr.trimmed());
      // Bound without a copy, as rtf neither changes nor goes away before the statement is
      // finalised.
      sqlite3_bind_blob(rich, 3, rtf.constData(), int(rtf.size()), SQLITE_STATIC);
      step(rich, "rich");
      // The contract moves on to its next due date and keeps the one just billed in durchgef.
      bind(contract, 1, next);
      bind(contract, 2, TContractBillingLogic::Cell(r, "Ver_Termin"));
      sqlite3_bind_int(contract, 3, TContractBillingLogic::Cell(r, "Konto").toInt());
      bind(contract, 4, TContractBillingLogic::Cell(r, "VertragNr"));
      step(contract, "contract");
    }
    // The head was written before its positions, so their first row number is entered now, in the
    // same transaction.
    sqlite3_bind_int64(first, 1, firstPos);
    bind(first, 2, key);
    step(first, "first");
    Exec(db, "COMMIT");
    i = end;
  }
  // Read before the statements are finalised and the files closed, so the tidying up is not timed.
  const double ms = double(t.nsecsElapsed()) / 1e6;
  for (const auto& [stmt, sql] : statements) sqlite3_finalize(*stmt);
  sqlite3_close(db);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // Both settings come before QApplication: without a display the bench still runs, and the test
  // mode keeps Qt's standard paths away from the user's own.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // At least 20 contracts, which is one full project.
  const int contracts = argc > 1 ? std::max(20, std::atoi(argv[1])) : 20000;
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(dir);
  std::string error;
  // The table descriptions have to be written before Fill opens the first table from this
  // directory.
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
  // The module asks for its settings through this reference, so settings is declared before it and
  // outlives it.
  module.SetSettingsSource([&] { return settings; });

  std::printf("filling %d contracts...\n", contracts);
  Fill(module, contracts);
  TContractBillingLogic logic(module);
  double ours = 1e30;
  auto result = TContractBillingLogic::TSearchResult::NoData;
  TPlainResult plainResult;
  // Plain calls this once per round, before its own walk. ours keeps the fastest round; result and
  // the rows in logic are those of the last one, which the test below looks at.
  const double plain = Plain(tmp.path(), contracts, &plainResult, [&] {
    QElapsedTimer t;
    t.start();
    result = logic.Search({QStringLiteral("01.01.2025"), QStringLiteral("31.01.2025"), true});
    ours = std::min(ours, double(t.nsecsElapsed()) / 1e6);
  });
  const int expected = (contracts + 17) / 20;  // c % 20 == 3
  const int plainListed = plainResult.Listed;
  // The ratio means something only if both sides found the same: rows listed, positions and
  // invoices are all compared before any time is printed.
  if (result != TContractBillingLogic::TSearchResult::Found || logic.Rows().size() != plainListed ||
      plainListed != expected || logic.Positions() != plainResult.Positions ||
      logic.Invoices() != plainResult.Invoices) {
    std::fprintf(stderr, "search: %d listed, %d positions, %d invoices (plain %d, %d, %d; expected %d listed) %s\n",
                 int(logic.Rows().size()), logic.Positions(), logic.Invoices(), plainListed, plainResult.Positions,
                 plainResult.Invoices, expected, qPrintable(logic.Messages().join(QLatin1Char('|'))));
    return 1;
  }
  std::printf(
      "contract billing search, %d listed of %d contracts: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n",
      plainListed, contracts, ours, plain, ours / plain);

  // ---- the creation run ----
  const int billed = std::min(argc > 2 ? std::max(kBilledPerProject, std::atoi(argv[2])) : 500,
                              Projects(contracts) * kBilledPerProject);
  QStringList shown;
  // Answers every message with OK, so no dialog waits for a user, and keeps the text. shown is
  // captured by reference and has to outlive the messages.
  Messages::SetHook([&shown](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrOk);
  });
  BTRVI::RootPath = tmp.path() + QStringLiteral("/");
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = dir;
  TForm_Controll fc;
  // The pointer is global and the object local to main, so it is taken back before main ends
  // normally.
  FormControll = &fc;
  {
    // Opening the company file makes its records when there are none.
    TVAccess fir;
    int status = 0;
    if (!fc.OpenTable(0, &fir)) return 1;
    fir.ClearBuffer();
    fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    // Looks for company 1 by key 0 and inserts the default records if it is missing, since the run
    // draws its project numbers from company data.
    if (fir.GetEqual(0) != 0 && !servalo::dictionary::InsertDefaultCompanyRecords(fir, QDate(2025, 1, 2), &status)) {
      std::fprintf(stderr, "company record: %d\n", status);
      return 1;
    }
  }
  // Messages from the preparation don't count; from here on any message makes the creation fail.
  shown.clear();
  TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
  para.FormCreate();
  GetFir_Para = &para;
  QVector<QStringList> rows = BillingRows(billed);
  // Rounded up like the groups: 7 contracts at five per project make 2 projects.
  const int projects = (billed + kBilledPerProject - 1) / kBilledPerProject;
  TContractBillingRun run;
  run.Options.ProjectDate = QStringLiteral("20.01.2025");
  // The files are opened before the clock starts, as the plain side's are.
  if (!run.Open()) {
    std::fprintf(stderr, "creation: files not opened\n");
    return 1;
  }
  QElapsedTimer t;
  t.start();
  // Timed once and not in rounds, because a run moves the contracts' dates on and uses up project
  // numbers.
  const bool done = run.Run(rows);
  const double oursCreation = double(t.nsecsElapsed()) / 1e6;
  GetFir_Para = nullptr;
  // A run that finished but showed a message, or made another number of projects or positions, is
  // treated as failed, so no ratio is printed for it.
  if (!done || run.Invoices() != projects || run.Positions() != billed || !shown.isEmpty()) {
    std::fprintf(stderr, "creation: %d projects, %d positions (expected %d, %d) %s\n", run.Invoices(),
                 run.Positions(), projects, billed, qPrintable(shown.join(QLatin1Char('|'))));
    return 1;
  }
  // The rows are built again, so that nothing Run may have done to its own set reaches the plain
  // side.
  const double plainCreation = PlainCreation(tmp.path(), BillingRows(billed));
  std::printf(
      "contract billing creation, %d contracts in %d projects: %.1f ms, plain SQLite %.1f ms, ratio %.2f "
      "(target <= 2)\n",
      billed, projects, oursCreation, plainCreation, oursCreation / plainCreation);
  FormControll = nullptr;
  return 0;
}
