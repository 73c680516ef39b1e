// The position steps of the band engine: the status table, quantities of part invoices,
// prices with copper and euro, sums, the follow-up bands, bill-of-material and measurement lines.
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "BTRVIParams.h"
#include "DocBandFields.h"
#include "DocBandMeasure.h"
#include "DocBandPercent.h"
#include "DocumentRecords.h"
#include "GermanFormat.h"
#include "TVAFieldCodec.h"
#include "PositionBandFixture.h"

namespace {

// Stores position records, sends them one at a time through the band engine and checks what each
// step leaves behind: the bands in print, the state of the band's labels, the amounts in the open
// record and the running sums. Step runs one engine step for a record and Steps follows it through
// its follow-up bands; the tests then read Engine, Ctx and the band Pos. Engine and context live
// through a whole test, so loops over cases clear the sums they check and give the band back with
// ReturnDetailBand before the next position. The later tests set a shortcut against a slower
// reference path and demand the same result.
class DocBandPositionsTest : public TPositionBandFixture {
 protected:
  void SetUp() override {
    TPositionBandFixture::SetUp();
    Pos = PositionBand();
    // Taken before the first step, while the band still has its designed height, so that a test
    // can state growth as a difference in pixels instead of a height that depends on the fixture's
    // layout.
    BaseHeight = int(Pos->IntProp("Height"));
  }
  // Fills the lists by which the engine finds its sums: with the defaults, index 0 of LotSums is
  // lot 1 and index 0 of TitleSums is title "1 | 1". A title list that already has entries is
  // kept, while the lot list is always replaced.
  void Started() override {
    Engine->LotList = {QStringLiteral("1")};
    if (Engine->TitleList.isEmpty()) Engine->TitleList = {QStringLiteral("1 | 1")};
  }
  // With the defaults the total is 2 × 10 = 20, the amount the sums in these tests are built on.
  // The status goes into STATDR as text, and each call within a test uses a position number of its
  // own.
  int32_t Priced(const QString& posNr, int status, const char* q = "2", const char* price = "10") {
    return AddPosition(posNr, {{"STATDR", QString::number(status)}, {"MENGE01", QLatin1String(q)},
                               {"PREIS1", QLatin1String(price)}});
  }
  report::TQRCustomBand* Pos = nullptr;
  int BaseHeight = 0;
};

// ---- the status table ----

struct TStatusCase {
  int Status;
  // Options set before the step. Alt and Evt decide whether status 3 and status 7 print at all; LM
  // and Pauschal leave the position in print but hide its prices.
  bool Alt, Evt, LM, Pauschal;
  bool Printed;
  bool UnitShown, TotalShown;
  // A single blank is not the same as an empty caption here: status 2 and status 8 expect " " and
  // still no growth of the band.
  const char* Caption;
  int Grow;  // pixels
  // Subtotal is what the subtotal, lot and title sums each gain. Carry follows the printed total
  // instead: status 2 adds 20 to the sums but hides its total, so it carries 0, while status 1
  // shows its total and carries 20.
  double Subtotal, Carry;
  // Tells whether the step hands the position to the statistics. It is independent of the sums:
  // status 1 adds 20 to the subtotal and yet is not collected.
  bool Statistics;
};

// Runs every row as a position of its own through one engine. A status that prints is checked on
// its labels, height and sums; one that is suppressed must leave the sums and the statistics
// untouched as well.
TEST_F(DocBandPositionsTest, StatusTable) {
  // q 2 × 10,00 = 20,00; "Kurztext" ticked (the dialog's default).
  const TStatusCase cases[] = {
      {0, true, true, false, false, true, true, true, "", 0, 20, 20, true},
      {1, true, true, false, false, true, true, true, "", 0, 20, 20, false},
      {2, true, true, false, false, true, false, false, " ", 0, 20, 0, true},
      {3, true, true, false, false, true, true, false, "alternativ", 10, 0, 0, false},
      {3, false, true, false, false, false, false, false, "", 0, 0, 0, false},
      {4, true, true, false, false, true, false, false, "", 0, 20, 0, true},
      {4, true, true, false, true, true, false, false, "", 0, 20, 0, true},
      {5, true, true, false, false, true, false, true, "pauschal", 10, 20, 20, false},
      {5, true, true, false, true, true, false, false, "pauschal", 10, 20, 0, false},
      {6, true, true, false, false, true, true, true, "", 0, 20, 20, true},
      {7, true, true, false, false, true, true, false, "eventual", 10, 0, 0, false},
      {7, true, false, false, false, false, false, false, "", 0, 0, 0, false},
      {8, true, true, false, false, true, true, true, " ", 0, 20, 20, false},
      {9, true, true, false, false, true, true, true, "", 0, 20, 20, false},
      {10, true, true, false, false, true, true, true, "", 0, 20, 20, true},
      {0, true, true, true, false, true, false, false, "", 0, 20, 0, true},
      {0, true, true, false, true, true, false, false, "", 0, 20, 0, true},
      {3, true, true, true, false, true, false, false, "alternativ", 0, 0, 0, false},
  };
  int n = 0;
  for (const TStatusCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "StatDr " << c.Status << " alt " << c.Alt << " evt " << c.Evt << " LM " << c.LM
                                    << " pauschal " << c.Pauschal);
    // Sums, pending follow-up bands and collected statistics outlive a step. Without this reset
    // the 20 of one row would be counted into the next, and the expected amounts would depend on
    // the order of the rows.
    Engine->SubtotalSum = 0;
    Engine->PendingCarryOver = 0;
    Engine->LMBandPending = Engine->Position2Pending = false;
    Engine->LotSums.clear();
    Engine->TitleSums.clear();
    Ctx.Collected.clear();
    Ctx.Set(QStringLiteral("Alternativ"), c.Alt);
    Ctx.Set(QStringLiteral("Eventual"), c.Evt);
    Ctx.Set(QStringLiteral("LM"), c.LM);
    Ctx.Set(QStringLiteral("Pauschal"), c.Pauschal);
    // Statistics have to be on for every row, since an empty Ctx.Collected is meant to show that
    // the status kept the position out and not that booking was off.
    Ctx.Run.BookStatistics = true;
    // Bands shown before, so that a hidden element is the step's doing.
    for (report::TQRPrintable* e : Pos->findChildren<report::TQRPrintable*>()) e->SetBoolProp("Enabled", true);
    // The counter becomes a four-digit number, 0001, 0002 and so on, which keeps the records of
    // the rows apart.
    const int32_t p = Priced(QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0')), c.Status);
    const QStringList printed = Step(p);
    EXPECT_EQ(printed, c.Printed ? QStringList{"Position"} : QStringList{});
    // A suppressed position puts no band in print, so there are no labels to judge and no band to
    // give back. The row ends here once the sums and the statistics are known to be empty.
    if (!c.Printed) {
      EXPECT_EQ(Engine->SubtotalSum, 0);
      EXPECT_TRUE(Ctx.Collected.empty());
      continue;
    }
    EXPECT_EQ(On(Element(Pos, "PosEinzelpreis", true)), c.UnitShown);
    EXPECT_EQ(On(Element(Pos, "PosGesamtpreis", true)), c.TotalShown);
    EXPECT_EQ(Element<TZRLabel>(Pos, "PosStatus")->Caption(), QLatin1String(c.Caption));
    // Compared in pixels with the height from SetUp. It also shows that the 10 pixels of a status
    // 3, 5 or 7 row are gone again by the next position: a leftover would make the following row
    // fail.
    EXPECT_EQ(int(Pos->IntProp("Height")) - BaseHeight, c.Grow);
    EXPECT_DOUBLE_EQ(Engine->SubtotalSum, c.Subtotal);
    EXPECT_DOUBLE_EQ(Engine->At(Engine->LotSums, 0), c.Subtotal);
    EXPECT_DOUBLE_EQ(Engine->At(Engine->TitleSums, 0), c.Subtotal);
    EXPECT_DOUBLE_EQ(Engine->PendingCarryOver, c.Carry);
    EXPECT_EQ(!Ctx.Collected.empty(), c.Statistics);
    // Status 8 shows the wage, material and total labels as well. They were switched on before the
    // step, so this checks that the step leaves them on.
    if (c.Status == 8) {
      for (const char* name : {"PosLohn", "PosMat", "PosGesamt"}) EXPECT_TRUE(On(Element(Pos, name))) << name;
    }
    Engine->ReturnDetailBand();
  }
}

// The position band gets its height on every position; the step leaves it alone only while the
// band holds what its last setting wrote. Whatever changed the band between two positions, the
// band afterwards holds what setting its height on a band in the same state gives.
TEST_F(DocBandPositionsTest, BandHeightAsIfSetOnEveryPosition) {
  // The height in pixels alone would not be enough: the size list can be missing or differ while
  // the pixels agree, and the width belongs to the same geometry. A property that is absent counts
  // as part of the state too.
  static const QByteArray kGeometry[] = {"Width", "Height", "Size.Values"};
  // Zoom is held by the designed report and by the store, so both are changed together; otherwise
  // the two would disagree about the scale at which heights are turned into pixels.
  auto zoom = [this](int z) {
    Ctx.Designed->SetIntProp("Zoom", z);
    Ctx.Store->SetIntProp("Zoom", z);
  };
  // The cases run in this order on one band and their changes add up. Zoom is still 50 when the
  // bound height becomes 65, and the 65 still applies when zoom returns to 100, so inserting or
  // moving a case changes what the later ones test.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"nothing", [] {}},
      {"nothing again", [] {}},
      {"pixels grown", [this] { Pos->SetIntProp("Height", Pos->IntProp("Height") + 7); }},
      {"other height", [this] { Pos->SetHeightUnits(120); }},
      {"other width", [this] { Pos->SetGeometryUnits(0, 0, 1500, Pos->HeightUnits()); }},
      {"size list gone", [this] { Pos->Props().Remove("Size.Values"); }},
      {"zoom", [&zoom] { zoom(50); }},
      {"bound height", [this] { Ctx.Bind.PositionHeight = 65; }},
      {"zoom back", [&zoom] { zoom(100); }},
      {"alternative grows the band",
       [this] {
         // This change is itself a step: an alternative position grows the band, and the next
         // ordinary position has to bring the height back. Number 0999 lies well away from those
         // the counter below gives out.
         Ctx.Set(QStringLiteral("Alternativ"), true);
         Step(Priced(QStringLiteral("0999"), 3));
       }},
  };
  int n = 0;
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    // First an ordinary step, so that the band holds what the engine last wrote. Only then does
    // the case disturb it, which is the situation in which the engine must notice that its
    // shortcut no longer applies.
    Step(Priced(QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0')), 0));
    Engine->ReturnDetailBand();
    change();
    // Needed for the case that puts a position of its own in print; in the other cases the band
    // was given back just above.
    Engine->ReturnDetailBand();
    // The slow path on a band of the same report in the state of the position band.
    report::TQRCustomBand* slow = Band(QStringLiteral("Vergleich"));
    // Copies the disturbed geometry before the next step touches it. A property the position band
    // lacks is removed from the comparison band too, so both start from the same state, gaps
    // included.
    for (const QByteArray& prop : kGeometry) {
      if (const report::TValue* v = Pos->Props().Find(prop))
        slow->SetProp(prop, *v);
      else
        slow->Props().Remove(prop);
    }
    // The reference result: the height set outright, with no check whether it was needed. The step
    // below must leave the same three properties on the real band.
    slow->SetHeightUnits(Ctx.Bind.PositionHeight);
    Step(Priced(QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0')), 0));
    for (const QByteArray& prop : kGeometry) {
      const report::TValue* now = Pos->Props().Find(prop);
      const report::TValue* want = slow->Props().Find(prop);
      ASSERT_TRUE(now && want) << prop.constData();
      EXPECT_TRUE(*now == *want) << prop.constData();
    }
    EXPECT_DOUBLE_EQ(Pos->HeightUnits(), Ctx.Bind.PositionHeight);
    Engine->ReturnDetailBand();
  }
}

// ---- quantities ----

struct TQuantityCase {
  const char* DocType;
  // Number of the part invoice; 0 stands for a document without parts.
  int Part;
  bool Cumulative, TRMengen;
  double Quantity;
  const char* Field;  // of "PosMenge"
  // The value the step leaves in MENGE41 of the open record, which can differ from the quantity
  // that is priced.
  const char* Menge41;
};

// The record stores 10 in MENGE01, 3 in MENGE02 and 4 in MENGE03. For part 2 the part alone is
// therefore 4, and the quantity up to that part is 3 + 4 = 7. Price 1 makes the subtotal equal to
// the quantity the step used.
TEST_F(DocBandPositionsTest, QuantitiesByDocumentTypeAndPart) {
  const TQuantityCase cases[] = {
      {"Angebot", 0, false, false, 10, "MENGE01", "0"},
      {"Rechnung", 2, false, false, 7, "MENGE41", "7"},
      {"TeilRechnung", 2, false, false, 4, "MENGE03", "0"},
      {"TeilRechnung", 2, true, false, 7, "MENGE41", "7"},
      {"SchlussRech", 2, false, false, 4, "MENGE41", "0"},
      {"TeilRechnung", 2, false, true, 4, "MENGE41", "4"},
  };
  int n = 0;
  for (const TQuantityCase& c : cases) {
    SCOPED_TRACE(c.DocType);
    Ctx.Run.DocType = QLatin1String(c.DocType);
    Ctx.Run.PartNumber = c.Part;
    Ctx.Run.Cumulative = c.Cumulative;
    BTRVI::TRMengen = c.TRMengen;
    Engine->SubtotalSum = 0;
    const int32_t p = AddPosition(QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0')),
                                  {{"MENGE01", "10"}, {"MENGE02", "3"}, {"MENGE03", "4"}, {"PREIS1", "1"}});
    EXPECT_EQ(Step(p), QStringList{"Position"});
    EXPECT_DOUBLE_EQ(Engine->SubtotalSum, c.Quantity);
    EXPECT_EQ(Element<TZRDBLabel>(Pos, "PosMenge", true)->VAFieldName(), QLatin1String(c.Field));
    double menge41 = 0;
    GermanFormat::TryStrToFloat(PosField("MENGE41"), menge41);
    EXPECT_DOUBLE_EQ(menge41, QString::fromLatin1(c.Menge41).toDouble());
    Engine->ReturnDetailBand();
  }
  // A setting of the whole process, not of the fixture. The last row leaves it true, and it would
  // stay so for the tests that run after this one.
  BTRVI::TRMengen = false;
}

// The mask follows the unit: none, "%", "C", "kg" and "T" get three decimals, "m" and "St" get
// two.
TEST_F(DocBandPositionsTest, QuantityMaskByUnitAndZeroQuantity) {
  struct Case {
    const char* Unit;
    const char* Mask;
  };
  const Case cases[] = {{"", "#,###,###.###"}, {"%", "#,###,###.###"}, {"C", "#,###,###.###"},
                        {"kg", "#,###,###.###"}, {"T", "#,###,###.###"}, {"m", "#,###,###.##"},
                        {"St", "#,###,###.##"}};
  int n = 0;
  for (const Case& c : cases) {
    const int32_t p = AddPosition(QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0')),
                                  {{"EM", QLatin1String(c.Unit)}, {"MENGE01", "1"}, {"PREIS1", "1"}});
    Step(p);
    EXPECT_EQ(Element<TZRDBLabel>(Pos, "PosMenge", true)->Format(), QLatin1String(c.Mask)) << c.Unit;
    Engine->ReturnDetailBand();
  }
  // A quantity of 0 gives no band until NullMenge is on. The same stored record is stepped both
  // times, so the option alone makes the difference.
  const int32_t zero = AddPosition(QStringLiteral("0100"), {{"MENGE01", "0"}, {"PREIS1", "1"}});
  EXPECT_EQ(Step(zero), QStringList{});
  Ctx.Set(QStringLiteral("NullMenge"), true);
  EXPECT_EQ(Step(zero), QStringList{"Position"});
}

// Mend: the quantity column followed the part only with a text option ticked.
TEST_F(DocBandPositionsTest, PartColumnWithoutTextOptions) {
  // "Kurztext" is ticked by default, so it must be switched off here. The step then still has to
  // pick the column of part 2, MENGE03, though it sets no number mask.
  Ctx.Set(QStringLiteral("Kurztext"), false);
  Ctx.Set(QStringLiteral("Langtext"), false);
  Ctx.Run.DocType = QStringLiteral("TeilRechnung");
  Ctx.Run.PartNumber = 2;
  const int32_t p = AddPosition(QStringLiteral("0010"), {{"MENGE01", "10"}, {"MENGE03", "4"}, {"PREIS1", "1"}});
  Step(p);
  EXPECT_EQ(Element<TZRDBLabel>(Pos, "PosMenge", true)->VAFieldName(), QStringLiteral("MENGE03"));
  EXPECT_EQ(Element<TZRDBLabel>(Pos, "PosMenge", true)->Format(), QString()) << "the rest of the step keeps its condition";
}

// ---- prices ----

TEST_F(DocBandPositionsTest, CopperInPrice) {
  // Process-wide, like the copper value's other switches in BTRVI, and set back at the end of the
  // test so that later tests price without copper.
  BTRVI::MitCU = true;
  AddArticle(QStringLiteral("CU15"), {{"Werks_Gewicht2", "1"}, {"Werks_Basis2", "100"}, {"Werks_PreisEinh2", "1"}});
  Ctx.Run.CopperValue = 225;  // (225 - 100) × 0,01 = 1,25 per unit
  Ctx.Set(QStringLiteral("Kupfer"), true);
  // The costs begin with wage and material. Material is 0 here, so the 1,25 that PosMat shows
  // further down is the copper share and nothing else.
  Ctx.Costs = {10, 0, 0, 0, 0};
  // Quantity 4 at 10,00 plus 1,25 copper gives 11,25 per unit and 45,00 in total, and 4 × 1,25 =
  // 5,00 goes into the copper sum.
  const int32_t p = AddPosition(QStringLiteral("0010"), {{"POS_KONTO", "CU15"}, {"MENGE01", "4"}, {"PREIS1", "10"}});
  Step(p);
  EXPECT_DOUBLE_EQ(PosAmount("PREIS1"), 11.25);
  EXPECT_DOUBLE_EQ(PosAmount("GESAMT"), 45.00);
  EXPECT_DOUBLE_EQ(Engine->CopperSum, 5.00);
  EXPECT_EQ(Element<TZRLabel>(Pos, "PosMat", true)->Caption().trimmed(), QStringLiteral("1,25")) << "copper in the material";
  Engine->ReturnDetailBand();
  // Eventual: no copper in the total, none in the copper sum.
  const int32_t e = AddPosition(QStringLiteral("0020"),
                                {{"POS_KONTO", "CU15"}, {"MENGE01", "4"}, {"PREIS1", "10"}, {"STATDR", "7"}});
  // CopperSum runs on over the positions of a run. It is still 5,00 from the first position, and
  // staying there shows that neither this eventual position nor the alternative one after it adds
  // its own 5,00.
  Step(e);
  EXPECT_DOUBLE_EQ(PosAmount("GESAMT"), 0.00);
  EXPECT_DOUBLE_EQ(Engine->CopperSum, 5.00);
  Engine->ReturnDetailBand();
  const int32_t a = AddPosition(QStringLiteral("0030"),
                                {{"POS_KONTO", "CU15"}, {"MENGE01", "4"}, {"PREIS1", "10"}, {"STATDR", "3"}});
  Step(a);
  EXPECT_DOUBLE_EQ(Engine->CopperSum, 5.00) << "alternative positions add no copper";
  BTRVI::MitCU = false;
}

// 19.56 / 1.95583 is 10.00087, which becomes 10,00 per unit and 20,00 for two. The wage cost holds
// the same DM amount and must go through the same conversion before it reaches its label.
TEST_F(DocBandPositionsTest, EuroOutput) {
  Ctx.Set(QStringLiteral("Euro"), true);
  Ctx.Costs = {19.56, 0, 0, 0, 0};
  const int32_t p = AddPosition(QStringLiteral("0010"), {{"MENGE01", "2"}, {"PREIS1", "19.56"}});
  Step(p);
  EXPECT_DOUBLE_EQ(PosAmount("PREIS1"), 10.00);
  EXPECT_DOUBLE_EQ(PosAmount("GESAMT"), 20.00);
  EXPECT_EQ(Element<TZRLabel>(Pos, "PosLohn", true)->Caption().trimmed(), QStringLiteral("10,00"));
}

TEST_F(DocBandPositionsTest, CostLabelsOnlyForAmounts) {
  // Wage 12.5 and the third cost, 3, are the only amounts. Their captions come on, whereas a cost
  // of 0 switches off its caption, and for material the value label is checked as well.
  Ctx.Costs = {12.5, 0, 3, 0, 0};
  Step(Priced(QStringLiteral("0010"), 0));
  EXPECT_TRUE(On(Element(Pos, "LMLohnBez")));
  EXPECT_FALSE(On(Element(Pos, "LMMatBez")));
  EXPECT_TRUE(On(Element(Pos, "LMFrmBez")));
  EXPECT_FALSE(On(Element(Pos, "LMSonBez")));
  EXPECT_EQ(Element<TZRLabel>(Pos, "PosLohn", true)->Caption(), ZRLabel::FormatNumber(QStringLiteral("##,###,###.##"), 12.5));
  EXPECT_FALSE(On(Element(Pos, "PosMat", true)));
}

// ---- sums ----

TEST_F(DocBandPositionsTest, AlternativePositionsAndTitles) {
  // In an ordinary title an alternative position shows its own total but adds to no sum.
  Step(Priced(QStringLiteral("0010"), 3));
  EXPECT_DOUBLE_EQ(PosAmount("GESAMT"), 20.00) << "its total prints";
  EXPECT_DOUBLE_EQ(Engine->SubtotalSum, 0);
  EXPECT_DOUBLE_EQ(Engine->At(Engine->TitleSums, 0), 0);
  Engine->ReturnDetailBand();
  // Inside an alternative title the same kind of position does count towards that title, 20 here,
  // while the lot sum stays at 0, so the title has a sum to show without changing the lot.
  Engine->TitleStatus = 1;  // an alternative title
  Step(Priced(QStringLiteral("0020"), 3));
  EXPECT_DOUBLE_EQ(Engine->At(Engine->TitleSums, 0), 20);
  EXPECT_DOUBLE_EQ(Engine->At(Engine->LotSums, 0), 0);
  EXPECT_EQ(Element<TZRLabel>(Pos, "TitelStatus")->Caption(), QStringLiteral("alternativ"));
}

TEST_F(DocBandPositionsTest, SubTitlesReachTheirTopTitleAndSubtotals) {
  Band(QStringLiteral("ZwSummary"));
  // The run is started by hand before the lists are set. The first Step would otherwise start it
  // afterwards, when the titles below are already in place.
  StartOnce();
  Engine->TitleList = {QStringLiteral("1 | 1"), QStringLiteral("1 | 1.1")};
  Engine->MainTitleKey = QStringLiteral("1 | 1");
  // 3 × 5 = 15 goes to the position's own title 1.1 at index 1 and also to the title named by
  // MainTitleKey at index 0. The position that follows adds 20 to index 0 only, which makes 35.
  Step(AddPosition(QStringLiteral("0010"), {{"TITELNR", "1.1"}, {"MENGE01", "3"}, {"PREIS1", "5"}}));
  EXPECT_DOUBLE_EQ(Engine->At(Engine->TitleSums, 1), 15);
  EXPECT_DOUBLE_EQ(Engine->At(Engine->TitleSums, 0), 15);
  Engine->ReturnDetailBand();
  Step(Priced(QStringLiteral("0020"), 0));
  EXPECT_DOUBLE_EQ(Engine->At(Engine->TitleSums, 0), 35);
  Engine->ReturnDetailBand();
  // KENNUNG "Z" makes the record a subtotal line: it prints ZwSummary instead of the position band
  // and shows the running 35 as its amount. The sum itself is neither raised nor cleared by it.
  Step(AddPosition(QStringLiteral("0030"), {{"KENNUNG", "Z"}}));
  EXPECT_EQ(InPrint(), QStringList{"ZwSummary"});
  EXPECT_DOUBLE_EQ(PosAmount("GESAMT"), 35.00);
  EXPECT_DOUBLE_EQ(Engine->SubtotalSum, 35) << "a subtotal adds nothing";
}

// ---- follow-ups ----

TEST_F(DocBandPositionsTest, FollowUpBandsInOrder) {
  PositionBand(QStringLiteral("Position2"));
  PositionBand(QStringLiteral("LMPosition"), 80);
  report::TQRCustomBand* stk = Band(QStringLiteral("STKPosition"));
  Label(stk, QStringLiteral("StkEinzelpreis"));
  Label(stk, QStringLiteral("StkGesamtpreis"));
  Rich(Band(QStringLiteral("MASPosition")), QStringLiteral("Masse"));
  // The engine takes the existence of the second band from this binding, so making the band is not
  // enough to get it printed.
  Ctx.Bind.HasPosition2Band = true;
  Ctx.Set(QStringLiteral("Zuweisung"), true);
  Ctx.Set(QStringLiteral("ZuweisungMas"), true);
  Ctx.Costs = {5, 5, 0, 0, 0};
  const int32_t p = Priced(QStringLiteral("0010"), 4);
  AddBomLine(QStringLiteral("0010"), 1, {{"Art1", "M"}, {"Konto", "A1"}, {"Menge1", "1"}, {"Preis2_1", "3"}});
  AddBomLine(QStringLiteral("0010"), 2, {{"Art1", "M"}, {"Konto", "A2"}, {"Menge1", "2"}, {"Preis2_1", "4"}});
  AddMeasurement(QStringLiteral("0010"), 1, {"3*2"});
  // The bytes as stored, kept before the steps write prices and totals into the same buffer.
  FPos->SetPosition(p);
  ASSERT_EQ(FPos->GetDirect(), 0);
  const QByteArray before(reinterpret_cast<const char*>(FPos->Buffer()), FPos->DataLength());
  // A "-" is a step that prints nothing. After the two lines of the bill of material one such step
  // finds no further line, and only then do the measurements, the second band and the cost-type
  // band follow.
  EXPECT_EQ(Steps(p), (QStringList{"Position", "STKPosition", "STKPosition", "-", "MASPosition", "Position2",
                                   "LMPosition"}));
  EXPECT_DOUBLE_EQ(Engine->SubtotalSum, 20) << "only the first band adds";
  // The record is read again because the buffer holds the amounts of the steps. Equal bytes then
  // show that those amounts were never written to the file.
  ASSERT_EQ(Read(p), 0);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(FPos->Buffer()), FPos->DataLength()), before)
      << "the stored record is unchanged";
  // Status 5 never gets the cost-type band.
  const int32_t flat = Priced(QStringLiteral("0020"), 5);
  // LM is on, so the cost-type band is missing because of status 5. Position 0020 has neither
  // bill-of-material lines nor measurements, which leaves the second band as its only follow-up.
  Ctx.Set(QStringLiteral("LM"), true);
  EXPECT_EQ(Steps(flat), (QStringList{"Position", "Position2"}));
}

TEST_F(DocBandPositionsTest, BillOfMaterialLines) {
  report::TQRCustomBand* stk = Band(QStringLiteral("STKPosition"));
  TZRLabel* unit = Label(stk, QStringLiteral("StkEinzelpreis"));
  TZRLabel* total = Label(stk, QStringLiteral("StkGesamtpreis"));
  Ctx.Set(QStringLiteral("ZuweisungPreis"), true);
  Ctx.Set(QStringLiteral("ohneLohn"), true);
  Ctx.Run.Overhead = 10;
  Ctx.Run.OverheadAmount = 2;
  SetHead("MULTIPL21", QStringLiteral("0"));
  const int32_t p = AddPosition(QStringLiteral("0010"),
                                {{"MENGE01", "2"}, {"PREIS1", "1"}, {"FAKTOR11", "1"}, {"FAKTOR21", "1.2"}, {"KENNUNG", "S"}});
  AddBomLine(QStringLiteral("0010"), 1, {{"Art1", "L"}, {"Konto", "LOHN"}, {"Menge1", "30"}, {"Preis1_1", "40"}});
  AddBomLine(QStringLiteral("0010"), 2, {{"Art1", "M"}, {"Konto", "A2"}, {"Menge1", "0"}, {"Preis2_1", "5"}});
  AddBomLine(QStringLiteral("0010"), 3, {{"Art1", "M"}, {"Konto", "A1"}, {"Menge1", "3"}, {"Preis2_1", "5"}});
  // The lines are looked up for the position in the open buffer, so the position has to be read
  // before the first line is asked for.
  ASSERT_EQ(Read(p), 0);
  ASSERT_TRUE(Engine->NextBOMLine(QLatin1Char('F')));
  double u = 0, t = 0;
  // False means that the line is not to be printed, here because wage lines are switched off. Both
  // prices are worked out all the same: 23,00 per unit and, for the position's quantity of 2,
  // 46,00.
  EXPECT_FALSE(Engine->CalcBOMLinePrice(u, t));
  EXPECT_DOUBLE_EQ(u, 23.00);
  EXPECT_DOUBLE_EQ(t, 46.00);
  Ctx.Set(QStringLiteral("Zuweisung"), true);
  // The steps in turn: the position, the wage line that is switched off, the line with quantity 0,
  // the material line in print, and the step that finds no more lines. The material line costs 3 ×
  // 5 × 1.2 = 18,00 per unit and 36,00 for two, with no overhead in it.
  EXPECT_EQ(Steps(p), (QStringList{"Position", "-", "-", "STKPosition", "-"})) << "wage line skipped, zero line never";
  EXPECT_EQ(unit->Caption().trimmed(), QStringLiteral("18,00"));
  EXPECT_EQ(total->Caption().trimmed(), QStringLiteral("36,00"));
  Ctx.Set(QStringLiteral("ZuweisungPreis"), false);
  Ctx.Set(QStringLiteral("ohneLohn"), false);
  ASSERT_EQ(Read(p), 0);
  // Puts the engine straight into line mode at the first line, without a position step before it.
  // With ohneLohn off the wage line now prints, and with ZuweisungPreis off both of its price
  // labels must be hidden.
  Engine->BOMMode = true;
  Engine->BOMStep = QLatin1Char('F');
  bool more = false;
  Engine->LineStep(QLatin1Char('S'), more);
  EXPECT_EQ(InPrint(), QStringList{"STKPosition"});
  EXPECT_FALSE(On(unit));
  EXPECT_FALSE(On(total));
}

TEST_F(DocBandPositionsTest, BillOfMaterialCopper) {
  BTRVI::MitCU = true;
  AddArticle(QStringLiteral("CU15"), {{"Werks_Gewicht2", "1"}, {"Werks_Basis2", "100"}, {"Werks_PreisEinh2", "2"}});
  SetHead("KUPFERWERT", QStringLiteral("200"));  // (200 - 100) × 0,01 / 2 = 0,50
  const int32_t p = AddPosition(QStringLiteral("0010"), {{"MENGE01", "1"}, {"PREIS1", "1"}, {"FAKTOR21", "1.2"}});
  AddBomLine(QStringLiteral("0010"), 1, {{"Art1", "M"}, {"Konto", "CU15"}, {"Menge1", "3"}, {"Preis2_1", "5"}});
  AddBomLine(QStringLiteral("0010"), 2, {{"Art1", "M"}, {"Konto", "MISSING"}, {"Menge1", "3"}, {"Preis2_1", "5"}});
  Ctx.Set(QStringLiteral("Kupfer"), true);
  ASSERT_EQ(Read(p), 0);
  double u = 0, t = 0;
  // F goes to the first line of the position and N to the one after it; false says that there is
  // none left.
  ASSERT_TRUE(Engine->NextBOMLine(QLatin1Char('F')));
  Engine->CalcBOMLinePrice(u, t);
  // 3 × 5 × 1.2 = 18,00 plus copper of 3 × 0,50 = 1,50. The factor applies to the price alone:
  // with copper inside it the result would be 19,80.
  EXPECT_DOUBLE_EQ(u, 19.50);
  EXPECT_DOUBLE_EQ(Engine->CopperPerUnit, 1.50);
  EXPECT_DOUBLE_EQ(Engine->CopperWeight, 1.5);
  ASSERT_TRUE(Engine->NextBOMLine(QLatin1Char('N')));
  Engine->CalcBOMLinePrice(u, t);
  EXPECT_DOUBLE_EQ(u, 18.00) << "a missing article gets no copper";
  // The copper share belongs to a single line. For an article that cannot be found it has to go
  // back to 0, or the 1,50 of the line before would be carried into this one.
  EXPECT_DOUBLE_EQ(Engine->CopperPerUnit, 0);
  EXPECT_FALSE(Engine->NextBOMLine(QLatin1Char('N')));
  BTRVI::MitCU = false;
}

TEST_F(DocBandPositionsTest, StatisticsGetTheLines) {
  Ctx.Run.BookStatistics = true;
  const int32_t p = AddPosition(QStringLiteral("0010"), {{"MENGE01", "2"}, {"PREIS1", "1"}, {"FAKTOR21", "1"}, {"KENNUNG", "S"}});
  AddBomLine(QStringLiteral("0010"), 1, {{"Art1", "M"}, {"Konto", "A1"}, {"Menge1", "3"}, {"Preis2_1", "5"}});
  Step(p);
  ASSERT_EQ(Ctx.Collected.size(), 1u);
  EXPECT_DOUBLE_EQ(Ctx.Collected[0], 2);
  // The line's amount is 3 × 5 × 1 = 15.00, with a decimal point and not multiplied by the
  // position's quantity of 2.
  EXPECT_EQ(Ctx.CollectedLines[0], QStringList{"M A1 15.00"});
  // Collecting the lines works on the same open record that is printed, so the total the step
  // wrote there must still be in place afterwards.
  EXPECT_DOUBLE_EQ(PosAmount("GESAMT"), 2.00) << "the printed fields survive the statistics";
}

TEST_F(DocBandPositionsTest, MeasurementBand) {
  report::TQRCustomBand* mas = Band(QStringLiteral("MASPosition"));
  TZRRichText* rich = Rich(mas, QStringLiteral("Masse"));
  TVAccess bound;
  // The rich text starts out bound to a record and with Aufloesen on. The step must undo both,
  // because this band prints the text the engine builds and not the content of a field.
  rich->SetVAccess(&bound);
  rich->SetBoolProp("Aufloesen", true);
  Ctx.Set(QStringLiteral("ZuweisungMas"), true);
  Ctx.Set(QStringLiteral("ZuweisungMasKum"), true);
  Ctx.Run.DocType = QStringLiteral("TeilRechnung");
  Ctx.Run.PartNumber = 2;
  const int32_t p = AddPosition(QStringLiteral("0010"), {{"MENGE01", "2"}, {"MENGE03", "2"}, {"PREIS1", "1"}});
  // Entries such as "!1" and "!2" print as part headings. The part stays in force across records:
  // "5*1" in the second record has no marker and still comes under part 2.
  AddMeasurement(QStringLiteral("0010"), 1, {"L=2,5", "!1", "3*2", "!2", "4*2"});
  AddMeasurement(QStringLiteral("0010"), 2, {"5*1"});
  AddMeasurement(QStringLiteral("0020"), 1, {"9*9"});  // another position's
  EXPECT_EQ(Steps(p), (QStringList{"Position", "MASPosition"}));
  EXPECT_EQ(rich->VAccess(), nullptr);
  EXPECT_FALSE(rich->BoolProp("Aufloesen", true));
  ASSERT_NE(rich->Document(), nullptr);
  EXPECT_EQ(rich->Document()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{"___Teilaufmaß: 1___", "3*2", "___Teilaufmaß: 2___", "4*2", "5*1"}));
  // A fixed-width font is needed because the measurement text lines up its columns with blanks.
  EXPECT_EQ(rich->Document()->defaultFont().family(), QStringLiteral("Liberation Mono"));
}

