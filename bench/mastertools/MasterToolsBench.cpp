// Master-data tools against plain SQLite:
//  1. the price upkeep of 20 000 article lines over 10 000 materials and 2 000 services,
//     against SQLite doing the same keyed look-up and update per line (autocommit, WAL,
//     synchronous=NORMAL);
//  2. 1 000 technician look-ups over 500 postcode areas, against a plain SQLite scan of the
//     areas with the same matching.
// Target: at most 3x for both.
//
//   bench_mastertools [lines]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "MonteurPLZ.h"
#include "Pflege.h"
#include "TableDesign.h"

namespace {

// Runs all statements in the string and ends the process with exit code 1 on the first error, so
// no half-filled comparison database gets timed. SQLite can leave the message null, hence the "?".
void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
    std::exit(1);
  }
}

// Pads to six digits: 42 gives "M000042", so text order equals number order. Both sides build
// their keys with these two functions, so the accounts agree.
QString Material(int i) { return QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')); }
QString Service(int i) { return QStringLiteral("S%1").arg(i, 6, 10, QLatin1Char('0')); }

// Cycles through three notations by i % 3: a single postcode, a range of 100 postcodes and a
// two-digit prefix with a star. i = 3 gives "10510", i = 1 gives "10157-10256" and i = 2 gives
// "12*". With the 500 areas used here every full postcode has five digits.
QString Area(int i) {
  switch (i % 3) {
    case 0: return QStringLiteral("%1").arg(10000 + i * 170 % 89999, 5, 10, QLatin1Char('0'));
    case 1: {
      const int low = 10000 + i * 157 % 89000;
      return QStringLiteral("%1-%2").arg(low).arg(low + 99);
    }
    default: return QStringLiteral("%1*").arg(10 + i % 89);
  }
}

// Fills three tables untimed, then walks the lines one by one and returns the milliseconds of that
// walk alone. No transaction is open around the walk, so each UPDATE commits by itself.
double SqlitePriceUpkeep(const std::string& path, int lines, int materials, int services) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // lfdnr is an INTEGER PRIMARY KEY, so SQLite numbers the lines from 1 when the INSERT leaves it
  // out. The TEXT primary keys bring an index, which makes the look-ups by konto keyed ones.
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
           "CREATE TABLE mat(konto TEXT PRIMARY KEY, ek REAL, vk REAL);"
           "CREATE TABLE lei(konto TEXT PRIMARY KEY, ep REAL, vk REAL);"
           "CREATE TABLE wal(lfdnr INTEGER PRIMARY KEY, kz TEXT, konto TEXT, menge REAL, ek REAL, faktor REAL,"
           " ep REAL, ges REAL);");
  Exec(db, "BEGIN");
  for (int i = 0; i < materials; ++i)
    Exec(db, ("INSERT INTO mat VALUES('" + Material(i).toStdString() + "'," + std::to_string(i % 97 + 1) + "," +
              std::to_string(i % 97 + 2) + ")").c_str());
  for (int i = 0; i < services; ++i)
    Exec(db, ("INSERT INTO lei VALUES('" + Service(i).toStdString() + "',2,3)").c_str());
  for (int i = 0; i < lines; ++i) {
    const bool m = i % 5 != 0;
    const std::string konto = (m ? Material(i % materials) : Service(i % services)).toStdString();
    Exec(db, ("INSERT INTO wal(kz,konto,menge,ek,faktor,ep,ges) VALUES('" + std::string(m ? "M" : "S") + "','" +
              konto + "',2,1,1.3,1.3,2.6)").c_str());
  }
  Exec(db, "COMMIT");
  sqlite3_stmt *walk, *mat, *lei, *upd;
  // Steps by key from the last line handled instead of holding one cursor open over a table that
  // is being updated. Starting from 0 works because the numbering begins at 1.
  sqlite3_prepare_v2(db, "SELECT lfdnr,kz,konto,menge,faktor FROM wal WHERE lfdnr>? ORDER BY lfdnr LIMIT 1", -1, &walk, nullptr);
  sqlite3_prepare_v2(db, "SELECT ek,vk FROM mat WHERE konto=?", -1, &mat, nullptr);
  sqlite3_prepare_v2(db, "SELECT ep,vk FROM lei WHERE konto=?", -1, &lei, nullptr);
  sqlite3_prepare_v2(db, "UPDATE wal SET ek=?,faktor=?,ep=?,ges=? WHERE lfdnr=?", -1, &upd, nullptr);
  QElapsedTimer t;
  t.start();
  sqlite3_int64 last = 0;
  for (;;) {
    sqlite3_bind_int64(walk, 1, last);
    if (sqlite3_step(walk) != SQLITE_ROW) break;
    last = sqlite3_column_int64(walk, 0);
    const bool m = sqlite3_column_text(walk, 1)[0] == 'M';
    // SQLite's text pointer is valid only until the statement is reset, so konto is copied before
    // that happens.
    const std::string konto = reinterpret_cast<const char*>(sqlite3_column_text(walk, 2));
    TArticleLinePrices p;
    p.Menge = sqlite3_column_double(walk, 3);
    p.Faktor = sqlite3_column_double(walk, 4);
    sqlite3_reset(walk);
    sqlite3_stmt* src = m ? mat : lei;
    sqlite3_bind_text(src, 1, konto.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(src) == SQLITE_ROW) {
      // Menge and Faktor come from the line, and the new values are read back from p for the
      // UPDATE. Calling the tool's own logic class avoids a second version of the rule that could
      // drift.
      TPreispflegeLogic::ApplyPriceRule(p, sqlite3_column_double(src, 0), sqlite3_column_double(src, 1),
                                        TPreispflegeOption::EkUebernehmen);
      sqlite3_bind_double(upd, 1, p.EK);
      sqlite3_bind_double(upd, 2, p.Faktor);
      sqlite3_bind_double(upd, 3, p.EP);
      sqlite3_bind_double(upd, 4, p.GES);
      sqlite3_bind_int64(upd, 5, last);
      sqlite3_step(upd);
      sqlite3_reset(upd);
    }
    // New values can be bound only after a reset, and the next line may use the same statement
    // again.
    sqlite3_reset(src);
  }
  // Taken before the close, because closing the last connection to a WAL database can trigger a
  // checkpoint that is not part of the compared work.
  const double ms = double(t.nsecsElapsed()) / 1e6;
  for (sqlite3_stmt* s : {walk, mat, lei, upd}) sqlite3_finalize(s);
  sqlite3_close(db);
  return ms;
}

