// bench_posbands [positions] [rounds]: every position of a document of 2,000 (default) is left
// once as a band leaves it: read by record position, TPosValues::ReadPosition (which prices it),
// CalcPrice, the short text typed over, SavePosition into the buffer and one Update, each its own
// commit. The other side does the same with plain SQLite on the same 1498-byte rows: a rowid
// read, the fields the band's copy holds decoded (its texts through code page 437, flags, small
// numbers, the six-byte reals), the same arithmetic (once, as the band's three calculations on
// one state come to one), the same fields encoded again and one autocommit UPDATE of the row,
// made only while the row holds what was read, as the engine refuses a record changed meanwhile
// (WAL, synchronous=NORMAL, seven key columns indexed; the keys stay as they are). Prints the
// best time per position of each side over the rounds and the ratio.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../common/BenchFiles.h"
#include "../document/DocumentBench.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "PosValues.h"
#include "TCodePages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::Fail;
using bench::Seconds;

int Off(const char* field) { return bench::PositionOffset(field); }

double Round2(double v) { return TPosValues::Round2(v); }

// The plain side: the row as bytes, the fields at their offsets.
struct THand {
  sqlite3* db = nullptr;
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  int menge = Off("MENGE01"), stdlohn = Off("STDLOHN1"), preis = Off("PREIS1"), epreis = Off("EPREIS"),
      gesamt = Off("GESAMT"), netto = Off("NETTO11"), zeit = Off("ZEIT11"), faktor = Off("FAKTOR11"),
      preiseinh = Off("PREISEINH"), titelnr = Off("TITELNR"), posnr = Off("POSNR"), posbez1 = Off("POSBEZ1"),
      posbez2 = Off("POSBEZ2"), kennungAt = Off("KENNUNG"), posKonto = Off("POS_KONTO"), kontoVla = Off("KONTOVLA"),
      em = Off("EM"), gruppe = Off("GRUPPE"), lieferNr = Off("LIEFERNR"), ausgeschrieben = Off("Ausgeschrieben"),
      ausNrId = Off("AusNrID"), aufmass = Off("AufmassMobil"), mwst = Off("MWST"), statdr = Off("STATDR"),
      nachtrag = Off("NACHTRAG"), kalkon = Off("KALKON1"), feston = Off("FESTON1"), vkon = Off("VKON1"),
      dummy1 = Off("DUMMY1"), dummy2 = Off("DUMMY2"), vpLos = Off("VP_LOSNR"), vpTitel = Off("VP_TITELNR"),
      vpPos = Off("VP_POSNR"), bpLos = Off("BP_LOSNR"), bpTitel = Off("BP_TITELNR"), bpPos = Off("BP_POSNR"),
      vonBisArt = Off("VON_BIS_ART");
  double gemKosten = 10, gemKostenDM = 2;

