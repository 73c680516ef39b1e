// The maintenance planning grid against plain SQLite:
// 1. The planning window reads all plan entries again (RefreshGrid: every row's fields read as
//    texts, the grid rebuilt grouped by technician), against SQLite reading the same rows in key
//    order and decoding the same columns into strings, ordered by technician. Target: <= 3x.
// 2. The work state of 1 000 selected entries (TWartPlanLogic::SetStatus), against 1 000 keyed
//    updates, one commit each (WAL, synchronous=NORMAL). Target: <= 2x.
//
// Each side runs in turn, five rounds, and the best round of each counts, so that a busy machine
// slows both alike. The status rounds change every entry: 3, then 2, and so on.
//
//   bench_plangrid [entries] [rounds]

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
#include "TableDefinitions.h"
#include "WartPlan.h"
#include "WartPlanLogic.h"
#include "WartTables.h"

namespace {

// Entry i goes to technician i % 50, so 10 000 entries make 50 groups of 200.
constexpr int kTechnicians = 50;
// This order is also the column order of the plain table, of its insert parameters and of the
// columns read back. Satzzaehler is treated apart by name, so it must stay in the list.
const char* const kFields[] = {"Termin", "vereinbarteZeit", "WartStatus", "Prioritaet", "Kunde", "MonteurNr",
                               "MonteurName", "Anmerkung", "ProjNr", "StOrtNr", "AnlNr", "VertragNR", "Satzzaehler",
                               "PlanQuaX", "PlanQuaY", "VorgabeZeit", "Suchbegriff", "Vertrag", "ANLSuchbegriff",
                               "Sto_PLZ", "FKTProjektNr"};

// Takes several statements in one string. A failure ends the program, because later times would
// mean nothing.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// The content of field f in entry i, counted from 0. Both databases are filled from here, which
// keeps their rows alike; fields not named below get a numbered text.
QString Value(int i, const char* field) {
  const std::string f = field;
  // The day stays within 1 to 28, so it exists in every month: entry 30 gives 03.07.2025.
  if (f == "Termin") return QStringLiteral("%1.%2.2025").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(1 + i % 12, 2, 10, QLatin1Char('0'));
  if (f == "vereinbarteZeit") return QStringLiteral("08:00");
  // Starts as 0 or 1, never 2 or 3, so that the first status round already changes every entry.
  if (f == "WartStatus") return QString::number(i % 2);
  if (f == "Prioritaet") return QString::number(i % 5);
  if (f == "MonteurNr") return QString::number(1001 + i % kTechnicians);
  if (f == "MonteurName") return QStringLiteral("Monteur %1").arg(i % kTechnicians);
  // Ten entries share a project, and VertragNR tells them apart: entry 25 is project 3, contract
  // 006.
  if (f == "ProjNr") return QString::number(1 + i / 10);
  if (f == "StOrtNr" || f == "AnlNr") return QStringLiteral("001");
  if (f == "VertragNR") return QStringLiteral("%1").arg(1 + i % 10, 3, 10, QLatin1Char('0'));
  // Used by the plain side alone, as Fill leaves this number to the engine.
  if (f == "Satzzaehler") return QString::number(i + 1);
  if (f == "VorgabeZeit") return QStringLiteral("90");
  if (f == "Sto_PLZ") return QStringLiteral("70173");
  return QStringLiteral("Text %1").arg(i);
}

void Fill(btrv::TDM_Btrieve& module, int entries) {
  btrv::TBTRVTable wpl;
  OpenWartTable(module, 80, wpl);
  wpl.SetLockFlags({});
  btrv::TBTRVDatabase& db = module.BTRVDatabase1;
  db.StartTransaction();
  for (int i = 0; i < entries; ++i) {
    wpl.Append();
    for (const char* f : kFields)
      if (std::string(f) != "Satzzaehler") wpl.FieldByName(QString::fromLatin1(f)).SetAsString(Value(i, f));
    // Zero leaves the counter to the engine. The status rounds address entries 1 to selected, so
    // they rely on the numbers running up from 1 in an empty table.
    wpl.FieldByName(QStringLiteral("Satzzaehler")).SetAsInteger(0);
    wpl.Post();
  }
  db.EndTransaction();
  wpl.Close();
}

// Returns the open database, which the caller has to close.
sqlite3* PlainDb(const QString& dir, int entries) {
  sqlite3* db = nullptr;
  sqlite3_open((dir + QStringLiteral("/plain.db")).toStdString().c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  std::string create = "CREATE TABLE wpl (";
  // The counter becomes the rowid, so a keyed update goes straight to its row.
  for (const char* f : kFields) create += std::string(f) + (std::string(f) == "Satzzaehler" ? " INTEGER PRIMARY KEY," : " TEXT,");
  // Turns the comma after the last column into the closing bracket.
  create.back() = ')';
  Exec(db, create);
  // SQLite keeps the rowid in each index entry, so this index can deliver the order by technician
  // and counter without a sort.
  Exec(db, "CREATE INDEX wpl_monteur ON wpl(MonteurNr)");
  std::string insert = "INSERT INTO wpl VALUES (";
  for (size_t i = 0; i < std::size(kFields); ++i) insert += i ? ",?" : "?";
  insert += ")";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr);
  Exec(db, "BEGIN");
  for (int i = 0; i < entries; ++i) {
    // SQLite counts bind parameters from 1.
    int c = 1;
    for (const char* f : kFields) {
      const QByteArray v = Value(i, f).toUtf8();
      // SQLite must copy the text, since v is gone before the statement runs.
      sqlite3_bind_text(st, c++, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(st);
    // A statement has to be reset before new values can be bound for the next row.
    sqlite3_reset(st);
  }
  Exec(db, "COMMIT");
  sqlite3_finalize(st);
  return db;
}

// Kept out of line so that a profile shows it under its own name. The time includes preparing the
// statement and keeping all rows as strings, as a grid would have to hold them.
[[gnu::noinline]] double PlainRead(sqlite3* db, int* rows) {
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM wpl ORDER BY MonteurNr, Satzzaehler", -1, &st, nullptr);
  std::vector<QStringList> out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    QStringList values;
    for (int c = 0; c < int(std::size(kFields)); ++c)
      values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))).trimmed();
    out.push_back(std::move(values));
  }
  sqlite3_finalize(st);
  *rows = int(out.size());
  return double(t.nsecsElapsed()) / 1e6;
}

