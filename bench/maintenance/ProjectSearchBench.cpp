// The search panel "Auswahl Wartungsprojekt" and the device article list against plain SQLite:
// 1. Sites sorted by "Monteur": the panel's sort box set to it (its layout's eight columns read
//    by key 5 into the main grid), against SQLite reading the same rows by an index on Monteur
//    and decoding the same eight columns into strings. Target: <= 2x.
// 2. 1 000 focus changes in the main grid of projects, each filling both small grids (the
//    project's 5 sites and 20 devices), against the same two range reads in SQLite decoding the
//    small grids' columns. Target: <= 2x.
// 3. Renumbering 500 article lines of one device (TArticleListLogic::RenumberFrom, one engine
//    transaction), against SQLite reading the device's lines and updating their 500 numbers in
//    one transaction (WAL, synchronous=NORMAL), on lines as long as our records with both of our
//    keys (the running number's as well). Our engine asks before each update whether another
//    process holds the record's lock (one byte-range lock test on its lock file); the plain side
//    makes the same test per updated row, on a lock file of its own beside its database, and
//    leaves a row locked elsewhere as it is. Its figure without the test is printed too, for
//    information. Target: <= 2x.
// Each side runs five rounds in turn; the best round of each counts. Both sides of the first
// let go of the listing shown before (the sites by number) as they fill the new one. The plain
// sites and devices are as long as our records: each row carries the rest of its record after
// the columns read.
//
//   bench_psasearch [sites] [renumbering[=rounds]]
//     (default 20 000 sites, a fifth as many projects; "renumbering" times the third alone, in
//     five rounds a side or as many as given, for a profile)

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ArticleListLogic.h"
#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "PSASearch.h"
#include "TableDefinitions.h"
#include "WartTables.h"
#include "ZRGrid.h"

