// The address window over 100 000 customers:
//  1. SucheDKP on key 1 until the first list page shows, against the same prefix query run
//     directly on SQLite (WAL, synchronous=NORMAL, an indexed column, the statement prepared
//     with the first search). Both sides make the page's lines as the list shows them: key,
//     name, street and town of each address joined by tabs. The first search after opening the
//     files runs in a process of its own for each round (the window's files, the plain side's
//     database opened before the clock starts), then 40 prefixes on both sides, per search,
//     and the same 40 again (what each side keeps in its caches by then);
//  2. 2 000 Page Down steps of the window, against the bare engine calls of one step (get
//     next, get equal with lock bias 200, two reads of the extension file).
// The sides take turns, each side's best of the rounds counts. Goals: at most 2x on each row.
//
//   bench_masterdata [records [rounds]]     (offscreen by default)
//   bench_masterdata --fill ROOT [records]   fills ROOT (ending in '/') for a profiler's run of
//   bench_masterdata --window-searches ROOT, --window-searches-passed ROOT,
//                    --plain-searches ROOT [lines], --paging ROOT [rounds]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "AdressNotebook.h"
#include "../common/BenchFiles.h"
#include "../common/BenchRounds.h"
#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "DictionarySetup.h"
#include "Messages.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

using bench::CheckSql;
using bench::OpenView;

constexpr double kGoal = 2.0;
constexpr int kSteps = 2000;

const char* const kSurnames[] = {"Meier", "Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Wagner",
                                 "Becker", "Hoffmann", "Schulz", "Koch", "Richter", "Klein", "Wolf"};

QString KeyOf(int i) { return QString::fromUtf8(kSurnames[i % 14]).toUpper() + QString::number(i); }
QString NameOf(int i) { return QStringLiteral("Kunde %1").arg(i); }
QString StreetOf(int i) { return QStringLiteral("Königstraße %1").arg(i % 200 + 1); }
const QString kTown = QStringLiteral("70173 Stuttgart");

QString DataDir(const QString& root) { return root + QStringLiteral("DATA/BASE/"); }
QString PlainPath(const QString& root) { return DataDir(root) + QStringLiteral("plain.sqlite"); }

void SetRoot(const QString& root) {
  BTRVI::RootPath = root;
  BTRVI::DataDir = root + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = root;
}

