// The scheduling entries: a reload (both kinds deleted, rebuilt from 10,000 sources of which
// 1,000 fault orders and 1,000 plan entries are in status 1 with date and time, renumbered)
// against plain SQLite doing the same walks, keyed look-ups, deletes, inserts and renumbering
// in one transaction (same indexes, WAL, synchronous=NORMAL); and the chart's fill of the 2,000
// entries against plain SQLite reading them in key "1" order into the same bar list.
// Target: at most 2x each; the sides run alternately, the best of five runs each.
//
//   bench_scheduling [sources]     (offscreen by default)

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "DMGlobal.h"
#include "DateTimeUtil.h"
#include "DictionarySetup.h"
#include "Messages.h"
#include "PeriodRange.h"
#include "PlanningEntries.h"
#include "TCodePages.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using kalendor::TPlanningEntry;

// One generated source record, held in Qt types. main turns the same object into an engine record
// and a plain src row, so both sides start from equal values.
struct TSource {
  int Counter, Status;
  QDate Termin;
  QTime Zeit;
  double Vorgabe;
  QString Monteur, Name, Kunde;
};

// Everything is derived from i by remainders, so a run with the same arguments always builds the
// same data. With i = 5 and inRepairEvery = 5 the result is Counter 6, Status 1, Termin 6 March
// 2026, Zeit 07:05, Vorgabe 35, Monteur 1005 and Kunde 10005. inRepairEvery must not be zero, as
// it is a divisor.
TSource Make(int i, int inRepairEvery) {
  TSource s;
  s.Counter = i + 1;
  s.Status = i % inRepairEvery == 0 ? 1 : 2;
  s.Termin = QDate(2026, 3, 1).addDays(i % 60);
  // The remainder keeps the time between 07:00 and 16:59, so addSecs never wraps past midnight.
  s.Zeit = QTime(7, 0).addSecs(60 * (i % 600));
  s.Vorgabe = 30 + i % 90;
  s.Monteur = QString::number(1000 + i % 25);
  s.Name = QStringLiteral("Monteur %1").arg(i % 25);
  s.Kunde = QString::number(10000 + i % 700);
  return s;
}

// Returns exactly width bytes: shorter text is filled with blanks and longer text is cut. The
// width is counted after the conversion to the code page. Oem("1005", 10) gives the four digits
// and six blanks.
QByteArray Oem(const QString& s, int width) {
  return TCodePages::FromUnicode(s, TCodePages::cpOem).leftJustified(width, ' ', true);
}

