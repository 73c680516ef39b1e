// The price alignment's walk without a display: every position of the chain is written once, a
// chain that ends on itself or runs in a circle ends, and a position another workstation holds
// is noted while the rest are aligned.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "EditorWindowFixture.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "Kalk.h"
#include "LongTextStore.h"
#include "PriceAlignment.h"

namespace {

class PriceAlignmentTest : public TEditorFixture {
 public:
  void SetUp() override {
    TEditorFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(InsertHead({{"AUFEBENE", QStringLiteral("1")}}));
    for (int file : {6, 9, 13, 15, 14, 22}) Masters.push_back(OpenFile(file));
    for (int i = 1; i <= 4; ++i)
      Positions.push_back(AppendPosition(QString::number(i), {{"KENNUNG", QStringLiteral("X")},
                                                              {"MENGE01", QStringLiteral("2")},
                                                              {"NETTO21", QStringLiteral("10")},
                                                              {"FAKTOR21", QStringLiteral("1,5")},
                                                              {"STATDR", QStringLiteral("0")}}));
    // The layout's prices are stale: the alignment writes what the costs give.
    for (int32_t at : Positions) SetPositionField(at, "GESAMT", QStringLiteral("1"));
  }
  // Material M1: purchase price 10, factor 1.
  void InsertMaterialM1() {
    TVAccess& material = *Masters[0];
    material.ClearBuffer();
    material.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("M1"));
    material.SetFieldValue(QStringLiteral("Einkauf"), QStringLiteral("10"));
    material.SetFieldValue(QStringLiteral("KalkFaktor"), QStringLiteral("1"));
    ASSERT_EQ(material.Insert(), 0);
  }
  void SetPositionField(int32_t at, const char* field, const QString& value) {
    Pos->SetPosition(at);
    ASSERT_EQ(Pos->GetDirect(), 0);
    Pos->SetFieldValue(QString::fromLatin1(field), value);
    ASSERT_EQ(Pos->Update(), 0);
  }
  TPriceAlignment Alignment() {
    TPriceAlignmentTables t;
    t.Head = Head.get();
    t.Position = Pos.get();
    t.Material = Masters[0].get();
    t.Service = Masters[1].get();
    t.Device = Masters[2].get();
    t.ExternalWork = Masters[3].get();
    t.WageType = Masters[4].get();
    t.BillOfMaterials = Masters[5].get();
    return TPriceAlignment(Engine, t, 0);
  }
  double Gesamt(int32_t at) {
    double v = 0;
    GermanFormat::TryStrToFloat(PositionField(at, "GESAMT").remove(QLatin1Char('.')), v);
    return v;
  }
  // Positions whose stale total was replaced by the priced one.
  int Repriced() {
    int n = 0;
    for (int32_t at : Positions) n += Gesamt(at) != 1;
    return n;
  }

  TPos_Kalk Engine;
  std::vector<std::unique_ptr<TVAccess>> Masters;
  std::vector<int32_t> Positions;
};

