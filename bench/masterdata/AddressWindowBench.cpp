// The address window over 100 000 customers:
//  1. SucheDKP on key 1 until the first list page shows, against the same prefix query run
//     directly on SQLite (WAL, synchronous=NORMAL, an indexed column, the statement prepared
//     with the first search); the first search of each side, then the same 40 prefixes on
//     both sides, per search;
//  2. 2 000 Page Down steps of the window, against the bare engine calls of one step (get
//     next, get equal with lock bias 200, two reads of the extension file).
// Targets: 1. at most 3x, 2. at most 4x.
//
//   bench_masterdata [records]     (offscreen by default)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "AdressNotebook.h"
#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "DictionarySetup.h"
#include "Messages.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

using bench::OpenView;

const char* const kSurnames[] = {"Meier", "Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Wagner",
                                 "Becker", "Hoffmann", "Schulz", "Koch", "Richter", "Klein", "Wolf"};

QString KeyOf(int i) { return QString::fromUtf8(kSurnames[i % 14]).toUpper() + QString::number(i); }

void Fill(const QString& dir, int records) {
  auto deb = OpenView(dir, "DEB_Table", "KZ_ADR_1.DAT");
  auto adl = OpenView(dir, "ADR_Table", "KZ_ADL_1.DAT");
  for (int i = 0; i < records; ++i) {
    deb->ClearBuffer();
    deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    deb->SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + i));
    deb->SetFieldValue(QStringLiteral("Key"), KeyOf(i));
    deb->SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Kunde %1").arg(i));
    deb->SetFieldValue(QStringLiteral("Ort"), QStringLiteral("70173 Stuttgart"));
    if (deb->Insert() != 0) std::exit(2);
    adl->ClearBuffer();
    adl->SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + i));
    adl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("e"));
    if (adl->Insert() != 0) std::exit(2);
  }
}

// The prefixes searched, each once after a first search that warms both sides up.
QStringList Prefixes() {
  QStringList p;
  for (int i = 0; i < 40; ++i) p << QString::fromUtf8(kSurnames[i % 14]).toUpper() + QString::number(i % 9 + 1);
  return p;
}

