// The fragment search against SQLite FTS5 (trigram tokenizer) over the same 100 000 generated
// addresses (70 % customers, 20 % suppliers, 10 % staff; umlauts; "Oberholzner" in one of
// 10 000): building the pair from the address file against inserting the lines into FTS5 in
// one transaction, and the matching pass of each query kind against its FTS5 query with every
// row read. Substring hit counts must agree. Goals: each query kind and the build at most 2x
// FTS5. Also printed: the load time, the worked fuzzy score (the program exits non-zero unless
// it is 20) with its cost per call, and StartSearch to the first OnRecFound.
//
//   bench_fragsearch [records]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FragSearchDM.h"
#include "TCodePages.h"
#include "TVAccess.h"

using namespace servalo::dictionary;

namespace {

// Shaped like the address file's fields the fragment line takes.
constexpr TFieldDef kAdrFields[] = {
    {"KZ", dtString, 0, 1},          {"Konto", dtString, 1, 10},     {"Key", dtString, 11, 30},
    {"Anrede", dtString, 41, 40},    {"Bezeichn", dtString, 81, 40}, {"Branche", dtString, 121, 40},
    {"Postfach", dtString, 161, 40}, {"Strasse", dtString, 201, 40}, {"Ort", dtString, 241, 40},
    {"Telefon", dtString, 281, 20},
};
// The kind comes first, so records of one kind stand together, ordered by account within it.
constexpr TSegmentDef kAdrKey0[] = {{"KZ", kfCaseInsensitive}, {"Konto", kfCaseInsensitive}};
constexpr TIndexDef kAdrIndexes[] = {{0, "", kAdrKey0}};
// The record length must cover the last field: Telefon starts at 281 and takes 20 bytes, which
// gives 301.
constexpr TTableDef kAdr{"ADR_Bench", "KZ_ADR_1.DAT", 301, kAdrFields, kAdrIndexes};
constexpr const TTableDef* kTables[] = {&kAdr};

double Ms(qint64 ns) { return double(ns) / 1e6; }

// Takes the fastest run, which is the one least disturbed by other load. What the callable writes
// to its captures is left from the last run.
template <class F>
qint64 Best(int runs, F&& f) {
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
    // SQLite allocates the message, so it has to be released with sqlite3_free.
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    sqlite3_free(err);
    return false;
  }
  return true;
}

// Rows of a MATCH query, every row's text read.
int FtsCount(sqlite3* db, const std::string& match, bool ranked) {
  // Ordering by rank makes FTS5 score and sort the hits, work comparable to a fuzzy search; plain
  // substring queries skip it.
  const std::string sql = std::string("SELECT rowid, line FROM f WHERE f MATCH ?1") + (ranked ? " ORDER BY rank" : "");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
  int n = 0;
  size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    // Asking for the size makes SQLite fetch the text, so the time includes reading the rows and
    // not just finding them.
    bytes += size_t(sqlite3_column_bytes(st, 1));
    ++n;
  }
  sqlite3_finalize(st);
  (void)bytes;
  return n;
}

// Cleared only when hit counts that must agree differ. A missed time goal is printed but does not
// change the exit code.
bool g_ok = true;

