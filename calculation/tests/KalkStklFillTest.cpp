// The bill-of-materials grid without a window: filling lines from catalogue records, the edit
// rules and what an edit recomputes, the manual line, DiGiS lines, resolving a service and
// appending copied lines, and the table model the grid shows.

#include <gtest/gtest.h>

#include <QBrush>
#include <QColor>
#include <QDateTime>

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

#include "KalkStklFill.h"
#include "DictionarySetup.h"
#include "KalkStklGrid.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

using F = TKalkStklFill;

// Builds a catalogue material line with the same values on all three levels. Preis[1] is the wage
// and Preis[2] the material price. EP and GesPreis are not calculated here; a test that checks
// them has to run a fill or an edit first.
TStkZeile MaterialLine(double menge, double lohn, double mat, double fakt, double zeit = 0) {
  TStkZeile z;
  z.Art1 = QStringLiteral("M");
  z.Selbst = 7;
  z.Konto = QStringLiteral("4711");
  for (int l = 1; l <= 3; ++l) {
    z.Menge[l] = menge;
    z.Preis[1][l] = lohn;
    z.Preis[2][l] = mat;
    z.Fakt[l] = fakt;
    z.Zeit[l] = zeit;
  }
  return z;
}

// ---- filling ----

TEST(KalkStklFill, DeviceRatePerMinuteOrHour) {
  // A device costs 90 per hour. With geraetMin set the line is kept in minutes, and the rate
  // becomes 90 / 60 = 1.50.
  struct Case {
    bool geraetMin;
    const char* einheit;
    double rate;
  } cases[] = {{true, "Min.", 1.50}, {false, "Std.", 90.00}};
  for (const Case& c : cases) {
    // The line starts with quantity 5, wage 1 and time 3, so anything the fill does not reset
    // shows up in the checks below.
    TStkZeile z = MaterialLine(5, 1, 1, 1, 3);
    TStklDeviceRec r;
    r.Konto = QStringLiteral("G1");
    r.Bezeichn = QStringLiteral("Bohrmaschine");
    r.StdSatz = 90;
    F::FillDevice(z, 12, r, c.geraetMin, 2);
    EXPECT_EQ(z.Art1, QStringLiteral("G"));
    EXPECT_EQ(z.Selbst, 12);
    EXPECT_EQ(z.Einheit, QString::fromLatin1(c.einheit));
    for (int l = 1; l <= 3; ++l) {
      EXPECT_DOUBLE_EQ(z.Preis[4][l], c.rate);
      EXPECT_DOUBLE_EQ(z.Zeit[l], 0);
      EXPECT_DOUBLE_EQ(z.Preis[1][l], 0) << "old wage price left in the line";
      EXPECT_DOUBLE_EQ(z.Menge[l], 1);
    }
    EXPECT_DOUBLE_EQ(z.EP, c.rate);
    EXPECT_DOUBLE_EQ(z.GesPreis, c.rate);
  }
}

// A wage line holds 60 minutes, yet its price is per hour: 60 / 60 * 48 = 48. A wage of 0 must
// pass through the same calculation and stay 0.
TEST(KalkStklFill, WageTypeSixtyMinutes) {
  for (double gesamt : {48.0, 0.0}) {
    TStkZeile z;
    TStklWageRec r;
    r.Konto = QStringLiteral("L1");
    r.Bezeichn = QStringLiteral("Monteur");
    // A second description made up of blanks counts as empty.
    r.Bez2 = QStringLiteral("  ");
    r.Gesamt = gesamt;
    r.K_L_a = true;
    F::FillWage(z, 3, r, 1);
    EXPECT_EQ(z.Einheit, QStringLiteral("Min."));
    EXPECT_EQ(z.Text, QStringLiteral("Monteur")) << "an empty second line adds no line break";
    EXPECT_TRUE(z.Ohne_Kalk);
    for (int l = 1; l <= 3; ++l) EXPECT_DOUBLE_EQ(z.Menge[l], 60);
    EXPECT_DOUBLE_EQ(z.EP, gesamt);
    // Compared with a tolerance, because going through minutes may leave a rounding remainder.
    EXPECT_NEAR(z.GesPreis, gesamt, 1e-9);
  }
}

