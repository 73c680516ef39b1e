// The hand-over to route planning: 50 technicians with 40 visits each (site, customer and
// fault order looked up per visit, a file written per technician) against plain SQLite doing
// the same keyed look-ups and writing the same text. Target: at most 2x.
//
//   bench_routehandover [technicians] [visits]     (offscreen by default)

#include <QApplication>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "DMGlobal.h"
#include "DateTimeUtil.h"
#include "DictionarySetup.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "PeriodRange.h"
#include "PlanningEntries.h"
#include "RouteHandover.h"
#include "TCodePages.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;

// Gives exactly width bytes, padded with blanks or cut off. Stored values and search keys both
// pass through here, and blobs compare byte by byte, so a key made with another width would find
// nothing: "10000" at width 10 carries five blanks.
QByteArray Oem(const QString& s, int width) { return TCodePages::FromUnicode(s, TCodePages::cpOem).leftJustified(width, ' ', true); }

// The way back from Oem: decodes the column and strips the padding. The result is an own copy and
// stays valid after the statement is reset.
QString Text(sqlite3_stmt* st, int col) {
  return TCodePages::ToUnicode(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, col)), sqlite3_column_bytes(st, col)),
                               TCodePages::cpOem)
      .trimmed();
}

// Reads each technician's visits in order of time, looks up site, customer and order per visit,
// and writes one file per technician. It returns the number of files. The folder must exist and
// end in a slash, because the file name is simply appended.
int PlainHandOver(sqlite3* db, int technicians, const QString& folder) {
  // The SQL text doubles as the error message, so a failure names its own statement.
  auto prepare = [db](const char* sql) {
    sqlite3_stmt* st = nullptr;
    CheckSql(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
    return st;
  };
  // The sort order is that of the index wpn_1, so a technician's visits come out by start time
  // without a separate sort.
  sqlite3_stmt* entries = prepare("SELECT kz, counter, kunde, proj, site, von, vorgabe FROM wpn WHERE monteur = ? ORDER BY monteur, von, bis");
  sqlite3_stmt* site = prepare("SELECT bez1, bez2, ansprech, strasse, ort FROM wso WHERE konto = ? AND stortnr = ?");
  sqlite3_stmt* customer = prepare("SELECT konto, anrede, bezeichn, branche, postfach, strasse, ort FROM adr WHERE kz = 'D' AND konto = ? AND ext = 0");
  sqlite3_stmt* order = prepare("SELECT arbeiten FROM wst WHERE counter = ?");
  QLocale german = GermanFormat::Locale();
  // Keeps German number format but drops the thousands separator, so 1500 is written as 1500 and
  // not as 1.500.
  german.setNumberOptions(QLocale::OmitGroupSeparator);
  int files = 0;
  for (int t = 0; t < technicians; ++t) {
    const QByteArray monteur = Oem(QString::number(1000 + t), 10);
    // SQLITE_STATIC makes no copy, so monteur has to live until the statement has been stepped to
    // its end and reset. Declaring it in the loop body ensures that.
    sqlite3_bind_blob(entries, 1, monteur.constData(), int(monteur.size()), SQLITE_STATIC);
    QVector<kalendor::THandOverRow> rows;
    int number = 0;
    while (sqlite3_step(entries) == SQLITE_ROW) {
      kalendor::THandOverRow r;
      const QString kunde = Text(entries, 2);
      const QByteArray kundeKey = Oem(kunde, 10);
      // The project number is stored as padded text in the visit but as an integer in wso, hence
      // the conversion before the look-up.
      sqlite3_bind_int(site, 1, Text(entries, 3).toInt());
      const QByteArray siteKey = Oem(Text(entries, 4), 4);
      sqlite3_bind_blob(site, 2, siteKey.constData(), int(siteKey.size()), SQLITE_STATIC);
      const bool siteFound = sqlite3_step(site) == SQLITE_ROW;
      // Counts the visits of one technician from 1, whether or not a site or customer is found.
      ++number;
      sqlite3_bind_blob(customer, 1, kundeKey.constData(), int(kundeKey.size()), SQLITE_STATIC);
      const bool found = sqlite3_step(customer) == SQLITE_ROW;
      // The first visit to account 10000 becomes "10000 /1". If the customer is missing, the
      // number from the visit itself is used.
      r.Konto = (found ? Text(customer, 0) : kunde) + QStringLiteral(" /") + QString::number(number);
      QString town;
      // The site's address takes precedence, and the customer's is used only when there is no
      // site. Konto comes from the customer in both cases. With neither, the address fields stay
      // empty.
      if (siteFound) {
        r.Adresse1 = Text(site, 0);
        r.Adresse2 = Text(site, 1);
        r.Adresse3 = Text(site, 2);
        r.Strasse = Text(site, 3);
        town = Text(site, 4);
      } else if (found) {
        r.Adresse1 = Text(customer, 1);
        r.Adresse2 = Text(customer, 2);
        r.Adresse3 = Text(customer, 3);
        r.Adresse4 = Text(customer, 4);
        r.Strasse = Text(customer, 5);
        town = Text(customer, 6);
      }
      // The resets come after the columns have been read, because they end the validity of the
      // column data. They must also come before the next visit, since SQLite refuses to bind to a
      // statement that is still in progress.
      sqlite3_reset(site);
      sqlite3_reset(customer);
      kalendor::SplitTown(town, r.Plz, r.Ort);
      // Only visits of kind 'S' have their order looked up. For others, or when no order is found,
      // the remark stays empty.
      if (sqlite3_column_text(entries, 0)[0] == 'S') {
        sqlite3_bind_int(order, 1, sqlite3_column_int(entries, 1));
        if (sqlite3_step(order) == SQLITE_ROW) r.Bemerkung = Text(order, 0);
        sqlite3_reset(order);
      }
      const double von = sqlite3_column_double(entries, 5);
      r.Termin = QStringLiteral("Termin: ") + kalendor::PeriodRange::FormatDateTime(QStringLiteral("dd.mm.yyyy"), von);
      // In this format nn stands for the minutes, as mm is taken by the month.
      r.Zeit = QStringLiteral("Zeit: ") + kalendor::PeriodRange::FormatDateTime(QStringLiteral("hh:nn:ss"), von);
      r.Vorgabe = QStringLiteral("Vorgabezeit: ") + german.toString(sqlite3_column_double(entries, 6), 'g', 15);
      rows << r;
    }
    sqlite3_reset(entries);
    // A technician without visits gets no file and is not counted.
    if (rows.isEmpty()) continue;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no half-written file under the final name.
    QSaveFile f(folder + QString::number(1000 + t) + QStringLiteral(".CSV"));
    if (!f.open(QIODevice::WriteOnly) || f.write(kalendor::HandOverText(rows)) < 0 || !f.commit()) std::exit(1);
    ++files;
  }
  for (sqlite3_stmt* st : {entries, site, customer, order}) sqlite3_finalize(st);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int technicians = argc > 1 ? std::atoi(argv[1]) : 50;
  const int visits = argc > 2 ? std::atoi(argv[2]) : 40;
  QTemporaryDir tmp;
  const QString root = tmp.path() + QLatin1Char('/');
  const QString dir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(dir);
  QDir::setCurrent(root);
  BTRVI::RootPath = root;
  BTRVI::DataDir = dir;
  // Sets every path entry to the one data folder, whichever of them a table uses.
  for (QString& p : BTRVI::Pfad) p = dir;
  BTRVI::UserDataDir = root;
  Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error))
    return 1;
  libcommon::TDM_Global dm(libcommon::TLibraryVariant::Scheduling);
  for (auto [n, t] : {std::pair{3u, &dm.DEB}, {76u, &dm.WSTo}, {81u, &dm.WST}, {80u, &dm.WPL}, {84u, &dm.WPN}})
    dm.OpenTableByNumber(n, *t);
  sqlite3* db = nullptr;
  CheckSql(sqlite3_open(QFile::encodeName(root + QStringLiteral("plain.sqlite")).constData(), &db), db, "open");
  CheckSql(sqlite3_exec(db,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE wpn(kz TEXT, counter INTEGER, monteur BLOB, kunde BLOB, proj BLOB, site BLOB, von REAL, bis REAL, vorgabe REAL);"
                        "CREATE INDEX wpn_1 ON wpn(monteur, von, bis);"
                        "CREATE TABLE wso(konto INTEGER, stortnr BLOB, bez1 BLOB, bez2 BLOB, ansprech BLOB, strasse BLOB, ort BLOB);"
                        "CREATE INDEX wso_0 ON wso(konto, stortnr);"
                        "CREATE TABLE adr(kz TEXT, konto BLOB, ext INTEGER, anrede BLOB, bezeichn BLOB, branche BLOB, postfach BLOB, strasse BLOB, ort BLOB);"
                        "CREATE INDEX adr_0 ON adr(kz, konto, ext);"
                        "CREATE TABLE wst(counter INTEGER, arbeiten BLOB); CREATE INDEX wst_8 ON wst(counter); BEGIN",
                        nullptr, nullptr, nullptr),
           db, "create");
  // Prepares, binds, runs and finalises one statement per row. This is slow but happens only while
  // the test data is made, outside the timing.
  auto exec = [db](const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* st = nullptr;
    CheckSql(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
    bind(st);
    CheckSql(sqlite3_step(st), db, sql);
    sqlite3_finalize(st);
  };
  // Callers pass temporaries from Oem, which are gone before the statement runs, so SQLite has to
  // take a copy.
  auto blob = [](sqlite3_stmt* st, int i, const QByteArray& b) { sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT); };
  const int customers = 500;
  for (int c = 0; c < customers; ++c) {
    const QString konto = QString::number(10000 + c), name = QStringLiteral("Kunde %1").arg(c),
                  ort = QStringLiteral("%1 Stadt %2").arg(70000 + c).arg(c);
    dm.DEB.Append();
    dm.DEB.FieldByName(QStringLiteral("KZ")).SetAsString(QStringLiteral("D"));
    dm.DEB.FieldByName(QStringLiteral("Konto")).SetAsString(konto);
    dm.DEB.FieldByName(QStringLiteral("Bezeichn")).SetAsString(name);
    dm.DEB.FieldByName(QStringLiteral("Strasse")).SetAsString(QStringLiteral("Weg 1"));
    dm.DEB.FieldByName(QStringLiteral("Ort")).SetAsString(ort);
    dm.DEB.Post();
    // The seven values are konto, anrede, bezeichn, branche, postfach, strasse and ort. Unset
    // fields are stored as blanks of full width, which Text turns back into empty strings.
    exec("INSERT INTO adr VALUES ('D',?,0,?,?,?,?,?,?)", [&](sqlite3_stmt* st) {
      blob(st, 1, Oem(konto, 10));
      blob(st, 2, Oem(QString(), 30));
      blob(st, 3, Oem(name, 30));
      blob(st, 4, Oem(QString(), 30));
      blob(st, 5, Oem(QString(), 30));
      blob(st, 6, Oem(QStringLiteral("Weg 1"), 30));
      blob(st, 7, Oem(ort, 30));
    });
    // Every second customer gets a site, so both address branches are used: customer 0 is visited
    // at "Standort 0", customer 1 at its own address.
    if (c % 2 == 0) {
      dm.WSTo.Append();
      // The site is filed under c + 1, the same number the visits carry as ProjNr. The two must
      // stay in step or no site is found.
      dm.WSTo.FieldByName(QStringLiteral("Konto")).SetAsInteger(c + 1);
      dm.WSTo.FieldByName(QStringLiteral("StOrtNr")).SetAsString(QStringLiteral("001"));
      dm.WSTo.FieldByName(QStringLiteral("Bez1")).SetAsString(QStringLiteral("Standort %1").arg(c));
      dm.WSTo.FieldByName(QStringLiteral("Strasse")).SetAsString(QStringLiteral("Platz 2"));
      dm.WSTo.FieldByName(QStringLiteral("Ort")).SetAsString(ort);
      dm.WSTo.Post();
      exec("INSERT INTO wso VALUES (?,?,?,?,?,?,?)", [&](sqlite3_stmt* st) {
        sqlite3_bind_int(st, 1, c + 1);
        blob(st, 2, Oem(QStringLiteral("001"), 4));
        blob(st, 3, Oem(QStringLiteral("Standort %1").arg(c), 40));
        blob(st, 4, Oem(QString(), 40));
        blob(st, 5, Oem(QString(), 30));
        blob(st, 6, Oem(QStringLiteral("Platz 2"), 40));
        blob(st, 7, Oem(ort, 40));
      });
    }
  }
  // Counts from 1 over all technicians and links each visit to its own order, so every order
  // look-up finds exactly one row.
  int counter = 0;
  for (int t = 0; t < technicians; ++t)
    for (int v = 0; v < visits; ++v) {
      ++counter;
      // Runs through the customers across technicians: with 40 visits each, technician 1 starts at
      // customer 40. The default 2,000 visits reach each of the 500 customers four times.
      const int c = (t * visits + v) % customers;
      const QString monteur = QString::number(1000 + t), kunde = QString::number(10000 + c);
      // Eight visits a day, on the hour from 7:00 to 14:00. Visit 9 falls on 3 March 2026 at 8:00
      // (9 / 8 = 1 day on, 7 + 9 % 8 = 8). No two visits of a technician start together, so their
      // order is never in doubt.
      const double von = DateTimeUtil::FromQDate(QDate(2026, 3, 2).addDays(v / 8)) + (7 + v % 8) / 24.0;
      const QString arbeiten = QStringLiteral("Wartung und Reparatur Nr. %1; bitte anrufen").arg(counter);
      dm.WST.Append();
      dm.WST.FieldByName(QStringLiteral("SatzZaehler")).SetAsInteger(counter);
      dm.WST.FieldByName(QStringLiteral("Arbeiten")).SetAsString(arbeiten);
      dm.WST.Post();
      exec("INSERT INTO wst VALUES (?,?)", [&](sqlite3_stmt* st) {
        sqlite3_bind_int(st, 1, counter);
        blob(st, 2, Oem(arbeiten, 250));
      });
      dm.WPN.Append();
      dm.WPN.FieldByName(QStringLiteral("KZ")).SetAsString(QStringLiteral("S"));
      dm.WPN.FieldByName(QStringLiteral("Satzzaehler")).SetAsInteger(counter);
      dm.WPN.FieldByName(QStringLiteral("SatzNr")).SetAsInteger(counter);
      dm.WPN.FieldByName(QStringLiteral("MonteurNr")).SetAsString(monteur);
      dm.WPN.FieldByName(QStringLiteral("MonteurName")).SetAsString(QStringLiteral("Monteur"));
      dm.WPN.FieldByName(QStringLiteral("vonDateTime")).SetAsFloat(von);
      dm.WPN.FieldByName(QStringLiteral("bisDateTime")).SetAsFloat(von + 1 / 24.0);
      dm.WPN.FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(60);
      dm.WPN.FieldByName(QStringLiteral("KundenNr")).SetAsString(kunde);
      dm.WPN.FieldByName(QStringLiteral("ProjNr")).SetAsString(QString::number(c + 1));
      dm.WPN.FieldByName(QStringLiteral("StOrtNr")).SetAsString(QStringLiteral("001"));
      dm.WPN.Post();
      // The kind 'S' and the 60 are fixed in the statement and must match the values set on dm.WPN
      // above, or the two outputs differ.
      exec("INSERT INTO wpn VALUES ('S',?,?,?,?,?,?,?,60)", [&](sqlite3_stmt* st) {
        sqlite3_bind_int(st, 1, counter);
        blob(st, 2, Oem(monteur, 10));
        blob(st, 3, Oem(kunde, 10));
        blob(st, 4, Oem(QString::number(c + 1), 4));
        blob(st, 5, Oem(QStringLiteral("001"), 4));
        sqlite3_bind_double(st, 6, von);
        sqlite3_bind_double(st, 7, von + 1 / 24.0);
      });
    }
  CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");

  // The labels are the numbers 1000 + t, the same ones PlainHandOver derives for its queries and
  // file names.
  QStringList labels;
  for (int t = 0; t < technicians; ++t) labels << QString::number(1000 + t);
  const QString oursFolder = root + QStringLiteral("DATA/MapPoint/"), plainFolder = root + QStringLiteral("plain/");
  QDir().mkpath(plainFolder);
  kalendor::TRouteHandover handover(dm);
  // An untimed pass on each side, so the measured one finds warm caches and overwrites existing
  // files in both folders.
  handover.Run(labels, oursFolder);  // warm-up
  PlainHandOver(db, technicians, plainFolder);
  auto t = bench::Clock::now();
  const kalendor::TRouteHandover::TResult r = handover.Run(labels, oursFolder);
  const double oursSeconds = bench::Seconds(t);
  t = bench::Clock::now();
  const int plainFiles = PlainHandOver(db, technicians, plainFolder);
  const double plainSeconds = bench::Seconds(t);
  sqlite3_close(db);
  std::printf("route hand-over, %d technicians x %d visits: ours %.3f s, plain SQLite %.3f s, ratio %.2f (target <= 2)\n",
              technicians, visits, oursSeconds, plainSeconds, plainSeconds > 0 ? oursSeconds / plainSeconds : 0.0);
  // Both wrote the same files.
  for (int i = 0; i < technicians; ++i) {
    const QString name = QString::number(1000 + i) + QStringLiteral(".CSV");
    QFile a(oursFolder + name), b(plainFolder + name);
    // Compares the files byte for byte, and a file that cannot be opened counts as different. Each
    // technician therefore needs at least one visit, as PlainHandOver writes nothing for an empty
    // list.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll()) {
      std::fprintf(stderr, "different file %s\n", qPrintable(name));
      return 1;
    }
  }
  // Success needs the Ok result and the same number of files on both sides. Missing the target
  // ratio does not change the exit status.
  return r.Ok && int(r.Files.size()) == plainFiles ? 0 : 1;
}