// Sets the status of entries 1 to count and returns milliseconds.
[[gnu::noinline]] double PlainStatus(sqlite3* db, int count, int status) {
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* st = nullptr;
  // The second condition leaves a row alone that already has the status. Parameter 2 is used twice
  // but bound once.
  sqlite3_prepare_v2(db, "UPDATE wpl SET WartStatus = ?2 WHERE Satzzaehler = ?1 AND WartStatus <> ?2", -1, &st, nullptr);
  const std::string value = std::to_string(status);
  for (int i = 1; i <= count; ++i) {
    // The transaction is opened and committed inside the loop, so 1 000 entries cost 1 000
    // commits.
    Exec(db, "BEGIN");
    sqlite3_bind_int(st, 1, i);
    sqlite3_bind_text(st, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
    Exec(db, "COMMIT");
  }
  sqlite3_finalize(st);
  return double(t.nsecsElapsed()) / 1e6;
}

// The grouping is set once in main beforehand, so the measured time covers the reading and the
// grouped rebuild but not the first GroupBy.
[[gnu::noinline]] double OursRead(TWartPlan& window) {
  QElapsedTimer t;
  t.start();
  window.RefreshGrid();
  return double(t.nsecsElapsed()) / 1e6;
}

// All counters go over in one call, and changed receives the number it reports.
[[gnu::noinline]] double OursStatus(TWartPlanLogic& logic, const QStringList& counters, int status, int* changed) {
  QElapsedTimer t;
  t.start();
  *changed = logic.SetStatus(counters, status);
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int entries = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
  // With fewer than 1 000 entries, all of them are selected.
  const int selected = std::min(1000, entries);
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(dir);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::DataDir = dir;
  BTRVI::UserDataDir = tmp.path() + QStringLiteral("/");
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = dir;
  btrv::TDM_Btrieve module;
  // The lambda refers to settings, so settings must live longer than the module.
  module.SetSettingsSource([&] { return settings; });
  btrv::DM_Btrieve = &module;

  std::printf("filling %d plan entries...\n", entries);
  Fill(module, entries);
  sqlite3* db = PlainDb(tmp.path(), entries);

  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // Larger than any real time, so the first round always replaces it.
  double ours = 1e300, plainRead = 1e300, status = 1e300, plainStatus = 1e300;
  int shown = 0, plainRows = 0;
  bool counted = true;
  {
    // The window lives in this block alone and is gone before the status rounds write to the
    // table.
    TWartPlan window(nullptr, &module);
    window.show();
    // Lets the work left over from showing the window run now instead of inside the first timed
    // round.
    QCoreApplication::processEvents();
    window.Grid->GroupBy(window.Grid->ColumnOf(QStringLiteral("MonteurNr")));
    for (int r = 0; r < rounds; ++r) {
      ours = std::min(ours, OursRead(window));
      shown = window.Grid->RowCount();
      plainRead = std::min(plainRead, PlainRead(db, &plainRows));
      // Stays false after one wrong round, even if later rounds count right.
      counted = counted && shown == entries && plainRows == entries;
    }
    window.close();
  }
  {
    TWartPlanLogic logic(module);
    QStringList counters;
    // Counters start at 1, matching the loop in PlainStatus.
    for (int i = 1; i <= selected; ++i) counters << QString::number(i);
    for (int r = 0; r < rounds; ++r) {
      // Both values differ from the starting 0 and 1 and from each other, so no round finds an
      // entry already done.
      const int to = r % 2 == 0 ? 3 : 2;
      int changed = 0;
      status = std::min(status, OursStatus(logic, counters, to, &changed));
      plainStatus = std::min(plainStatus, PlainStatus(db, selected, to));
      // Fewer changes would mean less work than the plain side did, and a ratio that looks too
      // good.
      if (changed != selected) {
        std::fprintf(stderr, "status changed %d of %d\n", changed, selected);
        return 1;
      }
    }
  }
  sqlite3_close(db);
  // Checked after the database is closed; a wrong row count on either side suppresses both
  // results.
  if (!counted) {
    std::fprintf(stderr, "rows %d (plain %d, expected %d)\n", shown, plainRows, entries);
    return 1;
  }
  std::printf("grid of %d entries grouped by technician (best of %d): %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 3)\n",
              entries, rounds, ours, plainRead, ours / plainRead);
  std::printf("status of %d selected entries: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n", selected,
              status, plainStatus, status / plainStatus);
  return 0;
}
