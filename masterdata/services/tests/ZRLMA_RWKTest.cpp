// The bill of materials of a service on real files: the roll-up into the cost values, the manual
// rests, filling rows from master records, reading and writing the lines and the grid's row
// operations. Company wage 40.00 per hour, 10 % direct overheads, 2.00 general overheads.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "LockHolderProcess.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRLMA_RWK.h"

using namespace servalo::dictionary;

namespace {

// The value takes the way through the field's text, so it carries no more digits than that text.
// Callers compare fractional amounts with a tolerance.
double Num(const TVAccess& a, const char* field) {
  double v = 0;
  TVAFieldCodec::ParseNumber(a.FieldValue(QString::fromLatin1(field)), v);
  return v;
}

// Prices, times and flags keep the defaults of TLmaRow, and tests set the ones they need. Konto is
// the same K in each row, so a test that follows rows through moves has to give them a Konto of
// its own.
TLmaRow Line(const char* kind, double quantity, double factor = 1) {
  TLmaRow r;
  r.ST_Art = QString::fromLatin1(kind);
  r.Konto = QStringLiteral("K");
  r.Menge1 = quantity;
  r.Fakt1 = factor;
  return r;
}

// gtest builds a new fixture for each test, so each one starts with its own directory, empty files
// and an empty list in FBom. FLei serves as the buffer of the service being edited, FLma as the
// file of its lines.
class Bom : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here or at the dictionary files ends SetUp, and gtest then skips the test
    // body, so no test runs on controls that were not opened.
    ASSERT_TRUE(FDir.isValid());
    std::vector<const TTableDef*> tables;
    for (auto part : {ServiceTables(), SearchTables(), MaterialTables()})
      tables.insert(tables.end(), part.begin(), part.end());
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), tables, &error)) << error;
    FLei = Open("LEI_Table", "KZ_LEI_1.DAT");
    FLma = Open("LMA_Table", "KZ_LMA_1.DAT");
    // These rates give the cost of time in the tests: 90 minutes are 60.00 of wage, plus 10 % =
    // 6.00, plus 2.00 for each hour = 3.00, together 69.00.
    FBom.SetLohnKalkulation(40, 10, 2);
    // Messages are collected instead of shown, and each is answered with 1, so a test can compare
    // the texts and does not wait for a user.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return 1;
    });
  }
  // The hook holds a pointer to this fixture, so it has to go before the fixture is destroyed.
  void TearDown() override { Messages::SetHook({}); }

  // The first call for a file creates it, later calls open the same file through a further control
  // with its own buffer and position. Tests use this to have two controls on one file. The checks
  // are EXPECT, since a function that returns a value cannot use ASSERT.
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(FDir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(FDir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    if (a->Open() != 0) {
      a->SetPageSize(4096);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0) << a->ErrorText().toStdString();
    }
    return a;
  }
  // Puts the service number into the buffer of FLei and stores no record. Reading and writing the
  // lines takes the owner from this buffer, so the call has to come before them and again after
  // anything that clears FLei.
  void Service(const QString& number) {
    FLei->ClearBuffer();
    FLei->SetFieldValue(QStringLiteral("L_Konto"), number);
  }
  // Stores n lines under the service, numbered from 1, each a material line of price i.
  void StoreLines(const QString& owner, int n) {
    for (int i = 1; i <= n; ++i) {
      FLma->ClearBuffer();
      FLma->SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
      FLma->SetFieldValue(QStringLiteral("Pos_konto"), owner);
      FLma->SetFieldValue(QStringLiteral("Naechst"), QString::number(i));
      FLma->SetFieldValue(QStringLiteral("ST_Art"), QStringLiteral("M"));
      FLma->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("M%1").arg(i));
      FLma->SetFieldValue(QStringLiteral("Menge1"), QStringLiteral("1"));
      FLma->SetFieldValue(QStringLiteral("Fakt1"), QStringLiteral("1"));
      FLma->SetFieldValue(QStringLiteral("Preis2_1"), QString::number(i));
      // A failed ASSERT leaves this helper but not the calling test, which goes on with fewer
      // lines.
      ASSERT_EQ(FLma->Insert(), 0);
    }
  }
  // (Naechst, Konto) of every stored line of the owner, in key order.
  std::vector<std::pair<int, QString>> Stored(const QString& owner) {
    std::vector<std::pair<int, QString>> out;
    // Walks the whole file on index 0 and picks out the owner's lines, so the result does not
    // depend on the range reading that is under test. The walk replaces the buffer and the
    // position of FLma.
    FLma->SetIndexNumber(0);
    for (int s = FLma->GetFirst(); s == 0; s = FLma->GetNext())
      if (FLma->FieldValue(QStringLiteral("Pos_konto")).trimmed() == owner)
        out.emplace_back(FLma->FieldValue(QStringLiteral("Naechst")).toInt(),
                         FLma->FieldValue(QStringLiteral("Konto")).trimmed());
    return out;
  }
  // Inserts the record and returns its record position.
  int32_t Put(TVAccess& a, const std::vector<std::pair<const char*, QString>>& fields) {
    a.ClearBuffer();
    for (const auto& f : fields) a.SetFieldValue(QString::fromLatin1(f.first), f.second);
    EXPECT_EQ(a.Insert(), 0);
    // After the insert the buffer still holds the record's key values, so GetEqual on index 0
    // finds the record again and makes it the current one for Position. The key therefore has to
    // be unique in the file.
    a.SetIndexNumber(0);
    EXPECT_EQ(a.GetEqual(), 0);
    return a.Position();
  }

  // Members are destroyed in reverse order: the controls close their files before FDir removes the
  // directory.
  QTemporaryDir FDir;
  std::unique_ptr<TVAccess> FLei, FLma;
  TZRLMA_RWK FBom;
  QStringList FMessages;
};

}  // namespace