// Milliseconds of the first search (the statement prepared with it) and per search over the
// prefixes.
std::pair<double, double> SqlitePrefixQuery(const QString& dir, int records, int pageRows, const QString& first,
                                            const QStringList& prefixes) {
  sqlite3* db = nullptr;
  const QByteArray path = QFile::encodeName(dir + QStringLiteral("plain.sqlite"));
  sqlite3_open(path.constData(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                   "CREATE TABLE adr(kz TEXT, konto TEXT, key TEXT, name TEXT, ort TEXT);"
                   "CREATE INDEX adr_key ON adr(kz, key);", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO adr VALUES('D', ?, ?, ?, '70173 Stuttgart')", -1, &ins, nullptr);
  for (int i = 0; i < records; ++i) {
    const QByteArray konto = QByteArray::number(10000 + i), key = KeyOf(i).toUtf8(),
                     name = QStringLiteral("Kunde %1").arg(i).toUtf8();
    sqlite3_bind_text(ins, 1, konto.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, key.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, name.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT konto, key, name, ort FROM adr WHERE kz='D' AND key >= ? ORDER BY key LIMIT ?", -1,
                     &q, nullptr);
  auto search = [&](const QString& prefix) {
    const QByteArray p = prefix.toUtf8();
    sqlite3_reset(q);
    sqlite3_bind_text(q, 1, p.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(q, 2, pageRows);
    QStringList lines;
    while (sqlite3_step(q) == SQLITE_ROW)
      lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
    return lines.size();
  };
  search(first);
  const double firstMs = t.nsecsElapsed() / 1e6;
  t.restart();
  for (const QString& prefix : prefixes) search(prefix);
  const double ms = t.nsecsElapsed() / 1e6 / double(prefixes.size());
  sqlite3_finalize(q);
  sqlite3_close(db);
  return {firstMs, ms};
}

// One paging step on the bare engine: get next, get equal with bias 200, two reads of file 92.
double BareSteps(const QString& dir, int steps) {
  uint8_t adr[128] = {}, adl[128] = {};
  auto open = [&](uint8_t* pos, const char* file) {
    QByteArray name = QFile::encodeName(dir + QString::fromLatin1(file));
    std::vector<char> key(256, 0);
    std::memcpy(key.data(), name.constData(), size_t(name.size()));
    uint16_t len = 0;
    return BTRCALL(B_OPEN, pos, nullptr, &len, key.data(), 255, 0);
  };
  if (open(adr, "KZ_ADR_1.DAT") != 0 || open(adl, "KZ_ADL_1.DAT") != 0) return -1;
  std::vector<uint8_t> rec(1442), ext(930);
  uint8_t key[256] = {}, key2[256] = {};
  uint16_t len = uint16_t(rec.size());
  BTRCALL(B_GET_FIRST, adr, rec.data(), &len, key, 255, 0);
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < steps; ++i) {
    len = uint16_t(rec.size());
    if (BTRCALL(B_GET_NEXT, adr, rec.data(), &len, key, 255, 0) != 0) break;
    std::memcpy(key2, key, sizeof key);
    len = uint16_t(rec.size());
    BTRCALL(B_GET_EQUAL + 200, adr, rec.data(), &len, key2, 255, 0);
    for (char kind : {'A', 'e'}) {
      uint8_t k[20] = {};
      std::memset(k, ' ', 15);
      std::memcpy(k, rec.data() + 1, std::min<size_t>(rec[0], 10));
      k[15] = uint8_t(kind);
      len = uint16_t(ext.size());
      BTRCALL(B_GET_EQUAL, adl, ext.data(), &len, k, 255, 0);
    }
  }
  const double ms = t.nsecsElapsed() / 1e6;
  len = uint16_t(rec.size());
  BTRCALL(B_UNLOCK, adr, rec.data(), &len, key, 255, -1);
  len = 0;
  BTRCALL(B_CLOSE, adr, nullptr, &len, key, 255, 0);
  BTRCALL(B_CLOSE, adl, nullptr, &len, key, 255, 0);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int steps = 2000;
  QTemporaryDir tmp;
  const QString root = tmp.path() + QLatin1Char('/');
  const QString dir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(dir);
  BTRVI::RootPath = root;
  BTRVI::DataDir = root + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = root;
  Messages::SetHook([](const TMessageRecord&) { return int(mrNo); });
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error))
    return 1;
  std::printf("filling %d addresses...\n", records);
  Fill(dir, records);

  auto w = std::make_unique<TAdressNotebook>();
  w->Logic.OnBeep = [] {};
  w->resize(900, 700);
  w->show();
  app.processEvents();
  TBTR_ListBox* list = w->List(0);
  list->setEnabled(true);
  w->Splitter(0)->setSizes({175, 555});
  app.processEvents();
  const QStringList prefixes = Prefixes();
  QElapsedTimer t;
  t.start();
  w->SucheDKP(QLatin1Char('D'), 1, QStringLiteral("MÜLLER5"));
  while (list->LinesShown().isEmpty() && t.elapsed() < 10000) app.processEvents();
  const double firstMs = t.nsecsElapsed() / 1e6;
  const int rows = std::max(1, int(list->LinesShown().size()));
  t.restart();
  for (const QString& prefix : prefixes) {
    w->SucheDKP(QLatin1Char('D'), 1, prefix);
    while (list->LinesShown().isEmpty() && t.elapsed() < 10000) app.processEvents();
  }
  const double searchMs = t.nsecsElapsed() / 1e6 / double(prefixes.size());
  const auto [plainFirstMs, plainMs] = SqlitePrefixQuery(dir, records, rows, QStringLiteral("MÜLLER5"), prefixes);
  std::printf("search, first page (%d lines), the first search: window %.2f ms, SQLite %.2f ms, ratio %.2f "
              "(target <= 3)\n",
              rows, firstMs, plainFirstMs, firstMs / plainFirstMs);
  std::printf("  then %d prefixes: window %.3f ms, SQLite %.3f ms per search, ratio %.2f\n", int(prefixes.size()),
              searchMs, plainMs, searchMs / plainMs);

  w->FormKeyDown(Qt::Key_Home);
  t.restart();
  for (int i = 0; i < steps; ++i) w->FormKeyDown(Qt::Key_PageDown);
  const double windowMs = t.nsecsElapsed() / 1e6;
  w->Logic.UnlockRecord();
  w.reset();
  const double bareMs = BareSteps(dir, steps);
  std::printf("%d Page Down steps: window %.2f ms, bare engine %.2f ms, ratio %.2f (target <= 4)\n", steps, windowMs,
              bareMs, windowMs / bareMs);
  return 0;
}
