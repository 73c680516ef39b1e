// The totals of a printed document over a real data root: nets, parts, discount, deductions,
// VAT, earlier part invoices, the VAT change, gross deductions and retention, the hooks.
#include "DocTotalsFixture.h"

#include "BTRVIParams.h"

namespace {

// Checks the document totals amount by amount: a test fills the fixture's tables, run values,
// options and band state, calls Compute() and compares the head buffer, the NonZero slots and the
// TDocTotals fields. Positions and head settings are written to stored records through separate
// writer tables, and Compute() reads the head afresh, so they must be complete before it. Tests
// that loop over cases call Restart() first in each round, since it moves to a new project and
// clears the context and the hooks; whatever a case sets has to follow it.
class DocTotalsTest : public TDocTotalsFixture {};

TEST_F(DocTotalsTest, EmptyDocumentWritesZerosAndTakesTheStoredOrderNets) {
  SetHead("AufwNetto", QStringLiteral("500"));
  SetHead("AufWNetto7", QStringLiteral("20"));
  Ctx.Opt.Discount = true;
  Compute();
  // Both order nets are overwritten with 0 here, so only Summe05 still shows what they held: 500 +
  // 20 = 520.
  for (const char* f : {"Summe01", "Summe02", "Summe03", "Summe06", "Summe07", "Brutto51", "AufwNetto", "AufWNetto7"})
    EXPECT_EQ(Head(f), 0) << f;
  for (int slot : {1, 2, 3, 6, 7, 13, 21, 22, 23, 24, 25}) EXPECT_FALSE(T().NonZero(slot)) << slot;
  // Slot 2 turned false with the zero discount: Summe05 takes the order nets as the buffer held
  // them before the final nets were written.
  EXPECT_EQ(Head("Summe05"), 520);
  EXPECT_TRUE(T().NonZero(5));
  EXPECT_TRUE(T().NonZero(14));
  EXPECT_TRUE(T().TotalsComputed);
  // A head without a first element is a complete document with nothing in it, not a failed read.
  EXPECT_FALSE(T().TotalsIncomplete);
}

TEST_F(DocTotalsTest, FixedNetDeductionOfAnInvoice) {
  AddPosition(1000, {1});
  SetDeduction(1, false, false, 100);
  SetHead("AufwNetto", QStringLiteral("500"));
  SetHead("AufWNetto7", QStringLiteral("0"));
  Compute();
  EXPECT_DOUBLE_EQ(T().NetDeduction[1], 100);
  EXPECT_DOUBLE_EQ(T().NetAfterDeductions, 900);
  EXPECT_DOUBLE_EQ(T().NetAfterRetention, 900);
  EXPECT_DOUBLE_EQ(T().DeductionSnapshot.NetDeduction[1], 100);
  EXPECT_DOUBLE_EQ(T().DeductionSnapshot.NetAfterDeductions, 900);
  // The final net replaces the stored 500 in the buffer: 1000 − 100 = 900, with 171 VAT and 1071
  // gross.
  EXPECT_EQ(Head("AufwNetto"), 900);
  EXPECT_EQ(Head("Summe13"), 900);
  EXPECT_EQ(Head("Summe06"), 171);
  EXPECT_EQ(Head("Summe07"), 1071);
  EXPECT_FALSE(T().NonZero(4));
  // Neither discount nor retention applies, so Summe05 takes the order nets as stored, 500 + 0,
  // and not the new 900.
  EXPECT_EQ(Head("Summe05"), 500);
  EXPECT_DOUBLE_EQ(T().Gross, 1071);
  EXPECT_DOUBLE_EQ(T().AmountDue, 1071);
  EXPECT_EQ(FHead->FieldValue(QStringLiteral("Summe07")).trimmed(), QStringLiteral("1071"));
}

TEST_F(DocTotalsTest, CostTypesTakeTheDiscountWithoutTheBox) {
  SetHead("GRRABATT1", QStringLiteral("10"));
  // The five amounts are costs per unit for Brutto11 to Brutto51. The last is given as 0 but comes
  // out as 100, which is what the others leave of the price: 1000 − 300 − 500 − 100 − 0.
  AddPosition(1000, {1}, {}, {300, 500, 100, 0, 0});
  Compute();
  EXPECT_EQ(Head("Brutto11"), 300);
  EXPECT_EQ(Head("Brutto21"), 500);
  EXPECT_EQ(Head("Brutto31"), 100);
  EXPECT_EQ(Head("Brutto41"), 0);
  EXPECT_EQ(Head("Brutto51"), 100);
  EXPECT_EQ(Head("Summe01"), 1000);
  // Each cost type is reduced by the head's 10 % although the box is off, for example 300 − 30 =
  // 270 with 51,30 VAT. The document's own gross stays at 1000 × 1,19.
  const double nets[] = {270, 450, 90, 0, 90};
  const double vats[] = {51.30, 85.50, 17.10, 0, 17.10};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(T().CostTypeTotals[i].Net, nets[i]) << i;
    EXPECT_DOUBLE_EQ(T().CostTypeTotals[i].Vat, vats[i]) << i;
    EXPECT_DOUBLE_EQ(T().CostTypeTotals[i].Gross, nets[i] + vats[i]) << i;
  }
  EXPECT_FALSE(T().NonZero(2));  // no "Nachlass": the document net is not discounted
  EXPECT_EQ(Head("Summe07"), 1190);
}

