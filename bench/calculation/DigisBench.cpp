// bench_digis [rounds]: the DiGiS import of 199 article lines against a catalogue of 5,000
// materials as the calculation window runs it, each round: the share of the bill of materials
// taken out (sums of levels 1 to 3), every line parsed, the material read by number (get
// equal on key 0), its calculation price recomputed and taken per price unit, the line filled,
// the share put back; and the same on plain SQLite: the lines parsed, an indexed select of the
// 1,506-byte record, the six-byte reals decoded and the same arithmetic. Prints both times and
// the ratio (goal: at most 3).

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/BenchFiles.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "KalkStklFill.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "VAccessFieldBuffer.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::OpenFile;
using bench::Seconds;

constexpr int kMaterials = 5000;

// Turns a field name into its byte offset in the MAT_Table record. An unknown name ends the
// program with exit code 1, so the constructor of TPlainSide can store the results without
// checking them.
int DigisOffset(const char* field) {
  const auto* t = servalo::dictionary::FindTableDefinition("MAT_Table");
  const auto* f = t ? servalo::dictionary::FindField(*t, field) : nullptr;
  if (!f) {
    std::fprintf(stderr, "no field %s\n", field);
    std::exit(1);
  }
  return f->Offset;
}

// Text lies in the record as a length byte followed by the characters: a length byte of 4 takes
// p[1] to p[4], and a length of 0 gives an empty string.
std::string DigisLStr(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The levels 1 to 3 are used directly as array indexes, so slot 0 of these arrays stays unused.
// Art1 remains 0 until Import finds the material, and Sums passes over such a line.
struct TPlainLine {
  char Art1 = 0;
  std::string Konto, Bez1, Bez2, Einheit;
  double Preis[3][4] = {}, Menge[4] = {}, Zeit[4] = {}, Fakt[4] = {}, EP = 0, GesPreis = 0;
};

// One connection and one prepared select serve the whole run. The constructor creates the table,
// Fill loads it, and Import may then be called repeatedly. Lines has 200 entries but rows count
// from 1, which leaves room for 199 imported lines.
struct TPlainSide {
  sqlite3* db = nullptr;
  sqlite3_stmt* sel = nullptr;
  int Bez1, Bez2, Einheit, Einkauf, KalkFaktor, Zeit, PreisZeit, PreisEinheit;
  std::vector<TPlainLine> Lines = std::vector<TPlainLine>(200);
  double Sum[3][4] = {};

  explicit TPlainSide(const QString& path)
      : Bez1(DigisOffset("Bezeichn")), Bez2(DigisOffset("Bez2")), Einheit(DigisOffset("Einheit")),
        Einkauf(DigisOffset("Einkauf")), KalkFaktor(DigisOffset("KalkFaktor")), Zeit(DigisOffset("Zeit")),
        PreisZeit(DigisOffset("Preiszeit")), PreisEinheit(DigisOffset("Preiseinheit")) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    // CREATE TABLE stands here without IF NOT EXISTS, so the path must lead to a database that
    // does not hold this table yet.
    CheckSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                              "CREATE TABLE mat(m_konto TEXT PRIMARY KEY, data BLOB);",
                          nullptr, nullptr, nullptr),
             db, "schema");
    // SQLite resolves table names while preparing, so this has to follow the schema.
    CheckSql(sqlite3_prepare_v2(db, "SELECT data FROM mat WHERE m_konto=?1", -1, &sel, nullptr), db, "select");
  }
  void Fill(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& rows) {
    sqlite3_stmt* ins = nullptr;
    CheckSql(sqlite3_prepare_v2(db, "INSERT INTO mat VALUES(?1, ?2)", -1, &ins, nullptr), db, "insert");
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (const auto& [key, data] : rows) {
      // SQLITE_STATIC hands over the pointers without a copy, which works because the rows outlive
      // the statement.
      sqlite3_bind_text(ins, 1, key.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_blob(ins, 2, data.data(), int(data.size()), SQLITE_STATIC);
      CheckSql(sqlite3_step(ins), db, "insert");
      // A stepped statement accepts new bindings only after a reset.
      sqlite3_reset(ins);
    }
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_finalize(ins);
  }
  void Sums() {
    for (int l = 1; l <= 3; ++l) {
      // Starting from zero keeps repeated calls from adding up; Import calls this before and after
      // it fills the lines.
      Sum[1][l] = Sum[2][l] = 0;
      for (const TPlainLine& z : Lines)
        if (z.Art1 == 'M') {
          // Here the product of a line is rounded before it is added, while the sum below adds
          // unrounded products.
          Sum[2][l] += TForm_Controll::RoundReal(2, z.Preis[2][l] * z.Menge[l] * z.Fakt[l]);
          Sum[1][l] += z.Preis[1][l] * z.Menge[l];
        }
    }
  }
  // Returns the number of materials found. A row is taken before the lookup, so an unknown number
  // still uses up its row and leaves its contents as they were.
  int Import(const std::vector<std::string>& file) {
    Sums();
    int row = 1, found = 0;
    for (const std::string& raw : file) {
      // Leading blanks and control characters are skipped, then the line is cut or padded to 35
      // characters, so the fixed columns read below exist even in a short line. An empty line
      // becomes blanks and fails the test for 'A'.
      size_t s = 0;
      while (s < raw.size() && static_cast<unsigned char>(raw[s]) < 33) ++s;
      std::string line = raw.substr(s);
      line.resize(35, ' ');
      if (line[0] != 'A') continue;
      // For "A     00025            00001001" the number is "00025", which gives the key "K00025",
      // and the eight digits from column 23 give 1001 * 0.001 = 1.001 as the quantity.
      std::string number = line.substr(6, 15);
      while (!number.empty() && static_cast<unsigned char>(number.back()) < 33) number.pop_back();
      const std::string key = "K" + number;
      const double q = std::atof(line.substr(23, 8).c_str()) * 0.001;
      TPlainLine& z = Lines[size_t(row++)];
      // SQLITE_TRANSIENT makes SQLite copy the key, which goes out of scope before the next line
      // binds its own.
      sqlite3_bind_text(sel, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(sel) == SQLITE_ROW) {
        // The blob pointer is valid only until the statement is stepped or reset, so the fields
        // are decoded before the reset below.
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(sel, 0));
        const double kalkEk = TVAFieldCodec::DecodeReal6(p + Einkauf) * TVAFieldCodec::DecodeReal6(p + KalkFaktor);
        const double pe = TVAFieldCodec::DecodeReal6(p + PreisEinheit);
        // A price unit of 0 means no division. With a purchase price of 10 and a factor of 1.2,
        // unit 1 gives 12 and unit 100 would give 0.12.
        const double price = pe != 0 ? kalkEk / pe : kalkEk;
        z.Art1 = 'M';
        z.Konto = key;
        z.Bez1 = DigisLStr(p + Bez1);
        z.Bez2 = DigisLStr(p + Bez2);
        z.Einheit = DigisLStr(p + Einheit);
        for (int l = 1; l <= 3; ++l) {
          z.Zeit[l] = TVAFieldCodec::DecodeReal6(p + Zeit);
          z.Preis[1][l] = TVAFieldCodec::DecodeReal6(p + PreisZeit);
          z.Preis[2][l] = price;
          z.Menge[l] = q;
          z.Fakt[l] = 1;
        }
        z.EP = price;
        // For the first line of the test file, quantity 1, price 12 and a time price of 2.5 make
        // 12 + 2.5 = 14.5.
        z.GesPreis = q * price + z.Preis[1][1] * q;
        ++found;
      }
      sqlite3_reset(sel);
    }
    Sums();
    return found;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // At least one round, also for an argument that is not a number, because the times are divided
  // by this count.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(path.toStdString(), servalo::dictionary::MaterialTables(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto art = OpenFile(path, "MAT_Table", "KZ_MAT_1.DAT");
  TPlainSide plain(path + QStringLiteral("plain.db"));
  std::vector<std::pair<std::string, std::vector<uint8_t>>> rows;
  for (int n = 0; n < kMaterials; ++n) {
    art->ClearBuffer();
    const QString key = QStringLiteral("K%1").arg(n, 5, 10, QLatin1Char('0'));
    art->SetFieldValue(QStringLiteral("M_Konto"), key);
    art->SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Kugelhahn %1").arg(n));
    art->SetFieldValue(QStringLiteral("Einheit"), QStringLiteral("Stck"));
    art->SetFieldValue(QStringLiteral("Einkauf"), QString::number(10 + n % 50));
    art->SetFieldValue(QStringLiteral("KalkFaktor"), QStringLiteral("1.2"));
    art->SetFieldValue(QStringLiteral("Preiseinheit"), QStringLiteral("1"));
    art->SetFieldValue(QStringLiteral("Zeit"), QStringLiteral("3"));
    art->SetFieldValue(QStringLiteral("Preiszeit"), QStringLiteral("2.5"));
    art->SetIndexNumber(0);
    if (art->Insert() != 0) return std::fprintf(stderr, "insert failed\n"), 1;
    // Both sides get the same bytes: the record is copied right after its insert, before the next
    // ClearBuffer empties the engine's buffer.
    const auto* b = reinterpret_cast<const uint8_t*>(art->Buffer());
    rows.emplace_back(key.toStdString(), std::vector<uint8_t>(b, b + art->RecordLength()));
  }
  plain.Fill(rows);

  std::vector<QByteArray> file;
  std::vector<std::string> plainFile;
  for (int n = 0; n < TKalkStueckliste::kZeilen; ++n) {
    char line[64];
    // The columns match the ones Import cuts out. Steps of 25 spread the lookups over the
    // catalogue: the 199th line asks for 198 * 25 = 4950, so no material comes up twice.
    std::snprintf(line, sizeof line, "A     %05d            %08d\r\n", (n * 25) % kMaterials, 1000 + n);
    file.emplace_back(line);
    plainFile.emplace_back(line);
  }

  TKalkStueckliste stk;
  TVAccessFieldBuffer artFields(*art);
  const TKalkStklRecords::TMaterialReader reader(*art);
  // The order counts: FindMaterial brings the record into the buffer of art, CalcKalkEK works on
  // that buffer through artFields, and KalkEk is read from it afterwards. An unknown number
  // returns false before any price is worked out.
  const TKalkStklFill::TMaterialLookup lookup = [&](const QString& key, TStklMaterialRec& rec, int32_t& pos) {
    if (!TKalkStklRecords::FindMaterial(*art, key, pos)) return false;
    TForm_Controll::CalcKalkEK(&artFields, &artFields, false, true);
    const double price = TForm_Controll::GetPriceUnit(&artFields, artFields.FieldDouble(QStringLiteral("KalkEk")));
    rec = reader.Read(*art, price);
    return true;
  };

  int taken = 0, found = 0;
  auto t0 = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    // An emptied list makes the rounds alike. The sums before and after the import match the two
    // calls of Sums inside the plain Import.
    stk.Clear();
    for (int l = 1; l <= 3; ++l) stk.SumCostTypes(l);
    taken = TKalkStklFill::ImportUgs(stk, 1, file, u'K', lookup, 1).Taken;
    for (int l = 1; l <= 3; ++l) stk.SumCostTypes(l);
  }
  const double ours = Seconds(t0);
  t0 = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    plain.Lines.assign(200, TPlainLine());
    found = plain.Import(plainFile);
  }
  const double theirs = Seconds(t0);
  // A lookup that misses costs less than one that fills a line, so times are printed only when
  // both sides took the full number of lines.
  if (taken != TKalkStueckliste::kZeilen || found != TKalkStueckliste::kZeilen) {
    std::fprintf(stderr, "lines taken: engine %d, SQLite %d (expected 199)\n", taken, found);
    return 1;
  }
  std::printf("DiGiS import of 199 lines against %d materials, %d rounds\n", kMaterials, rounds);
  std::printf("engine: %.3f ms per import\nSQLite: %.3f ms per import\nratio:  %.2f (goal <= 3)\n",
              ours * 1000 / rounds, theirs * 1000 / rounds, theirs > 0 ? ours / theirs : 0.0);
  sqlite3_close(plain.db);
  return 0;
}