TEST_F(PriceAlignmentTest, EveryPositionOnceAndTheChainsEnds) {
  struct TCase {
    const char* Name;
    int LastLinksTo;  // index of the position the last one links to, -1 none
    bool Broken;
  };
  const TCase cases[] = {{"sound chain", -1, false}, {"last links to itself", 3, false}, {"circle of two", 2, true},
                         {"back to the start", 0, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetPositionField(Positions[3], "NAECHST", c.LastLinksTo < 0 ? QStringLiteral("0")
                                                                 : QString::number(Positions[c.LastLinksTo]));
    for (int32_t at : Positions) SetPositionField(at, "GESAMT", QStringLiteral("1"));
    TPriceAlignment alignment = Alignment();
    int steps = 0;
    alignment.OnStep = [&] { ++steps; };
    EXPECT_EQ(alignment.Run(), 4);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(Repriced(), 4);
    EXPECT_EQ(alignment.ChainBroken, c.Broken);
    EXPECT_EQ(alignment.Notes.contains(TPriceAlignment::BrokenChainText()), c.Broken) << alignment.Notes.join(QLatin1Char('|')).toStdString();
  }
}

TEST_F(PriceAlignmentTest, APositionHeldElsewhereIsNotedAndTheRestAligned) {
  TVAccess other;
  other.SetClientId(SecondWorkstationId(9));
  ASSERT_TRUE(FC.OpenTable(20, &other));
  other.SetPosition(Positions[1]);
  ASSERT_EQ(other.GetDirect(200), 0);
  TPriceAlignment alignment = Alignment();
  std::vector<int32_t> written;
  alignment.OnAligned = [&](TVAccess& p) { written.push_back(p.Position()); };
  EXPECT_EQ(alignment.Run(), 3);
  EXPECT_EQ(alignment.Failed, 1);
  EXPECT_EQ(written, (std::vector<int32_t>{Positions[0], Positions[2], Positions[3]}));
  EXPECT_EQ(alignment.Notes, QStringList{QStringLiteral("- Kommnr./Pos. 1001/2: wird an einem anderen Arbeitsplatz "
                                                        "bearbeitet.")});
  EXPECT_EQ(Gesamt(Positions[1]), 1);
  EXPECT_EQ(Repriced(), 3);
  other.Unlock(0);
}

// A position with a bill of materials is written once, priced, in the transaction its lines
// were written in: held by another workstation, neither it nor its lines change, alone or in a
// group, while the others are aligned; released, its lines and its sums are refreshed.
TEST_F(PriceAlignmentTest, AHeldPositionKeepsItsLinesAsTheyWere) {
  ASSERT_NO_FATAL_FAILURE(InsertMaterialM1());
  TVAccess& lines = *Masters[5];
  for (int32_t at : {Positions[0], Positions[1]})
    for (int n = 1; n <= 2; ++n) {
      lines.ClearBuffer();
      lines.SetFieldValue(QStringLiteral("KommNr"), TForm_Controll::LeftJustify(PositionField(at, "KOMMNR"), 10));
      lines.SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(PositionField(at, "LOSNR"), 2));
      lines.SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(PositionField(at, "TITELNR"), 10));
      lines.SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(PositionField(at, "POSNR"), 10));
      lines.SetFieldValue(QStringLiteral("Naechst"), QString::number(n));
      lines.SetFieldValue(QStringLiteral("Art1"), QStringLiteral("M"));
      lines.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("M1"));
      lines.SetFieldValue(QStringLiteral("Menge1"), QStringLiteral("2"));
      lines.SetFieldValue(QStringLiteral("Fakt1"), QStringLiteral("1"));
      lines.SetFieldValue(QStringLiteral("Preis2_1"), QStringLiteral("4"));
      lines.SetIndexNumber(0);
      ASSERT_EQ(lines.Insert(), 0);
    }
  auto linePrices = [&] {
    QStringList prices;
    lines.SetIndexNumber(0);
    for (int st = lines.GetFirst(); st == 0; st = lines.GetNext())
      prices << lines.FieldValue(QStringLiteral("Preis2_1")).trimmed();
    return prices;
  };
  for (int32_t held : {Positions[0], Positions[1]}) {
    SCOPED_TRACE(held == Positions[0] ? "first of the group" : "inside the group");
    for (int32_t at : Positions) SetPositionField(at, "GESAMT", QStringLiteral("1"));
    TVAccess other;
    other.SetClientId(SecondWorkstationId(9));
    ASSERT_TRUE(FC.OpenTable(20, &other));
    other.SetPosition(held);
    ASSERT_EQ(other.GetDirect(200), 0);
    const QStringList before = linePrices();
    TPriceAlignment alignment = Alignment();
    EXPECT_EQ(alignment.Run(), 3);
    EXPECT_EQ(alignment.Failed, 1);
    EXPECT_EQ(Gesamt(held), 1);
    EXPECT_EQ(Repriced(), 3);
    const QStringList after = linePrices();
    const int heldFirst = held == Positions[0] ? 0 : 2;
    EXPECT_EQ(after.mid(heldFirst, 2), before.mid(heldFirst, 2));
    EXPECT_EQ(after.mid(2 - heldFirst, 2), QStringList({QStringLiteral("10"), QStringLiteral("10")}));
    other.Unlock(0);
    other.Close();
  }
  // Released: every line at the material's price, the position's material cost their sum.
  for (int32_t at : Positions) SetPositionField(at, "GESAMT", QStringLiteral("1"));
  TPriceAlignment alignment = Alignment();
  EXPECT_EQ(alignment.Run(), 4);
  EXPECT_EQ(linePrices(), QStringList(4, QStringLiteral("10")));
  EXPECT_EQ(PositionField(Positions[1], "NETTO21").trimmed(), QStringLiteral("40"));
}

