// bench_docprint [rounds]: books the statistics of a print run with 1,000 articles through
// TDocStatistics::WriteNow (the records in one engine transaction, then the head's mark, each
// status checked), and inserts 1,000 records of 200 bytes with the same three keys (account +
// date, customer + date, project + part number) into plain SQLite in one transaction (WAL,
// synchronous=NORMAL, prepared statement). Prints the median time of each per round and the
// ratio engine / SQLite.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "Messages.h"
#include "SalesStatistics.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::Seconds;

constexpr int kArticles = 1000;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct TSqliteSide {
  sqlite3* db = nullptr;
  sqlite3_stmt* ins = nullptr;

  explicit TSqliteSide(const QString& path) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE sta(id INTEGER PRIMARY KEY, konto BLOB, debkonto BLOB, datum INTEGER,"
                          " kommnr BLOB, trnummer INTEGER, rec BLOB);"
                          "CREATE INDEX sta0 ON sta(konto, datum);"
                          "CREATE INDEX sta1 ON sta(debkonto, datum);"
                          "CREATE INDEX sta2 ON sta(kommnr, trnummer);",
                          nullptr, nullptr, nullptr),
             db, "schema");
    CheckSql(sqlite3_prepare_v2(db, "INSERT INTO sta(konto, debkonto, datum, kommnr, trnummer, rec) VALUES(?1,?2,?3,?4,?5,?6)",
                                -1, &ins, nullptr),
             db, "prepare");
  }
  ~TSqliteSide() {
    sqlite3_finalize(ins);
    sqlite3_close(db);
  }
  void Write() {
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    unsigned char rec[200];
    for (int i = 0; i < kArticles; ++i) {
      std::memset(rec, ' ', sizeof rec);
      const std::string konto = std::to_string(100000 + i);
      std::memcpy(rec, konto.data(), konto.size());
      std::memcpy(rec + 15, "10001", 5);
      std::memcpy(rec + 29, "4711", 4);
      sqlite3_bind_blob(ins, 1, rec, 15, SQLITE_STATIC);
      sqlite3_bind_blob(ins, 2, rec + 15, 10, SQLITE_STATIC);
      sqlite3_bind_int(ins, 3, 20260314);
      sqlite3_bind_blob(ins, 4, rec + 29, 10, SQLITE_STATIC);
      sqlite3_bind_int(ins, 5, 0);
      sqlite3_bind_blob(ins, 6, rec, sizeof rec, SQLITE_STATIC);
      CheckSql(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = dir.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = BTRVI::RootPath;
  BTRVI::StatMAT = BTRVI::StatLEI = true;
  QDir().mkpath(dir.path() + QStringLiteral("/DATA/BASE"));
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles((dir.path() + QStringLiteral("/DATA/BASE/")).toStdString(),
                                                 servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "message: %s\n", m.Text.toUtf8().constData());
    std::exit(1);
    return 0;
  });
  TForm_Controll fc;
  FormControll = &fc;

  TVAccess head;
  if (!fc.OpenTable(17, &head) || !head.IsOpen()) return 1;
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("P"));
  head.SetFieldValue(QStringLiteral("KEY"), QStringLiteral("4711"));
  head.SetFieldValue(QStringLiteral("KONTO"), QStringLiteral("10001"));
  if (head.Insert() != 0) return 1;
  TStatHead values;
  values.Konto = QStringLiteral("10001");
  values.Key = QStringLiteral("4711");
  values.DayNumber = DateTimeUtil::EncodeDate(2026, 3, 14);
  values.HeadPosition = head.Position();

  TDocStatistics stats;
  TSqliteSide sqlite(dir.path() + QStringLiteral("/plain.db"));
  std::vector<double> engine, plain;
  for (int r = 0; r < rounds; ++r) {
    stats.Reset(true, 0);
    for (int i = 0; i < kArticles; ++i) {
      TStatPosition p;
      p.Kennung = i % 2 ? QStringLiteral("M") : QStringLiteral("S");
      p.PosKonto = QString::number(100000 + i);
      p.PosBez1 = QStringLiteral("Artikel ") + p.PosKonto;
      p.Preis1 = 1.5 + i;
      stats.CollectStatistics(p, 2);
    }
    int written = 0;
    auto t0 = Clock::now();
    if (stats.WriteNow(values, &written) != 0 || written != kArticles) {
      std::fprintf(stderr, "statistics write failed (%d records)\n", written);
      return 1;
    }
    engine.push_back(Seconds(t0));
    t0 = Clock::now();
    sqlite.Write();
    plain.push_back(Seconds(t0));
  }
  const double e = Median(engine), s = Median(plain);
  std::printf("WriteStatistics, %d records: engine %.2f ms, plain SQLite %.2f ms, ratio %.2f (goal <= 2)\n",
              kArticles, e * 1000, s * 1000, e / s);
  FormControll = nullptr;
  return 0;
}
