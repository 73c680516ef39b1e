// bench_percentposition [rounds]: fills the percentage position's list for a document of 2,000
// chain elements as the window does (each element read directly by its record position along
// NAECHST, 1,498-byte records, the listed fields decoded and the lines built), against plain
// SQLite reading the same rows by rowid one by one along the same chain and building the same
// lines. Prints both times per fill and the ratio (goal: at most 3, under 200 ms).

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../common/BenchFiles.h"
#include "DictionarySetup.h"
#include "DocProzPos.h"
#include "DocumentRecords.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::Seconds;

constexpr int kElements = 2000;

// Where a field lies in the raw row. Size covers the length byte too, where there is one.
struct TField {
  int Offset = 0, Size = 0;
  bool LengthByte = false;
};
// Ends the process on an unknown name, so callers use the result without a check.
TField FieldOf(const char* name) {
  const auto* t = servalo::dictionary::FindTableDefinition("POS_Table");
  const auto* f = t ? servalo::dictionary::FindField(*t, name) : nullptr;
  if (!f) {
    std::fprintf(stderr, "no field %s\n", name);
    std::exit(1);
  }
  return {int(f->Offset), int(f->Size), f->DataType == servalo::dictionary::dtLString};
}

// The text of a string field: after its length byte, or blank-padded.
QString Text(const unsigned char* row, TField f) {
  if (f.LengthByte) {
    // The clamp keeps a length byte that is too large from reading into the next field: with Size
    // 41 at most 40 characters are taken.
    const int n = std::min<int>(row[f.Offset], f.Size - 1);
    return QString::fromLatin1(reinterpret_cast<const char*>(row + f.Offset + 1), n);
  }
  // Cuts blanks and zero bytes from the end; a field of nothing else gives an empty string.
  int n = f.Size;
  while (n > 0 && (row[f.Offset + n - 1] == ' ' || row[f.Offset + n - 1] == 0)) --n;
  return QString::fromLatin1(reinterpret_cast<const char*>(row + f.Offset), n);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // At least one round, also for an argument that is no number (atoi gives 0), because the
  // averages divide by rounds.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(path.toStdString(), servalo::dictionary::DocumentTables(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto pos = bench::OpenFile(path, "POS_Table", "KZ_LTP_1.DAT");
  auto head = bench::OpenFile(path, "FKT_Table", "KZ_FKT_1.DAT");
  std::vector<int32_t> chain;
  // The elements are mixed so that both sides must filter: i % 50 == 0 gives 40 rows of kind T,
  // and a multiple of 21 has neither short text nor quantity. 96 indexes are multiples of 21, two
  // of them (0 and 1050) already kind T, so 2000 - 40 - 94 = 1866 lines remain by the test in
  // plainFill.
  for (int i = 0; i < kElements; ++i) {
    pos->ClearBuffer();
    SetChainKey(*pos, QStringLiteral("4711"), QStringLiteral("1"), QStringLiteral("2"), QString::number(10 + i));
    pos->SetFieldValue(QStringLiteral("KZ"), i % 50 == 0 ? QStringLiteral("T") : QStringLiteral("P"));
    pos->SetFieldValue(QStringLiteral("POSBEZ1"), i % 7 == 0 ? QString() : QStringLiteral("Heizkessel warten %1").arg(i));
    pos->SetFieldValue(QStringLiteral("POSBEZ2"), QStringLiteral("Brenner reinigen"));
    pos->SetFieldValue(QStringLiteral("MENGE01"), i % 3 == 0 ? QStringLiteral("0") : QStringLiteral("2"));
    if (pos->Insert() != 0) return std::fprintf(stderr, "insert\n"), 1;
    chain.push_back(pos->Position());
  }
  // A record's position is known only after its insert, so the links to the next element need this
  // second pass. The last element gets 0, which ends the walk.
  for (size_t i = 0; i < chain.size(); ++i) {
    pos->SetPosition(chain[i]);
    if (pos->GetDirect() != 0) return std::fprintf(stderr, "read\n"), 1;
    pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(i + 1 < chain.size() ? chain[i + 1] : 0));
    if (pos->Update() != 0) return std::fprintf(stderr, "update\n"), 1;
  }
  // The head record is only filled in its buffer, never inserted; ERSTEPOS there names the first
  // element of the chain.
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("4711")));
  head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(chain.front()));

  // The same rows in SQLite, keyed by their record position.
  sqlite3* db = nullptr;
  CheckSql(sqlite3_open((path + QStringLiteral("plain.db")).toUtf8().constData(), &db), db, "open");
  CheckSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                            "CREATE TABLE pos(id INTEGER PRIMARY KEY, data BLOB NOT NULL);",
                        nullptr, nullptr, nullptr),
           db, "schema");
  sqlite3_stmt* ins = nullptr;
  CheckSql(sqlite3_prepare_v2(db, "INSERT INTO pos(id, data) VALUES(?, ?)", -1, &ins, nullptr), db, "prepare");
  // One transaction for all the rows saves a commit per insert; this setup is not timed.
  CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (int32_t at : chain) {
    pos->SetPosition(at);
    if (pos->GetDirect() != 0) return std::fprintf(stderr, "read\n"), 1;
    // With the record position as the id, the NAECHST value inside a copied row is also the id of
    // the next row.
    sqlite3_bind_int(ins, 1, at);
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, since the next pass reads another
    // record into the same view.
    sqlite3_bind_blob(ins, 2, pos->Buffer(), pos->DataLength(), SQLITE_TRANSIENT);
    CheckSql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_finalize(ins);
  // Offsets are looked up once here, so the timed fill does not pay for the dictionary.
  const TField kz = FieldOf("KZ"), kennung = FieldOf("KENNUNG"), los = FieldOf("LOSNR"), titel = FieldOf("TITELNR"),
               nr = FieldOf("POSNR"), bez1 = FieldOf("POSBEZ1"), bez2 = FieldOf("POSBEZ2"), menge = FieldOf("MENGE01"),
               naechst = FieldOf("NAECHST");
  sqlite3_stmt* get = nullptr;
  CheckSql(sqlite3_prepare_v2(db, "SELECT data FROM pos WHERE id = ?", -1, &get, nullptr), db, "prepare");
  const QString sep = QStringLiteral(" | ");
  auto plainFill = [&]() {
    QStringList lines;
    for (int32_t at = chain.front(); at != 0;) {
      sqlite3_bind_int(get, 1, at);
      if (sqlite3_step(get) != SQLITE_ROW) break;
      const auto* row = static_cast<const unsigned char*>(sqlite3_column_blob(get, 0));
      int32_t next = 0;
      // The link is copied bytewise because its offset need not be aligned, and before the reset
      // below, after which the row pointer is no longer valid.
      std::memcpy(&next, row + naechst.Offset, 4);
      const bool listed = row[kz.Offset] == 'P' && row[kennung.Offset] != 'Z';
      if (listed) {
        const QString t1 = Text(row, bez1);
        const double q = TVAFieldCodec::DecodeReal6(row + menge.Offset);
        // A row without short text is still listed when its quantity is not zero; one with neither
        // is left out.
        if (!t1.trimmed().isEmpty() || q != 0)
          lines << Text(row, los).trimmed().left(10) + sep + Text(row, titel).trimmed().left(10) + sep +
                       Text(row, nr).trimmed().left(10) + sep + t1 + QLatin1Char(' ') + Text(row, bez2);
      }
      // The statement must be reset before the next id can be bound to it.
      sqlite3_reset(get);
      at = next;
    }
    // Needed for the way out through break, where a missing row leaves the statement stepped;
    // otherwise the next fill could not bind.
    sqlite3_reset(get);
    return lines;
  };

  TDocProzPosLogic logic;
  logic.OpenPercentPosition(head.get(), nullptr, false);
  double engine = 0, plain = 0, worst = 0;
  qsizetype engineLines = 0, plainLines = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t = Clock::now();
    // Only the line count is kept from each fill, for the comparison at the end; the contents are
    // not compared.
    engineLines = logic.FillPositionList(*pos).size();
    const double e = Seconds(t);
    engine += e;
    // The slowest fill is tracked for the engine alone, as a mean over the rounds would hide a
    // single slow one.
    worst = std::max(worst, e);
    t = Clock::now();
    plainLines = plainFill().size();
    plain += Seconds(t);
  }
  sqlite3_finalize(get);
  sqlite3_close(db);
  std::printf("rounds %d, %d elements: list filled along the chain\n", rounds, kElements);
  // The ratio divides the summed times, as the number of rounds cancels out.
  std::printf("engine %.1f ms per fill (worst %.1f), sqlite %.1f ms, ratio %.2f (goal <= 3, < 200 ms), lines %lld / %lld\n",
              1000 * engine / rounds, 1000 * worst, 1000 * plain / rounds, engine / plain, (long long)engineLines,
              (long long)plainLines);
  // The exit code tells only whether both sides listed the same number of lines, and more than
  // none. Missing the time goals does not fail the run.
  return engineLines == plainLines && engineLines > 0 ? 0 : 1;
}