TEST_F(DocTotalsTest, DiscountOffBothRates) {
  AddPosition(1000, {1});
  // MWST "3" puts the position at the reduced rate, for which the fixture's head holds 7 %.
  AddPosition(200, {1}, {{"MWST", QStringLiteral("3")}});
  SetHead("GRRABATT1", QStringLiteral("3"));
  Ctx.Opt.Discount = true;
  Compute();
  EXPECT_EQ(Head("Summe01"), 1200);
  EXPECT_DOUBLE_EQ(Head("Summe02"), 36);
  EXPECT_DOUBLE_EQ(Head("Summe03"), 1164);
  // The 3 % come off each rate's net: 200 becomes 194 with 13,58 VAT, 1000 becomes 970 with 184,30
  // VAT. Together that is 207,58 + 1154,30 = 1361,88.
  EXPECT_DOUBLE_EQ(Head("AufWNetto7"), 194);
  EXPECT_DOUBLE_EQ(Head("AufWMwSt7"), 13.58);
  EXPECT_DOUBLE_EQ(Head("Summe06"), 184.30);
  EXPECT_DOUBLE_EQ(Head("AufWBrutto7"), 207.58);
  EXPECT_DOUBLE_EQ(Head("Summe07"), 1361.88);
  EXPECT_DOUBLE_EQ(Head("Summe05"), 1164);  // slot 2 holds: header Summe03
}

// Part quantities 2, 3 and 5 at 10,00 (MENGE02..MENGE04).
struct TPartCase {
  const char* Name;
  const char* DocType;
  // 0 stands for the whole document and reads MENGE01; part n reads the quantity at index n, so
  // part 3 reads MENGE04.
  int Part;
  bool Cumulative;
  // Written to STATDR. In this table only status 0 adds to the sums; 3 and 7 count neither in the
  // net nor in the costs.
  int Status;
  const char* Nachtrag;
  // The box works both ways: set, it keeps supplements only; clear, it leaves supplements out.
  bool OnlySupplements;
  double Summe01;
};
// With quantities 7, 2, 3 and 5 at 10,00, part 3 alone gives 5 × 10 = 50, cumulative (2 + 3 + 5) ×
// 10 = 100 and the whole document 7 × 10 = 70.
const TPartCase kPartCases[] = {
    {"own part", "TeilRechnung", 3, false, 0, "False", false, 50},
    {"cumulative", "TeilRechnung", 3, true, 0, "False", false, 100},
    {"whole document", "Rechnung", 0, false, 0, "False", false, 70},
    {"alternative", "TeilRechnung", 3, false, 3, "False", false, 0},
    {"eventual", "TeilRechnung", 3, true, 7, "False", false, 0},
    {"supplements only", "TeilRechnung", 3, false, 0, "False", true, 0},
    {"the supplement", "TeilRechnung", 3, false, 0, "True", true, 50},
    {"supplement left out", "TeilRechnung", 3, false, 0, "True", false, 0},
};

TEST_F(DocTotalsTest, PartQuantitiesStatusesAndSupplements) {
  for (const TPartCase& c : kPartCases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Ctx.Run.DocType = QString::fromLatin1(c.DocType);
    Ctx.Run.PartNumber = c.Part;
    Ctx.Run.Cumulative = c.Cumulative;
    Ctx.Opt.OnlySupplements = c.OnlySupplements;
    AddPosition(10, {7, 2, 3, 5},
                {{"STATDR", QString::number(c.Status)}, {"NACHTRAG", QString::fromLatin1(c.Nachtrag)}},
                {4, 0, 0, 0, 0});
    Compute();
    EXPECT_DOUBLE_EQ(Head("Summe01"), c.Summe01);
    // Cost sums: wage 4 per unit, only for a priced status within the filter.
    const bool priced = c.Status == 0 && c.Summe01 != 0;
    // Repeats the choice of quantity by hand, so the wage sum is expected at 4 × 5 = 20, 4 × 10 =
    // 40 or 4 × 7 = 28.
    const double quantity = c.Part == 0 ? 7 : c.Cumulative ? 10 : 5;
    EXPECT_DOUBLE_EQ(Head("Brutto11"), priced ? 4 * quantity : 0);
  }
}

TEST_F(DocTotalsTest, PercentagePositionCountsWhateverTheFilter) {
  Ctx.Run.DocType = QStringLiteral("TeilRechnung");
  Ctx.Run.PartNumber = 1;
  Ctx.Opt.OnlySupplements = true;  // leaves out every ordinary position here
  AddPosition(10, {0, 3});
  const int32_t percent = AddPosition(0, {0, 10}, {{"EM", QStringLiteral("%")}, {"POSNR", QStringLiteral("77")}});
  // PercentageKey builds the key from the record in the buffer, so the percentage position has to
  // be read before its base of 500 is filed under that key.
  FPos->SetPosition(percent);
  ASSERT_EQ(FPos->GetDirect(), 0);
  Ctx.Band.PercentageBases.insert(docband::PercentageKey(*FPos), 500);
  Compute();
  // 10 % of the base 500; the ordinary position's 3 × 10 = 30 is filtered out.
  EXPECT_DOUBLE_EQ(Head("Summe01"), 50);
  // The one call comes from the ordinary position, which is priced even though the filter then
  // drops it.
  EXPECT_EQ(Ctx.PriceCalls, 1);  // the percentage position is not priced by the engine
}

