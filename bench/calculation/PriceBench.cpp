// bench_calculation [positions] [rounds]: the price engine over a document of 2,000 positions
// (default): 40 % material, 30 % services with three bill-of-materials lines each, the rest
// devices, external work and wage types.
//   (a) RepriceDocument at levels 3, 2, 1 in one transaction;
//   (b) the editor's price alignment (TPriceAlignment): per position UpdateLevelsFromMaster
//       (refresh and store) for levels 1 to 3 in one walk (each master and each
//       bill-of-materials line read and written once), CalcPositionPrice for levels 1 to 3, then
//       the position's one update, the positions committed in groups.
// Each against plain SQLite doing the same: the 1498-byte records as blobs walked by their
// links, masters and lines by indexed selects, the six-byte reals decoded and written at the
// layouts' offsets, the same arithmetic (the same rounding), the same writes and transactions,
// WAL and synchronous=NORMAL as the engine runs; in (b) the plain side commits after the same
// positions the alignment's groups ended with, and neither side writes a line its refresh left
// as it was stored. Prints the best time of each side, the ratio
// and whether both sides computed the same totals.
//
// Where the files lie matters for (b): a position with a bill of materials writes two of the
// engine's files in its transaction, and the engine makes such a transaction atomic across them
// with synced commits, while the plain side keeps every table in one database and commits
// without a sync. Run it with TMPDIR on a memory file system to see the work apart from the
// disk's syncs.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../common/BenchFiles.h"
#include "PlainPricing.h"
#include "BTRVIParams.h"
#include "DecimalRounding.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Kalk.h"
#include "LongTextStore.h"
#include "PriceAlignment.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "VAccessFieldBuffer.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::Seconds;

// Being noreturn, it lets callers go on without an error path. The number need not be a table
// status: Put passes -2, EngineAlign -3 for a note, and main passes a position count that did not
// match.
[[noreturn]] void Fail(const char* what, int status) {
  std::fprintf(stderr, "%s: Status %d\n", what, status);
  std::exit(1);
}

using plainprice::Fixed;
using plainprice::LStr;
using plainprice::R6;
using plainprice::Round2;
using plainprice::TOffsets;
using plainprice::Trim;
using plainprice::W6;

// ---- the document and the masters, made once through the engine ----

struct TData {
  // Ends with a slash, because file names are appended to it directly.
  QString Dir;
  // These tables stay open for the whole run and are shared by Build, the copy to SQLite and the
  // engine's runs. Each has one current record and one current index, so code that reads through
  // them selects both itself and cannot rely on where an earlier step left off.
  std::unique_ptr<TVAccess> Head, Pos, Mat, Lei, Ger, Frm, Lha, Pma;
  // The record position of the first document position, where the walks on both sides begin; 0
  // would mean an empty chain.
  int32_t First = 0;
};

// Fills the record buffer only; the caller stores it with Insert or Update. A field that is
// refused ends the run, so a misspelt name cannot quietly leave a value out of the measurement.
void Put(TVAccess& a, const std::vector<std::pair<const char*, QString>>& fields) {
  for (const auto& [n, v] : fields)
    if (!a.SetFieldValue(QString::fromLatin1(n), v)) Fail(n, -2);
}

