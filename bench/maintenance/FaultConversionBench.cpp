// The start-up conversion of an old-layout fault-order file ("Datenprüfung") against plain
// SQLite doing the same work: our side checks the file, copies it twice through the engine
// (work file and safety copy, records in physical order, counts compared), converts every
// record field by field into the new file in one transaction and writes the 35 log lines of
// each into the window's line buffer; plain SQLite copies the source twice (VACUUM INTO),
// inserts the converted rows into a third file with the same nine indexes in one transaction
// and formats the same lines into a QStringList. Target: <= 3x.
//
//   bench_faultconversion [orders]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FaultFileCheck.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

// Runs one or more statements and ends the process with the message and the SQL when any of them
// fails, so callers go on without testing a result.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// Sends a begin or end operation to the engine and returns its status. These operations name no
// file, so the position block is just zeroed; the key length of 255 stays within the 256-byte
// buffer.
int Transaction(int op) {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  uint8_t data[1] = {};
  uint8_t key[256] = {};
  uint16_t len = 0;
  return BTRCALL(uint16_t(op), pos, data, &len, key, 255, 0);
}

// Derives the text of field f from the order number alone, so FillOld and FillPlain store the same
// content without sharing data. Order 29 gets Termin 02.06.2024 (1 + 29 % 28 = 2, 1 + 29 % 12 =
// 6); days stop at 28, so the date exists in each month. A field not named here gets an empty
// string.
QString Value(int i, const QString& f) {
  if (f == QLatin1String("Termin") || f == QLatin1String("AnnahmeDatum"))
    return QStringLiteral("%1.%2.2024").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(1 + i % 12, 2, 10, QLatin1Char('0'));
  // The hour runs from 07 to 16, so it keeps two digits and the times sort correctly as text.
  if (f == QLatin1String("vereinbarteZeit") || f == QLatin1String("AnnahmeZeit"))
    return QStringLiteral("%1:30:00").arg(7 + i % 10, 2, 10, QLatin1Char('0'));
  if (f == QLatin1String("Kunde")) return QString::number(10001 + i % 500);
  // Ten orders in a row share a project: orders 0 to 9 get 1, order 10 gets 2.
  if (f == QLatin1String("ProjNr")) return QString::number(1 + i / 10);
  if (f == QLatin1String("StOrtNr") || f == QLatin1String("AnlNr") || f == QLatin1String("VertragNR")) return QStringLiteral("001");
  if (f == QLatin1String("MonteurNr")) return QString::number(1001 + i % 50);
  if (f == QLatin1String("MonteurName")) return QStringLiteral("Monteur %1").arg(i % 50);
  if (f == QLatin1String("Status") || f == QLatin1String("Prioritaet")) return QString::number(i % 3);
  if (f == QLatin1String("VorgabeZeit")) return QStringLiteral("45");
  if (f == QLatin1String("Arbeiten")) return QStringLiteral("Brenner reinigen und Abgaswerte messen, Auftrag %1").arg(i);
  if (f == QLatin1String("Anmerkung")) return QStringLiteral("Schlüssel beim Hausmeister");
  if (f == QLatin1String("Anrufer")) return QStringLiteral("Frau Berger");
  if (f == QLatin1String("Telefon")) return QStringLiteral("0711 %1").arg(100000 + i);
  if (f == QLatin1String("FKTProjektNr")) return QStringLiteral("K-%1").arg(i);
  if (f == QLatin1String("SatzZaehler")) return QString::number(i + 1);
  return QString();
}

// Takes the names from the dictionary's definition, and that order becomes the column order of
// both plain tables. The INSERT statements and the column indexes in Plain rely on it, since they
// go by position. The length is passed along, so a name needs no terminator.
QStringList OldFields() {
  QStringList names;
  for (const auto& f : servalo::dictionary::FindTableDefinition("WN_WSA")->Fields)
    names << QString::fromLatin1(f.Name.data(), qsizetype(f.Name.size()));
  return names;
}