// KalkParts adds up the rows by kind into five net values and a time. Each case isolates one rule,
// and the expected figures follow from the rates given in SetUp.
TEST_F(Bom, RollUpRoundsEachLineAndCostsWageAndTime) {
  struct Case {
    const char* What;
    std::vector<TLmaRow> Rows;
    std::array<double, 5> Netto;
    double Zeit;
  };
  // For a wage line the quantity is minutes: 90 at 40.00 an hour cost 60.00, or 69.00 with the
  // surcharges. Ohne_Kalk leaves the surcharges out and the result stays at 60.00, while the 90
  // minutes count in both cases.
  TLmaRow wage = Line("L", 90);
  wage.Preis1_1 = 40;
  TLmaRow wageWithout = wage;
  wageWithout.Ohne_Kalk = true;
  // Each line is rounded before it is added: 0.004 becomes 0.00 twice. Adding first would give
  // 0.008 and so 0.01.
  TLmaRow tiny = Line("M", 1);
  tiny.Preis2_1 = 0.004;
  // The row has no price, but its 30 minutes cost 20.00 wage + 2.00 + 1.00 = 23.00, which goes to
  // Netto1 and not to the material value.
  TLmaRow timed = Line("M", 1);
  timed.Zeit1 = 30;
  // 3 x 2 x 1.115 = 6.69. Rounding the price first would give 6 x 1.12 = 6.72, so the product is
  // what gets rounded.
  TLmaRow f = Line("F", 3, 2), g = Line("G", 3, 2), x = Line("X", 3, 2);
  f.Preis3_1 = g.Preis4_1 = x.Preis5_1 = 1.115;
  // A service line passes its prices on to the matching values, each times 2: 20, 2 and 4. Its
  // time counts as 2 x 15 = 30 minutes but adds no wage, as Netto1 stays at 20.
  TLmaRow service = Line("S", 2);
  service.Preis1_1 = 10;
  service.Preis2_1 = 1;
  service.Preis3_1 = 2;
  service.Zeit1 = 15;
  const Case cases[] = {
      {"wage line", {wage}, {69.00, 0, 0, 0, 0}, 90},
      {"wage line without surcharges", {wageWithout}, {60.00, 0, 0, 0, 0}, 90},
      {"two lines of 0.004", {tiny, tiny}, {0, 0, 0, 0, 0}, 0},
      {"material time at the calculation wage", {timed}, {23.00, 0, 0, 0, 0}, 30},
      {"external, device, other", {f, g, x}, {0, 0, 6.69, 6.69, 6.69}, 0},
      {"service line", {service}, {20, 2, 4, 0, 0}, 30},
  };
  for (const Case& c : cases) {
    FBom.Clear();
    // Rows go to 1, 3, 5, so the roll-up has to pass over empty rows and may not stop at the first
    // one.
    for (size_t i = 0; i < c.Rows.size(); ++i) FBom.Row(int(i) * 2 + 1) = c.Rows[i];  // with gaps
    const TLmaSums s = FBom.KalkParts();
    for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(s.Netto[k], c.Netto[k], 1e-9) << c.What << " Netto" << k + 1;
    EXPECT_NEAR(s.Zeit, c.Zeit, 1e-9) << c.What;
    // The first row is enough to decide, since no case mixes wage lines with other kinds. Time on
    // a material line does not count as wage here.
    EXPECT_EQ(s.HasWage, c.Rows[0].ST_Art == QLatin1String("L")) << c.What;
  }
}

// A manual rest is the part of a cost value that the lines do not explain. Kalk_LeiWithOutLMA
// splits it off, Kalk_LeiWithLMA puts the value together again from the lines and the rest.
TEST_F(Bom, ManualRestsSurviveEnteringAndLeavingTheGrid) {
  TLmaRow m = Line("M", 1);
  m.Preis2_1 = 80;
  FBom.Row(1) = m;
  Service(QStringLiteral("L1"));
  // The lines give 80.00, so 20.00 of the 100.00 are the manual rest. Netto2 itself reads 0 in
  // between, and afterwards 80.00 + 20.00 make 100.00 again.
  FLei->SetFieldValue(QStringLiteral("Netto2"), QStringLiteral("100"));
  FBom.Kalk_LeiWithOutLMA(FLei.get());
  EXPECT_EQ(Num(*FLei, "Netto2"), 0);
  FBom.Kalk_LeiWithLMA(FLei.get());
  EXPECT_NEAR(Num(*FLei, "Netto2"), 100.00, 1e-9);
  // The value is built anew from lines and rest. Adding the lines to the present value would make
  // it 180.00 on the second call.
  FBom.Kalk_LeiWithLMA(FLei.get());  // may run any number of times
  EXPECT_NEAR(Num(*FLei, "Netto2"), 100.00, 1e-9);

  // The lines exceed the value here, so the difference would be -80.00. It is not kept as a rest:
  // with it the result would be 0, but the lines' 80.00 is expected.
  FLei->SetFieldValue(QStringLiteral("Netto2"), QStringLiteral("0"));
  FBom.Kalk_LeiWithOutLMA(FLei.get());
  FBom.Kalk_LeiWithLMA(FLei.get());
  EXPECT_NEAR(Num(*FLei, "Netto2"), 80.00, 1e-9);
}

