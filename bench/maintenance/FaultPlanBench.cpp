// The fault-service planning against plain SQLite:
// 1. The window reads all fault orders into its grid (RefreshGrid: every row's fields read as
//    texts, the grid rebuilt), against SQLite reading the same rows in key order and decoding the
//    same columns into strings. Target: <= 3x.
// 2. "Status" on 1 000 selected orders (TStoerPlanLogic::SetStatus: the lock test of every order,
//    then each one read with its lock and updated), against 1 000 keyed reads and updates, one
//    commit each (WAL, synchronous=NORMAL). Target: <= 3x (our side reads every order twice).
//
// Each side runs in turn, five rounds, and the best round of each counts, so that a busy machine
// slows both alike. The status rounds change every order: 3, then 2, and so on.
//
//   bench_faultplan [orders] [rounds]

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
#include "StoerPlan.h"
#include "StoerPlanLogic.h"
#include "TableDefinitions.h"
#include "WartTables.h"

namespace {

// Stops the process on the first SQL error. PlainStatus also uses it for BEGIN and COMMIT, so its
// cost is part of that timing.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// Gives the text of grid field f for order i, the same for Fill and PlainDb. Fields not named here
// get KUNDE0 to KUNDE499 instead of staying empty, so both sides have text to decode in each
// column.
QString Value(int i, const QString& f) {
  if (f == QLatin1String("Termin")) return QStringLiteral("%1.%2.2025").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(1 + i % 12, 2, 10, QLatin1Char('0'));
  if (f == QLatin1String("vereinbarteZeit")) return QStringLiteral("%1:30:00").arg(7 + i % 10, 2, 10, QLatin1Char('0'));
  // The start values are 0, 1 and 2. The first status round sets 3, so it changes each selected
  // order.
  if (f == QLatin1String("Status")) return QString::number(i % 3);
  if (f == QLatin1String("Prioritaet")) return QString::number(i % 5);
  if (f == QLatin1String("Kunde")) return QString::number(10001 + i % 500);
  if (f == QLatin1String("MonteurNr")) return QString::number(1001 + i % 50);
  if (f == QLatin1String("MonteurName")) return QStringLiteral("Monteur %1").arg(i % 50);
  if (f == QLatin1String("Auftragsstatus")) return QString::number(i % 6);
  if (f == QLatin1String("ProjNr")) return QString::number(1 + i / 10);
  if (f == QLatin1String("SatzZaehler")) return QString::number(i + 1);
  if (f == QLatin1String("VorgabeZeit")) return QStringLiteral("45");
  if (f == QLatin1String("StOrtNr") || f == QLatin1String("AnlNr") || f == QLatin1String("VertragNR")) return QStringLiteral("001");
  if (f == QLatin1String("FKTProjektNr")) return QStringLiteral("K-%1").arg(i);
  return QStringLiteral("KUNDE%1").arg(i % 500);
}

// Writes the orders through the table layer, one Append and Post each inside a single transaction.
// Only the grid's fields are set. The module must already have its settings source, because
// OpenWartTable works through it.
void Fill(btrv::TDM_Btrieve& module, int orders) {
  btrv::TBTRVTable wst;
  OpenWartTable(module, 81, wst);
  wst.SetLockFlags({});
  btrv::TBTRVDatabase& db = module.BTRVDatabase1;
  db.StartTransaction();
  for (int i = 0; i < orders; ++i) {
    wst.Append();
    for (const QString& f : TStoerPlanLogic::GridFields())
      if (f != QLatin1String("SatzZaehler")) wst.FieldByName(f).SetAsString(Value(i, f));
    // Zero asks the engine for the next autoincrement value. The status run counts on the numbers
    // starting at 1, as it addresses the orders as 1 to selected.
    wst.FieldByName(QStringLiteral("SatzZaehler")).SetAsInteger(0);
    wst.Post();
  }
  db.EndTransaction();
  wst.Close();
}

// Creates and fills the comparison database and returns it open; the caller closes it. The
// connection is kept for both measurements, so opening it is in neither.
sqlite3* PlainDb(const QString& dir, int orders) {
  sqlite3* db = nullptr;
  sqlite3_open((dir + QStringLiteral("/plain.db")).toStdString().c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  const QStringList& fields = TStoerPlanLogic::GridFields();
  std::string create = "CREATE TABLE wst (";
  // The columns follow the order of GridFields, on which the bind positions and the SELECT * in
  // PlainRead depend. SatzZaehler as INTEGER PRIMARY KEY is the row's own key, so reading in its
  // order needs no sort.
  for (const QString& f : fields) create += f.toStdString() + (f == QLatin1String("SatzZaehler") ? " INTEGER PRIMARY KEY," : " TEXT,");
  create.back() = ')';
  Exec(db, create);
  std::string insert = "INSERT INTO wst VALUES (";
  for (qsizetype i = 0; i < fields.size(); ++i) insert += i ? ",?" : "?";
  insert += ")";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr);
  Exec(db, "BEGIN");
  for (int i = 0; i < orders; ++i) {
    int c = 1;
    for (const QString& f : fields) {
      const QByteArray v = Value(i, f).toUtf8();
      // The bytes belong to a temporary of this loop pass, so SQLite must take a copy.
      sqlite3_bind_text(st, c++, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  Exec(db, "COMMIT");
  sqlite3_finalize(st);
  return db;
}

// Reads the whole table into string lists and returns the milliseconds, preparing the statement
// anew on each call. The lists are released after the time is taken, so freeing them is not
// counted.
[[gnu::noinline]] double PlainRead(sqlite3* db, int* rows) {
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM wst ORDER BY SatzZaehler", -1, &st, nullptr);
  std::vector<QStringList> out;
  const int columns = int(TStoerPlanLogic::GridFields().size());
  while (sqlite3_step(st) == SQLITE_ROW) {
    QStringList values;
    for (int c = 0; c < columns; ++c)
      values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))).trimmed();
    out.push_back(std::move(values));
  }
  sqlite3_finalize(st);
  *rows = int(out.size());
  return double(t.nsecsElapsed()) / 1e6;
}

// Sets the status of orders 1 to count, each in a transaction of its own, so count orders mean up
// to count writing commits. Both statements are prepared within the timing.
[[gnu::noinline]] double PlainStatus(sqlite3* db, int count, int status) {
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db, "SELECT Status FROM wst WHERE SatzZaehler = ?", -1, &read, nullptr);
  // The numbered parameters keep the counter at 1 in both statements, although the status comes
  // first in this text.
  sqlite3_prepare_v2(db, "UPDATE wst SET Status = ?2 WHERE SatzZaehler = ?1", -1, &update, nullptr);
  const std::string value = std::to_string(status);
  for (int i = 1; i <= count; ++i) {
    Exec(db, "BEGIN");
    sqlite3_bind_int(read, 1, i);
    // A row that already has the status is left alone, and its transaction then writes nothing.
    // Repeating a round with the same status would therefore measure reads alone, which is why
    // main switches between two values.
    if (sqlite3_step(read) == SQLITE_ROW && std::string(reinterpret_cast<const char*>(sqlite3_column_text(read, 0))) != value) {
      sqlite3_bind_int(update, 1, i);
      sqlite3_bind_text(update, 2, value.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(update);
      sqlite3_reset(update);
    }
    // Reset before the commit, since a statement still standing on its row would keep its read
    // open beyond the transaction.
    sqlite3_reset(read);
    Exec(db, "COMMIT");
  }
  sqlite3_finalize(read);
  sqlite3_finalize(update);
  return double(t.nsecsElapsed()) / 1e6;
}

// Times the refresh alone; main reads the row count afterwards, outside the measured stretch.
[[gnu::noinline]] double OursRead(TStoerPlan& window) {
  QElapsedTimer t;
  t.start();
  window.RefreshGrid();
  return double(t.nsecsElapsed()) / 1e6;
}

// The counters are passed in ready-made, so building the list is not timed. The number of orders
// changed goes back to main, which demands that it equals the selection.
[[gnu::noinline]] double OursStatus(TStoerPlanLogic& logic, const QStringList& counters, int status, int* changed) {
  QElapsedTimer t;
  t.start();
  *changed = logic.SetStatus(counters, status).Changed;
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

// Sets up a data folder in a temporary directory, fills both sides and measures first the grid,
// then the status change. The grid comes first so that it reads the orders as filled.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int orders = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
  // Capped by the number of orders, so each counter from 1 to selected exists.
  const int selected = std::min(1000, orders);
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(dir);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::DataDir = dir;
  BTRVI::Pfad[1] = dir;
  BTRVI::UserDataDir = tmp.path() + QStringLiteral("/");
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  // Index 0 is left as constructed; the remaining paths all lead to the temporary folder.
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = dir;
  btrv::TDM_Btrieve module;
  // The lambda refers to settings instead of copying it, so settings is declared before the module
  // and outlives it.
  module.SetSettingsSource([&] { return settings; });
  btrv::DM_Btrieve = &module;

  std::printf("filling %d fault orders...\n", orders);
  Fill(module, orders);
  sqlite3* db = PlainDb(tmp.path(), orders);

  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // Starting from a huge value lets the first round replace it through std::min.
  double ours = 1e300, plainRead = 1e300, status = 1e300, plainStatus = 1e300;
  int shown = 0, plainRows = 0;
  bool counted = true;
  {
    TStoerPlan window(nullptr, &module);
    // Showing the window and handling its pending events before the loop keeps the first display
    // out of round one.
    window.show();
    QCoreApplication::processEvents();
    for (int r = 0; r < rounds; ++r) {
      ours = std::min(ours, OursRead(window));
      shown = window.Grid->RowCount();
      plainRead = std::min(plainRead, PlainRead(db, &plainRows));
      // One round with a wrong row count on either side is enough to keep this false, and no ratio
      // is printed then.
      counted = counted && shown == orders && plainRows == orders;
    }
    // Takes the refresh apart: first the rows alone, then handing them to the grid. It runs after
    // the measured rounds and leaves their best times untouched.
    if (qEnvironmentVariableIsSet("FAULTPLAN_SPLIT")) {
      QElapsedTimer t;
      t.start();
      const QVector<QStringList> rows = window.Logic()->Rows();
      const double read = double(t.nsecsElapsed()) / 1e6;
      t.restart();
      window.Grid->SetRows(rows);
      std::printf("split: read %.1f ms, grid %.1f ms\n", read, double(t.nsecsElapsed()) / 1e6);
    }
    window.close();
  }
  {
    TStoerPlanLogic logic(module);
    logic.Open();
    QStringList counters;
    for (int i = 1; i <= selected; ++i) counters << QString::number(i);
    for (int r = 0; r < rounds; ++r) {
      // Round 0 turns 0, 1 and 2 into 3, round 1 turns 3 into 2, round 2 goes back to 3. Each
      // round thus finds a different status and has to write each selected order.
      const int to = r % 2 == 0 ? 3 : 2;
      int changed = 0;
      status = std::min(status, OursStatus(logic, counters, to, &changed));
      plainStatus = std::min(plainStatus, PlainStatus(db, selected, to));
      // An order that was skipped would make our side look faster, so a short count ends the run.
      if (changed != selected) {
        std::fprintf(stderr, "status changed %d of %d\n", changed, selected);
        return 1;
      }
    }
  }
  sqlite3_close(db);
  if (!counted) {
    std::fprintf(stderr, "rows %d (plain %d, expected %d)\n", shown, plainRows, orders);
    return 1;
  }
  std::printf("grid of %d fault orders (best of %d): %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 3)\n", orders,
              rounds, ours, plainRead, ours / plainRead);
  std::printf("status of %d selected orders: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 3)\n", selected, status,
              plainStatus, status / plainStatus);
  return 0;
}
