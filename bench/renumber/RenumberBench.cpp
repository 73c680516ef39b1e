// bench_renumber [positions] [rounds]: a title of 2,000 positions (default) renamed 01.02 ->
// 01.05 and back through the title band's walk (one transaction: each position's record and its
// formatted text chunk, text line and two bill-of-materials lines move to the new numbers),
// against plain SQLite doing the same rows in one transaction: each row read by id, its key
// columns and bytes rewritten (same indexes, WAL, synchronous=NORMAL). Prints the best time of
// each side over the rounds and the ratio.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../common/BenchFiles.h"
#include "BandNumbering.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRPositionContr.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::Seconds;

// Times one renumbering job on two sides that hold matching rows in the same temporary directory.
// main fills the engine tables through OpenTable and PutSub, and THand::Fill builds the SQLite
// counterpart with the same keys. Each round then moves the title to the other number and back,
// first with BandNumbering::RenumberTitle and then with THand::Renumber, so both sides start every
// pass in the same state. The smallest time of each side counts. A failed engine call, or a wrong
// count of moved positions, ends the process with exit code 1 through Stop.
[[noreturn]] void Stop(const char* what, int status) {
  std::fprintf(stderr, "%s: Status %d\n", what, status);
  std::exit(1);
}

// Builds the 32-byte position key: project number (10), "01" (2), title (10), position (10). For
// title 01.02 and n = 7 the last part is 01.02.0007, exactly 10 characters. Renumber copies pieces
// of this key by fixed offsets, so the widths and their order must stay as they are.
std::string PosKey(const QString& title, int n) {
  return (TForm_Controll::LeftJustify(QStringLiteral("1001"), 10) + QStringLiteral("01") +
          TForm_Controll::JustifyKey(title, 10) +
          TForm_Controll::JustifyKey(title + QStringLiteral(".") + QString::number(n).rightJustified(4, u'0'), 10))
      .toStdString();
}

// The plain side: four tables with the engine files' keys as indexed columns.
struct THand {
  // The connection and its prepared statements belong to this struct. The sub-table arrays share
  // one index with kSub and kSize: 0 is pxn, 1 is ptx, 2 is pma.
  sqlite3* db = nullptr;
  sqlite3_stmt *readPos = nullptr, *writePos = nullptr, *readSub[3] = {}, *writeSub[3] = {};
  static constexpr const char* kSub[3] = {"pxn", "ptx", "pma"};
  // Bytes per sub-record, used by Fill. Renumber patches bytes 23 to 44, so a size below 45 would
  // cut that patch short.
  static constexpr int kSize[3] = {4044, 1012, 521};

