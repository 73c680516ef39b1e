// bench_documenttexts [rounds]: 300 texts of document elements (8000 bytes of rich text and 25
// lines each) saved through TDocumentTexts::Save over the engine and loaded again (rich text and
// lines), against the same rows written and read directly with SQLite: two tables in one
// database file (so that one transaction is atomic over both, as ours is over the two files),
// one transaction per text, WAL with synchronous=NORMAL: that side syncs nothing at a commit
// and is atomic all the same, which is the pace the save is held to. Ours syncs its deciding
// file's log once a save (the decision must be on the disk before the other file's part is);
// the plain side synced at each commit (synchronous=FULL) is printed for
// information. Each round saves texts that differ from the last round's, so that every save
// really writes; the sides run in turn in every round, and each side's best round counts.

#include <QApplication>
#include <QTemporaryDir>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../common/BenchFiles.h"
#include "DictionarySetup.h"
#include "DocumentTexts.h"
#include "FormControll.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::OpenFile;
using bench::Seconds;

// Texts saved and loaded by each side in a round. Their positions run from 1000000 to 1000299 in
// every round, so later rounds replace rows rather than add new ones.
constexpr int kTexts = 300;

// One database file with its prepared statements. Each statement is bound, stepped and reset
// before its next use, because SQLite refuses to bind a statement that is still running.
struct TSqliteSide {
  sqlite3* db = nullptr;
  sqlite3_stmt *delChunks = nullptr, *delLines = nullptr, *insChunk = nullptr, *insLine = nullptr,
               *selChunks = nullptr, *selLines = nullptr;

