// The position import's bill-of-materials run on a document of its own: lines per position
// loaded and saved once, the quantity per position unit, the duplicate question's four answers,
// the end while a position is pending, a full list and a position another workstation holds.
#include <gtest/gtest.h>

#include "BomImportRun.h"
#include "EditorFixture.h"
#include "KalkStueckliste.h"
#include "LockHolderProcess.h"
#include "PosImportCall.h"
#include "VAccessFieldBuffer.h"

namespace {

class BomImportRunTest : public TEditorFixture {
 protected:
  void SetUp() override {
    TEditorFixture::SetUp();
    InsertHead({{"ANGEBLOHN1", QStringLiteral("50")}});
    P10 = AppendPosition(QStringLiteral("0010"), {{"MENGE01", QStringLiteral("4")}});
    P20 = AppendPosition(QStringLiteral("0020"), {{"MENGE01", QStringLiteral("1")}});
    P30 = AppendPosition(QStringLiteral("0030"), {{"MENGE01", QStringLiteral("1")}});
    Pma = OpenFile(22);
    Run = std::make_unique<TBomImportRun>(Head.get(), Pos.get(), Pma.get(), nullptr, QStringLiteral("1001"), 1);
  }
  void TearDown() override {
    Run.reset();
    Pma.reset();
    TEditorFixture::TearDown();
  }
  TBomImportLine Line(const char* pos, const char* konto, double quantity = 1, double net = 1.25) {
    TBomImportLine l;
    l.PosNumber = QLatin1String(pos);
    l.Kind = QLatin1Char('M');
    l.Konto = QLatin1String(konto);
    l.Text1 = QStringLiteral("Artikel ") + QLatin1String(konto);
    l.Quantity = quantity;
    l.NetPrice = net;
    return l;
  }
  // The stored lines of a position: article numbers in order.
  QStringList Stored(const char* pos, double* firstQuantity = nullptr) {
    TKalkStueckliste stk;
    stk.SetTable(Pma.get());
    EXPECT_TRUE(stk.LoadBillOfMaterials(QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("1"),
                                        QLatin1String(pos), 1));
    QStringList out;
    for (int n = 1; n <= stk.FStkAnzahl; ++n) out << stk.Zeile(n).Konto.trimmed();
    if (firstQuantity && stk.FStkAnzahl > 0) *firstQuantity = stk.Zeile(1).Menge[1];
    return out;
  }
  void Store(const char* pos, int lines, const char* firstKonto = "S1") {
    TKalkStueckliste stk;
    stk.SetTable(Pma.get());
    stk.KommNr = QStringLiteral("1001");
    stk.LosNr = QStringLiteral("01");
    stk.TitelNr = QStringLiteral("1");
    stk.PosNr = QLatin1String(pos);
    for (int n = 1; n <= lines; ++n) {
      stk.Zeile(n).Art1 = QStringLiteral("M");
      stk.Zeile(n).Konto = n == 1 ? QLatin1String(firstKonto) : QStringLiteral("S%1").arg(n);
    }
    ASSERT_EQ(stk.SaveBillOfMaterials(), 0) << stk.LastError().toStdString();
  }
  double PositionDouble(int32_t at, const char* field) {
    auto p = OpenFile(20);
    p->SetPosition(at);
    EXPECT_EQ(p->GetDirect(), 0);
    return TVAccessFieldBuffer(*p).FieldDouble(QLatin1String(field));
  }

