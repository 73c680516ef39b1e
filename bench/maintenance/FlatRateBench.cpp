// The flat-rate invoices' booking against plain SQLite: 20 000 plan entries (1 000 projects with
// one site and device each, twenty contracts per device, one entry per contract), 1 000 of them
// in December, 500 of those in "Berechnen" with a flat-rate contract. Ours: TFlatRateRun over
// December with "verbuchen" and "löschen" - per invoice the walk with its look-ups, the re-read
// of entry and contract under a no-wait lock, the due date, the number drawn (the company record
// written at once), the journal's layout check and look-up, and one transaction over contract,
// journal and plan; the pages are not printed. Plain SQLite: the same walk by an index on the
// date, the look-ups by their keys, the counter updated in a commit of its own, the journal
// look-up by number and one transaction over the three ATTACHed files (rollback journal, atomic
// across files as ours; synchronous=NORMAL).
// Target: at most 1.5x.
//
//   bench_flatrate [entries]

#include <sqlite3.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "../common/BenchFiles.h"
#include "DatenModulBtrieve.h"
#include "DefaultCompanyFile.h"
#include "DictionarySetup.h"
#include "FlatRateRun.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "VAccessCompanyStore.h"
#include "WartTables.h"

namespace {

// Plan entries per project as well, because each project has one device and each contract one
// entry.
constexpr int kContractsPerDevice = 20;
// First day of the selection on both sides and the base from which EntryNo counts its December
// days.
const QDate kFirst(2026, 12, 1);

// Ends the process when a step fails. Unlike an assert it works in each build, so calls that do
// real work, such as the counter's Update, can stand in its argument.
void Need(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_flatrate: %s\n", what);
    std::exit(1);
  }
}

// Used for the schema, the fill and the transaction limits in Plain; an error ends the process
// with the SQL printed.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// Entry e: every 20th is in December (day 1..31), every other one of those in "Berechnen" on a
// flat-rate contract; the rest lie in the months before.
struct TEntryNo {
  // Project starts at 1, Contract runs from 1 to 20 within it.
  int Project, Contract;
  QDate Termin;
  // The pair that leads to an invoice is WartStatus 3 on the plan entry with Status 0 on the
  // contract; other entries get 2 and 1.
  int WartStatus, Status;
};
// Computes entry e from its number, so Fill, Plain and Expected agree without shared data. Entry 7
// is project 1, contract 8, due 01.12.2026, and is invoiced because 7 / 20 = 0 is even. Entry 27
// is project 2, contract 8, due 02.12.2026, and is not, as 27 / 20 = 1.
TEntryNo EntryNo(int e) {
  const bool december = e % 20 == 7;
  const bool invoiced = december && (e / 20) % 2 == 0;
  // The other months come from 1 + e % 11, which ends at 11, so no such entry slips into December.
  // Days end at 28 and exist in each month.
  const QDate termin = december ? kFirst.addDays((e / 20) % 31) : QDate(2026, 1 + e % 11, 1 + e % 28);
  return {e / kContractsPerDevice + 1, e % kContractsPerDevice + 1, termin, invoiced ? 3 : 2, invoiced ? 0 : 1};
}
// Pads to three digits, 7 to "007", so up to 999 the text keys sort like the numbers.
QString Nr(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }
// Rounds up so that a last, partly filled project exists too: 41 entries need 3 projects.
int Projects(int entries) { return (entries + kContractsPerDevice - 1) / kContractsPerDevice; }
// Counts the entries to be invoiced with the same rule that made them: 500 for 20 000 entries, 1
// for 40. main holds both sides to this number.
int Expected(int entries) {
  int n = 0;
  for (int e = 0; e < entries; ++e) n += EntryNo(e).WartStatus == 3;
  return n;
}

