// bench_services [rounds]: opens and saves one service with 199 bill-of-materials lines, each
// round once TZRLMA_RWK::Read_Parts and once TZRLMA_RWK::Write_Parts (the 199 lines replaced in
// one engine transaction), and does the same on plain SQLite: the lines' fields as columns, an
// indexed select of the 199 rows into the same rows with the same line arithmetic, and delete +
// 199 inserts of the rows' fields in one transaction, WAL and synchronous=NORMAL as the engine
// runs. The sides run in turn; each side's best time of the rounds counts. Prints both times and
// the ratios, with the goal of the opening.

#include <QApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DictionarySetup.h"
#include "../common/BenchFiles.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRLMA_RWK.h"

namespace {

using bench::Clock;
using bench::Seconds;
using bench::CheckSql;
using bench::OpenFile;

// The plain side: a line's fields as columns, read into the same rows as the engine side's.
struct TSqliteSide {
  sqlite3* db = nullptr;
  sqlite3_stmt *del = nullptr, *ins = nullptr, *sel = nullptr;

  explicit TSqliteSide(const QString& path) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                              "CREATE TABLE lma(kennung TEXT, konto TEXT, nr INTEGER, art TEXT, st_art TEXT,"
                              " artkonto TEXT, bez1 TEXT, bez2 TEXT, einheit TEXT, lief1 TEXT, menge1 REAL, fakt1 REAL,"
                              " mwst INTEGER, zeit1 REAL, preis1_1 REAL, preis1_2 REAL, preis1_3 REAL, preis2_1 REAL,"
                              " preis3_1 REAL, preis4_1 REAL, preis5_1 REAL, ohne_kalk INTEGER, akkord_t_art TEXT,"
                              " akkordpreis REAL, PRIMARY KEY(kennung, konto, nr));",
                          nullptr, nullptr, nullptr),
             db, "schema");
    Prepare("DELETE FROM lma WHERE kennung='S' AND konto=?1", &del);
    Prepare("INSERT INTO lma VALUES('S',?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23)",
            &ins);
    Prepare("SELECT nr, konto, art, st_art, artkonto, bez1, bez2, einheit, lief1, menge1, fakt1, mwst, zeit1, preis1_1,"
            " preis1_2, preis1_3, preis2_1, preis3_1, preis4_1, preis5_1, ohne_kalk, akkord_t_art, akkordpreis"
            " FROM lma WHERE kennung='S' AND konto=?1 ORDER BY nr",
            &sel);
  }
  void Prepare(const char* sql, sqlite3_stmt** s) { CheckSql(sqlite3_prepare_v2(db, sql, -1, s, nullptr), db, sql); }
  static void Text(sqlite3_stmt* s, int column, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(s, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
  }
  static void Text(sqlite3_stmt* s, int column, QString& text) {
    text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)), sqlite3_column_bytes(s, column));
  }
  void Write(const TZRLMA_RWK& bom, int lines) {
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_bind_text(del, 1, "4711", 4, SQLITE_STATIC);
    CheckSql(sqlite3_step(del), db, "delete");
    sqlite3_reset(del);
    for (int n = 1; n <= lines; ++n) {
      const TLmaRow& r = bom.Row(n);
      sqlite3_bind_text(ins, 1, "4711", 4, SQLITE_STATIC);
      sqlite3_bind_int(ins, 2, n);
      int c = 3;
      for (const QString* t : {&r.Art, &r.ST_Art, &r.Konto, &r.Bez1, &r.Bez2, &r.Einheit, &r.Lief1}) Text(ins, c++, *t);
      sqlite3_bind_double(ins, c++, r.Menge1);
      sqlite3_bind_double(ins, c++, r.Fakt1);
      sqlite3_bind_int(ins, c++, r.Mwst);
      for (double v : {r.Zeit1, r.Preis1_1, r.Preis1_2, r.Preis1_3, r.Preis2_1, r.Preis3_1, r.Preis4_1, r.Preis5_1})
        sqlite3_bind_double(ins, c++, v);
      sqlite3_bind_int(ins, c++, r.Ohne_Kalk ? 1 : 0);
      Text(ins, c++, r.Akkord_T_Art);
      sqlite3_bind_double(ins, c++, r.AkkordPreis);
      CheckSql(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  // Into the rows it held before, each overwritten whole, as Read_Parts does.
  int Read(std::vector<TLmaRow>& rows) {
    size_t n = 0;
    sqlite3_bind_text(sel, 1, "4711", 4, SQLITE_STATIC);
    while (sqlite3_step(sel) == SQLITE_ROW) {
      if (n == rows.size()) rows.emplace_back();
      TLmaRow& r = rows[n++];
      r.Naechst = sqlite3_column_int(sel, 0);
      int c = 1;
      for (QString* t : {&r.Owner, &r.Art, &r.ST_Art, &r.Konto, &r.Bez1, &r.Bez2, &r.Einheit, &r.Lief1}) Text(sel, c++, *t);
      r.Menge1 = sqlite3_column_double(sel, c++);
      r.Fakt1 = sqlite3_column_double(sel, c++);
      r.Mwst = sqlite3_column_int(sel, c++);
      for (double* v : {&r.Zeit1, &r.Preis1_1, &r.Preis1_2, &r.Preis1_3, &r.Preis2_1, &r.Preis3_1, &r.Preis4_1, &r.Preis5_1})
        *v = sqlite3_column_double(sel, c++);
      r.Ohne_Kalk = sqlite3_column_int(sel, c++) != 0;
      Text(sel, c++, r.Akkord_T_Art);
      r.AkkordPreis = sqlite3_column_double(sel, c++);
      TZRLMA_RWK::CalcRow(r);
    }
    sqlite3_reset(sel);
    rows.resize(n);
    return int(n);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(path.toStdString(), servalo::dictionary::ServiceTables(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto lei = OpenFile(path, "LEI_Table", "KZ_LEI_1.DAT");
  auto lma = OpenFile(path, "LMA_Table", "KZ_LMA_1.DAT");
  lei->SetFieldValue(QStringLiteral("L_Konto"), QStringLiteral("4711"));
  // Lines of another service before and after, so that the walk has neighbours.
  TZRLMA_RWK bom;
  for (const char* other : {"4700", "4800"}) {
    TVAccess* svc = lei.get();
    svc->SetFieldValue(QStringLiteral("L_Konto"), QString::fromLatin1(other));
    for (int n = 1; n <= 50; ++n) {
      bom.Row(n).ST_Art = QStringLiteral("M");
      bom.Row(n).Konto = QStringLiteral("M%1").arg(n);
    }
    if (!bom.Write_Parts(lma.get(), svc)) return std::fprintf(stderr, "%s\n", qPrintable(bom.LastError())), 1;
  }
  lei->SetFieldValue(QStringLiteral("L_Konto"), QStringLiteral("4711"));
  bom.Clear();
  for (int n = 1; n <= TZRLMA_RWK::kRows; ++n) {
    TLmaRow& r = bom.Row(n);
    r.ST_Art = n % 3 ? QStringLiteral("M") : QStringLiteral("X");
    r.Konto = QStringLiteral("M%1").arg(n);
    r.Bez1 = QStringLiteral("Zeile %1 der Stückliste").arg(n);
    r.Menge1 = n;
    r.Fakt1 = 1;
    r.Preis2_1 = 1.5;
  }
  if (!bom.Write_Parts(lma.get(), lei.get())) return std::fprintf(stderr, "%s\n", qPrintable(bom.LastError())), 1;

  TSqliteSide sql(path + QStringLiteral("plain.db"));
  sql.Write(bom, TZRLMA_RWK::kRows);

  // The engine's own share of a read: the key walk over the lines, no field decoded.
  constexpr double kNone = 1e300;
  double engineWalk = kNone;
  for (int i = 0; i < rounds; ++i) {
    const auto t = Clock::now();
    lma->ClearBuffer();
    lma->SetIndexNumber(0);
    lma->SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
    lma->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("4711"));
    int n = 0;
    for (int s = lma->GetGreaterOrEqual(); s == 0 && n < TZRLMA_RWK::kRows; s = lma->GetNext()) ++n;
    engineWalk = std::min(engineWalk, Seconds(t));
  }
  // Each side's best round: the machine is shared, and a round another process slowed says
  // nothing about either side.
  double engineRead = kNone, engineWrite = kNone, sqlRead = kNone, sqlWrite = kNone;
  std::vector<TLmaRow> rows;
  const TZRLMA_RWK written = bom;
  for (int i = 0; i < rounds; ++i) {
    bool wage = false;
    auto t = Clock::now();
    bom.Read_Parts(wage, lma.get(), lei.get());
    engineRead = std::min(engineRead, Seconds(t));
    if (bom.RowCount() != TZRLMA_RWK::kRows) return std::fprintf(stderr, "read %d lines\n", bom.RowCount()), 1;
    bom.SetChanged(true);
    t = Clock::now();
    if (!bom.Write_Parts(lma.get(), lei.get())) return std::fprintf(stderr, "%s\n", qPrintable(bom.LastError())), 1;
    engineWrite = std::min(engineWrite, Seconds(t));

    t = Clock::now();
    if (sql.Read(rows) != TZRLMA_RWK::kRows) return std::fprintf(stderr, "sqlite read\n"), 1;
    sqlRead = std::min(sqlRead, Seconds(t));
    t = Clock::now();
    sql.Write(written, TZRLMA_RWK::kRows);
    sqlWrite = std::min(sqlWrite, Seconds(t));
  }
  // Both sides hold the same lines (the engine's texts padded to their fields' width).
  for (int n = 1; n <= TZRLMA_RWK::kRows; ++n) {
    const TLmaRow &a = bom.Row(n), &b = rows[size_t(n - 1)];
    if (a.Konto.trimmed() != b.Konto || a.Bez1.trimmed() != b.Bez1 || a.ST_Art.trimmed() != b.ST_Art ||
        a.Menge1 != b.Menge1 || a.GP != b.GP)
      return std::fprintf(stderr, "line %d differs\n", n), 1;
  }
  std::printf("best of %d rounds, sides in turn, 199 lines\n", rounds);
  std::printf("open  (Read_Parts):  engine %.3f ms, sqlite %.3f ms, ratio %.2f (goal <= 2)\n", engineRead * 1000,
              sqlRead * 1000, engineRead / sqlRead);
  std::printf("      (key walk only): engine %.3f ms\n", engineWalk * 1000);
  std::printf("save  (Write_Parts): engine %.3f ms, sqlite %.3f ms, ratio %.2f\n", engineWrite * 1000, sqlWrite * 1000,
              engineWrite / sqlWrite);
  return 0;
}
