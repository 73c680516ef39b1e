// The projects window's data synchronisation and the start-up project number check against
// plain SQLite doing the same work:
// - the automatic synchronisation over 5 000 projects (billing recipient and operator among
//   2 000 customers, a tenth of the billing-recipient copies out of date) and 10 000 sites
//   (500 postcode areas, a site in ten with another technician): ours through TAddressSync on
//   record-access controls; plain SQLite reads the projects in account order, each customer
//   once, compares the seven fields, and writes each changed project and site in a commit of
//   its own (WAL, synchronous=NORMAL), as ours does: the row read again inside its write
//   transaction (ours re-reads it under a record lock), then updated, on tables with the
//   indexes of our keys whose fields they hold; the areas read once and each postcode matched
//   against them once. Between the rounds both sides get the same out-of-date copies back;
// - the project number check over 100 000 projects: ours through the table layer as the check
//   window opens the file; plain SQLite an ordered scan of the same records (the number and the
//   record's bytes) with the same gap walk.
// Both sides run alternately, the best of five rounds each. Target: at most 2x for both.
//
//   bench_addresssync [projects]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "AddressSync.h"
#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "LongTextStore.h"
#include "MonteurPLZ.h"
#include "ProjectNumberCheck.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "WartTables.h"

namespace {

// Runs one or more statements separated by semicolons and ends the process on the first error, so
// callers need no result check: a failed fill or commit would leave the two sides doing different
// work.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// Opens one table file through a record-access control that the caller then owns, creating the
// file if the directory has none yet. The file name is appended to dir as it stands, so dir has to
// end in a slash. A failed open ends the process.
std::unique_ptr<TVAccess> View(const QString& dir, const char* table, const char* file) {
  auto v = std::make_unique<TVAccess>();
  v->SetRefreshLocations(false);
  v->SetDdfPath(dir);
  v->SetTableName(QString::fromLatin1(table));
  v->SetLocation(dir + QString::fromLatin1(file));
  v->SetDataCodePage(437);
  if (!QFile::exists(dir + QString::fromLatin1(file))) v->Create(0);
  if (v->Open() != 0) {
    std::fprintf(stderr, "open %s: %d\n", file, v->Status());
    std::exit(1);
  }
  return v;
}

// Inserts one record from named fields. The buffer is cleared first, so a field that is not named
// does not carry over the value of the record put before it. Any status other than 0 ends the
// process.
void Put(TVAccess& v, std::initializer_list<std::pair<const char*, QString>> fields) {
  v.ClearBuffer();
  for (const auto& [name, value] : fields) v.SetFieldValue(QString::fromLatin1(name), value);
  if (v.Insert() != 0) {
    std::fprintf(stderr, "insert: %d\n", v.Status());
    std::exit(1);
  }
}

std::string S(const QString& s) { return s.toStdString(); }
// Five digits for the customer counts used here (customer 7 is 10007), so the accounts sort as
// text in the same order as numbers.
QString Account(int c) { return QString::number(10000 + c); }
QString Town(int c) { return QStringLiteral("%1 Stadt").arg(70000 + c % 500); }
QString Postcode(int s) { return QString::number(70000 + s % 500); }
// Spreads the 500 areas over 50 technicians, ten areas each: areas 23, 73 and 123 belong to 1023.
// Postcode 70123 therefore leads to one technician, although that technician has several areas.
QString Technician(int area) { return QString::number(1000 + area % 50); }

// A customer as the plain side compares it: Values[0] is the key, 1 to 4 the name lines, 5 the
// street, 6 the town. Found stays false for an account without a customer record, and the projects
// of such an account are left alone.
struct TPlainCustomer {
  bool Found = false;
  std::string Values[7];
};

constexpr int kRounds = 5;

// Taken from nanoseconds so that fractions of a millisecond survive in the ratio.
double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Everything follows from Projects in main: 5 000 projects give 2 000 customers, 10 000 sites and
// 100 000 further numbers for the check.
struct TSizes {
  int Projects = 0, Customers = 0, Sites = 0, Checked = 0;
};

// The project's copies of its billing recipient, out of date in every tenth project.
QString RechName2(int p, int c) { return p % 10 == 0 ? QStringLiteral("Alter Name") : "Kunde " + Account(c); }
// The site's technician: another one than its area's in every tenth site.
QString SiteTechnician(int s) { return s % 10 == 0 ? QStringLiteral("9999") : Technician(s % 500); }
// Two sites per project: sites 0 and 1 are "001" and "002" of project 1, site 10 is "001" of
// project 6. The project number is s / 2 + 1 wherever sites are written or looked up.
QString SiteNr(int s) { return QStringLiteral("%1").arg(s % 2 + 1, 3, 10, QLatin1Char('0')); }

// The order of the members matters: they are destroyed from the last to the first, so Areas goes
// before the Module that opened it, and Module before the Settings its source reads. The object
// must stay where it is once filled, because that source holds a reference to it.
struct TOurs {
  std::unique_ptr<TVAccess> Proj, Sto, Deb, Adr;
  btrv::TDMBtrieveSettings Settings;
  btrv::TDM_Btrieve Module;
  btrv::TBTRVTable Areas;
};

void FillOurs(const QString& dir, const TSizes& n, TOurs& ours) {
  ours.Proj = View(dir, "WN_PROJ", "KZ_WPJ_1.DAT");
  ours.Sto = View(dir, "WN_STO", "KZ_WSO_1.DAT");
  ours.Deb = View(dir, "DEB_Table", "KZ_ADR_1.DAT");
  ours.Adr = View(dir, "ADR_Table", "KZ_ADL_1.DAT");
  auto plm = View(dir, "PLM_Table", "KZ_PLM_1.DAT");
  // One transaction spans the whole fill, which is not timed; the commits under measurement come
  // later, in the synchronisation itself.
  TLongTextStore::BeginTransaction();
  for (int c = 0; c < n.Customers; ++c)
    Put(*ours.Deb, {{"KZ", "D"}, {"Konto", Account(c)}, {"Extension", "0"}, {"Key", "KUNDE" + Account(c)}, {"Anrede", "Firma"},
                    {"Bezeichn", "Kunde " + Account(c)}, {"Strasse", "Weg 1"}, {"Ort", Town(c)}});
  for (int p = 1; p <= n.Projects; ++p) {
    // Scatters the customers over the projects: with 2 000 customers, project 1 has customer 7,
    // and so have 2001 and 4001. Account order thus differs from project order. StaleOurs and
    // FillPlain repeat this formula, and all three have to agree, because the name copies are
    // built from c.
    const int c = (p * 7) % n.Customers;
    // The recipient's second name is the one copy that can be out of date. The operator's copies
    // all match the customer, so the operator half of the work compares every project but finds
    // nothing to write.
    Put(*ours.Proj, {{"Konto", QString::number(p)}, {"RechKonto", Account(c)}, {"RechKEY", "KUNDE" + Account(c)},
                     {"RechName1", "Firma"}, {"RechName2", RechName2(p, c)}, {"RechStrasse", "Weg 1"},
                     {"RechORT", Town(c)}, {"BetreiberNr", Account(c)}, {"BetreiberKEY", "KUNDE" + Account(c)},
                     {"BetreiberName1", "Firma"}, {"BetreiberName2", "Kunde " + Account(c)}, {"BetreiberStrasse", "Weg 1"},
                     {"BetreiberORT", Town(c)}});
  }
  for (int s = 0; s < n.Sites; ++s)
    Put(*ours.Sto, {{"Konto", QString::number(s / 2 + 1)}, {"StOrtNr", SiteNr(s)}, {"Ort", Postcode(s) + " Stadt"},
                    {"Monteur", SiteTechnician(s)}});
  for (int a = 0; a < 500; ++a) Put(*plm, {{"Konto", Technician(a)}, {"PLZData", QString::number(70000 + a)}});
  TLongTextStore::EndTransaction();
  plm->Close();
  ours.Settings.DataDir = dir;
  // Points the path entries from 1 on to the one bench directory, so a table is found there
  // whichever of them the module uses. Entry 0 is left as it is.
  for (size_t i = 1; i < ours.Settings.Pfad.size(); ++i) ours.Settings.Pfad[i] = dir;
  // The source captures ours by reference and returns a copy of the settings when asked, so the
  // directories above have to be set before the module opens its first table.
  ours.Module.SetSettingsSource([&ours] { return ours.Settings; });
  TMonteurPLZLogic::DesignPostcodeTable(ours.Areas);
  ours.Module.OpenTableByNumber(93, ours.Areas);
}

// Puts the out-of-date copies back that a synchronisation mended (not timed).
void StaleOurs(const TSizes& n, TOurs& ours) {
  TLongTextStore::BeginTransaction();
  // Changes one field of one existing record: the key fields go into a cleared buffer, GetEqual on
  // key 0 fetches the full record, and Update writes it back with the new value. Without the fetch
  // the other fields would be written back empty.
  auto rewrite = [](TVAccess& v, std::initializer_list<std::pair<const char*, QString>> key, const char* field,
                    const QString& value) {
    v.ClearBuffer();
    v.SetIndexNumber(0);
    for (const auto& [name, text] : key) v.SetFieldValue(QString::fromLatin1(name), text);
    if (v.GetEqual() != 0 || !v.SetFieldValue(QString::fromLatin1(field), value) || v.Update() != 0) {
      std::fprintf(stderr, "stale copy: %d\n", v.Status());
      std::exit(1);
    }
  };
  // Steps through the same numbers for which RechName2 gives the old name (p % 10 == 0). Project
  // 10 is the first, since projects count from 1.
  for (int p = 10; p <= n.Projects; p += 10)
    rewrite(*ours.Proj, {{"Konto", QString::number(p)}}, "RechName2", RechName2(p, (p * 7) % n.Customers));
  // Sites count from 0, so this starts at site 0, and site 10 is found as project 6, "001".
  // StalePlain has to hit the same rows, or the two change counts drift apart.
  for (int s = 0; s < n.Sites; s += 10)
    rewrite(*ours.Sto, {{"Konto", QString::number(s / 2 + 1)}, {"StOrtNr", SiteNr(s)}}, "Monteur", SiteTechnician(s));
  TLongTextStore::EndTransaction();
}

// Times one automatic synchronisation, including the reading of the postcode areas, and counts the
// changes from the log. The controls stay owned by ours; TAddressSync gets plain pointers.
double RunOurs(TOurs& ours, int* changed) {
  QElapsedTimer t;
  t.start();
  TAddressSync sync({ours.Proj.get(), ours.Sto.get(), ours.Deb.get(), ours.Adr.get()});
  // As the window does: the areas read once, each postcode matched against them.
  TPostcodeAreas known;
  for (const auto& a : TMonteurPLZLogic::Areas(ours.Areas, QString())) known.Add(a.Konto, a.PLZData);
  // The lambda refers to known and copies nothing, so known has to exist while Run calls it. The
  // flag between postcode and account is not used.
  sync.FindMonteur = [&](const QString& pc, bool, QString& account, int& count) { known.Find(pc, account, count); };
  TAddressSyncOptions o;
  o.Mode = TAddressSyncOptions::Automatic;
  if (!sync.Run(o)) std::exit(1);
  // The clock is read before the log is searched, so the counting below is not part of the result.
  const double ms = Ms(t);
  *changed = 0;
  // Counts the log lines that report an update. This hangs on the exact wording: if the log's text
  // changes, the count falls to 0 and main stops with "changes differ".
  for (const QString& line : sync.Log) *changed += line.startsWith(QLatin1String("- Daten aktualisiert"));
  return ms;
}

// Builds the plain database with the same records as FillOurs and returns the open connection,
// which the caller closes.
sqlite3* FillPlain(const QString& path, const TSizes& n) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toStdString().c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  // The columns r0 to r6 hold the recipient's copies and b0 to b6 the operator's, with rk and bk
  // as the accounts; PlainAddressPass puts its column names together from that letter. wpj.konto
  // is an INTEGER PRIMARY KEY and so is the rowid itself, which PlainWrite relies on. adl stays
  // empty, as does ADR_Table on our side.
  Exec(db, "CREATE TABLE deb(kz TEXT, konto TEXT, ext TEXT, key TEXT, n1 TEXT, n2 TEXT, n3 TEXT, n4 TEXT, strasse TEXT, ort TEXT);"
           "CREATE UNIQUE INDEX deb0 ON deb(kz, konto, ext);"
           "CREATE TABLE adl(konto TEXT, kz TEXT, idx INTEGER, n1 TEXT, n2 TEXT, n3 TEXT, n4 TEXT, strasse TEXT, ort TEXT);"
           "CREATE INDEX adl0 ON adl(konto, kz, idx);"
           "CREATE TABLE wpj(konto INTEGER PRIMARY KEY, rk TEXT, r0 TEXT, r1 TEXT, r2 TEXT, r3 TEXT, r4 TEXT, r5 TEXT, r6 TEXT,"
           " bk TEXT, b0 TEXT, b1 TEXT, b2 TEXT, b3 TEXT, b4 TEXT, b5 TEXT, b6 TEXT);"
           "CREATE INDEX wpj4 ON wpj(rk); CREATE INDEX wpj2 ON wpj(bk); CREATE INDEX wpj5 ON wpj(r0); CREATE INDEX wpj3 ON wpj(b0);"
           "CREATE TABLE wso(konto INTEGER, nr TEXT, ort TEXT, monteur TEXT); CREATE INDEX wso0 ON wso(konto, nr);"
           "CREATE INDEX wso3 ON wso(ort); CREATE INDEX wso5 ON wso(monteur);"
           "CREATE TABLE plm(konto TEXT, plz TEXT); CREATE INDEX plm0 ON plm(konto, plz);");
  Exec(db, "BEGIN");
  for (int c = 0; c < n.Customers; ++c)
    Exec(db, "INSERT INTO deb VALUES('D','" + S(Account(c)) + "','0','KUNDE" + S(Account(c)) + "','Firma','Kunde " +
                 S(Account(c)) + "','','','Weg 1','" + S(Town(c)) + "')");
  for (int p = 1; p <= n.Projects; ++p) {
    const int c = (p * 7) % n.Customers;
    const std::string a = S(Account(c)), name = S(RechName2(p, c)), town = S(Town(c));
    // The 17 values follow the column order of wpj: the number, the recipient's account and seven
    // copies, then the same eight for the operator. The name that may be out of date lands in r2.
    Exec(db, "INSERT INTO wpj VALUES(" + std::to_string(p) + ",'" + a + "','KUNDE" + a + "','Firma','" + name + "','','','Weg 1','" +
                 town + "','" + a + "','KUNDE" + a + "','Firma','Kunde " + a + "','','','Weg 1','" + town + "')");
  }
  for (int s = 0; s < n.Sites; ++s)
    Exec(db, "INSERT INTO wso VALUES(" + std::to_string(s / 2 + 1) + ",'" + S(SiteNr(s)) + "','" + S(Postcode(s)) + " Stadt','" +
                 S(SiteTechnician(s)) + "')");
  for (int a = 0; a < 500; ++a) Exec(db, "INSERT INTO plm VALUES('" + S(Technician(a)) + "','" + std::to_string(70000 + a) + "')");
  Exec(db, "COMMIT");
  return db;
}

