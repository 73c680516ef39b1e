// The position import's bill-of-materials run on a document of its own: lines per position
// loaded and saved once, the quantity per position unit, the duplicate question's four answers,
// the end while a position is pending, a full list and a position another workstation holds.
#include <gtest/gtest.h>

#include "BomImportRun.h"
#include "EditorFixture.h"
#include "BTRVIParams.h"
#include "Kalk.h"
#include "KalkStueckliste.h"
#include "MasterPositionRules.h"
#include "LockHolderProcess.h"
#include "PosImportCall.h"
#include "VAccessFieldBuffer.h"

namespace {

// Gives each test a head with a wage of 50 at level 1 and three positions with the quantities 4, 1
// and 1. The quantity of 4 makes the division per position unit visible; with 1 it would go
// unnoticed.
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
    // The run was built on the raw pointer of Pma, so it goes before the table does.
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
    // Reads through a list object of its own, so only what was really saved is seen, not what a
    // run still holds in memory. Lines count from 1. firstQuantity gets level 1 of the first line
    // and is left as it was when the list is empty.
    TKalkStueckliste stk;
    stk.SetTable(Pma.get());
    EXPECT_TRUE(stk.LoadBillOfMaterials(QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("1"),
                                        QLatin1String(pos), 1));
    QStringList out;
    for (int n = 1; n <= stk.FStkAnzahl; ++n) out << stk.Zeile(n).Konto.trimmed();
    if (firstQuantity && stk.FStkAnzahl > 0) *firstQuantity = stk.Zeile(1).Menge[1];
    return out;
  }
  // Saves a list of material lines for a position. Only the first article number can be chosen,
  // the others follow from the line number: three lines with "A1" give A1, S2, S3. A failed save
  // ends only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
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
    // A control of its own rereads the record from the file and leaves the buffer of Pos, which
    // the run works with, alone.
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
  // Both lines belong to 0010, so its list is loaded once and stays in memory unsaved. The change
  // to 0020 then saves it and adjusts its price, one of each.
  EXPECT_EQ(Run->Loads, 1);
  EXPECT_EQ(Run->Saves, 0);
  Run->Line(Line("0020", "B1"), &call);
  EXPECT_EQ(Run->Loads, 2);
  EXPECT_EQ(Run->Saves, 1);
  EXPECT_EQ(Run->Adjustments, 1);
  // The unknown number still ends the position before it, so B1 is saved although C1 is refused.
  Run->Line(Line("0099", "C1"), &call);  // not in the document
  EXPECT_FALSE(call.PositionFound);
  EXPECT_FALSE(call.ArticleTaken);
  // The run ends while 0020 would be pending: nothing pending after the missing number.
  Run->Line(Line("0030", "D1"), &call);
  EXPECT_TRUE(Run->Pending());
  // The last position has no following line to trigger its saving; without End the article D1
  // would be lost.
  Run->End();
  EXPECT_FALSE(Run->Pending());
  // A1, A2, B1 and D1 count; the refused C1 does not.
  EXPECT_EQ(call.InsertedCount, 4);
  double quantity = 0;
  EXPECT_EQ(Stored("0010", &quantity), QStringList({"A1", "A2"}));
  EXPECT_DOUBLE_EQ(quantity, 2);  // 8 per position of 4
  EXPECT_EQ(Stored("0020"), QStringList({"B1"}));
  EXPECT_EQ(Stored("0030"), QStringList({"D1"}));
  // Material 2 × 1,25 × 2 lines.
  EXPECT_DOUBLE_EQ(PositionDouble(P10, "NETTO21"), 5.0);
  // The quantity of 0030 is 1, so the line keeps its quantity of 1 and adds 1 × 1.25.
  EXPECT_DOUBLE_EQ(PositionDouble(P30, "NETTO21"), 1.25);
  EXPECT_TRUE(Messages().empty());
}