// Writes projects, sites and devices first, then one contract and one plan entry per number, all
// in a single transaction across the five tables. Contract and plan entry share the key of
// project, site, device and contract number, by which a plan entry leads to its contract.
void Fill(btrv::TDM_Btrieve& module, int entries) {
  btrv::TBTRVTable wpj, wso, wan, wve, wpl;
  OpenWartTable(module, 75, wpj);
  OpenWartTable(module, 76, wso);
  OpenWartTable(module, 77, wan);
  OpenWartTable(module, 78, wve);
  OpenWartTable(module, 80, wpl);
  for (auto* t : {&wpj, &wso, &wan, &wve, &wpl}) t->SetLockFlags({});
  btrv::TBTRVDatabase& db = module.BTRVDatabase1;
  db.StartTransaction();
  for (int p = 1; p <= Projects(entries); ++p) {
    wpj.Insert();
    wpj.FieldByName("Konto").SetAsInteger(p);
    // The integer division gives neighbouring projects one payer: projects 3, 4 and 5 all get
    // 20001, projects 1 and 2 get 20000.
    wpj.FieldByName("RechKonto").SetAsString(QString::number(20000 + p / 3));
    wpj.FieldByName("RechName2").SetAsString(QStringLiteral("Empfänger %1").arg(p / 3));
    wpj.FieldByName("BetreiberName1").SetAsString(QStringLiteral("Betreiber %1").arg(p));
    wpj.Post();
    wso.Insert();
    wso.FieldByName("Konto").SetAsInteger(p);
    wso.FieldByName("StOrtNr").SetAsString(Nr(1));
    wso.FieldByName("Bez1").SetAsString(QStringLiteral("Haus"));
    wso.Post();
    wan.Insert();
    wan.FieldByName("Konto").SetAsInteger(p);
    wan.FieldByName("StOrtNr").SetAsString(Nr(1));
    wan.FieldByName("AnlNr").SetAsString(Nr(1));
    wan.FieldByName("Bez1").SetAsString(QStringLiteral("Gaskessel"));
    wan.Post();
  }
  for (int e = 0; e < entries; ++e) {
    const TEntryNo n = EntryNo(e);
    wve.Insert();
    wve.FieldByName("Konto").SetAsInteger(n.Project);
    wve.FieldByName("StOrtNr").SetAsString(Nr(1));
    wve.FieldByName("AnlNr").SetAsString(Nr(1));
    wve.FieldByName("VertragNr").SetAsString(Nr(n.Contract));
    wve.FieldByName("Bezeichn").SetAsString(QStringLiteral("Wartung"));
    wve.FieldByName("Termin").SetAsString(n.Termin.toString(QStringLiteral("dd.MM.yyyy")));
    wve.FieldByName("Intervall").SetAsInteger(12);
    wve.FieldByName("IntervallArt").SetAsInteger(0);
    wve.FieldByName("Status").SetAsInteger(n.Status);
    wve.FieldByName("Preis").SetAsFloat(95);
    wve.FieldByName("Uebernommen").SetAsString(QStringLiteral("True"));
    wve.Post();
    wpl.Insert();
    wpl.FieldByName("Termin").SetAsString(n.Termin.toString(QStringLiteral("dd.MM.yyyy")));
    // The customer follows from the project number. Plain relies on this rule when it rebuilds the
    // customer for its walk, so both must change together.
    wpl.FieldByName("Kunde").SetAsString(QString::number(10000 + n.Project));
    wpl.FieldByName("ProjNr").SetAsInteger(n.Project);
    wpl.FieldByName("StOrtNr").SetAsString(Nr(1));
    wpl.FieldByName("AnlNr").SetAsString(Nr(1));
    wpl.FieldByName("VertragNR").SetAsString(Nr(n.Contract));
    wpl.FieldByName("MonteurNr").SetAsString(QString::number(1000 + e % 7));
    wpl.FieldByName("WartStatus").SetAsInteger(n.WartStatus);
    wpl.Post();
  }
  db.EndTransaction();
}