  int32_t P10 = 0, P20 = 0, P30 = 0;
  std::unique_ptr<TVAccess> Pma;
  std::unique_ptr<TBomImportRun> Run;
};

TEST_F(BomImportRunTest, LinesOfOnePositionAreLoadedSavedAndPricedOnce) {
  TPosImpCall call;
  Run->Start(QLatin1Char('U'), 0);
  EXPECT_FALSE(Run->Dotted());
  Run->Line(Line("00.10", "A1", 8), &call);  // without dotted numbering the dots go
  EXPECT_TRUE(call.PositionFound);
  Run->Line(Line("0010", "A2", 8), &call);
  EXPECT_EQ(Run->Loads, 1);
  EXPECT_EQ(Run->Saves, 0);
  Run->Line(Line("0020", "B1"), &call);
  EXPECT_EQ(Run->Loads, 2);
  EXPECT_EQ(Run->Saves, 1);
  EXPECT_EQ(Run->Adjustments, 1);
  Run->Line(Line("0099", "C1"), &call);  // not in the document
  EXPECT_FALSE(call.PositionFound);
  EXPECT_FALSE(call.ArticleTaken);
  // The run ends while 0020 would be pending: nothing pending after the missing number.
  Run->Line(Line("0030", "D1"), &call);
  EXPECT_TRUE(Run->Pending());
  Run->End();
  EXPECT_FALSE(Run->Pending());
  EXPECT_EQ(call.InsertedCount, 4);
  double quantity = 0;
  EXPECT_EQ(Stored("0010", &quantity), QStringList({"A1", "A2"}));
  EXPECT_DOUBLE_EQ(quantity, 2);  // 8 per position of 4
  EXPECT_EQ(Stored("0020"), QStringList({"B1"}));
  EXPECT_EQ(Stored("0030"), QStringList({"D1"}));
  // Material 2 × 1,25 × 2 lines.
  EXPECT_DOUBLE_EQ(PositionDouble(P10, "NETTO21"), 5.0);
  EXPECT_DOUBLE_EQ(PositionDouble(P30, "NETTO21"), 1.25);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(BomImportRunTest, AnArticleAlreadyFirstInTheListIsAskedFor) {
  struct TCase {
    const char* Name;
    int Answer;
    bool Taken, Stop, AskedAgain;
  } cases[] = {{"Ja", mrYes, true, false, true},
               {"Nein", mrNo, false, false, true},
               {"Nein, alle", mrNoToAll, false, true, true},
               {"Ja, alle", mrYesToAll, true, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Store("0020", 1, "A1"));
    ClearMessages();
    TBomImportRun run(Head.get(), Pos.get(), Pma.get(), nullptr, QStringLiteral("1001"), 1);
    TPosImpCall call;
    call.StopImport = false;
    run.Start(QLatin1Char('U'), 0);
    Answer({c.Answer, mrYes});
    run.Line(Line("0020", "A1"), &call);
    EXPECT_EQ(call.ArticleTaken, c.Taken);
    EXPECT_EQ(call.StopImport, c.Stop);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].Text, QStringLiteral("In Position >0020< ist der einzulesende\rArtikel >A1 Artikel A1< "
                                                 "bereits vorhanden\r\rSoll er trotzdem eingelesen werden?"));
    EXPECT_EQ(Messages()[0].Buttons, TMsgDlgButtons(mbYes | mbNo | mbNoToAll | mbYesToAll));
    run.Line(Line("0020", "A1"), &call);
    EXPECT_EQ(Messages().size(), c.AskedAgain ? 2u : 1u);
    run.End();
  }
}

TEST_F(BomImportRunTest, AFullListTakesNoMoreLinesAndSaysSoOnce) {
  ASSERT_NO_FATAL_FAILURE(Store("0010", TKalkStueckliste::kZeilen));
  TPosImpCall call;
  Run->Start(QLatin1Char('U'), 0);
  Run->Line(Line("0010", "A1"), &call);
  EXPECT_FALSE(call.ArticleTaken);
  Run->Line(Line("0010", "A2"), &call);
  Run->Line(Line("0020", "B1"), &call);
  EXPECT_TRUE(call.ArticleTaken);
  Run->End();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Text, QStringLiteral("Die Stückliste ist voll (199 Zeilen)."));
  EXPECT_EQ(Stored("0010").size(), TKalkStueckliste::kZeilen);
  EXPECT_EQ(Stored("0020"), QStringList({"B1"}));
}

TEST_F(BomImportRunTest, APositionHeldElsewhereKeepsItsListAndTheRunGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Store("0020", 1, "S1"));
  const QString dir = DataDir();
  const int32_t held = P20;
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(dir, QStringLiteral("POS_Table"), dir + QStringLiteral("KZ_LTP_1.DAT"), held)));
  TPosImpCall call;
  Run->Start(QLatin1Char('U'), 0);
  Run->Line(Line("0020", "B1"), &call);
  Run->Line(Line("0030", "C1"), &call);
  Run->End();
  other.Release();
  ASSERT_GE(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].Text.startsWith(QStringLiteral("Die Position >0020< konnte nicht gespeichert werden.\r\nStatus: 84")))
      << Messages()[0].Text.toStdString();
  EXPECT_EQ(Stored("0020"), QStringList({"S1"}));
  EXPECT_DOUBLE_EQ(PositionDouble(P20, "NETTO21"), 0);
  EXPECT_EQ(Stored("0030"), QStringList({"C1"}));
}

}  // namespace
