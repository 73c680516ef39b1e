// "Lieferantenzuordnung" over 100 000 assignments (200 projects of 50 positions, 10 suppliers
// each): the window created, its files opened, its supplier list's first page and the measured
// position's rows in the grid, against plain SQLite (WAL, synchronous=NORMAL) opened, reading
// the same page of suppliers by their key and selecting the same rows by an index on
// (ProjektNr, PositionsNr, LieferantNr), the same code-page-437 fields decoded. Also the
// re-read alone (the window's Reload against the plain select on an open database). The sides
// run in turn, best of 5 rounds. Goal: at most 2x.
//
//   bench_supplierassign [assignments] [rounds]     (offscreen by default)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "Messages.h"
#include "TCodePages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRLiefListe.h"
#include "btrapi.h"

namespace {

constexpr int kPerPosition = 10;
constexpr int kPositions = 50;
constexpr int kSuppliers = 30;

QString ProjectOf(int i) { return QStringLiteral("P%1").arg(i / (kPositions * kPerPosition), 5, 10, QLatin1Char('0')); }
QString PositionOf(int i) { return QString::number(1 + (i / kPerPosition) % kPositions); }
QString SupplierOf(int i) { return QString::number(70000 + i % kPerPosition); }
QString NameOf(int i) { return QStringLiteral("Großhandel Müller %1").arg(i % kPerPosition); }

void Fill(int assignments) {
  TVAccess paf;
  if (!FormControll->OpenTable(57, &paf) || !paf.IsOpen()) std::exit(1);
  uint8_t pos[128] = {};
  uint16_t len = 0;
  BTRCALL(B_BEGIN_TRAN, pos, nullptr, &len, nullptr, 0, 0);
  for (int i = 0; i < assignments; ++i) {
    paf.ClearBuffer();
    paf.SetFieldValue(QStringLiteral("ProjektNr"), ProjectOf(i));
    paf.SetFieldValue(QStringLiteral("LosNr"), QStringLiteral("01"));
    paf.SetFieldValue(QStringLiteral("TitelNr"), QStringLiteral("1"));
    paf.SetFieldValue(QStringLiteral("PositionsNr"), PositionOf(i));
    paf.SetFieldValue(QStringLiteral("LieferantNr"), SupplierOf(i));
    paf.SetFieldValue(QStringLiteral("LiefName"), NameOf(i));
    if (paf.Insert() != 0) std::exit(2);
  }
  BTRCALL(B_END_TRAN, pos, nullptr, &len, nullptr, 0, 0);
  TVAccess kre;
  if (!FormControll->OpenTable(4, &kre) || !kre.IsOpen()) std::exit(1);
  for (int i = 0; i < kSuppliers; ++i) {
    kre.ClearBuffer();
    kre.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("K"));
    kre.SetFieldValue(QStringLiteral("Konto"), SupplierOf(i) + QString::number(i));
    kre.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    kre.SetFieldValue(QStringLiteral("Bezeichn"), NameOf(i));
    if (kre.Insert() != 0) std::exit(2);
  }
}

QByteArray Oem(const QString& s, int width) {
  QByteArray b = TCodePages::FromUnicode(s, TCodePages::cpOem);
  return b.leftJustified(width, ' ', true);
}

QString FromOem(sqlite3_stmt* q, int c) {
  const QByteArray b(static_cast<const char*>(sqlite3_column_blob(q, c)), sqlite3_column_bytes(q, c));
  return TCodePages::ToUnicode(b, TCodePages::cpOem).trimmed();
}

