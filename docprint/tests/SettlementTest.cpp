// The VOB settlement of a part invoice through the report engine's loop: the earlier invoices,
// their sums and the difference, the payments, the retention and deductions from the gross,
// and the amount that remains.
#include "EndBandsFixture.h"

namespace {

// Prints the settlement bands of part invoice 3, with net 3000, VAT 570 and gross 3570, and
// compares what they show. SetUp fills the head fields and builds the bands with the labels the
// run looks for; a test then books entries for the invoices with AddEntry, changes fields or
// options where needed, and calls Settle. Settle returns a log with one line for each printed band
// it watches, giving the requested labels and "-" for a hidden one. All preparation has to come
// before Settle, because the print ends the settlement.
class SettlementTest : public TEndBandsFixture {
 protected:
  void SetUp() override {
    TEndBandsFixture::SetUp();
    BTRVI::MwStSaetze[1] = 16;  // the company's first rate is not the invoice's
    // Switches the settlement on. The run itself clears the option at its last stage, which Settle
    // checks.
    Ctx.Set(QStringLiteral("Abrechn"), true);
    Ctx.Run.DocType = QStringLiteral("TeilRechnung");
    // Entries below 3 are the earlier invoices; an entry numbered 3 is the invoice's own.
    Ctx.Run.PartNumber = 3;
    Ctx.Run.Cumulative = true;
    SetHeadField("SUMME07", QStringLiteral("3570"));
    SetHeadField("SUMME06", QStringLiteral("570"));
    SetHeadField("SUMME03", QStringLiteral("3000"));
    SetHeadField("MWST", QStringLiteral("19"));
    // A net other than 0 at the reduced rate keeps the "7" labels of AbrHead visible; a test sets
    // it to 0 to see them hidden.
    SetHeadField("AufWNetto7", QStringLiteral("100"));
    Totals().VatRate = 19;
    Head = Band(QStringLiteral("AbrHead"));
    // These labels are created as data-bound ones, unlike the labels BandWith adds to the bands
    // below.
    for (const char* l : {"SumMwStProz", "SumNettoPreis7", "SumMwStProz7", "SumMwSt7", "SumBruttoTax7"})
      DbLabel(Head, QLatin1String(l));
    BandWith(QStringLiteral("AbrBill"), {QStringLiteral("AbrTeilrechBez"), QStringLiteral("Zaehler"), QStringLiteral("AbrReBrutto"),
                                          QStringLiteral("AbrReNetto"), QStringLiteral("AbrMwStSatz")});
    report::TQRCustomBand* summary =
        BandWith(QStringLiteral("AbrBillSummary"),
                 {QStringLiteral("AbrReNettoSumme"), QStringLiteral("AbrReMwStSumme"), QStringLiteral("AbrReBruttoSumme"),
                  QStringLiteral("AbrReDifNetto"), QStringLiteral("AbrReDifMwSt"), QStringLiteral("AbrReDifBrutto"),
                  QStringLiteral("AbrNachforderungUmsatzsteuerBez"), QStringLiteral("AbrReMwStNachforderungProz"),
                  QStringLiteral("AbrReMwStNachforderung")});
    // Bound to the head table on purpose: the rate must appear as the label's caption, so the run
    // has to take the binding away before the band prints. The label in AbrEndSummary is bound the
    // same way, and the first test checks that its binding is gone.
    DbLabel(summary, QStringLiteral("SumMwStProz"))->SetVAccess(Ctx.T.DBFKT);
    BandWith(QStringLiteral("AbrPayment"), {QStringLiteral("Zaehler")});
    BandWith(QStringLiteral("AbrPaySummary"),
             {QStringLiteral("AbrZahlNettoSumme"), QStringLiteral("AbrZahlbetrag"), QStringLiteral("AbrSicherheitNetto"),
              QStringLiteral("AbrSicherheitMwSt")});
    BandWith(QStringLiteral("AbrSubstract"),
             {QStringLiteral("AbrAbzug"), QStringLiteral("AbrAbzugMwSt"), QStringLiteral("AbrAbzugBezeichnung")});
    report::TQRCustomBand* end = BandWith(
        QStringLiteral("AbrEndSummary"),
        {QStringLiteral("AbrEndSumme"), QStringLiteral("AbrEndSummeNetto"), QStringLiteral("AbrEndSummeMwSt")});
    DbLabel(end, QStringLiteral("SUMMWSTPROZ"))->SetVAccess(Ctx.T.DBFKT);
  }
  // Both parts bill 1190 gross, 190 of it VAT, but the second was paid with 1000 only, split into
  // 840.34 net and 159.66 VAT. That makes 2380 billed and 2190 paid, of which 1840.34 is net and
  // 349.66 VAT; the expected sums of the tests rest on these figures.
  void TwoEarlierParts() {
    AddEntry(1, QStringLiteral("T"), 1190, 190, 19, 1190, 1000, 190);
    AddEntry(2, QStringLiteral("T"), 1190, 190, 19, 1000, 840.34, 159.66);
  }
  // Prints once and returns the log. The first list names the bands to log, the second the labels
  // whose values are added to a band's line if it has them. A second call in the same test would
  // find the option already off.
  QStringList Settle(const QStringList& watch, const QStringList& elements) {
    QStringList log = Print(watch, elements);
    EXPECT_FALSE(Ctx.Option(u"Abrechn"));  // the last stage ends the settlement
    return log;
  }
  report::TQRCustomBand* Head = nullptr;
};

TEST_F(SettlementTest, APartInvoiceSettlesItsEarlierPartsAndPayments) {
  TwoEarlierParts();
  const QStringList log =
      Settle({QStringLiteral("AbrBill"), QStringLiteral("AbrBillSummary"), QStringLiteral("AbrPayment"),
              QStringLiteral("AbrPaySummary"), QStringLiteral("AbrEndSummary")},
             {QStringLiteral("AbrTeilrechBez"), QStringLiteral("Zaehler"), QStringLiteral("SumMwStProz"),
              QStringLiteral("AbrReDifNetto"), QStringLiteral("AbrReDifMwSt"), QStringLiteral("AbrReDifBrutto"),
              QStringLiteral("AbrZahlbetrag"), QStringLiteral("SUMMWSTPROZ"), QStringLiteral("AbrEndSumme"),
              QStringLiteral("AbrEndSummeNetto"), QStringLiteral("AbrEndSummeMwSt")});
  // The difference takes the billed parts off this invoice: 3570 - 2380 = 1190 gross, 570 - 380 =
  // 190 VAT, 1000 net. The end takes off the payments instead: 3570 - 2190 = 1380, with net 3000 -
  // 1840.34 = 1159.66 and VAT 570 - 349.66 = 220.34. AbrZahlbetrag already shows the 1380 that
  // remain, not the 2190 paid.
  EXPECT_EQ(log, (QStringList{
                     QStringLiteral("AbrBill AbrTeilrechBez=Teilrechnung Zaehler=1."),
                     QStringLiteral("AbrBill AbrTeilrechBez=Teilrechnung Zaehler=2."),
                     QStringLiteral("AbrBillSummary SumMwStProz=%1 AbrReDifNetto=%2 AbrReDifMwSt=%3 AbrReDifBrutto=%4")
                         .arg(R(19), A(1000), A(190), A(1190)),
                     QStringLiteral("AbrPayment Zaehler=1."),
                     QStringLiteral("AbrPayment Zaehler=2."),
                     QStringLiteral("AbrPaySummary AbrZahlbetrag=") + A(1380),
                     QStringLiteral("AbrEndSummary SUMMWSTPROZ=%1 AbrEndSumme=%2 AbrEndSummeNetto=%3 AbrEndSummeMwSt=%4")
                         .arg(R(19), A(1380), A(1159.66), A(220.34)),
                 }));
  // The rate labels show their caption, not the bound field.
  for (report::TQRPrintable* e : TDocBandEngine::Elements(Engine->FindStoredBand(QStringLiteral("AbrEndSummary"), false),
                                                          QStringLiteral("SUMMWSTPROZ")))
    EXPECT_EQ(qobject_cast<TZRDBLabel*>(e)->VAccess(), nullptr);
}

TEST_F(SettlementTest, AnAdjustmentEntryIsListedAsRefundWithoutItsNetAndCountsNoPart) {
  AddEntry(1, QStringLiteral("T"), 1190, 190, 19, 1190, 1000, 190);
  // Shares number 1 with the part before it. Its -9 is VAT alone, so there is no net to print and
  // the label is hidden. The line still takes a running number, which is why part 2 is listed as
  // "3.": Zaehler counts lines, not parts.
  AddEntry(1, QStringLiteral("N"), -9, -9, 3);
  AddEntry(2, QStringLiteral("T"), 1190, 190, 19, 1000, 840.34, 159.66);
  const QStringList log = Settle({QStringLiteral("AbrBill")}, {QStringLiteral("AbrTeilrechBez"), QStringLiteral("Zaehler"),
                                                               QStringLiteral("AbrReNetto")});
  EXPECT_EQ(log, (QStringList{QStringLiteral("AbrBill AbrTeilrechBez=Teilrechnung Zaehler=1. AbrReNetto=") + A(1000),
                              QStringLiteral("AbrBill AbrTeilrechBez=Rückerstattung Zaehler=2. AbrReNetto=-"),
                              QStringLiteral("AbrBill AbrTeilrechBez=Teilrechnung Zaehler=3. AbrReNetto=") + A(1000)}));
}

TEST_F(SettlementTest, APaymentOfZeroIsSummedButNotPrinted) {
  AddEntry(1, QStringLiteral("T"), 1190, 190, 19, 1190, 1000, 190);
  // The paid gross is 0 while net and VAT are not, which lets the test tell the list from the sum:
  // no payment line is printed for this entry, yet its 50 is added, 1000 + 50 = 1050.
  AddEntry(2, QStringLiteral("T"), 1190, 190, 19, 0, 50, 9.5);
  const QStringList log = Settle({QStringLiteral("AbrPayment"), QStringLiteral("AbrPaySummary")},
                                 {QStringLiteral("Zaehler"), QStringLiteral("AbrZahlNettoSumme")});
  EXPECT_EQ(log, (QStringList{QStringLiteral("AbrPayment Zaehler=1."),
                              QStringLiteral("AbrPaySummary AbrZahlNettoSumme=") + A(1050)}));
}

TEST_F(SettlementTest, TheListsStopAtTheInvoicesOwnEntry) {
  TwoEarlierParts();
  AddEntry(3, QStringLiteral("T"), 1190, 190, 19, 500, 420.17, 79.83);  // a reprint of part 3
  // Both lists end before entry 3 although it carries a bill and a payment; otherwise each would
  // show a third line when the invoice is printed again.
  const QStringList log = Settle({QStringLiteral("AbrBill"), QStringLiteral("AbrPayment")}, {QStringLiteral("Zaehler")});
  EXPECT_EQ(log, (QStringList{QStringLiteral("AbrBill Zaehler=1."), QStringLiteral("AbrBill Zaehler=2."),
                              QStringLiteral("AbrPayment Zaehler=1."), QStringLiteral("AbrPayment Zaehler=2.")}));
}

TEST_F(SettlementTest, AGapInThePartsNeverListsTheOwnEntry) {
  AddEntry(1, QStringLiteral("T"), 1190, 190, 19, 1190, 1000, 190);
  AddEntry(3, QStringLiteral("T"), 1190, 190, 19, 1190, 1000, 190);  // part 2 was never booked
  // Two entries exist, just as many as there should be earlier parts. A list that stopped after
  // PartNumber - 1 = 2 entries would print the invoice's own entry as the second line, so the stop
  // has to depend on the part number.
  const QStringList log = Settle({QStringLiteral("AbrBill"), QStringLiteral("AbrPayment")}, {QStringLiteral("Zaehler")});
  EXPECT_EQ(log, (QStringList{QStringLiteral("AbrBill Zaehler=1."), QStringLiteral("AbrPayment Zaehler=1.")}));
}

TEST_F(SettlementTest, TheDocumentsRetentionIsSplitOnceAtTheHeadsRate) {
  SetHeadField("SH_BR_NE", QStringLiteral("1"));
  // 500 includes VAT and is split at the head's 19 percent: 500 / 1.19 = 420.17 net and 79.83 VAT.
  // The company's 16 percent would give 431.03 net instead. The two earlier parts must not
  // multiply the amount.
  SetHeadField("SUMME04", QStringLiteral("500"));
  TwoEarlierParts();
  const QStringList log = Settle({QStringLiteral("AbrPaySummary")},
                                 {QStringLiteral("AbrSicherheitNetto"), QStringLiteral("AbrSicherheitMwSt")});
  EXPECT_EQ(log, QStringList{QStringLiteral("AbrPaySummary AbrSicherheitNetto=%1 AbrSicherheitMwSt=%2")
                                 .arg(A(500 / 1.19), A(500 - 500 / 1.19))});
}

TEST_F(SettlementTest, DeductionsFromTheGrossPrintOneLineEachAndComeOffTheEnd) {
  // Must be off before the print, so that the end below is the remaining amount less the two
  // deductions and nothing else.
  Ctx.Set(QStringLiteral("Sicherheit"), false);
  TwoEarlierParts();
  SetHeadField("BWV1_VomBrutto", QStringLiteral("True"));
  // With ProzJN off the value is an amount: 119 gross, which holds 119 / 1.19 * 0.19 = 19 VAT.
  SetHeadField("BWV1_ProzJN", QStringLiteral("False"));
  SetHeadField("BWV1_Wert", QStringLiteral("119"));
  SetHeadField("BWV1_Bez", QStringLiteral("Bauwasser"));
  SetHeadField("BWV3_VomBrutto", QStringLiteral("True"));
  // With ProzJN on the value is a percentage of the invoice's gross: 1 percent of 3570 is 35.70,
  // holding 5.70 VAT. The test sets nothing for BWV2, so the slots in use need not be adjacent.
  SetHeadField("BWV3_ProzJN", QStringLiteral("True"));
  SetHeadField("BWV3_Wert", QStringLiteral("1"));
  SetHeadField("BWV3_Bez", QStringLiteral("Umlage"));
  const QStringList log = Settle({QStringLiteral("AbrSubstract"), QStringLiteral("AbrEndSummary")},
                                 {QStringLiteral("AbrAbzugBezeichnung"), QStringLiteral("AbrAbzug"), QStringLiteral("AbrAbzugMwSt"),
                                  QStringLiteral("AbrEndSumme")});
  // One band per deduction, in slot order, before the end: 1380 - 119 - 35.70 = 1225.30.
  EXPECT_EQ(log, (QStringList{QStringLiteral("AbrSubstract AbrAbzugBezeichnung=Bauwasser AbrAbzug=%1 AbrAbzugMwSt=%2")
                                  .arg(A(119), A(19)),
                              QStringLiteral("AbrSubstract AbrAbzugBezeichnung=Umlage AbrAbzug=%1 AbrAbzugMwSt=%2")
                                  .arg(A(35.7), A(35.7 / 1.19 * 0.19)),
                              QStringLiteral("AbrEndSummary AbrEndSumme=") + A(1380 - 119 - 35.7)}));
}

TEST_F(SettlementTest, AnEndOfZeroShowsTheNetOfTheDocument) {
  AddEntry(1, QStringLiteral("T"), 1190, 190, 19, 2380, 2000, 380);
  // The payments of 2380 and 1190 add up to the gross of 3570, so nothing remains. The net label
  // then shows the document's own 3000 instead of the remaining 3000 - 3000 = 0, while the VAT
  // label does show 0.
  AddEntry(2, QStringLiteral("T"), 1190, 190, 19, 1190, 1000, 190);
  const QStringList log =
      Settle({QStringLiteral("AbrEndSummary")}, {QStringLiteral("AbrEndSumme"), QStringLiteral("AbrEndSummeNetto"),
                                                 QStringLiteral("AbrEndSummeMwSt")});
  EXPECT_EQ(log, QStringList{QStringLiteral("AbrEndSummary AbrEndSumme=%1 AbrEndSummeNetto=%2 AbrEndSummeMwSt=%3")
                                 .arg(A(0), A(3000), A(3000 - 3000))});
}

TEST_F(SettlementTest, ADownPaymentInvoiceWithoutCumulationShowsItsOwnFigures) {
  Ctx.Run.DocType = QStringLiteral("AbschlRech");
  // Without cumulation the head holds this invoice's own amounts, so the earlier parts must not
  // come off: 1190 - 2380 would print a negative difference. SUMME03 keeps the 3000 from SetUp,
  // while the net expected here is 1190 - 190 = 1000.
  Ctx.Run.Cumulative = false;
  SetHeadField("SUMME07", QStringLiteral("1190"));
  SetHeadField("SUMME06", QStringLiteral("190"));
  TwoEarlierParts();
  const QStringList log = Settle({QStringLiteral("AbrBillSummary")},
                                 {QStringLiteral("AbrReDifNetto"), QStringLiteral("AbrReDifMwSt"), QStringLiteral("AbrReDifBrutto")});
  EXPECT_EQ(log, QStringList{QStringLiteral("AbrBillSummary AbrReDifNetto=%1 AbrReDifMwSt=%2 AbrReDifBrutto=%3")
                                 .arg(A(1000), A(190), A(1190))});
}

TEST_F(SettlementTest, ModeOneHidesTheVatAdjustmentLines) {
  Ctx.Run.NetBefore0104 = 1;
  // Supplement and points are set to values other than 0 so that the labels can be hidden only
  // because of the mode, not because there is nothing to show.
  Totals().VatSupplement = 30;
  Totals().SupplementPoints = 3;
  TwoEarlierParts();
  QStringList log = Settle({QStringLiteral("AbrBillSummary")},
                           {QStringLiteral("AbrNachforderungUmsatzsteuerBez"), QStringLiteral("AbrReMwStNachforderungProz"),
                            QStringLiteral("AbrReMwStNachforderung")});
  EXPECT_EQ(log, QStringList{QStringLiteral("AbrBillSummary AbrNachforderungUmsatzsteuerBez=- "
                                            "AbrReMwStNachforderungProz=- AbrReMwStNachforderung=-")});
}

TEST_F(SettlementTest, ModeZeroShowsTheSupplement) {
  // The same values as in the test for mode one, but NetBefore0104 stays as the fixture left it.
  // Points and amount now print as 3 and 30, while the caption label remains hidden in this mode
  // too.
  Totals().VatSupplement = 30;
  Totals().SupplementPoints = 3;
  TwoEarlierParts();
  QStringList log = Settle({QStringLiteral("AbrBillSummary")},
                           {QStringLiteral("AbrNachforderungUmsatzsteuerBez"), QStringLiteral("AbrReMwStNachforderungProz"),
                            QStringLiteral("AbrReMwStNachforderung")});
  EXPECT_EQ(log, QStringList{QStringLiteral("AbrBillSummary AbrNachforderungUmsatzsteuerBez=- "
                                            "AbrReMwStNachforderungProz=%1 AbrReMwStNachforderung=%2")
                                 .arg(R(3), A(30))});
}

TEST_F(SettlementTest, WithoutReducedRateTheHeadHidesItsLabelsAndStartsANewPage) {
  // No net at the reduced rate, so the three "7" labels watched here are hidden. SumMwStProz stays
  // visible with the caption it was created with, its own name, and "+FF" in the log stands for
  // the page break before the band.
  SetHeadField("AufWNetto7", QStringLiteral("0"));
  TwoEarlierParts();
  const QStringList log = Settle({QStringLiteral("AbrHead")}, {QStringLiteral("SumMwStProz"), QStringLiteral("SumNettoPreis7"),
                                                               QStringLiteral("SumMwSt7"), QStringLiteral("SumBruttoTax7")});
  EXPECT_EQ(log, QStringList{QStringLiteral("AbrHead +FF SumMwStProz=SumMwStProz SumNettoPreis7=- SumMwSt7=- SumBruttoTax7=-")});
}

}  // namespace