// Both sides hold the same addresses: the engine's customer and extension files, and one table
// of plain SQLite with an index over kind and search key.
void Fill(const QString& root, int records) {
  const QString dir = DataDir(root);
  {
    auto deb = OpenView(dir, "DEB_Table", "KZ_ADR_1.DAT");
    auto adl = OpenView(dir, "ADR_Table", "KZ_ADL_1.DAT");
    for (int i = 0; i < records; ++i) {
      deb->ClearBuffer();
      deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
      deb->SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + i));
      deb->SetFieldValue(QStringLiteral("Key"), KeyOf(i));
      deb->SetFieldValue(QStringLiteral("Bezeichn"), NameOf(i));
      deb->SetFieldValue(QStringLiteral("Strasse"), StreetOf(i));
      deb->SetFieldValue(QStringLiteral("Ort"), kTown);
      if (deb->Insert() != 0) std::exit(2);
      adl->ClearBuffer();
      adl->SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + i));
      adl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("e"));
      if (adl->Insert() != 0) std::exit(2);
    }
  }
  sqlite3* db = nullptr;
  const QByteArray path = QFile::encodeName(PlainPath(root));
  CheckSql(sqlite3_open(path.constData(), &db), db, "open");
  CheckSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                            "CREATE TABLE adr(kz TEXT, konto TEXT, key TEXT, name TEXT, strasse TEXT, ort TEXT);"
                            "CREATE INDEX adr_key ON adr(kz, key);",
                        nullptr, nullptr, nullptr),
           db, "create");
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  CheckSql(sqlite3_prepare_v2(db, "INSERT INTO adr VALUES('D', ?, ?, ?, ?, ?)", -1, &ins, nullptr), db, "prepare");
  for (int i = 0; i < records; ++i) {
    const QByteArray values[] = {QByteArray::number(10000 + i), KeyOf(i).toUtf8(), NameOf(i).toUtf8(),
                                 StreetOf(i).toUtf8(), kTown.toUtf8()};
    for (int c = 0; c < 5; ++c) sqlite3_bind_text(ins, c + 1, values[c].constData(), -1, SQLITE_TRANSIENT);
    CheckSql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

// The prefixes searched, each once after a first search.
QStringList Prefixes() {
  QStringList p;
  for (int i = 0; i < 40; ++i) p << QString::fromUtf8(kSurnames[i % 14]).toUpper() + QString::number(i % 9 + 1);
  return p;
}
const QString kFirst = QStringLiteral("MÜLLER5");

// A round of the searches in a process of its own: the first search's milliseconds and the
// milliseconds per search over the prefixes, printed for the caller.
struct TSearchTimes {
  double First = 1e30, Per = 1e30, Again = 1e30;
  int Lines = 0;
};

void PrintTimes(const TSearchTimes& t) {
  std::printf("times %.6f %.6f %.6f %d\n", t.First, t.Per, t.Again, t.Lines);
}

std::unique_ptr<TAdressNotebook> OpenWindow(QApplication& app) {
  auto w = std::make_unique<TAdressNotebook>();
  w->Logic.OnBeep = [] {};
  w->resize(900, 700);
  w->show();
  app.processEvents();
  w->List(0)->setEnabled(true);
  w->Splitter(0)->setSizes({175, 555});
  app.processEvents();
  return w;
}

// passed: a window before it searched the same key, so the engine's pass over the key's
// entries (its first read over a key in a process) is behind; what a first search would cost
// if that pass were remembered beyond the process.
TSearchTimes WindowSearches(QApplication& app, bool passed) {
  TSearchTimes r;
  if (passed) {
    auto before = OpenWindow(app);
    before->SucheDKP(QLatin1Char('D'), 1, QStringLiteral("A"));
  }
  auto w = OpenWindow(app);
  TBTR_ListBox* list = w->List(0);
  QElapsedTimer t;
  t.start();
  w->SucheDKP(QLatin1Char('D'), 1, kFirst);
  while (list->LinesShown().isEmpty() && t.elapsed() < 10000) app.processEvents();
  r.First = t.nsecsElapsed() / 1e6;
  r.Lines = int(list->LinesShown().size());
  const QStringList prefixes = Prefixes();
  for (double* per : {&r.Per, &r.Again}) {
    t.restart();
    for (const QString& prefix : prefixes) {
      w->SucheDKP(QLatin1Char('D'), 1, prefix);
      while (list->LinesShown().isEmpty() && t.elapsed() < 10000) app.processEvents();
    }
    *per = t.nsecsElapsed() / 1e6 / double(prefixes.size());
  }
  return r;
}

TSearchTimes PlainSearches(const QString& root, int pageRows) {
  TSearchTimes r;
  sqlite3* db = nullptr;
  const QByteArray path = QFile::encodeName(PlainPath(root));
  CheckSql(sqlite3_open(path.constData(), &db), db, "open");
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* q = nullptr;
  CheckSql(sqlite3_prepare_v2(db,
                              "SELECT key, name, strasse, ort FROM adr WHERE kz='D' AND key >= ? ORDER BY key LIMIT ?",
                              -1, &q, nullptr),
           db, "prepare");
  auto text = [&](int c) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, c)), sqlite3_column_bytes(q, c));
  };
  QStringList lines;
  auto search = [&](const QString& prefix) {
    const QByteArray p = prefix.toUtf8();
    sqlite3_reset(q);
    sqlite3_bind_text(q, 1, p.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(q, 2, pageRows);
    lines.clear();
    while (sqlite3_step(q) == SQLITE_ROW) {
      QString line = text(0);
      for (int c = 1; c < 4; ++c) line += QLatin1Char('\t') + text(c);
      lines << line;
    }
    return lines.size();
  };
  r.Lines = int(search(kFirst));
  r.First = t.nsecsElapsed() / 1e6;
  const QStringList prefixes = Prefixes();
  for (double* per : {&r.Per, &r.Again}) {
    t.restart();
    for (const QString& prefix : prefixes) search(prefix);
    *per = t.nsecsElapsed() / 1e6 / double(prefixes.size());
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
  return r;
}

// One paging step on the bare engine: get next, get equal with bias 200, two reads of file 92.
double BareSteps(const QString& dir, int steps) {
  uint8_t adr[128] = {}, adl[128] = {};
  auto open = [&](uint8_t* pos, const char* file) {
    QByteArray name = QFile::encodeName(dir + QString::fromLatin1(file));
    std::vector<char> key(256, 0);
    std::memcpy(key.data(), name.constData(), size_t(name.size()));
    uint16_t len = 0;
    return BTRCALL(B_OPEN, pos, nullptr, &len, key.data(), 255, 0);
  };
  if (open(adr, "KZ_ADR_1.DAT") != 0 || open(adl, "KZ_ADL_1.DAT") != 0) return -1;
  std::vector<uint8_t> rec(1442), ext(930);
  uint8_t key[256] = {}, key2[256] = {};
  uint16_t len = uint16_t(rec.size());
  BTRCALL(B_GET_FIRST, adr, rec.data(), &len, key, 255, 0);
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < steps; ++i) {
    len = uint16_t(rec.size());
    if (BTRCALL(B_GET_NEXT, adr, rec.data(), &len, key, 255, 0) != 0) break;
    std::memcpy(key2, key, sizeof key);
    len = uint16_t(rec.size());
    BTRCALL(B_GET_EQUAL + 200, adr, rec.data(), &len, key2, 255, 0);
    for (char kind : {'A', 'e'}) {
      uint8_t k[20] = {};
      std::memset(k, ' ', 15);
      std::memcpy(k, rec.data() + 1, std::min<size_t>(rec[0], 10));
      k[15] = uint8_t(kind);
      len = uint16_t(ext.size());
      BTRCALL(B_GET_EQUAL, adl, ext.data(), &len, k, 255, 0);
    }
  }
  const double ms = t.nsecsElapsed() / 1e6;
  len = uint16_t(rec.size());
  BTRCALL(B_UNLOCK, adr, rec.data(), &len, key, 255, -1);
  len = 0;
  BTRCALL(B_CLOSE, adr, nullptr, &len, key, 255, 0);
  BTRCALL(B_CLOSE, adl, nullptr, &len, key, 255, 0);
  return ms;
}

