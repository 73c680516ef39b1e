// bench_bom [rounds]: opens and closes a document position with 199 bill-of-materials lines
// as the calculation window does, each round: LoadBillOfMaterials, SumCostTypes for levels 1 to
// 3 and SaveBillOfMaterials (the 199 lines compared with the stored ones, those that changed
// replaced, in one engine transaction); and the same on plain SQLite: an indexed select of the
// 199 521-byte rows with every field the window's line holds decoded (texts, numbers, flags, the
// level's unit price and total) and the same sums, the stored rows selected and compared with
// the new ones encoded from every field, the changed ones deleted and inserted, in one
// transaction, WAL and synchronous=NORMAL as the engine runs. Prints both times and the ratio
// (goal: at most 2).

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
#include "KalkStueckliste.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::OpenFile;
using bench::Seconds;

// Resolves a field name of PMA_Table to its byte offset in the record. An unknown name ends the
// program, so a misspelt field shows at start-up, before a round is timed.
int Offset(const char* field) {
  const auto* t = servalo::dictionary::FindTableDefinition("PMA_Table");
  const auto* f = t ? servalo::dictionary::FindField(*t, field) : nullptr;
  if (!f) {
    std::fprintf(stderr, "no field %s\n", field);
    std::exit(1);
  }
  return f->Offset;
}

// The fields the window reads and writes, at their offsets: every field its line holds.
struct TOffsets {
  // The arrays are indexed from 1, as the field names are: Preis[type 1-5][level 1-3], the Ws
  // arrays 1-4. Elements with index 0 are never set, so loops over them must start at 1.
  int Preis[6][4], Menge[4], Zeit[4], Fakt[4], Frachtm[4], Lief[4], Art1, Konto, Bez1, Bez2, Naechst, Selbst, Einheit,
      Mwst, PosKonto, Gruppe, Tdatum, RefNr, LagerKey, Gebucht, MatLagerNr, AkkordTArt, Preisart, OhneKalk,
      Akkordpreis, Festmenge, WsArt[5], WsBasis[5], WsPrEinh[5], WsGewicht[5];
  TOffsets() {
    for (int l = 1; l <= 3; ++l) {
      // The names are put together from the indexes: type 2 at level 3 is "Preis2_3". Prices and
      // Frachtm have an underscore before the level, while Menge, Zeit, Fakt and Lief do not.
      for (int t = 1; t <= 5; ++t) Preis[t][l] = Offset(("Preis" + std::to_string(t) + "_" + std::to_string(l)).c_str());
      Menge[l] = Offset(("Menge" + std::to_string(l)).c_str());
      Zeit[l] = Offset(("Zeit" + std::to_string(l)).c_str());
      Fakt[l] = Offset(("Fakt" + std::to_string(l)).c_str());
      Frachtm[l] = Offset(("Frachtm_" + std::to_string(l)).c_str());
      Lief[l] = Offset(("Lief" + std::to_string(l)).c_str());
    }
    for (int n = 1; n <= 4; ++n) {
      WsArt[n] = Offset(("Ws_Art_" + std::to_string(n)).c_str());
      WsBasis[n] = Offset(("Ws_Basis_" + std::to_string(n)).c_str());
      WsPrEinh[n] = Offset(("Ws_Pr_einh_" + std::to_string(n)).c_str());
      WsGewicht[n] = Offset(("Ws_Gewicht_" + std::to_string(n)).c_str());
    }
    Art1 = Offset("Art1");
    Konto = Offset("Konto");
    Bez1 = Offset("Bez1");
    Bez2 = Offset("Bez2");
    Naechst = Offset("Naechst");
    Selbst = Offset("Selbst");
    Einheit = Offset("Einheit");
    Mwst = Offset("Mwst");
    PosKonto = Offset("Pos_konto");
    Gruppe = Offset("Gruppe");
    Tdatum = Offset("Tdatum");
    RefNr = Offset("Ref_Nr");
    LagerKey = Offset("LagerKey");
    Gebucht = Offset("Gebucht");
    MatLagerNr = Offset("MatLagerNr");
    AkkordTArt = Offset("Akkord_T_Art");
    Preisart = Offset("Preisart");
    OhneKalk = Offset("Ohne_Kalk");
    Akkordpreis = Offset("Akkordpreis");
    Festmenge = Offset("Festmenge");
  }
};