// Undoes the plain side's changes for the next round. Site s with s % 10 == 0 belongs to project s
// / 2 + 1 and is its "001": sites 0, 10 and 20 give projects 1, 6 and 11, hence (konto - 1) % 5 =
// 0.
void StalePlain(sqlite3* db) {
  Exec(db, "BEGIN; UPDATE wpj SET r2 = 'Alter Name' WHERE konto % 10 = 0;"
           "UPDATE wso SET monteur = '9999' WHERE (konto - 1) % 5 = 0 AND nr = '001'; COMMIT;");
}

// Column text without blanks at either end, and empty for NULL, so neither padding nor a missing
// value counts as a difference.
std::string PlainText(sqlite3_stmt* st, int i) {
  const unsigned char* v = sqlite3_column_text(st, i);
  return v ? QString::fromUtf8(reinterpret_cast<const char*>(v)).trimmed().toStdString() : std::string();
}

// One change in its own write transaction: the row read again inside it, then updated.
bool PlainWrite(sqlite3* db, sqlite3_stmt* reread, sqlite3_stmt* update, sqlite3_int64 row) {
  // IMMEDIATE takes the write lock at the start, so no other writer can change the row between
  // reading it again and updating it.
  Exec(db, "BEGIN IMMEDIATE");
  sqlite3_bind_int64(reread, 1, row);
  const bool found = sqlite3_step(reread) == SQLITE_ROW;
  sqlite3_reset(reread);
  // The update runs only if the row is still there; the caller has to have bound all its
  // parameters, the row's number included. A row that has gone leads to ROLLBACK and is not
  // counted as a change.
  const bool done = found && sqlite3_step(update) == SQLITE_DONE;
  sqlite3_reset(update);
  Exec(db, done ? "COMMIT" : "ROLLBACK");
  return done;
}

