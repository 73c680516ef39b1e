// The supplier view of the supplier-price window over 200 000 prices, 100 000 of them from
// one supplier: the first page, then Shift+PgDn through all pages into the page model, against
// plain SQLite reading the same pages (WAL, synchronous=NORMAL, an index on supplier and
// article, the same fields decoded). Target: at most 3x per page.
//
//   bench_supplierprices [prices]     (offscreen by default)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "LiefPreis.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

// Seven digits with leading zeros make text order equal number order, which both sides' paging by
// article relies on: 12 gives "A0000012", which sorts before "A0000100". This holds up to 9 999
// 999.
QString ArticleOf(int i) { return QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0')); }
// Every second price is the measured supplier's.
QString SupplierOf(int i) { return i % 2 == 0 ? QStringLiteral("L1") : QStringLiteral("L%1").arg(2 + i % 7); }

// Tries to open the price file and creates it only when that fails, then opens it again, since
// Create alone isn't taken as leaving it open. A second failure ends the process with code 1, so
// the caller gets an open table and owns it.
std::unique_ptr<TVAccess> OpenView(const QString& dir) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetRequireOpen(true);
  a->SetDdfPath(dir);
  a->SetTableName(QStringLiteral("LIP_Table"));
  a->SetLocation(dir + QStringLiteral("KZ_LIP_1.DAT"));
  if (a->Open() != 0) {
    // Set before Create, because a Btrieve file's page size is fixed when the file is made.
    a->SetPageSize(1024);
    if (a->Create(0) != 0 || a->Open() != 0) {
      std::fprintf(stderr, "cannot create KZ_LIP_1.DAT\n");
      std::exit(1);
    }
  }
  return a;
}

// Writes all prices in one engine transaction, as the plain side does between BEGIN and COMMIT.
// The supplier view's index must already exist in the table passed in. A failed insert ends the
// process with code 2.
void Fill(TVAccess& lip, int prices) {
  uint8_t pos[128] = {};
  uint16_t len = 0;
  BTRCALL(B_BEGIN_TRAN, pos, nullptr, &len, nullptr, 0, 0);
  for (int i = 0; i < prices; ++i) {
    lip.ClearBuffer();
    // Two prices in a row share an article, one from L1 and one from another supplier: i = 6 gives
    // A0000003 from L1, i = 7 the same article from L2. So L1 has each article once.
    lip.SetFieldValue(QStringLiteral("P_Konto"), ArticleOf(i / 2));
    lip.SetFieldValue(QStringLiteral("LifNr"), SupplierOf(i));
    lip.SetFieldValue(QStringLiteral("Bestell"), QStringLiteral("B%1").arg(i));
    lip.SetFieldValue(QStringLiteral("Bez"), QStringLiteral("Artikel %1").arg(i / 2));
    lip.SetFieldValue(QStringLiteral("Name"), QStringLiteral("Lieferant ") + SupplierOf(i));
    // From here to the date the values are the same for each record and are repeated as literals
    // in PlainPages' INSERT; change both together or the sides read different data.
    lip.SetFieldValue(QStringLiteral("VK"), QStringLiteral("100"));
    lip.SetFieldValue(QStringLiteral("Rab1"), QStringLiteral("10"));
    lip.SetFieldValue(QStringLiteral("EK"), QStringLiteral("90"));
    lip.SetFieldValue(QStringLiteral("H_WarGrp"), QStringLiteral("ROH"));
    lip.SetFieldValue(QStringLiteral("Aenderung"), QStringLiteral("01.12.2026"));
    if (lip.Insert() != 0) std::exit(2);
  }
  BTRCALL(B_END_TRAN, pos, nullptr, &len, nullptr, 0, 0);
}

struct TPlainRow {
  QString Artikel, Lief, Bestell, Bez, Name, WarGrp, RabGrp, Aenderung;
  double VK = 0, Rab1 = 0, Rab2 = 0, EK = 0;
};