// Prepares the company file and the tables, then books the December entries and returns the
// seconds. The clock covers just the run, from Start to the last entry; creating and opening files
// stays outside.
double Ours(int* booked) {
  TForm_Controll fc;
  FormControll = &fc;
  {
    Need(servalo::dictionary::WriteDefaultCompanyFile(BTRVI::DataDir,
                                                      BTRVI::DataDir + servalo::dictionary::CompanyFileName(1)),
         "company file");
    TVAccess fir;
    Need(fc.OpenTable(0, &fir), "company file open");
    fir.ClearBuffer();
    fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    // The record is read by its key before the update, because the update applies to the record
    // last read and needs its other fields in the buffer.
    Need(fir.GetEqual(0) == 0, "company record read");
    // The same starting number as in the fir row of Plain, so both sides count up from one value.
    fir.SetFieldValue(QStringLiteral("RechnNr"), QStringLiteral("2100000"));
    Need(fir.Update() == 0, "counter");
  }
  TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
  para.FormCreate();
  // This global and FormControll point at locals of this function and are therefore cleared before
  // it returns.
  GetFir_Para = &para;
  std::vector<std::unique_ptr<TVAccess>> window;
  // The order of the numbers fixes the positions in window: the plan is 0, then project, site,
  // device and contract. The assignments to run below depend on it.
  for (int n : {80, 75, 76, 77, 78}) {
    window.push_back(std::make_unique<TVAccess>());
    Need(fc.OpenTable(n, window.back().get()), "maintenance files");
  }
  double seconds = 0;
  {
    TFlatRateRun run;
    // The run gets plain pointers while window keeps ownership. The inner block ends the run
    // before window.clear() destroys the tables.
    run.Plan = window[0].get();
    run.Project = window[1].get();
    run.Site = window[2].get();
    run.Device = window[3].get();
    run.Contract = window[4].get();
    run.Selection.From = kFirst;
    run.Selection.To = QDate(2026, 12, 31);
    run.Options.BookingDate = QStringLiteral("14.12.2026");
    run.Options.VatRate = 19;
    run.Options.User = QStringLiteral("AB");
    const auto t0 = bench::Clock::now();
    run.Start();
    *booked = 0;
    // Each entry delivered is prepared and committed before the next is fetched. Any step but
    // Ready, or a failed commit, ends the program, so the time never stands for a partly booked
    // run.
    while (run.NextPlanEntry()) {
      const TFlatRateRun::TStep step = run.PrepareInvoice(false);
      Need(step == TFlatRateRun::TStep::Ready, "invoice step");
      Need(run.Commit(), "commit");
      ++*booked;
    }
    seconds = bench::Seconds(t0);
  }
  // The tables were opened through fc, so they go while it still exists.
  window.clear();
  GetFir_Para = nullptr;
  FormControll = nullptr;
  return seconds;
}

// The prepared statements of Plain, one for each step of an invoice. They are prepared once before
// the clock starts and finalized together after it stops.
struct TStatements {
  sqlite3_stmt *Next, *Project, *Contract, *Device, *Site, *Counter, *SetCounter, *FindJournal, *Advance, *Book, *Remove;
};

