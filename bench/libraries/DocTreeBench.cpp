// The document tree of a large register: 20,000 entries built in view "Kategorie" through the
// register (index "5"), against plain SQLite reading the same rows in the same order,
// decoding the same fields from CP 437 and filling the same model with the same progress step.
// Target: at most 2x.
//
//   bench_doctree [entries]     (offscreen by default)

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "DMGlobal.h"
#include "DictionarySetup.h"
#include "DocumentTree.h"
#include "Messages.h"
#include "TCodePages.h"
#include "TableDefinitions.h"
#include "ZRFunctionsLib.h"

namespace {

using bench::CheckSql;

// Make picks from this list with i % 7, so the divisor has to change along with the number of
// names.
const char* const kCategories[] = {"Brief", "Angebot", "Foto", "Vertrag", "Preisliste", "Rechnung", "Protokoll"};

struct TEntry {
  QString KZ, Konto, Key, Kommnr, Kategorie, Datum, Textname, Anrede;
};

// The values depend on i alone, so both stores get the same data on every run. Entry 8 is kind
// 'P', account 10008, KEY8, project 1008, category "Angebot" and date 45008. The initialisers
// follow the field order of TEntry, where a swap would still compile because all fields are
// strings.
TEntry Make(int i) {
  const char kinds[] = {'D', 'K', 'P'};
  return {QString(QLatin1Char(kinds[i % 3])), QString::number(10000 + i % 500), QStringLiteral("KEY%1").arg(i % 500),
          QString::number(1000 + i % 200), QString::fromLatin1(kCategories[i % 7]), QString::number(45000 + i % 900),
          QStringLiteral("dokument_%1.doc").arg(i), QStringLiteral("Sehr geehrte Damen und Herren")};
}

// The labels and the build exactly as the tree builder's view "Kategorie" makes them.
void PlainBuild(sqlite3* db, QStandardItemModel& model) {
  // The same model is filled again in each round, so the time includes discarding the previous
  // tree.
  model.clear();
  auto* root = new QStandardItem(QStringLiteral("Kategorie"));
  model.appendRow(root);
  sqlite3_stmt* count = nullptr;
  CheckSql(sqlite3_prepare_v2(db, "SELECT count(*) FROM doc", -1, &count, nullptr), db, "prepare");
  sqlite3_step(count);
  const int total = sqlite3_column_int(count, 0);
  sqlite3_finalize(count);
  sqlite3_stmt* st = nullptr;
  // The index on kategorie already holds its entries by category and then rowid, so SQLite can
  // deliver this order without sorting. The column numbers used below follow this select list.
  CheckSql(sqlite3_prepare_v2(db, "SELECT rowid, konto, key, kommnr, kategorie, datum, textname, anrede FROM doc "
                                  "ORDER BY kategorie, rowid",
                              -1, &st, nullptr),
           db, "prepare");
  // Decodes the CP 437 bytes and strips the blanks that pad them to fixed width. Without the trim
  // an empty field would not be recognised as empty below.
  auto text = [&](int col) {
    return TCodePages::ToUnicode(
               QByteArray(static_cast<const char*>(sqlite3_column_blob(st, col)), sqlite3_column_bytes(st, col)),
               TCodePages::cpOem)
        .trimmed();
  };
  const QString sep = QStringLiteral(" | ");
  QString previous = QStringLiteral("-");
  QStandardItem* group = nullptr;
  QStringList categories, salutations;
  int walked = 0, steps = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    // Mirrors the progress step on every tenth row; 25 rows give 2 steps.
    if (++walked % 10 == 0) steps += total > 0;
    QString account = text(1), key = text(2), project = text(3), category = text(4);
    if (account.isEmpty()) account = QStringLiteral("(ohne Nummer)");
    if (key.isEmpty()) key = QStringLiteral("(ohne Key)");
    if (project.isEmpty()) project = QStringLiteral("(ohne Projekt)");
    // Keeps the category as stored before the placeholder replaces it, so "(ohne Kategorie)" can
    // name a group but does not get into the list of categories.
    const QString c = category;
    if (category.isEmpty()) category = QStringLiteral("(ohne Kategorie)");
    const QByteArray bookmark = QByteArray::number(sqlite3_column_int64(st, 0));
    // A linear search is enough here, as the test data has seven categories and a single
    // salutation.
    if (!c.isEmpty() && !categories.contains(c)) categories << c;
    const QString a = text(7);
    if (!a.isEmpty() && !salutations.contains(a)) salutations << a;
    const QString date = archivon::FormatDocDate(text(5));
    const QString textname = text(6);
    // A group starts whenever the category differs from that of the row before. This relies on the
    // sorted query: unsorted rows would give several groups of the same name. The test for a null
    // group covers the first row.
    if (!group || category != previous) {
      group = new QStandardItem(category);
      group->setEditable(false);
      group->setData(int(archivon::niGroup), archivon::DocStateImageRole);
      root->appendRow(group);
    }
    // The label joins date, account, key, project and file name, so entry 0 ends in "10000 | KEY0
    // | 1000 | dokument_0.doc".
    auto* node = new QStandardItem(date + sep + account + sep + key + sep + project + sep + textname);
    node->setEditable(false);
    // The rowid stands in for the register's bookmark, so each node carries a reference to its
    // record.
    node->setData(bookmark, archivon::DocBookmarkRole);
    node->setData(archivon::ZRFunctionsLib::DocumentPath(archivon::ZRFunctionsLib::AddDocExtension(textname)),
                  archivon::DocFileRole);
    node->setData(int(archivon::niUnchecked), archivon::DocStateImageRole);
    group->appendRow(node);
    previous = category;
  }
  sqlite3_finalize(st);
  // The count cannot become negative. Reading it here gives the stepping in the loop a use.
  if (steps < 0) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // A platform set by the caller wins, so the bench can also run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int entries = argc > 1 ? std::atoi(argv[1]) : 20000;
  QTemporaryDir tmp;
  const QString root = tmp.path() + QLatin1Char('/');
  const QString dir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(dir);
  QDir().mkpath(root + QStringLiteral("DATA/DOC"));
  QDir::setCurrent(root);
  BTRVI::RootPath = root;
  BTRVI::DataDir = dir;
  BTRVI::Pfad[6] = dir;
  BTRVI::UserDataDir = root;
  Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error))
    return 1;

  libcommon::TDM_Global dm(libcommon::TLibraryVariant::Documents);
  dm.OpenTableByNumber(39, dm.DOC);
  sqlite3* db = nullptr;
  CheckSql(sqlite3_open(QFile::encodeName(root + QStringLiteral("doc.sqlite")).constData(), &db), db, "open");
  // The BEGIN at the end puts all inserts into one transaction, closed by the COMMIT after the
  // loop. Committing row by row would make the filling much slower.
  CheckSql(sqlite3_exec(db,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE doc(kz BLOB, konto BLOB, key BLOB, kommnr BLOB, kategorie BLOB, datum BLOB,"
                        " textname BLOB, anrede BLOB); CREATE INDEX doc_kat ON doc(kategorie); BEGIN",
                        nullptr, nullptr, nullptr),
           db, "create");
  sqlite3_stmt* ins = nullptr;
  CheckSql(sqlite3_prepare_v2(db, "INSERT INTO doc VALUES (?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
  for (int i = 0; i < entries; ++i) {
    const TEntry e = Make(i);
    dm.DOC.Append();
    dm.DOC.FieldByName(QStringLiteral("KZ")).SetAsString(e.KZ);
    dm.DOC.FieldByName(QStringLiteral("konto")).SetAsString(e.Konto);
    dm.DOC.FieldByName(QStringLiteral("key")).SetAsString(e.Key);
    dm.DOC.FieldByName(QStringLiteral("Kommnr")).SetAsString(e.Kommnr);
    dm.DOC.FieldByName(QStringLiteral("Kategorie")).SetAsString(e.Kategorie);
    dm.DOC.FieldByName(QStringLiteral("datum")).SetAsString(e.Datum);
    dm.DOC.FieldByName(QStringLiteral("Textname")).SetAsString(e.Textname);
    dm.DOC.FieldByName(QStringLiteral("anrede")).SetAsString(e.Anrede);
    dm.DOC.Post();
    // The order must match the columns of the table and the widths below, since the binding goes
    // by position alone.
    const QString values[] = {e.KZ, e.Konto, e.Key, e.Kommnr, e.Kategorie, e.Datum, e.Textname, e.Anrede};
    const int widths[] = {1, 15, 30, 10, 20, 8, 64, 64};
    for (int c = 0; c < 8; ++c) {
      // Fixed-width CP 437 texts, as the register holds them.
      const QByteArray b = TCodePages::FromUnicode(values[c], TCodePages::cpOem).leftJustified(widths[c], ' ');
      // SQLITE_TRANSIENT makes SQLite copy the bytes. It is needed because b is gone by the time
      // the statement is stepped.
      sqlite3_bind_blob(ins, c + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    CheckSql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");

  QStandardItemModel ours, plain;
  archivon::TDocTreeBuilder builder(dm.DOC);
  builder.SetView(archivon::dvKategorie);
  int steps = 0;
  // The comma expression counts the call and then yields true.
  auto progress = [&](int, int) { return ++steps, true; };
  // Both sides build once without being timed, so the first round does not pay for cold caches.
  builder.Build(ours, nullptr, nullptr, progress);  // warm-up
  PlainBuild(db, plain);
  // The best of three rounds each, taken in turn, so that a busy machine slows both alike.
  double oursSeconds = 1e9, plainSeconds = 1e9;
  int walked = 0;
  for (int round = 0; round < 3; ++round) {
    auto t = bench::Clock::now();
    // New lists per round, as in PlainBuild; lists carried over would already hold every value.
    QStringList categories, salutations;
    walked = builder.Build(ours, &categories, &salutations, progress);
    oursSeconds = std::min(oursSeconds, bench::Seconds(t));
    t = bench::Clock::now();
    PlainBuild(db, plain);
    plainSeconds = std::min(plainSeconds, bench::Seconds(t));
  }
  sqlite3_close(db);
  // Item 0 is the single root, so its row count is the number of groups: 7 for any run of at least
  // seven entries.
  const int oursNodes = ours.item(0)->rowCount(), plainNodes = plain.item(0)->rowCount();
  std::printf("document tree, %d entries, view Kategorie: ours %.3f s, plain SQLite %.3f s, ratio %.2f (target <= 2)\n",
              walked, oursSeconds, plainSeconds, plainSeconds > 0 ? oursSeconds / plainSeconds : 0.0);
  // Checks the number of groups and of entries walked, not the labels. The ratio is only printed
  // and has no influence on the exit status.
  if (oursNodes != plainNodes || walked != entries) {
    std::fprintf(stderr, "different trees: %d and %d groups\n", oursNodes, plainNodes);
    return 1;
  }
  return 0;
}
