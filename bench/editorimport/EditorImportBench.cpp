// bench_editorimport [positions]: the position import reads 10 article lines into each of the
// document's positions (default 200, each with 5 stored bill-of-materials lines), headless through
// the editor's run (start, one call per line, end): per position one load of its list, one
// transaction that replaces the list (15 lines) and updates the priced position. Against plain
// SQLite: per position a select of the 5 lines, one transaction deleting them and inserting 15
// 521-byte rows and updating the 1,498-byte position row (7 indexes as the chain file has), WAL
// and synchronous=NORMAL as the engine runs, one commit per position. Prints both times and the
// ratio (goal: at most 3).

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/BenchFiles.h"
#include "BomImportRun.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "KalkStueckliste.h"
#include "Messages.h"
#include "PosImportCall.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::OpenFile;
using bench::Seconds;

// Both sides start with this many lines per position, numbered from 1. The closing check expects 5
// + 10 = 15 written lines per position from the plain side.
constexpr int kStored = 5;
constexpr int kLinesPerPosition = 10;

// Position numbers go up in tens and are padded to four digits: i = 0 gives "0010", i = 199 gives
// "2000". From i = 999 on the number has five digits, since rightJustified does not cut. Both
// sides and the import lines take their numbers from here, so they address the same positions.
QString Number(int i) { return QString::number(10 * (i + 1)).rightJustified(4, QLatin1Char('0')); }

// The constructor builds and fills the database and prepares the statements, so the timed part
// holds just the calls of Position. The statements are kept and reused, which leaves the parsing
// of the SQL out of the measurement; ins serves both the filling and the timed inserts.
struct TSqliteSide {
  sqlite3* db = nullptr;
  sqlite3_stmt *sel = nullptr, *del = nullptr, *ins = nullptr, *upd = nullptr;