// Builds the same data in four SQLite files, then books it with prepared statements and returns
// the seconds of the booking alone. The files lie beside the data folder, as dir is the temporary
// folder itself.
double Plain(const QString& dir, int entries, int* booked) {
  auto file = [&dir](const char* name) { return (dir + QLatin1Char('/') + QLatin1String(name)).toStdString(); };
  sqlite3* db = nullptr;
  sqlite3_open(file("company.db").c_str(), &db);
  Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL;");
  Exec(db, "ATTACH '" + file("plan.db") + "' AS pl; ATTACH '" + file("contracts.db") + "' AS ve; ATTACH '" +
               file("journal.db") + "' AS jo;");
  // The synchronous setting belongs to each attached file, so it is given for each one. The
  // rollback journal matters for the comparison: in WAL mode a commit over several files is atomic
  // only within each file.
  for (const char* schema : {"main", "pl", "ve", "jo"})
    Exec(db, std::string("PRAGMA ") + schema + ".journal_mode=DELETE; PRAGMA " + schema + ".synchronous=NORMAL;");
  // The plan keeps its date as a number, because the walk compares and sorts by it; the contract
  // keeps the text form, which is parsed again for the due date.
  Exec(db,
       "CREATE TABLE main.fir(firnr INTEGER PRIMARY KEY, rechnnr TEXT);"
       "INSERT INTO main.fir VALUES(1, '2100000');"
       "CREATE TABLE main.wpj(konto INTEGER, rechkonto TEXT, rechname2 TEXT, betreibername1 TEXT);"
       "CREATE UNIQUE INDEX main.wpj0 ON wpj(konto);"
       "CREATE TABLE main.wso(konto INTEGER, stortnr TEXT, bez1 TEXT);"
       "CREATE INDEX main.wso0 ON wso(konto, stortnr);"
       "CREATE TABLE main.wan(konto INTEGER, stortnr TEXT, anlnr TEXT, bez1 TEXT);"
       "CREATE INDEX main.wan0 ON wan(konto, stortnr, anlnr);"
       "CREATE TABLE ve.wve(konto INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT, bezeichn TEXT, termin TEXT,"
       " intervall INTEGER, intervallart INTEGER, status INTEGER, preis REAL, letzterechnung TEXT,"
       " terminerhoeht TEXT, durchgef TEXT, uebernommen TEXT);"
       "CREATE INDEX ve.wve0 ON wve(konto, stortnr, anlnr, vertragnr);"
       "CREATE TABLE pl.wpl(id INTEGER PRIMARY KEY, termin INTEGER, kunde TEXT, projnr INTEGER, stortnr TEXT,"
       " anlnr TEXT, vertragnr TEXT, monteurnr TEXT, wartstatus INTEGER);"
       "CREATE INDEX pl.wpl0 ON wpl(termin, kunde, projnr, stortnr, anlnr, vertragnr);"
       "CREATE TABLE jo.jou(debkonto TEXT, debname TEXT, nrkey TEXT, druckdatum INTEGER, warenwert REAL,"
       " mwstprozent1 REAL, mwstwert1 REAL, gesamtpreis REAL, u_zchn TEXT);"
       "CREATE INDEX jo.jou1 ON jou(nrkey); CREATE INDEX jo.jou2 ON jou(druckdatum);");
  // The fill is one transaction over all files and is not timed, so its SQL can be put together as
  // text.
  Exec(db, "BEGIN");
  for (int p = 1; p <= Projects(entries); ++p) {
    const std::string ps = std::to_string(p);
    Exec(db, "INSERT INTO wpj VALUES(" + ps + ",'" + std::to_string(20000 + p / 3) + "','Empfänger " +
                 std::to_string(p / 3) + "','Betreiber " + ps + "')");
    Exec(db, "INSERT INTO wso VALUES(" + ps + ",'001','Haus')");
    Exec(db, "INSERT INTO wan VALUES(" + ps + ",'001','001','Gaskessel')");
  }
  // Turns a date into a number such as 20261201, whose numeric order is the order of the dates.
  auto day = [](const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); };
  for (int e = 0; e < entries; ++e) {
    const TEntryNo n = EntryNo(e);
    const std::string p = std::to_string(n.Project), v = Nr(n.Contract).toStdString();
    Exec(db, "INSERT INTO wve VALUES(" + p + ",'001','001','" + v + "','Wartung','" +
                 n.Termin.toString(QStringLiteral("dd.MM.yyyy")).toStdString() + "',12,0," + std::to_string(n.Status) +
                 ",95,'','','','True')");
    Exec(db, "INSERT INTO wpl(termin, kunde, projnr, stortnr, anlnr, vertragnr, monteurnr, wartstatus) VALUES(" +
                 std::to_string(day(n.Termin)) + ",'" + std::to_string(10000 + n.Project) + "'," + p + ",'001','001','" +
                 v + "','" + std::to_string(1000 + e % 7) + "'," + std::to_string(n.WartStatus) + ")");
  }
  Exec(db, "COMMIT");

  TStatements s{};
  // Checks each prepare, so a mistake in the SQL shows at once instead of as a missing row later.
  auto prepare = [db](const char* sql, sqlite3_stmt** st) { bench::CheckSql(sqlite3_prepare_v2(db, sql, -1, st, nullptr), db, sql); };
  // The walk: the next entry after the last one read in key order (the booking deletes entries
  // behind the walk, so it goes on from its place as ours does).
  prepare("SELECT id, termin, projnr, stortnr, anlnr, vertragnr, monteurnr, wartstatus FROM wpl INDEXED BY wpl0"
          " WHERE (termin, kunde, projnr, stortnr, anlnr, vertragnr, id) > (?, ?, ?, ?, ?, ?, ?) AND termin <= ?"
          " ORDER BY termin, kunde, projnr, stortnr, anlnr, vertragnr, id LIMIT 1",
          &s.Next);
  prepare("SELECT rechkonto, rechname2, betreibername1 FROM wpj WHERE konto = ?", &s.Project);
  // The row id is fetched so that Advance can update the same contract without searching its key
  // again.
  prepare("SELECT rowid, status, preis, termin, intervall, intervallart FROM wve"
          " WHERE konto = ? AND stortnr = ? AND anlnr = ? AND vertragnr = ?",
          &s.Contract);
  prepare("SELECT bez1 FROM wan WHERE konto = ? AND stortnr = ? AND anlnr = ?", &s.Device);
  prepare("SELECT bez1 FROM wso WHERE konto = ? AND stortnr = ?", &s.Site);
  prepare("SELECT rechnnr FROM fir WHERE firnr = 1", &s.Counter);
  prepare("UPDATE fir SET rechnnr = ? WHERE firnr = 1", &s.SetCounter);
  prepare("SELECT debkonto FROM jou WHERE nrkey = ?", &s.FindJournal);
  prepare("UPDATE wve SET letzterechnung = ?, terminerhoeht = 'True', durchgef = ?, termin = ?, uebernommen = 'False'"
          " WHERE rowid = ?",
          &s.Advance);
  prepare("INSERT INTO jou VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)", &s.Book);
  prepare("DELETE FROM wpl WHERE id = ?", &s.Remove);
  // Returns a copy, since SQLite's own buffer does not survive the next step or reset; NULL
  // becomes an empty string.
  auto text = [](sqlite3_stmt* st, int i) {
    const unsigned char* v = sqlite3_column_text(st, i);
    return v ? std::string(reinterpret_cast<const char*>(v)) : std::string();
  };

  const auto t0 = bench::Clock::now();
  *booked = 0;
  // The walk starts just before the first entry: 20261201 - 1 = 20261200 is no date but compares
  // below each day of December. The remaining key parts start empty or 0.
  int termin = day(kFirst) - 1, projnr = 0;
  std::string kunde, stortnr, anlnr, vertragnr, sink;
  // The id is the last part of the comparison, so entries with an otherwise equal key are still
  // visited one after the other.
  sqlite3_int64 id = 0;
  const int last = day(QDate(2026, 12, 31));
  const std::string bookingDate = "14.12.2026";
  // The booking date in one integer, the year above two bytes for month and day: 132775936 + 3072
  // + 14 = 132779022.
  const int packed = 2026 * 65536 + 12 * 256 + 14;
  for (;;) {
    // A statement that has been stepped must be reset before new values can be bound. Doing it
    // here also covers the passes that left early by continue.
    sqlite3_reset(s.Next);
    sqlite3_bind_int(s.Next, 1, termin);
    sqlite3_bind_text(s.Next, 2, kunde.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s.Next, 3, projnr);
    sqlite3_bind_text(s.Next, 4, stortnr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.Next, 5, anlnr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.Next, 6, vertragnr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s.Next, 7, id);
    sqlite3_bind_int(s.Next, 8, last);
    if (sqlite3_step(s.Next) != SQLITE_ROW) break;
    // The place is taken over before any check can skip the entry; otherwise the next pass would
    // find the same entry again and the loop would not end.
    id = sqlite3_column_int64(s.Next, 0);
    termin = sqlite3_column_int(s.Next, 1);
    projnr = sqlite3_column_int(s.Next, 2);
    stortnr = text(s.Next, 3);
    anlnr = text(s.Next, 4);
    vertragnr = text(s.Next, 5);
    // The customer is not selected but rebuilt as it was filled. It must match the stored text,
    // because it is part of the key from which the next pass goes on.
    kunde = std::to_string(10000 + projnr);
    // sink receives columns that the booking itself does not need, so their reading and decoding
    // still counts in the time.
    sink = text(s.Next, 6);
    if (sqlite3_column_int(s.Next, 7) != 3) continue;
    // Ends the read on the plan before the write transactions of this invoice begin.
    sqlite3_reset(s.Next);
    sqlite3_bind_int(s.Project, 1, projnr);
    std::string rechkonto, rechname2;
    if (sqlite3_step(s.Project) == SQLITE_ROW) {
      rechkonto = text(s.Project, 0);
      rechname2 = text(s.Project, 1);
      sink = text(s.Project, 2);
    }
    sqlite3_reset(s.Project);
    sqlite3_bind_int(s.Contract, 1, projnr);
    sqlite3_bind_text(s.Contract, 2, stortnr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.Contract, 3, anlnr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.Contract, 4, vertragnr.c_str(), -1, SQLITE_TRANSIENT);
    // An entry without a contract, or with one whose status is not 0, is passed over before a
    // number is drawn, so it leaves no gap in the numbering.
    if (sqlite3_step(s.Contract) != SQLITE_ROW || sqlite3_column_int(s.Contract, 1) != 0) {
      sqlite3_reset(s.Contract);
      continue;
    }
    const sqlite3_int64 contract = sqlite3_column_int64(s.Contract, 0);
    const double preis = sqlite3_column_double(s.Contract, 2);
    const QString dueText = QString::fromStdString(text(s.Contract, 3));
    const int intervall = sqlite3_column_int(s.Contract, 4);
    sqlite3_reset(s.Contract);
    // Both look-ups begin with project and site; the device takes its own number as a third value.
    for (sqlite3_stmt* st : {s.Device, s.Site}) {
      sqlite3_bind_int(st, 1, projnr);
      sqlite3_bind_text(st, 2, stortnr.c_str(), -1, SQLITE_TRANSIENT);
      if (st == s.Device) sqlite3_bind_text(st, 3, anlnr.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) sink = text(st, 0);
      sqlite3_reset(st);
    }
    // The due date first, then the number in a commit of its own.
    const QDate due = QDate::fromString(dueText, QStringLiteral("dd.MM.yyyy")).addMonths(intervall);
    // IMMEDIATE takes the write lock before the counter is read, so no other writer can come
    // between reading and writing it. As this commit stands alone, a number once drawn stays used
    // even if the booking after it fails.
    Exec(db, "BEGIN IMMEDIATE");
    std::string number;
    // The first invoice turns 2100000 into 2100001. The counter is stored as text, hence the
    // conversion both ways.
    if (sqlite3_step(s.Counter) == SQLITE_ROW) number = std::to_string(std::stoll(text(s.Counter, 0)) + 1);
    sqlite3_reset(s.Counter);
    sqlite3_bind_text(s.SetCounter, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    bench::CheckSql(sqlite3_step(s.SetCounter), db, "counter");
    sqlite3_reset(s.SetCounter);
    Exec(db, "COMMIT");
    // Every journal entry of the number, then contract, journal and plan in one transaction.
    bool exists = false;
    sqlite3_bind_text(s.FindJournal, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s.FindJournal) == SQLITE_ROW) exists = exists || text(s.FindJournal, 0) == rechkonto;
    sqlite3_reset(s.FindJournal);
    // A number counts as taken if it stands in the journal with the same debtor account.
    Need(!exists, "plain: number already booked");
    // Rounded to cents: 19 * 0.01 * 95 gives 18.05, which makes a total of 113.05.
    const double vat = std::round(19 * 0.01 * preis * 100) / 100;
    Exec(db, "BEGIN IMMEDIATE");
    // Takes the number apart again: 20261201 / 10000 = 2026, 202612 % 100 = 12, 20261201 % 100 =
    // 1, giving 01.12.2026. This is the plan entry's date, not the day of booking.
    const std::string durchgef = QDate(termin / 10000, termin / 100 % 100, termin % 100).toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    const std::string dueDate = due.toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    sqlite3_bind_text(s.Advance, 1, bookingDate.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.Advance, 2, durchgef.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.Advance, 3, dueDate.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s.Advance, 4, contract);
    bench::CheckSql(sqlite3_step(s.Advance), db, "contract");
    sqlite3_reset(s.Advance);
    sqlite3_bind_text(s.Book, 1, rechkonto.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.Book, 2, rechname2.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.Book, 3, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s.Book, 4, packed);
    sqlite3_bind_double(s.Book, 5, preis);
    sqlite3_bind_double(s.Book, 6, 19);
    sqlite3_bind_double(s.Book, 7, vat);
    sqlite3_bind_double(s.Book, 8, preis + vat);
    sqlite3_bind_text(s.Book, 9, "AB", -1, SQLITE_STATIC);
    bench::CheckSql(sqlite3_step(s.Book), db, "journal");
    sqlite3_reset(s.Book);
    sqlite3_bind_int64(s.Remove, 1, id);
    bench::CheckSql(sqlite3_step(s.Remove), db, "plan");
    sqlite3_reset(s.Remove);
    Exec(db, "COMMIT");
    ++*booked;
  }
  // Read before the statements are finalized and the files closed, just as Ours stops its clock
  // before its tables close.
  const double seconds = bench::Seconds(t0);
  // sqlite3_close refuses a connection with open statements, so each member of TStatements has to
  // appear here; a new one must be added.
  for (sqlite3_stmt* st : {s.Next, s.Project, s.Contract, s.Device, s.Site, s.Counter, s.SetCounter, s.FindJournal,
                           s.Advance, s.Book, s.Remove})
    sqlite3_finalize(st);
  sqlite3_close(db);
  return seconds;
}

}  // namespace

