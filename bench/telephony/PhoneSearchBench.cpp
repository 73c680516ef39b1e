// The caller lookup against plain SQLite and QFile over the same generated addresses (100 000
// by default, each with one to three numbers in its seven phone fields):
//   build   TPhoneSearch's build from the address file, against reading the same records'
//           kind, account and seven fields from a plain SQLite table and writing both files
//           (goal: at most 1.5x);
//   load    LoadFragmentFile to "geladen", against reading both files into string lists with
//           QFile (goal: at most 1.2x);
//   search  StartSearch to OnRecFound (the last line) and to "Suche beendet!" (no hit), against
//           SELECT rowid FROM phone WHERE line LIKE '%' || ?1 || ';%' LIMIT 1 over the same
//           lines in an in-memory table (goal: at most 0.5x).
// The hits must agree. Each figure is the best of a few runs.
//
//   bench_phonesearch [records]

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "PhoneLines.h"
#include "PhoneSearchDM.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

double Ms(qint64 ns) { return double(ns) / 1e6; }

// Starts from the largest qint64, so the first run replaces it, and the minimum keeps the run
// least disturbed by other load. With runs at 0 it would return INT64_MAX.
qint64 Best(int runs, const std::function<void()>& f) {
  qint64 best = INT64_MAX;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    best = std::min(best, t.nsecsElapsed());
  }
  return best;
}

bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    sqlite3_free(err);
    return false;
  }
  return true;
}