// The source tables and the entries as plain tables with the same record sizes and keys.
void CreatePlain(sqlite3* db) {
  CheckSql(sqlite3_exec(db,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE src(kind TEXT, counter INTEGER, status INTEGER, termin REAL, zeit REAL,"
                        " vorgabe REAL, monteur BLOB, name BLOB, kunde BLOB, rest BLOB);"
                        "CREATE INDEX src_8 ON src(kind, counter);"
                        "CREATE TABLE wpn(kz TEXT, counter INTEGER, satznr INTEGER, monteur BLOB, name BLOB,"
                        " von REAL, bis REAL, vorgabe REAL, qx BLOB, qy BLOB, kunde BLOB, rest BLOB);"
                        "CREATE INDEX wpn_0 ON wpn(kz, counter); CREATE INDEX wpn_1 ON wpn(monteur, von, bis);"
                        "CREATE INDEX wpn_2 ON wpn(monteur, qx, qy);",
                        nullptr, nullptr, nullptr),
           db, "create");
}

// Rebuilds wpn from src in one transaction and returns the number of entries, which main compares
// with the engine's count. The steps depend on their order: old entries go first, new ones are
// numbered as they are written, and the placeholder goes before the rows are counted.
int PlainReload(sqlite3* db) {
  auto prepare = [db](const char* sql) {
    sqlite3_stmt* st = nullptr;
    CheckSql(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
    return st;
  };
  // IMMEDIATE takes the write lock at the start and not at the first write, so no other writer can
  // slip in between.
  CheckSql(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
  // The placeholder ours writes first, so that the rebuilds of two workstations exclude each
  // other, and deletes before the numbering.
  CheckSql(sqlite3_exec(db, "INSERT INTO wpn(kz, counter) VALUES('', 0)", nullptr, nullptr, nullptr), db, "placeholder");
  // Has to be read now, because the inserts further down change the connection's last rowid.
  const sqlite3_int64 placeholder = sqlite3_last_insert_rowid(db);
  // The condition is >=, so when a kind has no entries left this may return the first entry of a
  // later kind. That is why kindOf checks the row before it is deleted.
  sqlite3_stmt* first = prepare("SELECT rowid FROM wpn WHERE kz >= ? ORDER BY kz, counter LIMIT 1");
  sqlite3_stmt* kindOf = prepare("SELECT kz FROM wpn WHERE rowid = ?");
  sqlite3_stmt* del = prepare("DELETE FROM wpn WHERE rowid = ?");
  for (const char* kind : {"S", "P"}) {
    // Each pass searches again from the start of the kind, since the row found last time is gone.
    // The loop ends when nothing is found or when the row found belongs to another kind.
    for (;;) {
      sqlite3_bind_text(first, 1, kind, 1, SQLITE_STATIC);
      if (sqlite3_step(first) != SQLITE_ROW) {
        // A statement has to be reset before it can be bound again, here for the next kind.
        sqlite3_reset(first);
        break;
      }
      const sqlite3_int64 id = sqlite3_column_int64(first, 0);
      sqlite3_reset(first);
      sqlite3_bind_int64(kindOf, 1, id);
      sqlite3_step(kindOf);
      // The std::string copies the text, because SQLite's pointer is no longer valid after the
      // reset that follows.
      const bool same = std::string(reinterpret_cast<const char*>(sqlite3_column_text(kindOf, 0))) == kind;
      sqlite3_reset(kindOf);
      if (!same) break;
      sqlite3_bind_int64(del, 1, id);
      CheckSql(sqlite3_step(del), db, "delete");
      sqlite3_reset(del);
    }
  }
  // Only the sources in status 1, picked out in the walk, as ours has the engine do.
  sqlite3_stmt* walk = prepare("SELECT kind, counter, status, termin, zeit, vorgabe, monteur, name, kunde, rest FROM src "
                               "WHERE status = 1 ORDER BY kind, counter");
  // The walk yields kind P before S, so with the default 10,000 sources the plan entries are
  // numbered 1 to 1000 and the fault orders 1001 to 2000.
  sqlite3_stmt* ins = prepare("INSERT INTO wpn VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
  int inserted = 0;
  // The padding blanks stay on the text here. Oem then sets the width for the entry, so a name
  // stored with 30 bytes in src goes into wpn with 40.
  auto text = [](sqlite3_stmt* st, int col) {
    return TCodePages::ToUnicode(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, col)), sqlite3_column_bytes(st, col)),
                                 TCodePages::cpOem);
  };
  // Declared outside the loop so that it outlives each insert and can be bound as SQLITE_STATIC.
  // The byte arrays made inside the loop are bound as SQLITE_TRANSIENT, which makes SQLite copy
  // them.
  const QByteArray rest(40, ' ');
  while (sqlite3_step(walk) == SQLITE_ROW) {
    const std::string kind(reinterpret_cast<const char*>(sqlite3_column_text(walk, 0)));
    const int counter = sqlite3_column_int(walk, 1);
    const int status = sqlite3_column_int(walk, 2);
    // After the deletes of the reload no entry is left to look for, as in ours.
    if (status != 1 || sqlite3_column_type(walk, 3) == SQLITE_NULL) continue;
    // The date is a day number and the time a fraction of a day, so the sum is one moment: 07:05
    // adds 425 / 1440, about 0.295.
    const double von = sqlite3_column_double(walk, 3) + sqlite3_column_double(walk, 4);
    const double vorgabe = sqlite3_column_double(walk, 5);
    const QByteArray monteur = Oem(text(walk, 6), 10), name = Oem(text(walk, 7), 40), kunde = Oem(text(walk, 8), 10);
    sqlite3_bind_text(ins, 1, kind.c_str(), 1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 2, counter);
    // Numbered as written (the walk runs in key "0" order), as ours does.
    sqlite3_bind_int(ins, 3, ++inserted);
    sqlite3_bind_blob(ins, 4, monteur.constData(), int(monteur.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 5, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 6, von);
    sqlite3_bind_double(ins, 7, kalendor::EntryEnd(von, true, vorgabe));
    sqlite3_bind_double(ins, 8, vorgabe);
    // Five blanks stand for an unset value; PlainRead trims them to an empty string.
    sqlite3_bind_blob(ins, 9, "     ", 5, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 10, "     ", 5, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 11, kunde.constData(), int(kunde.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 12, rest.constData(), int(rest.size()), SQLITE_STATIC);
    CheckSql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  // Has to happen before the count below. With the placeholder still there, total would be
  // inserted + 1 and the numbering walk would run for nothing.
  sqlite3_bind_int64(del, 1, placeholder);
  CheckSql(sqlite3_step(del), db, "delete");
  sqlite3_reset(del);
  sqlite3_stmt* count = prepare("SELECT count(*) FROM wpn");
  sqlite3_step(count);
  const int total = sqlite3_column_int(count, 0);
  sqlite3_stmt* order = prepare("SELECT rowid, satznr FROM wpn ORDER BY kz, counter");
  sqlite3_stmt* number = prepare("UPDATE wpn SET satznr = ? WHERE rowid = ?");
  int n = 0;
  // Equal counts mean that wpn holds nothing but the rows just written, whose numbers already run
  // from 1 without gaps. If entries of other kinds remain, the whole table is walked and numbered
  // in key order.
  if (total == inserted) {
    n = inserted;  // only the new entries, numbered already
  } else {
    while (sqlite3_step(order) == SQLITE_ROW) {
      // n advances for each row, but only rows with a wrong number are written. Numbers 1, 2, 5, 4
      // cause a single update, 5 to 3. satznr is in no index, so the update cannot move a row
      // within the walk.
      if (sqlite3_column_int(order, 1) == ++n) continue;
      sqlite3_bind_int(number, 1, n);
      sqlite3_bind_int64(number, 2, sqlite3_column_int64(order, 0));
      CheckSql(sqlite3_step(number), db, "number");
      sqlite3_reset(number);
    }
  }
  // Finalizing also ends statements that were stepped but not reset, such as count, so none keeps
  // a read open beyond the commit.
  for (sqlite3_stmt* st : {first, kindOf, del, walk, ins, count, order, number}) sqlite3_finalize(st);
  CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  return n;
}

// (A function of its own, so that a profile names it.)
__attribute__((noinline)) QVector<TPlanningEntry> PlainRead(sqlite3* db) {
  // The sort order matches the columns of wpn_1, so SQLite can follow that index instead of
  // sorting.
  sqlite3_stmt* st = nullptr;
  CheckSql(sqlite3_prepare_v2(db, "SELECT kz, counter, satznr, monteur, name, von, bis, vorgabe, qx, qy, kunde FROM wpn "
                                  "ORDER BY monteur, von, bis",
                              -1, &st, nullptr),
           db, "prepare");
  // Undoes the fixed width: the code page bytes become Unicode and the padding is trimmed, so
  // "1005" with six blanks comes back as "1005".
  auto text = [st](int col) {
    return TCodePages::ToUnicode(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, col)), sqlite3_column_bytes(st, col)),
                                 TCodePages::cpOem)
        .trimmed();
  };
  QVector<TPlanningEntry> entries;
  while (sqlite3_step(st) == SQLITE_ROW) {
    TPlanningEntry e;
    e.Kind = QLatin1Char(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))[0]);
    e.Counter = sqlite3_column_int(st, 1);
    e.SatzNr = sqlite3_column_int(st, 2);
    e.MonteurNr = text(3);
    e.MonteurName = text(4);
    // Set without looking at the columns, because PlainReload fills all three for each entry it
    // writes and removes the placeholder, which lacks them, before it commits.
    e.HasVon = e.HasBis = e.HasVorgabe = true;
    e.Von = sqlite3_column_double(st, 5);
    e.Bis = sqlite3_column_double(st, 6);
    e.Vorgabe = sqlite3_column_double(st, 7);
    e.PlanQuaX = text(8);
    e.PlanQuaY = text(9);
    e.KundenNr = text(10);
    entries << e;
  }
  sqlite3_finalize(st);
  return entries;
}

}  // namespace