  explicit THand(const QString& path) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    CheckSql(sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                          "CREATE TABLE pos(id INTEGER PRIMARY KEY, k0 BLOB, k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB,"
                          " k5 BLOB, k6 BLOB, data BLOB);"
                          "CREATE INDEX i0 ON pos(k0); CREATE INDEX i1 ON pos(k1); CREATE INDEX i2 ON pos(k2);"
                          "CREATE INDEX i3 ON pos(k3); CREATE INDEX i4 ON pos(k4); CREATE INDEX i5 ON pos(k5);"
                          "CREATE INDEX i6 ON pos(k6);",
                          nullptr, nullptr, nullptr),
             db, "schema");
    CheckSql(sqlite3_prepare_v2(db, "SELECT data FROM pos WHERE id=?", -1, &read, nullptr), db, "prepare read");
    CheckSql(sqlite3_prepare_v2(db,
                                "UPDATE pos SET data=? WHERE id=? AND data=?", -1,
                                &write, nullptr),
             db, "prepare write");
  }
  ~THand() {
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_close(db);
  }
  // Seven slices of the record stand for the seven keys.
  static void BindKeys(sqlite3_stmt* s, int first, const uint8_t* r) {
    static const int from[7] = {13, 0, 24, 38, 51, 67, 1045};
    static const int len[7] = {37, 49, 25, 11, 16, 11, 16};
    for (int k = 0; k < 7; ++k) sqlite3_bind_blob(s, first + k, r + from[k], len[k], SQLITE_STATIC);
  }
  void Insert(int64_t id, const uint8_t* r) {
    sqlite3_stmt* s = nullptr;
    CheckSql(sqlite3_prepare_v2(db, "INSERT INTO pos VALUES(?,?,?,?,?,?,?,?,?)", -1, &s, nullptr), db, "insert");
    sqlite3_bind_int64(s, 1, id);
    BindKeys(s, 2, r);
    sqlite3_bind_blob(s, 9, r, 1498, SQLITE_STATIC);
    CheckSql(sqlite3_step(s), db, "insert step");
    sqlite3_finalize(s);
  }
  double Get(const uint8_t* r, int at) const { return TVAFieldCodec::DecodeReal6(r + at); }
  void Put(uint8_t* r, int at, double v) const { TVAFieldCodec::EncodeReal6(v, r + at); }
  // Texts of the record as the band holds them: code page 437 through a byte table, the
  // trailing blanks cut; written back with their length byte (fields of one blank-padded byte
  // as that byte).
  const TCodePages::TByteMap* oem = TCodePages::ByteMap(TCodePages::cpOem);
  QString Text(const uint8_t* r, int at, int size, bool lstring = true) const {
    const uint8_t* p = r + at + (lstring ? 1 : 0);
    int n = lstring ? std::min<int>(r[at], size - 1) : size;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
    QString t(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) t[i] = QChar(oem->ToChar[p[i]]);
    return t;
  }
  void PutText(uint8_t* r, int at, int size, const QString& t, bool lstring = true) const {
    uint8_t* p = r + at + (lstring ? 1 : 0);
    const int room = lstring ? size - 1 : size;
    const int n = std::min<int>(int(t.size()), room);
    for (int i = 0; i < n; ++i) {
      const char16_t c = t[i].unicode();
      const int b = c < 256 ? oem->LowToByte[c] : -1;
      p[i] = uint8_t(b < 0 ? '?' : b);
    }
    std::memset(p + n, lstring ? 0 : ' ', size_t(room - n));
    if (lstring) r[at] = uint8_t(n);
  }
  static void PutInt(uint8_t* r, int at, int size, int v) { std::memcpy(r + at, &v, size_t(size)); }
  static int GetInt(const uint8_t* r, int at, int size) {
    int v = 0;
    std::memcpy(&v, r + at, size_t(size));
    return size == 1 ? int(int8_t(v)) : v;
  }

  void Leave(int64_t id, const QString& edited) {
    uint8_t r[1498];
    sqlite3_bind_int64(read, 1, id);
    if (sqlite3_step(read) != SQLITE_ROW) Fail("hand read", int(id));
    std::memcpy(r, sqlite3_column_blob(read, 0), sizeof r);
    uint8_t old[sizeof r];
    std::memcpy(old, r, sizeof r);
    sqlite3_reset(read);
    // Decode what the band reads: its texts, flags and small numbers, the level families,
    // prices and the quantity.
    const QString posNr = Text(r, posnr, 11), line1 = Text(r, posbez1, 41);
    const QString kennung = Text(r, kennungAt, 1, false), konto = Text(r, posKonto, 16), vla = Text(r, kontoVla, 16),
                  unit = Text(r, em, 6), group = Text(r, gruppe, 11), supplier = Text(r, lieferNr, 11);
    const int marked = GetInt(r, ausgeschrieben, 1), markId = GetInt(r, ausNrId, 4), mobile = GetInt(r, aufmass, 1),
              vat = GetInt(r, mwst, 1), status = GetInt(r, statdr, 1);
    const bool supplement = r[nachtrag] != 0;
    bool calc[3], fixed[3], sale[3];
    for (int l = 0; l < 3; ++l) {
      calc[l] = r[kalkon + l] != 0;
      fixed[l] = r[feston + l] != 0;
      sale[l] = r[vkon + l] != 0;
    }
    const double unitPrice = Get(r, preiseinh);
    double n[5][3], z[5][3], f[5][3], p[3], s[3];
    for (int t = 0; t < 5; ++t)
      for (int l = 0; l < 3; ++l) {
        n[t][l] = Get(r, netto + (t * 3 + l) * 6);
        z[t][l] = Get(r, zeit + (t * 3 + l) * 6);
        f[t][l] = TForm_Controll::RoundReal(6, Get(r, faktor + (t * 3 + l) * 6));
      }
    for (int l = 0; l < 3; ++l) {
      p[l] = Get(r, preis + l * 6);
      s[l] = Get(r, stdlohn + l * 6);
    }
    const double q = TForm_Controll::RoundReal(3, Get(r, menge));
    // The same arithmetic at level 1, once: the band's read, its CalcPrice and its accepting
    // of the price calculate on the same state, which the band calculates only once.
    const double mw = (s[0] * gemKosten * 0.01 + s[0] + gemKostenDM) * (1.0 / 60.0);
    n[0][0] = z[0][0] == 0 ? 0 : Round2(mw * z[0][0]);
    double e = 0, sum = 0;
    for (int t = 0; t < 5; ++t) {
      sum += Round2(n[t][0] * f[t][0] * 1.0);
      e += n[t][0];
    }
    p[0] = sum;
    const double total = Round2(p[0] * q);
    // Write back what the band writes: numbers justified, texts, flags, small numbers, reals.
    PutText(r, titelnr, 11, TForm_Controll::JustifyKey(Text(r, titelnr, 11).trimmed(), 10));
    PutText(r, posnr, 11, TForm_Controll::JustifyKey(posNr.trimmed(), 10));
    PutText(r, em, 6, unit);
    PutInt(r, dummy1, 1, 0);
    PutInt(r, dummy2, 1, 0);
    PutText(r, lieferNr, 11, supplier);
    for (const int at : {vpLos, bpLos}) PutText(r, at, 3, QString());
    for (const int at : {vpTitel, vpPos, bpTitel, bpPos}) PutText(r, at, 11, QString());
    PutText(r, vonBisArt, 1, QString(), false);
    (void)line1;  // shown in the text edit, then typed over
    PutText(r, posbez1, 41, edited.trimmed());
    PutText(r, posbez2, 41, QString());
    PutText(r, gruppe, 11, group);
    PutInt(r, statdr, 1, status);
    r[nachtrag] = supplement ? 1 : 0;
    PutText(r, kennungAt, 1, kennung, false);
    PutText(r, posKonto, 16, konto);
    PutText(r, kontoVla, 16, vla);
    PutInt(r, mwst, 1, vat);
    PutInt(r, ausgeschrieben, 1, marked);
    PutInt(r, aufmass, 1, mobile);
    (void)markId;
    for (int l = 0; l < 3; ++l) {
      r[kalkon + l] = calc[l];
      r[feston + l] = fixed[l];
      r[vkon + l] = sale[l];
    }
    Put(r, preiseinh, unitPrice);
    Put(r, epreis, e);
    Put(r, gesamt, total);
    for (int l = 0; l < 3; ++l) {
      Put(r, preis + l * 6, p[l]);
      Put(r, stdlohn + l * 6, s[l]);
    }
    for (int t = 0; t < 5; ++t)
      for (int l = 0; l < 3; ++l) {
        Put(r, netto + (t * 3 + l) * 6, n[t][l]);
        Put(r, zeit + (t * 3 + l) * 6, z[t][l]);
        Put(r, faktor + (t * 3 + l) * 6, f[t][l]);
      }
    Put(r, menge, q);
    // The keys do not change here, so the plain side leaves its indexes alone (the least work).
    // The row is written only while it holds what was read, as the engine refuses a record
    // another station changed in between.
    sqlite3_bind_blob(write, 1, r, sizeof r, SQLITE_STATIC);
    sqlite3_bind_int64(write, 2, id);
    sqlite3_bind_blob(write, 3, old, sizeof old, SQLITE_STATIC);
    CheckSql(sqlite3_step(write), db, "hand update");
    if (sqlite3_changes(db) != 1) Fail("hand update changed meanwhile", int(id));
    sqlite3_reset(write);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  // Rounds on a shared machine: the best of many, each side going first every other round, so
  // that a burst of load or a log checkpoint falling into one side's pass decides nothing.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;

  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.path().toStdString(), servalo::dictionary::DocumentTables(),
                                                  &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto head = bench::OpenView(root, "FKT_Table", "KZ_FKT_1.DAT");
  auto pos = bench::OpenView(root, "POS_Table", "KZ_LTP_1.DAT");
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  head->SetFieldValue(QStringLiteral("GEMKOSTEN"), QStringLiteral("10"));
  head->SetFieldValue(QStringLiteral("GEMKOSTENDM"), QStringLiteral("2"));
  if (int s = head->Insert()) Fail("head insert", s);

  THand hand(dir.path() + QStringLiteral("/plain.sqlite"));
  std::vector<int32_t> positions;
  for (int i = 1; i <= count; ++i) {
    pos->ClearBuffer();
    SetChainKey(*pos, QStringLiteral("1001"), QStringLiteral("01"), QString(), QString::number(i));
    pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    pos->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(i));  // unique key 0 needs a distinct value
    pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    pos->SetFieldValue(QStringLiteral("MENGE01"), QString::number(1 + i % 7));
    pos->SetFieldValue(QStringLiteral("STDLOHN1"), QStringLiteral("40"));
    pos->SetFieldValue(QStringLiteral("ZEIT11"), QString::number(10 + i % 50));
    pos->SetFieldValue(QStringLiteral("KALKON1"), QStringLiteral("True"));
    pos->SetFieldValue(QStringLiteral("FAKTOR11"), QStringLiteral("1"));
    pos->SetFieldValue(QStringLiteral("NETTO21"), QString::number(5 + i % 13));
    pos->SetFieldValue(QStringLiteral("FAKTOR21"), QStringLiteral("1,2"));
    pos->SetFieldValue(QStringLiteral("POSBEZ1"), QStringLiteral("Heizkörper montieren"));
    if (int s = pos->Insert()) Fail("insert", s);
    positions.push_back(pos->Position());
    hand.Insert(pos->Position(), pos->Buffer());
  }

  TPosValues values;
  values.Head = head.get();
  // The band holds the number and the short text in its edits; their fields are named once.
  const int posNrField = pos->FieldNumber(QStringLiteral("POSNR"));
  const int textField = pos->FieldNumber(QStringLiteral("POSBEZ1"));
  double bestEngine = 1e9, bestHand = 1e9;
  const auto enginePass = [&](const QString& edited) {
    const auto start = Clock::now();
    for (int32_t p : positions) {
      pos->SetPosition(p);
      if (int s = pos->GetDirect()) Fail("read", s);
      values.PriceReconciled = false;
      values.EditPosNr = pos->FieldText(posNrField).trimmed();
      values.ReadPosition(*pos);
      values.CalcPrice();
      // The text edit shows the stored short text; the user types another over it.
      values.ShortLines = {pos->FieldText(textField).trimmed()};
      values.ShortLines.first() = edited;
      values.SavePosition(*pos);
      if (int s = pos->Update()) Fail("update", s);
    }
    bestEngine = std::min(bestEngine, Seconds(start));
  };
  const auto handPass = [&](const QString& edited) {
    const auto start = Clock::now();
    for (int32_t p : positions) hand.Leave(p, edited);
    bestHand = std::min(bestHand, Seconds(start));
  };
  // Each round's leaves store the short text the user typed over the other round's, so that every
  // leave changes its record: a row rewritten with the bytes it holds costs plain SQLite no page
  // write at all, where the engine writes the record's new version.
  const QString texts[2] = {QStringLiteral("Heizkörper montiert"), QStringLiteral("Heizkörper montieren")};
  for (int round = 0; round < rounds; ++round) {
    const QString& edited = texts[round % 2];
    if (round % 2 == 0) {
      enginePass(edited);
      handPass(edited);
    } else {
      handPass(edited);
      enginePass(edited);
    }
  }
  const double perEngine = bestEngine / count * 1e6, perHand = bestHand / count * 1e6;
  std::printf("positions %d, rounds %d\n", count, rounds);
  std::printf("band leave (engine)  %.1f us per position\n", perEngine);
  std::printf("plain SQLite         %.1f us per position\n", perHand);
  std::printf("ratio                %.2f (goal <= 2)\n", perEngine / perHand);
  return 0;
}