// The adjustment reads and writes the head and the position by the field numbers of their
// layouts: it leaves the bytes that the same steps by name leave, also after both controls were
// reopened on each other's layout (numbers kept from before would hit other fields).
TEST_F(BomImportRunTest, AdjustsByFieldNumbersAsByName) {
  // Controls of the test's own, because they are closed and reopened on each other's tables below.
  auto head = OpenFile(17), pos = OpenFile(20);
  TBomImportRun run(head.get(), pos.get(), Pma.get(), nullptr, QStringLiteral("1001"), 1);
  TKalkStueckliste& stk = run.List();
  stk.SetOverheads(10, 6);
  const char* kinds[] = {"M", "L", "S"};
  for (int n = 1; n <= 3; ++n) {
    TStkZeile& z = stk.Zeile(n);
    z.Art1 = QLatin1String(kinds[n - 1]);
    for (int l = 1; l <= 3; ++l) {
      z.Menge[l] = 1.5 * l;
      z.Zeit[l] = n == 1 ? 3 : 0;
      z.Fakt[l] = 1;
      for (int t = 1; t <= 5; ++t) z.Preis[t][l] = 1.25 * t + n;
    }
  }
  // Every field either layout has of those the adjustment and the pricing use.
  auto fill = [&] {
    const std::vector<std::pair<const char*, const char*>> values = {
        {"GEMKOSTEN", "10"}, {"GEMKOSTENDM", "6"}, {"ANGEBLOHN1", "50"}, {"ANGEBLOHN2", "40"}, {"MENGE01", "2"},
        {"NETTO11", "4"},    {"NETTO21", "10"},    {"NETTO32", "3,5"},    {"NETTO43", "2"},     {"ZEIT11", "30"},
        {"ZEIT12", "0"},     {"STDLOHN1", "60"},   {"STDLOHN3", "45"},    {"FAKTOR21", "2"},    {"FAKTOR32", "1,5"},
        {"KALKON1", "True"}, {"MULTIPL21", "1,5"}, {"ZEIT1", "7"},        {"ZEIT2", "8"}};
    for (TVAccess* a : {head.get(), pos.get()}) {
      a->ClearBuffer();
      // The result is ignored on purpose: a layout lacks some of these names, and such a value is
      // simply not set.
      for (const auto& [name, value] : values) a->SetFieldValue(QLatin1String(name), QString::fromLatin1(value));
    }
  };
  // The yardstick: the same adjustment with each field looked up by its name at the moment of use.
  // Cost type and level form the name, so type 2 at level 1 is NETTO21.
  auto byName = [&](int level, QChar operation) {
    TVAccessFieldBuffer h(*head), p(*pos);
    const QString l = QString::number(level);
    TBomHead bh;
    bh.AngebLohn = h.FieldDouble(QStringLiteral("ANGEBLOHN") + l);
    bh.GemKosten = h.FieldDouble(QStringLiteral("GEMKOSTEN"));
    bh.GemKostenDM = h.FieldDouble(QStringLiteral("GEMKOSTENDM"));
    bh.StlPreisInPos = BTRVI::StlPreisInPos;
    // Fills the sums and the time of the level, which are read right after it.
    stk.SumCostTypes(level);
    TBomSums sums;
    for (int t = 1; t <= 5; ++t) sums.Sum[t] = stk.FStkSumme[t][level];
    sums.Time = stk.FStkZeit[level];
    TBomLevel values;
    auto netto = [&](int t) { return QStringLiteral("NETTO%1").arg(t) + l; };
    for (int t = 1; t <= 5; ++t) values.Netto[t] = p.FieldDouble(netto(t));
    values.Zeit = p.FieldDouble(QStringLiteral("ZEIT1") + l);
    values.StdLohn = p.FieldDouble(QStringLiteral("STDLOHN") + l);
    ApplyBomSumsToLevel(values, sums, bh, operation);
    for (int t = 1; t <= 5; ++t) p.SetFieldDouble(netto(t), values.Netto[t]);
    p.SetFieldDouble(QStringLiteral("ZEIT1") + l, values.Zeit);
    p.SetFieldDouble(QStringLiteral("STDLOHN") + l, values.StdLohn);
    // Comes last, because the price has to be worked out from the net values, time and wage just
    // written back.
    TPos_Kalk().CalcPositionPrice(h, p, level);
  };
  // The whole buffer is compared, so a write that lands in a field outside the adjustment shows up
  // too.
  auto bytes = [](const TVAccess& a) { return std::vector<uint8_t>(a.Buffer(), a.Buffer() + a.BufferCapacity()); };
  for (const char* layouts : {"as opened", "swapped"}) {
    SCOPED_TRACE(layouts);
    for (int level = 1; level <= 3; ++level)
      for (const QChar operation : {QLatin1Char('-'), QLatin1Char('+')}) {
        // Every level and operation starts from the same values, as the adjustment before has
        // changed the buffers.
        fill();
        const std::vector<uint8_t> head0 = bytes(*head), pos0 = bytes(*pos);
        run.ApplyBomSums(level, operation);
        const std::vector<uint8_t> headFast = bytes(*head), posFast = bytes(*pos);
        // Without this check an adjustment that did nothing at all could not be told from a
        // correct one by the run's own result.
        EXPECT_NE(posFast, pos0) << level;
        // Puts back the bytes from before the run, so that the way by name starts from the same
        // state.
        head->CopyToBuffer(head0.data(), int(head0.size()), 0);
        pos->CopyToBuffer(pos0.data(), int(pos0.size()), 0);
        byName(level, operation);
        EXPECT_EQ(bytes(*pos), posFast) << "level " << level << " " << char(operation.unicode());
        EXPECT_EQ(bytes(*head), headFast) << "level " << level << " " << char(operation.unicode());
      }
    // Table 20 now goes to the head control and 17 to the position control, the reverse of the
    // start. The run keeps the same two controls, so in the second pass it has to notice that
    // their layouts have changed.
    head->Close();
    pos->Close();
    ASSERT_TRUE(FC.OpenTable(20, head.get()));
    ASSERT_TRUE(FC.OpenTable(17, pos.get()));
  }
}