TEST_F(DocTotalsTest, PercentagePositionWithoutBaseAndTitleSurcharges) {
  AddPosition(0, {10}, {{"EM", QStringLiteral("%")}});
  AddPosition(100, {1});
  Ctx.Band.SurchargeSum = 25;
  Compute();
  // A percentage position with no base filed for it adds 0; what remains is 100 plus the surcharge
  // of 25.
  EXPECT_DOUBLE_EQ(Head("Summe01"), 125);
}

TEST_F(DocTotalsTest, DownPaymentPartsFromTheirInvoiceTexts) {
  for (bool cumulative : {true, false}) {
    SCOPED_TRACE(cumulative);
    Restart();
    Ctx.Run.DocType = QStringLiteral("AbschlRech");
    Ctx.Run.PartNumber = 2;
    Ctx.Run.Cumulative = cumulative;
    AddPosition(1000, {1, 1, 1});
    AddPosition(100, {1, 1, 1}, {{"MWST", QStringLiteral("3")}});
    AddInvoiceText(1, 500);
    AddInvoiceText(2, 300);
    Compute();
    // The reduced-rate net stays with the positions.
    EXPECT_DOUBLE_EQ(Head("AufwNetto"), cumulative ? 800 : 300);
    EXPECT_DOUBLE_EQ(Head("AufWNetto7"), cumulative ? 200 : 0);
  }
}

TEST_F(DocTotalsTest, CopperSurchargeConvertedOnceInEuro) {
  std::unique_ptr<TVAccess> mat = Open(6);
  mat->ClearBuffer();
  // The position finds this material through the same number in its POS_KONTO.
  Put(*mat, "M_Konto", QStringLiteral("4711"));
  Put(*mat, "Werks_Gewicht2", QStringLiteral("1"));
  Put(*mat, "Werks_Basis2", QStringLiteral("100,99"));
  ASSERT_EQ(mat->Insert(), 0);
  Ctx.Mat = mat.get();
  BTRVI::MitCU = true;
  BTRVI::Kupferinkl = false;
  BTRVI::EuroKurs = 2;
  Ctx.Run.DocType = QStringLiteral("TeilRechnung");
  Ctx.Run.PartNumber = 2;
  Ctx.Run.Cumulative = true;
  // Against the basis of 100,99 this leaves 399,01; a hundredth of it at weight 1 is the 3,99 per
  // unit.
  Ctx.Run.CopperValue = 500;
  Ctx.Opt.EuroOutput = true;
  Ctx.Opt.CopperInPrice = true;
  AddPosition(10, {0, 1, 2}, {{"KENNUNG", QStringLiteral("M")}, {"POS_KONTO", QStringLiteral("4711")}});
  Compute();
  // 3,99 per unit is 2,00 in euro, once: 3 × 5,00 + 3 × 2,00.
  EXPECT_DOUBLE_EQ(Head("Summe01"), 21);
  // The copper is booked as material cost, 3 × 2,00. Converting it twice would make it 1,00 per
  // unit and the net 18 instead of 21.
  EXPECT_DOUBLE_EQ(Head("Brutto21"), 6);
  // Without "CU im Preis" the copper stays out of the lines.
  Restart();
  // Restart sets the context's material table to null and clears its run values and options, so
  // the case is built up again, this time without CopperInPrice.
  Ctx.Mat = mat.get();
  Ctx.Run.DocType = QStringLiteral("TeilRechnung");
  Ctx.Run.PartNumber = 2;
  Ctx.Run.Cumulative = true;
  Ctx.Run.CopperValue = 500;
  Ctx.Opt.EuroOutput = true;
  BTRVI::MitCU = true;
  BTRVI::EuroKurs = 2;
  AddPosition(10, {0, 1, 2}, {{"KENNUNG", QStringLiteral("M")}, {"POS_KONTO", QStringLiteral("4711")}});
  Compute();
  EXPECT_DOUBLE_EQ(Head("Summe01"), 15);
  // The context is a fixture member and outlives the local table, so the pointer must not stay
  // behind.
  Ctx.Mat = nullptr;
}

TEST_F(DocTotalsTest, RetentionFromTheNetOfAPartInvoice) {
  Ctx.Run.DocType = QStringLiteral("TeilRechnung");
  Ctx.Run.PartNumber = 1;
  Ctx.Opt.Retention = true;
  SetHead("SICHERHEIT", QStringLiteral("5"));
  AddPosition(100, {0, 10});
  Compute();
  // 5 % of 10 × 100 is 50; VAT is then charged on the 950 that remain, which gives 1130,50.
  EXPECT_DOUBLE_EQ(Head("Summe04"), 50);
  EXPECT_DOUBLE_EQ(Head("Summe05"), 950);
  EXPECT_DOUBLE_EQ(T().NetAfterRetention, 950);
  EXPECT_DOUBLE_EQ(T().DeductionSnapshot.NetAfterRetention, 950);  // what a repeated summary restores
  EXPECT_DOUBLE_EQ(Head("Summe07"), 1130.50);
  // The same box on an invoice takes nothing from the net.
  Restart();
  Ctx.Opt.Retention = true;
  SetHead("SICHERHEIT", QStringLiteral("5"));
  AddPosition(100, {10});
  Compute();
  // An invoice takes a retention from the gross if at all, as
  // RetentionFromTheGrossWithAndWithoutSaveText shows with RetentionBase 1.
  EXPECT_FALSE(T().NonZero(4));
  EXPECT_DOUBLE_EQ(Head("Summe07"), 1190);
}