// Fills the engine's files, lets Ours book them, then has Plain build and book its own copy. The
// booking uses up its entries, so each side runs once and there is no best of several rounds.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // The lower limit of 40 contains entry 7, so at least one invoice is booked.
  const int entries = argc > 1 ? std::clamp(std::atoi(argv[1]), 40, 200000) : 20000;
  QTemporaryDir tmp;
  Need(tmp.isValid(), "temporary folder");
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  Need(QDir().mkpath(dir), "data folder");
  std::string error;
  Need(servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error),
       "dictionary");
  // The reset comes first, as it would otherwise undo the paths set below.
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = tmp.path() + QLatin1Char('/');
  BTRVI::DataDir = dir;
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = dir;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = dir;
  btrv::TDM_Btrieve module;
  // settings is captured by reference and must live as long as the module; its earlier declaration
  // sees to that.
  module.SetSettingsSource([&] { return settings; });
  QStringList messages;
  // Messages are answered with OK and collected. The booking is expected to run without any, so a
  // single one fails the benchmark below, with its text printed.
  Messages::SetHook([&messages](const TMessageRecord& m) {
    messages << m.Text;
    return int(mrOk);
  });

  std::printf("filling %d plan entries...\n", entries);
  Fill(module, entries);
  int ours = 0, plain = 0;
  const double oursSeconds = Ours(&ours);
  const double plainSeconds = Plain(tmp.path(), entries, &plain);
  const int expected = Expected(entries);
  // A ratio is printed only if both sides booked exactly the expected entries; otherwise the times
  // would stand for different amounts of work.
  if (ours != expected || plain != expected || !messages.isEmpty()) {
    std::fprintf(stderr, "booked %d (plain %d, expected %d) %s\n", ours, plain, expected,
                 qPrintable(messages.join(QLatin1Char('|'))));
    return 1;
  }
  std::printf("flat-rate invoices, %d booked of %d plan entries: %.1f ms, plain SQLite %.1f ms, ratio %.2f (goal <= 1.5)\n",
              ours, entries, oursSeconds * 1000, plainSeconds * 1000, oursSeconds / plainSeconds);
  return 0;
}