// The positions go in one group's commit: the steps run inside its transaction, pending events
// and the written positions' reports only outside one, each report with its written record.
TEST_F(PriceAlignmentTest, PositionsShareACommitAndEventsWaitForIt) {
  TPriceAlignment alignment = Alignment();
  std::vector<int> stepDepths, pauseDepths;
  std::vector<int32_t> written;
  alignment.OnStep = [&] { stepDepths.push_back(TLongTextStore::TransactionDepth()); };
  alignment.OnPause = [&] { pauseDepths.push_back(TLongTextStore::TransactionDepth()); };
  alignment.OnAligned = [&](TVAccess& p) {
    EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
    EXPECT_NE(p.FieldValue(QStringLiteral("GESAMT")).trimmed(), QStringLiteral("1"));
    written.push_back(p.Position());
  };
  EXPECT_EQ(alignment.Run(), 4);
  EXPECT_EQ(stepDepths, (std::vector<int>{0, 1, 1, 1}));
  for (int d : pauseDepths) EXPECT_EQ(d, 0);
  EXPECT_EQ(written, Positions);
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
  EXPECT_EQ(Repriced(), 4);
}

TEST_F(PriceAlignmentTest, AMissingMasterRecordIsNotedOnce) {
  SetPositionField(Positions[0], "KENNUNG", QStringLiteral("M"));
  SetPositionField(Positions[0], "POS_KONTO", QStringLiteral("9999"));
  TPriceAlignment alignment = Alignment();
  EXPECT_EQ(alignment.Run(), 4);
  EXPECT_EQ(alignment.Notes, QStringList{TPos_Kalk::MissingMasterMessage(QStringLiteral("1001"), QStringLiteral("1"),
                                                                          QStringLiteral(": Material "),
                                                                          QStringLiteral("9999"))});
}

// A group reads each article once: a price another workstation changes while the group runs
// reaches none of the group's positions, and the next alignment reads it again.
TEST_F(PriceAlignmentTest, AGroupPricesEachArticleAsItFirstReadIt) {
  ASSERT_NO_FATAL_FAILURE(InsertMaterialM1());
  for (int32_t at : Positions) {
    SetPositionField(at, "KENNUNG", QStringLiteral("M"));
    SetPositionField(at, "POS_KONTO", QStringLiteral("M1"));
  }
  auto costs = [&] {
    QStringList v;
    for (int32_t at : Positions) v << PositionField(at, "NETTO21").trimmed();
    return v;
  };
  TVAccess other;
  other.SetClientId(SecondWorkstationId(9));
  ASSERT_TRUE(FC.OpenTable(6, &other));
  TPriceAlignment alignment = Alignment();
  int steps = 0;
  alignment.OnStep = [&] {
    if (++steps != 3) return;
    other.ClearBuffer();
    other.SetIndexNumber(0);
    other.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("M1"));
    ASSERT_EQ(other.GetEqual(), 0);
    other.SetFieldValue(QStringLiteral("Einkauf"), QStringLiteral("20"));
    ASSERT_EQ(other.Update(), 0);
  };
  EXPECT_EQ(alignment.Run(), 4);
  EXPECT_EQ(costs(), QStringList(4, QStringLiteral("10")));
  TPriceAlignment again = Alignment();
  EXPECT_EQ(again.Run(), 4);
  EXPECT_EQ(costs(), QStringList(4, QStringLiteral("20")));
  other.Close();
}

TEST_F(PriceAlignmentTest, NothingWithoutAFirstElement) {
  Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QStringLiteral("0"));
  TPriceAlignment alignment = Alignment();
  EXPECT_EQ(alignment.Run(), 0);
  EXPECT_EQ(Repriced(), 0);
}

// A head whose first element a front insert left stale: the walk starts at the chain's true
// first element and leaves no position before the stale one unpriced.
TEST_F(PriceAlignmentTest, AStaleFirstElementLeavesNothingOut) {
  Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(Positions[2]));
  TPriceAlignment alignment = Alignment();
  EXPECT_EQ(alignment.Run(), 4);
  EXPECT_EQ(Repriced(), 4);
}

}  // namespace