TEST_F(Bom, FillPartsFromMasterRecords) {
  auto lha = Open("LHA_Table", "KZ_LHA_1.DAT");
  auto ger = Open("GER_Table", "KZ_GER_1.DAT");
  Service(QStringLiteral("L1"));

  // Leftovers of a former row that the wage type does not supply. Filling has to replace the whole
  // row, or the old supplier and flag would stay with the new position.
  FBom.Row(1).Lief1 = QStringLiteral("OLD");
  FBom.Row(1).Ohne_Kalk = true;
  FBom.Row(1).Zeit1 = 7;
  const int32_t wageType = Put(*lha, {{"Konto", QStringLiteral("LA1")}, {"Bezeichn", QStringLiteral("Geselle")},
                                      {"Gesamt", QStringLiteral("40")}, {"MwSt", QStringLiteral("0")}});
  Service(QStringLiteral("L1"));
  ASSERT_TRUE(FBom.FillParts(FLei.get(), lha.get(), true, 60, wageType, QLatin1Char('L'), 1));
  const TLmaRow& w = FBom.Row(1);
  EXPECT_EQ(w.Einheit, QStringLiteral("Min."));
  EXPECT_EQ(w.Konto, QStringLiteral("LA1"));
  EXPECT_EQ(w.Bez1.trimmed(), QStringLiteral("Geselle"));
  EXPECT_EQ(w.Menge1, 60);
  // For a wage line the minutes appear both as quantity and as time.
  EXPECT_EQ(w.Zeit1, 60);
  // The master record's MwSt of 0 arrives as 1 in the row.
  EXPECT_EQ(w.Mwst, 1);
  EXPECT_FALSE(w.Ohne_Kalk);  // the former row's values are gone
  EXPECT_TRUE(w.Lief1.isEmpty());
  EXPECT_NEAR(w.GP, 40.0, 1e-9);  // wage x factor for 60 minutes

  const int32_t device = Put(*ger, {{"G_Konto", QStringLiteral("G1")}, {"StdSatz", QStringLiteral("90")}});
  // The switch decides whether the device's rate of 90 an hour is taken per minute, 90 / 60 =
  // 1.50, or as it is. It acts when the row is filled, so row 2 is filled again after the change.
  FBom.SetGeraetMin(true);
  ASSERT_TRUE(FBom.FillParts(FLei.get(), ger.get(), true, 1, device, QLatin1Char('G'), 2));
  EXPECT_NEAR(FBom.Row(2).Preis4_1, 1.50, 1e-9);
  FBom.SetGeraetMin(false);
  ASSERT_TRUE(FBom.FillParts(FLei.get(), ger.get(), true, 1, device, QLatin1Char('G'), 2));
  EXPECT_NEAR(FBom.Row(2).Preis4_1, 90, 1e-9);

  // A second control on the service file: Put clears and repositions the control it is given,
  // which would spoil the service being edited in FLei.
  auto leiSource = Open("LEI_Table", "KZ_LEI_1.DAT");
  const int32_t own = Put(*leiSource, {{"L_Konto", QStringLiteral("L1")}, {"Netto1", QStringLiteral("5")}});
  Service(QStringLiteral("L1"));
  // The source record carries the same number L1 as the service in FLei. A service that contained
  // itself could not be rolled up, so the row is refused with a message and stays empty.
  EXPECT_FALSE(FBom.FillParts(FLei.get(), leiSource.get(), true, 1, own, QLatin1Char('S'), 3));
  // The list holds this one text, which also shows that the fills before it raised no message.
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Zuweisung der eigenen Leistung nicht möglich!!!")});
  EXPECT_TRUE(FBom.Row(3).IsEmpty());
  // An unknown kind and a row number of 0 are refused as well; rows count from 1.
  EXPECT_FALSE(FBom.FillParts(FLei.get(), lha.get(), true, 1, wageType, QLatin1Char('Q'), 3));
  EXPECT_FALSE(FBom.FillParts(FLei.get(), lha.get(), true, 1, wageType, QLatin1Char('L'), 0));

  // The supplier price comes back per price unit already and is taken as it is.
  FBom.Row(4) = Line("M", 1);
  FBom.TakeSupplierPrice(4, QStringLiteral("MAT1"), QStringLiteral("LIEF"), 1.50);
  EXPECT_NEAR(FBom.Row(4).Preis2_1, 1.50, 1e-9);
  EXPECT_EQ(FBom.Row(4).Lief1, QStringLiteral("LIEF"));
}

// Runs a list through reading, editing with gaps, writing, reading again and deleting. L2 sorts
// right behind L1 in the file, so a range that runs too far would show in its lines.
TEST_F(Bom, LinesAreStoredWithoutGapsAndReadBack) {
  StoreLines(QStringLiteral("L1"), 5);
  StoreLines(QStringLiteral("L2"), 2);
  Service(QStringLiteral("L1"));
  // Starts as true so that the false expected below must come from Read_Parts; no stored line is a
  // wage line yet.
  bool wage = true;
  ASSERT_TRUE(FBom.Read_Parts(wage, FLma.get(), FLei.get()));
  EXPECT_FALSE(wage);
  EXPECT_EQ(FBom.RowCount(), 5);
  // The row total is worked out on reading: 1 x 1 x 3.00.
  EXPECT_NEAR(FBom.Row(3).GP, 3.00, 1e-9);
  // Leaves rows 1, 3, 5 and 7 filled. Writing closes the gaps, so M1, M3, M5 and LA get the
  // numbers 1 to 4.
  FBom.Row(2) = TLmaRow();
  FBom.Row(4) = TLmaRow();
  FBom.Row(7) = Line("L", 30);
  FBom.Row(7).Konto = QStringLiteral("LA");
  FBom.Row(7).Preis1_1 = 40;
  ASSERT_TRUE(FBom.Write_Parts(FLma.get(), FLei.get()));
  const std::vector<std::pair<int, QString>> expected = {
      {1, QStringLiteral("M1")}, {2, QStringLiteral("M3")}, {3, QStringLiteral("M5")}, {4, QStringLiteral("LA")}};
  EXPECT_EQ(Stored(QStringLiteral("L1")), expected);
  EXPECT_EQ(Stored(QStringLiteral("L2")).size(), 2u);  // the next service's lines are left alone

  // Reading again brings the rows in as they were stored, now without gaps, and turns the wage
  // flag on because of the LA line.
  ASSERT_TRUE(FBom.Read_Parts(wage, FLma.get(), FLei.get()));
  EXPECT_TRUE(wage);
  EXPECT_EQ(FBom.RowCount(), 4);
  EXPECT_NEAR(FBom.Row(4).GP, 20.00, 1e-9);  // 30 x 40 / 60

  ASSERT_EQ(FBom.DeleteParts(FLma.get(), FLei.get()), 0);
  EXPECT_TRUE(Stored(QStringLiteral("L1")).empty());
  EXPECT_EQ(Stored(QStringLiteral("L2")).size(), 2u);
}

// A save replaces all stored lines by the rows in memory. With 250 lines stored and 199 in the
// grid it would lose 51, so such a list is read-only and Write_Parts refuses before touching the
// file.
TEST_F(Bom, MoreThan199LinesAreShownButNeverRewritten) {
  StoreLines(QStringLiteral("BIG"), 250);
  Service(QStringLiteral("BIG"));
  bool wage = false;
  ASSERT_TRUE(FBom.Read_Parts(wage, FLma.get(), FLei.get()));
  EXPECT_EQ(FBom.RowCount(), 199);
  EXPECT_TRUE(FBom.ReadOnly());
  EXPECT_EQ(FBom.Row(199).Konto, QStringLiteral("M199"));
  EXPECT_FALSE(FBom.Write_Parts(FLma.get(), FLei.get()));
  EXPECT_EQ(FBom.LastError(),
            QStringLiteral("Die Stückliste hat mehr als 199 Zeilen und kann hier nicht bearbeitet werden."));
  EXPECT_EQ(Stored(QStringLiteral("BIG")).size(), 250u);
}