// A percentage net deduction on a document with both rates: the whole printed deduction comes
// off the net once, its reduced-rate share from the reduced net.
TEST_F(DocTotalsTest, PercentageNetDeductionSplitsBetweenTheRates) {
  AddPosition(800, {1});
  AddPosition(200, {1}, {{"MWST", QStringLiteral("3")}});
  SetHead("GRRABATT1", QStringLiteral("10"));
  Ctx.Opt.Discount = true;
  SetDeduction(1, false, true, 10);
  Compute();
  // After the discount: 720 + 180 = 900; 10 % of it is 90, 18 of it from the reduced rate.
  EXPECT_DOUBLE_EQ(T().NetDeduction[1], 90);
  EXPECT_DOUBLE_EQ(T().NetDeductionReduced[1], 18);
  EXPECT_DOUBLE_EQ(T().NetAfterDeductions, 810);
  // The normal rate bears 90 − 18 = 72, so 720 becomes 648, and the reduced rate goes from 180 to
  // 162. Taking the full 90 from the normal net as well as the 18 from the reduced one would leave
  // 630 and count the 18 twice.
  EXPECT_DOUBLE_EQ(Head("AufwNetto"), 648);
  EXPECT_DOUBLE_EQ(Head("AufWNetto7"), 162);
  EXPECT_DOUBLE_EQ(Head("Summe06"), 123.12);
  EXPECT_DOUBLE_EQ(Head("AufWMwSt7"), 11.34);
}

class DocTotalsEntriesTest : public TDocTotalsFixture {
 protected:
  // "SchlussRech" 3, cumulative, net 3000,00 at 19 %.
  void FinalInvoice(int part = 3) {
    // The position carries 100 units for each of parts 1 to 3. Part 4 therefore still has a net of
    // 3000, while part 1 has only 1000.
    Ctx.Run.DocType = QStringLiteral("SchlussRech");
    Ctx.Run.PartNumber = part;
    Ctx.Run.Cumulative = true;
    AddPosition(10, {0, 100, 100, 100});
  }
};

TEST_F(DocTotalsEntriesTest, FinalInvoiceSubtractsTheEarlierParts) {
  FinalInvoice();
  AddEntry(1, 1190, "19", 190);
  AddEntry(2, 595, "19", 95);
  Compute();
  // 3000 + 570 VAT = 3570, less 1190 + 595 = 1785. What is left is also 1785 because the entries
  // happen to cover half; the VAT splits the same way, 285 paid and 285 open.
  EXPECT_DOUBLE_EQ(Head("Summe07"), 3570);
  EXPECT_DOUBLE_EQ(Head("Summe08"), 1785);
  EXPECT_DOUBLE_EQ(Head("Summe09"), 1785);
  EXPECT_DOUBLE_EQ(Head("Summe10"), 285);
  EXPECT_DOUBLE_EQ(Head("Summe15"), 285);
  EXPECT_DOUBLE_EQ(T().AmountDue, 1785);
  EXPECT_TRUE(T().Paid19Seen);
  EXPECT_FALSE(T().Paid16Seen);
}

TEST_F(DocTotalsEntriesTest, AdjustmentEntryCountsButIsNoPart) {
  FinalInvoice();
  AddEntry(1, 1190, "19", 190);
  // Kind "N" marks an adjustment. Its −9 goes into the sums, 1190 − 9 + 595 = 1776 and 190 − 9 +
  // 95 = 276 VAT, though it carries the number of part 1.
  AddEntry(1, -9, "3", -9, "N");
  AddEntry(2, 595, "19", 95);
  Compute();
  EXPECT_DOUBLE_EQ(Head("Summe08"), 1776);
  EXPECT_DOUBLE_EQ(Head("Summe10"), 276);
  EXPECT_TRUE(T().RefundEntrySeen);
  // The adjustment clears what the parts before it paid at 16 %; the later part counts again.
  Restart();
  FinalInvoice();
  AddEntry(1, 1160, "16", 160);
  // The place between the two parts matters: the adjustment drops the 1000 net of part 1 but not
  // the 1000 of part 2, which is read after it. The gross sum keeps all three, 1160 − 9 + 1190 =
  // 2341.
  AddEntry(1, -9, "3", -9, "N");
  AddEntry(2, 1190, "19", 190);
  Compute();
  EXPECT_EQ(T().PaidNet16, 0);
  EXPECT_DOUBLE_EQ(T().PaidNet19, 1000);
  EXPECT_DOUBLE_EQ(Head("Summe08"), 2341);
}

TEST_F(DocTotalsEntriesTest, FirstPartReadsNothing) {
  FinalInvoice(1);
  // An entry under the invoice's own number is not an earlier part, so nothing comes off the 1190.
  AddEntry(1, 1190, "19", 190);
  Compute();
  EXPECT_EQ(Head("Summe08"), 0);
  EXPECT_FALSE(T().NonZero(8));
  EXPECT_DOUBLE_EQ(Head("Summe09"), 1190);
}