namespace {

constexpr int kSitesPerProject = 5, kDevicesPerSite = 4, kFocusChanges = 1000, kLines = 500;
// Rounds a side: five, or more for a profile of the renumbering alone.
int gRounds = 5;
const char* const kSiteColumns[] = {"Monteur", "Konto", "Bez1", "Strasse", "Ort", "Etage", "WohnungsNr", "StOrtNr"};
// The small grids' first layouts: a project's sites and its devices.
const char* const kSmallSiteColumns[] = {"StOrtNr", "Konto", "Bez1", "Strasse", "Ort", "Etage", "WohnungsNr"};
const char* const kSmallDeviceColumns[] = {"AnlNr", "Bez1", "StOrtNr", "Konto", "AnlagenType"};

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

QString Site(int s) { return QStringLiteral("%1").arg(s, 3, 10, QLatin1Char('0')); }
QString SiteValue(int project, int s, const char* field) {
  const QString f = QString::fromLatin1(field);
  if (f == QLatin1String("Konto")) return QString::number(project);
  if (f == QLatin1String("StOrtNr")) return Site(s);
  if (f == QLatin1String("Monteur")) return QString::number(1001 + (project * 7 + s) % 60);
  if (f == QLatin1String("Bez1")) return QStringLiteral("Gebäude %1/%2").arg(project).arg(s);
  if (f == QLatin1String("Strasse")) return QStringLiteral("Lindenstraße %1").arg(1 + project % 200);
  if (f == QLatin1String("Ort")) return QStringLiteral("70173 Stuttgart");
  if (f == QLatin1String("Etage")) return QString::number(s % 4);
  return QString::number(project % 90);  // WohnungsNr
}
QString DeviceValue(int project, int s, int d, const char* field) {
  const QString f = QString::fromLatin1(field);
  if (f == QLatin1String("Konto")) return QString::number(project);
  if (f == QLatin1String("StOrtNr")) return Site(s);
  if (f == QLatin1String("AnlNr")) return Site(d);
  if (f == QLatin1String("Bez1")) return QStringLiteral("Kessel %1").arg(d);
  return QStringLiteral("Gas-Brennwert");  // AnlagenType
}

void Post(btrv::TBTRVTable& t, const std::vector<std::pair<const char*, QString>>& values) {
  t.Append();
  for (const auto& [f, v] : values) t.FieldByName(QString::fromLatin1(f)).SetAsString(v);
  t.Post();
}

// Projects 1..n with five sites each; the first kFocusChanges projects have four devices per
// site; site 1.001 has kLines article lines for each round, each round's under a device of its own (001, 002, ...).
void Fill(btrv::TDM_Btrieve& module, int projects) {
  btrv::TBTRVTable p, s, a, l;
  OpenWartTable(module, 75, p);
  OpenWartTable(module, 76, s);
  OpenWartTable(module, 77, a);
  OpenWartTable(module, 85, l);
  for (auto* t : {&p, &s, &a, &l}) t->SetLockFlags({});
  btrv::TBTRVDatabase& db = module.BTRVDatabase1;
  db.StartTransaction();
  for (int k = 1; k <= projects; ++k) {
    Post(p, {{"Konto", QString::number(k)}, {"Key", QStringLiteral("PROJEKT%1").arg(k)}, {"Bez2", QStringLiteral("Haus %1").arg(k)}});
    for (int st = 1; st <= kSitesPerProject; ++st) {
      std::vector<std::pair<const char*, QString>> v;
      for (const char* f : kSiteColumns) v.emplace_back(f, SiteValue(k, st, f));
      Post(s, v);
      if (k > kFocusChanges) continue;
      for (int d = 1; d <= kDevicesPerSite; ++d) {
        std::vector<std::pair<const char*, QString>> w;
        for (const char* f : kSmallDeviceColumns) w.emplace_back(f, DeviceValue(k, st, d, f));
        Post(a, w);
      }
    }
  }
  for (int round = 0; round < gRounds; ++round)
    for (int i = 0; i < kLines; ++i)
      Post(l, {{"ProjNr", QStringLiteral("1")}, {"StOrtNr", Site(1)}, {"AnlNr", Site(1 + round)},
               {"idx", QString::number(1001 + i)}, {"KZ", QStringLiteral("M")}, {"Konto", QStringLiteral("MAT%1").arg(i)},
               {"Bez1", QStringLiteral("Dichtung %1").arg(i)}, {"Menge", QStringLiteral("1")}});
  db.EndTransaction();
}

// The bytes of a record past the fields a read decodes.
template <size_t N>
int RestOf(btrv::TDM_Btrieve& module, unsigned file, const char* const (&fields)[N]) {
  btrv::TBTRVTable t;
  OpenWartTable(module, file, t);
  int rest = t.RecordSize();
  for (const char* f : fields) rest -= t.FieldByName(QString::fromLatin1(f)).DataSize();
  return std::max(0, rest);
}

sqlite3* PlainDb(const QString& dir, int projects, int siteRest, int deviceRest) {
  sqlite3* db = nullptr;
  sqlite3_open((dir + QStringLiteral("/plain.db")).toStdString().c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  Exec(db, "CREATE TABLE sites (Monteur TEXT, Konto INTEGER, Bez1 TEXT, Strasse TEXT, Ort TEXT, Etage TEXT, WohnungsNr TEXT, "
           "StOrtNr TEXT, rest BLOB)");
  Exec(db, "CREATE INDEX sites_monteur ON sites (Monteur)");
  Exec(db, "CREATE INDEX sites_key ON sites (Konto, StOrtNr)");
  Exec(db, "CREATE TABLE devices (AnlNr TEXT, Bez1 TEXT, StOrtNr TEXT, Konto INTEGER, AnlagenType TEXT, rest BLOB)");
  Exec(db, "CREATE INDEX devices_key ON devices (Konto, StOrtNr, AnlNr)");
  Exec(db, "CREATE TABLE lines (ProjNr INTEGER, StOrtNr TEXT, AnlNr TEXT, idx REAL, KZ TEXT, Konto TEXT, Bez1 TEXT, Menge REAL,"
           " lfdNr INTEGER, rec BLOB)");
  Exec(db, "CREATE INDEX lines_key ON lines (ProjNr, StOrtNr, AnlNr, idx)");
  Exec(db, "CREATE UNIQUE INDEX lines_number ON lines (lfdNr)");
  sqlite3_stmt *site = nullptr, *device = nullptr, *line = nullptr;
  sqlite3_prepare_v2(db, ("INSERT INTO sites VALUES (?,?,?,?,?,?,?,?,zeroblob(" + std::to_string(siteRest) + "))").c_str(), -1, &site, nullptr);
  sqlite3_prepare_v2(db, ("INSERT INTO devices VALUES (?,?,?,?,?,zeroblob(" + std::to_string(deviceRest) + "))").c_str(), -1, &device, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO lines VALUES (1, '001', ?, ?, 'M', ?, ?, 1, ?, zeroblob(208))", -1, &line, nullptr);
  auto bind = [](sqlite3_stmt* st, int c, const QString& v) {
    const QByteArray b = v.toUtf8();
    sqlite3_bind_text(st, c, b.constData(), int(b.size()), SQLITE_TRANSIENT);
  };
  Exec(db, "BEGIN");
  for (int k = 1; k <= projects; ++k)
    for (int st = 1; st <= kSitesPerProject; ++st) {
      int c = 1;
      for (const char* f : kSiteColumns) bind(site, c++, SiteValue(k, st, f));
      sqlite3_step(site);
      sqlite3_reset(site);
      if (k > kFocusChanges) continue;
      for (int d = 1; d <= kDevicesPerSite; ++d) {
        c = 1;
        for (const char* f : kSmallDeviceColumns) bind(device, c++, DeviceValue(k, st, d, f));
        sqlite3_step(device);
        sqlite3_reset(device);
      }
    }
  // Each round's lines twice: under devices 001, 002, ... for the side with the lock test, under
  // the devices after those for the figure without it.
  for (int round = 0; round < 2 * gRounds; ++round)
    for (int i = 0; i < kLines; ++i) {
      bind(line, 1, Site(1 + round));
      sqlite3_bind_double(line, 2, 1001 + i);
      bind(line, 3, QStringLiteral("MAT%1").arg(i));
      bind(line, 4, QStringLiteral("Dichtung %1").arg(i));
      sqlite3_bind_int(line, 5, round * kLines + i + 1);
      sqlite3_step(line);
      sqlite3_reset(line);
    }
  Exec(db, "COMMIT");
  for (auto* st : {site, device, line}) sqlite3_finalize(st);
  return db;
}

double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Each timed side is a function of its own, so that a profile names its instructions.
[[gnu::noinline]] double OurSitesByMonteur(TPSASearch& panel) {
  QElapsedTimer t;
  t.start();
  panel.CB2->setCurrentIndex(4);
  return Ms(t);
}

[[gnu::noinline]] double OurFocusChanges(TPSASearch& panel, const QVector<QPair<QString, bool>>& order, int* followed) {
  *followed = 0;
  QElapsedTimer t;
  t.start();
  for (int k = 0; k < kFocusChanges; ++k) {
    panel.dxDBGrid1->SetCurrentKey(order[k].first, true);
    *followed += panel.dxDBGrid2->RowCount() + panel.dxDBGrid3->RowCount();
  }
  return Ms(t);
}

[[gnu::noinline]] double OurRenumber(TArticleListLogic& lines, bool* done) {
  QElapsedTimer t;
  t.start();
  *done = lines.RenumberFrom(-1);
  return Ms(t);
}

QStringList Row(sqlite3_stmt* st, int columns) {
  QStringList values;
  for (int c = 0; c < columns; ++c) values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))).trimmed();
  return values;
}