// Reads all areas once per postcode and does the matching in C++. *found receives the sum, over
// all postcodes, of the distinct accounts that matched.
double SqliteFindMonteur(const std::string& path, int areas, int lookups, int* found) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
           "CREATE TABLE plm(konto TEXT, plzdata TEXT, PRIMARY KEY(konto, plzdata));");
  Exec(db, "BEGIN");
  // 50 accounts share the areas, ten each for 500. The pairs of account and area stay distinct, as
  // the primary key demands.
  for (int i = 0; i < areas; ++i)
    Exec(db, ("INSERT INTO plm VALUES('T" + std::to_string(i % 50) + "','" + Area(i).toStdString() + "')").c_str());
  Exec(db, "COMMIT");
  sqlite3_stmt* scan;
  sqlite3_prepare_v2(db, "SELECT konto, plzdata FROM plm ORDER BY konto, plzdata", -1, &scan, nullptr);
  QElapsedTimer t;
  t.start();
  *found = 0;
  for (int i = 0; i < lookups; ++i) {
    // The same series as in main, or the two match counts could not be compared: i = 2 gives
    // 10178, i = 999 gives 98911.
    const QString postcode = QString::number(10000 + i * 89 % 89999);
    QStringList accounts;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      const QString konto = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(scan, 0)));
      const QString area = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(scan, 1)));
      // An account with several matching areas counts once.
      if (TMonteurPLZLogic::AreaMatches(area, postcode) && !accounts.contains(konto)) accounts << konto;
    }
    sqlite3_reset(scan);
    *found += int(accounts.size());
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  sqlite3_finalize(scan);
  sqlite3_close(db);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the QApplication, which picks its platform plugin when constructed. A
  // platform set from outside wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int materials = 10000, services = 2000, areas = 500, lookups = 1000;
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(dir);
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = dir;
  btrv::TDM_Btrieve module;
  // The lambda captures settings by reference, so settings must outlive the module's use of it;
  // being declared first, it is destroyed last.
  module.SetSettingsSource([&] { return settings; });

  btrv::TBTRVTable wal, mat, lei, plm;
  const std::pair<btrv::TBTRVTable*, std::pair<unsigned, const char*>> tables[] = {
      {&wal, {85u, "WN_ALI"}}, {&mat, {6u, "MAT_Table"}}, {&lei, {9u, "LEI_Table"}}, {&plm, {93u, "PLM_Table"}}};
  for (const auto& [table, what] : tables) {
    MasterDataTables::DesignFromDefinition(*table, what.second);
    module.OpenTableByNumber(what.first, *table);
    table->SetLockFlags({});
  }
  std::printf("filling %d lines, %d materials, %d services, %d areas...\n", lines, materials, services, areas);
  btrv::TBTRVDatabase& db = btrv::DefaultDatabase();
  // One transaction covers the fill of all four tables and ends before the timer starts, so its
  // commit is not measured.
  db.StartTransaction();
  for (int i = 0; i < materials; ++i) {
    mat.Insert();
    mat.FieldByName("M_Konto").SetAsString(Material(i));
    mat.FieldByName("Einkauf").SetAsFloat(i % 97 + 1);
    mat.FieldByName("Verkauf").SetAsFloat(i % 97 + 2);
    mat.Post();
  }
  for (int i = 0; i < services; ++i) {
    lei.Insert();
    lei.FieldByName("L_Konto").SetAsString(Service(i));
    lei.FieldByName("EP").SetAsFloat(2);
    lei.FieldByName("VK").SetAsFloat(3);
    lei.Post();
  }
  for (int i = 0; i < lines; ++i) {
    const bool m = i % 5 != 0;
    wal.Insert();
    wal.FieldByName("ProjNr").SetAsInteger(i / 20);
    wal.FieldByName("KZ").SetAsString(m ? "M" : "S");
    wal.FieldByName("Konto").SetAsString(m ? Material(i % materials) : Service(i % services));
    wal.FieldByName("Menge").SetAsFloat(2);
    wal.FieldByName("EK").SetAsFloat(1);
    wal.FieldByName("Faktor").SetAsFloat(1.3);
    wal.FieldByName("EP").SetAsFloat(1.3);
    wal.FieldByName("GES").SetAsFloat(2.6);
    wal.Post();
  }
  for (int i = 0; i < areas; ++i) {
    plm.Insert();
    plm.FieldByName("Konto").SetAsString(QStringLiteral("T%1").arg(i % 50));
    plm.FieldByName("PLZData").SetAsString(Area(i));
    plm.Post();
  }
  db.EndTransaction();

  QElapsedTimer t;
  t.start();
  TPreispflegeRun run;
  const auto r = run.Run(wal, mat, lei);
  const double oursUpkeep = double(t.nsecsElapsed()) / 1e6;
  // Each line has an existing material or service, so anything short of a full count means the two
  // sides would not be doing the same work.
  if (!r.Error.isEmpty() || r.Updated != lines) {
    std::fprintf(stderr, "price upkeep: %d of %d updated %s\n", r.Updated, lines, qPrintable(r.Error));
    return 1;
  }
  const double plainUpkeep = SqlitePriceUpkeep((tmp.path() + "/plain1.db").toStdString(), lines, materials, services);

  TMonteurPLZLogic logic;
  t.restart();
  int oursFound = 0;
  for (int i = 0; i < lookups; ++i)
    oursFound += logic.FindMonteur(plm, QString::number(10000 + i * 89 % 89999), false, true).Count;
  const double oursFind = double(t.nsecsElapsed()) / 1e6;
  int plainFound = 0;
  const double plainFind = SqliteFindMonteur((tmp.path() + "/plain2.db").toStdString(), areas, lookups, &plainFound);
  // Compares the totals over all postcodes; a time for a different result would say nothing.
  if (oursFound != plainFound) {
    std::fprintf(stderr, "look-up: %d against %d matches\n", oursFound, plainFound);
    return 1;
  }

  // The targets are only printed: a ratio above 3 still ends with exit code 0.
  std::printf("1. price upkeep, %d lines: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 3)\n", lines,
              oursUpkeep, plainUpkeep, oursUpkeep / plainUpkeep);
  std::printf("2. %d look-ups over %d areas: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 3)\n", lookups,
              areas, oursFind, plainFind, oursFind / plainFind);
  return 0;
}
