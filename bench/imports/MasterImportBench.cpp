// bench_master_import [lines]: 100,000 material lines (default) of a delimited file through eight
// column mappings and a constant into an empty material file (four keys) as the data import runs
// them: the check pass over every line, then the write pass in one transaction; then the same
// file again with "Datenpflege zulassen" (every article read by key and updated). Against plain
// SQLite doing the same work: the file read and its columns converted twice, the 1,506-byte
// record built by the table layer's codecs, a table with four indexed key columns (key 0
// unique), one transaction, WAL, synchronous=NORMAL; the updates as select + update. Prints
// both sides' times and the ratios (goal: at most 3).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "DatenImpRun.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "ImportTextFile.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::Seconds;

// Both sides take their work from this list: the engine gets it as it stands, the plain side
// parses it into TPlainField entries. The leading number is the column, counted from 1; 00 marks a
// constant, so "00 | Stk > Einheit" writes "Stk" into every record. A new mapping has to match the
// columns of the text built in main.
const QStringList kMappings = {"01 | Nr > M_Konto",   "02 | Such > Key",   "03 | Bez > Bezeichn",
                               "04 | Bez2 > Bez2",    "05 | EK > Einkauf", "06 | VK > Verkauf",
                               "07 | Lager > LagerPlatz", "08 | EAN > EAN", "00 | Stk > Einheit"};

struct TPlainField {
  int Column;  // 0: the constant
  const TVAField* Field;
  // Read only when Column is 0; for a mapped column it is filled as well but has no effect.
  QString Constant;
};