// The rows the plain side shows: like the grid, it holds the listing shown before (the sites
// by number) and lets it go when the sites by "Monteur" take its place.
void PlainShowSitesByNumber(sqlite3* db, std::vector<QStringList>& shown) {
  shown.clear();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM sites INDEXED BY sites_key ORDER BY Konto, StOrtNr", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) shown.push_back(Row(st, 8));
  sqlite3_finalize(st);
}

[[gnu::noinline]] double PlainSitesByMonteur(sqlite3* db, std::vector<QStringList>& shown, int* rows) {
  QElapsedTimer t;
  t.start();
  shown.clear();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM sites INDEXED BY sites_monteur ORDER BY Monteur", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) shown.push_back(Row(st, 8));
  sqlite3_finalize(st);
  *rows = int(shown.size());
  return Ms(t);
}

[[gnu::noinline]] double PlainFocusChanges(sqlite3* db, int* rows) {
  QElapsedTimer t;
  t.start();
  sqlite3_stmt *sites = nullptr, *devices = nullptr;
  sqlite3_prepare_v2(db, "SELECT StOrtNr, Konto, Bez1, Strasse, Ort, Etage, WohnungsNr FROM sites WHERE Konto = ? ORDER BY StOrtNr",
                     -1, &sites, nullptr);
  sqlite3_prepare_v2(db, "SELECT AnlNr, Bez1, StOrtNr, Konto, AnlagenType FROM devices WHERE Konto = ? ORDER BY StOrtNr, AnlNr", -1,
                     &devices, nullptr);
  *rows = 0;
  for (int k = 1; k <= kFocusChanges; ++k) {
    std::vector<QStringList> upper, lower;
    sqlite3_bind_int(sites, 1, k);
    while (sqlite3_step(sites) == SQLITE_ROW) upper.push_back(Row(sites, 7));
    sqlite3_reset(sites);
    sqlite3_bind_int(devices, 1, k);
    while (sqlite3_step(devices) == SQLITE_ROW) lower.push_back(Row(devices, 5));
    sqlite3_reset(devices);
    *rows += int(upper.size() + lower.size());
  }
  sqlite3_finalize(sites);
  sqlite3_finalize(devices);
  return Ms(t);
}

