// The bill of materials of a service on real files: the roll-up into the cost values, the manual
// rests, filling rows from master records, reading and writing the lines and the grid's row
// operations. Company wage 40.00 per hour, 10 % direct overheads, 2.00 general overheads.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "LockHolderProcess.h"
#include "DictionarySetup.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRLMA_RWK.h"

using namespace servalo::dictionary;

namespace {

double Num(const TVAccess& a, const char* field) {
  double v = 0;
  TVAFieldCodec::ParseNumber(a.FieldValue(QString::fromLatin1(field)), v);
  return v;
}

// Sets no price and no time; a test adds just the ones it wants to see in the sums.
TLmaRow Line(const char* kind, double quantity, double factor = 1) {
  TLmaRow r;
  r.ST_Art = QString::fromLatin1(kind);
  r.Konto = QStringLiteral("K");
  r.Menge1 = quantity;
  r.Fakt1 = factor;
  return r;
}

class Bom : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    std::vector<const TTableDef*> tables;
    for (auto part : {ServiceTables(), SearchTables(), MaterialTables()})
      tables.insert(tables.end(), part.begin(), part.end());
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), tables, &error)) << error;
    FLei = Open("LEI_Table", "KZ_LEI_1.DAT");
    FLma = Open("LMA_Table", "KZ_LMA_1.DAT");
    // One hour thus costs 40.00 + 10 % + 2.00 = 46.00 in the roll-up, and the expected wage values
    // below follow from it.
    FBom.SetLohnKalkulation(40, 10, 2);
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return 1;
    });
  }
  // The hook holds this, and the fixture is destroyed after the test; a message raised later would
  // reach a dead object.
  void TearDown() override { Messages::SetHook({}); }

  // Creates the file when the first open fails, so a second Open of the same name gets another
  // control on the same records. The checks are EXPECT because a fatal ASSERT can only stand in a
  // function that returns void.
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
  // Puts the number into FLei's buffer only; no service record is stored. The bill of materials
  // takes the owner of the lines from this buffer, so a test calls it before reading or writing
  // them.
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
      ASSERT_EQ(FLma->Insert(), 0);
    }
  }
  // (Naechst, Konto) of every stored line of the owner, in key order.
  std::vector<std::pair<int, QString>> Stored(const QString& owner) {
    std::vector<std::pair<int, QString>> out;
    FLma->SetIndexNumber(0);
    for (int s = FLma->GetFirst(); s == 0; s = FLma->GetNext())
      if (FLma->FieldValue(QStringLiteral("Pos_konto")).trimmed() == owner)
        out.emplace_back(FLma->FieldValue(QStringLiteral("Naechst")).toInt(),
                         FLma->FieldValue(QStringLiteral("Konto")).trimmed());
    return out;
  }
  // Inserts the record and returns its record position.
  int32_t Put(TVAccess& a, const std::vector<std::pair<const char*, QString>>& fields) {
    // The buffer still holds the new record's key after the insert, so GetEqual lands on that
    // record and Position gives its address. Whatever the control's buffer held before is lost.
    a.ClearBuffer();
    for (const auto& f : fields) a.SetFieldValue(QString::fromLatin1(f.first), f.second);
    EXPECT_EQ(a.Insert(), 0);
    a.SetIndexNumber(0);
    EXPECT_EQ(a.GetEqual(), 0);
    return a.Position();
  }

  QTemporaryDir FDir;
  std::unique_ptr<TVAccess> FLei, FLma;
  TZRLMA_RWK FBom;
  QStringList FMessages;
};

}  // namespace

