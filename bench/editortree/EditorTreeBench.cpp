// bench_editortree [positions] [rounds]: the page editor's project tree and price alignment on a
// document of 2,000 positions (default), each with three bill-of-materials lines, against plain
// SQLite doing the same reads, writes and commits. Prints the best time of each side over the
// rounds (default 3) and the ratio per part.

#include "EditorTreeBench.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "AlignmentBench.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "TableDefinitions.h"

namespace editortree {

// Ends the process with exit code 1, so callers need no error path behind it. The reads by address
// or id pass that number in place of a status.
void Stop(const char* what, int status) {
  std::fprintf(stderr, "%s: Status %d\n", what, status);
  std::exit(1);
}

TEngineDocument::TEngineDocument(const QString& dir) : Dir(dir) {
  // A copy of the list, so that a calculation table can be added to it.
  std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::DocumentTables().begin(),
                                                            servalo::dictionary::DocumentTables().end());
  tables.push_back(servalo::dictionary::CalculationTables()[0]);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), tables, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  Head = bench::OpenView(dir, "FKT_Table", "KZ_FKT_1.DAT");
  Pos = bench::OpenView(dir, "POS_Table", "KZ_LTP_1.DAT");
  Pma = bench::OpenView(dir, "PMA_Table", "KZ_PMA_1.DAT");
}

// Adds an element at the end of the chain and returns its address. The record is inserted with its
// back link, written again with its own address, and then the predecessor is read and linked
// forward. Afterwards the buffer of Pos holds the predecessor, not the new record, unless the
// chain was empty.
int32_t TEngineDocument::Append(char kind, const QString& title, const QString& number) {
  TVAccess& p = *Pos;
  p.ClearBuffer();
  SetChainKey(p, Project, QStringLiteral("01"), title, number);
  p.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
  p.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("M"));
  p.SetFieldValue(QStringLiteral("VOR"), QString::number(Last));
  p.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
  p.SetFieldValue(QStringLiteral("POSBEZ1"), QStringLiteral("Heizkörper Typ 22"));
  p.SetFieldValue(QStringLiteral("MENGE01"), QStringLiteral("2"));
  p.SetFieldValue(QStringLiteral("GESAMT"), QStringLiteral("240"));
  if (int s = p.Insert(); s != 0) Stop("insert", s);
  const int32_t at = p.Position();
  p.SetFieldValue(QStringLiteral("SELBST"), QString::number(at));
  if (int s = p.Update(); s != 0) Stop("update", s);
  // 0 means that the chain is still empty; then the new element becomes its start.
  if (Last) {
    p.SetPosition(Last);
    if (p.GetDirect() != 0) Stop("read", Last);
    p.SetFieldValue(QStringLiteral("NAECHST"), QString::number(at));
    if (int s = p.Update(); s != 0) Stop("link", s);
  } else {
    First = at;
  }
  Last = at;
  return at;
}

// Builds the head, one lot, a title before every hundred positions and three parts lines per
// position. For 2000 positions the chain has 1 + 20 + 2000 = 2021 elements.
void TEngineDocument::Fill(int positions) {
  TVAccess& h = *Head;
  h.ClearBuffer();
  h.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
  h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(Project));
  if (int s = h.Insert(); s != 0) Stop("head", s);
  Append('L', QString(), QString());
  QString title;
  for (int i = 0; i < positions; ++i) {
    if (i % 100 == 0) {
      title = QString::number(i / 100 + 1);
      Append('T', title, QString());
    }
    // Numbers start again at 1 under each title: i = 100 becomes number 1 of title 2. The title
    // therefore has to be part of the keys of both the position and its lines.
    const QString number = QString::number(i % 100 + 1);
    // Collects the addresses of positions only; the lot and the titles are left out.
    Positions.push_back(Append('P', title, number));
    for (int line = 1; line <= 3; ++line) {
      TVAccess& m = *Pma;
      m.ClearBuffer();
      m.SetFieldValue(QStringLiteral("KommNr"), ProjectKey(Project));
      m.SetFieldValue(QStringLiteral("Losnr"), QStringLiteral("01"));
      m.SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(title, 10));
      m.SetFieldValue(QStringLiteral("PosNr"), TForm_Controll::JustifyKey(number, 10));
      m.SetFieldValue(QStringLiteral("Naechst"), QString::number(line));
      if (int s = m.Insert(); s != 0) Stop("parts line", s);
    }
  }
  // Append works on the other two files, so the head's buffer still holds the record inserted
  // above and can be updated without reading it again.
  h.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(First));
  if (int s = h.Update(); s != 0) Stop("head update", s);
}