TEST_F(Bom, FailedWriteKeepsTheOldLines) {
  StoreLines(QStringLiteral("L1"), 3);
  Service(QStringLiteral("L1"));
  bool wage = false;
  ASSERT_TRUE(FBom.Read_Parts(wage, FLma.get(), FLei.get()));
  // A line control that can read but not write: the first delete fails.
  auto readOnly = std::make_unique<TVAccess>();
  // Set up by hand and not through Open, since the open mode has to be set before the file is
  // opened. It works on the same file as FLma, so Stored sees whatever the failed save leaves
  // behind.
  readOnly->SetRefreshLocations(false);
  readOnly->SetDdfPath(FDir.path() + QLatin1Char('/'));
  readOnly->SetTableName(QStringLiteral("LMA_Table"));
  readOnly->SetLocation(FDir.path() + QStringLiteral("/KZ_LMA_1.DAT"));
  readOnly->SetOpenMode(-2);
  ASSERT_EQ(readOnly->Open(), 0);
  FBom.Row(1) = Line("X", 1);
  // Set explicitly so that the last check means something: a failed save must leave the list
  // marked as changed, or the user's edits would count as stored.
  FBom.SetChanged(true);
  EXPECT_FALSE(FBom.Write_Parts(readOnly.get(), FLei.get()));
  EXPECT_TRUE(FBom.LastError().startsWith(QStringLiteral("Die Stückliste konnte nicht gespeichert werden.")));
  EXPECT_EQ(Stored(QStringLiteral("L1")).size(), 3u);
  EXPECT_TRUE(FBom.Changed());
}

// The steps build on one another, each starting from the rows the former one left, so a step
// inserted in between shifts the row numbers expected further down.
TEST_F(Bom, RowOperations) {
  StoreLines(QStringLiteral("SUB"), 3);
  FBom.Row(1) = Line("M", 1);
  FBom.Row(1).Konto = QStringLiteral("A");
  FBom.Row(2) = Line("S", 2);
  FBom.Row(2).Konto = QStringLiteral("SUB");
  FBom.Row(3) = Line("M", 1);
  FBom.Row(3).Konto = QStringLiteral("B");
  // Row 2 gives way to the three lines of SUB. They take rows 2 to 4, and B moves from 3 to 5.
  ASSERT_TRUE(FBom.ResolveRow(2, FLma.get()));
  EXPECT_EQ(FBom.Row(2).Konto, QStringLiteral("M1"));
  EXPECT_EQ(FBom.Row(3).Konto, QStringLiteral("M2"));
  EXPECT_EQ(FBom.Row(4).Konto, QStringLiteral("M3"));
  EXPECT_EQ(FBom.Row(5).Konto, QStringLiteral("B"));
  EXPECT_EQ(FBom.Row(4).Menge1, 2);  // times the resolved row's quantity
  // Quantity 2 x factor 1 x price 3.00 of the third line.
  EXPECT_NEAR(FBom.Row(4).GP, 6.00, 1e-9);
  EXPECT_FALSE(FBom.ResolveRow(1, FLma.get()));  // no service row

  // Delete: a filled row is marked first, leaving it unmarks, an empty row goes at once.
  FBom.SetChanged(false);
  EXPECT_FALSE(FBom.DeleteRequest(1));
  EXPECT_EQ(FBom.MarkedRow(), 1);
  // Without the mark the next request for the same row is again a first one and returns false.
  // Marking alone does not count as a change to the list.
  FBom.LeaveRow();
  EXPECT_FALSE(FBom.DeleteRequest(1));
  EXPECT_FALSE(FBom.Changed());
  // The second request in a row removes A, and the rows below move up: M1, M2, M3, B.
  EXPECT_TRUE(FBom.DeleteRequest(1));
  EXPECT_EQ(FBom.Row(1).Konto, QStringLiteral("M1"));
  EXPECT_TRUE(FBom.Changed());
  EXPECT_TRUE(FBom.DeleteRequest(10));  // empty
  EXPECT_EQ(FBom.Row(4).Konto, QStringLiteral("B"));

  // Exchange marks the list as changed.
  FBom.SetChanged(false);
  // Swaps M1 in row 1 with B in row 4. B has no prices so far, which the next step relies on.
  FBom.ExchangeRows(1, 4);
  EXPECT_EQ(FBom.Row(1).Konto, QStringLiteral("B"));
  EXPECT_EQ(FBom.Row(4).Konto, QStringLiteral("M1"));
  EXPECT_TRUE(FBom.Changed());

  // "Mat." cell.
  TLmaRow& m = FBom.Row(1);
  m.Preis1_1 = 1.005;
  m.Menge1 = 3;
  m.Fakt1 = 1.1;
  FBom.SetMaterialPrice(1, 2.0);
  // 1.005 + 2.00 = 3.005 is rounded to 3.01 before it is multiplied. Without that step 3.3 x 3.005
  // = 9.9165 would give 9.92 as the total.
  EXPECT_NEAR(m.EP, 3.01, 1e-9);
  EXPECT_NEAR(m.GP, 9.93, 1e-9);  // 3 x 1.1 x 3.01 = 9.933

  // Insert moves the rows down; a full table refuses insert and resolve.
  ASSERT_TRUE(FBom.InsertRow(1));
  EXPECT_TRUE(FBom.Row(1).IsEmpty());
  EXPECT_EQ(FBom.Row(2).Konto, QStringLiteral("B"));
  // Fills the remaining empty rows up to the last, so that nothing can move down any more.
  for (int n = 1; n <= TZRLMA_RWK::kRows; ++n)
    if (FBom.Row(n).IsEmpty()) FBom.Row(n) = Line("X", 1);
  // Resolving would put three lines in the place of one and needs two more rows. The refusal has
  // to come before anything is changed, so row 199 still holds SUB afterwards.
  FBom.Row(199).ST_Art = QStringLiteral("S");
  FBom.Row(199).Konto = QStringLiteral("SUB");
  EXPECT_FALSE(FBom.InsertRow(5));
  EXPECT_EQ(FBom.LastError(), QStringLiteral("Die Stückliste ist voll (199 Zeilen)."));
  EXPECT_FALSE(FBom.ResolveRow(199, FLma.get()));
  EXPECT_EQ(FBom.LastError(), QStringLiteral("Die Stückliste ist voll (199 Zeilen)."));
  EXPECT_EQ(FBom.Row(199).Konto, QStringLiteral("SUB"));
}