// The wage per unit goes into the total but not into EP: the price 10 stays as EP, and GesPreis is
// 10 + 2 = 12.
TEST(KalkStklFill, MaterialWithWagePerUnit) {
  TStkZeile z;
  TStklMaterialRec r;
  // 17 characters, of which the line keeps the first 15; the unit is likewise cut from six to
  // five.
  r.M_Konto = QStringLiteral("ABCDEFGHIJKLMNOPQ");
  r.Bezeichn = QStringLiteral("Rohr");
  r.Bez2 = QStringLiteral("DN 20");
  r.Einheit = QStringLiteral("Meter1");
  r.Preis = 10;
  r.PreisZeit = 2;
  r.Zeit = 4;
  r.LiefNr = QStringLiteral("70001");
  r.Bestell_Nr = QStringLiteral("B-1");
  F::FillMaterial(z, u'M', 99, r, 1);
  EXPECT_EQ(z.Konto, QStringLiteral("ABCDEFGHIJKLMNO"));
  EXPECT_EQ(z.Text, QStringLiteral("Rohr\r\nDN 20"));
  EXPECT_EQ(z.Einheit, QStringLiteral("Meter"));
  EXPECT_DOUBLE_EQ(z.EP, 10);
  EXPECT_DOUBLE_EQ(z.GesPreis, 12);
  EXPECT_EQ(z.Ref_Nr, QStringLiteral("B-1"));
  for (int l = 1; l <= 3; ++l) {
    EXPECT_EQ(z.Lief[l], QStringLiteral("70001"));
    EXPECT_DOUBLE_EQ(z.Zeit[l], 4);
  }
}

// Covers the three outcomes of filling a service: the wage worked out from time and hourly rate,
// the wage taken from the record, and the refusal when the service is the position itself.
TEST(KalkStklFill, ServiceFillAndOwnServiceRefused) {
  TStklServiceRec r;
  r.L_Konto = QStringLiteral("S100");
  r.Bezeichn = QStringLiteral("Heizkörper montieren");
  r.Zeit1 = 30;
  r.Netto[1] = 20;
  r.Netto[2] = 5;
  // As a double, 1.005 lies slightly below its decimal value, so plain rounding would give 1.00;
  // the fill has to arrive at 1.01.
  r.Netto[4] = 1.005;
  r.Netto[9] = 7;
  r.Tab_Art = QStringLiteral("AB");
  TStklServiceContext c;
  c.StdLohn[1] = c.StdLohn[2] = c.StdLohn[3] = 50;
  // GemKosten is a percentage of the hourly wage, 10 % of 50 being 5; GemKostenDM is a fixed
  // amount added per hour.
  c.GemKosten = 10;
  c.GemKostenDM = 5;

  TStkZeile z;
  QString msg;
  ASSERT_TRUE(F::FillService(z, 4, r, c, 1, &msg));
  // (50 + 5 + 5) / 60 * 30 = 30 of wage per unit.
  EXPECT_DOUBLE_EQ(z.Preis[1][2], 30);
  EXPECT_DOUBLE_EQ(z.Preis[4][1], 1.01);
  // Wage 30, material 5 and device 1.01 together.
  EXPECT_DOUBLE_EQ(z.EP, 36.01);
  // Only the first character of "AB" is kept.
  EXPECT_EQ(z.Akkord_T_Art, QStringLiteral("A"));
  EXPECT_DOUBLE_EQ(z.AkkordPreis, 7);

  // With this switch the wage is the record's own Netto[1] of 20, and time and hourly rate play no
  // part.
  c.StlPreisInPos = true;
  ASSERT_TRUE(F::FillService(z, 4, r, c, 1, &msg));
  EXPECT_DOUBLE_EQ(z.Preis[1][3], 20);

  c.PosKonto = QStringLiteral("S100");
  EXPECT_FALSE(F::FillService(z, 4, r, c, 1, &msg));
  EXPECT_EQ(msg, QStringLiteral("Projektposition gleich Leistung!\rZuweisung nicht möglich!"));
  // The refusal also clears the line, which still held the values of the fill before.
  EXPECT_TRUE(z.IsEmpty());
}

// ---- editing ----

TEST(KalkStklFill, EditPriceByKind) {
  TStkZeile wage;
  wage.Art1 = QStringLiteral("L");
  wage.Menge[1] = 60;
  wage.Preis[1][1] = 45;
  wage.Fakt[1] = 1;
  // For a wage line the quantity counts as minutes: 60 / 60 * 45 * 1 = 45.
  F::DoneEdit(wage, F::cMenge, 1, {}, 0);
  EXPECT_DOUBLE_EQ(wage.EP, 45);
  EXPECT_DOUBLE_EQ(wage.GesPreis, 45);

  TStkZeile mat = MaterialLine(2, 1.20, 3.30, 1.5);
  // EP is wage plus material, 1.20 + 3.30 = 4.50; the total is 2 * 4.50 * 1.5 = 13.50.
  F::DoneEdit(mat, F::cFaktor, 1, {}, 0);
  EXPECT_DOUBLE_EQ(mat.EP, 4.50);
  EXPECT_DOUBLE_EQ(mat.GesPreis, 13.50);
}

