// (a) The price alignment: the editor's walk (TPriceAlignment) over the chain, per
// position the bill-of-materials lines read once for the three levels (3 found, the 4th ends
// the list) with each line's material cost from its master record, a line written where that
// changed it, the position given the lines' sums, priced on the three levels and updated, the
// positions committed in the alignment's groups.
// Against plain SQLite on copies of the engine's records: the same chain walk by id, 4 line
// selects, a master select per line with the same cost decoded from the master's bytes, the
// same prices and sums written at the layouts' offsets (a line updated only where they changed
// it, as the engine does), the position priced with the same arithmetic and rounding and
// updated (1,498-byte row, 7 indexes as the chain file has), committed after the same
// positions as the alignment's groups; WAL and synchronous=NORMAL as the engine runs. Both
// sides' totals are compared. The sides run alternately, best of 5.
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../calculation/PlainPricing.h"
#include "../common/BenchFiles.h"
#include "DocumentRecords.h"
#include "DictionarySetup.h"
#include "AlignmentBench.h"
#include "FormControll.h"
#include "Kalk.h"
#include "KalkStueckliste.h"
#include "PriceAlignment.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::OpenFile;
using bench::Seconds;

// Run asks for one line more than this, and the fourth select, which finds nothing, ends the list.
constexpr int kBomLines = 3;
// Levels count from 1, so the arrays indexed by level have four elements and leave index 0 unused.
constexpr int kLevels = 3;

// Five digits from 1 up: i = 0 gives "00001", i = 1999 gives "02000". Ids count from 1 while i
// counts from 0, which is why the callers working with ids pass id - 1.
QString AlignNumber(int i) { return QString::number(i + 1).rightJustified(5, QLatin1Char('0')); }