// Another workstation holds a lock on the third stored line: the save fails after two lines were
// deleted, and the transaction brings them back.
TEST_F(Bom, ALockedLineAbortsTheWholeSave) {
  StoreLines(QStringLiteral("L1"), 3);
  FLma.reset();
  FLei.reset();  // no open file crosses fork()
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this]() -> std::shared_ptr<void> {
    auto lma = Open("LMA_Table", "KZ_LMA_1.DAT");
    lma->ClearBuffer();
    lma->SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
    lma->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("L1"));
    lma->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("3"));
    return lma->GetEqual(200) == 0 ? std::shared_ptr<void>(std::move(lma)) : nullptr;
  }));
  // Opened again after the fork, so this process has handles of its own.
  FLei = Open("LEI_Table", "KZ_LEI_1.DAT");
  FLma = Open("LMA_Table", "KZ_LMA_1.DAT");
  Service(QStringLiteral("L1"));
  // The list was not read before: Write_Parts replaces whatever is stored for L1. Had it gone
  // through, one line would be left instead of three.
  FBom.Row(1) = Line("X", 1);
  EXPECT_FALSE(FBom.Write_Parts(FLma.get(), FLei.get()));
  EXPECT_TRUE(FBom.LastError().startsWith(QStringLiteral("Die Stückliste konnte nicht gespeichert werden.\r\nStatus: ")));
  holder.Release();
  const std::vector<std::pair<int, QString>> old = {
      {1, QStringLiteral("M1")}, {2, QStringLiteral("M2")}, {3, QStringLiteral("M3")}};
  EXPECT_EQ(Stored(QStringLiteral("L1")), old);
}

// ---- the fast roads against the field-by-field ones ----------------------------------------

namespace {

// A line read field by field through the control's text values.
TLmaRow LineByFields(const TVAccess& a) {
  auto v = [&a](const char* f) { return a.FieldValue(QString::fromLatin1(f)); };
  // The text form could drop digits, and the rows are compared bit by bit later. The name must be
  // a field of the table, as the result of FindField is used directly.
  auto n = [&a](const char* f) {  // six-byte reals as stored, not through their text
    return TVAFieldCodec::DecodeReal6(a.Buffer() + a.FindField(QString::fromLatin1(f))->Offset);
  };
  TLmaRow r;
  r.Naechst = v("Naechst").toInt();
  r.Owner = v("Pos_konto").trimmed();
  r.Art = v("Art").trimmed();
  r.ST_Art = v("ST_Art").trimmed();
  r.Konto = v("Konto").trimmed();
  // Bez1, Bez2 and Einheit keep their blanks, while keys and codes are trimmed. Read_Parts has to
  // make the same distinction for the rows to match.
  r.Bez1 = v("Bez1");
  r.Bez2 = v("Bez2");
  r.Einheit = v("Einheit");
  r.Lief1 = v("Lief1").trimmed();
  r.Menge1 = n("Menge1");
  r.Fakt1 = n("Fakt1");
  r.Mwst = v("Mwst").toInt();
  r.Zeit1 = n("Zeit1");
  r.Preis1_1 = n("Preis1_1");
  r.Preis1_2 = n("Preis1_2");
  r.Preis1_3 = n("Preis1_3");
  r.Preis2_1 = n("Preis2_1");
  r.Preis3_1 = n("Preis3_1");
  r.Preis4_1 = n("Preis4_1");
  r.Preis5_1 = n("Preis5_1");
  r.Ohne_Kalk = v("Ohne_Kalk") == QLatin1String("True");
  r.Akkord_T_Art = v("Akkord_T_Art").trimmed();
  r.AkkordPreis = n("AkkordPreis");
  return r;
}

// Uses EXPECT throughout, so one run names every field that differs and not just the first.
void ExpectSameRow(const TLmaRow& got, const TLmaRow& want, const std::string& where) {
  EXPECT_EQ(got.Naechst, want.Naechst) << where;
  EXPECT_EQ(got.Owner, want.Owner) << where;
  EXPECT_EQ(got.Art, want.Art) << where;
  EXPECT_EQ(got.ST_Art, want.ST_Art) << where;
  EXPECT_EQ(got.Konto, want.Konto) << where;
  EXPECT_EQ(got.Bez1, want.Bez1) << where;
  EXPECT_EQ(got.Bez2, want.Bez2) << where;
  EXPECT_EQ(got.Einheit, want.Einheit) << where;
  EXPECT_EQ(got.Lief1, want.Lief1) << where;
  EXPECT_EQ(got.Mwst, want.Mwst) << where;
  EXPECT_EQ(got.Ohne_Kalk, want.Ohne_Kalk) << where;
  EXPECT_EQ(got.Akkord_T_Art, want.Akkord_T_Art) << where;
  const std::pair<double, double> numbers[] = {
      {got.Menge1, want.Menge1},     {got.Fakt1, want.Fakt1},       {got.Zeit1, want.Zeit1},
      {got.Preis1_1, want.Preis1_1}, {got.Preis1_2, want.Preis1_2}, {got.Preis1_3, want.Preis1_3},
      {got.Preis2_1, want.Preis2_1}, {got.Preis3_1, want.Preis3_1}, {got.Preis4_1, want.Preis4_1},
      {got.Preis5_1, want.Preis5_1}, {got.AkkordPreis, want.AkkordPreis}, {got.EP, want.EP},
      {got.GP, want.GP}};
  // Compares the bits, which is stricter than ==: 0.0 and -0.0 count as different, and a value off
  // by its last binary digit is reported.
  for (size_t i = 0; i < std::size(numbers); ++i)
    EXPECT_EQ(std::memcmp(&numbers[i].first, &numbers[i].second, sizeof(double)), 0)
        << where << " number " << i << ": " << numbers[i].first << " against " << numbers[i].second;
}

// The row that the line of number i of a test list holds: every field used, umlauts, blanks
// around texts, full widths, negative values, a wage line now and then.
TLmaRow Varied(int i, const QString& tag) {
  TLmaRow r;
  // Picks the kind by position in the text, so i must not be negative. Wage lines come at 4, 11,
  // 18 and so on.
  r.ST_Art = QString(QLatin1Char("MSGFLXH"[i % 7]));
  r.Konto = i % 5 == 0 ? QStringLiteral(" K%1 ").arg(i) : QStringLiteral("K%1%2").arg(tag).arg(i);
  // The order of the tests decides where several apply: 52 is a multiple of 4 and of 13 and gets
  // the empty text, not the overlong one.
  r.Bez1 = i % 4 == 0    ? QString()
           : i % 13 == 0 ? QStringLiteral("Überlänge ").repeated(6)  // cut to the field
           : i % 17 == 0 ? QStringLiteral("Preis in € „Zoll“ %1").arg(i)  // no OEM characters
                         : QStringLiteral("Rohr ä ö ü ß Nr. %1 %2").arg(i).arg(tag);
  r.Bez2 = i % 6 == 0 ? QString(40, QLatin1Char('x')) : QStringLiteral("  zweite Zeile %1  ").arg(i);
  r.Einheit = i % 3 == 0 ? QStringLiteral("Stk.") : QStringLiteral("m²");
  r.Lief1 = i % 2 ? QStringLiteral("L%1").arg(i) : QString();
  r.Mwst = i % 19 == 0 ? 300 : i % 9 == 0 ? -3 : i % 3;  // 300 does not fit the byte
  // Negative for 11 (2.75 - 7 = -4.25) and 22 (-1.5); from 33 on the deduction no longer reaches
  // below zero.
  r.Menge1 = i * 0.25 - (i % 11 == 0 ? 7 : 0);
  r.Fakt1 = i % 8 == 0 ? 0 : 1 + i / 100.0;
  r.Zeit1 = i % 4 * 7.5;
  r.Preis1_1 = i % 3 == 0 ? 0 : 40 + i / 7.0;
  r.Preis1_2 = 1.115 * i;
  r.Preis1_3 = -2.675;
  r.Preis2_1 = i * 1.005;
  r.Preis3_1 = i % 10 == 0 ? 1e9 + 0.005 : 0.125;
  r.Preis4_1 = i / 3.0;
  r.Preis5_1 = i % 2 ? 2.675 : 0;
  r.Ohne_Kalk = i % 3 == 1;
  r.Akkord_T_Art = i % 29 == 0   ? QStringLiteral("-5")
                   : i % 23 == 0 ? QStringLiteral("x1")  // no number: stored as 0
                   : i % 5 == 0  ? QString()
                                 : QString::number(i % 7);
  r.AkkordPreis = i * 0.01;
  return r;
}

}  // namespace

