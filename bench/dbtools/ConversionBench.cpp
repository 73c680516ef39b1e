// The conversion of an old maintenance file (30,000 records of 5,000 customers: per customer a
// site, an installation, two contracts, device and measurement data) against plain SQLite doing
// the same work on copies of the same files: the first pass over every record by key 5 with
// the customer looked up, then per customer its site, installation, contracts and data read by
// key 5 ranges and inserted as records of the new layouts (record table and one key table per
// key, keys as the raw bytes of their segments; one database per file as our store keeps
// them), one commit per insert, WAL, synchronous=NORMAL. Ours writes each project with
// everything below it in one transaction over the five files, which the engine commits
// atomically (the deciding file's log synced once per project).
// Target: at most 2x.
//
//   bench_conversion [customers]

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
#include <cstring>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "WartKonvForm.h"
#include "btrapi.h"

namespace {

namespace dict = servalo::dictionary;

// Fills an old maintenance file and an address file in a temporary directory, converts them with
// TWartKonvLogic, and lets RunPlain do the same work on copies through SQLite directly. The copies
// are taken after the filling and before the conversion, so both sides start from the same
// records. On the plain side MakePlainFile prepares the tables and statements, TPlain looks up
// customers and walks key ranges, and PlainInsert writes the rows. A failing call on either side
// ends the process with 1, and the two times are printed only once both sides have given one
// project per customer.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// Serves prepare, open and step alike, so the three codes those give on success all pass. The
// message is read from the connection, so the check has to follow the call it belongs to directly.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The call names no file, only the operation, so one begin and end pair spans inserts through
// several open views. A refusal ends the run, as the filling relies on its batches.
void Transaction(int op) {
  if (BTRCALL(op, nullptr, nullptr, nullptr, nullptr, 0, 0) != 0) {
    std::fprintf(stderr, "transaction %d refused\n", op);
    std::exit(1);
  }
}

// The caller owns the returned object and deletes it. The file is created only when it is missing,
// so several layouts can be opened on one location: the first call creates the file and the later
// ones just open it.
TVAccess* Open(const QString& data, const char* table, const QString& location) {
  auto* a = new TVAccess;
  a->SetRefreshLocations(false);
  a->SetDdfPath(data);
  a->SetTableName(QString::fromLatin1(table));
  a->SetLocation(location);
  a->SetDataCodePage(437);
  if (!QFile::exists(location) && a->Create(0) != 0) {
    std::fprintf(stderr, "%s not created: %d %s\n", table, a->Status(), a->ErrorText().toUtf8().constData());
    std::exit(1);
  }
  if (a->Open() != 0) {
    std::fprintf(stderr, "%s not opened\n", table);
    std::exit(1);
  }
  return a;
}

// The segments of each key as byte ranges of the record.
std::vector<std::vector<std::pair<int, int>>> KeyRanges(const char* table) {
  // The table has to be one the dictionary knows, since the definition is used without a test.
  const dict::TTableDef* def = dict::FindTableDefinition(table);
  std::vector<std::vector<std::pair<int, int>>> keys;
  for (const dict::TIndexDef& index : def->Indexes) {
    // The result is indexed by key number, not by the order of the definitions. If key 5 came
    // first, the list would grow to 6 entries and the lower ones would stay empty until their own
    // definitions are met.
    if (index.Number >= keys.size()) keys.resize(index.Number + 1);
    // Segments form the outer loop, so the ranges come out in the key's segment order, which
    // decides how the joined bytes sort.
    for (const dict::TSegmentDef& segment : index.Segments)
      for (const dict::TFieldDef& field : def->Fields)
        if (field.Name == segment.Field) keys[index.Number].emplace_back(field.Offset, field.Size);
  }
  return keys;
}

// One new file of the plain side: its record table, its key tables and their statements.
struct TPlainFile {
  // Per key number the (offset, size) pairs whose bytes are joined into the key.
  std::vector<std::vector<std::pair<int, int>>> Keys;
  // The layout's record length, which Row uses as the size of a new blank record.
  int Length = 0;
  sqlite3_stmt* Insert = nullptr;
  // Parallel to Keys: entry k fills the table of key k.
  std::vector<sqlite3_stmt*> Entries;
  // The next record id; PlainInsert uses it as the sequence number of the key entries too.
  sqlite3_int64 Next = 1;
};

// Works in the schema named after the table, which must already be attached. The statements it
// prepares belong to the caller, who finalizes them before closing the connection.
TPlainFile MakePlainFile(sqlite3* db, const char* table) {
  TPlainFile f;
  f.Keys = KeyRanges(table);
  f.Length = dict::FindTableDefinition(table)->RecordLength;
  // For WN_PROJ this gives WN_PROJdb.WN_PROJ, and the key tables add a suffix:
  // WN_PROJdb.WN_PROJ_k0 and so on.
  const std::string t = std::string(table) + "db." + table;
  std::string ddl = "CREATE TABLE " + t + "(id INTEGER PRIMARY KEY, ver INTEGER NOT NULL, data BLOB NOT NULL);";
  for (size_t k = 0; k < f.Keys.size(); ++k)
    ddl += " CREATE TABLE " + std::string(table) + "db." + table + "_k" + std::to_string(k) +
           "(nk BLOB NOT NULL, seq INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(nk,seq)) WITHOUT ROWID;";
  Exec(db, ddl);
  // Prepared only after the tables exist, since SQLite resolves table names while preparing.
  Check(sqlite3_prepare_v2(db, ("INSERT INTO " + t + "(id,ver,data) VALUES(?1,0,?2)").c_str(), -1, &f.Insert, nullptr), db,
        "insert");
  f.Entries.resize(f.Keys.size());
  for (size_t k = 0; k < f.Keys.size(); ++k)
    Check(sqlite3_prepare_v2(db, ("INSERT INTO " + t + "_k" + std::to_string(k) + "(nk,seq,id) VALUES(?1,?2,?3)").c_str(),
                             -1, &f.Entries[k], nullptr),
          db, "entry");
  return f;
}

// No transaction is open around it, so SQLite commits each step by itself: a file with three keys
// costs four commits per record.
void PlainInsert(sqlite3* db, TPlainFile& f, const std::string& row) {
  const sqlite3_int64 id = f.Next++;
  sqlite3_bind_int64(f.Insert, 1, id);
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's row need not outlive the
  // call.
  sqlite3_bind_blob(f.Insert, 2, row.data(), int(row.size()), SQLITE_TRANSIENT);
  Check(sqlite3_step(f.Insert), db, "insert");
  // A stepped statement takes new bindings only after a reset.
  sqlite3_reset(f.Insert);
  std::string nk;
  for (size_t k = 0; k < f.Keys.size(); ++k) {
    nk.clear();
    // A segment reaching past the end of the row is left out and the key gets shorter: with 100
    // bytes, a segment of 4 at offset 98 would end at 102 and is skipped.
    for (const auto& [offset, length] : f.Keys[k])
      if (offset + length <= int(row.size())) nk.append(row.data() + offset, size_t(length));
    sqlite3_bind_blob(f.Entries[k], 1, nk.data(), int(nk.size()), SQLITE_TRANSIENT);
    // The id doubles as sequence number, so records with equal key bytes still get distinct
    // primary keys and stay in insertion order.
    sqlite3_bind_int64(f.Entries[k], 2, id);
    sqlite3_bind_int64(f.Entries[k], 3, id);
    Check(sqlite3_step(f.Entries[k]), db, "entry");
    sqlite3_reset(f.Entries[k]);
  }
}

// The old record's head as the plain side reads it.
std::string LString(const std::string& row, int offset) {
  // The byte at offset holds the length and the text follows. An offset behind the row gives an
  // empty text, and the length is cut to what is left: in a row of 150 bytes, a length of 5 at
  // offset 147 yields min(5, 2) = 2 characters. The unsigned cast keeps lengths above 127 from
  // turning negative.
  if (offset >= int(row.size())) return {};
  const int n = std::min<int>(uint8_t(row[size_t(offset)]), int(row.size()) - offset - 1);
  return row.substr(size_t(offset) + 1, size_t(n));
}
// Our store keeps a length-prefixed text of a key as its characters and two zero bytes.
std::string KeyText(const std::string& text) { return text + std::string(2, '\0'); }
// 'D' and "100000" give nine bytes: the letter, six digits and two zeros. The zeros keep customer
// 10000 from matching the keys of customer 100000.
std::string KeyPrefix(char kz, const std::string& deb) { return std::string(1, kz) + KeyText(deb); }

// Has no destructor: RunPlain opens the connections, prepares what it needs and releases it in the
// right order at its end.
struct TPlain {
  // The copy of the old file; records are read from its table rec through the entries of k5.
  sqlite3* Old = nullptr;
  sqlite3* Adr = nullptr;
  // Carries the five new files as attached databases.
  sqlite3* New = nullptr;
  sqlite3_stmt* Walk = nullptr;      // from a key-5 value on, in key order
  sqlite3_stmt* Customer = nullptr;  // key 0 of the addresses
  // Indexed as RunPlain's table list: 0 takes the project heads, 1 the S records, 2 the A records,
  // 3 the V records, 4 both G and M.
  TPlainFile Files[5];
  int Written = 0;