// The paging rounds, window and bare engine in turn, in one process.
std::pair<double, double> Paging(QApplication& app, const QString& root, int rounds) {
  auto w = OpenWindow(app);
  double windowMs = 0, bareMs = 0;
  bench::Alternate(
      rounds, windowMs, bareMs,
      [&](int) {
        w->FormKeyDown(Qt::Key_Home);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kSteps; ++i) w->FormKeyDown(Qt::Key_PageDown);
        const double ms = t.nsecsElapsed() / 1e6;
        w->Logic.UnlockRecord();
        return ms;
      },
      [&](int) { return BareSteps(DataDir(root), kSteps); });
  return {windowMs, bareMs};
}

// Runs this program again on the filled root for one round of a side's searches.
TSearchTimes SearchRound(const QString& side, const QString& root, int pageRows = 0) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList args{side, root};
  if (pageRows > 0) args << QString::number(pageRows);
  p.start(QCoreApplication::applicationFilePath(), args);
  TSearchTimes r;
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    std::fprintf(stderr, "the %s round failed\n", qPrintable(side));
    std::exit(1);
  }
  for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
    if (line.startsWith("times ")) {
      const QList<QByteArray> v = line.split(' ');
      if (v.size() == 5) r = {v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toInt()};
    }
  if (r.Lines <= 0) {
    std::fprintf(stderr, "the %s round showed no lines\n", qPrintable(side));
    std::exit(1);
  }
  return r;
}