TEST_F(Bom, RollUpRoundsEachLineAndCostsWageAndTime) {
  struct Case {
    const char* What;
    std::vector<TLmaRow> Rows;
    std::array<double, 5> Netto;
    double Zeit;
  };
  // 90 minutes are 1.5 hours: 1.5 x 40 = 60.00, plus 10 % = 66.00, plus 1.5 x 2.00 = 69.00. With
  // Ohne_Kalk set the line stays at 60.00.
  TLmaRow wage = Line("L", 90);
  wage.Preis1_1 = 40;
  TLmaRow wageWithout = wage;
  wageWithout.Ohne_Kalk = true;
  // Each 0.004 rounds to 0.00 before it is added. Rounding only the sum of 0.008 would give 0.01.
  TLmaRow tiny = Line("M", 1);
  tiny.Preis2_1 = 0.004;
  // A material line without a price can still cost wage: 30 minutes at 46.00 per hour give 23.00
  // in the first value, and the minutes count in Zeit.
  TLmaRow timed = Line("M", 1);
  timed.Zeit1 = 30;
  // 3 x 2 x 1.115 = 6.69. A price rounded to 1.12 first would give 6.72, so the line rounds after
  // multiplying.
  TLmaRow f = Line("F", 3, 2), g = Line("G", 3, 2), x = Line("X", 3, 2);
  f.Preis3_1 = g.Preis4_1 = x.Preis5_1 = 1.115;
  // Values and minutes of a service line are multiplied by its quantity 2: 20, 2, 4 and 30
  // minutes. The minutes add no wage, or the first value would be 43.00.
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
    for (size_t i = 0; i < c.Rows.size(); ++i) FBom.Row(int(i) * 2 + 1) = c.Rows[i];  // with gaps
    const TLmaSums s = FBom.KalkParts();
    for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(s.Netto[k], c.Netto[k], 1e-9) << c.What << " Netto" << k + 1;
    EXPECT_NEAR(s.Zeit, c.Zeit, 1e-9) << c.What;
    EXPECT_EQ(s.HasWage, c.Rows[0].ST_Art == QLatin1String("L")) << c.What;
  }
}

// The rest is the part of a cost value that the lines do not explain. Kalk_LeiWithOutLMA splits it
// off by subtracting the lines, Kalk_LeiWithLMA puts lines and rest together again.
TEST_F(Bom, ManualRestsSurviveEnteringAndLeavingTheGrid) {
  TLmaRow m = Line("M", 1);
  m.Preis2_1 = 80;
  FBom.Row(1) = m;
  Service(QStringLiteral("L1"));
  // The service says 100 and the lines give 80, so a rest of 20 is kept. Netto2 itself reads 0
  // after the first call, and 80 + 20 brings back 100.
  FLei->SetFieldValue(QStringLiteral("Netto2"), QStringLiteral("100"));
  FBom.Kalk_LeiWithOutLMA(FLei.get());
  EXPECT_EQ(Num(*FLei, "Netto2"), 0);
  FBom.Kalk_LeiWithLMA(FLei.get());
  EXPECT_NEAR(Num(*FLei, "Netto2"), 100.00, 1e-9);
  FBom.Kalk_LeiWithLMA(FLei.get());  // may run any number of times
  EXPECT_NEAR(Num(*FLei, "Netto2"), 100.00, 1e-9);

  // 0 - 80 would be a rest of -80 and would cancel the lines. No negative rest is kept, so the
  // value becomes the 80.00 of the lines.
  FLei->SetFieldValue(QStringLiteral("Netto2"), QStringLiteral("0"));
  FBom.Kalk_LeiWithOutLMA(FLei.get());
  FBom.Kalk_LeiWithLMA(FLei.get());
  EXPECT_NEAR(Num(*FLei, "Netto2"), 80.00, 1e-9);
}