// Copies the text at once, as SQLite's pointer is only good until the statement is stepped or
// reset.
QString Col(sqlite3_stmt* q, int c) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, c))); }

// Pages of 500 that start with the row ending the previous page, as the window pages.
double PlainPages(const QString& dir, int prices, int* pages) {
  // Building and filling the database is left out of the returned time; the clock starts only once
  // the SELECT is prepared.
  sqlite3* db = nullptr;
  const QByteArray path = QFile::encodeName(dir + QStringLiteral("plain.sqlite"));
  sqlite3_open(path.constData(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                   "CREATE TABLE lip(p_konto TEXT, lifnr TEXT, bestell TEXT, bez TEXT, name TEXT, vk REAL,"
                   " rab1 REAL, rab2 REAL, ek REAL, wargrp TEXT, rabgrp TEXT, aenderung TEXT);"
                   "CREATE INDEX lip_lif ON lip(lifnr, p_konto);", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO lip VALUES(?, ?, ?, ?, ?, 100, 10, 0, 90, 'ROH', '', '01.12.2026')", -1, &ins,
                     nullptr);
  for (int i = 0; i < prices; ++i) {
    const QByteArray a = ArticleOf(i / 2).toUtf8(), l = SupplierOf(i).toUtf8(), b = QStringLiteral("B%1").arg(i).toUtf8(),
                     z = QStringLiteral("Artikel %1").arg(i / 2).toUtf8(), n = ("Lieferant " + SupplierOf(i)).toUtf8();
    sqlite3_bind_text(ins, 1, a.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, l.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, b.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, z.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 5, n.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

  sqlite3_stmt* q = nullptr;
  // The index on supplier and article serves the equality, the lower bound and the order together,
  // so a page starts with a seek and needs no sort.
  sqlite3_prepare_v2(db, "SELECT p_konto, lifnr, bestell, bez, name, vk, rab1, rab2, ek, wargrp, rabgrp, aenderung"
                         " FROM lip WHERE lifnr=? AND p_konto>=? ORDER BY p_konto LIMIT 500", -1, &q, nullptr);
  // As many rows as the LIMIT, so the index below stays in range. They are reused from page to
  // page, as only the reading is of interest.
  std::vector<TPlainRow> rows(500);
  QByteArray from;
  QElapsedTimer t;
  t.start();
  *pages = 0;
  // A full page is followed by one starting at its last article, so each later page brings 499 new
  // rows. With 200 000 prices L1 has 100 000, which makes 201 pages, the last of 200 rows. Exactly
  // 500 rows make two pages, the second repeating one row. The start moves on only because L1 has
  // no article twice.
  for (;;) {
    sqlite3_bind_text(q, 1, "L1", -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 2, from.constData(), -1, SQLITE_TRANSIENT);
    int n = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      TPlainRow& r = rows[size_t(n++)];
      r.Artikel = Col(q, 0), r.Lief = Col(q, 1), r.Bestell = Col(q, 2), r.Bez = Col(q, 3), r.Name = Col(q, 4);
      r.VK = sqlite3_column_double(q, 5), r.Rab1 = sqlite3_column_double(q, 6), r.Rab2 = sqlite3_column_double(q, 7);
      r.EK = sqlite3_column_double(q, 8), r.WarGrp = Col(q, 9), r.RabGrp = Col(q, 10), r.Aenderung = Col(q, 11);
    }
    // SQLite refuses new bindings on a stepped statement until it is reset.
    sqlite3_reset(q);
    ++*pages;
    if (n < 500) break;
    from = rows[499].Artikel.toUtf8();
  }
  const double ms = t.nsecsElapsed() / 1e6;
  sqlite3_finalize(q);
  sqlite3_close(db);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin when constructed; a platform set by
  // the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int prices = argc > 1 ? std::atoi(argv[1]) : 200000;
  QTemporaryDir tmp;
  const QString root = tmp.path() + QLatin1Char('/');
  const QString dir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(dir);
  BTRVI::RootPath = root;
  BTRVI::DataDir = root + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = root;
  Messages::SetHook([](const TMessageRecord&) { return int(mrNo); });
  std::string error;
  // The dictionary has to be there before OpenView, which points the table at this directory for
  // its definition.
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error))
    return 1;
  std::printf("filling %d supplier prices...\n", prices);
  auto lip = OpenView(dir);
  Fill(*lip, prices);

  TVAccess mat;
  TLiefPreisPage page(lip.get(), &mat);
  TLiefPreisModel model(&page, nullptr);
  // Supplier and key are set before FirstPage; key 1 is also the index the two engine walks below
  // use.
  page.LiefNr = QStringLiteral("L1");
  page.KeyNumber = 1;
  QElapsedTimer t;
  t.start();
  int windowPages = 1;
  page.FirstPage();
  model.Reset();
  while (page.NextPage() == 0) {
    // The model is reset after each page, so its cost is part of the window's time per page.
    model.Reset();
    ++windowPages;
  }
  const double windowMs = t.nsecsElapsed() / 1e6;
  // The engine's share: the same records stepped through without copying a field.
  lip->ClearBuffer();
  lip->SetFieldValue(QStringLiteral("LifNr"), QStringLiteral("L1"));
  lip->SetIndexNumber(1);
  t.restart();
  int stepped = 0;
  // The key search may land on a later supplier, and the walk runs on into the next one, so the
  // supplier is checked on each record.
  for (int s = lip->GetGreaterOrEqual(); s == 0 && lip->FieldValue(QStringLiteral("LifNr")).trimmed() == QLatin1String("L1");
       s = lip->GetNext())
    ++stepped;
  const double engineMs = t.nsecsElapsed() / 1e6;
  // The same records in blocks per engine call, as the window reads them, told apart by the
  // supplier number's bytes.
  lip->ClearBuffer();
  lip->SetFieldValue(QStringLiteral("LifNr"), QStringLiteral("L1"));
  const int lifAt = lip->FindField(QStringLiteral("LifNr"))->Offset;
  // Compares raw record bytes without building a QString. The bytes are fixed for L1, so measuring
  // another supplier means changing them and the length 3.
  auto isL1 = [lifAt](const uint8_t* record) { return std::memcmp(record + lifAt, "\x02L1", 3) == 0; };
  std::vector<TVAccess::TPageRecord> block;
  t.restart();
  // The search itself yields the first record, counted here; the blocks then add those after it.
  // Without a match the count is 0 and the loop is skipped.
  int blocked = lip->GetGreaterOrEqual() == 0 && isL1(lip->Buffer()) ? 1 : 0;
  while (blocked > 0) {
    const int s = lip->ReadPage(true, 500, block);
    size_t k = 0;
    while (k < block.size() && isL1(block[k].Data)) ++k;
    blocked += int(k);
    // A foreign record in the block ends the supplier's run. B_DATA_BUFFER_TOO_SHORT alone among
    // the non-zero statuses lets the reading go on.
    if (k < block.size() || (s != 0 && s != B_DATA_BUFFER_TOO_SHORT)) break;
  }
  const double blockMs = t.nsecsElapsed() / 1e6;
  lip->Close();
  int plainPages = 0;
  const double plainMs = PlainPages(dir, prices, &plainPages);
  // Each side is divided by its own page count. Neither can be zero: the window's starts at 1, and
  // PlainPages counts even an empty page.
  const double w = windowMs / windowPages, p = plainMs / plainPages;
  std::printf("supplier view, %d pages: window %.3f ms/page, SQLite %.3f ms/page (%d pages), ratio %.2f (target <= 3)\n",
              windowPages, w, p, plainPages, w / p);
  std::printf("of which the engine's get-next steps alone: %.3f ms/page (%d records)\n", engineMs / windowPages, stepped);
  std::printf("the engine's reads in blocks of a page alone: %.3f ms/page (%d records)\n", blockMs / windowPages, blocked);
  return 0;
}