TEST_F(DocTotalsEntriesTest, LessPaymentsTakesWhatWasPaid) {
  FinalInvoice();
  Ctx.Opt.LessPayments = true;
  // The last two values are the payment and the cash discount; both count as settled, so this part
  // takes off 1150 instead of the 1190 invoiced.
  AddEntry(1, 1190, "19", 190, "T", 1100, 50);
  AddEntry(2, 595, "19", 95, "T", 595, 0);
  Compute();
  EXPECT_DOUBLE_EQ(T().Paid, 1745);
  EXPECT_DOUBLE_EQ(Head("Summe08"), 1745);
  EXPECT_DOUBLE_EQ(Head("Summe09"), 3570 - 1745);
  // Unlike Summe09, this amount goes on using what was invoiced, 1190 + 595.
  EXPECT_DOUBLE_EQ(T().GrossAfterPayments, 3570 - 1785);
}

// The entries count by their part number: a gap, the reprinted invoice's own entry, a later part.
TEST_F(DocTotalsEntriesTest, OnlyEarlierPartsAreSubtracted) {
  FinalInvoice(4);
  AddEntry(1, 1190, "19", 190);
  AddEntry(3, 595, "19", 95);
  AddEntry(4, 2000, "19", 319.33);  // the invoice's own entry of an earlier print
  AddEntry(5, 100, "19", 15.97);
  Compute();
  // Parts 1 and 3 are below 4 and give 1190 + 595; the missing part 2 does not end the reading.
  EXPECT_DOUBLE_EQ(Head("Summe08"), 1785);
  EXPECT_DOUBLE_EQ(Head("Summe10"), 285);
}

TEST_F(DocTotalsEntriesTest, AnotherProjectsAdjustmentClearsNothing) {
  FinalInvoice();
  AddEntry(1, 1160, "16", 160);
  AddEntry(2, 1190, "19", 190);
  // Lies in the same table with a matching kind and part number, so only the project key keeps it
  // out.
  AddEntry(1, -9, "3", -9, "N", 0, 0, QStringLiteral("1002"));
  Compute();
  EXPECT_DOUBLE_EQ(T().PaidNet16, 1000);
  EXPECT_DOUBLE_EQ(T().PaidNet19, 1000);
  // Part 1 was charged 160 on 1000 net where 19 % would be 190; the difference is 160 − 190 = −30.
  EXPECT_DOUBLE_EQ(T().VatRefund, -30);
  EXPECT_FALSE(T().RefundEntrySeen);
}

TEST_F(DocTotalsEntriesTest, VatChangeModeTwoAtNineteen) {
  FinalInvoice();
  Ctx.Run.NetBefore0104 = 2;
  AddEntry(1, 1160, "16", 160);
  AddEntry(2, 1190, "19", 190);
  Compute();
  // The 30 not charged on part 1 is left out of the VAT: 570 − 30 = 540, or 160 + 190 + 190 over
  // the three parts. The gross of 3540 less 2350 paid leaves 1190, one part at 19 %.
  EXPECT_DOUBLE_EQ(T().VatNormal, 540);
  EXPECT_DOUBLE_EQ(Head("Summe06"), 540);
  EXPECT_DOUBLE_EQ(Head("Summe07"), 3540);
  EXPECT_TRUE(T().NonZero(7));
  EXPECT_DOUBLE_EQ(Head("Summe08"), 2350);
  EXPECT_DOUBLE_EQ(Head("Summe09"), 1190);
  EXPECT_DOUBLE_EQ(Head("Summe10"), 350);
  EXPECT_DOUBLE_EQ(T().VatRefund, -30);
  EXPECT_EQ(T().VatSupplement, 0);
}

// Mode 2 writes the gross with the payments' slot at every header rate: a gross of 0 takes the
// payment lines along, a gross above 0 keeps them. The earlier part is paid at the head's rate.
TEST_F(DocTotalsEntriesTest, VatChangeModeTwoWritesTheGrossWithThePaymentsSlot) {
  struct TCase {
    const char* Rate;
    double Price;
    // Whether slot 8 is expected to stay on, which is what the payment lines depend on.
    bool PaymentsShown;
  };
  for (const TCase& c : {TCase{"19", 0, false}, TCase{"19", 10, true}, TCase{"16", 0, false},
                         TCase{"16", 10, true}, TCase{"7", 0, false}, TCase{"7", 10, true}}) {
    SCOPED_TRACE(std::string(c.Rate) + " " + std::to_string(c.Price));
    Restart();
    Ctx.Run.DocType = QStringLiteral("SchlussRech");
    Ctx.Run.PartNumber = 2;
    Ctx.Run.Cumulative = true;
    Ctx.Run.NetBefore0104 = 2;
    // Has to follow Restart, whose SetUp writes 19 into the new head.
    SetHead("MWST", QString::fromLatin1(c.Rate));
    // For a price of 0 no position is added, so the gross is 0 because the chain is empty.
    if (c.Price != 0) AddPosition(c.Price, {0, 100, 100});
    if (std::string(c.Rate) == "16") AddEntry(1, 1160, "16", 160);
    else AddEntry(1, 1190, "19", 190);
    Compute();
    EXPECT_EQ(Head("Summe07") != 0, c.PaymentsShown);
    // The amount stays in Summe08 even when its slot is off, so the slot and not the amount tells
    // whether payments are shown.
    EXPECT_NE(Head("Summe08"), 0);
    EXPECT_EQ(T().NonZero(8), c.PaymentsShown);
  }
}