// Writes the masters, the head and then the positions with their lines, in one transaction. The
// head is updated a second time at the end, because the first position's record position is known
// only after its insert.
void Build(TData& d, int positions) {
  using bench::OpenView;
  const QString& dir = d.Dir;
  d.Head = OpenView(dir, "FKT_Table", "KZ_FKT_1.DAT");
  d.Pos = OpenView(dir, "POS_Table", "KZ_LTP_1.DAT");
  d.Mat = OpenView(dir, "MAT_Table", "KZ_MAT_1.DAT");
  d.Lei = OpenView(dir, "LEI_Table", "KZ_LEI_1.DAT");
  d.Ger = OpenView(dir, "GER_Table", "KZ_GER_1.DAT");
  d.Frm = OpenView(dir, "FRM_Table", "KZ_FRM_1.DAT");
  d.Lha = OpenView(dir, "LHA_Table", "KZ_LHA_1.DAT");
  d.Pma = OpenView(dir, "PMA_Table", "KZ_PMA_1.DAT");
  TLongTextStore::BeginTransaction();
  // The accounts M1 to M200 cover what the positions ask for with 1 + i % 200. Values are set as
  // text with a decimal comma; the purchase prices run from 10,37 to 26,37 and repeat after 17
  // materials.
  for (int i = 1; i <= 200; ++i) {
    d.Mat->ClearBuffer();
    Put(*d.Mat, {{"M_Konto", QStringLiteral("M%1").arg(i)}, {"Einkauf", QString::number(10 + i % 17) + QStringLiteral(",37")},
                 {"Zus_Faktor1", QStringLiteral("1,05")}, {"Zus_Faktor2", QStringLiteral("1")},
                 {"Zus_Faktor3", QStringLiteral("1")}, {"Zus_Faktor4", QStringLiteral("1")},
                 {"M_GemKosten", QStringLiteral("3")}, {"KalkFaktor", QStringLiteral("1,2")},
                 {"Preiseinheit", QStringLiteral("1")}});
    if (int s = d.Mat->Insert()) Fail("material", s);
  }
  // Twenty accounts of each further kind, matching the 1 + i % 20 of the positions and the 1 + (i
  // + n) % 20 of their lines, so lookups find a master.
  for (int i = 1; i <= 20; ++i) {
    d.Ger->ClearBuffer();
    Put(*d.Ger, {{"G_Konto", QStringLiteral("G%1").arg(i)}, {"StdSatz", QString::number(40 + i)}});
    if (int s = d.Ger->Insert()) Fail("device", s);
    d.Frm->ClearBuffer();
    Put(*d.Frm, {{"F_Konto", QStringLiteral("F%1").arg(i)}, {"Preis", QString::number(100 + i) + QStringLiteral(",5")}});
    if (int s = d.Frm->Insert()) Fail("external work", s);
    d.Lha->ClearBuffer();
    Put(*d.Lha, {{"Konto", QStringLiteral("L%1").arg(i)}, {"Gesamt", QString::number(38 + i)}});
    if (int s = d.Lha->Insert()) Fail("wage type", s);
    d.Lei->ClearBuffer();
    Put(*d.Lei, {{"L_Konto", QStringLiteral("S%1").arg(i)}, {"Netto2", QStringLiteral("3")}, {"Netto3", QStringLiteral("4")}});
    if (int s = d.Lei->Insert()) Fail("service", s);
  }
  d.Head->ClearBuffer();
  // Only two multipliers are set. Those left at zero are treated as 1 by the plain pricing.
  Put(*d.Head, {{"KENNZ", QStringLiteral("A")}, {"KEY", ProjectKey(QStringLiteral("1001"))},
                {"GEMKOSTEN", QStringLiteral("12")}, {"GEMKOSTENDM", QStringLiteral("1,5")},
                {"ANGEBLOHN1", QStringLiteral("48")}, {"ANGEBLOHN2", QStringLiteral("50")},
                {"ANGEBLOHN3", QStringLiteral("52")}, {"MULTIPL21", QStringLiteral("1,1")},
                {"MULTIPL12", QStringLiteral("1,05")}});
  if (int s = d.Head->Insert()) Fail("head", s);

  // The record position of the position inserted before; 0 marks the first one, which then has no
  // predecessor in VOR.
  int32_t previous = 0;
  for (int i = 0; i < positions; ++i) {
    const int share = i % 10;
    // Out of ten positions, shares 0 to 3 become M, 4 to 6 S, and 7, 8 and 9 become G, F and L:
    // the position with i = 17 has share 7 and is a G.
    const char kind = share < 4 ? 'M' : share < 7 ? 'S' : "GFL"[share - 7];
    const QString number = QString::number(i + 1);
    d.Pos->ClearBuffer();
    // A title takes a hundred positions, so i = 250 falls under title 3 with position number 251.
    // The bill-of-materials lines below repeat these key parts, and the refresh finds them by
    // these values.
    SetChainKey(*d.Pos, QStringLiteral("1001"), QStringLiteral("1"), QString::number(1 + i / 100), number);
    QString account = kind == 'S' ? QStringLiteral("S%1").arg(1 + i % 20)
                      : kind == 'M' ? QStringLiteral("M%1").arg(1 + i % 200)
                                    : QStringLiteral("%1%2").arg(QLatin1Char(kind)).arg(1 + i % 20);
    Put(*d.Pos, {{"KZ", QStringLiteral("P")}, {"KENNUNG", QString(QLatin1Char(kind))}, {"POS_KONTO", account},
                 {"VOR", QString::number(previous)}, {"NACHTRAG", QStringLiteral("False")},
                 {"EM", kind == 'M' ? QStringLiteral("m") : QStringLiteral("Stk")},
                 {"MENGE01", QString::number(1 + i % 7) + QStringLiteral(",25")}});
    for (int l = 1; l <= 3; ++l) {
      const QString n = QString::number(l);
      // The temporary strings behind qPrintable live until the end of the full expression, which
      // includes the call of Put. Storing these pointers in a variable first would leave them
      // dangling.
      Put(*d.Pos, {{qPrintable(QStringLiteral("KALKON") + n), QStringLiteral("True")},
                   {qPrintable(QStringLiteral("STDLOHN") + n), QStringLiteral("48")},
                   {qPrintable(QStringLiteral("ZEIT1") + n), QStringLiteral("15")}});
      for (int t = 1; t <= 5; ++t)
        Put(*d.Pos, {{qPrintable(QStringLiteral("FAKTOR%1%2").arg(t).arg(l)), QStringLiteral("1,15")}});
    }
    if (int s = d.Pos->Insert()) Fail("position", s);
    // The record position exists only after the insert, so the record's reference to itself needs
    // a second write.
    const int32_t p = d.Pos->Position();
    d.Pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(p));
    if (int s = d.Pos->Update()) Fail("position", s);
    if (previous) {
      // The predecessor can be linked only now that its successor has a position. Reading it
      // replaces the current record, which is why p was saved and SELBST stored first.
      d.Pos->SetPosition(previous);
      if (int s = d.Pos->GetDirect()) Fail("previous", s);
      d.Pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(p));
      if (int s = d.Pos->Update()) Fail("previous", s);
    } else {
      d.First = p;
    }
    previous = p;
    if (kind == 'S') {
      // Three lines with the kinds M, L and F, numbered from 1 without a gap, as the plain refresh
      // stops at the first number it does not find. For i = 4 the accounts are M6, L7 and F8.
      for (int n = 1; n <= 3; ++n) {
        d.Pma->ClearBuffer();
        const char art = "MLF"[n - 1];
        Put(*d.Pma, {{"KommNr", TForm_Controll::LeftJustify(QStringLiteral("1001"), 10)},
                     {"Losnr", TForm_Controll::LeftJustify(QStringLiteral("1"), 2)},
                     {"Titel", TForm_Controll::JustifyKey(QString::number(1 + i / 100), 10)},
                     {"PosNR", TForm_Controll::JustifyKey(number, 10)}, {"Naechst", QString::number(n)},
                     {"Art1", QString(QLatin1Char(art))},
                     {"Konto", QStringLiteral("%1%2").arg(QLatin1Char(art)).arg(1 + (i + n) % 20)}});
        // The quantity 45 on the wage line serves as the weight of its rate in the refresh; the
        // other two lines have quantity 2.
        for (int l = 1; l <= 3; ++l)
          Put(*d.Pma, {{qPrintable(QStringLiteral("Menge%1").arg(l)), art == 'L' ? QStringLiteral("45") : QStringLiteral("2")},
                       {qPrintable(QStringLiteral("Fakt%1").arg(l)), QStringLiteral("1")}});
        if (int s = d.Pma->Insert()) Fail("line", s);
      }
    }
  }
  // Reads the head back by its key to enter the start of the chain. Its buffer then still holds
  // this record when the SQLite side copies it.
  d.Head->SetIndexNumber(6);
  d.Head->ClearBuffer();
  d.Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  if (int s = d.Head->GetEqual()) Fail("head", s);
  d.Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(d.First));
  if (int s = d.Head->Update()) Fail("head", s);
  if (int s = TLongTextStore::EndTransaction()) Fail("commit", s);
}