// Whether another open of the lock file holds a lock on the row's byte: the test our engine
// makes before it writes a record it does not hold the lock of itself.
bool PlainRowLockedElsewhere(int lockFile, sqlite3_int64 rowid) {
  if (lockFile < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t((sqlite3_int64(1) << 32) + rowid);
  fl.l_len = 1;
  if (fcntl(lockFile, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// lockFile < 0: without the lock test (the figure for information).
[[gnu::noinline]] double PlainRenumber(sqlite3* db, int round, int lockFile, int* changed) {
  QElapsedTimer t;
  t.start();
  sqlite3_stmt *read = nullptr, *update = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid, idx FROM lines WHERE ProjNr = 1 AND StOrtNr = '001' AND AnlNr = ? ORDER BY idx", -1, &read,
                     nullptr);
  sqlite3_prepare_v2(db, "UPDATE lines SET idx = ? WHERE rowid = ?", -1, &update, nullptr);
  Exec(db, "BEGIN IMMEDIATE");
  const QByteArray device = Site(1 + round + (lockFile < 0 ? gRounds : 0)).toUtf8();
  sqlite3_bind_text(read, 1, device.constData(), int(device.size()), SQLITE_TRANSIENT);
  std::vector<sqlite3_int64> ids;
  while (sqlite3_step(read) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(read, 0));
  *changed = 0;
  for (int n = int(ids.size()); n >= 1; --n) {
    if (PlainRowLockedElsewhere(lockFile, ids[size_t(n - 1)])) continue;
    sqlite3_bind_double(update, 1, n);
    sqlite3_bind_int64(update, 2, ids[size_t(n - 1)]);
    sqlite3_step(update);
    sqlite3_reset(update);
    ++*changed;
  }
  Exec(db, "COMMIT");
  sqlite3_finalize(read);
  sqlite3_finalize(update);
  return Ms(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  int sites = 20000;
  bool onlyRenumbering = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("renumbering", 0) == 0) {
      onlyRenumbering = true;
      if (arg.size() > 12 && arg[11] == '=') gRounds = std::max(gRounds, std::atoi(arg.c_str() + 12));
    }
    else sites = std::max(kFocusChanges * kSitesPerProject, std::atoi(argv[i]));
  }
  const int projects = sites / kSitesPerProject;
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(dir);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::DataDir = dir;
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = dir;
  BTRVI::UserDataDir = tmp.path() + QStringLiteral("/");
  BTRVI::UserName = QStringLiteral("BENCH");
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = dir;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([&] { return settings; });
  btrv::DM_Btrieve = &module;

  std::printf("filling %d projects with %d sites...\n", projects, projects * kSitesPerProject);
  Fill(module, projects);
  const int siteRest = RestOf(module, 76, kSiteColumns), deviceRest = RestOf(module, 77, kSmallDeviceColumns);
  std::printf("plain rows carry the rest of our records: sites %d bytes, devices %d bytes\n", siteRest, deviceRest);
  sqlite3* db = PlainDb(tmp.path(), projects, siteRest, deviceRest);
  // The plain side's lock file, opened as our engine opens its own: a shared lock on byte 0.
  const int plainLocks = open((tmp.path() + QStringLiteral("/plain.db-lock")).toStdString().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    if (plainLocks < 0 || fcntl(plainLocks, F_OFD_SETLK, &fl) != 0) {
      std::fprintf(stderr, "plain lock file: cannot open or lock\n");
      return 1;
    }
  }

  double ours[3] = {1e30, 1e30, 1e30}, plain[3] = {1e30, 1e30, 1e30};
  double plainUntested = 1e30;
  int shown = 0, plainShown = 0, followed = 0, plainFollowed = 0, renumbered = 0, plainRenumbered = 0, plainUntestedRenumbered = 0;
  bool wrong = false;
  {
    TPSASearch panel(nullptr, &module);
    panel.resize(900, 600);
    panel.show();
    QCoreApplication::processEvents();
    TArticleListLogic lines(module);
    for (int round = 0; round < gRounds; ++round) {
      if (!onlyRenumbering) {
        // 1. Sites by "Monteur", from sites by number.
        panel.CB1->setCurrentIndex(1);
        panel.CB2->setCurrentIndex(0);
        QCoreApplication::processEvents();
        ours[0] = std::min(ours[0], OurSitesByMonteur(panel));
        shown = panel.dxDBGrid1->RowCount();
        wrong = wrong || panel.ShownLayout() != 5 || panel.dxDBGrid1->Value(panel.dxDBGrid1->KeyAt(0), QStringLiteral("Monteur")) != "1001";
        std::vector<QStringList> plainRows;
        PlainShowSitesByNumber(db, plainRows);
        plain[0] = std::min(plain[0], PlainSitesByMonteur(db, plainRows, &plainShown));

        // 2. Focus changes over the projects.
        panel.CB1->setCurrentIndex(0);
        QCoreApplication::processEvents();
        // The rows' keys taken before (as the arrow keys need none), and the focus away from the
        // first project, so that every one of the timed changes moves it.
        const auto order = panel.dxDBGrid1->RowsInOrder();
        panel.dxDBGrid1->SetCurrentKey(order.last().first, true);
        ours[1] = std::min(ours[1], OurFocusChanges(panel, order, &followed));
        plain[1] = std::min(plain[1], PlainFocusChanges(db, &plainFollowed));
      }

      // 3. Renumbering one device's lines.
      lines.SetDevice(1, Site(1), Site(1 + round));
      bool done = false;
      ours[2] = std::min(ours[2], OurRenumber(lines, &done));
      const QVector<TArticleLine> after = lines.Lines();
      renumbered = int(after.size());
      wrong = wrong || !done || after.isEmpty() || after.first().idx != 1 || after.last().idx != kLines;
      plainUntested = std::min(plainUntested, PlainRenumber(db, round, -1, &plainUntestedRenumbered));
      plain[2] = std::min(plain[2], PlainRenumber(db, round, plainLocks, &plainRenumbered));
    }
    panel.hide();
  }
  sqlite3_close(db);
  close(plainLocks);
  const int expectedFollowed = kFocusChanges * kSitesPerProject * (1 + kDevicesPerSite);
  const bool listingsWrong =
      !onlyRenumbering && (shown != sites || plainShown != sites || followed != expectedFollowed || plainFollowed != expectedFollowed);
  if (wrong || listingsWrong || renumbered != kLines || plainRenumbered != kLines || plainUntestedRenumbered != kLines) {
    std::fprintf(stderr, "sites %d (plain %d, expected %d), small-grid rows %d (plain %d, expected %d), lines %d (plain %d)%s\n",
                 shown, plainShown, sites, followed, plainFollowed, expectedFollowed, renumbered, plainRenumbered,
                 wrong ? ", wrong order or numbers" : "");
    return 1;
  }
  if (!onlyRenumbering) {
    std::printf("%d sites by \"Monteur\" into the main grid: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n", sites,
                ours[0], plain[0], ours[0] / plain[0]);
    std::printf("%d focus changes filling both small grids: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n",
                kFocusChanges, ours[1], plain[1], ours[1] / plain[1]);
  }
  std::printf("renumbering %d article lines: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n", kLines, ours[2], plain[2],
              ours[2] / plain[2]);
  std::printf("  for information: plain SQLite without the lock test %.1f ms, ratio %.2f\n", plainUntested, ours[2] / plainUntested);
  return 0;
}