// A line as the window holds it: every stored field, the unit price and total of the level.
struct TRow {
  // A 0 in these characters stands for blank: Write stores it as a space and Read turns the space
  // back into 0, so an empty value survives the round trip.
  char Art1 = 0, PreisArt = 0, WsArt[5] = {};
  int32_t Selbst = 0, MwSt = 0, TDatum = 0, AkkordTArt = 0;
  std::string Konto, Bez1, Bez2, Einheit, PosKonto, Gruppe, RefNr, LagerKey, MatLagerNr, Lief[4];
  double Preis[6][4] = {}, Menge[4] = {}, Zeit[4] = {}, Fakt[4] = {}, Frachtm[4] = {}, AkkordPreis = 0;
  double WsBasis[5] = {}, WsPrEinh[5] = {}, WsGewicht[5] = {};
  bool Gebucht = false, OhneKalk = false, FestMenge = false;
  // Derived by Read from prices, quantity and factor; Write does not store them.
  double EP = 0, GesPreis = 0;
};

// Reads a text stored as a length byte followed by its characters. size counts the length byte, so
// size 16 holds at most 15 characters, and a larger stored length is cut to that. Spaces at both
// ends are dropped: length 3 with "M1 " gives "M1".
std::string LStr(const uint8_t* p, int size) {
  std::string s(reinterpret_cast<const char*>(p + 1), std::min<int>(p[0], size - 1));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}
// Text longer than size - 1 bytes is cut. Bytes behind the text are left as they are, so the
// caller has to supply a zeroed record if two images of the same line are to compare equal.
void PutLStr(uint8_t* p, const std::string& s, int size) {
  const int n = std::min<int>(int(s.size()), size - 1);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, s.data(), size_t(n));
}
// Reads a little-endian signed integer of 1 to 4 bytes. Shorter values are sign-extended by hand:
// the single byte 0xFF gives 255, its top bit is set, and 255 - 256 = -1. Four bytes already fill
// the result and skip this step, whose shift would be too wide.
int32_t Int(const uint8_t* p, int size) {
  int32_t v = 0;
  std::memcpy(&v, p, size_t(size));
  if (size < 4 && (p[size - 1] & 0x80)) v -= int32_t(1) << (8 * size);
  return v;
}
// Copies the low bytes of v, so a value too large for the field loses its high part: 300 in one
// byte becomes 44.
void PutInt(uint8_t* p, int32_t v, int size) { std::memcpy(p, &v, size_t(size)); }
double R6(const uint8_t* p) { return TVAFieldCodec::DecodeReal6(p); }
void W6(uint8_t* p, double v) { TVAFieldCodec::EncodeReal6(v, p); }

// Rows is both the result of Read and the input of Write, so one round is Read, SumCostTypes,
// Write on the same lines. The statements are prepared once and reset after use, which keeps SQL
// parsing out of the timed rounds.
struct TSqliteSide {
  sqlite3* db = nullptr;
  sqlite3_stmt *delOne = nullptr, *ins = nullptr, *sel = nullptr;
  TOffsets O;
  std::vector<TRow> Rows;
  // Indexed by price type and level like Preis; SumCostTypes fills only type 2.
  double Sum[6][4] = {};