// ---- the plain SQLite side ----

struct TSqlSide {
  sqlite3* db = nullptr;
  // Prepared once at the end of the constructor and reset after use, so the measured loops spend
  // no time on parsing SQL.
  sqlite3_stmt *getPos = nullptr, *putPos = nullptr, *getMaster = nullptr, *getLines = nullptr, *putLine = nullptr;
  TOffsets o;
  // A copy of the head record taken during construction. Pricing reads overheads, multipliers and
  // wages from it without a query, and later changes to the engine's head do not reach it.
  std::vector<uint8_t> head;
  int32_t first = 0;

  void Prepare(const char* sql, sqlite3_stmt** s) { CheckSql(sqlite3_prepare_v2(db, sql, -1, s, nullptr), db, sql); }
  void Exec(const char* sql) { CheckSql(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

  // The same records as the engine's files, copied byte for byte (positions keep their ids).
  TSqlSide(const QString& path, TData& d) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    // The masters of five engine tables share one table, told apart by the kind letter in the
    // primary key. The unique index on the lines covers the five columns of the line select, so a
    // line is found by one index search.
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
         "CREATE TABLE pos(id INTEGER PRIMARY KEY, data BLOB);"
         "CREATE TABLE master(kind TEXT, konto TEXT, data BLOB, PRIMARY KEY(kind, konto));"
         "CREATE TABLE line(id INTEGER PRIMARY KEY, kommnr TEXT, losnr TEXT, titel TEXT, posnr TEXT, naechst INTEGER,"
         " data BLOB);"
         "CREATE UNIQUE INDEX line_key ON line(kommnr, losnr, titel, posnr, naechst);");
    sqlite3_stmt* ins = nullptr;
    Exec("BEGIN");
    Prepare("INSERT INTO pos VALUES(?1, ?2)", &ins);
    // The rows keep the engine's record positions as ids, so the NAECHST links inside the copied
    // records work as row ids without conversion.
    TChainWalker walk(*d.Pos, d.First);
    while (walk.Next()) {
      sqlite3_bind_int(ins, 1, walk.Position());
      // The walker reuses the table's buffer for the next record, so SQLite is told to take its
      // own copy.
      sqlite3_bind_blob(ins, 2, d.Pos->Buffer(), d.Pos->RecordLength(), SQLITE_TRANSIENT);
      CheckSql(sqlite3_step(ins), db, "insert pos");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Prepare("INSERT INTO master VALUES(?1, ?2, ?3)", &ins);
    for (auto [kind, a, key] : {std::tuple{"M", d.Mat.get(), "M_Konto"}, std::tuple{"G", d.Ger.get(), "G_Konto"},
                                std::tuple{"F", d.Frm.get(), "F_Konto"}, std::tuple{"L", d.Lha.get(), "Konto"},
                                std::tuple{"S", d.Lei.get(), "L_Konto"}}) {
      a->SetIndexNumber(0);
      // A status other than 0 ends the loop, which includes running past the last record.
      for (int s = a->GetFirst(); s == 0; s = a->GetNext()) {
        // Keys are stored without padding, because Refresh trims the account taken from a record
        // before it searches.
        const QByteArray k = a->FieldValue(QString::fromLatin1(key)).trimmed().toLatin1();
        sqlite3_bind_text(ins, 1, kind, -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(ins, 3, a->Buffer(), a->RecordLength(), SQLITE_TRANSIENT);
        CheckSql(sqlite3_step(ins), db, "insert master");
        sqlite3_reset(ins);
      }
    }
    sqlite3_finalize(ins);
    Prepare("INSERT INTO line(kommnr, losnr, titel, posnr, naechst, data) VALUES(?1, ?2, ?3, ?4, ?5, ?6)", &ins);
    d.Pma->SetIndexNumber(0);
    for (int s = d.Pma->GetFirst(); s == 0; s = d.Pma->GetNext()) {
      // Counts the parameter slots: the four text parts of the key fill 1 to 4, the line number
      // and the record follow in 5 and 6.
      int i = 1;
      for (const char* f : {"KommNr", "Losnr", "Titel", "PosNR"}) {
        const QByteArray v = d.Pma->FieldValue(QString::fromLatin1(f)).trimmed().toLatin1();
        sqlite3_bind_text(ins, i++, v.constData(), int(v.size()), SQLITE_TRANSIENT);
      }
      sqlite3_bind_int(ins, 5, d.Pma->FieldValue(QStringLiteral("Naechst")).toInt());
      sqlite3_bind_blob(ins, 6, d.Pma->Buffer(), d.Pma->RecordLength(), SQLITE_TRANSIENT);
      CheckSql(sqlite3_step(ins), db, "insert line");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Exec("COMMIT");
    // Needs the project's head still in the buffer, as Build left it; another read on that table
    // in between would copy the wrong record.
    head.assign(d.Head->Buffer(), d.Head->Buffer() + d.Head->RecordLength());
    first = d.First;
    Prepare("SELECT data FROM pos WHERE id = ?1", &getPos);
    Prepare("UPDATE pos SET data = ?2 WHERE id = ?1", &putPos);
    Prepare("SELECT data FROM master WHERE kind = ?1 AND konto = ?2", &getMaster);
    Prepare("SELECT id, data FROM line WHERE kommnr = ?1 AND losnr = ?2 AND titel = ?3 AND posnr = ?4 AND naechst = ?5",
            &getLines);
    Prepare("UPDATE line SET data = ?2 WHERE id = ?1", &putLine);
  }

  // Copies the blob before the reset, which ends the life of SQLite's pointer. When the id does
  // not exist it returns false and rec keeps its former contents.
  bool ReadPos(int32_t id, std::vector<uint8_t>& rec) {
    sqlite3_bind_int(getPos, 1, id);
    const bool found = sqlite3_step(getPos) == SQLITE_ROW;
    if (found) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(getPos, 0));
      rec.assign(p, p + sqlite3_column_bytes(getPos, 0));
    }
    sqlite3_reset(getPos);
    return found;
  }
  void WritePos(int32_t id, const std::vector<uint8_t>& rec) {
    sqlite3_bind_int(putPos, 1, id);
    // The record need not be copied: the step that uses it finishes before the caller can change
    // it, and the next call binds afresh before stepping.
    sqlite3_bind_blob(putPos, 2, rec.data(), int(rec.size()), SQLITE_STATIC);
    CheckSql(sqlite3_step(putPos), db, "update pos");
    sqlite3_reset(putPos);
  }
  // Looks up one master by kind letter and trimmed account. A miss returns false and leaves rec as
  // it was, so callers must test the result before they read from it.
  bool Master(const char* kind, const std::string& konto, std::vector<uint8_t>& rec) {
    sqlite3_bind_text(getMaster, 1, kind, -1, SQLITE_STATIC);
    sqlite3_bind_text(getMaster, 2, konto.data(), int(konto.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(getMaster) == SQLITE_ROW;
    if (found) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(getMaster, 0));
      rec.assign(p, p + sqlite3_column_bytes(getMaster, 0));
    }
    sqlite3_reset(getMaster);
    return found;
  }

  double MaterialCost(std::vector<uint8_t>& m) { return plainprice::MaterialCost(o, m); }
  void Price(std::vector<uint8_t>& p, int l) { plainprice::Price(o, head, p, l); }

  // (a)
  int Reprice() {
    Exec("BEGIN");
    std::vector<uint8_t> rec;
    // The project number of the head, trimmed for the comparison with the positions, whose text
    // may be padded differently.
    const std::string key = Trim(LStr(head.data() + o.hKey));
    int count = 0;
    // Positions already visited, so that a link leading back into the chain ends the walk instead
    // of looping. The search is linear: 2,000 positions take about two million comparisons per
    // pass.
    std::vector<int32_t> met;
    for (int32_t at = first; at != 0;) {
      if (std::find(met.begin(), met.end(), at) != met.end() || !ReadPos(at, rec)) break;
      met.push_back(at);
      // A link that leads to another project's position ends the walk as well.
      if (Trim(LStr(&rec[o.kommnr])) != key) break;
      int32_t next;
      // Copied bytewise because the link may lie at an address not aligned for an int32_t.
      std::memcpy(&next, &rec[o.naechst], 4);
      if (rec[o.kz] == 'P') {
        // Level 1 comes last, so EPREIS and GESAMT end with its values. Records of a kind other
        // than 'P' are passed over unchanged and not counted.
        for (int l : {3, 2, 1}) Price(rec, l);
        WritePos(at, rec);
        ++count;
      }
      at = next;
    }
    Exec("COMMIT");
    return count;
  }

  // (b): the refresh of a position's three levels, as the engine does it: its master record
  // read once, its bill-of-materials lines read once, each line's master read once and the
  // line written once with all three levels; the position is written after its pricing.
  void Refresh(std::vector<uint8_t>& p) {
    const char kind = char(p[o.kennung]);
    const std::string account = Trim(LStr(&p[o.konto]));
    // Working copy of a master record. MaterialCost may put defaults and the computed price into
    // it, and these are not written back to the master table.
    std::vector<uint8_t> m;
    // These four kinds take their value from one master and return. If the master is missing, the
    // position keeps the values it had.
    switch (kind) {
      case 'M':
        if (Master("M", account, m)) {
          // The cost does not depend on the level, so it is computed once and written three times.
          const double v = MaterialCost(m);
          for (int l = 1; l <= 3; ++l) W6(&p[o.netto[2][l]], v);
        }
        return;
      case 'G':
        if (Master("G", account, m))
          for (int l = 1; l <= 3; ++l) W6(&p[o.netto[4][l]], Fixed(2, R6(&m[o.gStdSatz])));
        return;
      case 'F':
        if (Master("F", account, m))
          for (int l = 1; l <= 3; ++l) W6(&p[o.netto[3][l]], R6(&m[o.fPreis]));
        return;
      case 'L':
        if (Master("L", account, m))
          for (int l = 1; l <= 3; ++l) W6(&p[o.stdlohn[l]], R6(&m[o.lGesamt]));
        return;
      default: break;
    }
    // Indexed by level, then cost type, both from 1. The flags record which totals rest on at
    // least one master that was found.
    double sum[4][6] = {};
    bool flag[4][6] = {}, wage = false, any = false;
    double timeSum[4] = {}, wageSum[4] = {};
    const std::string kommnr = Trim(LStr(&p[o.kommnr])), losnr = Trim(LStr(&p[o.losnr])),
                      titel = Trim(LStr(&p[o.titelnr])), posnr = Trim(LStr(&p[o.posnr]));
    std::vector<uint8_t> line, storedLine;
    // Lines are asked for by number until one is missing, so a gap in the numbering would hide the
    // lines behind it.
    for (int nr = 1;; ++nr) {
      sqlite3_bind_text(getLines, 1, kommnr.data(), int(kommnr.size()), SQLITE_STATIC);
      sqlite3_bind_text(getLines, 2, losnr.data(), int(losnr.size()), SQLITE_STATIC);
      sqlite3_bind_text(getLines, 3, titel.data(), int(titel.size()), SQLITE_STATIC);
      sqlite3_bind_text(getLines, 4, posnr.data(), int(posnr.size()), SQLITE_STATIC);
      sqlite3_bind_int(getLines, 5, nr);
      if (sqlite3_step(getLines) != SQLITE_ROW) {
        sqlite3_reset(getLines);
        break;
      }
      const int64_t lineId = sqlite3_column_int64(getLines, 0);
      const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(getLines, 1));
      line.assign(b, b + sqlite3_column_bytes(getLines, 1));
      sqlite3_reset(getLines);
      // Kept to tell, after the line has been priced, whether it needs a write.
      storedLine = line;
      // the line's project number as the position holds it, as the engine's refresh sets it
      std::copy(p.begin() + o.kommnr, p.begin() + o.kommnr + 11, line.begin() + o.lnKommNr);
      any = true;
      const char art = char(line[o.lnArt]);
      const std::string konto = Trim(LStr(&line[o.lnKonto]));
      // A cost type priced alike on every level (when its master was found), summed per level.
      auto priceAndSum = [&](int t, bool found, double v) {
        for (int l = 1; l <= 3; ++l) {
          // Without its master a line keeps its stored price, which still goes into the sum. The
          // flag is not set then, but one line of the same type whose master was found is enough
          // to bring the whole sum into the position.
          if (found) {
            W6(&line[o.lnPreis[t][l]], v);
            flag[l][t] = true;
          }
          sum[l][t] += R6(&line[o.lnPreis[t][l]]) * R6(&line[o.lnMenge[l]]) * R6(&line[o.lnFakt[l]]);
        }
      };
      if (art == 'M') {
        const bool found = Master("M", konto, m);
        priceAndSum(2, found, found ? MaterialCost(m) : 0);
      } else if (art == 'F') {
        const bool found = Master("F", konto, m);
        priceAndSum(3, found, found ? R6(&m[o.fPreis]) : 0);
      } else if (art == 'G') {
        const bool found = Master("G", konto, m);
        priceAndSum(4, found, found ? Fixed(2, R6(&m[o.gStdSatz])) : 0);
      } else if (art == 'L') {
        // Unlike the other kinds, a wage line without its master is left out completely, both from
        // the sums and from the decision to set a wage.
        if (Master("L", konto, m)) {
          wage = true;
          for (int l = 1; l <= 3; ++l) {
            W6(&line[o.lnPreis[1][l]], R6(&m[o.lGesamt]));
            const double menge = R6(&line[o.lnMenge[l]]);
            timeSum[l] += menge;
            wageSum[l] += menge * R6(&line[o.lnPreis[1][l]]);
          }
        }
      }
      // as the engine's refresh, a line left as it was stored is not written
      if (line == storedLine) continue;
      // Reached only by a changed line. The masters stay the same between rounds, so once the
      // first alignment has stored its prices, later rounds come to identical bytes and skip this
      // update.
      sqlite3_bind_int64(putLine, 1, lineId);
      sqlite3_bind_blob(putLine, 2, line.data(), int(line.size()), SQLITE_STATIC);
      CheckSql(sqlite3_step(putLine), db, "update line");
      sqlite3_reset(putLine);
    }
    if (any) {
      for (int l = 1; l <= 3; ++l) {
        if (wage) {
          // The average wage weighted by quantity: 45 at 40 and 15 at 60 give (1800 + 900) / 60 =
          // 45. With a quantity sum of 0 the head's rate for the level stands in and avoids the
          // division by zero.
          double rate = timeSum[l] != 0 ? wageSum[l] / timeSum[l] : R6(head.data() + o.hAngeb[l]);
          // With the switch off, the head's rate replaces the average in any case.
          if (!BTRVI::StlPreisInPos) rate = R6(head.data() + o.hAngeb[l]);
          W6(&p[o.stdlohn[l]], rate);
        }
        // Starts at cost type 2 because type 1 is derived later by Price from the wage just
        // written. Types without a flag keep the position's stored net cost.
        for (int t = 2; t <= 5; ++t)
          if (flag[l][t]) W6(&p[o.netto[t][l]], Fixed(2, sum[l][t]));
      }
    } else if (kind != 'X' && Master("S", account, m)) {
      // Reached only when the position has no lines: the service record's own net costs then apply
      // to the three levels alike. The services Build creates have three lines each, so they do
      // not come this way.
      for (int t = 2; t <= 5; ++t) {
        const double v = R6(&m[o.sNetto[t]]);
        for (int l = 1; l <= 3; ++l) W6(&p[o.netto[t][l]], v);
      }
    }
  }