TEST_F(Bom, FillPartsFromMasterRecords) {
  auto lha = Open("LHA_Table", "KZ_LHA_1.DAT");
  auto ger = Open("GER_Table", "KZ_GER_1.DAT");
  Service(QStringLiteral("L1"));

  // Leftovers of a former row: were FillParts to merge and not replace, Lief1 and Ohne_Kalk would
  // still stand afterwards.
  FBom.Row(1).Lief1 = QStringLiteral("OLD");
  FBom.Row(1).Ohne_Kalk = true;
  FBom.Row(1).Zeit1 = 7;
  const int32_t wageType = Put(*lha, {{"Konto", QStringLiteral("LA1")}, {"Bezeichn", QStringLiteral("Geselle")},
                                      {"Gesamt", QStringLiteral("40")}, {"MwSt", QStringLiteral("0")}});
  Service(QStringLiteral("L1"));
  // For a wage line the quantity is minutes: 60 goes into both Menge1 and Zeit1, and 60 x 40 / 60
  // = 40.00. The record's MwSt of 0 arrives as 1.
  ASSERT_TRUE(FBom.FillParts(FLei.get(), lha.get(), true, 60, wageType, QLatin1Char('L'), 1));
  const TLmaRow& w = FBom.Row(1);
  EXPECT_EQ(w.Einheit, QStringLiteral("Min."));
  EXPECT_EQ(w.Konto, QStringLiteral("LA1"));
  EXPECT_EQ(w.Bez1.trimmed(), QStringLiteral("Geselle"));
  EXPECT_EQ(w.Menge1, 60);
  EXPECT_EQ(w.Zeit1, 60);
  EXPECT_EQ(w.Mwst, 1);
  EXPECT_FALSE(w.Ohne_Kalk);  // the former row's values are gone
  EXPECT_TRUE(w.Lief1.isEmpty());
  EXPECT_NEAR(w.GP, 40.0, 1e-9);  // wage x factor for 60 minutes

  const int32_t device = Put(*ger, {{"G_Konto", QStringLiteral("G1")}, {"StdSatz", QStringLiteral("90")}});
  // With the minute setting the hourly rate is divided by 60: 90 / 60 = 1.50. Without it the 90 is
  // taken as it is.
  FBom.SetGeraetMin(true);
  ASSERT_TRUE(FBom.FillParts(FLei.get(), ger.get(), true, 1, device, QLatin1Char('G'), 2));
  EXPECT_NEAR(FBom.Row(2).Preis4_1, 1.50, 1e-9);
  FBom.SetGeraetMin(false);
  ASSERT_TRUE(FBom.FillParts(FLei.get(), ger.get(), true, 1, device, QLatin1Char('G'), 2));
  EXPECT_NEAR(FBom.Row(2).Preis4_1, 90, 1e-9);

  // A second control on the same file is used because Put overwrites the buffer, and FLei's buffer
  // has to hold the open service.
  auto leiSource = Open("LEI_Table", "KZ_LEI_1.DAT");
  const int32_t own = Put(*leiSource, {{"L_Konto", QStringLiteral("L1")}, {"Netto1", QStringLiteral("5")}});
  Service(QStringLiteral("L1"));
  // The picked record carries the number of the open service, L1. A service may not be a line of
  // itself, so the row stays empty and a message is raised.
  EXPECT_FALSE(FBom.FillParts(FLei.get(), leiSource.get(), true, 1, own, QLatin1Char('S'), 3));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Zuweisung der eigenen Leistung nicht möglich!!!")});
  EXPECT_TRUE(FBom.Row(3).IsEmpty());
  EXPECT_FALSE(FBom.FillParts(FLei.get(), lha.get(), true, 1, wageType, QLatin1Char('Q'), 3));
  EXPECT_FALSE(FBom.FillParts(FLei.get(), lha.get(), true, 1, wageType, QLatin1Char('L'), 0));

  // The supplier price comes back per price unit already and is taken as it is.
  FBom.Row(4) = Line("M", 1);
  FBom.TakeSupplierPrice(4, QStringLiteral("MAT1"), QStringLiteral("LIEF"), 1.50);
  EXPECT_NEAR(FBom.Row(4).Preis2_1, 1.50, 1e-9);
  EXPECT_EQ(FBom.Row(4).Lief1, QStringLiteral("LIEF"));
}

