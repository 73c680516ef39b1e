// The summary sequence of a printed document through the report engine's loop, the payment-term
// texts of the band "Skonto", and the repetition of the sequence after the compilations.
#include "EndBandsFixture.h"

namespace {

// The tests share one pattern: they set the run's type, the head fields and the totals by hand,
// add the bands the case needs, and compare the log of printed bands with its expected lines. The
// log's order counts as much as its values, because it shows the order in which the sequence puts
// out its bands.
class SummaryBandsTest : public TEndBandsFixture {
 protected:
  // Adds the band for one deduction line and the band for the net after all of them. Tests that
  // print in a loop call it in the first pass only, as the bands stay in the store from one print
  // to the next.
  void DeductionBands() {
    BandWith(QStringLiteral("NettoSubstract"),
             {QStringLiteral("NettoAbzugBez"), QStringLiteral("NettoAbzug"), QStringLiteral("NettoAbzugProz")});
    BandWith(QStringLiteral("NettoSubstractSummary"), {QStringLiteral("NettoAbzugSummeBez"), QStringLiteral("NettoAbzugSumme")});
  }
  const QStringList DeductionWatch{QStringLiteral("NettoSubstract"), QStringLiteral("NettoSubstractSummary")};
  // Elements of both bands in one list: a log line names just those its own band holds, so one
  // list serves for both.
  const QStringList DeductionElements{QStringLiteral("NettoAbzugBez"), QStringLiteral("NettoAbzug"),
                                      QStringLiteral("NettoAbzugProz"), QStringLiteral("NettoAbzugSummeBez"),
                                      QStringLiteral("NettoAbzugSumme")};
};

TEST_F(SummaryBandsTest, WithoutEndSummaryNothingPrintsAndTheSequenceEndsAtOnce) {
  // All four bands exist here, so the empty log comes from this setting and not from a lack of
  // bands.
  Ctx.Set(QStringLiteral("NoSummary"), true);
  for (const char* hint : {"NettoSummary", "TaxSummary", "BruttoSummary", "Skonto"}) Band(QLatin1String(hint));
  EXPECT_TRUE(Print({}, {}).isEmpty());
  EXPECT_TRUE(Totals().Summary.SummaryStarted);
  EXPECT_LE(Steps, 3);  // the summary's one call, then the end
}

TEST_F(SummaryBandsTest, TheCostTypesPrintOneLineEachWhenTheyHaveAnAmount) {
  Ctx.Set(QStringLiteral("LMFGS"), true);
  SetHeadField("BRUTTO11", QStringLiteral("100"));
  // The head fields hold a decimal comma: "250,5" is expected back as 250.5. BRUTTO11 feeds the
  // line for Lohn and BRUTTO21 the one for Material; the cost types left unset give no line.
  SetHeadField("BRUTTO21", QStringLiteral("250,5"));
  BandWith(QStringLiteral("LMFGSSumme"), {QStringLiteral("KalkartBez"), QStringLiteral("KalkartBetrag")});
  Band(QStringLiteral("NettoSummary"));
  const QStringList log = Print({QStringLiteral("LMFGSSumme"), QStringLiteral("NettoSummary")},
                                {QStringLiteral("KalkartBez"), QStringLiteral("KalkartBetrag")});
  EXPECT_EQ(log, (QStringList{QStringLiteral("LMFGSSumme KalkartBez=Gesamtsumme Lohn: KalkartBetrag=") + A(100),
                              QStringLiteral("LMFGSSumme KalkartBez=Gesamtsumme Material: KalkartBetrag=") + A(250.5),
                              QStringLiteral("NettoSummary")}));
}

// The shares are of the 1000 in Summe03: 100 / 1000 gives 10 % and 50 / 1000 gives 5 %. The
// summary caption stays at the label's own text, unlike an invoice's, which the print replaces.
TEST_F(SummaryBandsTest, APartInvoiceListsItsNetDeductionsWithTheirShareThenTheNetAfterThem) {
  Ctx.Run.DocType = QStringLiteral("TeilRechnung");
  SetHeadField("SUMME03", QStringLiteral("1000"));
  SetHeadField("BWV1_Bez", QStringLiteral("Skonto vorab"));
  SetHeadField("BWV2_Bez", QStringLiteral("Bauwasser"));
  DeductionBands();
  TDocTotals& T = Totals();
  // A negative deduction on purpose: the line has to show amount and share without the sign, 100
  // and 10 %.
  T.NetDeduction[1] = -100;
  T.NetDeduction[2] = 50;
  T.NetAfterDeductions = 850;
  EXPECT_EQ(Print(DeductionWatch, DeductionElements),
            (QStringList{QStringLiteral("NettoSubstract NettoAbzugBez=Skonto vorab NettoAbzug=%1 NettoAbzugProz=%2 %")
                             .arg(A(100), R(10)),
                         QStringLiteral("NettoSubstract NettoAbzugBez=Bauwasser NettoAbzug=%1 NettoAbzugProz=%2 %")
                             .arg(A(50), R(5)),
                         QStringLiteral("NettoSubstractSummary NettoAbzugSummeBez=NettoAbzugSummeBez NettoAbzugSumme=") +
                             A(850)}));
}

TEST_F(SummaryBandsTest, TheShareOfADeductionIsTakenOfTheNetWithoutDiscountWhenThereIsNone) {
  // Without "Nachlass" the head's Summe03 stays as the buffer held it: the share is of Summe01.
  Ctx.Run.DocType = QStringLiteral("TeilRechnung");
  Ctx.Set(QStringLiteral("Rabatt"), false);
  SetHeadField("SUMME01", QStringLiteral("400"));
  // A decoy: 40 of Summe01's 400 is the expected 10 %, while 40 of this 7 would be far above 100
  // %.
  SetHeadField("SUMME03", QStringLiteral("7"));
  DeductionBands();
  Totals().NetDeduction[1] = 40;
  Totals().NetAfterDeductions = 360;
  QStringList log = Print({QStringLiteral("NettoSubstract")}, {QStringLiteral("NettoAbzugProz")});
  EXPECT_EQ(log, QStringList{QStringLiteral("NettoSubstract NettoAbzugProz=%1 %").arg(R(10))});
  // No net at all: no share is shown.
  SetHeadField("SUMME01", QStringLiteral("0"));
  // Printing a deduction sets its amount to 0, so the second print needs it put in again.
  Totals().NetDeduction[1] = 40;
  // The flags remember how far the sequence has come. Without fresh ones the second print would
  // carry on from the finished first one.
  Totals().Summary = TSummaryFlags();
  log = Print({QStringLiteral("NettoSubstract")}, {QStringLiteral("NettoAbzugProz")});
  EXPECT_EQ(log, QStringList{QStringLiteral("NettoSubstract NettoAbzugProz=-")});
}

TEST_F(SummaryBandsTest, AnInvoicesNetAfterItsDeductionIsASubtotalOrTheInvoiceAmount) {
  struct TCase {
    const char* Vat;
    const char* Caption;
  };
  // With 19 % VAT the tax still follows, so the net after the deduction is only a subtotal. With 0
  // % nothing is added to it, and the same 900 is already the invoice amount.
  for (const TCase& c : {TCase{"19", "Zwischensumme:"}, TCase{"0", "Rechnungsbetrag:"}}) {
    SetHeadField("MWST", QLatin1String(c.Vat));
    SetHeadField("BWV1_Bez", QStringLiteral("Einbehalt"));
    // The store keeps its bands over both passes; adding them again would give each hint two
    // bands.
    if (Ctx.Store->Bands().size() == 0) DeductionBands();
    TDocTotals& T = Totals();
    // Starts the sequence afresh for this pass; the deduction is set again below because the pass
    // before used it up.
    T.Summary = TSummaryFlags();
    T.NetDeduction[1] = 100;
    T.NetAfterDeductions = T.NetAfterRetention = 900;
    SetHeadField("SUMME03", QStringLiteral("1000"));
    EXPECT_EQ(Print(DeductionWatch, {QStringLiteral("NettoAbzug"), QStringLiteral("NettoAbzugSummeBez"),
                                     QStringLiteral("NettoAbzugSumme")}),
              (QStringList{QStringLiteral("NettoSubstract NettoAbzug=") + A(100),
                           QStringLiteral("NettoSubstractSummary NettoAbzugSummeBez=%1 NettoAbzugSumme=%2")
                               .arg(QLatin1String(c.Caption), A(900))}))
        << c.Vat;
  }
}

TEST_F(SummaryBandsTest, TheSubtotalAfterTheDiscountIsTheInvoiceAmountWhenNothingFollows) {
  // Summe03 and Summe12 decide the caption: 980 against 980 means that nothing more is taken off
  // or added, so it becomes the invoice amount; 980 against 900 leaves the label's own text.
  for (bool same : {true, false}) {
    Ctx.Run.NetBefore0104 = 1;
    Ctx.Run.Cumulative = true;
    SetHeadField("SUMME03", QStringLiteral("980"));
    SetHeadField("SUMME12", same ? QStringLiteral("980") : QStringLiteral("900"));
    if (Ctx.Store->Bands().size() == 0) Label(Band(QStringLiteral("DZSummary")), QStringLiteral("Text"), QStringLiteral(" Zwischensumme EUR: "));
    // The first pass has overwritten the caption in the stored band. The second expects the
    // original text, outer spaces included, so it is put back before each print.
    for (report::TQRPrintable* e : TDocBandEngine::Elements(Engine->FindStoredBand(QStringLiteral("DZSummary"), false), QStringLiteral("Text")))
      qobject_cast<TZRLabel*>(e)->SetCaption(QStringLiteral(" Zwischensumme EUR: "));
    Totals().Summary = TSummaryFlags();
    EXPECT_EQ(Print({QStringLiteral("DZSummary")}, {QStringLiteral("Text")}),
              QStringList{same ? QStringLiteral("DZSummary Text=Rechnungsbetrag EUR:")
                               : QStringLiteral("DZSummary Text= Zwischensumme EUR: ")})
        << same;
  }
}

// The band prints twice, once for each rate: 16 % with the 160 already paid at that rate, then 19
// % with the rest, 540 - 160 = 380. That rest is also what VatAmount holds afterwards.
TEST_F(SummaryBandsTest, VatChangeModeTwoSplitsTheVatLineByRate) {
  Ctx.Run.NetBefore0104 = 2;
  Band(QStringLiteral("TaxSummary"));
  TDocTotals& T = Totals();
  T.Paid16Seen = T.Paid19Seen = true;
  T.PaidVat16 = 160;
  T.VatNormal = 540;
  // The recorder is used directly here because the case needs head fields logged, not elements of
  // the band: the two lines differ in what MWST and SUMME06 hold at the moment of each print.
  TBandRecorder rec(*Engine, *Ctx.Designed, {QStringLiteral("TaxSummary")});
  rec.Fields = {{Ctx.T.DBFKT, "MWST"}, {Ctx.T.DBFKT, "SUMME06"}};
  rec.Run();
  EXPECT_EQ(rec.Log, (QStringList{QStringLiteral("TaxSummary MWST=16 SUMME06=160"),
                                  QStringLiteral("TaxSummary MWST=19 SUMME06=380")}));
  EXPECT_EQ(T.VatAmount, 380);
}

// The store has a bill band but no "NettoSubstract", so the 75 has nowhere to print. It must still
// go to 0, and the flag for a printed line must stay unset.
TEST_F(SummaryBandsTest, AGrossDeductionWithoutItsBandIsClearedUnprinted) {
  Band(QStringLiteral("BillSummary"));
  Totals().GrossDeduction[2] = 75;
  Totals().NonZeroTotals[11] = false;
  Print({}, {});
  EXPECT_EQ(Totals().GrossDeduction[2], 0);
  EXPECT_FALSE(Totals().Summary.GrossDeductionLinePrinted);
}

// The gross deduction of 120 uses the same "NettoSubstract" band as the net deductions, but comes
// after the bill, which must not appear a second time behind it.
TEST_F(SummaryBandsTest, AFinalInvoicePrintsItsBillSummaryOnce) {
  Ctx.Run.DocType = QStringLiteral("SchlussRech");
  Ctx.Run.PartNumber = 3;
  SetHeadField("BWV1_Bez", QStringLiteral("Abzug Bauschutt"));
  SetHeadField("SUMME12", QStringLiteral("880"));
  DeductionBands();
  Band(QStringLiteral("BillSummary"));
  Totals().NonZeroTotals[11] = false;
  Totals().GrossDeduction[1] = 120;
  TBandRecorder rec(*Engine, *Ctx.Designed, {QStringLiteral("BillSummary"), QStringLiteral("NettoSubstract")});
  rec.Run();
  EXPECT_EQ(rec.Log, (QStringList{QStringLiteral("BillSummary"), QStringLiteral("NettoSubstract")}));
  EXPECT_TRUE(Totals().Summary.BillSummaryPrinted);
  // The stages' query and the flag in the totals must agree, both after printing and after the
  // reset below.
  EXPECT_TRUE(Stages().BillSummaryPrinted(*Engine));
  // A compilation starting clears the mark, so the repeated sequence after it shows the bill again.
  Stages().ResetBillSummaryPrinted(*Engine);
  EXPECT_FALSE(Totals().Summary.BillSummaryPrinted);
  EXPECT_FALSE(Stages().BillSummaryPrinted(*Engine));
}

TEST_F(SummaryBandsTest, AfterTheCompilationsTheDeductionLinesPrintAgain) {
  Ctx.Run.DocType = QStringLiteral("TeilRechnung");
  SetHeadField("SUMME03", QStringLiteral("1000"));
  SetHeadField("SUMME05", QStringLiteral("900"));
  DeductionBands();
  TDocTotals& T = Totals();
  T.NetDeduction[1] = 100;
  T.NetAfterDeductions = 900;
  // The snapshot is what the second summary gets its deductions from. It is filled by hand with
  // the same values as the live totals, since the first print uses those up.
  T.DeductionSnapshot.NetDeduction[1] = 100;
  T.DeductionSnapshot.NetAfterDeductions = 900;
  ASSERT_EQ(Print(DeductionWatch, {}).size(), 2);
  EXPECT_EQ(T.NetDeduction[1], 0);
  Stages().PrepareSecondSummary(*Engine);
  EXPECT_EQ(T.NetDeduction[1], 100);
  EXPECT_EQ(T.NetAfterRetention, 900);  // a part invoice's net after retention is the head's Summe05
  QStringList second;
  bool finished = false, hold = false;
  // Drives the stage directly, without the engine's loop. The limit of 100 steps turns a sequence
  // that never ends into a failed check on `finished` instead of a hanging test.
  for (int i = 0; i < 100 && !finished; ++i) {
    Stages().PrintSummaryBands(*Engine, finished, hold);
    // Reads the designed page's bands after each step. Each hint is expected once, so a band left
    // over from an earlier step would show up as an extra entry.
    for (report::TQRCustomBand* b : Ctx.Designed->Bands())
      if (DeductionWatch.contains(b->Hint())) second << b->Hint();
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(second, (QStringList{QStringLiteral("NettoSubstract"), QStringLiteral("NettoSubstractSummary")}));
}

// Summe09 goes through 500, 450 and 500 again: the bill step writes Summe12 over it, and preparing
// the second summary undoes that. In the first half, without a bill band, there is nothing to undo
// and 500 must survive.
TEST_F(SummaryBandsTest, TheRepetitionPutsBackTheRemainingGrossOnlyWhereTheBillStepReplacedIt) {
  SetHeadField("SUMME09", QStringLiteral("500"));
  SetHeadField("SUMME12", QStringLiteral("450"));
  Totals().NonZeroTotals[11] = false;
  Print({}, {});  // no "BillSummary": Summe09 is left as it is
  Stages().PrepareSecondSummary(*Engine);
  EXPECT_EQ(endbands::Number(*Ctx.T.DBFKT, QStringLiteral("Summe09")), 500);

  Band(QStringLiteral("BillSummary"));
  Totals().NonZeroTotals[11] = true;  // a retention from the gross: the bill shows Summe12
  // The first print has ended the sequence; fresh flags let it run again, now with the bill band
  // present.
  Totals().Summary = TSummaryFlags();
  Print({}, {});
  EXPECT_EQ(endbands::Number(*Ctx.T.DBFKT, QStringLiteral("Summe09")), 450);
  Stages().PrepareSecondSummary(*Engine);
  EXPECT_EQ(endbands::Number(*Ctx.T.DBFKT, QStringLiteral("Summe09")), 500);
}

// --- Payment-term texts -------------------------------------------------------------------

class PaymentTextsTest : public TEndBandsFixture {
 protected:
  void SetUp() override {
    TEndBandsFixture::SetUp();
    SkontoBand = BandWith(QStringLiteral("Skonto"), {QStringLiteral("SumSkontoText")});
    // The invoice date is stored as a count of days from 30 December 1899, which makes 1 March
    // 2025 day 45717. The due dates expected in the tests are counted from it.
    const double march1 = double(QDate(1899, 12, 30).daysTo(QDate(2025, 3, 1)));
    SetHeadField("RECHDATE", QString::number(march1));
    Zbd = Open(59);
    bool go = false;
    // Starts a run, which also lets the percentage warning appear again. Messages shown up to the
    // end of the set-up are dropped below, so tests count only their own.
    Engine->ReportBeforePrint(Ctx.Designed, go);
    Ctx.T.DBDEB->ClearBuffer();
    // The customer's terms, used when the project has none: "0214" is read as 2 % within 14 days.
    Put(*Ctx.T.DBDEB, "Zahlung", QStringLiteral("0214"));
    Put(*Ctx.T.DBDEB, "Faellig", QStringLiteral("21"));
    // Base of the discount amount: 2 % of 1000 gives the 20 expected for "#3".
    Totals().AmountDue = 1000;
    Shown.clear();
  }
  void TearDown() override {
    // Released before the base fixture is taken down, the reverse of the order in SetUp.
    Zbd.reset();
    TEndBandsFixture::TearDown();
  }
  // Stores one record of payment terms for a part of the project. The ASSERT leaves only this
  // helper, so after a failed insert the calling test goes on, already marked as failed.
  void AddTerms(int part, const QString& percent, const QString& days, const QString& due) {
    Zbd->ClearBuffer();
    Put(*Zbd, "KommNr", Project);
    Put(*Zbd, "TRNummer", QString::number(part));
    Put(*Zbd, "SkontoProz", percent);
    Put(*Zbd, "SkontoTage", days);
    Put(*Zbd, "FaelligTage", due);
    ASSERT_EQ(Zbd->Insert(), 0);
  }
  // Takes the first element of that name without a check; SetUp has created the band with it.
  QString SkontoCaption() const {
    return qobject_cast<report::TQRLabel*>(TDocBandEngine::Elements(SkontoBand, QStringLiteral("SumSkontoText")).front())
        ->Caption();
  }
  report::TQRCustomBand* SkontoBand = nullptr;
  std::unique_ptr<TVAccess> Zbd;
};

TEST_F(PaymentTextsTest, TheSelectedTextsAreExpandedIntoTheSkontoBand) {
  AddTerms(0, QStringLiteral("3"), QStringLiteral("14"), QStringLiteral("30"));
  Ctx.Run.PartNumber = 2;  // no terms of part 2: part 0's
  Ctx.Run.DocType = QStringLiteral("TeilRechnung");
  // "#610" is ten days after the invoice date, 11 March, and "#7" uses the 30 due days, 31 March.
  // The two texts are joined by a line break.
  Ctx.TermTexts = {QStringLiteral("#2 % Skonto bis #610"), QStringLiteral("netto bis #7")};
  Stages().FillPaymentTermsTexts(*Engine);
  EXPECT_EQ(SkontoCaption(), QStringLiteral("3 % Skonto bis 11.03.2025\nnetto bis 31.03.2025"));
  // The terms of the last text: the journal reads them.
  EXPECT_EQ(Stages().SkontoPercent, 3);
  // 14 comes from the stored terms, as the last text names no days of its own. The ten days of the
  // first text must not remain.
  EXPECT_EQ(Stages().SkontoDays, 14);
  EXPECT_EQ(Stages().DueDaysText, QStringLiteral("30"));
  // Now "#610" is in the last text, so its 10 days replace the stored 14.
  Ctx.TermTexts = {QStringLiteral("#2 % bis #610")};
  Stages().FillPaymentTermsTexts(*Engine);
  EXPECT_EQ(Stages().SkontoDays, 10);
}

TEST_F(PaymentTextsTest, WithoutProjectTermsTheCustomersAreUsedAndNothingSelectedLeavesTheBandEmpty) {
  // No terms are added for the project, so "#2" and "#1" must give the customer's 2 % and 14 days,
  // and "#3" the discount amount.
  Ctx.TermTexts = {QStringLiteral("#2 %, #1 Tage, #3")};
  Stages().FillPaymentTermsTexts(*Engine);
  EXPECT_EQ(SkontoCaption(), QStringLiteral("2 %, 14 Tage, ") + ZRLabel::FormatNumber(QStringLiteral("###,###.##"), 20));
  // An empty selection must also remove the text that the call before left in the label.
  Ctx.TermTexts.clear();
  Stages().FillPaymentTermsTexts(*Engine);
  EXPECT_EQ(SkontoCaption(), QString());
}

TEST_F(PaymentTextsTest, CostPlaceholdersWithPercentagePositionsWarnOncePerRun) {
  // Only the first cost type has amounts. "#ln" must give its first value, 100, and "#LB" its
  // last, 119.
  Totals().CostTypeTotals[0] = {100, 19, 119};
  Engine->HasPercentagePositions = true;
  Ctx.TermTexts = {QStringLiteral("Lohn #ln"), QStringLiteral("Lohn brutto #LB")};
  Stages().FillPaymentTermsTexts(*Engine);
  EXPECT_EQ(SkontoCaption(), QStringLiteral("Lohn 100,00\nLohn brutto 119,00"));
  // Two texts with such placeholders and two calls still make one message, as the warning is held
  // back for the whole run.
  Stages().FillPaymentTermsTexts(*Engine);
  ASSERT_EQ(Shown.size(), 1) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Shown.front().contains(QStringLiteral("Verwendung\r\nvon Prozentpositionen verfälscht werden.")));
  // A new run warns again.
  bool go = false;
  Engine->ReportBeforePrint(Ctx.Designed, go);
  // Set after the start of the run, so the condition for the warning holds whatever that start
  // does to the flag.
  Engine->HasPercentagePositions = true;
  Stages().FillPaymentTermsTexts(*Engine);
  EXPECT_EQ(Shown.size(), 2);
}

}  // namespace