  // The positions committed in groups, at the counts the engine's alignment committed at.
  [[gnu::noinline]] int Align(const std::vector<int>& commits) {
    std::vector<uint8_t> rec;
    int count = 0;
    // Index of the next commit point. It only moves forward, which requires the counts in
    // ascending order.
    size_t boundary = 0;
    bool open = false;
    std::vector<int32_t> met;
    for (int32_t at = first; at != 0;) {
      if (std::find(met.begin(), met.end(), at) != met.end() || !ReadPos(at, rec)) break;
      met.push_back(at);
      int32_t next;
      std::memcpy(&next, &rec[o.naechst], 4);
      if (rec[o.kz] == 'P') {
        // The transaction opens with the first position of a group, so no empty one is left behind
        // when the chain ends exactly at a commit point.
        if (!open) Exec("BEGIN");
        open = true;
        // The refresh must come first, since Price reads the net costs and wages it writes. Level
        // 3 is priced last here, so EPREIS and GESAMT hold its values, unlike after Reprice.
        Refresh(rec);
        for (int l = 1; l <= 3; ++l) Price(rec, l);
        WritePos(at, rec);
        ++count;
        while (boundary < commits.size() && commits[boundary] < count) ++boundary;
        // With commit points 30 and 50 the transaction closes after the 30th and the 50th priced
        // position.
        if (boundary < commits.size() && commits[boundary] == count) {
          Exec("COMMIT");
          open = false;
        }
      }
      at = next;
    }
    // Stores a last group that did not end on a commit point.
    if (open) Exec("COMMIT");
    return count;
  }