TPlainDocument::TPlainDocument(const QString& path) {
  bench::CheckSql(sqlite3_open(path.toUtf8().constData(), &Db), Db, "open");
  // The tables must exist before the statements below are prepared, since SQLite resolves the
  // names at that point.
  Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
       "CREATE TABLE pos(id INTEGER PRIMARY KEY, k0 BLOB, k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB, k5 BLOB, k6 BLOB,"
       " data BLOB);"
       "CREATE UNIQUE INDEX p0 ON pos(k0); CREATE UNIQUE INDEX p1 ON pos(k1); CREATE INDEX p2 ON pos(k2);"
       "CREATE INDEX p3 ON pos(k3); CREATE UNIQUE INDEX p4 ON pos(k4); CREATE INDEX p5 ON pos(k5);"
       "CREATE INDEX p6 ON pos(k6);"
       "CREATE TABLE pma(id INTEGER PRIMARY KEY, k0 BLOB, data BLOB); CREATE UNIQUE INDEX m0 ON pma(k0);");
  Prepare("SELECT data FROM pos WHERE id=?", &ReadPos);
  Prepare("UPDATE pos SET data=? WHERE id=?", &UpdatePos);
  Prepare("INSERT INTO pos VALUES(?,?,?,?,?,?,?,?,?)", &InsertPos);
  // NULL for the integer primary key lets SQLite assign the id.
  Prepare("INSERT INTO pma VALUES(NULL,?,?)", &InsertPma);
  // Reads a range of keys in order, the lower bound included and the upper one not.
  Prepare("SELECT id, data FROM pma WHERE k0>=? AND k0<? ORDER BY k0", &ReadPma);
}

// The statements go first, because sqlite3_close refuses to close a connection that still has
// some.
TPlainDocument::~TPlainDocument() {
  for (sqlite3_stmt* s : {ReadPos, UpdatePos, InsertPos, InsertPma, ReadPma}) sqlite3_finalize(s);
  sqlite3_close(Db);
}

void TPlainDocument::Exec(const char* sql) { bench::CheckSql(sqlite3_exec(Db, sql, nullptr, nullptr, nullptr), Db, sql); }

void TPlainDocument::Prepare(const char* sql, sqlite3_stmt** s) {
  bench::CheckSql(sqlite3_prepare_v2(Db, sql, -1, s, nullptr), Db, sql);
}

void TPlainDocument::Fill(int positions) {
  auto step = [this](sqlite3_stmt* s, const char* what) {
    bench::CheckSql(sqlite3_step(s), Db, what);
    sqlite3_reset(s);
  };
  const std::vector<uint8_t> row(1498, 0), line(521, 0);
  Exec("BEGIN");
  // The titles are rounded up: 250 positions need (250 + 99) / 100 = 3 titles, so with the lot
  // there are 254 elements.
  const int elements = positions + (positions + 99) / 100 + 1;  // the lot, the titles, the positions
  for (int i = 0; i < elements; ++i) {
    const int64_t id = i + 1;
    // Counting from 100000 keeps the number at six digits, so the keys sort in the order of i, and
    // each is different as the unique indexes require.
    const std::string key = "4711      P01" + std::to_string(100000 + i);
    sqlite3_bind_int64(InsertPos, 1, id);
    for (int c = 2; c <= 8; ++c) sqlite3_bind_blob(InsertPos, c, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(InsertPos, 9, row.data(), int(row.size()), SQLITE_STATIC);
    step(InsertPos, "plain insert");
    Ids.push_back(id);
    // Lines are attached to the first elements, as many as there are positions, which gives three
    // times the number of positions in total.
    for (int l = 1; l <= 3 && i < positions; ++l) {
      const std::string k = key + char('0' + l);
      sqlite3_bind_blob(InsertPma, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(InsertPma, 2, line.data(), int(line.size()), SQLITE_STATIC);
      step(InsertPma, "plain parts line");
    }
  }
  Exec("COMMIT");
}

// Returns a copy, because the column's bytes are gone after the reset. An id without a row ends
// the process.
std::vector<uint8_t> TPlainDocument::Read(int64_t id) {
  sqlite3_bind_int64(ReadPos, 1, id);
  if (sqlite3_step(ReadPos) != SQLITE_ROW) Stop("plain read", int(id));
  const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(ReadPos, 0));
  std::vector<uint8_t> r(b, b + sqlite3_column_bytes(ReadPos, 0));
  sqlite3_reset(ReadPos);
  return r;
}

// Changes the data column only, so the seven key indexes are not touched. An id without a row is
// no error for SQLite; the update then changes nothing.
void TPlainDocument::Write(int64_t id, const std::vector<uint8_t>& data) {
  sqlite3_bind_blob(UpdatePos, 1, data.data(), int(data.size()), SQLITE_STATIC);
  sqlite3_bind_int64(UpdatePos, 2, id);
  bench::CheckSql(sqlite3_step(UpdatePos), Db, "plain update");
  sqlite3_reset(UpdatePos);
}

}  // namespace editortree

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int positions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  QTemporaryDir dir;
  const QString data = dir.path() + QLatin1Char('/');
  editortree::TEngineDocument engine(data);
  engine.Fill(positions);
  editortree::TPlainDocument plain(data + QStringLiteral("plain.sqlite"));
  plain.Fill(positions);
  std::printf("bench_editortree: %d positions, 3 parts-list lines each, best of %d\n", positions, rounds);
  editortree::RunTreeLoad(engine, plain, rounds);
  // Set after the tree part, so it applies to the alignment only. Messages are printed and
  // answered with mrNo.
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "%s\n", qPrintable(m.Text));
    return int(mrNo);
  });
  // The alignment creates files with the same names as the tree part, whose files are still open,
  // so it gets a directory of its own.
  QTemporaryDir alignment;
  // The exit code follows the alignment's result; the tree part only prints its times here.
  return RunAlignmentBench(alignment.path() + QLatin1Char('/'), positions) ? 0 : 1;
}