// Fills both sides with the same sources, runs each reload once untimed, then times five rounds
// and compares the results. The exit code is 1 if the dictionary cannot be written or the results
// differ; a ratio above the target is only printed.
int main(int argc, char** argv) {
  // Qt reads the platform when QApplication is constructed, so this must come first. A platform
  // already set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int sources = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int every = 5;  // one source in five in status 1: 2,000 of 10,000
  // Holds the engine's data and the plain database alike, and is removed with its contents when
  // main returns.
  QTemporaryDir tmp;
  const QString root = tmp.path() + QLatin1Char('/');
  const QString dir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(dir);
  QDir::setCurrent(root);
  BTRVI::RootPath = root;
  BTRVI::DataDir = dir;
  for (QString& p : BTRVI::Pfad) p = dir;
  BTRVI::UserDataDir = root;
  Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error))
    return 1;

  libcommon::TDM_Global dm(libcommon::TLibraryVariant::Scheduling);
  dm.OpenTableByNumber(81, dm.WST);
  dm.OpenTableByNumber(80, dm.WPL);
  dm.OpenTableByNumber(84, dm.WPN);
  sqlite3* db = nullptr;
  CheckSql(sqlite3_open(QFile::encodeName(root + QStringLiteral("plain.sqlite")).constData(), &db), db, "open");
  CreatePlain(db);
  // One transaction for the whole fill, so that the inserts do not each pay for a commit. None of
  // this is timed.
  CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  CheckSql(sqlite3_prepare_v2(db, "INSERT INTO src VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
  const QByteArray rest(450, ' ');
  for (int i = 0; i < sources; ++i) {
    // Even i makes a fault order, odd i a plan entry, and both use i / 2. So 10 and 11 yield the
    // same values with Counter 6, once in each kind, and only the kind tells their keys apart.
    const bool fault = i % 2 == 0;
    const TSource s = Make(i / 2, every);
    btrv::TBTRVTable& t = fault ? dm.WST : dm.WPL;
    t.Append();
    // The two tables spell the counter field differently and name the status field differently,
    // hence the choice by kind.
    t.FieldByName(fault ? QStringLiteral("SatzZaehler") : QStringLiteral("Satzzaehler")).SetAsInteger(s.Counter);
    t.FieldByName(fault ? QStringLiteral("Status") : QStringLiteral("WartStatus")).SetAsInteger(s.Status);
    t.FieldByName(QStringLiteral("Termin")).SetValue(s.Termin);
    t.FieldByName(QStringLiteral("vereinbarteZeit")).SetValue(s.Zeit);
    t.FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(s.Vorgabe);
    t.FieldByName(QStringLiteral("MonteurNr")).SetAsString(s.Monteur);
    t.FieldByName(QStringLiteral("MonteurName")).SetAsString(s.Name);
    t.FieldByName(QStringLiteral("Kunde")).SetAsString(s.Kunde);
    t.Post();
    sqlite3_bind_text(ins, 1, fault ? "S" : "P", 1, SQLITE_STATIC);
    sqlite3_bind_int(ins, 2, s.Counter);
    sqlite3_bind_int(ins, 3, s.Status);
    sqlite3_bind_double(ins, 4, DateTimeUtil::FromQDate(s.Termin));
    // Milliseconds since midnight over those in a day: 07:05 is 25,500,000 / 86,400,000, about
    // 0.295.
    sqlite3_bind_double(ins, 5, s.Zeit.msecsSinceStartOfDay() / 86400000.0);
    sqlite3_bind_double(ins, 6, s.Vorgabe);
    const QByteArray m = Oem(s.Monteur, 10), n = Oem(s.Name, 30), k = Oem(s.Kunde, 10);
    sqlite3_bind_blob(ins, 7, m.constData(), int(m.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 8, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 9, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 10, rest.constData(), int(rest.size()), SQLITE_STATIC);
    CheckSql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");

  kalendor::TPlanningEntries planning(dm);
  planning.ReloadPlanningList();  // warm-up, and the entries the second run deletes
  // Leaves the plain side with a full set of entries too, so its first timed run has as much to
  // delete as the later ones.
  PlainReload(db);
  // The sides alternately, the best of five runs each.
  namespace pr = kalendor::PeriodRange;
  constexpr int runs = 5;
  int ours = 0, plain = 0;
  // Starting values far above any real time, so the first round replaces them.
  double oursSeconds = 1e9, plainSeconds = 1e9, oursFill = 1e9, plainFill = 1e9;
  pr::TChartRows oursRows, plainRows;
  for (int run = 0; run < runs; ++run) {
    auto t = bench::Clock::now();
    ours = planning.ReloadPlanningList();
    oursSeconds = std::min(oursSeconds, bench::Seconds(t));
    t = bench::Clock::now();
    plain = PlainReload(db);
    plainSeconds = std::min(plainSeconds, bench::Seconds(t));
    t = bench::Clock::now();
    // Reading and filling are timed together. Both sides pass their entries to the same FillRows,
    // so the difference lies in how the entries are read.
    const QVector<TPlanningEntry> oursEntries = planning.ReadEntries(true);
    oursRows = pr::FillRows(oursEntries, true, pr::TColouring::ByTechnician);
    oursFill = std::min(oursFill, bench::Seconds(t));
    t = bench::Clock::now();
    const QVector<TPlanningEntry> plainEntries = PlainRead(db);
    plainRows = pr::FillRows(plainEntries, true, pr::TColouring::ByTechnician);
    plainFill = std::min(plainFill, bench::Seconds(t));
  }
  std::printf("scheduling reload, %d sources, %d entries: ours %.3f s, plain SQLite %.3f s, ratio %.2f (target <= 2)\n",
              sources, ours, oursSeconds, plainSeconds, plainSeconds > 0 ? oursSeconds / plainSeconds : 0.0);
  std::printf("scheduling chart fill, %d entries: ours %.4f s, plain SQLite %.4f s, ratio %.2f (target <= 2)\n",
              int(oursRows.Bars.size()), oursFill, plainFill, plainFill > 0 ? oursFill / plainFill : 0.0);
  sqlite3_close(db);
  // Checks the last round: the entry counts, the number of bars and the row labels. The contents
  // of the bars are not compared.
  if (ours != plain || oursRows.Bars.size() != plainRows.Bars.size() || oursRows.RowLabels != plainRows.RowLabels) {
    std::fprintf(stderr, "different results: %d and %d entries, %d and %d bars\n", ours, plain, int(oursRows.Bars.size()),
                 int(plainRows.Bars.size()));
    return 1;
  }
  return 0;
}
