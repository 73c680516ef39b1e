// bench_measurement [rounds]
//  - evaluation: TMasLines::Calculate over 2,000 lines of comments, markers, joined lines and
//    formulas, against the floor: every expression that evaluation parses, prepared once, parsed
//    in a loop by one TMathParser. Targets: at most 3x the floor and 10 ms a pass. The pass
//    after a keystroke (one line changed) is measured, and the cold pass (nothing kept from
//    before, as after PreparePosition) beside it.
//  - store: 334 records (2,004 lines) replacing the position's records in one transaction
//    through the engine, against plain SQLite deleting and inserting 334 rows in one transaction
//    (WAL, synchronous=NORMAL, the same five-column key), each row the six stored lines and six
//    results as text columns; load against an indexed select of those rows that turns them into
//    the same display lines and trimmed results the editor gets. Target ratio at most 2 each.
// The best of the rounds is reported for each.

#include <QApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../common/BenchFiles.h"
#include "DictionarySetup.h"
#include "GermanFormat.h"
#include "MasLines.h"
#include "MathParser.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::Seconds;

QStringList MixedLines(int count) {
  // Each line of its own text, as in a real take-off.
  const char* block[] = {"2,5*%1",      "1,25*%1 \"Wand links\"",    "!1",    "SQRT(%1)+2", "2*(%1+",
                         "4)",          "\"Kommentar zur Decke %1\"", "%1*PI", "!0",         "12,5-2,25*%1"};
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << QString::fromUtf8(block[i % 10]).replace(QStringLiteral("%1"), QString::number(i + 1));
  return lines;
}

// Every expression the evaluation parses, in its order (joins parse the unfinished line first).
std::vector<QString> FloorExpressions(const QStringList& lines) {
  std::vector<QString> out;
  TMathParser p;
  p.OnGetVar = [](TMathParser*, const QString& n, long double& v, bool& f) {
    if (n.toUpper() == QLatin1String("PI")) {
      v = 3.14159265358979323846L;
      f = true;
    }
  };
  for (int i = 0; i < lines.size(); ++i) {
    QString e = TMasLines::CleanSigns(TMasLines::PrepareLine(lines[i]));
    if (e.isEmpty() || e.contains(QStringLiteral("Teilaufmaß: "))) continue;
    out.push_back(e);
    p.ParseString = e;
    p.Parse();
    while (p.ParseFailed && (p.ParseError == 3 || p.ParseError == 5 || p.ParseError == 6) && i + 1 < lines.size()) {
      e += TMasLines::PrepareLine(lines[++i]);
      out.push_back(e);
      p.ParseString = e;
      p.Parse();
    }
  }
  return out;
}

