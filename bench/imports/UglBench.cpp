// bench_ugl [materials]: a wholesaler's UGL offer of 5,000 "POA" lines against a material file
// of 100,000 records (default) as the position import runs it: the file decoded whole, every
// article read by number (get equal on key 0) with its two designations, the report and preview
// lines built and a counting callback in place of the editor; against the same run with the
// material read by an indexed select of the 1,506-byte record from plain SQLite and its two
// designations decoded from the record. Prints both times and the ratio (goal: at most 3).

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/BenchFiles.h"
#include "DictionarySetup.h"
#include "ImportTextFile.h"
#include "TCodePages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "WholesalerImport.h"
#include "btrapi.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::OpenFile;
using bench::Seconds;

// Also the number of articles each run must hand over, since every line of the offer carries one.
constexpr int kLines = 5000;

// Takes the offset from the table definition, so the plain side follows a changed record layout. A
// missing table or field ends the program, so callers need not check the result.
int Offset(const char* field) {
  const auto* t = servalo::dictionary::FindTableDefinition("MAT_Table");
  const auto* f = t ? servalo::dictionary::FindField(*t, field) : nullptr;
  if (!f) {
    std::fprintf(stderr, "no field %s\n", field);
    std::exit(1);
  }
  return f->Offset;
}

// The first byte holds the length and the characters follow in the OEM code page: the bytes 3,
// 'S', 't', 'k' give "Stk". The caller must pass the address of the length byte.
QString LStr(const uint8_t* p) {
  return TCodePages::ToUnicode(QByteArray(reinterpret_cast<const char*>(p + 1), p[0]), TCodePages::cpOem).trimmed();
}