// Holds the same records as the engine's files and repeats the alignment on them. It has to be
// built when the chain is complete and before the first alignment, so that both sides start from
// equal bytes. Run changes the rows and Totals then reads them, both following naechst from id 1
// until it is 0.
struct TAlignSqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt *chain = nullptr, *line = nullptr, *master = nullptr, *lineUpd = nullptr, *posUpd = nullptr;
  // Byte positions of the fields within the copied records. RunAlignmentBench uses the same
  // offsets on the engine's buffer, so both totals read the same fields.
  plainprice::TOffsets o;
  std::vector<uint8_t> head;

  // The engine's records copied byte for byte: the positions in chain order (ids 1, 2, ...),
  // their lines, the materials and the head.
  TAlignSqlite(const QString& path, TVAccess& headFile, TVAccess& pos, int32_t first, TVAccess& pma, TVAccess& mat) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE pma(posnr TEXT, nr INTEGER, data BLOB, PRIMARY KEY(posnr, nr));"
                          "CREATE TABLE mat(konto TEXT PRIMARY KEY, data BLOB);"
                          "CREATE TABLE pos(id INTEGER PRIMARY KEY, naechst INTEGER, k0 BLOB, k1 BLOB, k2 BLOB,"
                          " k3 BLOB, k4 BLOB, k5 BLOB, k6 BLOB, data BLOB);"
                          "CREATE INDEX i0 ON pos(k0); CREATE INDEX i1 ON pos(k1); CREATE INDEX i2 ON pos(k2);"
                          "CREATE INDEX i3 ON pos(k3); CREATE INDEX i4 ON pos(k4); CREATE INDEX i5 ON pos(k5);"
                          "CREATE INDEX i6 ON pos(k6);",
                          nullptr, nullptr, nullptr),
             db, "schema");
    // Takes the record headFile holds at this moment, so the caller must have the finished head in
    // the buffer. Run passes this copy to the pricing of each position.
    head.assign(headFile.Buffer(), headFile.Buffer() + headFile.DataLength());
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *insPos = nullptr, *insLine = nullptr, *insMat = nullptr;
    Prepare("INSERT INTO pos VALUES(?1, ?2, ?3, ?3, ?3, ?3, ?3, ?3, ?3, ?4)", &insPos);
    Prepare("INSERT INTO pma VALUES(?1, ?2, ?3)", &insLine);
    Prepare("INSERT INTO mat VALUES(?1, ?2)", &insMat);
    mat.SetIndexNumber(0);
    for (int st = mat.GetFirst(); st == 0; st = mat.GetNext()) {
      // Stored without padding, because Run looks the material up by the trimmed account of the
      // line.
      const QByteArray konto = mat.FieldValue(QStringLiteral("M_Konto")).trimmed().toLatin1();
      sqlite3_bind_text(insMat, 1, konto.constData(), int(konto.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(insMat, 2, mat.Buffer(), mat.DataLength(), SQLITE_TRANSIENT);
      CheckSql(sqlite3_step(insMat), db, "insert material");
      sqlite3_reset(insMat);
    }
    int id = 0;
    std::vector<int64_t> ids;
    // The chain is read into memory first. The rows then get their ids in chain order, and the
    // number of rows tells which one is the last.
    TChainWalker walk(pos, first);
    std::vector<std::vector<uint8_t>> rows;
    while (walk.Next()) rows.emplace_back(pos.Buffer(), pos.Buffer() + pos.DataLength());
    for (const std::vector<uint8_t>& row : rows) {
      ++id;
      const std::string key = "4711      P" + AlignNumber(id - 1).toStdString();
      sqlite3_bind_int(insPos, 1, id);
      // Ids follow the chain, so the successor is id + 1 and the last row gets 0, which ends the
      // walks. Three positions get 2, 3 and 0.
      sqlite3_bind_int(insPos, 2, id < int(rows.size()) ? id + 1 : 0);
      sqlite3_bind_blob(insPos, 3, key.data(), int(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(insPos, 4, row.data(), int(row.size()), SQLITE_TRANSIENT);
      CheckSql(sqlite3_step(insPos), db, "insert position");
      sqlite3_reset(insPos);
    }
    pma.SetIndexNumber(0);
    for (int st = pma.GetFirst(); st == 0; st = pma.GetNext()) {
      // Trimmed to the bare number, the form AlignNumber produces and Run binds in its select.
      const QByteArray posnr = pma.FieldValue(QStringLiteral("PosNR")).trimmed().toLatin1();
      sqlite3_bind_text(insLine, 1, posnr.constData(), int(posnr.size()), SQLITE_TRANSIENT);
      // The Naechst field serves as the line number in the key; Run asks for the numbers 1, 2, 3
      // and then 4.
      sqlite3_bind_int(insLine, 2, pma.FieldValue(QStringLiteral("Naechst")).toInt());
      sqlite3_bind_blob(insLine, 3, pma.Buffer(), pma.DataLength(), SQLITE_TRANSIENT);
      CheckSql(sqlite3_step(insLine), db, "insert line");
      sqlite3_reset(insLine);
    }
    // The insert statements are needed for the copying only. The five statements prepared below
    // stay for the runs.
    for (sqlite3_stmt* s : {insPos, insLine, insMat}) sqlite3_finalize(s);
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    Prepare("SELECT naechst, data FROM pos WHERE id=?1", &chain);
    Prepare("SELECT data FROM pma WHERE posnr=?1 AND nr=?2", &line);
    Prepare("SELECT data FROM mat WHERE konto=?1", &master);
    Prepare("UPDATE pma SET data=?3 WHERE posnr=?1 AND nr=?2", &lineUpd);
    Prepare("UPDATE pos SET k0=?2, k1=?2, k2=?2, k3=?2, k4=?2, k5=?2, k6=?2, data=?3 WHERE id=?1", &posUpd);
  }
  void Prepare(const char* sql, sqlite3_stmt** s) { CheckSql(sqlite3_prepare_v2(db, sql, -1, s, nullptr), db, sql); }
  // The row is bound without a copy, which holds because the statement is stepped before the
  // caller can change or free it. One key value goes to the seven index columns.
  void UpdatePosition(int id, const std::string& key, std::vector<uint8_t>& row) {
    sqlite3_bind_int(posUpd, 1, id);
    sqlite3_bind_blob(posUpd, 2, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(posUpd, 3, row.data(), int(row.size()), SQLITE_STATIC);
    CheckSql(sqlite3_step(posUpd), db, "update position");
    sqlite3_reset(posUpd);
  }
  // The walk, committed where the alignment committed; the number of positions written. Per
  // position as the engine's refresh does it for the bench's positions (a manual position whose
  // lines are materials): each line's material master read and its cost decoded, the line's
  // price of every level written and summed (the line updated where that changed it), the
  // sums into the position's material costs, the position priced on the three levels and
  // updated.
  [[gnu::noinline]] int Run(const std::vector<int>& commits) {
    using plainprice::Fixed;
    using plainprice::R6;
    using plainprice::W6;
    int written = 0;
    // Index of the next entry in commits. The entries are rising counts of finished positions,
    // after each of which the alignment paused.
    size_t boundary = 0;
    // Tells whether a transaction is open. It is begun when a position needs it, so no empty
    // transaction is left behind when the last group ends with the last position.
    bool open = false;
    std::vector<uint8_t> m;
    for (int id = 1; id != 0;) {
      sqlite3_bind_int(chain, 1, id);
      if (sqlite3_step(chain) != SQLITE_ROW) break;
      const int next = sqlite3_column_int(chain, 0);
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(chain, 1));
      // The row is copied before the reset, since the reset ends the life of the column pointer.
      // The changes below are made in this copy.
      std::vector<uint8_t> row(p, p + sqlite3_column_bytes(chain, 1));
      sqlite3_reset(chain);
      const std::string posnr = AlignNumber(id - 1).toStdString();
      const std::string key = "4711      P" + posnr;
      if (!open) CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
      open = true;
      // Per level: sum collects the cost of the lines, flag notes that a material master supplied
      // a price. any notes that the position has lines at all.
      double sum[4] = {};
      bool flag[4] = {}, any = false;
      for (int n = 1; n <= kBomLines + 1; ++n) {
        sqlite3_bind_text(line, 1, posnr.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(line, 2, n);
        const bool found = sqlite3_step(line) == SQLITE_ROW;
        std::vector<uint8_t> data;
        if (found) {
          const auto* d = static_cast<const uint8_t*>(sqlite3_column_blob(line, 0));
          data.assign(d, d + sqlite3_column_bytes(line, 0));
        }
        // Reset whether or not a line was found, so that the statement can be bound for the next
        // number.
        sqlite3_reset(line);
        if (!found) break;
        any = true;
        // Kept unchanged to decide at the end of the loop whether the line has to be written.
        const std::vector<uint8_t> stored = data;
        // the line's project number as the position holds it
        std::copy(row.begin() + o.kommnr, row.begin() + o.kommnr + 11, data.begin() + o.lnKommNr);
        // Only lines of kind M are priced and summed. Another kind still takes over the position's
        // project number and is written if that changed it.
        if (data[size_t(o.lnArt)] == 'M') {
          const std::string konto = plainprice::Trim(plainprice::LStr(&data[size_t(o.lnKonto)]));
          sqlite3_bind_text(master, 1, konto.c_str(), int(konto.size()), SQLITE_TRANSIENT);
          const bool hasMaster = sqlite3_step(master) == SQLITE_ROW;
          // Without a master the line keeps its stored price, and that price still goes into the
          // sum; m then holds older bytes, which are not used.
          if (hasMaster) {
            const auto* d = static_cast<const uint8_t*>(sqlite3_column_blob(master, 0));
            m.assign(d, d + sqlite3_column_bytes(master, 0));
          }
          sqlite3_reset(master);
          const double v = hasMaster ? plainprice::MaterialCost(o, m) : 0;
          // The new price is written into the line first and then read back for the sum, so the
          // sum works with the value as the record holds it. Each line adds price * quantity *
          // factor; with the bench's quantity 1 and factor 1 that is the price itself.
          for (int l = 1; l <= kLevels; ++l) {
            if (hasMaster) {
              W6(&data[size_t(o.lnPreis[2][l])], v);
              flag[l] = true;
            }
            sum[l] += R6(&data[size_t(o.lnPreis[2][l])]) * R6(&data[size_t(o.lnMenge[l])]) *
                      R6(&data[size_t(o.lnFakt[l])]);
          }
        }
        // Once a line carries its master's cost and the position's project number, a further round
        // leaves its bytes equal and issues no update.
        if (data == stored) continue;
        sqlite3_bind_text(lineUpd, 1, posnr.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(lineUpd, 2, n);
        sqlite3_bind_blob(lineUpd, 3, data.data(), int(data.size()), SQLITE_STATIC);
        CheckSql(sqlite3_step(lineUpd), db, "update line");
        sqlite3_reset(lineUpd);
      }
      // The position's material costs are replaced only on levels where a master gave a price;
      // otherwise the stored value stays. The pricing below works on this row, so the sums must be
      // in it first.
      if (any)
        for (int l = 1; l <= kLevels; ++l)
          if (flag[l]) W6(&row[size_t(o.netto[2][l])], Fixed(2, sum[l]));
      for (int l = 1; l <= kLevels; ++l) plainprice::Price(o, head, row, l);
      // Unlike the lines, the position is written even if its bytes did not change.
      UpdatePosition(id, key, row);
      ++written;
      while (boundary < commits.size() && commits[boundary] < written) ++boundary;
      // Commits where the alignment paused. With commits of 50 and 100 the first commit follows
      // position 50; at position 51 the entry 50 is passed and 100 becomes the next boundary.
      if (boundary < commits.size() && commits[boundary] == written) {
        CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        open = false;
      }
      id = next;
    }
    // Commits the positions after the last recorded boundary, or the whole walk if there was none.
    if (open) CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    return written;
  }
  // The totals of every position, to compare with the engine's.
  double Totals() {
    // Adds three fields of each position, the same three that RunAlignmentBench reads from the
    // engine's records. The sum is taken before the reset, while the blob pointer is still valid.
    double s = 0;
    for (int id = 1; id != 0;) {
      sqlite3_bind_int(chain, 1, id);
      if (sqlite3_step(chain) != SQLITE_ROW) break;
      const int next = sqlite3_column_int(chain, 0);
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(chain, 1));
      s += plainprice::R6(p + o.gesamt) + plainprice::R6(p + o.netto[2][1]) + plainprice::R6(p + o.preis[1]);
      sqlite3_reset(chain);
      id = next;
    }
    return s;
  }
};

}  // namespace

// Builds the files, copies them to SQLite, lets both sides run alternately and compares what they
// wrote. A failed setup step returns false just as a failed comparison does; the measured ratio is
// printed but has no part in the result.
bool RunAlignmentBench(const QString& path, int positions) {
  std::vector<const servalo::dictionary::TTableDef*> tables;
  for (const auto* t : servalo::dictionary::DocumentTables()) tables.push_back(t);
  for (const auto* t : servalo::dictionary::CalculationTables()) tables.push_back(t);
  for (const auto* t : servalo::dictionary::MaterialTables()) tables.push_back(t);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(path.toStdString(), tables, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  auto head = OpenFile(path, "FKT_Table", "KZ_FKT_1.DAT");
  auto pos = OpenFile(path, "POS_Table", "KZ_LTP_1.DAT");
  auto pma = OpenFile(path, "PMA_Table", "KZ_PMA_1.DAT");
  auto mat = OpenFile(path, "MAT_Table", "KZ_MAT_1.DAT");
  // The materials have different prices, 11,40 to 13,40, entered as text with a decimal comma. The
  // lines below refer to them by the same names MAT1 to MAT3.
  for (int n = 1; n <= kBomLines; ++n) {
    mat->ClearBuffer();
    mat->SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("MAT%1").arg(n));
    mat->SetFieldValue(QStringLiteral("Einkauf"), QString::number(10 + n) + QStringLiteral(",40"));
    mat->SetFieldValue(QStringLiteral("KalkFaktor"), QStringLiteral("1,2"));
    if (mat->Insert() != 0) return std::fprintf(stderr, "material\n"), false;
  }
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), QStringLiteral("4711"));
  head->SetFieldValue(QStringLiteral("AUFEBENE"), QStringLiteral("1"));
  if (head->Insert() != 0) return std::fprintf(stderr, "head\n"), false;
  TKalkStueckliste stk;
  stk.SetTable(pma.get());
  int32_t previous = 0, first = 0;
  for (int i = 0; i < positions; ++i) {
    pos->ClearBuffer();
    pos->SetFieldValue(QStringLiteral("KOMMNR"), TForm_Controll::LeftJustify(QStringLiteral("4711"), 10));
    pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    pos->SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("X"));
    pos->SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(AlignNumber(i), 10));
    pos->SetFieldValue(QStringLiteral("LOSNR"), QStringLiteral("  "));
    pos->SetFieldValue(QStringLiteral("TITELNR"), QString(10, QLatin1Char(' ')));
    pos->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    pos->SetFieldValue(QStringLiteral("MENGE01"), QStringLiteral("1"));
    pos->SetFieldValue(QStringLiteral("VOR"), QString::number(previous));
    if (pos->Insert() != 0) return std::fprintf(stderr, "position\n"), false;
    const int32_t self = pos->Position();
    // The record's own address exists only after the insert, so it takes a second write to store
    // it.
    pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
    if (pos->Update() != 0) return false;
    if (first == 0) first = self;
    // The predecessor learns its successor only now. Reading it moves pos to that record, which is
    // why the new address was saved in self before.
    if (previous != 0) {
      pos->SetPosition(previous);
      if (pos->GetDirect() != 0) return false;
      pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      if (pos->Update() != 0) return false;
    }
    previous = self;
    stk.Clear();
    stk.KommNr = QStringLiteral("4711");
    stk.PosNr = AlignNumber(i);
    for (int n = 1; n <= kBomLines; ++n) {
      stk.Zeile(n).Art1 = QStringLiteral("M");
      stk.Zeile(n).Konto = QStringLiteral("MAT%1").arg(n);
      // Quantity and factor are multiplied into the line's cost, so both are set to 1 on each
      // level. The price is left to the alignment, which takes it from the material.
      for (int l = 1; l <= kLevels; ++l) stk.Zeile(n).Menge[l] = 1, stk.Zeile(n).Fakt[l] = 1;
    }
    if (stk.SaveBillOfMaterials() != 0) return std::fprintf(stderr, "%s\n", qPrintable(stk.LastError())), false;
  }
  // The head is read again by its key to receive the start of the chain. After the update its
  // buffer holds the finished record, which the SQLite copy below takes over.
  head->SetIndexNumber(0);
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), QStringLiteral("4711"));
  if (head->GetEqual() != 0) return std::fprintf(stderr, "head read\n"), false;
  head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(first));
  if (head->Update() != 0) return std::fprintf(stderr, "head update\n"), false;
  TAlignSqlite sql(path + QStringLiteral("plain-align.db"), *head, *pos, first, *pma, *mat);

  TPos_Kalk engine;
  TPriceAlignmentTables tt;
  tt.Head = head.get();
  tt.Position = pos.get();
  tt.Material = mat.get();
  tt.BillOfMaterials = pma.get();
  // Larger than a real run time, so the first round replaces it.
  double editor = 1e9, sqlite = 1e9;
  int aligned = 0, plain = 0, failed = 0;
  QStringList notes;
  std::vector<int> commits;
  for (int round = 0; round < 5; ++round) {
    // Each round has its own alignment over the same files, so later rounds work on records that
    // are already aligned.
    TPriceAlignment alignment(engine, tt, 0);
    commits.clear();
    // Notes how many positions were done at each pause, which gives the plain side its commit
    // points. A pause without progress adds nothing: pauses at 40, 40 and 80 give 40 and 80.
    alignment.OnPause = [&] {
      if (commits.empty() || commits.back() != alignment.Aligned) commits.push_back(alignment.Aligned);
    };
    auto t = Clock::now();
    aligned = alignment.Run();
    editor = std::min(editor, Seconds(t));
    // Added up over the rounds, so one failure in an early round still counts, while aligned and
    // plain keep the last round's number.
    failed += alignment.Failed;
    notes += alignment.Notes;
    t = Clock::now();
    // Must follow the alignment of the same round, because it commits at the points just recorded.
    plain = sql.Run(commits);
    sqlite = std::min(sqlite, Seconds(t));
  }

  double engineTotals = 0;
  {
    TChainWalker walk(*pos, first);
    while (walk.Next())
      engineTotals += plainprice::R6(pos->Buffer() + sql.o.gesamt) + plainprice::R6(pos->Buffer() + sql.o.netto[2][1]) +
                      plainprice::R6(pos->Buffer() + sql.o.preis[1]);
  }
  const double plainTotals = sql.Totals();
  // The allowed difference grows with the total: for 240,000 it is 0.24. Below a total of 1 it
  // stays at 0.000001, so that a total near zero does not demand exact equality.
  const bool same = std::abs(engineTotals - plainTotals) < 1e-6 * std::max(1.0, std::abs(engineTotals));
  const bool ok = aligned == positions && plain == positions && failed == 0 && same;
  std::printf("(a) price alignment: %d positions, %d bill-of-materials lines each, %d levels, %zu group commits, best of 5\n",
              positions, kBomLines, kLevels, commits.size());
  std::printf("    engine %.3f s, sqlite %.3f s, ratio %.2f (goal <= 2), all aligned: %s, same totals: %s (%.2f / %.2f)\n",
              editor, sqlite, editor / sqlite, aligned == positions && plain == positions && failed == 0 ? "yes" : "no",
              same ? "yes" : "no", engineTotals, plainTotals);
  // One note is enough to show the kind of trouble; repeated rounds could bring the same ones
  // again.
  if (!notes.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(notes.first()));
  return ok;
}