TEST_F(DocBandPositionsTest, MeasurementLineSumsAndTooManyParts) {
  Ctx.Set(QStringLiteral("ZuweisungMasZeile"), true);
  const int32_t p = AddPosition(QStringLiteral("0010"), {{"EM", "T"}, {"MENGE01", "2"}});
  // The entry "!41" names a part beyond those the engine takes. It is answered with a message,
  // shown once, and the lines before it still reach the text.
  AddMeasurement(QStringLiteral("0010"), 1, {"3*2", "!41"}, {6, 0});
  ASSERT_EQ(Read(p), 0);
  ASSERT_TRUE(Engine->HasMeasurementLines());
  Engine->BuildMeasurementText();
  // The expression is padded to 60 characters and its sum follows right-aligned in 11, with three
  // decimals for unit "T".
  EXPECT_TRUE(Ctx.Measure.toPlainText().startsWith(QStringLiteral("3*2").leftJustified(60) + QStringLiteral("      6,000")));
  EXPECT_EQ(Ctx.Shown, QStringList{docband::TooManyPartsMessage()});
}

// ---- percentage positions ----

TEST_F(DocBandPositionsTest, PercentagePosition) {
  AddPosition(QStringLiteral("0010"), {{"MENGE01", "2"}, {"NETTO11", "20"}, {"FAKTOR11", "1.5"}, {"PREIS1", "1"}});
  AddPosition(QStringLiteral("0020"), {{"MENGE01", "4"}, {"NETTO11", "10"}, {"FAKTOR11", "1"}, {"PREIS1", "1"}});
  // The range 0010 to 0020 of kind L gives the wage base 2 × 20 × 1.5 = 60 plus 4 × 10 × 1 = 40,
  // so 100, and 3 percent of it is 3,00. The stored price 99 takes no part, nor does the copper
  // option.
  const int32_t p = AddPosition(QStringLiteral("0030"),
                                {{"EM", "%"}, {"MENGE01", "3"}, {"VP_LOSNR", "1"}, {"VP_TITELNR", "1"},
                                 {"VP_POSNR", "0010"}, {"BP_LOSNR", "1"}, {"BP_TITELNR", "1"}, {"BP_POSNR", "0020"},
                                 {"VON_BIS_ART", "L"}, {"PREIS1", "99"}});
  Ctx.Set(QStringLiteral("Kupfer"), true);
  Step(p);
  EXPECT_DOUBLE_EQ(PosAmount("GESAMT"), 3.00);
  EXPECT_TRUE(Engine->HasPercentagePositions);
  // The base, not the 3,00, is kept under the position's key. A later percentage position whose
  // range includes this one takes the stored base instead of computing it again.
  EXPECT_DOUBLE_EQ(Engine->PercentageBases.value(docband::PercentageKey(*FPos)), 100.00);
  EXPECT_TRUE(Ctx.Collected.empty());
}