  explicit TSqliteSide(const QString& path, int positions) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE pma(kommnr TEXT, losnr TEXT, titel TEXT, posnr TEXT, nr INTEGER, data BLOB,"
                          " PRIMARY KEY(kommnr, losnr, titel, posnr, nr));"
                          "CREATE TABLE pos(id INTEGER PRIMARY KEY, k0 BLOB, k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB,"
                          " k5 BLOB, k6 BLOB, data BLOB);"
                          "CREATE INDEX i0 ON pos(k0); CREATE INDEX i1 ON pos(k1); CREATE INDEX i2 ON pos(k2);"
                          "CREATE INDEX i3 ON pos(k3); CREATE INDEX i4 ON pos(k4); CREATE INDEX i5 ON pos(k5);"
                          "CREATE INDEX i6 ON pos(k6);",
                          nullptr, nullptr, nullptr),
             db, "schema");
    Prepare("SELECT nr, data FROM pma WHERE kommnr='4711' AND losnr='' AND titel='' AND posnr=?1 ORDER BY nr", &sel);
    Prepare("DELETE FROM pma WHERE kommnr='4711' AND losnr='' AND titel='' AND posnr=?1", &del);
    Prepare("INSERT INTO pma VALUES('4711','','',?1,?2,?3)", &ins);
    Prepare("UPDATE pos SET k0=?2, k1=?3, k2=?4, k3=?5, k4=?6, k5=?7, k6=?8, data=?9 WHERE id=?1", &upd);
    std::vector<uint8_t> row(1498, 0);
    // One transaction around the whole filling; without it SQLite would commit after every single
    // insert.
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insPos = nullptr;
    // ?2 stands in seven places, so one bound key fills k0 to k6 and with them the seven indexes.
    Prepare("INSERT INTO pos VALUES(?1, ?2, ?2, ?2, ?2, ?2, ?2, ?2, ?3)", &insPos);
    std::vector<uint8_t> line(521, 0);
    for (int i = 0; i < positions; ++i) {
      const std::string key = "4711      P" + Number(i).toStdString();
      sqlite3_bind_int(insPos, 1, i + 1);
      // SQLITE_TRANSIENT makes SQLite copy the key, which lives for one pass of the loop only. The
      // row outlives the loop and can be bound as SQLITE_STATIC without a copy.
      sqlite3_bind_blob(insPos, 2, key.data(), int(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(insPos, 3, row.data(), int(row.size()), SQLITE_STATIC);
      CheckSql(sqlite3_step(insPos), db, "insert position");
      // A stepped statement must be reset before it can be bound again for the next position.
      sqlite3_reset(insPos);
      for (int n = 1; n <= kStored; ++n) InsertLine(Number(i).toStdString(), n, line);
    }
    sqlite3_finalize(insPos);
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  void Prepare(const char* sql, sqlite3_stmt** s) { CheckSql(sqlite3_prepare_v2(db, sql, -1, s, nullptr), db, sql); }
  void InsertLine(const std::string& posnr, int n, std::vector<uint8_t>& line) {
    // Writes the line number into bytes 8 to 11 of the caller's buffer, so the buffer must hold at
    // least 12 bytes and is changed by the call.
    std::memcpy(line.data() + 8, &n, 4);
    sqlite3_bind_text(ins, 1, posnr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 2, n);
    sqlite3_bind_blob(ins, 3, line.data(), int(line.size()), SQLITE_TRANSIENT);
    CheckSql(sqlite3_step(ins), db, "insert line");
    sqlite3_reset(ins);
  }
  // One position: read its lines, replace them by those plus the new ones, update the position.
  int Position(int i) {
    const std::string posnr = Number(i).toStdString();
    std::vector<std::vector<uint8_t>> lines;
    sqlite3_bind_text(sel, 1, posnr.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(sel) == SQLITE_ROW) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(sel, 1));
      // The blob pointer is valid only until the next step or reset, so the bytes are copied out
      // here.
      lines.emplace_back(p, p + sqlite3_column_bytes(sel, 1));
    }
    // Ends the select, so that it keeps no read open while the transaction below writes.
    sqlite3_reset(sel);
    // The new lines go behind the stored ones, so the stored lines keep their places 1 to 5 and
    // the new ones become 6 to 15.
    for (int n = 0; n < kLinesPerPosition; ++n) lines.emplace_back(521, uint8_t(n));
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_bind_text(del, 1, posnr.c_str(), -1, SQLITE_TRANSIENT);
    // The delete has to come before the inserts: the stored numbers 1 to 5 are given out again,
    // and the primary key would refuse them while the old rows are there.
    CheckSql(sqlite3_step(del), db, "delete");
    sqlite3_reset(del);
    // Counts up from 1 across old and new lines. After the loop it is the number of lines written,
    // 15 here, which is the return value.
    int n = 0;
    for (auto& l : lines) InsertLine(posnr, ++n, l);
    std::vector<uint8_t> row(1498, uint8_t(i));
    const std::string key = "4711      P" + posnr;
    // The constructor stored position i under id i + 1.
    sqlite3_bind_int(upd, 1, i + 1);
    // Parameters 2 to 8 are the seven key columns; 9 is the row itself.
    for (int k = 2; k <= 8; ++k) sqlite3_bind_blob(upd, k, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(upd, 9, row.data(), int(row.size()), SQLITE_STATIC);
    CheckSql(sqlite3_step(upd), db, "update position");
    sqlite3_reset(upd);
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    return n;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // atoi gives 0 for text that is not a number, and max raises that to one position.
  const int positions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  // Nobody is there to answer a message, so the hook prints the text and replies with mrNo.
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "%s\n", qPrintable(m.Text));
    return int(mrNo);
  });
  // Declared before the file handles and therefore destroyed after them, when the directory is
  // removed.
  QTemporaryDir dir;
  // File names are simply appended to this path, so it has to end with the slash.
  const QString path = dir.path() + QLatin1Char('/');
  std::vector<const servalo::dictionary::TTableDef*> tables;
  for (const auto* t : servalo::dictionary::DocumentTables()) tables.push_back(t);
  for (const auto* t : servalo::dictionary::CalculationTables()) tables.push_back(t);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(path.toStdString(), tables, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto head = OpenFile(path, "FKT_Table", "KZ_FKT_1.DAT");
  auto pos = OpenFile(path, "POS_Table", "KZ_LTP_1.DAT");
  auto pma = OpenFile(path, "PMA_Table", "KZ_PMA_1.DAT");

  // The head and its chain of positions, each with its stored lines.
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), QStringLiteral("4711"));
  if (head->Insert() != 0) return std::fprintf(stderr, "head\n"), 1;
  TKalkStueckliste stk;
  stk.SetTable(pma.get());
  int32_t previous = 0, first = 0;
  for (int i = 0; i < positions; ++i) {
    pos->ClearBuffer();
    pos->SetFieldValue(QStringLiteral("KOMMNR"), TForm_Controll::LeftJustify(QStringLiteral("4711"), 10));
    pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    pos->SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(Number(i), 10));
    pos->SetFieldValue(QStringLiteral("LOSNR"), QStringLiteral("  "));
    pos->SetFieldValue(QStringLiteral("TITELNR"), QString(10, QLatin1Char(' ')));
    pos->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    pos->SetFieldValue(QStringLiteral("MENGE01"), QStringLiteral("1"));
    // Links back to the position before; the first one gets 0.
    pos->SetFieldValue(QStringLiteral("VOR"), QString::number(previous));
    if (pos->Insert() != 0) return std::fprintf(stderr, "position\n"), 1;
    // The record's address is known only after the insert. It is kept here because the linking
    // below moves pos to another record.
    const int32_t self = pos->Position();
    if (first == 0) first = self;
    // The forward link can be written only now that the successor has an address: the previous
    // record is read by its address, given NAECHST and updated. The first position has no
    // predecessor to link.
    if (previous != 0) {
      pos->SetPosition(previous);
      if (pos->GetDirect() != 0) return 1;
      pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      if (pos->Update() != 0) return 1;
    }
    previous = self;
    stk.Clear();
    stk.KommNr = QStringLiteral("4711");
    stk.PosNr = Number(i);
    for (int n = 1; n <= kStored; ++n) {
      stk.Zeile(n).Art1 = QStringLiteral("M");
      stk.Zeile(n).Konto = QStringLiteral("S%1").arg(n);
      for (int l = 1; l <= 3; ++l) stk.Zeile(n).Menge[l] = 1, stk.Zeile(n).Preis[2][l] = 2.5;
    }
    if (stk.SaveBillOfMaterials() != 0) return std::fprintf(stderr, "%s\n", qPrintable(stk.LastError())), 1;
  }
  // The head was inserted before the chain existed, so it is read again by its key and given the
  // address of the first position.
  head->SetIndexNumber(0);
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), QStringLiteral("4711"));
  if (head->GetEqual() != 0) return std::fprintf(stderr, "head read\n"), 1;
  head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(first));
  if (head->Update() != 0) return std::fprintf(stderr, "head update\n"), 1;
  // Creates and fills the plain database before the clock starts.
  TSqliteSide sql(path + QStringLiteral("plain.db"), positions);

  auto t = Clock::now();
  TBomImportRun run(head.get(), pos.get(), pma.get(), nullptr, QStringLiteral("4711"), 1);
  TPosImpCall call;
  run.Start(QLatin1Char('U'), 0);
  // The ten lines of a position arrive one after another before the next position begins. The
  // check below relies on this order when it expects one load and one save per position.
  for (int i = 0; i < positions; ++i)
    for (int n = 0; n < kLinesPerPosition; ++n) {
      TBomImportLine line;
      line.PosNumber = Number(i);
      line.Kind = QLatin1Char('M');
      line.Konto = QStringLiteral("A%1").arg(n);
      line.Text1 = QStringLiteral("Artikel %1").arg(n);
      line.Quantity = 2;
      line.NetPrice = 1.25;
      run.Line(line, &call);
    }
  // Belongs to the timed span, so the work done at the end of the run counts for the engine.
  run.End();
  const double engine = Seconds(t);

  t = Clock::now();
  int plainLines = 0;
  for (int i = 0; i < positions; ++i) plainLines += sql.Position(i);
  const double plain = Seconds(t);

  // With the default 200 positions this asks for 2000 inserted lines, 200 loads, 200 saves and 200
  // * 15 = 3000 lines on the plain side.
  const bool ok = call.InsertedCount == positions * kLinesPerPosition && run.Loads == positions &&
                  run.Saves == positions && plainLines == positions * (kStored + kLinesPerPosition);
  std::printf("%d positions, %d article lines (%d stored lines each): start, lines, end\n", positions,
              positions * kLinesPerPosition, kStored);
  std::printf("engine %.3f s, sqlite %.3f s, ratio %.2f (goal <= 3), all lines taken: %s\n", engine, plain,
              engine / plain, ok ? "yes" : "no");
  // The exit code tells whether the work was complete; a ratio above the goal is printed but does
  // not fail the run.
  return ok ? 0 : 1;
}