// Pads to six digits, 17 becoming "000017", which is the width of the number's place in the offer
// line. Records and offer lines both use it, so the look-ups match.
QString Key(int n) { return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')); }

// One run over the file with the given look-up; the number of articles handed over.
int Run(const QByteArray& bytes, const std::function<bool(const QString&, TWholesalerRun::TMaster*)>& lookup) {
  TImportTextFile file;
  QString error;
  // The file is loaded and decoded anew in every run, so both sides carry the same cost and differ
  // only in the look-up.
  if (!file.SetBytes(bytes, QStringLiteral("angebot.ugl"), 16, true, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    std::exit(1);
  }
  std::vector<TWholesalerLine> lines;
  QStringList bad;
  if (!WholesalerImport::DecodeFile(file, false, &lines, &bad)) {
    // value(0) gives an empty text if the list of bad lines is empty, where an index would not be
    // allowed.
    std::fprintf(stderr, "%s\n", qPrintable(bad.value(0)));
    std::exit(1);
  }
  TWholesalerRun run;
  run.Options.IntoPartsLists = false;
  run.Options.FileName = QStringLiteral("angebot.ugl");
  run.LookupMaterial = lookup;
  int calls = 0;
  // A null line means that no article comes with the call; it is answered as not taken and not
  // counted. The count covers articles missing from the material file as well, which is why main
  // can expect all 5,000.
  run.FoundArticle = [&](int, const TWholesalerLine* a, bool) {
    TWholesalerAnswer ans;
    ans.Taken = a != nullptr;
    calls += a != nullptr;
    return ans;
  };
  run.Run(lines);
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int materials = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(path.toStdString(), servalo::dictionary::MaterialTables(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto art = OpenFile(path, "MAT_Table", "KZ_MAT_1.DAT");
  sqlite3* db = nullptr;
  CheckSql(sqlite3_open((path + QStringLiteral("plain.db")).toUtf8().constData(), &db), db, "open");
  CheckSql(sqlite3_exec(db,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE mat(m_konto TEXT PRIMARY KEY, data BLOB);",
                        nullptr, nullptr, nullptr),
           db, "schema");
  sqlite3_stmt* ins = nullptr;
  CheckSql(sqlite3_prepare_v2(db, "INSERT INTO mat VALUES(?1, ?2)", -1, &ins, nullptr), db, "insert");
  // One transaction around all inserts spares a commit per row; filling the files is not timed.
  CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (int n = 0; n < materials; ++n) {
    // Clears the values of the record before, so that each one holds just the three fields set
    // below.
    art->ClearBuffer();
    const QString key = Key(n);
    art->SetFieldValue(QStringLiteral("M_Konto"), key);
    art->SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Kupferrohr %1").arg(n));
    art->SetFieldValue(QStringLiteral("Bez2"), QStringLiteral("Stange 5 m"));
    art->SetIndexNumber(0);
    if (art->Insert() != 0) return std::fprintf(stderr, "insert failed\n"), 1;
    const std::string k = key.toStdString();
    sqlite3_bind_text(ins, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    // The blob is the table's own record buffer, so the offsets from the table definition fit it
    // when the plain side decodes it.
    sqlite3_bind_blob(ins, 2, art->Buffer(), int(art->RecordLength()), SQLITE_TRANSIENT);
    CheckSql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_finalize(ins);

  // Every tenth article is not in the material file.
  QByteArray bytes;
  for (int n = 0; n < kLines; ++n) {
    // Starts as 180 blanks, and each replacement is exactly as long as the stretch it covers. A
    // shorter or longer text would shift all columns behind it.
    QString line(180, QLatin1Char(' '));
    line.replace(0, 3, QStringLiteral("POA"));
    line.replace(23, 6, n % 10 == 9 ? QStringLiteral("X%1").arg(n, 5, 10, QLatin1Char('0')) : Key((n * 17) % materials));
    line.replace(38, 11, QString::number(1000 + n).rightJustified(11, QLatin1Char('0')));
    line.replace(49, 20, QStringLiteral("Kupferrohr 15 x 1 mm"));
    line.replace(141, 11, QString::number(12000 + n).rightJustified(11, QLatin1Char('0')));
    line.replace(162, 4, QStringLiteral("0010"));
    bytes += line.toLatin1() + "\r\n";
  }

  auto t0 = Clock::now();
  // The key goes into the cleared buffer, and the read by index 0 fills the same buffer with the
  // record found. Any status but B_NO_ERROR counts as not found and leaves *m untouched.
  const int ours = Run(bytes, [&](const QString& number, TWholesalerRun::TMaster* m) {
    art->ClearBuffer();
    art->SetFieldValue(QStringLiteral("M_Konto"), number);
    art->SetIndexNumber(0);
    if (art->GetEqual() != B_NO_ERROR) return false;
    m->Bezeichn = art->FieldValue(QStringLiteral("Bezeichn")).trimmed();
    m->Bez2 = art->FieldValue(QStringLiteral("Bez2")).trimmed();
    return true;
  });
  const double engine = Seconds(t0);

  sqlite3_stmt* sel = nullptr;
  // The statement and the two offsets are prepared before the clock starts, so that only the
  // look-ups themselves are charged to the plain side.
  CheckSql(sqlite3_prepare_v2(db, "SELECT data FROM mat WHERE m_konto=?1", -1, &sel, nullptr), db, "select");
  const int bez = Offset("Bezeichn"), bez2 = Offset("Bez2");
  t0 = Clock::now();
  const int theirs = Run(bytes, [&](const QString& number, TWholesalerRun::TMaster* m) {
    const QByteArray k = number.toUtf8();
    sqlite3_bind_text(sel, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    bool found = false;
    if (sqlite3_step(sel) == SQLITE_ROW) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(sel, 0));
      // The blob's memory is valid only until the statement is reset, so both texts are decoded
      // into strings of their own first.
      m->Bezeichn = LStr(p + bez);
      m->Bez2 = LStr(p + bez2);
      found = true;
    }
    // Runs for found and missing articles alike, since the statement must be reset before the next
    // number can be bound; the flag carries the result past it.
    sqlite3_reset(sel);
    return found;
  });
  const double plain = Seconds(t0);
  sqlite3_finalize(sel);
  sqlite3_close(db);
  // Both runs must have handed over every line, or the two times would not stand for the same
  // work.
  if (ours != kLines || theirs != kLines) {
    std::fprintf(stderr, "articles handed over: engine %d, SQLite %d (expected %d)\n", ours, theirs, kLines);
    return 1;
  }
  std::printf("UGL import of %d lines against %d materials\n", kLines, materials);
  std::printf("engine: %.1f ms\nSQLite: %.1f ms\nratio:  %.2f (goal <= 3)\n", engine * 1000, plain * 1000,
              plain > 0 ? engine / plain : 0.0);
  return 0;
}