  TSqliteSide(const QString& path, bool synced) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db, synced ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                     : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;",
                          nullptr, nullptr, nullptr),
             db, "pragmas");
    CheckSql(sqlite3_exec(db, "CREATE TABLE chunks(kommnr TEXT, losnr TEXT, titelnr TEXT, posnr TEXT, kennung TEXT,"
                              " nr INTEGER, data BLOB, PRIMARY KEY(kommnr, losnr, titelnr, posnr, kennung, nr));"
                              "CREATE TABLE lines(kommnr TEXT, losnr TEXT, titelnr TEXT, posnr TEXT, kennung TEXT,"
                              " nr INTEGER, data BLOB, PRIMARY KEY(kommnr, losnr, titelnr, posnr, kennung, nr));",
                          nullptr, nullptr, nullptr),
             db, "schema");
    // These five columns lead the primary key of both tables, so its index finds a text's rows
    // directly and yields them in the order of nr.
    const char* key = "kommnr=?1 AND losnr=?2 AND titelnr=?3 AND posnr=?4 AND kennung=?5";
    Prepare(std::string("DELETE FROM chunks WHERE ") + key, &delChunks);
    Prepare(std::string("DELETE FROM lines WHERE ") + key, &delLines);
    Prepare("INSERT INTO chunks VALUES(?1,?2,?3,?4,?5,?6,?7)", &insChunk);
    Prepare("INSERT INTO lines VALUES(?1,?2,?3,?4,?5,?6,?7)", &insLine);
    Prepare(std::string("SELECT data FROM chunks WHERE ") + key + " ORDER BY nr", &selChunks);
    Prepare(std::string("SELECT data FROM lines WHERE ") + key + " ORDER BY nr", &selLines);
  }
  void Prepare(const std::string& sql, sqlite3_stmt** s) {
    CheckSql(sqlite3_prepare_v2(db, sql.c_str(), -1, s, nullptr), db, sql.c_str());
  }
  // Binds parameters 1 to 5, which have the same meaning in all six statements. The literals live
  // for the whole program and need no copy; pos is copied by SQLite, so the caller's array need
  // not outlive the call.
  static void Key(sqlite3_stmt* s, const QByteArray& pos) {
    sqlite3_bind_text(s, 1, "1001      ", 10, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, "  ", 2, SQLITE_STATIC);
    sqlite3_bind_text(s, 3, "          ", 10, SQLITE_STATIC);
    sqlite3_bind_text(s, 4, pos.constData(), int(pos.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 5, "T", 1, SQLITE_STATIC);
  }
  // For statements that return no rows: a single step does all the work, and the reset makes the
  // statement ready for the next binding.
  void Run(sqlite3_stmt* s) {
    CheckSql(sqlite3_step(s), db, "step");
    sqlite3_reset(s);
  }
  // Replaces a text as a whole inside one transaction. The old rows go first, since the new ones
  // reuse the same numbers and would violate the primary key; this also removes surplus rows when
  // the new text is shorter.
  void Save(const QByteArray& pos, const QByteArray& stream, const QStringList& lines) {
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    Key(delChunks, pos);
    Run(delChunks);
    Key(delLines, pos);
    Run(delLines);
    int nr = 0;
    // Chunks are numbered from 1, and the last takes what is left: 8000 bytes give 3900, 3900 and
    // 200. An empty stream writes no chunk.
    for (qsizetype at = 0; at < stream.size(); at += 3900) {
      Key(insChunk, pos);
      sqlite3_bind_int(insChunk, 6, ++nr);
      // Bound without a copy, which is enough because Run reads the bytes before the stream can
      // change.
      sqlite3_bind_blob(insChunk, 7, stream.constData() + at, int(std::min<qsizetype>(3900, stream.size() - at)),
                        SQLITE_STATIC);
      Run(insChunk);
    }
    std::vector<char> rec(1012);
    // Eleven lines go into a record, so 25 lines give three records holding 11, 11 and 3.
    for (int r = 0; r * 11 < lines.size(); ++r) {
      std::memset(rec.data(), 0, rec.size());
      int n = 0;
      for (int i = 0; i < 11 && r * 11 + i < lines.size(); ++i, ++n) {
        // Slot i starts at 87 + 81 * i with a length byte, followed by up to 80 characters. The
        // last slot, i = 10, starts at 897 and ends at 977, just before the line count at 978. A
        // longer line is cut so that it cannot run into the next slot.
        const QByteArray l = lines[r * 11 + i].toLatin1().left(80);
        rec[size_t(87 + 81 * i)] = char(l.size());
        std::memcpy(rec.data() + 88 + 81 * i, l.constData(), size_t(l.size()));
      }
      rec[978] = char(n);
      Key(insLine, pos);
      sqlite3_bind_int(insLine, 6, r + 1);
      sqlite3_bind_blob(insLine, 7, rec.data(), int(rec.size()), SQLITE_STATIC);
      Run(insLine);
    }
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  void Load(const QByteArray& pos, QByteArray& stream, QStringList& lines) {
    stream.clear();
    lines.clear();
    Key(selChunks, pos);
    // The rows must come in the order of nr, as the chunks are simply joined. The reset after the
    // loop ends the read and frees the statement for the next key.
    while (sqlite3_step(selChunks) == SQLITE_ROW)
      stream.append(static_cast<const char*>(sqlite3_column_blob(selChunks, 0)), sqlite3_column_bytes(selChunks, 0));
    sqlite3_reset(selChunks);
    Key(selLines, pos);
    while (sqlite3_step(selLines) == SQLITE_ROW) {
      const char* rec = static_cast<const char*>(sqlite3_column_blob(selLines, 0));
      // The count is capped at the eleven slots, so a larger value cannot lead the loop past them.
      // The casts to uint8_t keep count and lengths from turning negative where char is signed.
      const int n = std::min(11, int(uint8_t(rec[978])));
      for (int i = 0; i < n; ++i) lines << QString::fromLatin1(rec + 88 + 81 * i, uint8_t(rec[87 + 81 * i]));
    }
    sqlite3_reset(selLines);
  }
};

struct TText {
  QByteArray Stream;
  QStringList Lines;
};

// Round and number are part of the stream and of every line, so no two texts of a run are equal.
// The lines stay below 80 Latin-1 characters and therefore survive the record format unchanged.
TText MakeText(int round, int n) {
  TText t;
  const QByteArray head = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  t.Stream = head;
  while (t.Stream.size() < 8000 - 1) t.Stream += QByteArray("Runde ") + QByteArray::number(round) + " Text " +
                                                  QByteArray::number(n) + " Heizungsanlage\\par ";
  // The loop stops at or beyond 7999 bytes; cutting to 7999 and adding the closing brace gives
  // exactly 8000.
  t.Stream.truncate(7999);
  t.Stream += '}';
  for (int i = 0; i < 25; ++i)
    t.Lines << QStringLiteral("Runde %1 Text %2 Zeile %3 mit Kessel, Pumpe und Rohrleitung").arg(round).arg(n).arg(i);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the QApplication is constructed, which picks the platform plugin; offscreen
  // needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Keeps freed memory in the process: the heap top is returned only above 256 MiB, and blocks
  // below 32 MiB come from the heap instead of their own mappings. Later rounds can then reuse
  // pages instead of faulting in new ones during the timing.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  QApplication app(argc, argv);
  // At least one round runs, even for an argument that is no number, so every best time is really
  // measured.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(path.toStdString(), servalo::dictionary::DocumentTextTables(),
                                                 &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto ptx = OpenFile(path, "PTX_Table", "KZ_PTX_1.DAT");
  auto pxn = OpenFile(path, "PTX_Neu_Table", "KZ_PXN_1.DAT");
  // Works through the two raw pointers, so ptx and pxn are declared before it and outlive it.
  TDocumentTexts texts(ptx.get(), pxn.get());
  TSqliteSide sql(path + QStringLiteral("plain.db"), true);
  TSqliteSide unsynced(path + QStringLiteral("unsynced.db"), false);

  // Each side's best round: the machine is shared, and a round another process slowed says
  // nothing about either side.
  constexpr double kNone = 1e300;
  double engineSave = kNone, engineLoad = kNone, sqlSave = kNone, sqlLoad = kNone, unsyncedSave = kNone;
  QByteArray back;
  QStringList lines;
  for (int r = 0; r < rounds; ++r) {
    // Texts and keys are built before the clock starts, so no side's time includes making them.
    std::vector<TText> made;
    made.reserve(kTexts);
    for (int n = 0; n < kTexts; ++n) made.push_back(MakeText(r, n));
    std::vector<QByteArray> keys;
    for (int n = 0; n < kTexts; ++n) keys.push_back(TForm_Controll::JustifyKey(QString::number(1000000 + n), 10).toLatin1());

    auto t = Clock::now();
    for (int n = 0; n < kTexts; ++n) sql.Save(keys[size_t(n)], made[size_t(n)].Stream, made[size_t(n)].Lines);
    sqlSave = std::min(sqlSave, Seconds(t));
    t = Clock::now();
    for (int n = 0; n < kTexts; ++n) {
      sql.Load(keys[size_t(n)], back, lines);
      // The comparison lies inside the timed loop on both load sides, so it adds the same work to
      // each.
      if (back != made[size_t(n)].Stream || lines != made[size_t(n)].Lines) {
        std::fprintf(stderr, "sqlite text read back differs\n");
        return 1;
      }
    }
    sqlLoad = std::min(sqlLoad, Seconds(t));

    t = Clock::now();
    for (int n = 0; n < kTexts; ++n) {
      const int status = texts.Save('T', QStringLiteral("1001"), QString::number(1000000 + n), QString(), QString(),
                                    made[size_t(n)].Stream, made[size_t(n)].Lines);
      if (status != 0) {
        std::fprintf(stderr, "save: %s\n", texts.ErrorText().toUtf8().constData());
        return 1;
      }
    }
    engineSave = std::min(engineSave, Seconds(t));
    t = Clock::now();
    for (int n = 0; n < kTexts; ++n) {
      const QString pos = QString::number(1000000 + n);
      texts.LoadRich('T', QStringLiteral("1001"), pos, QString(), QString(), back);
      texts.LoadLines('T', QStringLiteral("1001"), pos, QString(), QString(), lines);
      // back and lines are shared by all loads, but the text before always differs in its number,
      // so leftovers from it cannot pass as a correct result.
      if (back != made[size_t(n)].Stream || lines != made[size_t(n)].Lines) {
        std::fprintf(stderr, "text read back differs\n");
        return 1;
      }
    }
    engineLoad = std::min(engineLoad, Seconds(t));

    t = Clock::now();
    // Only the saves of this side are timed; the load figure comes from the synced database.
    for (int n = 0; n < kTexts; ++n) unsynced.Save(keys[size_t(n)], made[size_t(n)].Stream, made[size_t(n)].Lines);
    unsyncedSave = std::min(unsyncedSave, Seconds(t));
  }
  // The save is measured against the unsynced side and the load against the synced one. The ratios
  // are only printed: missing a goal does not change the exit code.
  const double saveRatio = engineSave / unsyncedSave, loadRatio = engineLoad / sqlLoad;
  std::printf("%d texts (8000 bytes, 25 lines) a round, best of %d rounds, sides in turn\n", kTexts, rounds);
  std::printf("save: engine %.3f s, sqlite %.3f s, ratio %.2f (goal <= 1.5)\n", engineSave, unsyncedSave, saveRatio);
  std::printf("      for information: sqlite synced at each commit %.3f s, ratio %.2f\n", sqlSave, engineSave / sqlSave);
  std::printf("load: engine %.3f s, sqlite %.3f s, ratio %.2f (goal <= 1.5)\n", engineLoad, sqlLoad, loadRatio);
  return 0;
}
