// bench_documenttotals [positions] [rounds]: a document of 2,000 positions (default; about 50
// pages) closed by a subtotal without range. Our side: the subtotal band's CalcSubtotal (the
// walk from the first element to the subtotal through the band's own chain view, shown in its
// sum field) and the grand-total band's SumOrderValue (the walk of the down-payment dialog).
// The other side: plain SQLite holding the same 1498-byte records by id, walked along NAECHST
// with one prepared select per step, decoding the same six fields (kind, sub-kind, print
// status, supplement mark, total, next) and adding by the same rule. Prints the best time of
// each side over the rounds and the ratios (goal <= 3).

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../common/BenchFiles.h"
#include "../document/DocumentBench.h"
#include "DefaultForms.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRGSumBand.h"
#include "ZRLabel.h"
#include "ZRZwischenSumBand.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::Fail;
using bench::Seconds;

// The walk by hand over plain SQLite.
struct TPlainSide {
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  // The offsets are looked up once, when the object is built, so the timed walk only indexes into
  // the raw record.
  int kz = bench::PositionOffset("KZ"), kennung = bench::PositionOffset("KENNUNG");
  int statDr = bench::PositionOffset("STATDR"), nachtrag = bench::PositionOffset("NACHTRAG");
  int gesamt = bench::PositionOffset("GESAMT"), naechst = bench::PositionOffset("NAECHST");