TEST_F(BomImportRunTest, AnArticleAlreadyFirstInTheListIsAskedFor) {
  // Yes takes the line and no skips it, each for this line only. "Nein, alle" also sets
  // StopImport, but the run does not remember it and asks again if it is handed another line;
  // ending the import is left to the caller. "Ja, alle" is remembered and silences the question.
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
    // Stored anew for each case, since a case answered with yes saves further lines.
    ASSERT_NO_FATAL_FAILURE(Store("0020", 1, "A1"));
    ClearMessages();
    TBomImportRun run(Head.get(), Pos.get(), Pma.get(), nullptr, QStringLiteral("1001"), 1);
    TPosImpCall call;
    call.StopImport = false;
    run.Start(QLatin1Char('U'), 0);
    // The second answer is for the repeated line; after "Ja, alle" it is not used.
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
  // Fills the list to its last line, so that the first imported line already finds no room.
  ASSERT_NO_FATAL_FAILURE(Store("0010", TKalkStueckliste::kZeilen));
  TPosImpCall call;
  Run->Start(QLatin1Char('U'), 0);
  Run->Line(Line("0010", "A1"), &call);
  EXPECT_FALSE(call.ArticleTaken);
  // The second line for the full list is refused without another message, which the single message
  // counted below proves.
  Run->Line(Line("0010", "A2"), &call);
  // Another position has a list of its own, so the same call object reports a taken article again.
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
  // The lock is held by another process, as another workstation would hold it, and covers only the
  // record of 0020.
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(dir, QStringLiteral("POS_Table"), dir + QStringLiteral("KZ_LTP_1.DAT"), held)));
  TPosImpCall call;
  Run->Start(QLatin1Char('U'), 0);
  Run->Line(Line("0020", "B1"), &call);
  // Moving on to 0030 is what makes the run save 0020, and there it meets the lock.
  Run->Line(Line("0030", "C1"), &call);
  Run->End();
  // Released before the position is read back for the checks.
  other.Release();
  ASSERT_GE(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].Text.startsWith(QStringLiteral("Die Position >0020< konnte nicht gespeichert werden.\r\nStatus: 84")))
      << Messages()[0].Text.toStdString();
  // List and price stay together: the old S1 is still stored and the net value is still 0, so the
  // failed save has left neither half behind. 0030 is saved as usual.
  EXPECT_EQ(Stored("0020"), QStringList({"S1"}));
  EXPECT_DOUBLE_EQ(PositionDouble(P20, "NETTO21"), 0);
  EXPECT_EQ(Stored("0030"), QStringList({"C1"}));
}

}  // namespace