TEST_F(Bom, LinesAreStoredWithoutGapsAndReadBack) {
  StoreLines(QStringLiteral("L1"), 5);
  StoreLines(QStringLiteral("L2"), 2);
  Service(QStringLiteral("L1"));
  // Holds the opposite of the expected value before both reads, so a Read_Parts that leaves it
  // alone would fail the test.
  bool wage = true;
  ASSERT_TRUE(FBom.Read_Parts(wage, FLma.get(), FLei.get()));
  EXPECT_FALSE(wage);
  EXPECT_EQ(FBom.RowCount(), 5);
  EXPECT_NEAR(FBom.Row(3).GP, 3.00, 1e-9);
  FBom.Row(2) = TLmaRow();
  FBom.Row(4) = TLmaRow();
  // Rows 1, 3, 5 and 7 are now filled, with empty ones between. Write_Parts closes the gaps and
  // numbers them 1 to 4, so M3 is stored as 2 and LA as 4.
  FBom.Row(7) = Line("L", 30);
  FBom.Row(7).Konto = QStringLiteral("LA");
  FBom.Row(7).Preis1_1 = 40;
  ASSERT_TRUE(FBom.Write_Parts(FLma.get(), FLei.get()));
  const std::vector<std::pair<int, QString>> expected = {
      {1, QStringLiteral("M1")}, {2, QStringLiteral("M3")}, {3, QStringLiteral("M5")}, {4, QStringLiteral("LA")}};
  EXPECT_EQ(Stored(QStringLiteral("L1")), expected);
  EXPECT_EQ(Stored(QStringLiteral("L2")).size(), 2u);  // the next service's lines are left alone

  ASSERT_TRUE(FBom.Read_Parts(wage, FLma.get(), FLei.get()));
  EXPECT_TRUE(wage);
  EXPECT_EQ(FBom.RowCount(), 4);
  EXPECT_NEAR(FBom.Row(4).GP, 20.00, 1e-9);  // 30 x 40 / 60

  ASSERT_EQ(FBom.DeleteParts(FLma.get(), FLei.get()), 0);
  EXPECT_TRUE(Stored(QStringLiteral("L1")).empty());
  EXPECT_EQ(Stored(QStringLiteral("L2")).size(), 2u);
}

// Writing replaces the stored lines of the service by the rows shown. With 250 stored and 199
// shown, a save would lose 51 lines, so the list turns read-only and Write_Parts refuses.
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
  readOnly->SetRefreshLocations(false);
  readOnly->SetDdfPath(FDir.path() + QLatin1Char('/'));
  readOnly->SetTableName(QStringLiteral("LMA_Table"));
  readOnly->SetLocation(FDir.path() + QStringLiteral("/KZ_LMA_1.DAT"));
  readOnly->SetOpenMode(-2);
  ASSERT_EQ(readOnly->Open(), 0);
  FBom.Row(1) = Line("X", 1);
  // Set by hand for the last check: a failed write has to leave the list marked as changed, or
  // unsaved edits would pass as saved.
  FBom.SetChanged(true);
  EXPECT_FALSE(FBom.Write_Parts(readOnly.get(), FLei.get()));
  EXPECT_TRUE(FBom.LastError().startsWith(QStringLiteral("Die Stückliste konnte nicht gespeichert werden.")));
  EXPECT_EQ(Stored(QStringLiteral("L1")).size(), 3u);
  EXPECT_TRUE(FBom.Changed());
}