void Row(const char* what, double ours, const char* ourSide, double theirs, const char* theirSide, const char* unit) {
  std::printf("%s: %s %.3f %s, %s %.3f %s, ratio %.2f (goal <= %.0f)\n", what, ourSide, ours, unit, theirSide,
              theirs, unit, ours / theirs, kGoal);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  Messages::SetHook([](const TMessageRecord&) { return int(mrNo); });
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (mode.startsWith(QLatin1String("--")) && argc > 2) {
    // A round in a process of its own, on the root the caller filled.
    const QString root = QString::fromLocal8Bit(argv[2]);
    SetRoot(root);
    if (mode == QLatin1String("--window-searches") || mode == QLatin1String("--window-searches-passed")) {
      PrintTimes(WindowSearches(app, mode.endsWith(QLatin1String("passed"))));
    } else if (mode == QLatin1String("--plain-searches")) {
      PrintTimes(PlainSearches(root, argc > 3 ? std::atoi(argv[3]) : 33));
    } else if (mode == QLatin1String("--fill")) {
      // A root kept for a profiler's runs of the rounds above.
      QDir().mkpath(DataDir(root));
      std::string error;
      if (!servalo::dictionary::WriteDictionaryFiles(DataDir(root).toStdString(),
                                                     servalo::dictionary::AllTableDefinitions(), &error))
        return 1;
      Fill(root, argc > 3 ? std::atoi(argv[3]) : 100000);
    } else if (mode == QLatin1String("--paging")) {
      const auto [windowMs, bareMs] = Paging(app, root, argc > 3 ? std::atoi(argv[3]) : 5);
      std::printf("paging %.3f %.3f\n", windowMs, bareMs);
    } else {
      return 1;
    }
    return 0;
  }
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = std::max(5, argc > 2 ? std::atoi(argv[2]) : 5);
  QTemporaryDir tmp;
  const QString root = tmp.path() + QLatin1Char('/');
  QDir().mkpath(DataDir(root));
  SetRoot(root);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(DataDir(root).toStdString(),
                                                 servalo::dictionary::AllTableDefinitions(), &error))
    return 1;
  std::printf("filling %d addresses...\n", records);
  Fill(root, records);

  TSearchTimes window, plain, passed;
  for (int r = 0; r < rounds; ++r) {
    const TSearchTimes w = SearchRound(QStringLiteral("--window-searches"), root);
    passed.First = std::min(passed.First, SearchRound(QStringLiteral("--window-searches-passed"), root).First);
    // The plain side reads as many lines as the window showed.
    const TSearchTimes p = SearchRound(QStringLiteral("--plain-searches"), root, w.Lines);
    window = {std::min(window.First, w.First), std::min(window.Per, w.Per), std::min(window.Again, w.Again), w.Lines};
    plain = {std::min(plain.First, p.First), std::min(plain.Per, p.Per), std::min(plain.Again, p.Again), p.Lines};
  }
  if (window.Lines != plain.Lines)
    std::printf("note: the window showed %d lines, the plain side read %d\n", window.Lines, plain.Lines);
  std::printf("search, first page (%d lines), best of %d:\n", window.Lines, rounds);
  Row("  the first search", window.First, "window", plain.First, "SQLite", "ms");
  std::printf("    (the first search with the engine's pass over the key's entries made before in the process: "
              "window %.3f ms, ratio %.2f)\n",
              passed.First, passed.First / plain.First);
  Row("  then 40 prefixes", window.Per, "window", plain.Per, "SQLite", "ms per search");
  Row("  the 40 prefixes again", window.Again, "window", plain.Again, "SQLite", "ms per search");
  const auto [windowMs, bareMs] = Paging(app, root, rounds);
  std::printf("%d Page Down steps, best of %d:\n", kSteps, rounds);
  Row("  paging", windowMs, "window", bareMs, "bare engine", "ms");
  return 0;
}