// Reading in pages and by field position gives every row as the field-by-field read does, on
// lists that end before, at and after each page and between other services' lines.
TEST_F(Bom, LinesReadInPagesAsFieldByField) {
  // 199 is the longest list that can be edited; from 200 lines on the first 199 rows are read and
  // the list is read-only.
  struct Case {
    int Lines;
    bool ReadOnly;
  };
  const Case cases[] = {{0, false},   {1, false},   {2, false},   {17, false},  {18, false},
                        {65, false},  {66, false},  {125, false}, {126, false}, {185, false},
                        {186, false}, {199, false}, {200, true},  {201, true},  {330, true}};
  int round = 0;
  // Each of the files' character sets: the texts take their byte tables.
  for (const int codePage : {int(cpOem), int(cpWindows), int(cpUnconverted)})
  for (const Case& c : cases) {
    FLma->SetDataCodePage(codePage);
    ++round;
    // Two numbers per round: round 1 uses R02 with the neighbours R01 and R02C. The 45 rounds end
    // at R90, so two digits are enough and the names keep their sort order.
    const QString owner = QStringLiteral("R%1").arg(2 * round, 2, 10, QLatin1Char('0'));
    // Neighbours sort right before and after the service's lines.
    for (const QString& other : {QStringLiteral("R%1").arg(2 * round - 1, 2, 10, QLatin1Char('0')),
                                 owner + QStringLiteral("C")}) {
      Service(other);
      // Clear also has to lift the read-only state that the cases with 200 and more lines leave
      // behind, or the save of the next round's neighbours would be refused.
      FBom.Clear();
      for (int n = 1; n <= 3; ++n) FBom.Row(n) = Varied(n + 50, other);
      ASSERT_TRUE(FBom.Write_Parts(FLma.get(), FLei.get()));
    }
    for (int i = 1; i <= c.Lines; ++i) {
      FLma->ClearBuffer();
      FLma->SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
      FLma->SetFieldValue(QStringLiteral("Pos_konto"), owner);
      FLma->SetFieldValue(QStringLiteral("Naechst"), QString::number(i * 2));  // gaps stay as stored
      // The fields are set one by one here because Write_Parts would close the gaps in the numbers
      // and could not store more than 199 lines.
      const TLmaRow r = Varied(i, owner);
      FLma->SetFieldValue(QStringLiteral("Art"), i % 2 ? QStringLiteral("A") : QString());
      FLma->SetFieldValue(QStringLiteral("ST_Art"), r.ST_Art);
      FLma->SetFieldValue(QStringLiteral("Konto"), r.Konto);
      FLma->SetFieldValue(QStringLiteral("Bez1"), r.Bez1);
      FLma->SetFieldValue(QStringLiteral("Bez2"), r.Bez2);
      FLma->SetFieldValue(QStringLiteral("Einheit"), r.Einheit);
      FLma->SetFieldValue(QStringLiteral("Lief1"), r.Lief1);
      FLma->SetFieldValue(QStringLiteral("Mwst"), QString::number(r.Mwst));
      FLma->SetFieldValue(QStringLiteral("Akkord_T_Art"), r.Akkord_T_Art);
      FLma->SetFieldValue(QStringLiteral("Ohne_Kalk"), r.Ohne_Kalk ? QStringLiteral("True") : QString());
      const std::pair<const char*, double> numbers[] = {
          {"Menge1", r.Menge1},     {"Fakt1", r.Fakt1},       {"Zeit1", r.Zeit1},       {"Preis1_1", r.Preis1_1},
          {"Preis1_2", r.Preis1_2}, {"Preis1_3", r.Preis1_3}, {"Preis2_1", r.Preis2_1}, {"Preis3_1", r.Preis3_1},
          {"Preis4_1", r.Preis4_1}, {"Preis5_1", r.Preis5_1}, {"AkkordPreis", r.AkkordPreis}};
      for (const auto& [field, value] : numbers)
        FLma->SetFieldValue(QString::fromLatin1(field), TVAFieldCodec::FormatNumber(value, 12));
      ASSERT_EQ(FLma->Insert(), 0);
    }
    // What the field-by-field read gives.
    std::vector<TLmaRow> want;
    // The expected rows come from the file and not from Varied, since storing already changes
    // them: texts are cut to the field and numbers become six-byte reals.
    FLma->SetIndexNumber(0);
    for (int s = FLma->GetFirst(); s == 0; s = FLma->GetNext())
      if (FLma->FieldValue(QStringLiteral("Pos_konto")).trimmed() == owner && want.size() < 199) {
        want.push_back(LineByFields(*FLma));
        // Adds EP and GP, which the comparison includes.
        TZRLMA_RWK::CalcRow(want.back());
      }
    Service(owner);
    bool wage = false;
    const std::string where = std::to_string(c.Lines) + " lines, code page " + std::to_string(codePage);
    ASSERT_TRUE(FBom.Read_Parts(wage, FLma.get(), FLei.get())) << where;
    // Has to be fatal, as the loop below takes the rows by the size of want.
    ASSERT_EQ(FBom.RowCount(), int(want.size())) << where;
    EXPECT_EQ(FBom.ReadOnly(), c.ReadOnly) << where;
    bool wantWage = false;
    for (size_t i = 0; i < want.size(); ++i) {
      ExpectSameRow(FBom.Row(int(i) + 1), want[i], where + ", row " + std::to_string(i + 1));
      wantWage = wantWage || want[i].ST_Art == QLatin1String("L");
    }
    EXPECT_EQ(wage, wantWage) << where;
    // FBom still held the neighbour's three rows before this read. With no stored lines row 1 has
    // to be empty, so old rows must be cleared even then.
    EXPECT_TRUE(FBom.Row(int(want.size()) + 1).IsEmpty()) << where;
  }
}

