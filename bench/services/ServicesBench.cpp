// bench_services [rounds]: opens and saves one service with 199 bill-of-materials lines, each
// round once TZRLMA_RWK::Read_Parts and once TZRLMA_RWK::Write_Parts (the 199 lines replaced in
// one engine transaction), and does the same on plain SQLite (an indexed select of the 199 rows;
// delete + 199 inserts of 521-byte records in one transaction, WAL and synchronous=NORMAL as the
// engine runs). Prints both times and the ratios.

#include <QApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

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

struct TSqliteSide {
  sqlite3* db = nullptr;
  sqlite3_stmt *del = nullptr, *ins = nullptr, *sel = nullptr;

  explicit TSqliteSide(const QString& path) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                              "CREATE TABLE lma(kennung TEXT, konto TEXT, nr INTEGER, data BLOB,"
                              " PRIMARY KEY(kennung, konto, nr));",
                          nullptr, nullptr, nullptr),
             db, "schema");
    Prepare("DELETE FROM lma WHERE kennung='S' AND konto=?1", &del);
    Prepare("INSERT INTO lma VALUES('S',?1,?2,?3)", &ins);
    Prepare("SELECT nr, data FROM lma WHERE kennung='S' AND konto=?1 ORDER BY nr", &sel);
  }
  void Prepare(const char* sql, sqlite3_stmt** s) { CheckSql(sqlite3_prepare_v2(db, sql, -1, s, nullptr), db, sql); }
  void Write(int lines) {
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_bind_text(del, 1, "4711", 4, SQLITE_STATIC);
    CheckSql(sqlite3_step(del), db, "delete");
    sqlite3_reset(del);
    std::vector<char> rec(521);
    for (int n = 1; n <= lines; ++n) {
      std::memset(rec.data(), 0, rec.size());
      std::memcpy(rec.data() + 8, &n, 4);
      sqlite3_bind_text(ins, 1, "4711", 4, SQLITE_STATIC);
      sqlite3_bind_int(ins, 2, n);
      sqlite3_bind_blob(ins, 3, rec.data(), int(rec.size()), SQLITE_STATIC);
      CheckSql(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  int Read(std::vector<std::vector<char>>& rows) {
    rows.clear();
    sqlite3_bind_text(sel, 1, "4711", 4, SQLITE_STATIC);
    while (sqlite3_step(sel) == SQLITE_ROW) {
      const char* p = static_cast<const char*>(sqlite3_column_blob(sel, 1));
      rows.emplace_back(p, p + sqlite3_column_bytes(sel, 1));
    }
    sqlite3_reset(sel);
    return int(rows.size());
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
  sql.Write(TZRLMA_RWK::kRows);

  // The engine's own share of a read: the key walk over the lines, no field decoded.
  double engineWalk = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto t = Clock::now();
    lma->ClearBuffer();
    lma->SetIndexNumber(0);
    lma->SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
    lma->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("4711"));
    int n = 0;
    for (int s = lma->GetGreaterOrEqual(); s == 0 && n < TZRLMA_RWK::kRows; s = lma->GetNext()) ++n;
    engineWalk += Seconds(t);
  }
  double engineRead = 0, engineWrite = 0, sqlRead = 0, sqlWrite = 0;
  std::vector<std::vector<char>> rows;
  for (int i = 0; i < rounds; ++i) {
    bool wage = false;
    auto t = Clock::now();
    bom.Read_Parts(wage, lma.get(), lei.get());
    engineRead += Seconds(t);
    if (bom.RowCount() != TZRLMA_RWK::kRows) return std::fprintf(stderr, "read %d lines\n", bom.RowCount()), 1;
    bom.SetChanged(true);
    t = Clock::now();
    if (!bom.Write_Parts(lma.get(), lei.get())) return std::fprintf(stderr, "%s\n", qPrintable(bom.LastError())), 1;
    engineWrite += Seconds(t);

    t = Clock::now();
    if (sql.Read(rows) != TZRLMA_RWK::kRows) return std::fprintf(stderr, "sqlite read\n"), 1;
    sqlRead += Seconds(t);
    t = Clock::now();
    sql.Write(TZRLMA_RWK::kRows);
    sqlWrite += Seconds(t);
  }
  std::printf("rounds %d, 199 lines\n", rounds);
  std::printf("open  (Read_Parts):  engine %.3f s, sqlite %.3f s, ratio %.2f\n", engineRead, sqlRead, engineRead / sqlRead);
  std::printf("      (key walk only): engine %.3f s\n", engineWalk);
  std::printf("save  (Write_Parts): engine %.3f s, sqlite %.3f s, ratio %.2f\n", engineWrite, sqlWrite,
              engineWrite / sqlWrite);
  return 0;
}