TEST_F(Bom, RowOperations) {
  StoreLines(QStringLiteral("SUB"), 3);
  FBom.Row(1) = Line("M", 1);
  FBom.Row(1).Konto = QStringLiteral("A");
  FBom.Row(2) = Line("S", 2);
  FBom.Row(2).Konto = QStringLiteral("SUB");
  FBom.Row(3) = Line("M", 1);
  FBom.Row(3).Konto = QStringLiteral("B");
  // One row becomes three, so B moves from row 3 to row 5. The stored quantity 1 is multiplied by
  // the 2 of the resolved row: 2 x 3.00 = 6.00 for M3.
  ASSERT_TRUE(FBom.ResolveRow(2, FLma.get()));
  EXPECT_EQ(FBom.Row(2).Konto, QStringLiteral("M1"));
  EXPECT_EQ(FBom.Row(3).Konto, QStringLiteral("M2"));
  EXPECT_EQ(FBom.Row(4).Konto, QStringLiteral("M3"));
  EXPECT_EQ(FBom.Row(5).Konto, QStringLiteral("B"));
  EXPECT_EQ(FBom.Row(4).Menge1, 2);  // times the resolved row's quantity
  EXPECT_NEAR(FBom.Row(4).GP, 6.00, 1e-9);
  EXPECT_FALSE(FBom.ResolveRow(1, FLma.get()));  // no service row

  // Delete: a filled row is marked first, leaving it unmarks, an empty row goes at once.
  FBom.SetChanged(false);
  // True means that the row is really gone. LeaveRow drops the mark, so the next request on row 1
  // marks again and just the one after it deletes.
  EXPECT_FALSE(FBom.DeleteRequest(1));
  EXPECT_EQ(FBom.MarkedRow(), 1);
  FBom.LeaveRow();
  EXPECT_FALSE(FBom.DeleteRequest(1));
  EXPECT_FALSE(FBom.Changed());
  EXPECT_TRUE(FBom.DeleteRequest(1));
  EXPECT_EQ(FBom.Row(1).Konto, QStringLiteral("M1"));
  EXPECT_TRUE(FBom.Changed());
  EXPECT_TRUE(FBom.DeleteRequest(10));  // empty
  EXPECT_EQ(FBom.Row(4).Konto, QStringLiteral("B"));

  // Exchange marks the list as changed.
  FBom.SetChanged(false);
  FBom.ExchangeRows(1, 4);
  EXPECT_EQ(FBom.Row(1).Konto, QStringLiteral("B"));
  EXPECT_EQ(FBom.Row(4).Konto, QStringLiteral("M1"));
  EXPECT_TRUE(FBom.Changed());

  // "Mat." cell.
  TLmaRow& m = FBom.Row(1);
  m.Preis1_1 = 1.005;
  m.Menge1 = 3;
  m.Fakt1 = 1.1;
  // EP is 1.005 + 2.0 = 3.005, rounded to 3.01 before it is multiplied. The unrounded 3.005 would
  // give 9.9165, so 9.92 and not 9.93.
  FBom.SetMaterialPrice(1, 2.0);
  EXPECT_NEAR(m.EP, 3.01, 1e-9);
  EXPECT_NEAR(m.GP, 9.93, 1e-9);  // 3 x 1.1 x 3.01 = 9.933

  // Insert moves the rows down; a full table refuses insert and resolve.
  ASSERT_TRUE(FBom.InsertRow(1));
  EXPECT_TRUE(FBom.Row(1).IsEmpty());
  EXPECT_EQ(FBom.Row(2).Konto, QStringLiteral("B"));
  for (int n = 1; n <= TZRLMA_RWK::kRows; ++n)
    if (FBom.Row(n).IsEmpty()) FBom.Row(n) = Line("X", 1);
  // SUB has three lines, so resolving row 199 would need two more rows. The refusal must leave the
  // row as it was.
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
  // Runs in the holder process. The returned pointer owns the control, so the lock lasts as long
  // as the pointer does; nullptr tells that the lock could not be taken.
  ASSERT_TRUE(holder.Start([this]() -> std::shared_ptr<void> {
    auto lma = Open("LMA_Table", "KZ_LMA_1.DAT");
    lma->ClearBuffer();
    lma->SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
    lma->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("L1"));
    lma->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("3"));
    return lma->GetEqual(200) == 0 ? std::shared_ptr<void>(std::move(lma)) : nullptr;
  }));
  FLei = Open("LEI_Table", "KZ_LEI_1.DAT");
  FLma = Open("LMA_Table", "KZ_LMA_1.DAT");
  Service(QStringLiteral("L1"));
  FBom.Row(1) = Line("X", 1);
  EXPECT_FALSE(FBom.Write_Parts(FLma.get(), FLei.get()));
  EXPECT_TRUE(FBom.LastError().startsWith(QStringLiteral("Die Stückliste konnte nicht gespeichert werden.\r\nStatus: ")));
  holder.Release();
  // Numbers and Konto are compared and not just the count: the lines brought back must be the old
  // ones, without the new X row.
  const std::vector<std::pair<int, QString>> old = {
      {1, QStringLiteral("M1")}, {2, QStringLiteral("M2")}, {3, QStringLiteral("M3")}};
  EXPECT_EQ(Stored(QStringLiteral("L1")), old);
}