// The plain side's pass over the file: every line's columns converted into the record; false
// for a number column that is no number.
bool PlainLine(const QString& line, const std::vector<TPlainField>& fields, std::vector<uint8_t>& record,
               int codePage) {
  // The same buffer serves every line, so it is zeroed first; otherwise a column that is empty on
  // this line would keep the bytes of the line before.
  std::fill(record.begin(), record.end(), uint8_t(0));
  for (const TPlainField& f : fields) {
    const QString value =
        f.Column ? DatenImp::GetColumn(line, f.Column, QLatin1Char(';'), false).trimmed() : f.Constant;
    // An empty value leaves the field's zero bytes standing and is no error, even for a number
    // field.
    if (value.isEmpty()) continue;
    // The parse is only a check: d is dropped and FromText converts the text again. A false return
    // therefore leaves the record half filled, with the fields before the bad one already written.
    if (TVAFieldCodec::IsNumeric(*f.Field)) {
      double d = 0;
      if (!TVAFieldCodec::ParseNumber(value, d)) return false;
    }
    TVAFieldCodec::FromText(*f.Field, record.data(), int(record.size()), value, codePage);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // atoi gives 0 for text that is no number, so such an argument ends up at the minimum of 100
  // lines.
  const int lines = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
  QTemporaryDir dir;
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = dir.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = BTRVI::RootPath;
  const QString data = dir.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(data);
  // The range comes from two separate calls, so AllTableDefinitions must hand out the same
  // container both times.
  std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::AllTableDefinitions().begin(),
                                                            servalo::dictionary::AllTableDefinitions().end());
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(data.toStdString(), tables, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  TForm_Controll fc;
  FormControll = &fc;
  // Every message is answered with OK at once, so that no dialog can wait for a user during the
  // timing.
  Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });

  QStringList text;
  // The first line becomes "100000;KUPFERROHR0;Kupferrohr 15 x 1 mm Nr. 0;in Stangen zu 5
  // m;6,86;9,80;R0;4001000000000". The number n + 100000 never repeats, as the unique key 0
  // demands, while the storage place repeats after 500 lines and gives key 2 many duplicates.
  for (int n = 0; n < lines; ++n)
    text << QStringLiteral("%1;KUPFERROHR%2;Kupferrohr 15 x 1 mm Nr. %2;in Stangen zu 5 m;%3;%4;R%5;40%6")
                .arg(n + 100000)
                .arg(n)
                .arg(QString::number(6 + n % 100) + QStringLiteral(",86"))
                .arg(QString::number(9 + n % 100) + QStringLiteral(",80"))
                .arg(n % 500)
                .arg(n + 1000000000, 11, 10, QLatin1Char('0'));
  const QString source = dir.path() + QStringLiteral("/MATERIAL.CSV");
  {
    // The block ends the life of the QFile, which flushes and closes it before the import opens
    // the same path.
    QFile f(source);
    f.open(QIODevice::WriteOnly);
    f.write(text.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
  }

  DatenImp::TOptions options;
  options.Kind = DatenImp::dkMaterial;
  options.FirstLineData = true;
  // The engine: check pass and one transaction, then the updates.
  DatenImp::TRun run(fc);
  auto t0 = Clock::now();
  const DatenImp::TResult inserted = run.Import(source, kMappings, options);
  const double engineInsert = Seconds(t0);
  // The second import needs the records of the first: with this option on, the same article
  // numbers are found and updated instead of inserted.
  options.Maintenance = true;
  t0 = Clock::now();
  const DatenImp::TResult updated = run.Import(source, kMappings, options);
  const double engineUpdate = Seconds(t0);
  // Times count only if both imports took every line; a run that skipped some would look faster
  // than it is.
  if (inserted.Taken != lines || updated.Taken != lines) {
    std::fprintf(stderr, "engine: %d inserted, %d updated (expected %d): %s\n", inserted.Taken, updated.Taken, lines,
                 qPrintable(updated.Message + inserted.Message));
    return 1;
  }

  // Plain SQLite.
  TVAccess* mat = run.Target(DatenImp::dkMaterial);
  std::vector<TPlainField> fields;
  for (const QString& m : kMappings) {
    const ImportMapping::TMapping parsed = ImportMapping::ParseMapping(m);
    // One piece is enough because no mapping in the list joins columns. "05 | EK > Einkauf" gives
    // column 5, "00 | Stk > Einheit" gives column 0 with the text "Stk".
    TPlainField f{parsed.Pieces[0].Column, mat->FindField(parsed.Target), parsed.Pieces[0].Text};
    if (!f.Field) return std::fprintf(stderr, "no field %s\n", qPrintable(parsed.Target)), 1;
    fields.push_back(f);
  }
  const auto fieldOf = [&](const char* name) { return mat->FindField(QLatin1String(name)); };
  // The order is that of the columns k0 to k3 and of the bound parameters; entry 0 must stay the
  // unique one, since the updates look records up by it.
  const TVAField* keys[4] = {fieldOf("M_Konto"), fieldOf("Key"), fieldOf("LagerPlatz"), fieldOf("EAN")};
  const int codePage = mat->DataCodePage();
  std::vector<uint8_t> record(size_t(mat->RecordLength()), 0);
  sqlite3* db = nullptr;
  CheckSql(sqlite3_open((dir.path() + QStringLiteral("/plain.db")).toUtf8().constData(), &db), db, "open");
  CheckSql(sqlite3_exec(db,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE mat(k0 TEXT NOT NULL, k1 TEXT, k2 TEXT, k3 TEXT, data BLOB);"
                        "CREATE UNIQUE INDEX mat0 ON mat(k0); CREATE INDEX mat1 ON mat(k1);"
                        "CREATE INDEX mat2 ON mat(k2); CREATE INDEX mat3 ON mat(k3);",
                        nullptr, nullptr, nullptr),
           db, "schema");
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* sel = nullptr;
  sqlite3_stmt* upd = nullptr;
  CheckSql(sqlite3_prepare_v2(db, "INSERT INTO mat VALUES(?1, ?2, ?3, ?4, ?5)", -1, &ins, nullptr), db, "insert");
  CheckSql(sqlite3_prepare_v2(db, "SELECT rowid, data FROM mat WHERE k0=?1", -1, &sel, nullptr), db, "select");
  CheckSql(sqlite3_prepare_v2(db, "UPDATE mat SET k1=?2, k2=?3, k3=?4, data=?5 WHERE rowid=?1", -1, &upd, nullptr), db,
           "update");
  // The keys are read back from the finished record, not from the line, so they show what the
  // codec stored. PlainLine must have run for the current line first.
  const auto keyText = [&](int k) {
    return TVAFieldCodec::ToTrimmedText(*keys[k], record.data(), int(record.size()), codePage).toStdString();
  };
  // Works like the engine's import: a full pass that only checks, then a second conversion that
  // writes. The transaction starts after the check, so a bad line ends the program before a row is
  // written.
  const auto plainRun = [&](bool update) {
    TImportTextFile file;
    QString why;
    if (!file.Open(source, 512, false, &why)) std::exit(1);
    for (int i = 0; i < file.LineCount(); ++i)
      if (!PlainLine(file.Line(i), fields, record, codePage)) std::exit(1);
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (int i = 0; i < file.LineCount(); ++i) {
      // The result can be ignored because the check pass has already accepted this very line.
      PlainLine(file.Line(i), fields, record, codePage);
      std::string k[4];
      for (int n = 0; n < 4; ++n) k[n] = keyText(n);
      if (update) {
        sqlite3_bind_text(sel, 1, k[0].c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(sel) != SQLITE_ROW) std::exit(1);
        // The row id has to be fetched before the reset, which ends access to the current row.
        const sqlite3_int64 rowid = sqlite3_column_int64(sel, 0);
        sqlite3_reset(sel);
        sqlite3_bind_int64(upd, 1, rowid);
        // Starts at 1 because k0 is the search key and stays unchanged; k1 to k3 go to parameters
        // 2 to 4, parameter 1 being the row id.
        for (int n = 1; n < 4; ++n) sqlite3_bind_text(upd, n + 1, k[n].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(upd, 5, record.data(), int(record.size()), SQLITE_TRANSIENT);
        CheckSql(sqlite3_step(upd), db, "update");
        sqlite3_reset(upd);
      } else {
        for (int n = 0; n < 4; ++n) sqlite3_bind_text(ins, n + 1, k[n].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(ins, 5, record.data(), int(record.size()), SQLITE_TRANSIENT);
        CheckSql(sqlite3_step(ins), db, "insert");
        sqlite3_reset(ins);
      }
    }
    // The commit lies inside the timed run, so its writing counts for the plain side too.
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  };
  t0 = Clock::now();
  // Inserting must come first: the update run exits if its select finds no row.
  plainRun(false);
  const double plainInsert = Seconds(t0);
  t0 = Clock::now();
  plainRun(true);
  const double plainUpdate = Seconds(t0);
  // Statements are finalized before the close, because sqlite3_close refuses a connection that
  // still has open ones.
  sqlite3_finalize(ins);
  sqlite3_finalize(sel);
  sqlite3_finalize(upd);
  sqlite3_close(db);
  Messages::SetHook(nullptr);
  // The global points to the local fc, so it is cleared before fc goes out of scope.
  FormControll = nullptr;

  std::printf("data import of %d material lines (8 columns, a constant, 4 keys)\n", lines);
  // A plain time of 0 prints the ratio 0.00 instead of dividing by zero.
  std::printf("new records: engine %.1f ms, SQLite %.1f ms, ratio %.2f (goal <= 3)\n", engineInsert * 1000,
              plainInsert * 1000, plainInsert > 0 ? engineInsert / plainInsert : 0.0);
  std::printf("updates:     engine %.1f ms, SQLite %.1f ms, ratio %.2f (goal <= 3)\n", engineUpdate * 1000,
              plainUpdate * 1000, plainUpdate > 0 ? engineUpdate / plainUpdate : 0.0);
  return 0;
}