// A save leaves the file holding exactly the records that deleting every line of the service and
// inserting the rows field by field leaves, in the same key order, whether the new list is
// shorter, longer, reordered, emptied or the stored one had gaps or repeated numbers.
TEST_F(Bom, SaveStoresTheBytesOfDeleteAndInsert) {
  // A second file of the same table. Both get the same stored lines; then one is saved by
  // Write_Parts and the other by the plain road, and the files are compared record by record.
  auto reference = Open("LMA_Table", "KZ_LMA_2.DAT");
  // The field-by-field road on the reference file.
  auto referenceSave = [&](const QString& owner, const std::vector<TLmaRow>& rows) {
    // Looks for the owner's first line from number 0 again after each delete, until the file ends
    // or another owner follows. Starting at 0 catches lists stored from 0, and repeated numbers go
    // one at a time.
    for (;;) {
      reference->ClearBuffer();
      reference->SetIndexNumber(0);
      reference->SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
      reference->SetFieldValue(QStringLiteral("Pos_konto"), owner);
      reference->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("0"));
      if (reference->GetGreaterOrEqual() != 0 ||
          reference->FieldValue(QStringLiteral("Pos_konto")).trimmed() != owner)
        break;
      ASSERT_EQ(reference->Delete(), 0);
    }
    // Counts only the rows that are stored, so ten rows with three empty ones get the numbers 1 to
    // 7.
    int number = 0;
    for (const TLmaRow& r : rows) {
      if (r.IsEmpty()) continue;
      auto set = [&](const char* f, const QString& text) { reference->SetFieldValue(QString::fromLatin1(f), text); };
      // Writes the six bytes straight into the buffer, as a way through text could round the value
      // and the byte comparison would fail.
      auto num = [&](const char* f, double value) {
        TVAFieldCodec::EncodeReal6(value, reference->Buffer() + reference->FindField(QString::fromLatin1(f))->Offset);
      };
      // Fields not set below, such as Art, stay as ClearBuffer leaves them. Write_Parts has to
      // leave them the same way, since whole records are compared.
      reference->ClearBuffer();
      set("Naechst", QString::number(++number));
      set("Kennung", QStringLiteral("S"));
      set("Pos_konto", owner);
      set("Konto", r.Konto.trimmed());
      set("ST_Art", r.ST_Art);
      set("Bez1", r.Bez1);
      set("Bez2", r.Bez2);
      set("Einheit", r.Einheit);
      set("Mwst", QString::number(r.Mwst));
      num("Preis1_1", r.Preis1_1);
      num("Preis2_1", r.Preis2_1);
      num("Preis3_1", r.Preis3_1);
      num("Preis4_1", r.Preis4_1);
      num("Preis5_1", r.Preis5_1);
      num("Preis1_2", r.Preis1_2);
      num("Preis1_3", r.Preis1_3);
      num("Zeit1", r.Zeit1);
      set("Lief1", r.Lief1);
      num("Menge1", r.Menge1);
      num("Fakt1", r.Fakt1);
      set("Akkord_T_Art", r.Akkord_T_Art.isEmpty() ? QStringLiteral("0") : r.Akkord_T_Art);
      set("Ohne_Kalk", r.Ohne_Kalk ? QStringLiteral("True") : QStringLiteral("False"));
      num("AkkordPreis", r.AkkordPreis);
      ASSERT_EQ(reference->Insert(), 0);
    }
  };
  // Every record of a file in key order.
  auto records = [](TVAccess& a) {
    // Takes the full record length, so the filling behind short texts and fields that no row shows
    // are compared as well.
    std::vector<QByteArray> out;
    a.SetIndexNumber(0);
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      out.emplace_back(reinterpret_cast<const char*>(a.Buffer()), a.RecordLength());
    return out;
  };
  // Stored lines as another program may have left them: numbers as given (repeats, gaps).
  auto storeBoth = [&](const QString& owner, const std::vector<int>& numbers) {
    // Both files get the same inserts in the same order, so that a later difference can come only
    // from the two ways of saving. Repeated numbers must be accepted by the file.
    for (TVAccess* a : {FLma.get(), reference.get()}) {
      for (size_t i = 0; i < numbers.size(); ++i) {
        a->ClearBuffer();
        a->SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
        a->SetFieldValue(QStringLiteral("Pos_konto"), owner);
        a->SetFieldValue(QStringLiteral("Naechst"), QString::number(numbers[i]));
        a->SetFieldValue(QStringLiteral("ST_Art"), QStringLiteral("M"));
        a->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("ALT%1").arg(i));
        a->SetFieldValue(QStringLiteral("Bez1"), QStringLiteral("alte Zeile ä"));
        ASSERT_EQ(a->Insert(), 0);
      }
    }
  };
  auto list = [](int count, int from, const QString& tag) {
    std::vector<TLmaRow> rows;
    for (int i = 0; i < count; ++i) rows.push_back(Varied(from + i, tag));
    return rows;
  };
  // Twelve rows in reverse against ten stored ones: each number gets other contents, and two lines
  // are new.
  std::vector<TLmaRow> reordered = list(12, 1, QStringLiteral("r"));
  std::reverse(reordered.begin(), reordered.end());
  std::vector<TLmaRow> withEmptyRows = list(10, 1, QStringLiteral("e"));
  // Empties the first, a middle and the last row, the places where closing gaps could go wrong.
  withEmptyRows[0] = withEmptyRows[4] = withEmptyRows[9] = TLmaRow();

  struct Case {
    const char* What;
    std::vector<int> Stored;
    std::vector<TLmaRow> Rows;
  };
  std::vector<int> ten, full;
  for (int n = 1; n <= 10; ++n) ten.push_back(n);
  for (int n = 1; n <= 199; ++n) full.push_back(n);
  const Case cases[] = {
      {"new list", {}, list(5, 1, QStringLiteral("n"))},
      {"same length", ten, list(10, 1, QStringLiteral("s"))},
      {"shorter", ten, list(4, 3, QStringLiteral("k"))},
      {"longer", ten, list(25, 2, QStringLiteral("l"))},
      {"reordered", ten, reordered},
      {"emptied", ten, {}},
      {"rows with gaps", ten, withEmptyRows},
      {"stored with gaps", {1, 2, 4, 5, 9}, list(6, 1, QStringLiteral("g"))},
      {"stored from 0", {0, 1, 2}, list(3, 1, QStringLiteral("z"))},
      {"stored with repeats", {1, 1, 2, 3, 3}, list(5, 1, QStringLiteral("d"))},
      {"full list", full, list(199, 1, QStringLiteral("f"))},
  };
  int round = 0;
  for (const int codePage : {int(cpOem), int(cpWindows), int(cpUnconverted)})
  for (const Case& c : cases) {
    // Both controls need the same character set, or the same text would give different bytes.
    FLma->SetDataCodePage(codePage);
    reference->SetDataCodePage(codePage);
    const std::string what = std::string(c.What) + ", code page " + std::to_string(codePage);
    // Round 1 has owner W01 between W0 and W01X. W0 is the left neighbour for rounds 1 to 9, so
    // its numbers 1 and 2 are stored several times over, in both files alike.
    const QString owner = QStringLiteral("W%1").arg(++round, 2, 10, QLatin1Char('0'));
    // Neighbours on both sides of the service's lines, which neither road may touch.
    storeBoth(owner.left(owner.size() - 1), {1, 2});
    storeBoth(owner + QStringLiteral("X"), {1});
    storeBoth(owner, c.Stored);
    FBom.Clear();
    for (size_t i = 0; i < c.Rows.size(); ++i) FBom.Row(int(i) + 1) = c.Rows[i];
    Service(owner);
    ASSERT_TRUE(FBom.Write_Parts(FLma.get(), FLei.get())) << what << ": " << FBom.LastError().toStdString();
    referenceSave(owner, c.Rows);
    // Reads both files completely, so the neighbours and the lines of all former rounds are
    // checked again each time.
    const std::vector<QByteArray> got = records(*FLma), want = records(*reference);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << what << ", record " << i;
  }
}