// Brings one set of address copies up to date, the recipient's for r = "r", the operator's for
// "b". Walking in account order puts the projects of one customer next to each other, so one
// look-up serves them all. Differing projects are collected and written after the walk; the result
// is the number written. The two customer statements belong to RunPlain and are left reset.
int PlainAddressPass(sqlite3* db, const std::string& r, sqlite3_stmt* customer, sqlite3_stmt* extended) {
  sqlite3_stmt *walk = nullptr, *update = nullptr, *reread = nullptr;
  const std::string fields = r + "0, " + r + "1, " + r + "2, " + r + "3, " + r + "4, " + r + "5, " + r + "6";
  // INDEXED BY holds the walk to the index on the account column, which delivers the order without
  // a sort. Projects with an empty account are left out. In the result, column 0 is the project, 1
  // the account and 2 to 8 the copies.
  sqlite3_prepare_v2(db, ("SELECT konto, " + r + "k, " + fields + " FROM wpj INDEXED BY wpj" + (r == "r" ? "4" : "2") + " WHERE " +
                          r + "k <> '' ORDER BY " + r + "k")
                             .c_str(),
                     -1, &walk, nullptr);
  sqlite3_prepare_v2(db, ("SELECT " + fields + " FROM wpj WHERE konto=?").c_str(), -1, &reread, nullptr);
  sqlite3_prepare_v2(db, ("UPDATE wpj SET " + r + "0=?, " + r + "1=?, " + r + "2=?, " + r + "3=?, " + r + "4=?, " + r + "5=?, " + r +
                          "6=? WHERE konto=?")
                             .c_str(),
                     -1, &update, nullptr);
  // A single blank can't come out of PlainText, which trims, so the first row always triggers a
  // look-up.
  std::string previous = " ";
  TPlainCustomer current;
  std::vector<std::pair<int, TPlainCustomer>> changes;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    const std::string account = PlainText(walk, 1);
    if (account != previous) {
      previous = account;
      // Emptied before the look-up, so an unknown account does not inherit the values of the
      // customer before it.
      current = TPlainCustomer();
      sqlite3_bind_text(customer, 1, account.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(customer) == SQLITE_ROW) {
        current.Found = true;
        for (int i = 0; i < 7; ++i) current.Values[i] = PlainText(customer, i);
        sqlite3_bind_text(extended, 1, account.c_str(), -1, SQLITE_TRANSIENT);
        // An extended address replaces names, street and town, but the key in Values[0] stays,
        // hence i + 1.
        if (sqlite3_step(extended) == SQLITE_ROW)
          for (int i = 0; i < 6; ++i) current.Values[i + 1] = PlainText(extended, i);
        sqlite3_reset(extended);
      }
      sqlite3_reset(customer);
    }
    if (!current.Found) continue;
    int differences = 0;
    // Compares all seven fields even after a difference has been found, so each row costs the same
    // seven reads.
    for (int i = 0; i < 7; ++i) differences += PlainText(walk, 2 + i) != current.Values[i];
    if (differences > 0) changes.push_back({sqlite3_column_int(walk, 0), current});
  }
  sqlite3_finalize(walk);
  // Each change its own commit, after the walk (the walk's statement would hold the snapshot).
  int changed = 0;
  // Parameters 1 to 7 are the new values and 8 is the project, which also serves PlainWrite as the
  // row to read again.
  for (const auto& [konto, c] : changes) {
    for (int i = 0; i < 7; ++i) sqlite3_bind_text(update, i + 1, c.Values[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(update, 8, konto);
    changed += PlainWrite(db, reread, update, konto);
  }
  sqlite3_finalize(update);
  sqlite3_finalize(reread);
  return changed;
}

// Gives each site the technician whose area covers its postcode. The map keeps the outcome per
// postcode, so 10 000 sites with 500 postcodes need 500 matchings. Sites whose postcode fits no
// technician, or more than one, keep what they have.
int PlainTechnicianPass(sqlite3* db) {
  std::map<std::string, std::pair<std::string, int>> known;
  std::vector<std::pair<std::string, QString>> plainAreas;
  sqlite3_stmt *walk = nullptr, *update = nullptr, *reread = nullptr, *areaScan = nullptr;
  sqlite3_prepare_v2(db, "SELECT konto, plz FROM plm ORDER BY konto, plz", -1, &areaScan, nullptr);
  sqlite3_prepare_v2(db, "SELECT rowid, ort, monteur FROM wso INDEXED BY wso0 ORDER BY konto, nr", -1, &walk, nullptr);
  sqlite3_prepare_v2(db, "SELECT ort, monteur FROM wso WHERE rowid=?", -1, &reread, nullptr);
  sqlite3_prepare_v2(db, "UPDATE wso SET monteur=? WHERE rowid=?", -1, &update, nullptr);
  std::vector<std::pair<sqlite3_int64, std::string>> changes;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    // Uses our own function to take the postcode from the town field, so both sides work with the
    // same postcodes.
    const std::string pc = S(TAddressSync::SitePostcode(QString::fromStdString(PlainText(walk, 1))));
    if (pc.empty()) continue;
    auto it = known.find(pc);
    if (it == known.end()) {
      // The areas are read when the first postcode needs them and kept for the later ones.
      if (plainAreas.empty())
        while (sqlite3_step(areaScan) == SQLITE_ROW)
          plainAreas.push_back({PlainText(areaScan, 0), QString::fromStdString(PlainText(areaScan, 1))});
      const QString code = QString::fromStdString(pc);
      std::vector<std::string> matching;
      // Counts technicians, not areas: one with two matching areas is entered once and still gives
      // a count of 1.
      for (const auto& [konto, area] : plainAreas)
        if (std::find(matching.begin(), matching.end(), konto) == matching.end() && TMonteurPLZLogic::AreaMatches(area, code))
          matching.push_back(konto);
      const int count = int(matching.size());
      it = known.emplace(pc, std::make_pair(count == 1 ? matching[0] : std::string(), count)).first;
    }
    if (it->second.second == 1 && it->second.first != PlainText(walk, 2)) changes.push_back({sqlite3_column_int64(walk, 0), it->second.first});
  }
  sqlite3_finalize(walk);
  sqlite3_finalize(areaScan);
  int changed = 0;
  for (const auto& [row, account] : changes) {
    sqlite3_bind_text(update, 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 2, row);
    changed += PlainWrite(db, reread, update, row);
  }
  sqlite3_finalize(update);
  sqlite3_finalize(reread);
  return changed;
}