TEST_F(DocTotalsEntriesTest, VatChangeModeOneOverwritesTheRateOnlyWithVat) {
  for (bool withVat : {true, false}) {
    SCOPED_TRACE(withVat);
    Restart();
    Ctx.Run.DocType = QStringLiteral("Rechnung");
    Ctx.Run.NetBefore0104 = 1;
    // Starts at 0 so that the second case can show that the run's rate was not touched.
    Ctx.Run.HeadVatRate = 0;
    if (withVat) AddPosition(1000, {1});
    Compute();
    // With VAT the head's 19 moves to the run and the buffer gets 16; with no positions there is
    // no VAT, and both keep their values. The amounts are still those of 19 %.
    EXPECT_EQ(Text(*FHead, "MWST"), withVat ? QStringLiteral("16") : QStringLiteral("19"));
    EXPECT_EQ(Ctx.Run.HeadVatRate, withVat ? 19 : 0);
    EXPECT_DOUBLE_EQ(Head("Summe07"), withVat ? 1190 : 0);
    EXPECT_DOUBLE_EQ(Head("Summe10"), withVat ? 190 : 0);
  }
}

TEST_F(DocTotalsEntriesTest, VatChangeModeOneWritesTheGrossWithThePaymentsSlot) {
  struct TCase {
    double Price;
    bool PaymentsShown;
  };
  for (const TCase& c : {TCase{0, false}, TCase{10, true}}) {
    SCOPED_TRACE(c.Price);
    Restart();
    Ctx.Run.DocType = QStringLiteral("SchlussRech");
    Ctx.Run.PartNumber = 2;
    Ctx.Run.Cumulative = true;
    Ctx.Run.NetBefore0104 = 1;
    // Here a price of 0 still adds a position, so the chain is walked and the gross comes out as 0
    // from a real element.
    AddPosition(c.Price, {0, 100, 100});
    AddEntry(1, 1190, "19", 190);
    Compute();
    EXPECT_NE(Head("Summe08"), 0);
    EXPECT_EQ(T().NonZero(8), c.PaymentsShown);
  }
}

TEST_F(DocTotalsEntriesTest, OtherModesWriteNoPaymentAmounts) {
  FinalInvoice();
  Ctx.Run.NetBefore0104 = 5;
  AddEntry(1, 1190, "19", 190);
  // A marker: had the payment amounts been written, 1190 would stand here. The gross field of the
  // totals is reduced all the same.
  SetHead("Summe08", QStringLiteral("7"));
  Compute();
  EXPECT_EQ(Head("Summe08"), 7);
  EXPECT_DOUBLE_EQ(T().Gross, 3570 - 1190);
}

TEST_F(DocTotalsTest, GrossDeductionsRoundButTheFourth) {
  // Without VAT the gross equals the net, so the deductions work on 1000,01 directly.
  SetHead("MWST", QStringLiteral("0"));
  AddPosition(1000.01, {1});
  SetDeduction(1, true, true, 2.5);
  SetDeduction(4, true, true, 2.5);
  Compute();
  EXPECT_DOUBLE_EQ(T().GrossDeduction[1], 25.00);
  // 2,5 % of 1000,01 is 25,00025. Deduction 1 is rounded to 25,00 while deduction 4 keeps its
  // fraction, so the amount due is 950,00975 and only Summe12 shows it as 950,01.
  EXPECT_NEAR(T().GrossDeduction[4], 25.00025, 1e-9);
  EXPECT_TRUE(T().HasGrossDeductions);
  EXPECT_EQ(T().GrossAfterDeductions, 0);  // an invoice shows no "Zahlungsbetrag:"
  EXPECT_NEAR(T().DeductionSnapshot.GrossDeduction[4], 25.00025, 1e-9);
  EXPECT_NEAR(T().AmountDue, 1000.01 - 25 - 25.00025, 1e-9);
  EXPECT_DOUBLE_EQ(Head("Summe12"), 950.01);
}

TEST_F(DocTotalsTest, RetentionFromTheGrossWithAndWithoutSaveText) {
  for (bool saveText : {false, true}) {
    SCOPED_TRACE(saveText);
    Restart();
    Ctx.Opt.Retention = true;
    // Makes the gross the base: 5 % of 1190 is 59,50.
    Ctx.Band.RetentionBase = 1;
    Ctx.Run.HasSaveTextBand = saveText;
    SetHead("SICHERHEIT", QStringLiteral("5"));
    AddPosition(1000, {1});
    Compute();
    EXPECT_DOUBLE_EQ(Head("Summe04"), 59.50);
    EXPECT_TRUE(T().NonZero(11));
    // With a save text band the retention is still computed and flagged in slot 11, but it is not
    // taken off the amount due.
    EXPECT_DOUBLE_EQ(T().AmountDue, saveText ? 1190 : 1130.50);
    EXPECT_DOUBLE_EQ(Head("Summe12"), saveText ? 1190 : 1130.50);
  }
}

