// The maintenance lists' walks against plain SQLite.
// Due list: 20 000 contracts (1 000 projects, two sites with one device each, ten contracts per
// device), 2 000 of them due in March. Ours: TWartListWalk for 'f' over March, with its reads of
// site, project and device per due contract. Plain SQLite: the same keys as indexes, the range
// scan of the due-date index and the three keyed look-ups per contract.
// Tour plan: 5 000 plan entries in "Warten" and 5 000 fault orders in "Reparatur" over 25 days.
// Ours: TWartListWalk for 't' on a form sorted by time, with its reads of project, site, device
// and contract per entry. Plain SQLite: both range scans by date and time, merged, and the four
// keyed look-ups per entry.
// The plain rows are as long as our records (the rest of each as blanks after the columns read),
// under the journal (write-ahead log), page cache and memory map that our engine gives its files.
// Target: at most 1.5x.
// Each side runs in turn, five rounds, and the best round of each counts, so that a busy machine
// slows both alike.
//
//   bench_listwalk [contracts] [tour entries] [rounds]

#include <sqlite3.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "WartListWalk.h"

namespace {

constexpr int kContractsPerDevice = 10, kSitesPerProject = 2, kTourDays = 25;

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

std::unique_ptr<TVAccess> View(const QString& dir, const char* table, const char* file) {
  auto v = std::make_unique<TVAccess>();
  v->SetRefreshLocations(false);
  v->SetDdfPath(dir);
  v->SetTableName(QString::fromLatin1(table));
  v->SetLocation(dir + QString::fromLatin1(file));
  if (!QFile::exists(dir + QString::fromLatin1(file))) v->Create(0);
  if (v->Open() != 0) {
    std::fprintf(stderr, "open %s: %d\n", file, v->Status());
    std::exit(1);
  }
  return v;
}

void Put(TVAccess& v, std::initializer_list<std::pair<const char*, QString>> fields) {
  v.ClearBuffer();
  for (const auto& [name, value] : fields) v.SetFieldValue(QString::fromLatin1(name), value);
  if (v.Insert() != 0) {
    std::fprintf(stderr, "insert: %d\n", v.Status());
    std::exit(1);
  }
}

QString Nr(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }
int Projects(int contracts) {
  return (contracts + kContractsPerDevice * kSitesPerProject - 1) / (kContractsPerDevice * kSitesPerProject);
}

struct TContractNo {
  int Project, Site, Contract, Month;
};
// Every tenth contract falls due in March, the others in the other months.
TContractNo ContractNo(int c) {
  const int device = c / kContractsPerDevice;
  return {device / kSitesPerProject + 1, device % kSitesPerProject + 1, c % kContractsPerDevice + 1,
          c % 10 == 3 ? 3 : 4 + c % 9};
}
// Tour entry e (plan entry or fault order): its project, site, day and agreed time.
struct TTourNo {
  int Project, Site, Day, Minutes;
};
TTourNo TourNo(int e, int projects, bool fault) {
  return {e % projects + 1, e % kSitesPerProject + 1, e % kTourDays + 1,
          7 * 60 + (e * 37 + (fault ? 11 : 0)) % (10 * 60)};
}
QString DayText(int day) { return QDate(2025, 3, day).toString(QStringLiteral("dd.MM.yyyy")); }
QString TimeText(int minutes) {
  return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

struct TFiles {
  std::unique_ptr<TVAccess> Projects, Sites, Devices, Contracts, Plan, Faults;
};

void Fill(TFiles& f, int contracts, int tour) {
  const int projects = Projects(contracts);
  TLongTextStore::BeginTransaction();
  for (int p = 1; p <= projects; ++p) {
    Put(*f.Projects, {{"Konto", QString::number(p)}, {"Bez1", QStringLiteral("Projekt %1").arg(p)},
                      {"BetreiberNr", QString::number(20000 + p)}});
    for (int s = 1; s <= kSitesPerProject; ++s) {
      Put(*f.Sites, {{"Konto", QString::number(p)}, {"StOrtNr", Nr(s)}, {"Strasse", QStringLiteral("Weg %1").arg(s)},
                     {"Monteur", QString::number(1000 + p % 7)}});
      Put(*f.Devices, {{"Konto", QString::number(p)}, {"StOrtNr", Nr(s)}, {"AnlNr", Nr(1)}, {"Bez1", QStringLiteral("Gaskessel")}});
    }
  }
  for (int c = 0; c < contracts; ++c) {
    const TContractNo n = ContractNo(c);
    Put(*f.Contracts, {{"Konto", QString::number(n.Project)}, {"StOrtNr", Nr(n.Site)}, {"AnlNr", Nr(1)},
                       {"VertragNr", Nr(n.Contract)}, {"Bezeichn", QStringLiteral("Wartung")},
                       {"Termin", QDate(2025, n.Month, 1 + c % 28).toString(QStringLiteral("dd.MM.yyyy"))},
                       {"Status", QStringLiteral("0")}});
  }
  for (int e = 0; e < tour; ++e) {
    const TTourNo w = TourNo(e, projects, false), s = TourNo(e, projects, true);
    Put(*f.Plan, {{"Termin", DayText(w.Day)}, {"ProjNr", QString::number(w.Project)}, {"StOrtNr", Nr(w.Site)},
                  {"AnlNr", Nr(1)}, {"VertragNR", Nr(1 + e % kContractsPerDevice)}, {"MonteurNr", QString::number(1000 + e % 7)},
                  {"vereinbarteZeit", TimeText(w.Minutes)}, {"WartStatus", QStringLiteral("1")}, {"Satzzaehler", QStringLiteral("0")}});
    Put(*f.Faults, {{"Termin", DayText(s.Day)}, {"ProjNr", QString::number(s.Project)}, {"StOrtNr", Nr(s.Site)},
                    {"AnlNr", Nr(1)}, {"VertragNR", Nr(1 + e % kContractsPerDevice)}, {"MonteurNr", QString::number(1000 + e % 7)},
                    {"vereinbarteZeit", TimeText(s.Minutes)}, {"Status", QStringLiteral("1")},
                    {"TerminAuftrag", DayText(1 + e % 28)}, {"Kunde", QString::number(30000 + e)},
                    {"SatzZaehler", QStringLiteral("0")}});
  }
  TLongTextStore::EndTransaction();
}

struct TPlainResult {
  double DueMs = 0, TourMs = 0;
  int Due = 0, Tour = 0;
};

struct TPlainStatements {
  sqlite3_stmt *Project, *Site, *Device, *Contract;
};

std::string Text(sqlite3_stmt* s, int i) {
  const unsigned char* v = sqlite3_column_text(s, i);
  return v ? std::string(reinterpret_cast<const char*>(v)) : std::string();
}

// The reads of one entry (project, site, device, contract; the lower ones only when the one
// above was found), each column taken as text as the list's labels do.
void PlainReads(const TPlainStatements& q, int konto, const std::string& site, const std::string& vertrag,
                std::string& sink) {
  sqlite3_bind_int(q.Project, 1, konto);
  const bool project = sqlite3_step(q.Project) == SQLITE_ROW;
  if (project) sink = Text(q.Project, 0) + Text(q.Project, 1) + Text(q.Project, 2);
  sqlite3_reset(q.Project);
  if (!project) return;
  sqlite3_bind_int(q.Site, 1, konto);
  sqlite3_bind_text(q.Site, 2, site.c_str(), -1, SQLITE_TRANSIENT);
  const bool st = sqlite3_step(q.Site) == SQLITE_ROW;
  if (st) sink = Text(q.Site, 0) + Text(q.Site, 1);
  sqlite3_reset(q.Site);
  if (!st) return;
  sqlite3_bind_int(q.Device, 1, konto);
  sqlite3_bind_text(q.Device, 2, site.c_str(), -1, SQLITE_TRANSIENT);
  const bool anl = sqlite3_step(q.Device) == SQLITE_ROW;
  if (anl) sink = Text(q.Device, 0);
  sqlite3_reset(q.Device);
  if (!anl || vertrag.empty()) return;
  sqlite3_bind_int(q.Contract, 1, konto);
  sqlite3_bind_text(q.Contract, 2, site.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(q.Contract, 3, vertrag.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(q.Contract) == SQLITE_ROW) sink = Text(q.Contract, 0) + Text(q.Contract, 1);
  sqlite3_reset(q.Contract);
}

struct TPlain {
  sqlite3* Db = nullptr;
  TPlainStatements Q{};
};

// The plain rows are as long as our records: each row carries the rest of its record as blanks,
// after the columns the lists read.
std::string Rest(const std::unique_ptr<TVAccess>& file) {
  return "'" + std::string(size_t(std::max(0, file->RecordLength() - 40)), ' ') + "'";
}

TPlain PlainSetup(const QString& dir, const TFiles& f, int contracts, int tour) {
  const std::string file = (dir + QStringLiteral("/plain.db")).toStdString();
  TPlain p;
  sqlite3_open(file.c_str(), &p.Db);
  sqlite3* db = p.Db;
  Exec(db,
       // The journal, page cache and memory map our engine gives each of its files: its reads
       // look their pages up in the write-ahead log as well.
       "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
       "PRAGMA cache_size=-8192; PRAGMA temp_store=MEMORY; PRAGMA mmap_size=268435456;"
       "CREATE TABLE wpj(konto INTEGER, bez1 TEXT, betreibernr TEXT, rest TEXT); CREATE UNIQUE INDEX wpj0 ON wpj(konto);"
       "CREATE TABLE wso(konto INTEGER, stortnr TEXT, strasse TEXT, monteur TEXT, rest TEXT);"
       "CREATE INDEX wso0 ON wso(konto, stortnr); CREATE INDEX wso5 ON wso(monteur);"
       "CREATE TABLE wan(konto INTEGER, stortnr TEXT, anlnr TEXT, bez1 TEXT, rest TEXT);"
       "CREATE INDEX wan0 ON wan(konto, stortnr, anlnr); CREATE INDEX wan2 ON wan(bez1);"
       "CREATE TABLE wve(konto INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT, bezeichn TEXT, termin INTEGER,"
       " wartende INTEGER, status INTEGER, rest TEXT);"
       "CREATE INDEX wve0 ON wve(konto, stortnr, anlnr, vertragnr); CREATE INDEX wve3 ON wve(termin);"
       "CREATE TABLE wpl(termin INTEGER, projnr INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT, monteurnr TEXT,"
       " zeit INTEGER, wartstatus INTEGER, rest TEXT);"
       "CREATE INDEX wpl0 ON wpl(termin, projnr, stortnr, anlnr, vertragnr); CREATE INDEX wpl4 ON wpl(termin, zeit);"
       "CREATE TABLE wst(termin INTEGER, projnr INTEGER, stortnr TEXT, anlnr TEXT, vertragnr TEXT, monteurnr TEXT,"
       " zeit INTEGER, status INTEGER, auftrag INTEGER, kunde TEXT, rest TEXT);"
       "CREATE INDEX wst0 ON wst(termin, kunde, projnr); CREATE INDEX wst4t ON wst(termin, zeit);");
  Exec(db, "BEGIN");
  const int projects = Projects(contracts);
  for (int p = 1; p <= projects; ++p) {
    const std::string ps = std::to_string(p);
    Exec(db, "INSERT INTO wpj VALUES(" + ps + ",'Projekt " + ps + "','" + std::to_string(20000 + p) + "'," + Rest(f.Projects) + ")");
    for (int s = 1; s <= kSitesPerProject; ++s) {
      const std::string site = Nr(s).toStdString();
      Exec(db, "INSERT INTO wso VALUES(" + ps + ",'" + site + "','Weg " + std::to_string(s) + "','" +
                   std::to_string(1000 + p % 7) + "'," + Rest(f.Sites) + ")");
      Exec(db, "INSERT INTO wan VALUES(" + ps + ",'" + site + "','001','Gaskessel'," + Rest(f.Devices) + ")");
    }
  }
  for (int c = 0; c < contracts; ++c) {
    const TContractNo n = ContractNo(c);
    Exec(db, "INSERT INTO wve VALUES(" + std::to_string(n.Project) + ",'" + Nr(n.Site).toStdString() + "','001','" +
                 Nr(n.Contract).toStdString() + "','Wartung'," + std::to_string(20250000 + n.Month * 100 + 1 + c % 28) +
                 ",0,0," + Rest(f.Contracts) + ")");
  }
  for (int e = 0; e < tour; ++e) {
    const TTourNo w = TourNo(e, projects, false), s = TourNo(e, projects, true);
    const std::string vertrag = Nr(1 + e % kContractsPerDevice).toStdString(), monteur = std::to_string(1000 + e % 7);
    Exec(db, "INSERT INTO wpl VALUES(" + std::to_string(20250300 + w.Day) + "," + std::to_string(w.Project) + ",'" +
                 Nr(w.Site).toStdString() + "','001','" + vertrag + "','" + monteur + "'," + std::to_string(w.Minutes) + ",1," + Rest(f.Plan) + ")");
    Exec(db, "INSERT INTO wst VALUES(" + std::to_string(20250300 + s.Day) + "," + std::to_string(s.Project) + ",'" +
                 Nr(s.Site).toStdString() + "','001','" + vertrag + "','" + monteur + "'," + std::to_string(s.Minutes) +
                 ",1," + std::to_string(20250100 + 1 + e % 28) + ",'" + std::to_string(30000 + e) + "'," + Rest(f.Faults) +
                 ")");
  }
  Exec(db, "COMMIT");
  Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");

  TPlainStatements& q = p.Q;
  Check(sqlite3_prepare_v2(db, "SELECT konto, bez1, betreibernr FROM wpj WHERE konto=?", -1, &q.Project, nullptr), db, "project");
  Check(sqlite3_prepare_v2(db, "SELECT strasse, monteur FROM wso WHERE konto=? AND stortnr=?", -1, &q.Site, nullptr), db, "site");
  Check(sqlite3_prepare_v2(db, "SELECT bez1 FROM wan WHERE konto=? AND stortnr=? AND anlnr='001'", -1, &q.Device, nullptr), db,
        "device");
  Check(sqlite3_prepare_v2(db,
                           "SELECT bezeichn, termin FROM wve WHERE konto=? AND stortnr=? AND anlnr='001' AND vertragnr=?",
                           -1, &q.Contract, nullptr),
        db, "contract");
  return p;
}

[[gnu::noinline]] double PlainDue(const TPlain& p, int* count) {
  sqlite3* db = p.Db;
  const TPlainStatements& q = p.Q;
  std::string sink;
  int n = 0;
  double ms = 0;
  {
    sqlite3_stmt* scan = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "SELECT konto, stortnr, anlnr, vertragnr, bezeichn, termin, wartende FROM wve INDEXED BY wve3"
                             " WHERE termin >= ? AND termin <= ? ORDER BY termin",
                             -1, &scan, nullptr),
          db, "due scan");
    QElapsedTimer t;
    t.start();
    sqlite3_bind_int(scan, 1, 20250301);
    sqlite3_bind_int(scan, 2, 20250331);
    while (sqlite3_step(scan) == SQLITE_ROW) {
      const int konto = sqlite3_column_int(scan, 0);
      const std::string site = Text(scan, 1);
      sink = Text(scan, 4) + Text(scan, 5) + Text(scan, 6);
      // The site's technician first, then project and device (no contract read: the walk stands on it).
      PlainReads(q, konto, site, std::string(), sink);
      ++n;
    }
    ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_finalize(scan);
  }
  *count = n;
  return ms;
}

[[gnu::noinline]] double PlainTour(const TPlain& p, int* count) {
  sqlite3* db = p.Db;
  const TPlainStatements& q = p.Q;
  std::string sink;
  int n = 0;
  double ms = 0;
  {
    sqlite3_stmt *plan = nullptr, *faults = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "SELECT termin, zeit, projnr, stortnr, vertragnr, monteurnr FROM wpl INDEXED BY wpl4"
                             " WHERE termin >= ? AND termin <= ? AND wartstatus = 1 ORDER BY termin, zeit",
                             -1, &plan, nullptr),
          db, "plan scan");
    Check(sqlite3_prepare_v2(db,
                             "SELECT termin, zeit, projnr, stortnr, vertragnr, monteurnr, kunde FROM wst INDEXED BY wst4t"
                             " WHERE termin >= ? AND termin <= ? AND status = 1 ORDER BY termin, zeit",
                             -1, &faults, nullptr),
          db, "fault scan");
    QElapsedTimer t;
    t.start();
    for (sqlite3_stmt* s : {plan, faults}) {
      sqlite3_bind_int(s, 1, 20250301);
      sqlite3_bind_int(s, 2, 20250331);
    }
    bool hasPlan = sqlite3_step(plan) == SQLITE_ROW, hasFault = sqlite3_step(faults) == SQLITE_ROW;
    while (hasPlan || hasFault) {
      bool fault = hasFault;
      if (hasPlan && hasFault) {
        const long long tp = sqlite3_column_int64(plan, 0) * 10000 + sqlite3_column_int(plan, 1);
        const long long tf = sqlite3_column_int64(faults, 0) * 10000 + sqlite3_column_int(faults, 1);
        fault = tf <= tp;
      }
      sqlite3_stmt* s = fault ? faults : plan;
      sink = Text(s, 0) + Text(s, 1) + Text(s, 5);
      PlainReads(q, sqlite3_column_int(s, 2), Text(s, 3), Text(s, 4), sink);
      if (fault) sink += Text(s, 6);
      ++n;
      if (fault)
        hasFault = sqlite3_step(faults) == SQLITE_ROW;
      else
        hasPlan = sqlite3_step(plan) == SQLITE_ROW;
    }
    ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_finalize(plan);
    sqlite3_finalize(faults);
  }
  *count = n;
  return ms;
}