void Compare(const char* what, qint64 ours, qint64 fts, int oursHits, int ftsHits, bool mustAgree) {
  // At least one nanosecond is assumed for FTS5, so that the division is defined.
  const double ratio = double(ours) / double(std::max<qint64>(fts, 1));
  const bool goal = ratio <= 2.0;
  std::printf("%-28s ours %9.3f ms  FTS5 %9.3f ms  ratio %5.2f  hits %6d / %6d  %s%s\n", what, Ms(ours), Ms(fts),
              ratio, oursHits, ftsHits, goal ? "goal met" : "GOAL MISSED",
              mustAgree && oursHits != ftsHits ? "  COUNTS DIFFER" : "");
  if (mustAgree && oursHits != ftsHits) g_ok = false;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before QApplication is constructed, which reads it. A platform chosen by the
  // caller is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // Values below 1000, including text that atoi reads as 0, are raised to 1000.
  const int records = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;

  // The worked score first: it gates the exit code.
  const double score = FragMatch::FuzzyScore("10001 Meyer GmbH", "*MAYER*");
  const int calls = 200000;
  QElapsedTimer st;
  st.start();
  // The scores are added up and the sum is used in the output, so that the loop cannot be
  // optimized away.
  double sink = 0;
  for (int i = 0; i < calls; ++i) sink += FragMatch::FuzzyScore("10001 Meyer GmbH", "*MAYER*");
  std::printf("worked score '*MAYER*' vs '10001 Meyer GmbH': %.1f (%.0f ns/call)%s\n", score,
              double(st.nsecsElapsed()) / calls, sink > 0 ? "" : " ");

  // Declared before the file objects and the search, so it is destroyed after them and the
  // directory is removed last.
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  std::string error;
  // The dictionary files must exist before the table is looked up by name below.
  if (!WriteDictionaryFiles(dir.path().toStdString(), kTables, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  BTRVI::RootPath = root;
  BTRVI::MultiMandant = false;
  BTRVI::Firma = QStringLiteral("1");

  TVAccess adr;
  adr.SetRefreshLocations(false);
  adr.SetRequireOpen(true);
  adr.SetDdfPath(root);
  adr.SetTableName(QStringLiteral("ADR_Bench"));
  adr.SetLocation(root + QStringLiteral("KZ_ADR_1.DAT"));
  adr.SetPageSize(4096);
  // Open runs only if Create has succeeded.
  if (adr.Create(0) != 0 || adr.Open() != 0) {
    std::fprintf(stderr, "cannot create the address file\n");
    return 1;
  }
  // A fixed seed, so that two runs with the same record count search the same addresses.
  std::mt19937 rng(42);
  const QStringList first{"Hans", "Jürgen", "Anna", "Käthe", "Ömer", "Ulrike", "Björn", "Sören", "Grete", "Franz"};
  const QStringList last{"Müller", "Meyer", "Maier", "Schmidt", "Schäfer", "Köhler", "Weiß", "Groß", "Bauer", "Hoffmann",
                         "Fischer", "Wagner", "Becker", "Schulz", "Krüger", "Lehmann", "Jäger", "Böhm", "Mayer", "Kühn"};
  // Three of the eight entries are empty, so about 37 % of the records have no trade.
  const QStringList trades{"Heizungsbau", "Sanitär", "Elektro", "Bauunternehmen", "Hausverwaltung", "", "", ""};
  const QStringList streets{"Hauptstraße", "Bahnhofstr.", "Am Weinberg", "Lindenweg", "Schulgasse", "Ringstraße",
                            "Mühlenweg", "Kirchplatz", "Gartenstraße", "Über der Aue"};
  const QStringList towns{"München", "Köln", "Düsseldorf", "Nürnberg", "Würzburg", "Lüneburg", "Berlin", "Göttingen"};
  QElapsedTimer fill;
  fill.start();
  for (int i = 0; i < records; ++i) {
    const int r = int(rng() % 10);
    // Of the ten values, 0 to 6 give D, 7 and 8 give K, and 9 gives P.
    const QString kz = r < 7 ? "D" : r < 9 ? "K" : "P";
    // The rare name falls on records 5000, 15000 and so on: ten times in 100000 records, and not
    // at all in a run of 5000 or fewer.
    const QString name = i % 10000 == 5000 ? QStringLiteral("Oberholzner") : last[int(rng() % last.size())];
    adr.ClearBuffer();
    adr.SetFieldValue("KZ", kz);
    // Counting upwards keeps the accounts distinct. It also ensures a hit for the query 12345 once
    // there are more than 2345 records.
    adr.SetFieldValue("Konto", QString::number(10000 + i));
    adr.SetFieldValue("Key", name.toUpper());
    adr.SetFieldValue("Anrede", rng() % 2 ? "Herrn" : "Frau");
    adr.SetFieldValue("Bezeichn", first[int(rng() % first.size())] + " " + name);
    adr.SetFieldValue("Branche", trades[int(rng() % trades.size())]);
    adr.SetFieldValue("Strasse", streets[int(rng() % streets.size())] + " " + QString::number(1 + rng() % 120));
    adr.SetFieldValue("Ort", QString::number(10000 + rng() % 89999) + " " + towns[int(rng() % towns.size())]);
    adr.SetFieldValue("Telefon", "0" + QString::number(100 + rng() % 900) + "-" + QString::number(100000 + rng() % 899999));
    if (adr.Insert() != 0) {
      std::fprintf(stderr, "insert failed: %d\n", adr.Status());
      return 1;
    }
  }
  std::printf("%d addresses generated in %.0f ms\n", records, Ms(fill.nsecsElapsed()));

  // ---- build ----
  TFragSearch frag;
  // The search works on the open file object itself, so adr has to stay alive and open during the
  // build.
  frag.Access = &adr;
  frag.KZ = QLatin1Char('A');
  bool ended = false;
  QString lastStatus;
  // -1 stands for no report yet; a search without hits reports 0 and still ends the wait at the
  // bottom.
  int found = -1;
  frag.OnMakeEnd = [&](QObject*) { ended = true; };
  frag.OnStatus = [&](QObject*, const QString& s) { lastStatus = s; };
  QElapsedTimer bt;
  bt.start();
  // The end is reported through OnMakeEnd, so the loop below keeps handling events until the flag
  // is set. The measured time includes that delivery.
  frag.StartBuild();
  while (!ended) app.processEvents(QEventLoop::AllEvents, 5);
  const qint64 buildNs = bt.nsecsElapsed();
  // OnMakeEnd carries no result, so success is read from the last status text, which must match
  // exactly.
  if (lastStatus != QStringLiteral("Fragmentdatei erstellt!")) {
    std::fprintf(stderr, "build: %s\n", qPrintable(lastStatus));
    return 1;
  }

  // The same lines into FTS5.
  QFile datFile(frag.DatFileName);
  datFile.open(QIODevice::ReadOnly);
  std::vector<std::string> lines;
  // The lines come from the file the build has just written, so both sides search the same text.
  // Reading and converting them stays outside the FTS5 time.
  for (const QByteArray& l : datFile.readAll().split('\n')) {
    QByteArray t = l;
    if (t.endsWith('\r')) t.chop(1);
    // The file is in the ANSI code page while SQLite expects UTF-8; without the conversion the
    // umlauts would be invalid text.
    if (!t.isEmpty()) lines.push_back(TCodePages::ToUnicode(t, TCodePages::cpAnsi).toUtf8().toStdString());
  }
  sqlite3* db = nullptr;
  sqlite3_open((root + "fts.db").toUtf8().constData(), &db);
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "CREATE VIRTUAL TABLE f USING fts5(line, tokenize='trigram')");
  QElapsedTimer ft;
  ft.start();
  // Without the surrounding transaction each insert would commit by itself, and the commits would
  // dominate the time.
  Exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO f(rowid, line) VALUES(?1, ?2)", -1, &ins, nullptr);
  for (size_t i = 0; i < lines.size(); ++i) {
    sqlite3_bind_int64(ins, 1, sqlite3_int64(i + 1));
    // SQLITE_STATIC makes no copy, which works because lines is not changed until the statement is
    // finalized.
    sqlite3_bind_text(ins, 2, lines[i].c_str(), int(lines[i].size()), SQLITE_STATIC);
    sqlite3_step(ins);
    // A statement must be reset before new values can be bound to it.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Exec(db, "COMMIT");
  // Taken after the COMMIT, so that writing the transaction counts as part of the build.
  const qint64 ftsBuildNs = ft.nsecsElapsed();
  // The same count is passed twice, so this comparison can miss the time goal but cannot report
  // differing hits.
  Compare("build (MakeFragFile)", buildNs, ftsBuildNs, int(lines.size()), int(lines.size()), true);

  // ---- load ----
  bool loaded = false;
  // Set only now, so that a record count reported during the build cannot end this wait.
  frag.OnRecAnz = [&](QObject*, int) { loaded = true; };
  QElapsedTimer lt;
  lt.start();
  frag.LoadFragFile();
  while (!loaded) app.processEvents(QEventLoop::AllEvents, 5);
  std::printf("load with index: %.1f ms, %zu lines, %.1f MB in memory\n", Ms(lt.nsecsElapsed()),
              frag.Index()->Count(), double(frag.Index()->MemoryBytes()) / 1048576.0);
  // Detached again, because only the load is timed through this callback.
  frag.OnRecAnz = nullptr;

  // ---- queries ----
  const auto index = frag.Index();
  // One query in both forms: Word for the fragment search and Match as the FTS5 expression. In the
  // trigram index a quoted string matches as a substring.
  struct TKind {
    const char* What;
    std::string Word;  // code page 1252
    std::string Match;
    bool Fuzzy;
  };
  // The fuzzy expression accepts a line holding any one of the pieces of MAYER, with spaces
  // marking the word's edges. That is a different test from a score of 80, so its hit counts may
  // differ.
  const TKind kinds[] = {
      {"selective word oberholzner", "oberholzner", "\"oberholzner\"", false},
      {"rare number 12345", "12345", "\"12345\"", false},
      {"common word weg", "weg", "\"weg\"", false},
      {"fuzzy MAYER at 80", "MAYER", "\" MA\" OR \"MAY\" OR \"AYE\" OR \"YER\" OR \"ER \" OR \" MAYE\" OR \"MAYER\" OR \"AYER \"", true},
  };
  for (const auto& k : kinds) {
    TFragOptions o;
    o.SuchWort = k.Word;
    // The trigram tokenizer ignores case by default, and the substring counts are compared with
    // this flag set.
    o.GrossKlein = true;
    o.Unscharf = k.Fuzzy;
    o.Genau = k.Fuzzy ? 80 : 100;
    int ours = 0, fts = 0;
    // A new query object is made in each run, so its setup is timed, just as FtsCount prepares and
    // finalizes its statement each time.
    const qint64 oursNs = Best(7, [&] { ours = int(TFragQuery(*index, o).RunAll().size()); });
    const qint64 ftsNs = Best(7, [&] { fts = FtsCount(db, k.Match, k.Fuzzy); });
    Compare(k.What, oursNs, ftsNs, ours, fts, !k.Fuzzy);
  }
  sqlite3_close(db);

  // ---- the module's own path to the first report ----
  TFragResultList list;
  frag.ResultList = &list;
  frag.SuchWort = QStringLiteral("oberholzner");
  frag.GrossKlein = true;
  frag.OnRecFound = [&](QObject*, int n) { found = n; };
  QElapsedTimer rt;
  rt.start();
  // Measures what a caller would wait for, including delivery through the event loop, rather than
  // the matching alone as above.
  frag.StartSearch();
  while (found < 0) app.processEvents(QEventLoop::AllEvents, 1);
  std::printf("StartSearch to OnRecFound: %.3f ms (%d hits)\n", Ms(rt.nsecsElapsed()), found);

  // Checked at the end, so that the timings are printed even when the score is wrong. The
  // comparison is exact, without a tolerance.
  if (score != 20.0) {
    std::fprintf(stderr, "worked score is %.3f, not 20\n", score);
    return 1;
  }
  return g_ok ? 0 : 1;
}