// Polls done between short rounds of event handling, so TPhoneSearch's callbacks can arrive while
// main waits. There is no timeout: done must become true through an event or a thread's state, or
// the bench stays here.
void Wait(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Turns false when results disagree and decides the exit code. A missed speed goal is only printed
// and leaves it true.
bool g_ok = true;

void Compare(const char* what, qint64 ours, qint64 theirs, const char* against, double goal) {
  // Theirs is raised to at least 1 ns, so the division cannot hit zero. With 3 ms against 2 ms the
  // ratio is 1.5, which still meets a goal of 1.5.
  const double ratio = double(ours) / double(std::max<qint64>(theirs, 1));
  const bool met = ratio <= goal;
  std::printf("%-30s ours %9.3f ms  %-8s %9.3f ms  ratio %5.2f (goal %.1f)  %s\n", what, Ms(ours), against, Ms(theirs),
              ratio, goal, met ? "goal met" : "GOAL MISSED");
}

// The position here ties everything together: field f is column f1 to f7 of the plain table,
// parameter 3 + f of the insert and result column 2 + f of the select.
const char* const kFields[] = {"Telefon", "Telex", "Telefax", "BTX", "AutoTelefon", "Apparat1", "Apparat2"};

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the QApplication, which picks its platform plugin when constructed. A value
  // already set in the environment is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // A word that is no number makes atoi return 0, which is raised to 10 like every smaller count.
  const int records = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.path().toStdString(), servalo::dictionary::AllTableDefinitions(),
                                                 &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  BTRVI::RootPath = root;
  BTRVI::MultiMandant = false;
  BTRVI::Firma = QStringLiteral("1");

  TVAccess adr;
  adr.SetRefreshLocations(false);
  adr.SetDdfPath(root);
  adr.SetTableName(QStringLiteral("DEB_Table"));
  adr.SetLocation(root + QStringLiteral("KZ_ADR_1.DAT"));
  adr.SetPageSize(1536);
  // Open runs only after Create returned 0, because || stops at the first failure.
  if (adr.Create(0) != 0 || adr.Open() != 0) {
    std::fprintf(stderr, "cannot create the address file\n");
    return 1;
  }
  sqlite3* plain = nullptr;
  sqlite3_open((root + QStringLiteral("plain.db")).toUtf8().constData(), &plain);
  // BEGIN puts all inserts into one transaction, closed by the COMMIT after the loop, so SQLite
  // does not commit each row on its own. The primary key also serves the ORDER BY of the plain
  // build.
  Exec(plain, "CREATE TABLE adr(kz TEXT, konto TEXT, f1 TEXT, f2 TEXT, f3 TEXT, f4 TEXT, f5 TEXT, f6 TEXT, f7 TEXT,"
              " PRIMARY KEY(kz, konto)); BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(plain, "INSERT INTO adr VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)", -1, &ins, nullptr);
  // The fixed seed gives the same addresses on each start with the same count, so figures of
  // different runs can be compared.
  std::mt19937 rng(7);
  // Draws one of four ways of writing a number, so brackets, slashes, dashes and blanks all occur.
  // The second form, for example, runs from "030/1000" to "0929/9998".
  auto number = [&] {
    switch (rng() % 4) {
      case 0: return QStringLiteral("+49 (%1) %2").arg(30 + rng() % 900).arg(100000 + rng() % 899999);
      case 1: return QStringLiteral("0%1/%2").arg(30 + rng() % 900).arg(1000 + rng() % 8999);
      case 2: return QStringLiteral("0%1-%2 %3").arg(700 + rng() % 99).arg(10 + rng() % 89).arg(100 + rng() % 899);
      default: return QStringLiteral("0171 %1").arg(1000000 + rng() % 8999999);
    }
  };
  QElapsedTimer fill;
  fill.start();
  QString lastNumber;
  for (int i = 0; i < records; ++i) {
    // r is 0 to 9: 0 to 6 give "D", 7 and 8 give "K", 9 gives "P", about 70, 20 and 10 percent.
    const int r = int(rng() % 10);
    const QString kz = r < 7 ? QStringLiteral("D") : r < 9 ? QStringLiteral("K") : QStringLiteral("P");
    QString values[7];
    const int count = 1 + int(rng() % 3);
    // Two draws may land on the same field, where the later number replaces the earlier one. A
    // count of 3 can therefore fill one, two or three fields, but never none.
    for (int n = 0; n < count; ++n) values[rng() % 5] = number();  // the long fields; extensions stay empty
    adr.ClearBuffer();
    adr.SetFieldValue(QStringLiteral("KZ"), kz);
    // Counting up from 10000 keeps the account unique, so no insert breaks the primary key: record
    // 0 gets 10000, record 99999 gets 109999.
    adr.SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + i));
    adr.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    // A statement that has been stepped must be reset before SQLite accepts new bindings; on the
    // first pass this does nothing.
    sqlite3_reset(ins);
    // The UTF-8 bytes are a temporary that dies at the end of this line, so SQLITE_TRANSIENT makes
    // SQLite take its own copy.
    sqlite3_bind_text(ins, 1, kz.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, QString::number(10000 + i).toUtf8().constData(), -1, SQLITE_TRANSIENT);
    for (int f = 0; f < 7; ++f) {
      adr.SetFieldValue(QString::fromLatin1(kFields[f]), values[f]);
      sqlite3_bind_text(ins, 3 + f, values[f].toUtf8().constData(), -1, SQLITE_TRANSIENT);
      if (!values[f].isEmpty()) lastNumber = values[f];
    }
    if (adr.Insert() != 0 || sqlite3_step(ins) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %d\n", adr.Status());
      return 1;
    }
  }
  sqlite3_finalize(ins);
  Exec(plain, "COMMIT");
  std::printf("%d addresses generated in %.0f ms\n", records, Ms(fill.nsecsElapsed()));

  // ---- build ----
  TPhoneSearch search;
  QString status;
  int ends = 0;
  search.OnStatus = [&](QObject*, const QString& s) { status = s; };
  search.OnMakeEnde = [&](QObject*) { ++ends; };
  search.Access = &adr;
  // Each run remembers the number of ends seen before it started, so an end from the run before
  // cannot satisfy its wait. It also waits for the thread to stop, so the next StartBuild does not
  // meet a running one.
  const qint64 build = Best(3, [&] {
    const int before = ends;
    search.StartBuild();
    Wait([&] { return ends > before && search.MakeThreadState == tsStop; });
  });
  // Looks at the text left by the last of the three builds.
  if (status != QLatin1String("Fragmentdatei erstellt!")) {
    std::fprintf(stderr, "build: %s\n", qPrintable(status));
    return 1;
  }
  const QString datName = search.DatFileName, dntName = search.DntFileName;
  const qint64 plainBuild = Best(3, [&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(plain, "SELECT kz, konto, f1, f2, f3, f4, f5, f6, f7 FROM adr ORDER BY kz, konto", -1, &st, nullptr);
    QByteArray dat, dnt;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto text = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); };
      // Uses the same PhoneLines::BuildLine on the SQLite row, looking the field name up in
      // kFields; an unknown name gives an empty text.
      const QString line = PhoneLines::BuildLine([&](const QString& name) {
        for (int f = 0; f < 7; ++f)
          if (name == QLatin1String(kFields[f])) return text(2 + f);
        return QString();
      });
      // A record without a line is left out of both files, so line n of the one belongs to line n
      // of the other.
      if (line.isEmpty()) continue;
      dat += line.toLatin1() + "\r\n";
      dnt += (text(0) + text(1)).toLatin1() + "\r\n";
    }
    sqlite3_finalize(st);
    // The names differ from those of the search, whose files are still needed for the load. Both
    // close when the lambda ends, so flushing them counts in the measured time.
    QFile a(root + QStringLiteral("plain.DAT")), b(root + QStringLiteral("plain.DNT"));
    a.open(QIODevice::WriteOnly);
    a.write(dat);
    b.open(QIODevice::WriteOnly);
    b.write(dnt);
  });
  Compare("build", build, plainBuild, "SQLite", 1.5);

  // ---- load ----
  const qint64 load = Best(5, [&] {
    search.LoadFragmentFile();
    Wait([&] { return search.LoadThreadState == tsStop && status == QLatin1String("geladen"); });
  });
  const auto lists = search.Lists();
  const qint64 plainLoad = Best(5, [&] {
    QStringList lines, keys;
    for (auto [name, list] : {std::pair{datName, &lines}, std::pair{dntName, &keys}}) {
      QFile f(name);
      f.open(QIODevice::ReadOnly);
      // Each line ends in "\r\n": the split removes "\n", the loop cuts the "\r", and the empty
      // piece behind the last line is skipped.
      const QByteArray all = f.readAll();
      for (const QByteArray& l : all.split('\n'))
        if (!l.isEmpty()) *list << QString::fromLatin1(l.endsWith('\r') ? l.chopped(1) : l);
    }
    // A line is paired with its key by position alone, so both lists must have the same length.
    if (lines.size() != keys.size()) g_ok = false;
  });
  Compare("load", load, plainLoad, "QFile", 1.2);
  std::printf("%zu lines loaded\n", lists->Lines.size());

  // ---- search ----
  sqlite3* mem = nullptr;
  sqlite3_open(":memory:", &mem);
  Exec(mem, "CREATE TABLE phone(line TEXT); BEGIN");
  sqlite3_prepare_v2(mem, "INSERT INTO phone VALUES(?1)", -1, &ins, nullptr);
  // Inserted in list order into an empty table, so the rowid is the list index plus one. The
  // comparison of the hits relies on this.
  for (const std::string& l : lists->Lines) {
    sqlite3_reset(ins);
    sqlite3_bind_text(ins, 1, l.c_str(), int(l.size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
  }
  sqlite3_finalize(ins);
  Exec(mem, "COMMIT");
  sqlite3_stmt* like = nullptr;
  sqlite3_prepare_v2(mem, "SELECT rowid FROM phone WHERE line LIKE '%' || ?1 || ';%' LIMIT 1", -1, &like, nullptr);
  // Returns the rowid of the first hit, or 0 for none, which cannot be mistaken for a hit as the
  // rowids here start at 1.
  const auto sqlFind = [&](const std::string& word) {
    sqlite3_reset(like);
    sqlite3_bind_text(like, 1, word.c_str(), int(word.size()), SQLITE_TRANSIENT);
    return sqlite3_step(like) == SQLITE_ROW ? sqlite3_column_int64(like, 0) : 0;
  };
  // The number is taken from the last line, so both searches normally have to pass over the whole
  // list. back() needs at least one loaded line.
  const std::string last = lists->Lines.back();
  // Takes the text before the first semicolon; without one, find gives npos and the whole line is
  // used.
  const std::string lastWord = last.substr(0, last.find(';'));
  const std::string missing = "99999999999";
  QString found;
  search.OnRecFound = [&](QObject*, const QString& key) { found = key; };
  // Only the first letter of end matters: 'f' stops the clock at OnRecFound, 'e' at the closing
  // status. Both strings are cleared before each start, otherwise the result of the previous run
  // would end the wait at once.
  auto ours = [&](const std::string& word, const char* end) {
    return Best(5, [&] {
      found.clear();
      status.clear();
      search.SuchWort = QString::fromStdString(word);
      search.StartSearch();
      Wait([&] { return (*end == 'f' && !found.isEmpty()) || (*end == 'e' && status == QLatin1String("Suche beendet!")); });
    });
  };
  qint64 sqlRow = 0;
  const qint64 sqlHit = Best(5, [&] { sqlRow = sqlFind(lastWord); });
  const qint64 oursHit = ours(lastWord, "found");
  // Copied now, because the search for the missing number clears found.
  const QString foundKey = found;
  const qint64 oursMiss = ours(missing, "end");
  // Starts at -1, so a 0 can only come from the query and proves that the number is absent.
  qint64 sqlNone = -1;
  const qint64 sqlMiss = Best(5, [&] { sqlNone = sqlFind(missing); });
  Wait([&] { return search.SearchThreadState == tsStop; });
  // The first line holding the number is the last one unless an earlier line holds it too.
  const qsizetype at = lists->Keys.indexOf(foundKey);
  // Keys count from 0 and rowids from 1, so index 41 must match row 42. The test for at < 0 is
  // needed: if both sides found nothing, -1 + 1 would equal the row 0 and pass as agreement.
  if (sqlNone != 0 || at < 0 || qint64(at) + 1 != sqlRow) {
    std::fprintf(stderr, "hits differ: ours line %lld, SQLite row %lld, no-hit row %lld\n", qlonglong(at + 1),
                 qlonglong(sqlRow), qlonglong(sqlNone));
    g_ok = false;
  }
  Compare("search to OnRecFound (last)", oursHit, sqlHit, "SQLite", 0.5);
  Compare("search to \"Suche beendet!\"", oursMiss, sqlMiss, "SQLite", 0.5);
  (void)lastNumber;
  // The last open statement has to go first, since sqlite3_close refuses a connection that still
  // has one.
  sqlite3_finalize(like);
  sqlite3_close(mem);
  sqlite3_close(plain);
  return g_ok ? 0 : 1;
}
