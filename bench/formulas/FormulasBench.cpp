// bench_formulas [rounds]
// 5,000 formulas (4,000 of kind F, 1,000 of kind H) in the formula file. A 10-letter search
// word is typed letter by letter; each keystroke refills the list as the window does: the first
// formula of kind F at or after the word on key 1 and the 39 after it, each line built from its
// number, search word and description; then the same through the window's browse list (kind "O",
// 40 lines, each line built as the list shows it). The floor: plain SQLite on the same 240-byte rows with an
// index on (KZ, Key), a 40-row range query per keystroke. Targets: at most 3x the floor and under
// 20 ms a keystroke. The best of the rounds is reported.

#include <QApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "../common/BenchFiles.h"
#include "BTR_ListBox.h"
#include "DictionarySetup.h"
#include "FormelLogic.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::Seconds;

constexpr int kLines = 40;
const char* const kWord = "HEIZKOERPE";

struct TRow {
  QString Kind, Number, Key, Description;
};

std::vector<TRow> Rows() {
  std::mt19937 random(54);
  std::uniform_int_distribution<int> letter(0, 25);
  std::vector<TRow> rows;
  for (int i = 0; i < 5000; ++i) {
    TRow r;
    r.Kind = i < 4000 ? QStringLiteral("F") : QStringLiteral("H");
    r.Number = QString::number(i + 1);
    // A share of the words begins like the search word, so that every prefix finds lines.
    QString key = i % 10 == 0 ? QString::fromLatin1(kWord).left(1 + i % 9) : QString();
    while (key.size() < 12) key += QChar(u'A' + letter(random));
    r.Key = key;
    r.Description = QStringLiteral("Formel %1 ").arg(i + 1) + key.toLower();
    rows.push_back(r);
  }
  return rows;
}

double EngineKeystrokes(TVAccess& f, int& lines) {
  // The list resolves its columns once, as a browse list does.
  const int kz = f.FieldNumber(QStringLiteral("KZ")), konto = f.FieldNumber(QStringLiteral("Konto")),
            key = f.FieldNumber(QStringLiteral("Key")), bez = f.FieldNumber(QStringLiteral("Bezeichnung"));
  const auto start = Clock::now();
  for (int k = 1; k <= 10; ++k) {
    const QString prefix = QString::fromLatin1(kWord).left(k);
    QStringList list;
    for (int s = TFormelLogic::Find(f, QStringLiteral("F"), prefix, 1); s == 0 && list.size() < kLines; s = f.GetNext()) {
      if (f.FieldValue(kz) != QLatin1String("F")) break;
      list << f.FieldValue(konto).trimmed() + u' ' + f.FieldValue(key).trimmed() + u' ' + f.FieldValue(bez).trimmed();
    }
    lines += int(list.size());
  }
  return Seconds(start) / 10;
}

// The window's browse list itself: kind "O" on key 1, tall enough for 40 lines.
double ListKeystrokes(TBTR_ListBox& list, int& lines) {
  const auto start = Clock::now();
  for (int k = 1; k <= 10; ++k) {
    list.SetSearch(QLatin1Char('F'), QString::fromLatin1(kWord).left(k), 1);
    lines += int(list.LinesShown().size());
  }
  return Seconds(start) / 10;
}

