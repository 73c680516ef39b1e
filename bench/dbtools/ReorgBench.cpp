// The rebuild by copy of the addresses (item "Adressen", with the empty extended addresses) and
// the material (item "Material") against plain SQLite doing the same copy: per file a new
// database of our store's shape (record table, one key table per key, keys as the raw bytes
// of their segments), the rows read in rowid order and inserted with their rowid, the same
// drop rule (a material without number), a commit per 500, WAL, synchronous=NORMAL, the count
// checked, then the rename over the old file.
// Target: at most 2x.
//
//   bench_reorg [addresses]      (material: three quarters of that)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "Messages.h"
#include "ReorgContext.h"
#include "ReorgSteps.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

namespace dict = servalo::dictionary;

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void Transaction(int op) {
  if (BTRCALL(op, nullptr, nullptr, nullptr, nullptr, 0, 0) != 0) {
    std::fprintf(stderr, "transaction %d refused\n", op);
    std::exit(1);
  }
}

// A file created through its layout and filled with n records, 1000 to a transaction.
template <typename F>
void Fill(const QString& data, const char* table, const char* file, int n, F fields) {
  TVAccess a;
  a.SetRefreshLocations(false);
  a.SetDdfPath(data);
  a.SetTableName(QString::fromLatin1(table));
  a.SetLocation(data + QString::fromLatin1(file));
  a.SetDataCodePage(437);
  if (a.Create(0) != 0 || a.Open() != 0) {
    std::fprintf(stderr, "%s not created\n", file);
    std::exit(1);
  }
  for (int i = 0; i < n; ++i) {
    if (i % 1000 == 0) Transaction(B_BEGIN_TRAN);
    a.ClearBuffer();
    fields(a, i);
    if (const int s = a.Insert(); s != 0) {
      std::fprintf(stderr, "%s: insert %d gave %d\n", file, i, s);
      std::exit(1);
    }
    if (i % 1000 == 999 || i == n - 1) Transaction(B_END_TRAN);
  }
  a.Close();
}

// The segments of each key as byte ranges of the record.
std::vector<std::vector<std::pair<int, int>>> KeyRanges(const char* table) {
  const dict::TTableDef* def = dict::FindTableDefinition(table);
  std::vector<std::vector<std::pair<int, int>>> keys;
  for (const dict::TIndexDef& index : def->Indexes) {
    if (index.Number >= keys.size()) keys.resize(index.Number + 1);
    for (const dict::TSegmentDef& segment : index.Segments)
      for (const dict::TFieldDef& field : def->Fields)
        if (field.Name == segment.Field) keys[index.Number].emplace_back(field.Offset, field.Size);
  }
  return keys;
}