void PlainClose(TPlain& p) {
  for (sqlite3_stmt* s : {p.Q.Project, p.Q.Site, p.Q.Device, p.Q.Contract}) sqlite3_finalize(s);
  sqlite3_close(p.Db);
}

// Ours: the walk of the list with the fields its labels print, as texts.
[[gnu::noinline]] double Walk(TWartListWalk& w, std::string& sink, int* count) {
  QElapsedTimer t;
  t.start();
  int n = 0;
  w.Start();
  while (w.Next()) {
    TVAccess* entry = w.Current == TWartListWalk::TEntry::Contract   ? w.Contract
                      : w.Current == TWartListWalk::TEntry::FaultOrder ? w.Faults
                                                                      : w.Plan;
    sink = (entry->FieldValue(QStringLiteral("Termin")) + w.Project->FieldValue(QStringLiteral("Bez1")) +
            w.Site->FieldValue(QStringLiteral("Strasse")) + w.Device->FieldValue(QStringLiteral("Bez1")))
               .toStdString();
    ++n;
  }
  *count = n;
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int contracts = argc > 1 ? std::max(40, std::atoi(argv[1])) : 20000;
  const int tour = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(dir);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::DataDir = dir;
  TFiles f;
  f.Projects = View(dir, "WN_PROJ", "KZ_WPJ_1.DAT");
  f.Sites = View(dir, "WN_STO", "KZ_WSO_1.DAT");
  f.Devices = View(dir, "WN_ANL", "KZ_WAN_1.DAT");
  f.Contracts = View(dir, "WN_VER", "KZ_WVE_1.DAT");
  f.Plan = View(dir, "WN_WPL", "KZ_WPL_1.DAT");
  f.Faults = View(dir, "WN_WST", "KZ_WST_1.DAT");
  std::printf("filling %d contracts, %d plan entries and %d fault orders...\n", contracts, tour, tour);
  Fill(f, contracts, tour);
  // Both sides read files whose logs were copied into them, as a file is after its last close
  // (ours: each file closed and opened again; plain: a checkpoint after its fill). Otherwise
  // the one plain file, past SQLite's automatic checkpoint, would read its pages from the data
  // file while our smaller files read theirs through the log.
  for (TVAccess* v : {f.Projects.get(), f.Sites.get(), f.Devices.get(), f.Contracts.get(), f.Plan.get(), f.Faults.get()}) {
    v->Close();
    if (v->Open() != 0) {
      std::fprintf(stderr, "reopen: %d\n", v->Status());
      return 1;
    }
  }

  auto walk = [&f](QChar kind) {
    TWartListWalk w;
    w.Plan = f.Plan.get();
    w.Faults = f.Faults.get();
    w.Project = f.Projects.get();
    w.Site = f.Sites.get();
    w.Device = f.Devices.get();
    w.Contract = f.Contracts.get();
    w.PrintKind = kind;
    w.From = QDate(2025, 3, 1);
    w.To = QDate(2025, 3, 31);
    return w;
  };
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  TPlain plainDb = PlainSetup(tmp.path(), f, contracts, tour);
  std::string sink;
  TWartListWalk due = walk(QLatin1Char('f'));
  TWartListWalk tourWalk = walk(QLatin1Char('t'));
  tourWalk.WalkKey = 4;
  tourWalk.NoDetailStoerung = false;
  tourWalk.HasProjektBand = false;
  double dueMs = 1e300, tourMs = 1e300;
  int dueListed = 0, tourListed = 0;
  TPlainResult plain;
  plain.DueMs = plain.TourMs = 1e300;
  for (int r = 0; r < rounds; ++r) {
    int n = 0;
    dueMs = std::min(dueMs, Walk(due, sink, &dueListed));
    plain.DueMs = std::min(plain.DueMs, PlainDue(plainDb, &n));
    plain.Due = n;
    tourMs = std::min(tourMs, Walk(tourWalk, sink, &tourListed));
    plain.TourMs = std::min(plain.TourMs, PlainTour(plainDb, &n));
    plain.Tour = n;
  }
  PlainClose(plainDb);
  const int expectedDue = (contracts + 6) / 10;  // c % 10 == 3
  if (dueListed != plain.Due || dueListed != expectedDue || tourListed != plain.Tour || tourListed != 2 * tour) {
    std::fprintf(stderr, "listed: due %d (plain %d, expected %d), tour %d (plain %d, expected %d)\n", dueListed, plain.Due,
                 expectedDue, tourListed, plain.Tour, 2 * tour);
    return 1;
  }
  std::printf("best of %d rounds\n", rounds);
  std::printf("due list, %d of %d contracts: %.1f ms, plain SQLite %.1f ms, ratio %.2f (goal <= 1.5)\n", dueListed,
              contracts, dueMs, plain.DueMs, dueMs / plain.DueMs);
  std::printf("tour plan, %d plan entries and %d fault orders: %.1f ms, plain SQLite %.1f ms, ratio %.2f (goal <= 1.5)\n",
              tour, tour, tourMs, plain.TourMs, tourMs / plain.TourMs);
  return 0;
}