// Mend: "%Z" is a unit of its own: no range, no base messages, priced as stored.
TEST_F(DocBandPositionsTest, PercentZIsPricedAsAnyUnit) {
  const int32_t p = AddPosition(QStringLiteral("0010"), {{"EM", "%Z"}, {"MENGE01", "2"}, {"PREIS1", "7"}});
  Step(p);
  EXPECT_DOUBLE_EQ(PosAmount("GESAMT"), 14.00);
  EXPECT_FALSE(Engine->HasPercentagePositions);
  EXPECT_TRUE(Ctx.Shown.isEmpty()) << Ctx.Shown.join('|').toStdString();
}

// A position another workstation holds (bias 200) prints all the same: the run only reads.
TEST_F(DocBandPositionsTest, LockedPositionPrints) {
  const int32_t p = Priced(QStringLiteral("0010"), 0);
  TVAccess other;
  // A second view of the positions table holds the lock while the engine steps through its own
  // view. The lock is released only after the checks, so it is in force during the whole step.
  ASSERT_TRUE(FFc->OpenTable(20, &other));
  other.SetPosition(p);
  ASSERT_EQ(other.GetDirect(200), 0);
  EXPECT_EQ(Step(p), QStringList{"Position"});
  EXPECT_DOUBLE_EQ(PosAmount("GESAMT"), 20.00);
  EXPECT_TRUE(Ctx.Shown.isEmpty());
  other.Unlock();
}

}  // namespace