TEST_F(DocTotalsTest, LoopedChainStopsAndBooksNothing) {
  const int32_t a = AddPosition(100, {1});
  AddPosition(200, {1});
  const int32_t c = AddPosition(300, {1});
  // Has to come after the last AddPosition, because each one links the whole chain anew and would
  // undo the loop.
  SetNext(c, a);
  int booked = 0;
  DocTotalsHooks().RunBookings = [&](TTotalsContext&) { ++booked; };
  // Printing with a number would otherwise lead to a booking, so a count of 0 can only come from
  // the incomplete totals.
  Ctx.Run.Printing = true;
  Ctx.Run.NumberText = QStringLiteral("R-100");
  Compute();
  EXPECT_TRUE(T().TotalsIncomplete);
  EXPECT_DOUBLE_EQ(Head("Summe01"), 600);  // what was read stands
  ASSERT_EQ(Ctx.Shown.size(), 1);
  EXPECT_TRUE(Ctx.Shown[0].startsWith(QStringLiteral("Das Dokument konnte nicht vollständig gelesen werden")));
  EXPECT_TRUE(Ctx.Shown[0].endsWith(QStringLiteral("Die Summen sind unvollständig; der Beleg wird nicht verbucht.")));
  EXPECT_EQ(booked, 0);
}

// A head whose first element was left on the old first one after an insert in front of it: the
// totals start from the chain's true first element.
TEST_F(DocTotalsTest, AStaleFirstElementOfTheHeadLeavesNothingOut) {
  const int32_t a = AddPosition(100, {1});
  const int32_t b = AddPosition(200, {1});
  const int32_t c = AddPosition(300, {1});
  SetElementField(b, "VOR", QString::number(a));
  SetElementField(c, "VOR", QString::number(b));
  // Set last, since AddPosition resets ERSTEPOS to the true first element. The way back to it
  // leads over VOR; starting at the second position would give 500 instead of 600.
  SetHead("ERSTEPOS", QString::number(b));
  Compute();
  EXPECT_FALSE(T().TotalsIncomplete);
  EXPECT_DOUBLE_EQ(Head("Summe01"), 600);
  EXPECT_TRUE(Ctx.Shown.isEmpty()) << Ctx.Shown.join(QLatin1Char('|')).toStdString();
}

// A link into another project's element: the totals stop there with the chain's message and
// nothing is booked; the other project's amounts are not counted.
TEST_F(DocTotalsTest, ALinkIntoAnotherProjectStopsAndBooksNothing) {
  AddPosition(100, {1});
  const int32_t b = AddPosition(200, {1});
  TVAccess& a = *FWriter;
  // Written directly and not through AddPosition, which would key the record to the fixture's
  // project and put it into its chain.
  a.ClearBuffer();
  Put(a, "KOMMNR", TForm_Controll::LeftJustify(QStringLiteral("2002"), 10));
  Put(a, "KZ", QStringLiteral("P"));
  Put(a, "LOSNR", QStringLiteral("1"));
  Put(a, "TITELNR", QStringLiteral("1"));
  Put(a, "POSNR", QStringLiteral("1"));
  Put(a, "EM", QStringLiteral("Stk"));
  Put(a, "NACHTRAG", QStringLiteral("False"));
  Put(a, "STATDR", QStringLiteral("0"));
  Put(a, "PREIS1", QStringLiteral("5000"));
  Put(a, QuantityField(0).toLatin1().constData(), QStringLiteral("1"));
  ASSERT_EQ(a.Insert(), 0);
  const int32_t foreign = a.Position();
  SetNext(b, foreign);
  int booked = 0;
  DocTotalsHooks().RunBookings = [&](TTotalsContext&) { ++booked; };
  Ctx.Run.Printing = true;
  Ctx.Run.NumberText = QStringLiteral("R-100");
  Compute();
  EXPECT_TRUE(T().TotalsIncomplete);
  // 100 + 200 from before the foreign link; its 5000 must not be added.
  EXPECT_DOUBLE_EQ(Head("Summe01"), 300);
  ASSERT_EQ(Ctx.Shown.size(), 1);
  EXPECT_EQ(Ctx.Shown[0], QStringLiteral("Die Elementkette des Dokuments ist fehlerhaft: Element %1 gehört zu einem "
                                         "anderen Projekt.\rDie Summen sind unvollständig; der Beleg wird nicht "
                                         "verbucht.")
                              .arg(foreign));
  EXPECT_EQ(booked, 0);
}

TEST_F(DocTotalsTest, MissingElementEndsTheWalkWithItsStatus) {
  AddPosition(100, {1});
  const int32_t b = AddPosition(200, {1});
  // No record has this position, so the direct read fails, and the message has to carry that
  // status and not 0.
  SetNext(b, 999999);
  Compute();
  EXPECT_TRUE(T().TotalsIncomplete);
  ASSERT_EQ(Ctx.Shown.size(), 1);
  EXPECT_TRUE(Ctx.Shown[0].contains(QStringLiteral("(Status ")));
  EXPECT_FALSE(Ctx.Shown[0].contains(QStringLiteral("(Status 0)")));
  EXPECT_DOUBLE_EQ(Head("Summe01"), 300);
}