// Times the three passes of the plain side, the preparing of the statements included. The passes
// write different columns, so the order in which the sum evaluates them does not alter the count.
double RunPlain(sqlite3* db, int* changed) {
  QElapsedTimer t;
  t.start();
  sqlite3_stmt *customer = nullptr, *extended = nullptr;
  sqlite3_prepare_v2(db, "SELECT key, n1, n2, n3, n4, strasse, ort FROM deb WHERE kz='D' AND konto=? AND ext='0'", -1, &customer, nullptr);
  // Delivers six columns, one fewer than the customer statement, because an extended address has
  // no key of its own. LIMIT 1 takes the one with the lowest idx.
  sqlite3_prepare_v2(db, "SELECT n1, n2, n3, n4, strasse, ort FROM adl WHERE konto=? AND kz='A' ORDER BY idx LIMIT 1", -1, &extended,
                     nullptr);
  *changed = PlainAddressPass(db, "r", customer, extended) + PlainAddressPass(db, "b", customer, extended) + PlainTechnicianPass(db);
  const double ms = Ms(t);
  sqlite3_finalize(customer);
  sqlite3_finalize(extended);
  return ms;
}

// The number check: 100 000 projects with a gap in every thousand. The plain side holds the
// whole project record as well (the engine's record length), so the scan reads what ours reads.
bool NumberCheck(sqlite3* db, const TSizes& n, TOurs& ours, double& oursBest, double& plainBest, int& count) {
  Exec(db, "CREATE TABLE nums(konto INTEGER PRIMARY KEY, rec BLOB)");
  // Widens each project by 900 blanks so that the scan has record bytes to read here too. It comes
  // after the synchronisation rounds, whose rows stay small.
  Exec(db, "UPDATE wpj SET b6 = b6 || printf('%.*c', 900, ' ')");
  Exec(db, "BEGIN");
  TLongTextStore::BeginTransaction();
  // Goes on after the last project; k counts the records put in, while p also passes the numbers
  // left out. With 5 000 projects it runs from 5001 to 105100 and leaves 100 gaps, 6000 to 105000.
  for (int p = n.Projects + 1, k = 0; k < n.Checked; ++p) {
    if (p % 1000 == 0) continue;
    Put(*ours.Proj, {{"Konto", QString::number(p)}});
    Exec(db, "INSERT INTO nums VALUES(" + std::to_string(p) + ", zeroblob(1007))");
    ++k;
  }
  TLongTextStore::EndTransaction();
  Exec(db, "COMMIT");
  btrv::TBTRVTable table;
  OpenWartTable(ours.Module, 75, table);
  table.SetLockFlags({});
  oursBest = plainBest = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer t;
    t.start();
    const TProjectNumberResult ourCheck = CheckProjectNumbers(table, [](int, int) {});
    oursBest = std::min(oursBest, Ms(t));
    t.restart();
    sqlite3_stmt* scan = nullptr;
    // ORDER BY 1 merges the two tables into one ascending run of numbers for the gap walk; the
    // projects come first, then nums.
    sqlite3_prepare_v2(db, "SELECT konto, b6 FROM wpj UNION ALL SELECT konto, rec FROM nums ORDER BY 1", -1, &scan, nullptr);
    TProjectNumberGaps gaps;
    int64_t bytes = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      // Asks for the record's bytes in each row, so that the plain side does not get away with the
      // number alone.
      bytes += sqlite3_column_bytes(scan, 1);
      gaps.Add(sqlite3_column_int64(scan, 0));
    }
    sqlite3_finalize(scan);
    // The report is made before the clock is read, since our result also holds its finished
    // report.
    const QStringList plainReport = gaps.Report();
    plainBest = std::min(plainBest, Ms(t));
    count = ourCheck.Count;
    // The times can be compared only if both sides found the same gaps; differing reports end the
    // bench.
    if (bytes == 0 || ourCheck.Report != plainReport) {
      std::fprintf(stderr, "reports differ: %lld / %lld lines\n", (long long)ourCheck.Report.size(), (long long)plainReport.size());
      return false;
    }
  }
  table.Close();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before QApplication is made, which picks its platform then. A value set by the
  // caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  TSizes n;
  // An argument that is not a number reads as 0 and becomes the minimum of 100.
  n.Projects = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
  n.Customers = std::max(10, n.Projects * 2 / 5);
  n.Sites = n.Projects * 2;
  n.Checked = n.Projects * 20;
  // Declared before ours, so the controls are destroyed before the directory is removed.
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(dir);
  std::string error;
  // The dictionary files have to be there before FillOurs, whose controls look up their tables by
  // name in that directory.
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::DataDir = dir;
  std::printf("filling %d customers, %d projects, %d sites...\n", n.Customers, n.Projects, n.Sites);
  TOurs ours;
  FillOurs(dir, n, ours);
  sqlite3* db = FillPlain(tmp.path() + QStringLiteral("/plain.db"), n);

  double oursBest = 1e30, plainBest = 1e30;
  int oursChanged = 0, plainChanged = 0;
  for (int round = 0; round < kRounds; ++round) {
    // The first round finds the out-of-date copies from the fill; later ones need them put back,
    // or there would be nothing to change.
    if (round > 0) {
      StaleOurs(n, ours);
      StalePlain(db);
    }
    oursBest = std::min(oursBest, RunOurs(ours, &oursChanged));
    plainBest = std::min(plainBest, RunPlain(db, &plainChanged));
    // Equal counts show that both sides did the same work. Zero is refused as well, since a round
    // without changes would measure comparing alone.
    if (oursChanged != plainChanged || oursChanged == 0) {
      std::fprintf(stderr, "changes differ: ours %d, plain %d\n", oursChanged, plainChanged);
      return 1;
    }
  }
  ours.Areas.Close();

  double oursCheck = 0, plainCheck = 0;
  int checkedCount = 0;
  if (!NumberCheck(db, n, ours, oursCheck, plainCheck, checkedCount)) return 1;
  sqlite3_close(db);
  std::printf("synchronisation of %d projects and %d sites (%d changes): %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n",
              n.Projects, n.Sites, oursChanged, oursBest, plainBest, oursBest / plainBest);
  std::printf("number check over %d projects: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n", checkedCount, oursCheck,
              plainCheck, oursCheck / plainCheck);
  return 0;
}