// Amounts go into the position's number fields as their two-decimal texts would put them there:
// the same bytes over many amounts at two places, their neighbours, zeros of both signs, amounts
// of more places and amounts too large for the shortcut.
TEST_F(DocBandPositionsTest, AmountsWrittenAsTheirTextWouldBe) {
  TVAccess& v = *FPos;
  v.ClearBuffer();
  // A fixed seed gives the same amounts in every run, so a mismatch can be repeated.
  std::mt19937_64 random(66);
  // Chosen for the edges of rounding: zeros of both signs, amounts that round to zero, halves of a
  // cent, and 2.675, which as a double lies slightly below the half. The last values are too large
  // to be handled as cents in the quick way.
  std::vector<double> values = {0.0, -0.0, 0.004, -0.004, 0.005, -0.005, 2.675, 19.99, -19.99, 1e11, 4.5e11, 1e13, 1e40};
  for (int i = 0; i < 30000; ++i) {
    // Whole cents from -1000000000000 to 999999999999. The remainder is made signed before the
    // subtraction, otherwise the lower half would wrap round to huge positive numbers.
    const double cents = double(int64_t(random() % 2000000000000ULL) - 1000000000000LL);
    const double amount = cents / 100;
    // The next doubles above and below an amount test whether the shortcut takes a near miss for
    // an exact cent value. The last two values generally have more than two places and need real
    // rounding.
    values.insert(values.end(), {amount, std::nextafter(amount, 1e300), std::nextafter(amount, -1e300),
                                 amount / 7, amount * 1.1 + 0.2});
  }
  const std::vector<uint8_t> start(v.Buffer(), v.Buffer() + v.BufferCapacity());
  for (double value : values) {
    for (const char* field : {"GESAMT", "PREIS1"}) {
      // Text path and direct path start from the same bytes, and the whole buffer is compared, so
      // a byte written outside the field is noticed too.
      std::copy(start.begin(), start.end(), v.Buffer());
      v.SetFieldValue(QLatin1String(field), GermanFormat::FormatFixed(value, 2));
      const std::vector<uint8_t> text(v.Buffer(), v.Buffer() + v.BufferCapacity());
      std::copy(start.begin(), start.end(), v.Buffer());
      TDocBandEngine::PutAmount(v, field, value);
      const std::vector<uint8_t> direct(v.Buffer(), v.Buffer() + v.BufferCapacity());
      ASSERT_EQ(direct, text) << field << " " << std::setprecision(17) << value;
    }
  }
  // The carry-over in the head as its text of 15 digits.
  TVAccess& head = *FHead;
  const std::vector<uint8_t> headStart(head.Buffer(), head.Buffer() + head.BufferCapacity());
  for (double value : values) {
    std::copy(headStart.begin(), headStart.end(), head.Buffer());
    // Up to 15 significant digits with a decimal comma, so 1234.5 becomes "1234,5". Unlike the
    // amounts above, the carry-over is not cut to two decimals.
    head.SetFieldValue(QStringLiteral("Summe14"),
                       QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')));
    const std::vector<uint8_t> text(head.Buffer(), head.Buffer() + head.BufferCapacity());
    std::copy(headStart.begin(), headStart.end(), head.Buffer());
    TDocBandEngine::PutCarryOver(head, value);
    const std::vector<uint8_t> direct(head.Buffer(), head.Buffer() + head.BufferCapacity());
    ASSERT_EQ(direct, text) << "Summe14 " << std::setprecision(17) << value;
  }
}

// The elements a step sets are taken once per band and run: a label added to the band, one given
// another name and a rich text added between two runs are set by the next run as the band's
// elements by name (TDocBandEngine::Elements) list them.
TEST_F(DocBandPositionsTest, ElementsOfTheBandTakenAgainInTheNextRun) {
  Ctx.Set(QStringLiteral("Alternativ"), true);
  int n = 0;
  // Starts a fresh run and first sets captions, visibility and LangText to values the step has to
  // change. An element that the engine fails to take up therefore shows by its old value.
  auto run = [&] {
    FStarted = false;  // a run of its own (ReportBeforePrint)
    Engine->ReturnDetailBand();
    for (report::TQRPrintable* e : Pos->findChildren<report::TQRPrintable*>()) {
      e->SetBoolProp("Enabled", true);
      if (qobject_cast<TZRLabel*>(e)) static_cast<TZRLabel*>(e)->SetCaption(QStringLiteral("vorher"));
      e->SetBoolProp("LangText", false);
    }
    Step(Priced(QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0')), 3));
  };
  // Counts the elements as well as checking them: without the counts, a loop that found no element
  // would pass. Plain and data-bound labels can share a name, so the casts decide which of them
  // each loop looks at.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    int statusLabels = 0, totals = 0, rich = 0;
    for (report::TQRPrintable* e : TDocBandEngine::Elements(Pos, QStringLiteral("PosStatus")))
      if (auto* label = qobject_cast<TZRLabel*>(e); label && !qobject_cast<TZRDBCustomLabel*>(e)) {
        EXPECT_EQ(label->Caption(), QStringLiteral("alternativ"));
        ++statusLabels;
      }
    for (report::TQRPrintable* e : TDocBandEngine::Elements(Pos, QStringLiteral("PosGesamtpreis")))
      if (qobject_cast<TZRDBCustomLabel*>(e)) {
        EXPECT_FALSE(On(e));
        ++totals;
      }
    // Rich texts are taken by type and not by name, so one with an unfamiliar name has to follow
    // the Langtext option as well.
    for (TZRRichText* r : Pos->findChildren<TZRRichText*>()) {
      EXPECT_EQ(r->BoolProp("LangText"), Ctx.Option(u"Langtext"));
      ++rich;
    }
    return std::tuple{statusLabels, totals, rich};
  };
  run();
  EXPECT_EQ(check("first run"), std::tuple(1, 1, 1));
  // The band now has the original status label, a new one and the former PosEP under the name
  // PosStatus, which makes three, plus two totals and two rich texts. A list of elements kept from
  // the first run would miss the additions.
  Label(Pos, QStringLiteral("PosStatus"));
  Element<TZRLabel>(Pos, "PosEP")->SetVarName(QStringLiteral("PosStatus"));
  DbLabel(Pos, QStringLiteral("PosGesamtpreis"));
  Rich(Pos, QStringLiteral("Zweiter-Text"));
  Ctx.Set(QStringLiteral("Langtext"), true);
  run();
  EXPECT_EQ(check("second run"), std::tuple(3, 2, 2));
}

// A property the step sets is left alone when it holds the value already; whatever form the
// value had before, the element's properties afterwards are those setting it gives.
TEST_F(DocBandPositionsTest, PropertiesAsIfSetOnEveryPosition) {
  using report::TValue;
  struct TSet {
    const char* VarName;
    // Tells a data-bound label from a plain one, as the band can have both under one name.
    bool Db;
    const char* Prop;
    TValue Value;  // what the step sets for a position of status 0 with "Kurztext" ticked
  };
  const TSet sets[] = {
      {"PosStatus", false, "Caption", TValue::FromString(QString())},
      {"PosEP", false, "Enabled", TValue::FromBool(false)},
      {"PosEinzelpreis", true, "Enabled", TValue::FromBool(true)},
      {"PosArtikelNr", true, "Enabled", TValue::FromBool(false)},
      {"PosMenge", true, "Format", TValue::FromString(QStringLiteral("#,###,###.##"))},
      {"Positions-Text", false, "KurzText", TValue::FromBool(true)},
      {"Positions-Text", false, "LangText", TValue::FromBool(false)},
      {"Positions-Text", false, "Aufloesen", TValue::FromBool(false)},
  };
  // Makes two forms of a value that compare as equal but differ in whether the raw bytes are null.
  // Only a separate look at isNull can tell them apart.
  auto stored = [](const TValue& v, bool nullRaw) {
    TValue w = v;
    w.Raw = nullRaw ? QByteArray() : QByteArray("");  // an equal empty text, null or not
    return w;
  };
  // The forms a property may have before the step. Those that equal the target value tempt the
  // step to skip the write; the number and the wide string have the wrong type and must be
  // replaced, and a removed property must come back.
  const std::vector<std::pair<const char*, std::function<void(report::TStreamComponent*, const TSet&)>>> before = {
      {"the same value", [](report::TStreamComponent* e, const TSet& s) { e->SetProp(s.Prop, s.Value); }},
      {"none", [](report::TStreamComponent* e, const TSet& s) { e->Props().Remove(s.Prop); }},
      {"the other value",
       [](report::TStreamComponent* e, const TSet& s) {
         e->SetProp(s.Prop, s.Value.Type == report::vaTrue    ? TValue::FromBool(false)
                            : s.Value.Type == report::vaFalse ? TValue::FromBool(true)
                                                              : TValue::FromString(QStringLiteral("x")));
       }},
      {"as a number", [](report::TStreamComponent* e, const TSet& s) { e->SetProp(s.Prop, TValue::FromInt(1)); }},
      {"as a wide string",
       [](report::TStreamComponent* e, const TSet& s) { e->SetProp(s.Prop, TValue::FromWideString(s.Value.ToString())); }},
      {"an empty text not null",
       [&](report::TStreamComponent* e, const TSet& s) { e->SetProp(s.Prop, stored(s.Value, false)); }},
      {"an empty text null", [&](report::TStreamComponent* e, const TSet& s) { e->SetProp(s.Prop, stored(s.Value, true)); }},
  };
  auto element = [&](const TSet& s) -> report::TStreamComponent* {
    // For rich texts the Db flag is ignored; for labels it must agree with the element's class.
    for (report::TQRPrintable* e : TDocBandEngine::Elements(Pos, QLatin1String(s.VarName)))
      if (qobject_cast<TZRRichText*>(e) || (qobject_cast<TZRDBCustomLabel*>(e) != nullptr) == s.Db) return e;
    return nullptr;
  };
  // The slow path: an element of the same class with the properties the element had before the
  // step, each property set.
  auto twin = [this](report::TStreamComponent* e) -> std::unique_ptr<report::TStreamComponent> {
    if (qobject_cast<TZRRichText*>(e)) return std::make_unique<TZRRichText>(FHost.get());
    if (qobject_cast<TZRDBLabel*>(e)) return std::make_unique<TZRDBLabel>(FHost.get());
    return std::make_unique<TZRLabel>(FHost.get());
  };
  int n = 0;
  for (const auto& [name, change] : before) {
    SCOPED_TRACE(name);
    Engine->ReturnDetailBand();
    std::vector<std::pair<report::TStreamComponent*, std::unique_ptr<report::TStreamComponent>>> slow;
    for (const TSet& s : sets) {
      report::TStreamComponent* e = element(s);
      ASSERT_TRUE(e) << s.VarName;
      change(e, s);
      // Makes one twin per element. It compares with the last entry only, so the rows of an
      // element must stand together in the table, as the three of "Positions-Text" do.
      if (slow.empty() || slow.back().first != e) slow.emplace_back(e, twin(e));
    }
    // A loop of its own, because an element with several rows is changed several times. The twin
    // must copy the properties after the last change and before the step, and then gets each value
    // set without a check.
    for (auto& [e, t] : slow) {
      t->Props() = e->Props();
      for (const TSet& s : sets)
        if (element(s) == e) t->SetProp(s.Prop, s.Value);
    }
    Step(Priced(QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0')), 0));
    for (const auto& [e, t] : slow) {
      EXPECT_TRUE(e->Props() == t->Props()) << e->StringProp("VarName").toStdString();
      ASSERT_EQ(e->Props().Items().size(), t->Props().Items().size());
      // Equal properties do not yet show equal nulls, so the raw bytes are compared for that item
      // by item, which also relies on both lists having the same length and order.
      for (size_t i = 0; i < e->Props().Items().size(); ++i)
        EXPECT_EQ(e->Props().Items()[i].Value.Raw.isNull(), t->Props().Items()[i].Value.Raw.isNull())
            << e->StringProp("VarName").toStdString() << " " << e->Props().Items()[i].Name.constData();
    }
  }
}

// The fields every step reads are found by numbers kept per layout, and integer fields read as
// numbers: the same numbers as by name and the same values as the trimmed text's toInt, over
// views of other layouts, views made anew in the place of others, a view never opened, names a
// layout lacks, integers of every width's range and fields of other types.
TEST_F(DocBandPositionsTest, FieldsByKeptNumberAndIntegersAsTheirText) {
  // The names belong to different tables, one is in no layout at all, and "NAECHST" stands beside
  // "Naechst". Each lookup object is used on all the views in turn and must not give one layout's
  // number for another.
  const docband::TFieldNumber fields[] = {
      docband::TFieldNumber("NAECHST"), docband::TFieldNumber("KZ"),      docband::TFieldNumber("STATDR"),
      docband::TFieldNumber("Summe14"), docband::TFieldNumber("Naechst"), docband::TFieldNumber("KeinFeld"),
      docband::TFieldNumber("PREIS1"),  docband::TFieldNumber("LOSNR"),   docband::TFieldNumber("GESAMT")};
  std::optional<TVAccess> made;  // a view made anew at the same place, of another table each round
  TVAccess unopened;
  for (const int table : {20, 22, 17, 20, 6}) {
    SCOPED_TRACE(table);
    // Emptying and refilling the optional puts a new view at the old address. A number remembered
    // by the view's address alone would then be that of the table before.
    made.reset();
    made.emplace();
    ASSERT_TRUE(FFc->OpenTable(table, &*made));
    // Each lookup is made twice, so that the number just found and the one kept from it are both
    // compared with the search by name.
    for (const TVAccess* v : {FPos.get(), FHead.get(), &*made, &unopened, FStk.get(), FMat.get()})
      for (const docband::TFieldNumber& f : fields)
        for (int again = 0; again < 2; ++again) EXPECT_EQ(f(*v), v->FieldNumber(QLatin1String(f.Name()))) << f.Name();
  }
  TVAccess& v = *FPos;
  // Both sides must agree on success as well as on the number: a text that is no integer, or one
  // outside the range of int, gives 0 and a false flag.
  auto same = [&](const docband::TFieldNumber& f, const char* what) {
    bool ok = true, textOk = false;
    const int n = docband::FieldInt(v, f, &ok);
    const int text = v.FieldText(v.FieldNumber(QLatin1String(f.Name()))).trimmed().toInt(&textOk);
    EXPECT_EQ(n, text) << f.Name() << " " << what;
    EXPECT_EQ(ok, textOk) << f.Name() << " " << what;
    EXPECT_EQ(docband::FieldInt(v, f), text) << f.Name() << " " << what;
  };
  for (const char* name : {"NAECHST", "STATDR"}) {
    const docband::TFieldNumber f(name);
    const TVAField* field = v.FieldAt(f(v));
    ASSERT_TRUE(field && field->Type == TVAFieldType::Integer) << name;
    // The largest value of the field's width, such as 32767 for two bytes; eight bytes are handled
    // apart because the shift would overflow. In such a wide field the extremes do not fit an int,
    // so the failing case is covered too.
    const int64_t top = field->Size >= 8 ? INT64_MAX : (int64_t(1) << (8 * field->Size - 1)) - 1;
    for (const int64_t value : {int64_t(0), int64_t(1), int64_t(-1), int64_t(42), top, -top - 1, top / 3, -top / 7}) {
      v.ClearBuffer();
      // Writes the value byte by byte with the lowest first, past the text conversion, so that the
      // extremes are in the buffer exactly. The cast keeps the two's complement of negative
      // values: -1 fills every byte with 0xFF.
      for (int b = 0; b < field->Size; ++b) v.Buffer()[field->Offset + b] = uint8_t(uint64_t(value) >> (8 * b));
      same(f, std::to_string(value).c_str());
    }
  }
  // Other types: their text.
  for (const auto& [name, text] : std::vector<std::pair<const char*, QString>>{
           {"LOSNR", "12"}, {"LOSNR", " 7 "}, {"LOSNR", "x1"}, {"LOSNR", ""}, {"KZ", "P"}, {"GESAMT", "12,5"},
           {"GESAMT", "3"}, {"NACHTRAG", "True"}}) {
    v.ClearBuffer();
    Put(v, name, text);
    same(docband::TFieldNumber(name), qPrintable(text));
  }
}

// Short text fields are read through their texts kept by their bytes: every read gives what the
// view gives (padded and trimmed), while the values go round through more texts than are kept,
// with blanks on either side, bytes that read differently in the two code pages (switched under
// the same bytes), views of other layouts and one made anew in the place of another, a view never
// opened, and fields the memo leaves to the view (an integer, a long text, a name a layout lacks).
TEST_F(DocBandPositionsTest, TextFieldsKeptByTheirBytesReadAsTheView) {
  const docband::TTextField fields[] = {docband::TTextField("KZ"),      docband::TTextField("LOSNR"),
                                        docband::TTextField("EM"),      docband::TTextField("NACHTRAG"),
                                        docband::TTextField("TITELNR"), docband::TTextField("NAECHST"),
                                        docband::TTextField("KOMMNR"),  docband::TTextField("KeinFeld")};
  auto same = [&](const TVAccess& v, const char* what) {
    for (const docband::TTextField& f : fields) {
      // The reference is the view's own access by field number. Each value is asked for twice,
      // once when it may be new to the memo and once when it may come from there.
      const int n = v.FieldNumber(QLatin1String(f.Number().Name()));
      for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(f.Value(v), v.FieldValue(n)) << f.Number().Name() << " " << what;
        EXPECT_EQ(f.Trimmed(v), v.FieldText(n).trimmed()) << f.Number().Name() << " " << what;
      }
    }
  };
  std::optional<TVAccess> made;
  TVAccess unopened;
  // Some values return at the end, after enough others to have pushed them out, so a text that was
  // dropped and read again is tested as well as one still kept.
  const std::vector<QByteArray> values = {"P", "T", " L", "X ", "1", "10", "2", "m", "%", "True", "False", "\t7",
                                          "\x84", "\x94x", "", "P", "m", "10", "\x84"};
  for (const int table : {20, 22, 20}) {
    SCOPED_TRACE(table);
    made.reset();
    made.emplace();
    ASSERT_TRUE(FFc->OpenTable(table, &*made));
    for (int round = 0; round < 2; ++round)
      for (const QByteArray& value : values)
        for (TVAccess* v : {FPos.get(), &*made, FStk.get()}) {
          v->ClearBuffer();
          // The bytes are put in directly and only into fields that lie wholly inside the buffer.
          // Fields of other types get the same bytes, which checks that the memo leaves them to
          // the view.
          for (const docband::TTextField& f : fields)
            if (const TVAField* field = v->FieldAt(v->FieldNumber(QLatin1String(f.Number().Name())));
                field && field->Offset >= 0 && field->Offset + field->Size <= v->BufferCapacity())
              for (int b = 0; b < field->Size; ++b)  // the value's bytes, then blanks (or bytes of other types)
                v->Buffer()[field->Offset + b] = b < value.size() ? uint8_t(value[b]) : uint8_t(' ');
          // The bytes stay the same while the code page goes there and back. A memo that knew a
          // text by its bytes alone would return the reading of the other page.
          for (const int codePage : {int(cpOem), int(cpWindows), int(cpOem)}) {
            v->SetDataCodePage(codePage);
            same(*v, value.constData());
          }
          v->SetDataCodePage(cpOem);
        }
    same(unopened, "unopened");
  }
}

// A part's quantity is found by field numbers kept per layout: the same as by the names, for every
// part number (and those outside), units of two and of three decimals (with blanks around), over
// the positions view, one of another layout (no such fields) and one made anew in turn.
TEST_F(DocBandPositionsTest, PartQuantityByKeptNumbersAsByName) {
  // The reference by field name: 0 for a part number without a field or for a layout that lacks
  // it, otherwise the stored number rounded as the unit asks.
  auto byName = [](const TVAccess& v, int n) {
    const QString name = QuantityField(n);
    if (name.isEmpty()) return 0.0;
    const TVAField* f = v.FindField(name);
    if (!f) return 0.0;
    const double value = TVAFieldCodec::ToDouble(*f, v.Buffer(), v.DataLength());
    return TForm_Controll::RoundQuantity(v.FieldValue(QStringLiteral("EM")).trimmed(), value);
  };
  std::optional<TVAccess> made;
  TVAccess unopened;
  for (const int table : {20, 22, 20}) {
    SCOPED_TRACE(table);
    made.reset();
    made.emplace();
    ASSERT_TRUE(FFc->OpenTable(table, &*made));
    for (const QString& unit : {QStringLiteral("m"), QStringLiteral("%"), QStringLiteral(" t "), QString(),
                                QStringLiteral("Stk")})
      for (TVAccess* v : {FPos.get(), &*made, FStk.get(), &unopened}) {
        v->ClearBuffer();
        if (v->FieldNumber(QStringLiteral("EM")) >= 0) Put(*v, "EM", unit);
        // Every part number gets a different value, so a wrong field cannot go unnoticed, and five
        // decimals make the rounding matter: for 6 the value is 0,40736, which gives 0,41 or
        // 0,407. Small numbers give negative quantities.
        for (int n = 0; n <= 40; ++n)
          if (v->FieldNumber(QuantityField(n)) >= 0) Put(*v, qPrintable(QuantityField(n)), GermanFormat::FormatFixed(n * 1.23456 - 7, 5));
        for (const char* other : {"Menge1", "Menge2"})
          if (v->FieldNumber(QLatin1String(other)) >= 0) Put(*v, other, QStringLiteral("4,5678"));
        // Goes beyond the numbers filled above at both ends, so that part numbers without a field
        // are asked for as well.
        for (int n = -2; n <= 42; ++n)
          for (int again = 0; again < 2; ++again)
            EXPECT_EQ(PartQuantity(*v, n), byName(*v, n)) << n << " " << unit.toStdString();
      }
  }
}

// A position finds its title's sums by the title list's key without making it: the same index as
// the list's indexOf of lot + " | " + title, for keys met twice (the first counts), lot and title
// numbers that hold the separator or end where another begins, empty numbers and an empty list.
TEST(DocBandTitleKeyTest, TitleKeyIndexAsIndexOfTheKey) {
  // Made to mislead a comparison by pieces: "1 | 1 | 1" is met by lot "1" with title "1 | 1" and
  // also by lot "1 | 1" with title "1", and " | " is the key of two empty numbers. "01 | 2" stands
  // at 1 and 3, and 1 must be found.
  const QStringList lists[] = {
      {},
      {QStringLiteral("01 | 1"), QStringLiteral("01 | 2"), QStringLiteral("02 | 1"), QStringLiteral("01 | 2")},
      {QStringLiteral("1 | 1 | 1"), QStringLiteral(" | "), QStringLiteral("01 |  1"), QStringLiteral("01 | 10"),
       QStringLiteral("01 | 1"), QStringLiteral("01| 1"), QStringLiteral("01 |1"), QStringLiteral("0 | 11"),
       QStringLiteral("01 | "), QStringLiteral(" | 1")}};
  const QString numbers[] = {QString(), QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("2"),
                             QStringLiteral("02"), QStringLiteral("10"), QStringLiteral(" 1"),
                             QStringLiteral("1 | 1"), QStringLiteral("0"), QStringLiteral("11")};
  // Every list is tried with every pair of lot and title. Many of these keys are in no list, so
  // the -1 of indexOf is compared too.
  for (const QStringList& list : lists)
    for (const QString& lot : numbers)
      for (const QString& title : numbers)
        EXPECT_EQ(docband::TitleKeyIndex(list, lot, title), int(list.indexOf(lot + QStringLiteral(" | ") + title)))
            << lot.toStdString() << "/" << title.toStdString() << " in " << list.join(u',').toStdString();
}