// DoneEdit runs after the new value is already in the line; it copies that value from the edited
// level to the others when the switches ask for it.
TEST(KalkStklFill, EditCopiesToLevelsBySwitch) {
  TKalkStklSwitches on;
  on.StkMenge = on.StkFakMat = true;
  TStkZeile z = MaterialLine(1, 0, 2, 1, 5);
  // Only level 2 gets new values, so finding 4, 2 and 9 on levels 1 and 3 proves the copy.
  z.Menge[2] = 4;
  z.Fakt[2] = 2;
  z.Preis[2][2] = 9;
  F::DoneEdit(z, F::cMenge, 2, on, 0);
  F::DoneEdit(z, F::cFaktor, 2, on, 0);
  F::DoneEdit(z, F::cMaterial, 2, on, 0);
  for (int l = 1; l <= 3; ++l) {
    EXPECT_DOUBLE_EQ(z.Menge[l], 4);
    EXPECT_DOUBLE_EQ(z.Fakt[l], 2);
    EXPECT_DOUBLE_EQ(z.Preis[2][l], 9);
  }
  TStkZeile off = MaterialLine(1, 0, 2, 1);
  off.Menge[2] = 4;
  F::DoneEdit(off, F::cMenge, 2, {}, 0);
  // Without switches the 4 stays on level 2, and level 1 keeps its 1.
  EXPECT_DOUBLE_EQ(off.Menge[1], 1);
  // The levels an edit on level 2 touches: all three with the switches on, otherwise level 2
  // alone.
  EXPECT_EQ(F::EditLevels(on, 2), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(F::EditLevels({}, 2), (std::vector<int>{2}));
}

TEST(KalkStklFill, WageZeroRefusedWithTime) {
  TKalkStklSwitches s;
  s.StkFakMat = s.StlPreisInPos = true;
  TStkZeile z = MaterialLine(1, 0, 3, 1, 10);  // the user typed 0 over 1.20
  QString msg;
  // The line already holds the 0, so the former wage of 1.20 has to be passed in. It is put back
  // on every level, not just on the edited one.
  F::DoneEdit(z, F::cLohn, 1, s, 1.20, &msg);
  EXPECT_EQ(msg, QStringLiteral("Der Lohn kann nicht auf \"0\" gesetzt werden, da Zeit vorhanden ist!"));
  for (int l = 1; l <= 3; ++l) EXPECT_DOUBLE_EQ(z.Preis[1][l], 1.20);
}

// Each price column belongs to certain kinds. A wage can be typed into a wage line at any time,
// but into material and service lines only if they have a time; those two are refused with a
// message, the other cells silently.
TEST(KalkStklFill, EditableCells) {
  struct Case {
    const char* kind;
    double zeit;
    int column;
    bool editable;
    bool message;
  } cases[] = {
      {"M", 0, F::cLohn, false, true},  {"M", 5, F::cLohn, true, false},  {"S", 0, F::cLohn, false, true},
      {"L", 0, F::cLohn, true, false},  {"G", 0, F::cLohn, false, false}, {"M", 0, F::cMaterial, true, false},
      {"F", 0, F::cMaterial, false, false}, {"F", 0, F::cFremd, true, false}, {"G", 0, F::cGeraete, true, false},
      {"X", 0, F::cSonstiges, true, false}, {"M", 0, F::cSonstiges, false, false}, {"", 0, F::cMenge, true, false},
      {"M", 0, F::cEP, false, false},   {"M", 0, F::cKZ, false, false},   {"M", 0, F::cBestellNr, true, false},
      {"F", 0, F::cBestellNr, false, false},
  };
  for (const Case& c : cases) {
    TStkZeile z = MaterialLine(1, 0, 0, 1, c.zeit);
    z.Art1 = QString::fromLatin1(c.kind);
    // Without a number the order number cell depends on the kind alone: M may edit it, F may not.
    z.Konto.clear();
    QString msg;
    EXPECT_EQ(F::CanEdit(z, c.column, 1, &msg), c.editable) << c.kind << " " << c.column;
    EXPECT_EQ(!msg.isEmpty(), c.message) << c.kind << " " << c.column;
    if (c.message) {
      EXPECT_EQ(msg, QStringLiteral("Lohneingabe bei fehlender Zeit nicht möglich."));
    }
  }
  TStkZeile cat = MaterialLine(1, 0, 0, 1);
  EXPECT_FALSE(F::CanEdit(cat, F::cBestellNr, 1)) << "a catalogue number keeps its order number";
  // A number in the form given to manual lines opens the order number for editing again.
  cat.Konto = QStringLiteral("M_261216101010");
  EXPECT_TRUE(F::CanEdit(cat, F::cBestellNr, 1));
}

// The hint is a fixed head, a part that depends on the column, and a fixed tail. The part for EP
// is left out on a device line.
TEST(KalkStklFill, HintAndUnits) {
  const QString head = QStringLiteral(
      "ESC = Ende Eingabe + Kalk.-Faktoren ändern\rStrg+linke Maustaste = KontoNr. in Zwischenablage\r");
  const QString tail = QStringLiteral("|ESC=Ende Eingabe + Kalk.-Faktoren ändern");
  TStkZeile m = MaterialLine(1, 0, 0, 1);
  TStkZeile g = m;
  g.Art1 = QStringLiteral("G");
  EXPECT_EQ(F::Hint(F::cKZ, m), head + QStringLiteral("F5 = Manuelle Mat.-Position an dieser Stelle einfügen") + tail);
  EXPECT_EQ(F::Hint(F::cEinheit, m), head + QStringLiteral("Einheiten = rechte Maustaste") + tail);
  EXPECT_EQ(F::Hint(F::cEP, m), head + QStringLiteral("F2 = Neue Zuweisung\rF3 = Lieferantenpreise!") + tail);
  EXPECT_EQ(F::Hint(F::cEP, g), head + tail);
  QStringList units;
  // Ten units from Einh1X to Einh10X. Digit 0 means the tenth, and its first five characters read
  // Einh1 just like the first unit's; -1 gives no unit.
  for (int i = 1; i <= 10; ++i) units << QStringLiteral("Einh%1X").arg(i);
  EXPECT_EQ(F::UnitForDigit(0, units), QStringLiteral("Einh1")) << "tenth unit cut to five";
  EXPECT_EQ(F::UnitForDigit(3, units), QStringLiteral("Einh3"));
  EXPECT_TRUE(F::UnitForDigit(-1, units).isEmpty());
}

// ---- the manual line ----

TEST(KalkStklFill, ManualLine) {
  TKalkStueckliste stk;
  const QDateTime t0(QDate(2026, 12, 16), QTime(10, 11, 12));
  QString msg;
  EXPECT_FALSE(F::InsertManualLine(stk, 1, F::cMenge, t0, &msg)) << "only in the KZ column";
  EXPECT_TRUE(stk.Zeile(1).IsEmpty());

  stk.Zeile(2) = MaterialLine(1, 0, 1, 1);
  ASSERT_TRUE(F::InsertManualLine(stk, 1, F::cKZ, t0, &msg));
  EXPECT_EQ(stk.Zeile(1).Konto, QStringLiteral("M_261216101112"));
  EXPECT_EQ(stk.Zeile(1).Text, QStringLiteral("(Manuelle Materialposition)"));
  EXPECT_EQ(stk.Zeile(2).Konto, QStringLiteral("4711")) << "an empty line is filled without moving lines";

  // Row 1 is in use now, so the lines from there on move down by one and 4711 goes from row 2 to
  // row 3. The later second gives the new line a number of its own.
  ASSERT_TRUE(F::InsertManualLine(stk, 1, F::cKZ, t0.addSecs(1), &msg));
  EXPECT_EQ(stk.Zeile(1).Konto, QStringLiteral("M_261216101113"));
  EXPECT_EQ(stk.Zeile(2).Konto, QStringLiteral("M_261216101112"));
  EXPECT_EQ(stk.Zeile(3).Konto, QStringLiteral("4711"));

  // With all 199 rows in use, moving down would push the last line out, so the insert is refused
  // with a message.
  for (int i = 1; i <= 199; ++i) stk.Zeile(i) = MaterialLine(1, 0, 1, 1);
  EXPECT_FALSE(F::InsertManualLine(stk, 5, F::cKZ, t0, &msg)) << "a full list drops no line";
  EXPECT_FALSE(msg.isEmpty());
  EXPECT_EQ(stk.Zeile(199).Konto, QStringLiteral("4711"));
}

// ---- DiGiS ----

QByteArray UgsLine(const char* kind, const QByteArray& number, const QByteArray& qty) {
  QByteArray l = QByteArray(kind).leftJustified(6, ' ');
  l += number.leftJustified(15, ' ');
  l += "  ";
  l += qty;
  return "  " + l + "\r\n";
}

// The quantity is in thousandths, so 00002500 is 2.5. Digits that cannot be read give 0 but the
// line remains an article; another kind or an empty line is none.
TEST(KalkStklFill, UgsLines) {
  struct Case {
    QByteArray raw;
    bool article;
    const char* number;
    double menge;
  } cases[] = {
      {UgsLine("A", "4711", "00002500"), true, "4711", 2.5},
      {UgsLine("A", "4711", "00000000"), true, "4711", 0},
      {UgsLine("A", "12-34", "0000x000"), true, "12-34", 0},
      {UgsLine("B", "4711", "00001000"), false, "", 0},
      {QByteArray(), false, "", 0},
  };
  for (const Case& c : cases) {
    const TUgsLine u = F::ParseUgsLine(c.raw);
    EXPECT_EQ(u.Article, c.article) << c.raw.constData();
    EXPECT_EQ(u.Number, QString::fromLatin1(c.number));
    EXPECT_DOUBLE_EQ(u.Menge, c.menge);
  }
  // Code page 437: 0x84 is a-umlaut.
  EXPECT_EQ(F::ParseUgsLine(UgsLine("A", "R\x84" "d", "00001000")).Number, QStringLiteral("Räd"));
  // The prefix goes in front of the number to form the catalogue key; a null character adds
  // nothing.
  EXPECT_EQ(F::UgsKey(u'K', QStringLiteral("4711")), QStringLiteral("K4711"));
  EXPECT_EQ(F::UgsKey(QChar(), QStringLiteral("4711")), QStringLiteral("4711"));
}

// Replaces the material file with a map in memory, so the import can be tested through its lookup
// callback alone.
class KalkStklImport : public ::testing::Test {
 protected:
  void SetUp() override {
    TStklMaterialRec r;
    r.M_Konto = QStringLiteral("K4711");
    r.Preis = 10;
    Catalogue[r.M_Konto] = r;
    r.M_Konto = QStringLiteral("K0815");
    r.Preis = 4;
    Catalogue[r.M_Konto] = r;
    // An unknown key returns false and leaves rec and pos untouched. Positions are 100 plus the
    // place in key order, which puts K0815 at 100 and K4711 at 101.
    Lookup = [this](const QString& key, TStklMaterialRec& rec, int32_t& pos) {
      auto it = Catalogue.find(key);
      if (it == Catalogue.end()) return false;
      rec = it->second;
      pos = 100 + int(std::distance(Catalogue.begin(), it));
      return true;
    };
  }
  std::map<QString, TStklMaterialRec> Catalogue;
  F::TMaterialLookup Lookup;
  TKalkStueckliste Stk;
};

// 4711 takes row 2, the kind B is skipped, and 0815 then takes row 2 again in its place. The
// unknown 9999 is inserted at row 3 and pushes "below" to row 4. Taken is 2 because it counts both
// articles found, even though one line replaced the other.
TEST_F(KalkStklImport, FirstIntoActiveRowNextBelow) {
  Stk.Zeile(2) = MaterialLine(1, 0, 1, 1);
  Stk.Zeile(3) = MaterialLine(1, 0, 1, 1);
  Stk.Zeile(3).Konto = QStringLiteral("below");
  const std::vector<QByteArray> lines = {UgsLine("A", "4711", "00002500"), UgsLine("B", "x", ""),
                                         UgsLine("A", "0815", "00001000"), UgsLine("A", "9999", "00001000")};
  const TStklAddResult res = F::ImportUgs(Stk, 2, lines, u'K', Lookup, 1);
  EXPECT_EQ(Stk.Zeile(2).Konto, QStringLiteral("K0815")) << "a skipped kind lets the next article take the row again";
  EXPECT_DOUBLE_EQ(Stk.Zeile(2).Menge[3], 1);
  EXPECT_FALSE(Stk.Zeile(3).InUse()) << "unknown article leaves a line without kind";
  EXPECT_EQ(Stk.Zeile(3).Text, QStringLiteral("!!!Artikel nicht gefunden:K9999"));
  EXPECT_EQ(Stk.Zeile(4).Konto, QStringLiteral("below"));
  EXPECT_EQ(res.Taken, 2);
  EXPECT_EQ(res.NotTaken, 0);
}

// The quantity from the file is written to all three levels, and a 0 stays 0. The total of the
// first line is 2.5 * 10 = 25.
TEST_F(KalkStklImport, QuantityOnThreeLevels) {
  const TStklAddResult res = F::ImportUgs(Stk, 1, {UgsLine("A", "4711", "00002500"), UgsLine("A", "0815", "00000000")},
                                          u'K', Lookup, 2);
  for (int l = 1; l <= 3; ++l) {
    EXPECT_DOUBLE_EQ(Stk.Zeile(1).Menge[l], 2.5);
    EXPECT_DOUBLE_EQ(Stk.Zeile(2).Menge[l], 0);
  }
  EXPECT_DOUBLE_EQ(Stk.Zeile(1).GesPreis, 25);
  EXPECT_EQ(res.LastRow, 2);
}

// The first article replaces row 198 and the second takes the free row 199. The other two find no
// row and are counted in the message.
TEST_F(KalkStklImport, FullListStopsAndReports) {
  for (int i = 1; i <= 198; ++i) Stk.Zeile(i) = MaterialLine(1, 0, 1, 1);
  const std::vector<QByteArray> lines(4, UgsLine("A", "4711", "00001000"));
  const TStklAddResult res = F::ImportUgs(Stk, 198, lines, u'K', Lookup, 1);
  EXPECT_EQ(res.Taken, 2);
  EXPECT_EQ(res.NotTaken, 2);
  EXPECT_EQ(res.Message,
            QStringLiteral("Die Stückliste ist voll (199 Zeilen).\r\n2 Zeilen wurden nicht übernommen."));
  EXPECT_EQ(Stk.Zeile(199).Konto, QStringLiteral("K4711"));
}

// ---- resolving ----

TEST(KalkStklFill, ResolveServiceIntoItsLines) {
  TKalkStueckliste stk;
  TStkZeile s;
  s.Art1 = QStringLiteral("S");
  s.Selbst = 9;
  // Quantities are multiplied by the service's 3: 2 becomes 6 and 0.5 becomes 1.5.
  for (int l = 1; l <= 3; ++l) s.Menge[l] = 3;
  stk.Zeile(2) = s;
  stk.Zeile(3) = MaterialLine(1, 0, 1, 1);
  stk.Zeile(3).Konto = QStringLiteral("next");
  std::vector<TStkZeile> sub(2);
  sub[0].Art1 = QStringLiteral("M");
  // Only level 1 of the stored lines is filled, so the values checked on levels 2 and 3 must come
  // from it.
  sub[0].Menge[1] = 2;
  sub[0].Fakt[1] = 1;
  sub[0].Preis[2][1] = 4;
  sub[1].Art1 = QStringLiteral("L");
  sub[1].Menge[1] = 0.5;
  sub[1].Fakt[1] = 1;
  std::vector<std::pair<QChar, int>> calls;
  const TStklAddResult res =
      F::Resolve(stk, 2, sub, 1, [&](QChar sign, int level) { calls.emplace_back(sign, level); });
  for (int l = 1; l <= 3; ++l) {
    EXPECT_DOUBLE_EQ(stk.Zeile(2).Menge[l], 6);
    EXPECT_DOUBLE_EQ(stk.Zeile(3).Menge[l], 1.5);
    EXPECT_DOUBLE_EQ(stk.Zeile(2).Preis[2][l], 4);
  }
  // Quantity 6 times material price 4 with factor 1.
  EXPECT_DOUBLE_EQ(stk.Zeile(2).GesPreis, 24);
  EXPECT_EQ(stk.Zeile(4).Konto, QStringLiteral("next"));
  EXPECT_EQ(res.Taken, 2);
  const std::vector<std::pair<QChar, int>> expected = {{u'-', 1}, {u'-', 2}, {u'-', 3}, {u'+', 1}, {u'+', 2}, {u'+', 3}};
  EXPECT_EQ(calls, expected) << "the share goes out before and back after";

  calls.clear();
  // Row 3 now holds the wage line from the first call. It is refused before the share callback is
  // reached.
  EXPECT_EQ(F::Resolve(stk, 3, sub, 1, [&](QChar sign, int level) { calls.emplace_back(sign, level); }).Taken, 0)
      << "only a service line is resolved";
  EXPECT_TRUE(calls.empty());
}

// ---- copying ----

TEST(KalkStklFill, CountAndAppendAcrossGaps) {
  TKalkStueckliste stk;
  EXPECT_EQ(F::CountLines(stk), 0);
  stk.Zeile(1) = MaterialLine(1, 0, 1, 1);
  stk.Zeile(5) = MaterialLine(1, 0, 1, 1);
  EXPECT_EQ(F::CountLines(stk), 5);
  std::vector<TStkZeile> src(3, MaterialLine(2, 0, 1, 1));
  src[1] = TStkZeile();  // an empty source line is not copied
  const TStklAddResult res = F::AppendLines(stk, F::CountLines(stk), src);
  EXPECT_EQ(res.Taken, 2);
  EXPECT_DOUBLE_EQ(stk.Zeile(6).Menge[1], 2);
  EXPECT_DOUBLE_EQ(stk.Zeile(7).Menge[1], 2);
  EXPECT_TRUE(stk.Zeile(2).IsEmpty()) << "gaps stay";

  // The start row is passed in, so behind 198 there is room for one line only, no matter that the
  // rows between are empty.
  const TStklAddResult full = F::AppendLines(stk, 198, std::vector<TStkZeile>(3, MaterialLine(1, 0, 1, 1)));
  EXPECT_EQ(full.Taken, 1);
  EXPECT_EQ(full.NotTaken, 2);
  EXPECT_FALSE(full.Message.isEmpty());
}

// ---- the model ----

TEST(KalkStklModel, ColumnsRowsAndEdit) {
  TKalkStueckliste stk;
  stk.Zeile(1) = MaterialLine(2, 1.20, 3.30, 1.5, 10);
  TKalkStklModel m(&stk);
  EXPECT_EQ(m.rowCount(), 199);
  EXPECT_EQ(m.columnCount(), 14);
  EXPECT_EQ(m.headerData(11, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Geräte"));
  EXPECT_EQ(TKalkStklModel::ColumnWidth(3), 250);
  EXPECT_FALSE(m.data(m.index(199, 1), Qt::DisplayRole).isValid()) << "nothing beyond row 199";
  EXPECT_TRUE(m.data(m.index(5, 1), Qt::DisplayRole).toString().isEmpty());

  TKalkStklSwitches s;
  s.StkMenge = true;
  m.SetSwitches(s);
  std::vector<std::pair<QChar, int>> calls;
  m.OnShare = [&](QChar sign, int level) { calls.emplace_back(sign, level); };
  // The text is read with the German decimal comma: "4,000" is 4, not 4000.
  ASSERT_TRUE(m.setData(m.index(0, F::cMenge), QStringLiteral("4,000"), Qt::EditRole));
  for (int l = 1; l <= 3; ++l) EXPECT_DOUBLE_EQ(stk.Zeile(1).Menge[l], 4);
  // One call with minus and one with plus for each of the three levels the switch makes the edit
  // touch.
  EXPECT_EQ(calls.size(), 6u);
  EXPECT_EQ(m.data(m.index(0, F::cEP), Qt::DisplayRole).toString(), QStringLiteral("4,50"));
  // Quantity 4 times EP 4.50 times factor 1.5.
  EXPECT_EQ(m.data(m.index(0, F::cGesPreis), Qt::DisplayRole).toString(), QStringLiteral("27,00"));
  EXPECT_TRUE(stk.FStkGeaendert);

  EXPECT_FALSE(m.flags(m.index(0, F::cEP)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m.setData(m.index(0, F::cEP), 3.0, Qt::EditRole));

  // Wage on a material line without time: refused with the message, nothing changed.
  stk.Zeile(2) = MaterialLine(1, 1, 1, 1, 0);
  QString msg;
  m.OnMessage = [&](const QString& t) { msg = t; };
  // Drops the six calls of the accepted edit, so that the check below sees only what the refused
  // one does.
  calls.clear();
  EXPECT_FALSE(m.setData(m.index(1, F::cLohn), 5.0, Qt::EditRole));
  EXPECT_EQ(msg, QStringLiteral("Lohneingabe bei fehlender Zeit nicht möglich."));
  EXPECT_DOUBLE_EQ(stk.Zeile(2).Preis[1][1], 1);
  EXPECT_TRUE(calls.empty());

  // Wage 0 with StkFakMat and StlPreisInPos: the remembered wage on all levels.
  s.StkFakMat = s.StlPreisInPos = true;
  m.SetSwitches(s);
  // Has to come before the edit, because setData overwrites the wage that is to be restored.
  m.RememberWage(1);
  // The edit counts as carried out although the 0 is replaced: the line has a time of 10, so the
  // remembered 1.20 returns on all levels.
  ASSERT_TRUE(m.setData(m.index(0, F::cLohn), 0.0, Qt::EditRole));
  EXPECT_EQ(msg, QStringLiteral("Der Lohn kann nicht auf \"0\" gesetzt werden, da Zeit vorhanden ist!"));
  for (int l = 1; l <= 3; ++l) EXPECT_DOUBLE_EQ(stk.Zeile(1).Preis[1][l], 1.20);

  // Quantity could be edited a moment ago; the inactive mode alone takes the flag away.
  m.SetInactive(true);
  EXPECT_FALSE(m.flags(m.index(0, F::cMenge)) & Qt::ItemIsEditable) << "calculation-only mode";
}

// Deleting takes two requests for the same row. The first returns false and only arms it, which
// the model shows in red; the second returns true, empties the line and ends the marking.
TEST(KalkStklModel, ArmedRowIsRed) {
  TKalkStueckliste stk;
  stk.Zeile(3) = MaterialLine(1, 0, 1, 1);
  TKalkStklModel m(&stk);
  EXPECT_FALSE(stk.DeleteRequest(3));
  EXPECT_EQ(m.data(m.index(2, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
  EXPECT_TRUE(stk.DeleteRequest(3));
  EXPECT_FALSE(stk.Zeile(3).InUse());
  EXPECT_FALSE(m.data(m.index(2, 0), Qt::BackgroundRole).isValid());
}

// ---- reading catalogue records ----

class KalkStklRecords : public ::testing::Test {
 protected:
  // The order matters: the dictionary files must exist before the table can be created from them,
  // and the data file must be created before it is opened.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    auto part = servalo::dictionary::MaterialTables();
    std::vector<const servalo::dictionary::TTableDef*> tables(part.begin(), part.end());
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    Art = std::make_unique<TVAccess>();
    Art->SetRefreshLocations(false);
    Art->SetRequireOpen(true);
    Art->SetDdfPath(Dir.path() + QLatin1Char('/'));
    Art->SetTableName(QStringLiteral("MAT_Table"));
    Art->SetLocation(Dir.path() + QStringLiteral("/KZ_MAT_1.DAT"));
    Art->SetFirstRecordId(servalo::dictionary::FindTableDefinition("MAT_Table")->FirstRecordId);
    ASSERT_EQ(Art->Create(0), B_NO_ERROR) << Art->ErrorText().toStdString();
    ASSERT_EQ(Art->Open(), B_NO_ERROR);
  }
  void AddMaterial(const char* konto, const char* zeit) {
    // Empties the buffer so that no field of the previous material ends up in the new record.
    Art->ClearBuffer();
    ASSERT_TRUE(Art->SetFieldValue(QStringLiteral("M_Konto"), QString::fromLatin1(konto)));
    ASSERT_TRUE(Art->SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Kugelhahn")));
    ASSERT_TRUE(Art->SetFieldValue(QStringLiteral("Zeit"), QString::fromLatin1(zeit)));
    ASSERT_TRUE(Art->SetFieldValue(QStringLiteral("Preiszeit"), QStringLiteral("2.5")));
    Art->SetIndexNumber(0);
    ASSERT_EQ(Art->Insert(), B_NO_ERROR);
  }
  QTemporaryDir Dir;
  // Declared after Dir and therefore destroyed first, so the access is gone before the temporary
  // folder is removed.
  std::unique_ptr<TVAccess> Art;
};

// Goes the way an assignment does: find the position by key, read the record there, then turn the
// buffer into a material record. An unknown key is reported by the return value.
TEST_F(KalkStklRecords, FindReadAndDeletedMeanwhile) {
  AddMaterial("K4711", "3");
  AddMaterial("K0815", "1");
  int32_t pos = 0;
  EXPECT_FALSE(TKalkStklRecords::FindMaterial(*Art, QStringLiteral("K9999"), pos));
  ASSERT_TRUE(TKalkStklRecords::FindMaterial(*Art, QStringLiteral("K4711"), pos));
  ASSERT_TRUE(TKalkStklRecords::ReadAt(*Art, pos));
  const TStklMaterialRec r = TKalkStklRecords::Material(*Art, 10);
  EXPECT_EQ(r.M_Konto, QStringLiteral("K4711"));
  EXPECT_EQ(r.Bezeichn, QStringLiteral("Kugelhahn"));
  EXPECT_DOUBLE_EQ(r.Zeit, 3);
  EXPECT_DOUBLE_EQ(r.PreisZeit, 2.5);

  // The record goes before the line is filled: the read fails and the caller keeps the line.
  ASSERT_EQ(Art->Delete(), B_NO_ERROR);
  EXPECT_FALSE(TKalkStklRecords::ReadAt(*Art, pos));
  // Position 0 stands for no record and fails as well.
  EXPECT_FALSE(TKalkStklRecords::ReadAt(*Art, 0));
}

}  // namespace