  // Fetches the first address key not below the wanted one and tests whether it starts with it. An
  // exact comparison would not do, because the stored key may go on with further segments.
  bool FindCustomer(const std::string& deb) {
    const std::string k = KeyPrefix('D', deb);
    sqlite3_bind_blob(Customer, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
    bool found = false;
    if (sqlite3_step(Customer) == SQLITE_ROW) {
      const auto* nk = static_cast<const char*>(sqlite3_column_blob(Customer, 0));
      // The length is tested first so that the comparison cannot read past a shorter key. It has
      // to happen before the reset, after which the column's memory is no longer valid.
      found = sqlite3_column_bytes(Customer, 0) >= int(k.size()) && std::memcmp(nk, k.data(), k.size()) == 0;
    }
    sqlite3_reset(Customer);
    return found;
  }
  // Every old record from the key value on whose key starts with the prefix.
  template <typename F>
  void Range(const std::string& prefix, F each) {
    // Each call prepares its own statement because the walks nest: the callback for a site starts
    // a walk over its installations, and a shared statement would lose its place.
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(Old, "SELECT k.nk, r.data FROM k5 k JOIN rec r ON r.id = k.id WHERE k.nk >= ?1 ORDER BY k.nk, k.seq",
                             -1, &s, nullptr),
          Old, "range");
    sqlite3_bind_blob(s, 1, prefix.data(), int(prefix.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) {
      const auto* nk = static_cast<const char*>(sqlite3_column_blob(s, 0));
      // The keys come sorted, so the first one without the prefix ends the range. An empty prefix
      // matches any key and walks the whole file.
      if (sqlite3_column_bytes(s, 0) < int(prefix.size()) || std::memcmp(nk, prefix.data(), prefix.size()) != 0) break;
      // The callback gets a copy, as the column's bytes last only until the next step.
      each(std::string(static_cast<const char*>(sqlite3_column_blob(s, 1)), size_t(sqlite3_column_bytes(s, 1))));
    }
    sqlite3_finalize(s);
  }
  // Gives a blank record with the project number in bytes 0 to 3 and 30 bytes of the old record,
  // from offset 12, in bytes 4 to 33. The old record must therefore have at least 42 bytes.
  std::string Row(int file, const std::string& old, int project) {
    std::string row(size_t(Files[file].Length), ' ');
    std::memcpy(row.data(), &project, 4);
    std::memcpy(row.data() + 4, old.data() + 12, 30);  // the old Key
    return row;
  }
};

// Returns the milliseconds of the two passes and gives the number of projects through the pointer.
// Opening, table creation and the prepared statements lie before the clock starts.
double RunPlain(const QString& oldFile, const QString& adrFile, const QString& newFile, int* projects) {
  TPlain p;
  Check(sqlite3_open(QFile::encodeName(oldFile).constData(), &p.Old), p.Old, "open old");
  Check(sqlite3_open(QFile::encodeName(adrFile).constData(), &p.Adr), p.Adr, "open addresses");
  Check(sqlite3_open(QFile::encodeName(newFile).constData(), &p.New), p.New, "open new");
  // One database file per new file, as our store keeps them; each insert commits on its own.
  const char* tables[] = {"WN_PROJ", "WN_STO", "WN_ANL", "WN_VER", "WN_GER"};
  for (const char* t : tables) {
    const std::string db = std::string(t) + "db";
    Exec(p.New, "ATTACH DATABASE '" + QFile::encodeName(newFile).toStdString() + "." + t + "' AS " + db + ";");
    // The journal mode belongs to each database file, so both settings name the attached schema.
    Exec(p.New, "PRAGMA " + db + ".journal_mode=WAL; PRAGMA " + db + ".synchronous=NORMAL;");
  }
  for (int i = 0; i < 5; ++i) p.Files[i] = MakePlainFile(p.New, tables[i]);
  Check(sqlite3_prepare_v2(p.Adr, "SELECT nk FROM k0 WHERE nk >= ?1 ORDER BY nk LIMIT 1", -1, &p.Customer, nullptr), p.Adr,
        "customer");

  QElapsedTimer clock;
  clock.start();
  // First pass: every record in key-5 order, its customer looked up.
  int counted = 0;
  // Adds 1 for each record whose customer exists; the sum is tested after the run, so a lookup
  // that never matches cannot pass as a fast one.
  p.Range(std::string(), [&](const std::string& row) { counted += p.FindCustomer(LString(row, 135)); });
  // Second pass: per site its customer, then one project per customer with everything below.
  std::vector<std::string> customers;
  // Key order puts the sites of one customer next to each other, so comparing with the last entry
  // is enough to list each customer once.
  p.Range(std::string(1, 'S'), [&](const std::string& row) {
    const std::string deb = LString(row, 135);
    if (customers.empty() || customers.back() != deb) customers.push_back(deb);
  });
  int project = 0;
  for (const std::string& deb : customers) {
    // A customer without an address is skipped before the counter moves, so the project numbers
    // stay without gaps.
    if (!p.FindCustomer(deb)) continue;
    ++project;
    std::string head(size_t(p.Files[0].Length), ' ');
    std::memcpy(head.data(), &project, 4);
    PlainInsert(p.New, p.Files[0], head);
    p.Range(KeyPrefix('S', deb), [&](const std::string& site) {
      PlainInsert(p.New, p.Files[1], p.Row(1, site, project));
      // Each level adds one more text to the prefix. With the filled data the A range has 1 + 8 +
      // 5 = 14 prefix bytes and the V, G and M ranges have 19.
      const std::string st = KeyText(LString(site, 147));
      p.Range(KeyPrefix('A', deb) + st, [&](const std::string& anl) {
        PlainInsert(p.New, p.Files[2], p.Row(2, anl, project));
        const std::string an = KeyText(LString(anl, 152));
        p.Range(KeyPrefix('V', deb) + st + an, [&](const std::string& v) { PlainInsert(p.New, p.Files[3], p.Row(3, v, project)); });
        for (char kind : {'G', 'M'})
          p.Range(KeyPrefix(kind, deb) + st + an, [&](const std::string& g) {
            std::string row = p.Row(4, g, project);
            // Copies 1470 bytes from offset 157 to offset 24 and turns each zero into 0xFF. In the
            // filled block every 21st byte is set, so 70 bytes pass as they are and 1400 become
            // 0xFF.
            for (int i = 0; i < 1470; ++i) row[size_t(24 + i)] = g[size_t(157 + i)] == 0 ? char(0xFF) : g[size_t(157 + i)];
            PlainInsert(p.New, p.Files[4], row);
          });
      });
    });
  }
  // Read before the statements and connections are closed, so the log's folding into the files at
  // closing is not counted.
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  *projects = project;
  if (counted == 0) {
    std::fprintf(stderr, "plain side: no customer found\n");
    std::exit(1);
  }
  // SQLite refuses to close a connection that still has statements, so these go first.
  for (TPlainFile& f : p.Files) {
    sqlite3_finalize(f.Insert);
    for (sqlite3_stmt* s : f.Entries) sqlite3_finalize(s);
  }
  sqlite3_finalize(p.Customer);
  sqlite3_close(p.Old);
  sqlite3_close(p.Adr);
  sqlite3_close(p.New);
  return ms;
}

}  // namespace

// Gives 1 when the preparation fails or a side is incomplete. A ratio above the target is only
// printed and still ends with 0.
int main(int argc, char** argv) {
  // Must be set before the QApplication is built; it lets the run do without a display, unless the
  // environment already chooses a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // At least 10 customers: an argument that is no number reads as 0 and becomes 10.
  const int customers = argc > 1 ? std::max(10, std::atoi(argv[1])) : 5000;
  QTemporaryDir tmp;
  // With BENCH_KEEP set the directory with all files stays after the run.
  if (qEnvironmentVariableIsSet("BENCH_KEEP")) tmp.setAutoRemove(false);
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = tmp.path() + QLatin1Char('/');
  // The closing slash is needed, as file names are appended directly.
  const QString data = tmp.path() + QStringLiteral("/DATA/BASE/");
  const QString oldDir = tmp.path() + QStringLiteral("/QOLT/DATEN/HW/");
  QDir().mkpath(data);
  QDir().mkpath(oldDir);
  BTRVI::DataDir = data;
  BTRVI::UserDataDir = tmp.path() + QStringLiteral("/user/");
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = data;
  std::string error;
  if (!dict::WriteDictionaryFiles(data.toStdString(), dict::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  // Declared before the module, whose settings source refers to it, and so destroyed after it.
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = data;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = data;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([&] { return settings; });
  module.SetConfirmHandler([](const QString&) { return true; });
  btrv::DM_Btrieve = &module;
  TForm_Controll controll;
  FormControll = &controll;
  // Answers messages by itself, with Yes where that button is offered and otherwise with OK, so no
  // dialog can stop the run.
  Messages::SetHook([](const TMessageRecord& m) { return int(m.Buttons & mbYes ? mrYes : mrOk); });

  std::printf("filling %d customers and %d old records...\n", customers, customers * 6);
  {
    TVAccess* adr = Open(data, "DEB_Table", data + QStringLiteral("KZ_ADR_1.DAT"));
    const QString file = oldDir + QStringLiteral("JVQSAV1.DAT");
    TVAccess* views[4];
    const char* names[] = {"W_STANDORT", "W_ANLAGEN", "W_VERTRAG", "W_GERAET"};
    // All four layouts lie on one file; the first call creates it, so W_STANDORT's layout shapes
    // it.
    for (int i = 0; i < 4; ++i) views[i] = Open(data, names[i], file);
    QByteArray block(1470, '\0');
    // Sets every 21st byte to a value from 1 to 200, never zero, and leaves the others zero, so
    // the conversion meets both cases.
    for (int i = 0; i < 1470; i += 21) block[i] = char(1 + i % 200);
    for (int c = 0; c < customers; ++c) {
      // A transaction takes 200 customers with 7 inserts each, that is 1400; the last one may be
      // shorter and is ended by the test for the final customer.
      if (c % 200 == 0) Transaction(B_BEGIN_TRAN);
      const QString deb = QString::number(100000 + c);
      adr->ClearBuffer();
      adr->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
      adr->SetFieldValue(QStringLiteral("Konto"), deb);
      adr->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
      adr->SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Kunde %1").arg(c));
      if (const int st = adr->Insert(); st != 0) {
        std::fprintf(stderr, "customer %d: status %d\n", c, st);
        return 1;
      }
      // Per customer the six old records: view index, record letter, installation number and
      // account. The S record has no installation number, as it stands above the installations.
      const struct {
        int View;
        const char* Kz;
        const char* Anl;
        const char* Konto;
      } records[] = {{0, "S", "", "001"}, {1, "A", "001", "001"}, {2, "V", "001", "001"},
                     {2, "V", "001", "002"}, {3, "G", "001", ""},  {3, "M", "001", ""}};
      for (const auto& r : records) {
        TVAccess& o = *views[r.View];
        o.ClearBuffer();
        o.SetFieldValue(QStringLiteral("KZ"), QLatin1String(r.Kz));
        o.SetFieldValue(QStringLiteral("DebKonto"), deb);
        o.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
        o.SetFieldValue(QStringLiteral("AnlNr"), QLatin1String(r.Anl));
        o.SetFieldValue(QStringLiteral("Konto"), QLatin1String(r.Konto));
        o.SetFieldValue(QStringLiteral("Key"), QStringLiteral("KUNDE %1").arg(c));
        o.SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Anlage %1").arg(c));
        if (r.View == 1) o.SetFieldValue(QStringLiteral("Baujahr"), QStringLiteral("19980415"));
        if (r.View == 2) o.SetFieldValue(QStringLiteral("Preis"), QStringLiteral("195.58"));
        // Offset 157 is where RunPlain reads the block from again.
        if (r.View == 3) o.CopyToBuffer(block.constData(), 1470, 157);
        if (const int st = o.Insert(); st != 0) {
          std::fprintf(stderr, "old record %s of %d: status %d\n", r.Kz, c, st);
          return 1;
        }
      }
      if (c % 200 == 199 || c == customers - 1) Transaction(B_END_TRAN);
    }
    // The views are gone before the engine is stopped and the files are copied.
    for (TVAccess* v : views) delete v;
    delete adr;
  }
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
  // The plain side works on copies of the same old files.
  const QString plainOld = tmp.path() + QStringLiteral("/plain_old.dat"), plainAdr = tmp.path() + QStringLiteral("/plain_adr.dat");
  // (with the write-ahead log the engine may not have folded into the file yet)
  for (const auto& [from, to] : {std::pair{oldDir + QStringLiteral("JVQSAV1.DAT"), plainOld},
                                 std::pair{data + QStringLiteral("KZ_ADR_1.DAT"), plainAdr}}) {
    if (!QFile::copy(from, to)) {
      std::fprintf(stderr, "copies not made\n");
      return 1;
    }
    // SQLite looks for the log under the database's name plus "-wal", so the copy has to be named
    // after the new file. Without it, commits that lie only in the log would be missing on the
    // plain side.
    if (QFile::exists(from + QStringLiteral("-wal"))) QFile::copy(from + QStringLiteral("-wal"), to + QStringLiteral("-wal"));
  }

  TWartKonvLogic logic;
  logic.OldDataPath = oldDir;
  logic.TargetPath = data;
  QElapsedTimer clock;
  double firstPass = 0;
  // The logic reports its stages through this callback; the time at which this caption appears is
  // taken as the end of the first pass. It stays 0 if the caption is never reported.
  logic.Display.Art = [&](const QString& art) {
    if (art == QLatin1String("Datenkonvertierung")) firstPass = double(clock.nsecsElapsed()) / 1e6;
  };
  clock.start();
  logic.Run();
  const double ours = double(clock.nsecsElapsed()) / 1e6;
  // Each customer was filled with one G and one M record, so projects, device data and
  // measurements must all equal the number of customers.
  if (logic.Error || logic.Projects != customers || logic.DeviceData != customers || logic.Measurements != customers) {
    std::fprintf(stderr, "conversion incomplete: %d projects\n%s\n", logic.Projects, logic.Log.join('\n').toUtf8().constData());
    return 1;
  }
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);

  int plainProjects = 0;
  const double plain = RunPlain(plainOld, plainAdr, tmp.path() + QStringLiteral("/plain_new.db"), &plainProjects);
  // Each filled customer has an address and a site, so fewer projects mean that the plain side did
  // less work and its time could not be compared.
  if (plainProjects != customers) {
    std::fprintf(stderr, "plain side: %d projects\n", plainProjects);
    return 1;
  }
  std::printf("first pass (every record with its customer): %.1f ms\n", firstPass);
  std::printf("conversion of %d old records (%d customers): %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n",
              customers * 6, customers, ours, plain, ours / plain);
  return 0;
}