TEST_F(DocTotalsTest, RunsOncePerRun) {
  AddPosition(100, {1});
  Compute();
  // The summary's first step calls again: nothing changes, though the head now says otherwise.
  FHead->SetFieldValue(QStringLiteral("MWST"), QStringLiteral("7"));
  bool print = false;
  // Called directly, since Compute() would read the stored head again and bring the 19 % back. The
  // print flag starts as false to show that a guarded call leaves it as it was.
  ComputeDocumentTotals(Ctx, nullptr, print);
  EXPECT_FALSE(print);
  EXPECT_DOUBLE_EQ(Head("Summe07"), 119);
  // The next run computes afresh.
  T().ResetRun();
  ComputeDocumentTotals(Ctx, nullptr, print);
  // The 7 % put into the buffer now take effect: 100 × 1,07.
  EXPECT_DOUBLE_EQ(Head("Summe07"), 107);
}

TEST_F(DocTotalsTest, SkippedElementsAndOtherKinds) {
  AddElement(QLatin1Char('L'));
  const int32_t left = AddPosition(100, {1});
  AddElement(QLatin1Char('X'));
  AddPosition(50, {1});
  // Deselection goes by record position; the 100 drops out, and the elements of kind "L" and "X"
  // add nothing.
  Ctx.Deselected.insert(left);
  Compute();
  EXPECT_DOUBLE_EQ(Head("Summe01"), 50);
}

struct TBookingCase {
  const char* Name;
  bool Printing;
  // A number made only of blanks counts as none.
  const char* Number;
  bool Hook;
  int Booked;
  // Whether the message that booking is not available must appear, which is the case only for a
  // bookable print without a RunBookings hook.
  bool Told;
};
const TBookingCase kBookingCases[] = {
    {"print with a number", true, "R-1", true, 1, false},
    {"preview", false, "R-1", true, 0, false},
    {"no number", true, "  ", true, 0, false},
    {"bookings not there yet", true, "R-1", false, 0, true},
};

TEST_F(DocTotalsTest, BookingsOnlyForAPrintWithANumber) {
  for (const TBookingCase& c : kBookingCases) {
    SCOPED_TRACE(c.Name);
    Restart();
    int booked = 0, terms = 0;
    // The hooks hold references to this round's counters; Restart clears them at the start of the
    // next round, before they could be called again.
    if (c.Hook) DocTotalsHooks().RunBookings = [&](TTotalsContext& ctx) {
      ++booked;
      EXPECT_DOUBLE_EQ(ctx.Totals().AmountDue, 119);  // after the amount due and the terms
      // The payment terms have to be filled before the bookings run, so their counter already
      // stands at 1 here.
      EXPECT_EQ(terms, 1);
    };
    DocTotalsHooks().FillPaymentTermsTexts = [&](TTotalsContext&) { ++terms; };
    Ctx.Run.Printing = c.Printing;
    Ctx.Run.NumberText = QString::fromLatin1(c.Number);
    Ctx.Run.BookStatistics = true;
    AddPosition(100, {1});
    Compute();
    EXPECT_EQ(booked, c.Booked);
    EXPECT_EQ(terms, 1);
    EXPECT_EQ(Ctx.Shown.contains(QStringLiteral("Das Verbuchen ist noch nicht verfügbar; es wurde nichts verbucht.")),
              c.Told);
    // Released once in every case, also for a preview or without a booking.
    EXPECT_EQ(Ctx.Released, 1);
  }
}

TEST_F(DocTotalsTest, CopperSumsOfTheBands) {
  Ctx.Band.CopperSum = 12.345;
  AddPosition(100, {1});
  Compute();
  // The bands' sum is rounded to cents when it is written to the head, 12,345 to 12,35, and turns
  // on slot 16 alone of the two.
  EXPECT_DOUBLE_EQ(Head("CU_WERT"), 12.35);
  EXPECT_TRUE(T().NonZero(16));
  EXPECT_FALSE(T().NonZero(17));
}

TEST_F(DocTotalsTest, EarlierPartEntry) {
  struct TCase {
    const char* Project;
    const char* Kz;
    const char* Part;
    int PartNumber;
    bool Earlier;
  };
  // Part "10" against 3 shows that parts compare as numbers; as text "10" would sort before "3".
  // An entry without a part and one with the invoice's own number are not earlier ones.
  const TCase cases[] = {
      {"1001", "Z", "1", 3, true},  {"1001", "Z", "2", 3, true},   {"1001", "Z", "3", 3, false},
      {"1001", "Z", "10", 3, false}, {"1002", "Z", "1", 3, false}, {"1001", "R", "1", 3, false},
      {"1001", "Z", "", 3, false},  {"1001", "Z", "1", 1, false},
  };
  TVAccess& z = *FZahl;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Project) + " " + c.Kz + " " + c.Part);
    // The record is only built in the buffer and never inserted; clearing it first keeps the part
    // of the previous case out of the one that sets none.
    z.ClearBuffer();
    Put(z, "KOMMNR", TForm_Controll::LeftJustify(QString::fromLatin1(c.Project), 10));
    Put(z, "KZ", QString::fromLatin1(c.Kz));
    if (*c.Part) Put(z, "LOSNR", QString::fromLatin1(c.Part));
    // The project is passed with blanks around it, while the record holds it padded to ten
    // characters; the comparison must ignore both.
    EXPECT_EQ(IsEarlierPartEntry(z, QStringLiteral(" 1001 "), c.PartNumber), c.Earlier);
  }
}

}  // namespace