// Creates the old-layout file and inserts the orders. The dictionary files must already be in dir,
// which must end in a slash because the file name is simply appended. It creates the file itself,
// so main removes the earlier one before the second call.
void FillOld(const QString& dir, int orders) {
  TVAccess o;
  o.SetRefreshLocations(false);
  o.SetDdfPath(dir);
  o.SetTableName(QStringLiteral("WN_WSA"));
  o.SetLocation(dir + QStringLiteral("KZ_WST_1.DAT"));
  if (o.Create(0) != 0 || o.Open() != 0) {
    std::fprintf(stderr, "old fault-order file not made\n");
    std::exit(1);
  }
  const QStringList fields = OldFields();
  // One transaction spans all inserts, which spares a commit for each record.
  Transaction(B_BEGIN_TRAN);
  for (int i = 0; i < orders; ++i) {
    o.ClearBuffer();
    for (const QString& f : fields) o.SetFieldValue(f, Value(i, f));
    if (o.Insert() != 0) {
      std::fprintf(stderr, "insert %d: %d\n", i, o.Status());
      std::exit(1);
    }
  }
  Transaction(B_END_TRAN);
  o.Close();
}

// Builds the CREATE INDEX statements, named after the table with _k0 to _k7. Eight keys are
// listed; SatzZaehler is missing here because CreateTable makes it the INTEGER PRIMARY KEY, which
// SQLite searches directly. The loop bound has to follow the array when a key is added.
std::string Indexes(const char* table) {
  // The nine keys of both layouts.
  const char* keys[] = {"Termin,Kunde,ProjNr,StOrtNr,AnlNr,VertragNR", "Kunde", "ProjNr,StOrtNr,AnlNr,VertragNR", "MonteurNr",
                        "TerminAuftrag,Termin,vereinbarteZeit", "Prioritaet", "PlanQuaX,PlanQuaY", "PlanQuaY,PlanQuaX"};
  std::string sql;
  for (int k = 0; k < 8; ++k)
    sql += "CREATE INDEX " + std::string(table) + "_k" + std::to_string(k) + " ON " + table + "(" + keys[k] + ");";
  return sql;
}

// Builds the table and its indexes as one SQL text. The old layout is made without Suchbegriff,
// the converted one with it as the last column, which is where Plain binds it. Each column leaves
// a comma behind, and the last comma is overwritten by the closing bracket.
std::string CreateTable(const char* table, const QStringList& fields, bool withSearch) {
  std::string sql = "CREATE TABLE " + std::string(table) + " (";
  for (const QString& f : fields) sql += f.toStdString() + (f == QLatin1String("SatzZaehler") ? " INTEGER PRIMARY KEY," : " TEXT,");
  if (withSearch) sql += "Suchbegriff TEXT,";
  sql.back() = ')';
  return sql + ";" + Indexes(table);
}