void FillPlain(const QByteArray& path, int assignments) {
  sqlite3* db = nullptr;
  sqlite3_open(path.constData(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                   "CREATE TABLE paf(projektnr BLOB, losnr BLOB, titelnr BLOB, positionsnr BLOB, lieferantnr BLOB,"
                   " liefname BLOB, dummy BLOB);"
                   "CREATE INDEX paf_k0 ON paf(projektnr, positionsnr, lieferantnr);", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO paf VALUES(?, ?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  for (int i = 0; i < assignments; ++i) {
    const QByteArray f[] = {Oem(ProjectOf(i), 15), Oem("01", 2),          Oem("1", 10), Oem(PositionOf(i), 10),
                            Oem(SupplierOf(i), 8), Oem(NameOf(i), 30), Oem(QString(), 25)};
    for (int c = 0; c < 7; ++c) sqlite3_bind_blob(ins, c + 1, f[c].constData(), int(f[c].size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  // The suppliers as the window's list reads them: kind, account, extension, name, street, town.
  sqlite3_exec(db, "CREATE TABLE kre(kz BLOB, konto BLOB, extension BLOB, bezeichn BLOB, strasse BLOB, ort BLOB);"
                   "CREATE INDEX kre_k0 ON kre(kz, konto, extension);", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO kre VALUES(?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  for (int i = 0; i < kSuppliers; ++i) {
    const QByteArray f[] = {Oem("K", 1),          Oem(SupplierOf(i) + QString::number(i), 10), Oem("0", 4),
                            Oem(NameOf(i), 30), Oem(QString(), 30),                          Oem(QString(), 30)};
    for (int c = 0; c < 6; ++c) sqlite3_bind_blob(ins, c + 1, f[c].constData(), int(f[c].size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

struct TPlainRow {
  QString ProjektNr, LosNr, TitelNr, PositionsNr, LieferantNr, LiefName;
};

// Opened (when Db is null), the rows of one position selected and decoded.
int PlainSelect(sqlite3* db, const QByteArray& project, const QByteArray& position, std::vector<TPlainRow>& rows) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT projektnr, losnr, titelnr, positionsnr, lieferantnr, liefname FROM paf"
                         " WHERE projektnr=? AND positionsnr=? ORDER BY projektnr, positionsnr, lieferantnr",
                     -1, &q, nullptr);
  sqlite3_bind_blob(q, 1, project.constData(), int(project.size()), SQLITE_STATIC);
  sqlite3_bind_blob(q, 2, position.constData(), int(position.size()), SQLITE_STATIC);
  rows.clear();
  while (sqlite3_step(q) == SQLITE_ROW)
    rows.push_back({FromOem(q, 0), FromOem(q, 1), FromOem(q, 2), FromOem(q, 3), FromOem(q, 4), FromOem(q, 5)});
  sqlite3_finalize(q);
  return int(rows.size());
}

// The first page of the supplier list: the suppliers in key order, each line its account,
// name, street and town separated by tabs, as many lines as the window's list shows.
int PlainSuppliers(sqlite3* db, int lines, QStringList& out) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT konto, bezeichn, strasse, ort FROM kre WHERE kz=? ORDER BY kz, konto, extension"
                         " LIMIT ?", -1, &q, nullptr);
  static const QByteArray kind = Oem("K", 1);
  sqlite3_bind_blob(q, 1, kind.constData(), int(kind.size()), SQLITE_STATIC);
  sqlite3_bind_int(q, 2, lines);
  out.clear();
  while (sqlite3_step(q) == SQLITE_ROW)
    out << FromOem(q, 0) + QLatin1Char('\t') + FromOem(q, 1) + QLatin1Char('\t') + FromOem(q, 2) + QLatin1Char('\t') +
               FromOem(q, 3);
  sqlite3_finalize(q);
  return int(out.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int assignments = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  QTemporaryDir tmp;
  const QString root = tmp.path() + QLatin1Char('/');
  const QString dir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(dir);
  BTRVI::RootPath = root;
  BTRVI::DataDir = root + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = root;
  Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error))
    return 1;
  TForm_Controll fc;
  FormControll = &fc;
  std::printf("filling %d supplier assignments...\n", assignments);
  Fill(assignments);
  const QByteArray plainPath = QFile::encodeName(dir + QStringLiteral("plain.sqlite"));
  FillPlain(plainPath, assignments);

  // The measured position: the middle project's seventh position.
  const int probe = (assignments / 2 / (kPositions * kPerPosition)) * kPositions * kPerPosition + 6 * kPerPosition;
  const QString project = ProjectOf(probe), position = PositionOf(probe);

  // The running program has shown windows before this one opens: Qt's fonts, style and icons
  // are loaded once per process (tens of milliseconds), not by this window. The lines its
  // supplier list shows are the lines the plain side reads.
  int listLines = 0;
  {
    TZRLiefListe warm;
    warm.ProjectKey = project;
    warm.PositionsNr = position;
    if (!warm.OpenTables()) return 3;
    listLines = int(warm.AdrListe->LinesShown().size());
  }
  QStringList plainLines;

  QElapsedTimer t;
  int windowRows = 0, plainRows = 0;
  const QByteArray p = Oem(project, 15), n = Oem(position, 10);
  std::vector<TPlainRow> rows;
  // The sides in turn, each side's best round: the machine is shared, and a round another
  // process slowed says nothing about either side.
  double windowMs = 1e300, plainOpenMs = 1e300;
  for (int best = 0; best < 5; ++best) {
    t.restart();
    for (int r = 0; r < rounds; ++r) {
      TZRLiefListe w;
      w.ProjectKey = project;
      w.LosNr = QStringLiteral("01");
      w.TitelNr = QStringLiteral("1");
      w.PositionsNr = position;
      if (!w.OpenTables()) return 3;
      windowRows = w.GridModel->rowCount();
    }
    windowMs = std::min(windowMs, t.nsecsElapsed() / 1e6 / rounds);
    t.restart();
    for (int r = 0; r < rounds; ++r) {
      sqlite3* db = nullptr;
      sqlite3_open_v2(plainPath.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
      PlainSuppliers(db, listLines, plainLines);
      plainRows = PlainSelect(db, p, n, rows);
      sqlite3_close(db);
    }
    plainOpenMs = std::min(plainOpenMs, t.nsecsElapsed() / 1e6 / rounds);
  }
  // The same while another control of the program holds both files open (as in a session where
  // the files were opened before): the engine's checks of a first open are not repeated.
  double heldMs = 0;
  {
    TVAccess heldPaf, heldKre;
    fc.OpenTable(57, &heldPaf);
    fc.OpenTable(4, &heldKre);
    t.restart();
    for (int r = 0; r < rounds; ++r) {
      TZRLiefListe w;
      w.ProjectKey = project;
      w.PositionsNr = position;
      if (!w.OpenTables()) return 3;
    }
    heldMs = t.nsecsElapsed() / 1e6 / rounds;
  }

  // Where the window's time goes: the widgets alone, and opening the assignment file alone.
  t.restart();
  for (int r = 0; r < rounds; ++r) TZRLiefListe bare;
  const double widgetsMs = t.nsecsElapsed() / 1e6 / rounds;
  t.restart();
  for (int r = 0; r < rounds; ++r) {
    TVAccess paf;
    fc.OpenTable(57, &paf);
  }
  const double openMs = t.nsecsElapsed() / 1e6 / rounds;

  TZRLiefListe w;
  w.ProjectKey = project;
  w.PositionsNr = position;
  if (!w.OpenTables()) return 3;
  t.restart();
  for (int r = 0; r < rounds; ++r) w.Reload();
  const double reloadMs = t.nsecsElapsed() / 1e6 / rounds;

  sqlite3* db = nullptr;
  sqlite3_open_v2(plainPath.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  t.restart();
  for (int r = 0; r < rounds; ++r) PlainSelect(db, p, n, rows);
  const double plainSelectMs = t.nsecsElapsed() / 1e6 / rounds;
  sqlite3_close(db);

  if (windowRows != plainRows || windowRows != kPerPosition || listLines < 1 || plainLines.size() != listLines) {
    std::fprintf(stderr, "rows differ: window %d, SQLite %d; supplier lines: window %d, SQLite %d\n", windowRows,
                 plainRows, listLines, int(plainLines.size()));
    return 4;
  }
  std::printf("window opened to the filled grid (%d rows of %d, %d supplier lines): %.3f ms; SQLite opened and "
              "selected: %.3f ms; ratio %.2f (goal <= 2), best of 5, sides in turn\n",
              windowRows, assignments, listLines, windowMs, plainOpenMs, windowMs / plainOpenMs);
  std::printf("with the files held open elsewhere: window %.3f ms, ratio %.2f\n", heldMs, heldMs / plainOpenMs);
  std::printf("of which the widgets alone %.3f ms, opening the assignment file alone %.3f ms\n", widgetsMs, openMs);
  std::printf("re-read alone: window %.3f ms, SQLite select %.3f ms, ratio %.2f\n", reloadMs, plainSelectMs,
              reloadMs / plainSelectMs);
  return 0;
}