// The plain copy of one file: from `old` (our store's file, read as it lies) into a new
// database that then takes its name. Rows dropped when `drop` says so. The rows copied.
template <typename D>
int PlainCopy(const QString& old, const char* table, D drop) {
  const auto keys = KeyRanges(table);
  const std::string from = QFile::encodeName(old).toStdString(), to = from + ".new";
  sqlite3 *src = nullptr, *db = nullptr;
  Check(sqlite3_open(from.c_str(), &src), src, "open old");
  Check(sqlite3_open(to.c_str(), &db), db, "open new");
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  std::string ddl = "BEGIN; CREATE TABLE rec(id INTEGER PRIMARY KEY, ver INTEGER NOT NULL, seqs BLOB, data BLOB NOT NULL, sum INTEGER);";
  for (size_t k = 0; k < keys.size(); ++k)
    ddl += " CREATE TABLE k" + std::to_string(k) +
           "(nk BLOB NOT NULL, seq INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(nk,seq)) WITHOUT ROWID;";
  Exec(db, ddl + " COMMIT;");
  sqlite3_stmt *read = nullptr, *insert = nullptr;
  Check(sqlite3_prepare_v2(src, "SELECT id, data FROM rec ORDER BY id", -1, &read, nullptr), src, "read");
  Check(sqlite3_prepare_v2(db, "INSERT INTO rec(id,ver,data) VALUES(?1,0,?2)", -1, &insert, nullptr), db, "insert");
  std::vector<sqlite3_stmt*> entries(keys.size());
  for (size_t k = 0; k < keys.size(); ++k)
    Check(sqlite3_prepare_v2(db, ("INSERT INTO k" + std::to_string(k) + "(nk,seq,id) VALUES(?1,?2,?3)").c_str(), -1,
                             &entries[k], nullptr),
          db, "entry");
  int copied = 0;
  Exec(db, "BEGIN");
  std::string nk;
  while (sqlite3_step(read) == SQLITE_ROW) {
    const sqlite3_int64 id = sqlite3_column_int64(read, 0);
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(read, 1));
    const int size = sqlite3_column_bytes(read, 1);
    if (drop(bytes, size)) continue;
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_blob(insert, 2, bytes, size, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
    for (size_t k = 0; k < keys.size(); ++k) {
      nk.clear();
      for (const auto& [offset, length] : keys[k])
        if (offset + length <= size) nk.append(bytes + offset, size_t(length));
      sqlite3_bind_blob(entries[k], 1, nk.data(), int(nk.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(entries[k], 2, id);
      sqlite3_bind_int64(entries[k], 3, id);
      Check(sqlite3_step(entries[k]), db, "entry");
      sqlite3_reset(entries[k]);
    }
    if (++copied % 500 == 0) Exec(db, "COMMIT; BEGIN");
  }
  Exec(db, "COMMIT");
  sqlite3_stmt* count = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT count(*) FROM rec", -1, &count, nullptr), db, "count");
  sqlite3_step(count);
  if (sqlite3_column_int(count, 0) != copied) {
    std::fprintf(stderr, "plain copy of %s: count differs\n", table);
    std::exit(1);
  }
  sqlite3_finalize(count);
  sqlite3_finalize(read);
  sqlite3_finalize(insert);
  for (sqlite3_stmt* s : entries) sqlite3_finalize(s);
  sqlite3_close(src);
  sqlite3_close(db);
  std::remove(from.c_str());
  if (std::rename(to.c_str(), from.c_str()) != 0) std::exit(1);
  std::rename((to + "-wal").c_str(), (from + "-wal").c_str());
  std::rename((to + "-shm").c_str(), (from + "-shm").c_str());
  return copied;
}

int Records(const QString& data, const char* table, const char* file) {
  TVAccess a;
  a.SetRefreshLocations(false);
  a.SetDdfPath(data);
  a.SetTableName(QString::fromLatin1(table));
  a.SetLocation(data + QString::fromLatin1(file));
  if (a.Open() != 0) return -1;
  const int n = a.RecordCount();
  a.Close();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int addresses = argc > 1 ? std::max(20, std::atoi(argv[1])) : 40000;
  const int material = addresses * 3 / 4;
  QTemporaryDir tmp;
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = tmp.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  const QString data = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(data);
  std::string error;
  if (!dict::WriteDictionaryFiles(data.toStdString(), dict::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = data;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = data;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([&] { return settings; });
  module.SetConfirmHandler([](const QString&) { return true; });
  btrv::DM_Btrieve = &module;
  TForm_Controll controll;
  FormControll = &controll;
  Messages::SetHook([](const TMessageRecord& m) { return int(m.Buttons & mbYes ? mrYes : mrOk); });

  std::printf("filling %d addresses and %d material...\n", addresses, material);
  Fill(data, "DEB_Table", "KZ_ADR_1.DAT", addresses, [](TVAccess& a, int i) {
    a.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    a.SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + i));
    a.SetFieldValue(QStringLiteral("Key"), QStringLiteral("KUNDE%1").arg(i % 997));
    a.SetFieldValue(QStringLiteral("Name1"), QStringLiteral("Kunde %1 GmbH").arg(i));
    a.SetFieldValue(QStringLiteral("Strasse"), QStringLiteral("Hauptstr. %1").arg(i % 200));
    a.SetFieldValue(QStringLiteral("Ort"), QStringLiteral("Ort %1").arg(i % 300));
    a.SetFieldValue(QStringLiteral("Umsatz"), QStringLiteral("%1,346").arg(i % 5000));
  });
  Fill(data, "ADR_Table", "KZ_ADL_1.DAT", 0, [](TVAccess&, int) {});
  Fill(data, "MAT_Table", "KZ_MAT_1.DAT", material, [](TVAccess& a, int i) {
    a.SetFieldValue(QStringLiteral("M_Konto"), i == 0 ? QStringLiteral("   ") : QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')));
    a.SetFieldValue(QStringLiteral("Key"), QStringLiteral("SCHRAUBE %1").arg(i % 500));
  });
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
  // the plain side works on copies of the same files
  const QString plainAdr = tmp.path() + QStringLiteral("/plain_adr.dat"), plainMat = tmp.path() + QStringLiteral("/plain_mat.dat");
  if (!QFile::copy(data + QStringLiteral("KZ_ADR_1.DAT"), plainAdr) || !QFile::copy(data + QStringLiteral("KZ_MAT_1.DAT"), plainMat)) {
    std::fprintf(stderr, "copies not made\n");
    return 1;
  }

  TReorgContext context;
  TReorgSteps steps(context);
  QElapsedTimer t;
  t.start();
  steps.RunItem(0);
  const double oursAdr = double(t.nsecsElapsed()) / 1e6;
  t.restart();
  steps.RunItem(7);
  const double oursMat = double(t.nsecsElapsed()) / 1e6;
  const int ourAdr = Records(data, "DEB_Table", "KZ_ADR_1.DAT"), ourMat = Records(data, "MAT_Table", "KZ_MAT_1.DAT");

  t.restart();
  const int plainAdrCount = PlainCopy(plainAdr, "DEB_Table", [](const char*, int) { return false; });
  const double plainAdrMs = double(t.nsecsElapsed()) / 1e6;
  const dict::TTableDef* mat = dict::FindTableDefinition("MAT_Table");
  int numberOffset = 0, numberSize = 0;
  for (const dict::TFieldDef& f : mat->Fields)
    if (f.Name == "M_Konto") numberOffset = f.Offset, numberSize = f.Size;
  t.restart();
  const int plainMatCount = PlainCopy(plainMat, "MAT_Table", [&](const char* bytes, int size) {
    if (numberOffset + numberSize > size) return true;
    return std::all_of(bytes + numberOffset, bytes + numberOffset + numberSize, [](char c) { return c == ' ' || c == 0; });
  });
  const double plainMatMs = double(t.nsecsElapsed()) / 1e6;

  int successes = 0;
  for (const QString& line : context.LogLines()) successes += line.contains(QStringLiteral(" erfolgreich reorganisiert!"));
  if (ourAdr != addresses || ourMat != material - 1 || plainAdrCount != ourAdr || plainMatCount != ourMat || successes != 3) {
    std::fprintf(stderr, "rebuild: addresses %d (plain %d, expected %d), material %d (plain %d, expected %d)\n%s\n", ourAdr,
                 plainAdrCount, addresses, ourMat, plainMatCount, material - 1, qPrintable(context.LogLines().join('\n')));
    return 1;
  }
  const double ours = oursAdr + oursMat, plain = plainAdrMs + plainMatMs;
  std::printf("rebuild of %d addresses: %.1f ms, plain SQLite %.1f ms, ratio %.2f\n", ourAdr, oursAdr, plainAdrMs,
              oursAdr / plainAdrMs);
  std::printf("rebuild of %d material: %.1f ms, plain SQLite %.1f ms, ratio %.2f\n", ourMat, oursMat, plainMatMs,
              oursMat / plainMatMs);
  std::printf("together: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n", ours, plain, ours / plain);
  Messages::SetHook({});
  FormControll = nullptr;
  btrv::DM_Btrieve = nullptr;
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
  return 0;
}
