// The start of a document-library session: the database directory file, company records 1
// and 2, and the five files of the session (39, 17, 3, 4, 5) opened through a fresh data
// module, as every call of the document library does; against plain SQLite doing the same
// work on databases of its own (the text file read, a company database opened and records 1
// and 2 read by key, five databases opened with their schema read), per start.
// Target: at most 3x.
//
//   bench_libraries [starts]     (offscreen by default)

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "DMGlobal.h"
#include "DefaultCompanyFile.h"
#include "DictionarySetup.h"
#include "Messages.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;

void OurStart() {
  libcommon::TDataModule1 defaults;
  libcommon::TDM_Global dm(libcommon::TLibraryVariant::Documents);
  dm.ReadDatabaseDirectory(QString());
  dm.ReadSettings();
  dm.ReadPaths();
  for (const auto& [number, table] : {std::pair{39u, &dm.DOC}, std::pair{17u, &dm.FKT}, std::pair{3u, &dm.DEB},
                                      std::pair{4u, &dm.KRE}, std::pair{5u, &dm.PER}})
    dm.OpenTableByNumber(number, *table);
}

void PlainMake(const QString& dir) {
  const char* names[] = {"company", "doc", "fkt", "adr3", "adr4", "adr5"};
  for (const char* n : names) {
    sqlite3* db = nullptr;
    CheckSql(sqlite3_open(QFile::encodeName(dir + QLatin1String(n) + QStringLiteral(".sqlite")).constData(), &db), db,
             "open");
    CheckSql(sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE IF NOT EXISTS rec(id INTEGER PRIMARY KEY, k INTEGER, data BLOB);"
                          "CREATE INDEX IF NOT EXISTS rec_k ON rec(k);",
                          nullptr, nullptr, nullptr),
             db, "create");
    if (QLatin1String(n) == QLatin1String("company"))
      CheckSql(sqlite3_exec(db, "INSERT INTO rec(k, data) VALUES (1, zeroblob(2029)), (2, zeroblob(2029)), (3, zeroblob(2029))",
                            nullptr, nullptr, nullptr),
               db, "insert");
    sqlite3_close(db);
  }
}

void PlainStart(const QString& root, const QString& dir) {
  QFile ddf(root + QStringLiteral("SYSTEM/DDF_DIR"));
  if (!ddf.open(QIODevice::ReadOnly)) std::exit(1);
  const QByteArray lines = ddf.readAll();
  if (lines.isEmpty()) std::exit(1);
  const char* names[] = {"company", "doc", "fkt", "adr3", "adr4", "adr5"};
  sqlite3* dbs[6] = {};
  for (int i = 0; i < 6; ++i) {
    CheckSql(sqlite3_open_v2(QFile::encodeName(dir + QLatin1String(names[i]) + QStringLiteral(".sqlite")).constData(),
                             &dbs[i], SQLITE_OPEN_READWRITE, nullptr),
             dbs[i], "open");
    sqlite3_stmt* st = nullptr;
    CheckSql(sqlite3_prepare_v2(dbs[i], "SELECT data FROM rec WHERE k = ?", -1, &st, nullptr), dbs[i], "prepare");
    for (int k = 1; k <= (i == 0 ? 2 : 1); ++k) {
      sqlite3_bind_int(st, 1, k);
      CheckSql(sqlite3_step(st), dbs[i], "step");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  for (sqlite3* db : dbs) sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int starts = argc > 1 ? std::atoi(argv[1]) : 300;
  QTemporaryDir tmp;
  const QString root = tmp.path() + QLatin1Char('/');
  const QString dir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(dir);
  QDir().mkpath(root + QStringLiteral("SYSTEM"));
  QDir::setCurrent(root);
  BTRVI::RootPath = root;
  BTRVI::UserDataDir = root;
  Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error))
    return 1;
  if (!servalo::dictionary::WriteDefaultCompanyFile(dir, dir + QStringLiteral("KZ_FIR_1.DAT"))) return 1;
  QFile ddf(root + QStringLiteral("SYSTEM/DDF_DIR"));
  if (!ddf.open(QIODevice::WriteOnly)) return 1;
  ddf.write("DATA\\BASE\\\r\nORVILAN\r\n");
  ddf.close();
  PlainMake(dir);

  // First starts make the missing files and warm both sides up.
  OurStart();
  PlainStart(root, dir);
  auto t = bench::Clock::now();
  for (int i = 0; i < starts; ++i) OurStart();
  const double ours = bench::Seconds(t) / starts;
  t = bench::Clock::now();
  for (int i = 0; i < starts; ++i) PlainStart(root, dir);
  const double plain = bench::Seconds(t) / starts;
  const double ratio = ours / plain;
  std::printf("session start: ours %.3f ms, plain SQLite %.3f ms, ratio %.2f (target <= 3)\n", ours * 1000,
              plain * 1000, ratio);
  return 0;
}