struct TSqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt *del = nullptr, *ins = nullptr, *sel = nullptr;
  explicit TSqlite(const QString& path) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                              "CREATE TABLE mas(kommnr BLOB, losnr BLOB, titelnr BLOB, posnr BLOB, lfdnr INTEGER,"
                              " t1 TEXT, r1 REAL, t2 TEXT, r2 REAL, t3 TEXT, r3 REAL, t4 TEXT, r4 REAL,"
                              " t5 TEXT, r5 REAL, t6 TEXT, r6 REAL,"
                              " PRIMARY KEY(kommnr, losnr, titelnr, posnr, lfdnr));",
                          nullptr, nullptr, nullptr),
             db, "schema");
    CheckSql(sqlite3_prepare_v2(db, "DELETE FROM mas WHERE kommnr=?1 AND losnr=?2 AND titelnr=?3 AND posnr=?4", -1,
                                &del, nullptr),
             db, "del");
    CheckSql(sqlite3_prepare_v2(db, "INSERT INTO mas VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17)", -1, &ins, nullptr), db, "ins");
    CheckSql(sqlite3_prepare_v2(db,
                                "SELECT t1, r1, t2, r2, t3, r3, t4, r4, t5, r5, t6, r6 FROM mas WHERE kommnr=?1 AND losnr=?2 AND titelnr=?3 AND posnr=?4"
                                " ORDER BY lfdnr",
                                -1, &sel, nullptr),
             db, "sel");
  }
  static void Key(sqlite3_stmt* s) {
    sqlite3_bind_blob(s, 1, "1001      ", 10, SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, "01", 2, SQLITE_STATIC);
    sqlite3_bind_blob(s, 3, "         1", 10, SQLITE_STATIC);
    sqlite3_bind_blob(s, 4, "         2", 10, SQLITE_STATIC);
  }
  // The evaluated lines in their stored form and their results, six to a row.
  void Store(const TMasLines& mas) {
    const auto& lines = mas.Lines();
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    Key(del);
    CheckSql(sqlite3_step(del), db, "delete");
    sqlite3_reset(del);
    const int records = int((lines.size() + 5) / 6);
    for (int r = 0; r < records; ++r) {
      Key(ins);
      sqlite3_bind_int(ins, 5, r + 1);
      QByteArray text[6];
      for (int n = 0; n < 6; ++n) {
        const size_t i = size_t(r * 6 + n);
        double result = 0;
        if (i < lines.size()) {
          text[n] = lines[i].Stored.toUtf8();
          // The result as the editor keeps it: rounded to the unit's decimals.
          if (lines[i].HasResult)
            result = GermanFormat::FormatFixed(lines[i].Value, mas.Decimals()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        }
        sqlite3_bind_text(ins, 6 + 2 * n, text[n].constData(), int(text[n].size()), SQLITE_STATIC);
        sqlite3_bind_double(ins, 7 + 2 * n, result);
      }
      CheckSql(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  // Rows read back into display lines and trimmed results, as the engine side's load gives them.
  int Load(QStringList& lines, QStringList& results) {
    Key(sel);
    int n = 0;
    auto text = [this](int c) {
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(sel, c)), sqlite3_column_bytes(sel, c));
    };
    while (sqlite3_step(sel) == SQLITE_ROW) {
      for (int c = 0; c < 12; c += 2) {
        results << TVAFieldCodec::FormatNumber(sqlite3_column_double(sel, c + 1), 11);
        lines << TMasLines::ToDisplay(text(c));
      }
      ++n;
    }
    sqlite3_reset(sel);
    return n;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

  // ---- evaluation ----
  const QStringList lines = MixedLines(2000);
  TMasLines mas;
  mas.OnWarning = [](const QString&) {};
  mas.PreparePosition(QStringLiteral("m"), 1);
  const std::vector<QString> floor = FloorExpressions(lines);
  TMathParser parser;
  parser.OnGetVar = [](TMathParser*, const QString& n, long double& v, bool& f) {
    if (n.toUpper() == QLatin1String("PI")) {
      v = 3.14159265358979323846L;
      f = true;
    }
  };
  double bestCalc = 1e9, bestCold = 1e9, bestFloor = 1e9;
  long double check = 0;
  mas.Calculate(lines);
  for (int r = 0; r < rounds; ++r) {
    // A keystroke: a number line gets a digit more (another line each round).
    QStringList typed = lines;
    typed[(r * 37 % 200) * 10] += QLatin1Char('1');
    auto t = Clock::now();
    mas.Calculate(typed);
    bestCalc = std::min(bestCalc, Seconds(t));
    mas.PreparePosition(QStringLiteral("m"), 1);
    t = Clock::now();
    mas.Calculate(lines);
    bestCold = std::min(bestCold, Seconds(t));
    t = Clock::now();
    for (const QString& e : floor) {
      parser.ParseString = e;
      parser.Parse();
      check += parser.ParseValue;
    }
    bestFloor = std::min(bestFloor, Seconds(t));
  }
  if (mas.Faulty() || mas.Quantities[1] <= 0 || check <= 0) {
    std::fprintf(stderr, "evaluation went wrong\n");
    return 1;
  }
  std::printf("evaluation of %d lines after a keystroke: %.3f ms, floor (%d parses) %.3f ms, ratio %.2f\n",
              int(lines.size()), bestCalc * 1e3, int(floor.size()), bestFloor * 1e3, bestCalc / bestFloor);
  std::printf("cold evaluation (nothing kept): %.3f ms, ratio %.2f\n", bestCold * 1e3, bestCold / bestFloor);

  // ---- store and load ----
  QTemporaryDir dir;
  const QString d = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(d.toStdString(), servalo::dictionary::TakeoffTables(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto file = bench::OpenFile(d, "MAS_Table", "KZ_MAS_1.DAT");
  TMasPositionKey key;
  key.KommNr = QStringLiteral("1001      ");
  key.LosNr = QStringLiteral("01");
  key.TitelNr = QStringLiteral("         1");
  key.PosNr = QStringLiteral("         2");
  key.Kennung = QStringLiteral("M");
  // Two texts that differ in every record are saved in turn, so that every save writes.
  const QStringList stored = MixedLines(334 * 6);
  QStringList other = stored;
  for (int i = 0; i < other.size(); i += 6) other[i] += QLatin1Char('1');
  TSqlite sql(dir.path() + QStringLiteral("/plain.db"));
  double bestStore = 1e9, bestSqlStore = 1e9, bestLoad = 1e9, bestSqlLoad = 1e9;
  for (int r = 0; r < rounds; ++r) {
    mas.Calculate(r % 2 ? other : stored);
    auto t = Clock::now();
    QString why;
    if (!mas.Store(*file, key, &why)) {
      std::fprintf(stderr, "store: %s\n", why.toUtf8().constData());
      return 1;
    }
    bestStore = std::min(bestStore, Seconds(t));
    t = Clock::now();
    sql.Store(mas);
    bestSqlStore = std::min(bestSqlStore, Seconds(t));
    t = Clock::now();
    QStringList back, results;
    if (TMasLines::Load(*file, key, back, results) != 0 || back.size() != stored.size()) {
      std::fprintf(stderr, "load went wrong (%d lines)\n", int(back.size()));
      return 1;
    }
    bestLoad = std::min(bestLoad, Seconds(t));
    t = Clock::now();
    QStringList plainLines, plainResults;
    if (sql.Load(plainLines, plainResults) != 334 || plainLines != back || plainResults != results) {
      for (int i = 0; i < std::min(back.size(), plainLines.size()); ++i)
        if (plainLines[i] != back[i] || plainResults.value(i) != results.value(i)) {
          std::fprintf(stderr, "line %d: engine [%s|%s], sqlite [%s|%s]\n", i + 1, qPrintable(back[i]),
                       qPrintable(results.value(i)), qPrintable(plainLines[i]), qPrintable(plainResults.value(i)));
          break;
        }
      std::fprintf(stderr, "sqlite load went wrong\n");
      return 1;
    }
    bestSqlLoad = std::min(bestSqlLoad, Seconds(t));
  }
  std::printf("store of 334 records: %.2f ms, sqlite %.2f ms, ratio %.2f (goal <= 2)\n", bestStore * 1e3, bestSqlStore * 1e3,
              bestStore / bestSqlStore);
  std::printf("load of 334 records: %.2f ms, sqlite %.2f ms, ratio %.2f (goal <= 2)\n", bestLoad * 1e3, bestSqlLoad * 1e3,
              bestLoad / bestSqlLoad);
  return 0;
}