  explicit TPlainSide(const QString& path) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                              "CREATE TABLE recs(id INTEGER PRIMARY KEY, data BLOB NOT NULL);",
                          nullptr, nullptr, nullptr),
             db, "schema");
    // This one statement serves every step of every Walk, which rebinds the id and resets it each
    // time, so no SQL is parsed inside the timed loops.
    CheckSql(sqlite3_prepare_v2(db, "SELECT data FROM recs WHERE id=?1", -1, &select, nullptr), db, "prepare");
  }
  // Copies the chain starting at first out of the engine's view, using each record's own position
  // as the row id. That is what lets Walk follow the NAECHST values unchanged.
  void Fill(TVAccess& view, int32_t first) {
    sqlite3_stmt* insert = nullptr;
    CheckSql(sqlite3_prepare_v2(db, "INSERT INTO recs VALUES(?1, ?2)", -1, &insert, nullptr), db, "prepare insert");
    // One transaction around the whole chain avoids a commit for each row.
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    TChainWalker walk(view, first);
    while (walk.Next()) {
      sqlite3_bind_int(insert, 1, walk.Position());
      // The walker reuses the view's buffer for the next record, so SQLite is told to take its own
      // copy of the bytes.
      sqlite3_bind_blob(insert, 2, view.Buffer(), view.DataLength(), SQLITE_TRANSIENT);
      CheckSql(sqlite3_step(insert), db, "insert");
      sqlite3_reset(insert);
    }
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_finalize(insert);
  }
  // rounded: the order value's rule (each total in cents); else the subtotal's.
  double Walk(int32_t first, int32_t stop, bool rounded) {
    double sum = 0;
    // The walk ends at the chain's terminating 0 or in front of stop, whose own record is not
    // read. The loop header has no step because the body loads the next id into at.
    for (int32_t at = first; at != 0 && at != stop;) {
      sqlite3_bind_int(select, 1, at);
      if (sqlite3_step(select) != SQLITE_ROW) {
        // A link to an id that has no row ends the walk with the sum so far; a shortfall then
        // shows up in the comparison at the end of main.
        sqlite3_reset(select);
        break;
      }
      const auto* r = static_cast<const uint8_t*>(sqlite3_column_blob(select, 0));
      const bool counts = r[kz] == 'P' && r[kennung] != 'Z' && IsPricedStatus(r[statDr]) && r[nachtrag] == 0;
      if (counts) {
        const double g = TVAFieldCodec::DecodeReal6(r + gesamt);
        sum += rounded ? TForm_Controll::Round2(g) : g;
      }
      // The link has to be copied out before the reset, because the blob pointer is only valid
      // until then. memcpy also copes with a field that is not aligned for an int32_t.
      std::memcpy(&at, r + naechst, 4);
      sqlite3_reset(select);
    }
    return sum;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when QApplication is constructed, so this must come first; the
  // widgets below then need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // atoi turns text that is not a number into 0, which becomes 1 here, not the default of 2000.
  const int positions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  QTemporaryDir dir;
  const QString data = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.path().toStdString(), servalo::dictionary::DocumentTables(),
                                                 &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  TVAccess pos;
  pos.SetRefreshLocations(false);
  pos.SetDdfPath(data);
  pos.SetTableName(QStringLiteral("POS_Table"));
  pos.SetLocation(data + QStringLiteral("KZ_LTP_1.DAT"));
  // The links written below are computed from this start id, so it is set before the file is
  // created.
  pos.SetFirstRecordId(1000000);
  if (int s = pos.Create(0); s != 0) Fail("create", s);
  if (int s = pos.Open(); s != 0) Fail("open", s);
  auto head = bench::OpenView(data, "FKT_Table", "KZ_FKT_1.DAT");

  // 2,000 positions, every tenth of print status 1, every 25th a supplement, then the subtotal.
  const int32_t first = 1000000;
  double expected = 0;
  // The loop runs once more than there are positions: the extra pass, i == positions, writes the
  // closing subtotal.
  for (int i = 0; i <= positions; ++i) {
    const bool subtotal = i == positions;
    pos.ClearBuffer();
    SetChainKey(pos, QStringLiteral("1001"), QStringLiteral("01"), QString::number(1 + i / 100), QString::number(i + 1));
    // Totals run from 12.5 to 28.5 in steps of 1. Rounding to cents leaves them unchanged, so one
    // expected value fits both the rounded and the unrounded rule.
    const double total = 12.5 + i % 17;
    const bool counts = !subtotal && i % 10 != 3 && i % 25 != 7;
    // With 10 positions, i = 3 (print status 1) and i = 7 (supplement) drop out, leaving 8 * 12.5
    // + 35 = 135.
    if (counts) expected += total;
    const std::pair<const char*, QString> fields[] = {
        {"KZ", QStringLiteral("P")},
        {"KENNUNG", subtotal ? QStringLiteral("Z") : QString()},
        {"VOR", QString::number(i ? first + i - 1 : 0)},
        {"SELBST", QString::number(first + i)},
        {"NAECHST", QString::number(subtotal ? 0 : first + i + 1)},
        {"EM", QStringLiteral("Stk")},
        {"NACHTRAG", i % 25 == 7 ? QStringLiteral("True") : QStringLiteral("False")},
        {"STATDR", i % 10 == 3 ? QStringLiteral("1") : QStringLiteral("0")},
        {"POSBEZ1", QStringLiteral("Position ") + QString::number(i + 1)},
        {"GESAMT", subtotal ? QStringLiteral("0") : TVAFieldCodec::FormatNumber(total, 15)},
    };
    for (const auto& [name, value] : fields) pos.SetFieldValue(QString::fromLatin1(name), value);
    if (int s = pos.Insert(); s != 0) Fail("insert", s);
    // VOR, SELBST and NAECHST were filled in before the insert from the predicted id, so any other
    // id would break the chain.
    if (pos.Position() != first + i) Fail("unexpected position", pos.Position());
  }
  const int32_t own = first + positions;
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(first));
  if (int s = head->Insert(); s != 0) Fail("insert head", s);

  // The bands, on the shipped invoice form.
  const QString formPath = data + QStringLiteral("Rechnung.FDC");
  {
    // The inner block closes the file, and so flushes it, before the form is loaded from it.
    QFile f(formPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(DefaultFormBytes(QStringLiteral("Rechnung.FDC"))) <= 0)
      Fail("form", -1);
  }
  RegisterPrintFormClasses();
  TZRFormController form;
  if (!form.LoadFormFile(formPath, QStringLiteral("Rechnung.FDC"))) Fail("load form", -1);
  TZRPageSizeController size(nullptr, &form);
  QWidget page;
  TZRZwischenSumBand subtotal(&page, &size);
  // Brings the subtotal's own record back into the view's buffer before the band is given that
  // view.
  pos.SetPosition(own);
  if (int s = pos.GetDirect(); s != 0) Fail("read subtotal", s);
  subtotal.LoadRecord(&pos, own, head.get(), QStringLiteral("1001"), own - 1);
  TZRGSumBand total(&page, &size);
  total.DocType = dtAbschlagsrechnung;
  total.LoadTotals(&pos, nullptr, first, head.get());

  TPlainSide plain(data + QStringLiteral("plain.db"));
  plain.Fill(pos, first);

  // The start values are larger than any real run, so the first round replaces them. Taking the
  // minimum drops rounds slowed by other load.
  double bestSub = 1e9, bestOrder = 1e9, bestPlainSub = 1e9, bestPlainOrder = 1e9;
  double sub = 0, order = 0, plainSub = 0, plainOrder = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    sub = subtotal.CalcSubtotal();
    bestSub = std::min(bestSub, Seconds(start));
    start = Clock::now();
    order = total.SumOrderValue();
    bestOrder = std::min(bestOrder, Seconds(start));
    start = Clock::now();
    plainSub = plain.Walk(first, own, false);
    bestPlainSub = std::min(bestPlainSub, Seconds(start));
    start = Clock::now();
    // Stop 0 walks to the end of the chain. The subtotal record is read too, but its KENNUNG of Z
    // keeps it out of the sum.
    plainOrder = plain.Walk(first, 0, true);
    bestPlainOrder = std::min(bestPlainOrder, Seconds(start));
  }
  // Compares the sums of the last round. The tolerance is far below a cent and only absorbs
  // floating-point noise.
  const bool agree = std::abs(sub - expected) < 1e-6 && std::abs(order - expected) < 1e-6 &&
                     std::abs(plainSub - expected) < 1e-6 && std::abs(plainOrder - expected) < 1e-6;
  std::printf("Summen über %d Positionen, beste von %d Läufen\n", positions, rounds);
  std::printf("  Zwischensumme ohne Bereich am Ende (CalcSubtotal): %.3f ms\n", bestSub * 1000);
  std::printf("  SQLite, Satz für Satz nach Id: %.3f ms\n", bestPlainSub * 1000);
  std::printf("  Verhältnis: %.2f (Ziel <= 3)\n", bestSub / bestPlainSub);
  std::printf("  Auftragswert (SumOrderValue): %.3f ms\n", bestOrder * 1000);
  std::printf("  SQLite, Satz für Satz nach Id: %.3f ms\n", bestPlainOrder * 1000);
  std::printf("  Verhältnis: %.2f (Ziel <= 3)\n", bestOrder / bestPlainOrder);
  std::printf("  Summen gleich (%.2f): %s\n", expected, agree ? "ja" : "NEIN");
  // The exit code reflects the agreement of the sums alone; a ratio above the goal is printed but
  // does not fail the run.
  return agree ? 0 : 1;
}
