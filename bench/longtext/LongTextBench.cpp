// bench_longtext [rounds]: saves and loads a formatted text of 800 lines of 80 characters (its
// rich-text stream in about 20 chunks, its lines in 73 records) through TLongTextStore over the
// engine, and writes and reads the same rows directly on SQLite (one transaction, prepared
// statements, the chain key as primary key, both tables in one database so that the commit is
// atomic over both, as ours is over the two files), with the engine's sync setting
// (synchronous=NORMAL: no sync at a commit, atomic all the same), the pace the save is held to.
// Ours syncs its deciding file's log once a save (the decision must be on the disk before the
// other file's part is); the plain side synced at each commit (synchronous=FULL) is printed for
// information. Two texts that differ in every line are saved in turn, so that every save really
// writes; the sides run in turn in every round and each side's best round counts. Prints the times, the ratios with their
// goals, and the engine's own share of each: the same record writes with their two-file commit
// timed apart, and the same reads without taking any field.

#include <QApplication>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DictionarySetup.h"
#include "LongTextStore.h"
#include "RtfWriter.h"
#include "../common/BenchFiles.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::Clock;
using bench::Seconds;
using bench::CheckSql;
using bench::OpenFile;

// The plain-SQLite side: the same chunk and line rows in two tables.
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
    CheckSql(sqlite3_exec(db, "CREATE TABLE chunks(kennung TEXT, konto TEXT, nr INTEGER, data BLOB,"
                              " PRIMARY KEY(kennung, konto, nr));"
                              "CREATE TABLE lines(kennung TEXT, konto TEXT, nr INTEGER, data BLOB,"
                              " PRIMARY KEY(kennung, konto, nr));",
                          nullptr, nullptr, nullptr),
             db, "schema");
    Prepare("DELETE FROM chunks WHERE kennung=?1 AND konto=?2", &delChunks);
    Prepare("DELETE FROM lines WHERE kennung=?1 AND konto=?2", &delLines);
    Prepare("INSERT INTO chunks VALUES(?1,?2,?3,?4)", &insChunk);
    Prepare("INSERT INTO lines VALUES(?1,?2,?3,?4)", &insLine);
    Prepare("SELECT data FROM chunks WHERE kennung=?1 AND konto=?2 ORDER BY nr", &selChunks);
    Prepare("SELECT data FROM lines WHERE kennung=?1 AND konto=?2 ORDER BY nr", &selLines);
  }
  void Prepare(const char* sql, sqlite3_stmt** s) { CheckSql(sqlite3_prepare_v2(db, sql, -1, s, nullptr), db, sql); }
  static void Key(sqlite3_stmt* s) {
    sqlite3_bind_text(s, 1, "M", 1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, "4711", 4, SQLITE_STATIC);
  }
  void Run(sqlite3_stmt* s) {
    CheckSql(sqlite3_step(s), db, "step");
    sqlite3_reset(s);
  }
  void Save(const QByteArray& stream, const QStringList& lines) {
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    Key(delChunks);
    Run(delChunks);
    Key(delLines);
    Run(delLines);
    int nr = 0;
    for (qsizetype at = 0; at < stream.size(); at += 3900) {
      Key(insChunk);
      sqlite3_bind_int(insChunk, 3, ++nr);
      sqlite3_bind_blob(insChunk, 4, stream.constData() + at, int(std::min<qsizetype>(3900, stream.size() - at)),
                        SQLITE_STATIC);
      Run(insChunk);
    }
    std::vector<char> rec(1012);
    for (int r = 0; r * 11 < lines.size(); ++r) {
      std::memset(rec.data(), 0, rec.size());
      for (int i = 0; i < 11 && r * 11 + i < lines.size(); ++i) {
        const QByteArray l = lines[r * 11 + i].toLatin1().left(80);
        rec[size_t(87 + 81 * i)] = char(l.size());
        std::memcpy(rec.data() + 88 + 81 * i, l.constData(), size_t(l.size()));
      }
      Key(insLine);
      sqlite3_bind_int(insLine, 3, r + 1);
      sqlite3_bind_blob(insLine, 4, rec.data(), int(rec.size()), SQLITE_STATIC);
      Run(insLine);
    }
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  void Load(QByteArray& stream, QStringList& lines) {
    stream.clear();
    lines.clear();
    Key(selChunks);
    while (sqlite3_step(selChunks) == SQLITE_ROW)
      stream.append(static_cast<const char*>(sqlite3_column_blob(selChunks, 0)), sqlite3_column_bytes(selChunks, 0));
    sqlite3_reset(selChunks);
    Key(selLines);
    while (sqlite3_step(selLines) == SQLITE_ROW) {
      const char* rec = static_cast<const char*>(sqlite3_column_blob(selLines, 0));
      for (int i = 0; i < 11; ++i)
        lines << QString::fromLatin1(rec + 88 + 81 * i, uint8_t(rec[87 + 81 * i]));
    }
    sqlite3_reset(selLines);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Freed memory stays with the process: handing it back to the system and taking it again
  // (a flush of every processor's page tables on a virtual machine) otherwise lands on whichever
  // side frees or allocates next, and costs more than the reads being compared.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(path.toStdString(), servalo::dictionary::MaterialTables(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto ltx = OpenFile(path, "LTX_Table", "KZ_LTX_1.DAT");
  auto lxn = OpenFile(path, "LTX_Neu_Table", "KZ_LXN_1.DAT");
  TLongTextStore store(ltx.get(), lxn.get());

  // Two texts of 800 lines of 80 characters, every tenth line bold, that differ in every line:
  // the rounds save them in turn, so that every save rewrites every record of both forms.
  struct TText {
    QByteArray Stream;
    QStringList Paragraphs;
  };
  auto makeText = [](const QString& head, const QString& word) {
    TText t;
    QTextDocument doc;
    QTextCursor c(&doc);
    for (int i = 0; i < 800; ++i) {
      QString line = head.arg(i, 4, 10, QLatin1Char('0'));
      while (line.size() < 80) line += word;
      line = line.left(80);
      t.Paragraphs << line;
      QTextCharFormat f;
      f.setFontWeight(i % 10 == 0 ? QFont::Bold : QFont::Normal);
      if (i > 0) c.insertBlock();
      c.insertText(line, f);
    }
    t.Stream = richtext::TRtfWriter::Write(&doc);
    return t;
  };
  const TText texts[2] = {makeText(QStringLiteral("Zeile %1 "), QStringLiteral("Rohr ")),
                          makeText(QStringLiteral("Posten %1 "), QStringLiteral("Kupfer "))};
  const QByteArray& stream = texts[0].Stream;
  const QStringList& paragraphs = texts[0].Paragraphs;
  const TLongTextKey key = TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("4711"));

  // Each side's best round: the machine is shared, and a round another process slowed says
  // nothing about either side.
  constexpr double kNone = 1e300;
  double engineSave = kNone, engineLoad = kNone, sqlSave = kNone, sqlLoad = kNone, unsyncedSave = kNone;
  QByteArray back;
  QStringList lines;
  // Both sides in the same rounds, so that they run under the same conditions (the heap's state
  // included, whose returning memory to the system costs more on some machines than the reads).
  TSqliteSide sql(path + QStringLiteral("plain.db"), true);
  TSqliteSide unsynced(path + QStringLiteral("unsynced.db"), false);
  const QStringList split[2] = {TLongTextStore::SplitIntoLines(texts[0].Paragraphs),
                                TLongTextStore::SplitIntoLines(texts[1].Paragraphs)};
  for (int r = 0; r < rounds; ++r) {
    const TText& text = texts[r % 2];
    auto t = Clock::now();
    // The store takes the paragraphs and splits them into its lines; so does this side.
    sql.Save(text.Stream, TLongTextStore::SplitIntoLines(text.Paragraphs));
    sqlSave = std::min(sqlSave, Seconds(t));
    t = Clock::now();
    sql.Load(back, lines);
    sqlLoad = std::min(sqlLoad, Seconds(t));
    if (back != text.Stream) {
      std::fprintf(stderr, "sqlite text read back differs\n");
      return 1;
    }
    t = Clock::now();
    if (store.Save(key, text.Stream, text.Paragraphs) != 0) {
      std::fprintf(stderr, "save: %s\n", store.ErrorText().toUtf8().constData());
      return 1;
    }
    engineSave = std::min(engineSave, Seconds(t));
    t = Clock::now();
    store.LoadRich(key, back);
    store.LoadLines(key, lines);
    engineLoad = std::min(engineLoad, Seconds(t));
    if (back != text.Stream || lines != split[r % 2]) {
      std::fprintf(stderr, "text read back differs\n");
      return 1;
    }
    t = Clock::now();
    unsynced.Save(text.Stream, TLongTextStore::SplitIntoLines(text.Paragraphs));
    unsyncedSave = std::min(unsyncedSave, Seconds(t));
  }

  // The engine's own share: the same records written in one transaction straight from their
  // bytes, the commit of the two files timed apart; and the same records read after a save
  // without taking any field (the chunks stepped, the line records in pages).
  std::vector<std::vector<QByteArray>> stored[2];
  for (int i = 0; i < 2; ++i) {
    store.Save(key, texts[i].Stream, texts[i].Paragraphs);
    for (TVAccess* a : {lxn.get(), ltx.get()}) {
      std::vector<QByteArray> records;
      a->SetIndexNumber(0);
      for (int s = a->GetFirst(); s == 0; s = a->GetNext())
        records.emplace_back(reinterpret_cast<const char*>(a->Buffer()), a->DataLength());
      stored[i].push_back(records);
    }
  }
  const bool sameShape = stored[0][0].size() == stored[1][0].size() && stored[0][1].size() == stored[1][1].size();
  double rawWrites = 0, rawCommit = 0, rawReads = 0;
  for (int r = 0; r < rounds && sameShape; ++r) {
    const auto& want = stored[r % 2];
    auto t = Clock::now();
    TLongTextStore::BeginTransaction();
    for (int f = 0; f < 2; ++f) {
      TVAccess* a = f == 0 ? lxn.get() : ltx.get();
      a->SetIndexNumber(0);
      int s = a->GetFirst();
      for (const QByteArray& bytes : want[size_t(f)]) {
        if (s != 0) break;
        a->CopyToBuffer(bytes.constData(), int(bytes.size()), 0);
        if (a->Update() != 0) {
          std::fprintf(stderr, "engine write failed\n");
          return 1;
        }
        s = a->GetNext();
      }
    }
    rawWrites += Seconds(t);
    t = Clock::now();
    if (TLongTextStore::EndTransaction() != 0) {
      std::fprintf(stderr, "engine commit failed\n");
      return 1;
    }
    rawCommit += Seconds(t);
  }
  for (int r = 0; r < rounds; ++r) {
    store.Save(key, texts[r % 2].Stream, texts[r % 2].Paragraphs);
    auto t = Clock::now();
    for (TVAccess* a : {lxn.get(), ltx.get()}) {
      a->ClearBuffer();
      a->SetIndexNumber(0);
      a->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("M"));
      a->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("4711"));
      a->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
      int s = a->GetEqual();
      if (a == lxn.get()) {
        while (s == 0) s = a->GetNext();
      } else {
        std::vector<TVAccess::TPageRecord> page;
        while (s == 0) s = a->ReadPage(true, 64, page);
      }
    }
    rawReads += Seconds(t);
  }

  std::printf("text: %lld bytes of rich text (%lld chunks), %lld lines (%lld line records), best of %d rounds,"
              " sides in turn, two texts in turn\n",
              static_cast<long long>(stream.size()), static_cast<long long>((stream.size() + 3899) / 3900),
              static_cast<long long>(paragraphs.size()), static_cast<long long>((paragraphs.size() + 10) / 11), rounds);
  std::printf("save: store %.3f ms, sqlite %.3f ms, ratio %.2f (goal <= 2)\n", engineSave * 1000, unsyncedSave * 1000,
              engineSave / unsyncedSave);
  std::printf("  for information: sqlite synced at each commit %.3f ms, ratio %.2f\n", sqlSave * 1000,
              engineSave / sqlSave);
  if (sameShape)
    std::printf("  the engine alone (average): writes %.3f ms, commit of both files %.3f ms\n",
                rawWrites * 1000 / rounds, rawCommit * 1000 / rounds);
  std::printf("load: store %.3f ms, sqlite %.3f ms, ratio %.2f (goal <= 1.5)\n", engineLoad * 1000, sqlLoad * 1000,
              engineLoad / sqlLoad);
  std::printf("  the engine alone (average): reads %.3f ms\n", rawReads * 1000 / rounds);
  return 0;
}