  explicit TSqliteSide(const QString& path) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    // The primary key starts with the position's four columns and ends with nr, so the select can
    // find the lines through its index and deliver them in nr order.
    CheckSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                              "CREATE TABLE pma(kommnr TEXT, losnr TEXT, titel TEXT, posnr TEXT, nr INTEGER, data BLOB,"
                              " PRIMARY KEY(kommnr, losnr, titel, posnr, nr));",
                          nullptr, nullptr, nullptr),
             db, "schema");
    // The key values are fixed in the three statements and have to match the position that main
    // stores on the engine side. The statements can only be prepared once the table exists.
    Prepare("DELETE FROM pma WHERE kommnr='4711' AND losnr='' AND titel='1' AND posnr='10' AND nr=?1", &delOne);
    Prepare("INSERT INTO pma VALUES('4711','','1','10',?1,?2)", &ins);
    Prepare("SELECT nr, data FROM pma WHERE kommnr='4711' AND losnr='' AND titel='1' AND posnr='10' ORDER BY nr", &sel);
  }
  // The SQL text also serves as the label handed to CheckSql.
  void Prepare(const char* sql, sqlite3_stmt** s) { CheckSql(sqlite3_prepare_v2(db, sql, -1, s, nullptr), db, sql); }
  // As the engine saves: the stored rows compared with the new ones by their bytes, the rows
  // that differ (or are no longer there) deleted and the new ones inserted, one transaction.
  void Write() {
    // The transaction opens before the select, so the comparison and the changes that follow from
    // it belong together.
    CheckSql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    std::vector<std::pair<int, std::vector<uint8_t>>> stored;
    while (sqlite3_step(sel) == SQLITE_ROW) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(sel, 1));
      // The blob pointer is valid only until the next step of the statement, hence the copy.
      stored.emplace_back(sqlite3_column_int(sel, 0), std::vector<uint8_t>(p, p + sqlite3_column_bytes(sel, 1)));
    }
    sqlite3_reset(sel);
    std::vector<std::vector<uint8_t>> images;
    int n = 0;
    for (const TRow& r : Rows) {
      // Lines are numbered by their place in Rows, starting at 1; this number goes into Naechst
      // and becomes the row's nr.
      ++n;
      // Zero-filled so that bytes which no field covers, and the rest behind short texts, are the
      // same in each image. Without that the byte comparison below would report unchanged lines as
      // changed.
      std::vector<uint8_t> rec(521, 0);
      uint8_t* b = rec.data();
      PutInt(b + O.Naechst, n, 4);
      PutInt(b + O.Selbst, r.Selbst, 4);
      b[O.Art1] = uint8_t(r.Art1 ? r.Art1 : ' ');
      b[O.Preisart] = uint8_t(r.PreisArt ? r.PreisArt : ' ');
      PutLStr(b + O.Konto, r.Konto, 16);
      PutLStr(b + O.Bez1, r.Bez1, 41);
      PutLStr(b + O.Bez2, r.Bez2, 41);
      PutLStr(b + O.Einheit, r.Einheit, 6);
      PutLStr(b + O.PosKonto, r.PosKonto, 16);
      PutLStr(b + O.Gruppe, r.Gruppe, 11);
      PutLStr(b + O.RefNr, r.RefNr, 16);
      PutLStr(b + O.LagerKey, r.LagerKey, 26);
      PutLStr(b + O.MatLagerNr, r.MatLagerNr, 11);
      PutInt(b + O.Mwst, r.MwSt, 1);
      PutInt(b + O.Tdatum, r.TDatum, 4);
      PutInt(b + O.AkkordTArt, r.AkkordTArt, 1);
      b[O.Gebucht] = r.Gebucht;
      b[O.OhneKalk] = r.OhneKalk;
      b[O.Festmenge] = r.FestMenge;
      W6(b + O.Akkordpreis, r.AkkordPreis);
      for (int w = 1; w <= 4; ++w) {
        b[O.WsArt[w]] = uint8_t(r.WsArt[w] ? r.WsArt[w] : ' ');
        W6(b + O.WsBasis[w], r.WsBasis[w]);
        W6(b + O.WsPrEinh[w], r.WsPrEinh[w]);
        W6(b + O.WsGewicht[w], r.WsGewicht[w]);
      }
      for (int l = 1; l <= 3; ++l) {
        for (int t = 1; t <= 5; ++t) W6(b + O.Preis[t][l], r.Preis[t][l]);
        W6(b + O.Menge[l], r.Menge[l]);
        W6(b + O.Zeit[l], r.Zeit[l]);
        W6(b + O.Fakt[l], r.Fakt[l]);
        // Stored as a two-byte integer, so decimals are dropped: 2.7 is written as 2.
        PutInt(b + O.Frachtm[l], int32_t(r.Frachtm[l]), 2);
        PutLStr(b + O.Lief[l], r.Lief[l], 11);
      }
      images.push_back(std::move(rec));
    }
    // Compares place by place. Stored rows beyond the new list stay false and are deleted; new
    // rows beyond the stored ones are inserted. With three stored rows and two new ones of which
    // only the first is equal, rows 2 and 3 are deleted and row 2 is inserted. If nothing differs,
    // neither loop touches the table.
    std::vector<bool> kept(stored.size(), false);
    for (size_t i = 0; i < images.size() && i < stored.size(); ++i)
      kept[i] = stored[i].first == int(i) + 1 && stored[i].second == images[i];
    // The deletes have to come first: a changed line keeps its nr, and inserting it beside the old
    // row would violate the primary key.
    for (size_t i = 0; i < stored.size(); ++i) {
      if (kept[i]) continue;
      sqlite3_bind_int(delOne, 1, stored[i].first);
      CheckSql(sqlite3_step(delOne), db, "delete");
      sqlite3_reset(delOne);
    }
    for (size_t i = 0; i < images.size(); ++i) {
      // kept is only as long as the stored list, so the length is checked before the element is
      // read.
      if (i < kept.size() && kept[i]) continue;
      sqlite3_bind_int(ins, 1, int(i) + 1);
      // SQLITE_STATIC makes no copy of the bytes; images keeps them alive until the step has run.
      sqlite3_bind_blob(ins, 2, images[i].data(), int(images[i].size()), SQLITE_STATIC);
      CheckSql(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    CheckSql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  // Replaces Rows with the stored lines in nr order and returns their number, which main checks
  // against the expected line count.
  int Read() {
    Rows.clear();
    while (sqlite3_step(sel) == SQLITE_ROW) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(sel, 1));
      TRow r;
      // Taken from the nr column and not from the record. Write puts Selbst into the image, so a
      // line whose Selbst differs from its number would be rewritten in the next save.
      r.Selbst = sqlite3_column_int(sel, 0);
      r.Art1 = p[O.Art1] == ' ' ? 0 : char(p[O.Art1]);
      r.PreisArt = p[O.Preisart] == ' ' ? 0 : char(p[O.Preisart]);
      r.Konto = LStr(p + O.Konto, 16);
      r.Bez1 = LStr(p + O.Bez1, 41);
      r.Bez2 = LStr(p + O.Bez2, 41);
      r.Einheit = LStr(p + O.Einheit, 6);
      r.PosKonto = LStr(p + O.PosKonto, 16);
      r.Gruppe = LStr(p + O.Gruppe, 11);
      r.RefNr = LStr(p + O.RefNr, 16);
      r.LagerKey = LStr(p + O.LagerKey, 26);
      r.MatLagerNr = LStr(p + O.MatLagerNr, 11);
      r.MwSt = Int(p + O.Mwst, 1);
      r.TDatum = Int(p + O.Tdatum, 4);
      r.AkkordTArt = Int(p + O.AkkordTArt, 1);
      r.Gebucht = p[O.Gebucht] != 0;
      r.OhneKalk = p[O.OhneKalk] != 0;
      r.FestMenge = p[O.Festmenge] != 0;
      r.AkkordPreis = R6(p + O.Akkordpreis);
      for (int w = 1; w <= 4; ++w) {
        r.WsArt[w] = p[O.WsArt[w]] == ' ' ? 0 : char(p[O.WsArt[w]]);
        r.WsBasis[w] = R6(p + O.WsBasis[w]);
        r.WsPrEinh[w] = R6(p + O.WsPrEinh[w]);
        r.WsGewicht[w] = R6(p + O.WsGewicht[w]);
      }
      for (int l = 1; l <= 3; ++l) {
        r.Lief[l] = LStr(p + O.Lief[l], 11);
        for (int t = 1; t <= 5; ++t) r.Preis[t][l] = R6(p + O.Preis[t][l]);
        // Price type 4 is rounded to two decimals on reading, before it enters the unit price; the
        // other types go in unrounded.
        r.Preis[4][l] = TForm_Controll::RoundReal(2, r.Preis[4][l]);
        r.Menge[l] = R6(p + O.Menge[l]);
        r.Zeit[l] = R6(p + O.Zeit[l]);
        r.Frachtm[l] = Int(p + O.Frachtm[l], 2);
        r.Fakt[l] = R6(p + O.Fakt[l]);
        // A stored factor of 0 counts as 1, otherwise the line's total and its share in the sums
        // would vanish. The next Write then stores the 1.
        if (r.Fakt[l] == 0) r.Fakt[l] = 1;
      }
      // the unit price and total of level 1, as the window shows them
      r.EP = TForm_Controll::RoundReal(2, r.Preis[1][1] + r.Preis[2][1] + r.Preis[3][1] + r.Preis[4][1] + r.Preis[5][1]);
      r.GesPreis = TForm_Controll::RoundReal(2, r.Menge[1] * r.EP) * r.Fakt[1];
      if (r.Art1 == 'L') r.GesPreis /= 60;
      Rows.push_back(std::move(r));
    }
    // Ends the select so that Write can run the same statement from its first row.
    sqlite3_reset(sel);
    return int(Rows.size());
  }
  // The material sums of the three levels, as the window's sums take them.
  void SumCostTypes() {
    for (int l = 1; l <= 3; ++l) {
      // Starting from 0 keeps repeated rounds from adding up. Each line is rounded before it is
      // added. For level 3 the 199 lines give 4.5 x (1 + ... + 199) = 4.5 x 19900 = 89550.
      Sum[2][l] = 0;
      for (const TRow& r : Rows)
        if (r.Art1 == 'M')
          Sum[2][l] += TForm_Controll::RoundReal(2, TKalkStueckliste::ToReal48(r.Preis[2][l] * r.Menge[l] * r.Fakt[l]));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  QTemporaryDir dir;
  const QString path = dir.path() + QLatin1Char('/');
  std::string error;
  // The dictionary files are written before the table is opened from the same directory.
  if (!servalo::dictionary::WriteDictionaryFiles(path.toStdString(), servalo::dictionary::CalculationTables(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto pma = OpenFile(path, "PMA_Table", "KZ_PMA_1.DAT");
  TKalkStueckliste stk;
  stk.SetTable(pma.get());
  // Lines of the neighbouring positions, so that the walk has neighbours.
  for (const char* other : {"9", "11"}) {
    // The same object is used for one position after the other: cleared, given its key, filled and
    // saved. These neighbours go to the engine only; the plain table holds just the measured
    // position.
    stk.Clear();
    stk.KommNr = QStringLiteral("4711");
    stk.TitelNr = QStringLiteral("1");
    stk.PosNr = QString::fromLatin1(other);
    for (int n = 1; n <= 50; ++n) {
      stk.Zeile(n).Art1 = QStringLiteral("M");
      stk.Zeile(n).Konto = QStringLiteral("M%1").arg(n);
    }
    // The comma operator discards the result of fprintf, so main returns 1 after printing the
    // message.
    if (stk.SaveBillOfMaterials() != 0) return std::fprintf(stderr, "%s\n", qPrintable(stk.LastError())), 1;
  }
  stk.Clear();
  stk.KommNr = QStringLiteral("4711");
  stk.TitelNr = QStringLiteral("1");
  stk.PosNr = QStringLiteral("10");
  TSqliteSide sql(path + QStringLiteral("plain.db"));
  // Fills both sides with the same lines, so that the sums can be compared at the end. Only price
  // type 2 is set.
  for (int n = 1; n <= TKalkStueckliste::kZeilen; ++n) {
    TStkZeile& z = stk.Zeile(n);
    z.Art1 = QStringLiteral("M");
    z.Konto = QStringLiteral("M%1").arg(n);
    z.Text = QStringLiteral("Zeile %1 der Stückliste").arg(n);
    TRow r;
    r.Selbst = n;  // what the plain side reads back for the line: its running number
    r.Art1 = 'M';
    r.Konto = z.Konto.toStdString();
    r.Bez1 = z.Text.toStdString();
    for (int l = 1; l <= 3; ++l) {
      z.Menge[l] = r.Menge[l] = n;
      z.Fakt[l] = r.Fakt[l] = 1;
      z.Preis[2][l] = r.Preis[2][l] = 1.5 * l;
    }
    sql.Rows.push_back(r);
  }
  if (stk.SaveBillOfMaterials() != 0) return std::fprintf(stderr, "%s\n", qPrintable(stk.LastError())), 1;
  // Both sides are stored before the first round, so that the first load already finds the lines.
  sql.Write();

  double engine = 0, plain = 0;
  for (int i = 0; i < rounds; ++i) {
    auto t = Clock::now();
    stk.LoadBillOfMaterials(QStringLiteral("4711"), QString(), QStringLiteral("1"), QStringLiteral("10"), 1);
    for (int l = 1; l <= 3; ++l) stk.SumCostTypes(l);
    // A load that returns fewer or more lines would make the times meaningless, so the run stops.
    if (stk.FStkAnzahl != TKalkStueckliste::kZeilen) return std::fprintf(stderr, "read %d lines\n", stk.FStkAnzahl), 1;
    if (stk.SaveBillOfMaterials() != 0) return std::fprintf(stderr, "%s\n", qPrintable(stk.LastError())), 1;
    engine += Seconds(t);

    t = Clock::now();
    if (sql.Read() != TKalkStueckliste::kZeilen) return std::fprintf(stderr, "sqlite read\n"), 1;
    sql.SumCostTypes();
    sql.Write();
    plain += Seconds(t);
  }
  // Compares the level 3 material sums of the last round, within a tolerance for floating-point
  // differences. Only this comparison decides the exit code; the ratio is just printed.
  const bool same = std::abs(stk.FStkSumme[2][3] - sql.Sum[2][3]) < 1e-6;
  std::printf("rounds %d, 199 lines: open + sums x 3 + save\n", rounds);
  std::printf("engine %.3f s, sqlite %.3f s, ratio %.2f (goal <= 2), same sums: %s\n", engine, plain, engine / plain,
              same ? "yes" : "no");
  return same ? 0 : 1;
}