  explicit THand(const QString& path) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE pos(id INTEGER PRIMARY KEY, k0 BLOB, k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB,"
                          " k5 BLOB, k6 BLOB, data BLOB);"
                          "CREATE UNIQUE INDEX p0 ON pos(k0); CREATE UNIQUE INDEX p1 ON pos(k1); CREATE INDEX p2 ON pos(k2);"
                          "CREATE INDEX p3 ON pos(k3); CREATE UNIQUE INDEX p4 ON pos(k4); CREATE INDEX p5 ON pos(k5);"
                          "CREATE INDEX p6 ON pos(k6);"
                          "CREATE TABLE pxn(id INTEGER PRIMARY KEY, k0 BLOB, data BLOB); CREATE UNIQUE INDEX x0 ON pxn(k0);"
                          "CREATE TABLE ptx(id INTEGER PRIMARY KEY, k0 BLOB, data BLOB); CREATE UNIQUE INDEX t0 ON ptx(k0);"
                          "CREATE TABLE pma(id INTEGER PRIMARY KEY, k0 BLOB, k1 BLOB, data BLOB);"
                          "CREATE UNIQUE INDEX m0 ON pma(k0); CREATE INDEX m1 ON pma(k1);",
                          nullptr, nullptr, nullptr),
             db, "schema");
    // Preparing resolves table and column names, so the statements can only be made once the
    // schema above exists.
    CheckSql(sqlite3_prepare_v2(db, "SELECT data FROM pos WHERE id=?", -1, &readPos, nullptr), db, "prepare");
    CheckSql(sqlite3_prepare_v2(db, "UPDATE pos SET k0=?, k1=?, data=? WHERE id=?", -1, &writePos, nullptr), db,
             "prepare");
    for (int t = 0; t < 3; ++t) {
      // A half-open range on k0 finds the sub-rows of one position through the unique index, in
      // sequence order. Renumber relies on that order when it hands out the numbers again.
      const std::string read = std::string("SELECT id, data FROM ") + kSub[t] + " WHERE k0>=? AND k0<? ORDER BY k0";
      const std::string write = std::string("UPDATE ") + kSub[t] + " SET k0=?, data=? WHERE id=?";
      CheckSql(sqlite3_prepare_v2(db, read.c_str(), -1, &readSub[t], nullptr), db, "prepare");
      CheckSql(sqlite3_prepare_v2(db, write.c_str(), -1, &writeSub[t], nullptr), db, "prepare");
    }
  }
  // Statements are finalized before the connection, because sqlite3_close refuses to close while
  // prepared statements remain. Finalizing a null pointer does nothing.
  ~THand() {
    for (sqlite3_stmt* s : {readPos, writePos, readSub[0], readSub[1], readSub[2], writeSub[0], writeSub[1], writeSub[2]})
      sqlite3_finalize(s);
    sqlite3_close(db);
  }
  void Exec(const char* sql) { CheckSql(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

  // Fills the four tables for one title: one pos row, one pxn row, one ptx row and two pma rows
  // per position. With 2,000 positions that makes 10,000 rows. Call it once on the empty schema,
  // since ids and unique keys would collide on a second call.
  void Fill(int positions, const QString& title) {
    Exec("BEGIN");
    std::vector<uint8_t> data(1498, 0);
    sqlite3_stmt* ins = nullptr;
    CheckSql(sqlite3_prepare_v2(db, "INSERT INTO pos VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "insert");
    for (int i = 1; i <= positions; ++i) {
      const std::string k = PosKey(title, i);
      // Value for k2 to k6, which Renumber leaves alone. The running number keeps it distinct per
      // position, as the unique index on k4 demands.
      const std::string k4 = "1001      " + std::to_string(i);
      sqlite3_bind_int64(ins, 1, i);
      sqlite3_bind_blob(ins, 2, k.data(), int(k.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(ins, 3, k.data(), int(k.size()), SQLITE_TRANSIENT);
      for (int c = 4; c <= 8; ++c) sqlite3_bind_blob(ins, c, k4.data(), int(k4.size()), SQLITE_TRANSIENT);
      // SQLITE_STATIC makes SQLite use the buffer in place. That works here because data stays
      // unchanged and alive until the statement is finalized; the keys are loop locals and are
      // copied instead.
      sqlite3_bind_blob(ins, 9, data.data(), int(data.size()), SQLITE_STATIC);
      CheckSql(sqlite3_step(ins), db, "insert pos");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    for (int t = 0; t < 3; ++t) {
      // The NULL lets SQLite assign the integer primary key. pma takes one value more than the
      // other two because of its second key column k1.
      const std::string sql = std::string("INSERT INTO ") + kSub[t] + (t == 2 ? " VALUES(NULL,?,?,?)" : " VALUES(NULL,?,?)");
      CheckSql(sqlite3_prepare_v2(db, sql.c_str(), -1, &ins, nullptr), db, "insert");
      std::vector<uint8_t> sub(size_t(kSize[t]), 0);
      for (int i = 1; i <= positions; ++i)
        for (int seq = 1; seq <= (t == 2 ? 2 : 1); ++seq) {
          // A sub-row key is the position key plus one sequence digit, 33 bytes in all.
          const std::string k = PosKey(title, i) + char('0' + seq);
          sqlite3_bind_blob(ins, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
          if (t == 2) {
            // k1 is just the first 10 bytes, the project number. It is the same for every row and
            // does not change when a title is renumbered, so the update statements leave it out.
            sqlite3_bind_blob(ins, 2, k.data(), 10, SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins, 3, sub.data(), int(sub.size()), SQLITE_STATIC);
          } else {
            sqlite3_bind_blob(ins, 2, sub.data(), int(sub.size()), SQLITE_STATIC);
          }
          CheckSql(sqlite3_step(ins), db, "insert sub");
          sqlite3_reset(ins);
        }
      sqlite3_finalize(ins);
    }
    Exec("COMMIT");
  }

  // Every position and its sub-records from one title to the other, in one transaction.
  void Renumber(int positions, const QString& from, const QString& to) {
    Exec("BEGIN");
    uint8_t r[1498];
    for (int i = 1; i <= positions; ++i) {
      sqlite3_bind_int64(readPos, 1, i);
      if (sqlite3_step(readPos) != SQLITE_ROW) Stop("hand read", i);
      // The blob pointer is valid only until the next step or reset, so the record is copied out
      // first. The copy takes 1498 bytes, the size Fill stored.
      std::memcpy(r, sqlite3_column_blob(readPos, 0), sizeof r);
      sqlite3_reset(readPos);
      const std::string k = PosKey(to, i);
      // Offset 12 skips the project number (10) and "01" (2). The 20 bytes from there go to record
      // bytes 27 to 46.
      std::memcpy(r + 27, k.data() + 12, 20);  // TITELNR and POSNR
      sqlite3_bind_blob(writePos, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(writePos, 2, k.data(), int(k.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(writePos, 3, r, sizeof r, SQLITE_STATIC);
      sqlite3_bind_int64(writePos, 4, i);
      CheckSql(sqlite3_step(writePos), db, "hand update");
      sqlite3_reset(writePos);
      // The sub-keys are low plus '1' or '2', which sort after low itself and before low plus
      // 0x7f. The range therefore holds just this position's rows.
      const std::string low = PosKey(from, i), high = low + char(0x7f);
      for (int t = 0; t < 3; ++t) {
        // Rows are collected before any is written. The updates change k0, the column the query
        // walks, so writing during the scan could disturb it.
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> rows;
        sqlite3_bind_blob(readSub[t], 1, low.data(), int(low.size()), SQLITE_STATIC);
        sqlite3_bind_blob(readSub[t], 2, high.data(), int(high.size()), SQLITE_STATIC);
        while (sqlite3_step(readSub[t]) == SQLITE_ROW) {
          const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(readSub[t], 1));
          rows.emplace_back(sqlite3_column_int64(readSub[t], 0),
                            std::vector<uint8_t>(b, b + sqlite3_column_bytes(readSub[t], 1)));
        }
        sqlite3_reset(readSub[t]);
        int seq = 0;
        for (auto& [id, bytes] : rows) {
          // Sequence digits are given out again from '1' in reading order, so the two pma rows
          // keep '1' and '2'.
          const std::string nk = k + char('1' + seq++);
          // Copies "01", title and position, 2 + 10 + 10 = 22 bytes from key offset 10. The
          // sequence digit at key offset 32 is not part of the copy.
          std::memcpy(bytes.data() + 23, nk.data() + 10, std::min<size_t>(22, bytes.size() - 23));
          sqlite3_bind_blob(writeSub[t], 1, nk.data(), int(nk.size()), SQLITE_TRANSIENT);
          sqlite3_bind_blob(writeSub[t], 2, bytes.data(), int(bytes.size()), SQLITE_STATIC);
          sqlite3_bind_int64(writeSub[t], 3, id);
          CheckSql(sqlite3_step(writeSub[t]), db, "hand sub update");
          sqlite3_reset(writeSub[t]);
        }
      }
    }
    Exec("COMMIT");
  }
};

// Creates an engine table file in dir and returns it open. Paths, page size and, where the
// definition has one, the first record id are set before Create. Any nonzero status stops the
// program.
std::unique_ptr<TVAccess> OpenTable(const QString& dir, const char* table, const char* file) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetDdfPath(dir);
  a->SetTableName(QString::fromLatin1(table));
  a->SetLocation(dir + QString::fromLatin1(file));
  a->SetPageSize(4096);
  if (const auto* def = servalo::dictionary::FindTableDefinition(table); def && def->FirstRecordId)
    a->SetFirstRecordId(def->FirstRecordId);
  if (int s = a->Create(0); s != 0) Stop("create", s);
  if (int s = a->Open(); s != 0) Stop("open", s);
  return a;
}

// Inserts one sub-record for position i of the title. The title column's name differs between the
// tables, so the caller passes it; kennung is set only for the two text tables.
void PutSub(TVAccess& a, const char* titleField, const QString& title, int i, int seq, bool kennung) {
  a.ClearBuffer();
  a.SetFieldValue(QStringLiteral("KommNr"), ProjectKey(QStringLiteral("1001")));
  a.SetFieldValue(QStringLiteral("Losnr"), QStringLiteral("01"));
  a.SetFieldValue(QString::fromLatin1(titleField), TForm_Controll::JustifyKey(title, 10));
  a.SetFieldValue(QStringLiteral("PosNr"),
                  TForm_Controll::JustifyKey(title + QStringLiteral(".") + QString::number(i).rightJustified(4, u'0'), 10));
  if (kennung) a.SetFieldValue(QStringLiteral("kennung"), QStringLiteral(" "));
  a.SetFieldValue(QStringLiteral("Naechst"), QString::number(seq));
  if (int s = a.Insert(); s != 0) Stop("insert sub", s);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int positions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  QTemporaryDir dir;
  const QString data = dir.path() + QLatin1Char('/');
  std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::DocumentTables().begin(),
                                                            servalo::dictionary::DocumentTables().end());
  for (auto* t : servalo::dictionary::DocumentTextTables()) tables.push_back(t);
  tables.push_back(servalo::dictionary::CalculationTables()[0]);
  std::string error;
  // OpenTable points each table's DDF path at this directory, so the dictionary files are written
  // before the first table is opened.
  if (!servalo::dictionary::WriteDictionaryFiles(dir.path().toStdString(), tables, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto pos = OpenTable(data, "POS_Table", "KZ_LTP_1.DAT");
  auto ptx = OpenTable(data, "PTX_Table", "KZ_PTX_1.DAT");
  auto pxn = OpenTable(data, "PTX_Neu_Table", "KZ_PXN_1.DAT");
  auto pma = OpenTable(data, "PMA_Table", "KZ_PMA_1.DAT");
  const QString from = QStringLiteral("01.02"), to = QStringLiteral("01.05");
  const int32_t first = 1000000;
  // Record 0 is the title itself (KZ "T"), the rest are positions (KZ "P"), linked both ways by
  // number with 0 as the end mark. Position 1 gets VOR 1000000, SELBST 1000001 and NAECHST
  // 1000002; with 2,000 positions the last one has SELBST 1002000 and NAECHST 0.
  for (int i = 0; i <= positions; ++i) {
    pos->ClearBuffer();
    SetChainKey(*pos, QStringLiteral("1001"), QStringLiteral("01"), from,
                i ? from + QStringLiteral(".") + QString::number(i).rightJustified(4, u'0') : QString());
    pos->SetFieldValue(QStringLiteral("KZ"), i ? QStringLiteral("P") : QStringLiteral("T"));
    pos->SetFieldValue(QStringLiteral("VOR"), QString::number(i ? first + i - 1 : 0));
    pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(first + i));
    pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(i < positions ? first + i + 1 : 0));
    pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    if (int s = pos->Insert(); s != 0) Stop("insert", s);
    if (i == 0) continue;
    PutSub(*pxn, "TitelNr", from, i, 1, true);
    PutSub(*ptx, "Titel", from, i, 1, true);
    PutSub(*pma, "Titel", from, i, 1, false);
    PutSub(*pma, "Titel", from, i, 2, false);
  }
  // The controller works on raw pointers to the tables above. Locals are destroyed in reverse
  // order, so the tables outlive it.
  TZRPositionContr contr;
  contr.SetPositionBase(pos.get());
  contr.SetLangtextBase(ptx.get());
  contr.SetRTFBase(pxn.get());
  contr.SetPartsBase(pma.get());

  THand hand(data + QStringLiteral("plain.sqlite"));
  hand.Fill(positions, from);

  double walk = 1e9, plain = 1e9;
  for (int r = 0; r < rounds; ++r) {
    // Going there and back leaves the title at 01.02 after every round. The next round can start
    // the same way, and the count at the end can look for the original number.
    for (const auto& [a, b] : {std::pair{from, to}, std::pair{to, from}}) {
      auto start = Clock::now();
      const BandNumbering::TRenumberResult result = BandNumbering::RenumberTitle(*pos, contr, first, b);
      walk = std::min(walk, Seconds(start));
      // Count must equal the number of positions, the title record not included. If the status is
      // 0, the count is what gets printed.
      if (result.Status != 0 || result.Count != positions) Stop("RenumberTitle", result.Status ? result.Status : result.Count);
      start = Clock::now();
      hand.Renumber(positions, a, b);
      plain = std::min(plain, Seconds(start));
    }
  }
  // The walk moved every sub-record along: the last position's lines are under the title's name.
  pma->SetIndexNumber(0);
  // Walks the whole table and counts each line whose title is 01.02 after trimming. Two lines per
  // position are expected, 4,000 for 2,000 positions.
  int lines = 0;
  for (int s = pma->GetFirst(); s == 0; s = pma->GetNext())
    lines += pma->FieldValue(QStringLiteral("Titel")).trimmed() == from ? 1 : 0;
  std::printf("Umnummerierung eines Titels mit %d Positionen (je 4 Unterdatensätze), beste von %d Läufen\n", positions,
              rounds);
  std::printf("  Titelband-Lauf %.1f ms, SQLite von Hand %.1f ms, Verhältnis %.2f (Ziel <= 3)\n", walk * 1000,
              plain * 1000, walk / plain);
  std::printf("  Stücklistenzeilen unter %s: %d von %d\n", qPrintable(from), lines, 2 * positions);
  // The exit code depends on the line count alone; a ratio above the target is only printed.
  return lines == 2 * positions ? 0 : 1;
}