// Builds the source database for Plain outside any timing, with the same values that FillOld
// writes.
void FillPlain(const QString& path, int orders) {
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(path).constData(), &db);
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  const QStringList fields = OldFields();
  Exec(db, CreateTable("wst", fields, false));
  std::string insert = "INSERT INTO wst VALUES (";
  // The first placeholder goes without a comma: three fields would give "?,?,?".
  for (qsizetype i = 0; i < fields.size(); ++i) insert += i ? ",?" : "?";
  insert += ")";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr);
  Exec(db, "BEGIN");
  for (int i = 0; i < orders; ++i) {
    int c = 1;
    for (const QString& f : fields) {
      const QByteArray v = Value(i, f).toUtf8();
      // SQLite has to copy the text, as v is gone before the statement is stepped. The counter is
      // bound as text too; the INTEGER column turns it into a number.
      sqlite3_bind_text(st, c++, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  Exec(db, "COMMIT");
  sqlite3_finalize(st);
  // Closing the last connection moves the WAL's content into plain.db, so Plain starts from a
  // single complete file.
  sqlite3_close(db);
}

// Does the conversion's work with plain SQLite and returns the milliseconds. The time includes
// opening the files, both copies, the schema, the rows, the log lines and closing. The two
// out-parameters receive the number of rows and of log lines.
double Plain(const QString& dir, int* converted, qsizetype* lines) {
  QElapsedTimer t;
  t.start();
  const QStringList fields = OldFields();
  sqlite3* source = nullptr;
  sqlite3_open(QFile::encodeName(dir + QStringLiteral("plain.db")).constData(), &source);
  // VACUUM INTO needs a target that does not exist yet or is empty, and cannot run inside a
  // transaction, so both copies come before anything else. The walk below still reads the source,
  // not a copy.
  Exec(source, "VACUUM INTO '" + QFile::encodeName(dir + QStringLiteral("plain_a.db")).toStdString() + "'");
  Exec(source, "VACUUM INTO '" + QFile::encodeName(dir + QStringLiteral("plain_c.db")).toStdString() + "'");
  sqlite3* target = nullptr;
  sqlite3_open(QFile::encodeName(dir + QStringLiteral("plain_new.db")).constData(), &target);
  Exec(target, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  Exec(target, CreateTable("wst", fields, true));
  std::string insert = "INSERT INTO wst VALUES (";
  // The bound is <= because the new table has one column more than the old: Suchbegriff needs a
  // placeholder as well.
  for (qsizetype i = 0; i <= fields.size(); ++i) insert += i ? ",?" : "?";
  insert += ")";
  sqlite3_stmt* in = nullptr;
  sqlite3_prepare_v2(target, insert.c_str(), -1, &in, nullptr);
  sqlite3_stmt* walk = nullptr;
  // The sort columns are those of index _k0. Dates are compared as text here, so 01.05.2024 comes
  // before 02.01.2024. This order decides the new counters.
  sqlite3_prepare_v2(source, "SELECT * FROM wst ORDER BY Termin, Kunde, ProjNr, StOrtNr, AnlNr, VertragNR", -1, &walk, nullptr);
  QStringList log;
  log << QStringLiteral("Felder: ") + QString::number(fields.size());
  Exec(target, "BEGIN");
  int count = 0;
  const int counterColumn = int(fields.indexOf(QStringLiteral("SatzZaehler")));
  while (sqlite3_step(walk) == SQLITE_ROW) {
    ++count;
    log << QStringLiteral("*** Datensatz: ") + QString::number(count);
    for (int i = 0; i < int(fields.size()); ++i) {
      const QString value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(walk, i)));
      log << QStringLiteral("Feld: ") + QString::number(i) + QStringLiteral(": ") + fields[i] + QStringLiteral(" = ") + value;
      if (i == counterColumn) {
        // The old counter is dropped and the row takes its place in the walk. With 100 orders,
        // order 0 gets 1 and order 84, the other one dated 01.01.2024, goes from 85 to 2.
        sqlite3_bind_int(in, i + 1, count);
      } else {
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(in, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
      }
    }
    // Suchbegriff is bound as an empty text, not NULL. The literal outlives the statement, so no
    // copy is needed.
    sqlite3_bind_text(in, int(fields.size()) + 1, "", 0, SQLITE_STATIC);
    sqlite3_step(in);
    sqlite3_reset(in);
  }
  Exec(target, "COMMIT");
  // Both statements are finalized before the databases, because sqlite3_close refuses a connection
  // that still has statements.
  sqlite3_finalize(walk);
  sqlite3_finalize(in);
  sqlite3_close(target);
  sqlite3_close(source);
  *converted = count;
  *lines = log.size();
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

// Prepares the folders and globals, fills both sides, then times the conversion, plain SQLite and
// finally the conversion in its window, which needs a freshly filled file.
int main(int argc, char** argv) {
  // Has to be set before QApplication is constructed, which picks the platform then. A value
  // already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // An argument that is not a number reads as 0 and is raised to 10.
  const int orders = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
  QTemporaryDir tmp;
  const QString root = tmp.path() + QStringLiteral("/");
  const QString dir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(dir);
  std::string error;
  // The dictionary files come first, since FillOld points its table at this folder to find the
  // layout.
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  // CheckFaultOrders receives no path, so these globals are set before the conversion object
  // exists.
  BTRVI::RootPath = root;
  BTRVI::DataDir = dir;
  BTRVI::UserDataDir = root;
  TForm_Controll controll;
  // The global points at a local object and is cleared again at the end of main, before that
  // object is destroyed.
  FormControll = &controll;
  // Answers Yes where a message offers it and OK otherwise, so a question does not stop the run.
  Messages::SetHook([](const TMessageRecord& m) { return int(m.Buttons & mbYes ? mrYes : mrOk); });

  std::printf("filling %d old-layout fault orders...\n", orders);
  FillOld(dir, orders);
  FillPlain(dir + QStringLiteral("plain.db"), orders);

  TFaultFileConversion conversion;
  QStringList log;
  QElapsedTimer t;
  // FAULTCONVERSION_SPLIT: the time at each step of the conversion.
  const bool split = qEnvironmentVariableIsSet("FAULTCONVERSION_SPLIT");
  // The lambda holds t and log by reference; t is started before the conversion can call it. With
  // the split on, the step lines are printed inside the timed stretch and add to the result.
  conversion.OnLog = [&](const QString& line) {
    if (split && !line.startsWith(QLatin1String("Feld: ")) && !line.startsWith(QLatin1String("*** ")))
      std::printf("  %8.1f ms  %s\n", double(t.nsecsElapsed()) / 1e6, line.toUtf8().constData());
    log << line;
  };
  t.start();
  const bool ok = conversion.CheckFaultOrders();
  const double ours = double(t.nsecsElapsed()) / 1e6;
  // A time counts only for a complete conversion: the number converted must equal the number
  // filled. On failure the last 20 log lines are shown.
  if (!ok || conversion.Converted() != orders) {
    std::fprintf(stderr, "conversion failed (%d of %d):\n%s\n", conversion.Converted(), orders,
                 log.mid(std::max<qsizetype>(0, log.size() - 20)).join(QLatin1Char('\n')).toUtf8().constData());
    return 1;
  }
  int converted = 0;
  qsizetype lines = 0;
  const double plain = Plain(dir, &converted, &lines);

  // The lower bound of 0.001 ms keeps the division from a zero time.
  const double ratio = ours / std::max(plain, 0.001);
  std::printf("conversion of %d orders (%lld log lines): ours %.1f ms, plain SQLite %.1f ms (%d rows, %lld lines), "
              "ratio %.2fx (goal <= 3x)\n",
              orders, static_cast<long long>(log.size()), ours, plain, converted, static_cast<long long>(lines), ratio);

  // The same conversion as the user sees it: the window with its memo, shown while it runs.
  const QByteArray b = QFile::encodeName(dir + QStringLiteral("KZ_WST_1.DAT"));
  // FillOld creates this file anew, so whatever stands under its name after the first conversion
  // is removed first.
  BTRFILE(BTR_FILE_REMOVE, b.constData(), nullptr, nullptr, nullptr);
  FillOld(dir, orders);
  double window = 0;
  {
    TCheckKonvertierung check;
    // Restarted after the window object is built, so its construction is not counted.
    t.restart();
    const bool shown = check.Execute();
    window = double(t.nsecsElapsed()) / 1e6;
    if (!shown) {
      std::fprintf(stderr, "window conversion failed\n");
      return 1;
    }
  }
  std::printf("the same in the window \"Datenprüfung\" with its memo: %.1f ms, ratio %.2fx\n", window,
              window / std::max(plain, 0.001));
  FormControll = nullptr;
  return 0;
}