  // Adds the total and the three level prices of the stored positions, the same four fields as
  // EngineTotals. There is no check for repeated positions, so the chain must end with link 0 or a
  // missing record.
  double SumTotals() {
    std::vector<uint8_t> rec;
    double s = 0;
    for (int32_t at = first; at != 0 && ReadPos(at, rec);) {
      s += R6(&rec[o.gesamt]) + R6(&rec[o.preis[1]]) + R6(&rec[o.preis[2]]) + R6(&rec[o.preis[3]]);
      std::memcpy(&at, &rec[o.naechst], 4);
    }
    return s;
  }
};

// Reads through one field buffer tied to the position table, so its values follow the walker from
// record to record.
double EngineTotals(TData& d) {
  double s = 0;
  TChainWalker walk(*d.Pos, d.First);
  TVAccessFieldBuffer p(*d.Pos);
  while (walk.Next())
    s += p.FieldDouble(QStringLiteral("GESAMT")) + p.FieldDouble(QStringLiteral("PREIS1")) +
         p.FieldDouble(QStringLiteral("PREIS2")) + p.FieldDouble(QStringLiteral("PREIS3"));
  return s;
}

// (b) on the engine: the editor's price alignment itself. Commits is filled with the number of
// positions committed after each of its commits, for the plain side to commit at the same places.
int EngineAlign(TData& d, TPos_Kalk& engine, std::vector<int>& commits) {
  // Holds plain pointers to the tables owned by d, which must outlive the alignment.
  TPriceAlignmentTables t;
  t.Head = d.Head.get();
  t.Position = d.Pos.get();
  t.Material = d.Mat.get();
  t.Service = d.Lei.get();
  t.Device = d.Ger.get();
  t.ExternalWork = d.Frm.get();
  t.WageType = d.Lha.get();
  t.BillOfMaterials = d.Pma.get();
  // Reads the head again by its key, so the alignment starts with the right record however the
  // repricing left this table.
  d.Head->SetIndexNumber(6);
  d.Head->ClearBuffer();
  d.Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  if (int s = d.Head->GetEqual()) Fail("head", s);
  TPriceAlignment alignment(engine, t, 0);
  commits.clear();
  // A pause with an unchanged count is not recorded again, which keeps empty groups out of the
  // list.
  alignment.OnPause = [&] {
    if (commits.empty() || commits.back() != alignment.Aligned) commits.push_back(alignment.Aligned);
  };
  const int count = alignment.Run();
  // Adds the end of the last group when no pause reported it, so the plain side also finishes on a
  // commit point.
  if (commits.empty() || commits.back() != count) commits.push_back(count);
  // A failure or a note stops the benchmark, as the time of an incomplete alignment could not be
  // compared.
  if (alignment.Failed) Fail("alignment", alignment.Failed);
  if (!alignment.Notes.isEmpty()) Fail(qPrintable(alignment.Notes.front()), -3);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Ten positions are the smallest number in which each of the five kinds occurs.
  const int positions = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // Set before either side runs: the plain refresh then uses the average wage of the lines instead
  // of the head's rate.
  BTRVI::StlPreisInPos = true;
  QTemporaryDir dir;
  // Declared after the temporary directory, so on a normal return it is destroyed first and its
  // tables are released before the directory is removed.
  TData d;
  d.Dir = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.path().toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Build(d, positions);
  // The copy has to be made before the first round, so that both sides start from the same
  // records.
  TSqlSide sql(d.Dir + QStringLiteral("plain.db"), d);
  TPos_Kalk engine;

  double bestEngineA = 1e9, bestSqlA = 1e9, bestEngineB = 1e9, bestSqlB = 1e9;
  int countA = 0, countB = 0;
  std::vector<int> commits;
  // A round works on what the one before it stored. Both sides go through the same steps in the
  // same order, repricing and then alignment, so their data stay comparable.
  for (int r = 0; r < rounds; ++r) {
    auto t = Clock::now();
    const TPos_Kalk::TRepriceResult result = engine.RepriceDocument(*d.Head, *d.Pos, {3, 2, 1});
    bestEngineA = std::min(bestEngineA, Seconds(t));
    if (result.Status) Fail("reprice", result.Status);
    t = Clock::now();
    countA = sql.Reprice();
    bestSqlA = std::min(bestSqlA, Seconds(t));
    // Different counts would mean that the two sides did not do the same work; the number printed
    // as status is then the plain side's count.
    if (countA != result.Count) Fail("reprice count", countA);

    t = Clock::now();
    const int n = EngineAlign(d, engine, commits);
    bestEngineB = std::min(bestEngineB, Seconds(t));
    t = Clock::now();
    // Has to follow the engine's alignment, which supplies the commit points.
    countB = sql.Align(commits);
    bestSqlB = std::min(bestSqlB, Seconds(t));
    if (countB != n) Fail("alignment count", countB);
  }
  const double engineSum = EngineTotals(d), sqlSum = sql.SumTotals();
  // The tolerance grows with the sum: for 500,000 a difference below 0.5 passes, while sums under
  // 1 are measured against 1.
  const bool agree = std::fabs(engineSum - sqlSum) < 1e-6 * std::max(1.0, std::fabs(engineSum));
  std::printf("Preise über %d Positionen, beste von %d Läufen\n", positions, rounds);
  std::printf("  (a) RepriceDocument, Ebenen 3, 2, 1, eine Transaktion: Engine %.1f ms, SQLite %.1f ms, Verhältnis %.2f (Ziel <= 3)\n",
              bestEngineA * 1000, bestSqlA * 1000, bestEngineA / bestSqlA);
  std::printf("  (b) Preisabgleich, Positionen in %zu Gruppen-Commits: Engine %.1f ms, SQLite %.1f ms, Verhältnis %.2f (Ziel <= 2)\n",
              commits.size(), bestEngineB * 1000, bestSqlB * 1000, bestEngineB / bestSqlB);
  std::printf("  Summen gleich: %s (%.2f / %.2f)\n", agree ? "ja" : "NEIN", engineSum, sqlSum);
  // The exit code reports only whether the sums agree; a missed time goal shows in the printed
  // ratio but does not fail the run.
  return agree ? 0 : 1;
}