struct TSqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt* sel = nullptr;
  explicit TSqlite(const QString& path, const std::vector<TRow>& rows) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                              "CREATE TABLE f(kz BLOB, key BLOB, row BLOB); CREATE INDEX fk ON f(kz, key);",
                          nullptr, nullptr, nullptr),
             db, "schema");
    sqlite3_stmt* ins = nullptr;
    CheckSql(sqlite3_prepare_v2(db, "INSERT INTO f VALUES(?1,?2,?3)", -1, &ins, nullptr), db, "ins");
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    std::vector<char> row(240, ' ');
    for (const TRow& r : rows) {
      const QByteArray kz = r.Kind.toLatin1(), key = r.Key.toLatin1(), d = r.Description.toLatin1();
      const QByteArray n = TFormelLogic::StoredNumber(r.Kind, r.Number).toLatin1();
      std::fill(row.begin(), row.end(), ' ');
      // Length-prefixed texts at the formula record's offsets.
      row[1] = char(n.size());
      std::copy(n.begin(), n.end(), row.begin() + 2);
      row[17] = char(key.size());
      std::copy(key.begin(), key.end(), row.begin() + 18);
      row[48] = char(d.size());
      std::copy(d.begin(), d.end(), row.begin() + 49);
      sqlite3_bind_blob(ins, 1, kz.constData(), int(kz.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(ins, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(ins, 3, row.data(), int(row.size()), SQLITE_TRANSIENT);
      CheckSql(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_finalize(ins);
    CheckSql(sqlite3_prepare_v2(db, "SELECT row FROM f WHERE kz=?1 AND key>=?2 ORDER BY kz, key LIMIT 40", -1, &sel,
                                nullptr),
             db, "sel");
  }
  ~TSqlite() {
    sqlite3_finalize(sel);
    sqlite3_close(db);
  }
  double Keystrokes(int& lines) {
    const auto start = Clock::now();
    for (int k = 1; k <= 10; ++k) {
      QStringList list;
      const QByteArray prefix = QByteArray(kWord).left(k);
      sqlite3_bind_blob(sel, 1, "F", 1, SQLITE_STATIC);
      sqlite3_bind_blob(sel, 2, prefix.constData(), int(prefix.size()), SQLITE_TRANSIENT);
      while (sqlite3_step(sel) == SQLITE_ROW) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(sel, 0));
        if (!p || sqlite3_column_bytes(sel, 0) != 240) continue;
        // The same line the list shows, from the row's texts.
        const auto text = [p](int offset) { return QString::fromLatin1(p + offset + 1, uint8_t(p[offset])).trimmed(); };
        list << text(1) + u' ' + text(17) + u' ' + text(48);
      }
      sqlite3_reset(sel);
      lines += int(list.size());
    }
    return Seconds(start) / 10;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  std::string error;
  std::vector<const servalo::dictionary::TTableDef*> tables;
  for (auto* t : servalo::dictionary::TakeoffTables()) tables.push_back(t);
  if (!servalo::dictionary::WriteDictionaryFiles(root.toStdString(), tables, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto f = bench::OpenFile(root, "FOR_Table", "KZ_WRS_1.DAT");
  const auto rows = Rows();
  for (const TRow& r : rows) {
    f->ClearBuffer();
    f->SetFieldValue(QStringLiteral("KZ"), r.Kind);
    f->SetFieldValue(QStringLiteral("Konto"), TFormelLogic::StoredNumber(r.Kind, r.Number));
    f->SetFieldValue(QStringLiteral("Key"), r.Key);
    f->SetFieldValue(QStringLiteral("Bezeichnung"), r.Description);
    f->SetFieldValue(QStringLiteral("Formel"), QStringLiteral("L*B"));
    if (const int s = f->Insert()) {
      std::fprintf(stderr, "insert: status %d\n", s);
      return 1;
    }
  }
  TSqlite sql(root + QStringLiteral("floor.sqlite"), rows);
  TBTR_ListBox list;
  list.ListKind = QLatin1Char('O');
  list.SetBTR_Access(f.get());
  list.resize(600, 2000);
  list.show();
  QApplication::processEvents();
  double engine = 1e9, floor = 1e9, browse = 1e9;
  int engineLines = 0, floorLines = 0, listLines = 0;
  for (int r = 0; r < rounds; ++r) {
    engineLines = floorLines = listLines = 0;
    engine = std::min(engine, EngineKeystrokes(*f, engineLines));
    browse = std::min(browse, ListKeystrokes(list, listLines));
    floor = std::min(floor, sql.Keystrokes(floorLines));
  }
  std::printf("refill per keystroke: engine %.3f ms (%d lines), SQLite %.3f ms (%d lines), ratio %.2f\n", engine * 1e3,
              engineLines, floor * 1e3, floorLines, engine / floor);
  std::printf("browse list per keystroke: %.3f ms (%d lines), ratio %.2f\n", browse * 1e3, listLines, browse / floor);
  return 0;
}