// Whole-cent values skip the text rounding; every value must round as the text rounding does,
// down to the sign of zero.
TEST(BomRounding, RowTotalsRoundAsTheMoneyRounding) {
  std::vector<double> values = {0,     -0.0,  0.005, 1.005, 2.675, -2.675, 0.125, 1.115, 0.285, 123456.785,
                                1e9,   -1e9,  1e9 + 0.005, 999999999.99, 1e12 + 0.01, 1e300, 0.1 + 0.2,
                                4.35,  -4.35, 8.345, 2.5e-3, 4.999999999, 5e-324,  std::nan(""), HUGE_VAL,
                                -HUGE_VAL};
  // Four series around the border between the short way and the text rounding: exact cents, tenths
  // of a cent with the halves at 5, odd fractions, and multiples of 0.21 that may be off by a last
  // binary digit.
  for (int k = -3000; k <= 3000; ++k) {
    values.push_back(k / 100.0);
    values.push_back(k / 1000.0);
    values.push_back(k * 1.5 / 7);
    values.push_back(k * 0.07 * 3);
  }
  for (const double v : values) {
    for (const double quantity : {1.0, -1.0}) {  // -1 x 0 gives -0
      TLmaRow r;
      r.ST_Art = QStringLiteral("X");
      r.Menge1 = quantity;
      r.Fakt1 = 1;
      r.Preis5_1 = v;
      TZRLMA_RWK::CalcRow(r);
      // Adds up like a row whose other four prices are 0. For v = -0.0 the sum is +0.0, so using v
      // itself would expect the wrong sign of zero.
      const double ep = 0.0 + 0 + 0 + 0 + v;
      const double want = TForm_Controll::Round2(quantity * (1 * ep));
      // The bits tell 0.0 from -0.0, which == would not. NaN can have different bit patterns, so
      // there it is enough that both are NaN.
      EXPECT_TRUE(std::memcmp(&r.GP, &want, sizeof(double)) == 0 || (std::isnan(r.GP) && std::isnan(want)))
          << v << " x " << quantity << ": " << r.GP << " against " << want;
    }
  }
}
