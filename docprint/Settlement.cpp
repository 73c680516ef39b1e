// The VOB settlement at the end of a part, down-payment or final invoice: the earlier part
// invoices with their sums and the difference to this one (stages 1-4), the payments received
// with discount and retention, the retention and the deductions taken from the gross, and the
// amount that remains (stages 5-9). Each call is one report step and prints at most one band.
//
// Earlier parts are recognised by their part number (IsEarlierPartEntry), not by counting
// records, so a gap in the parts or a reprint's own entry never shows as an earlier invoice.
#include "Settlement.h"

#include <cmath>

#include "BTRVIParams.h"
#include "DocBandEngine.h"
#include "DocTotals.h"
#include "FormControll.h"
#include "QuickRep.h"
#include "SummaryBands.h"
#include "TVAccess.h"
#include "ZRLabel.h"
#include "btrapi.h"

using namespace endbands;

namespace {

double StR2(double v) { return TForm_Controll::Round2(v); }

// Stages 5, 7 and 8 treat these two as part invoices. Rechnung and SchlussRech are not, so their
// payment list runs on to the project's last entry.
bool StIsPart(const QString& t) { return t == QLatin1String("TeilRechnung") || t == QLatin1String("AbschlRech"); }

QString StProjectKey(TDocBandEngine& e) { return e.Tables().DBFKT->FieldValue(QStringLiteral("KEY")).trimmed(); }

// The first part-payment entry of the project (key 0 at or after KommNr, "Z").
int StFirstEntry(TDocBandEngine& e) {
  TVAccess& z = *e.Tables().DBZAHL;
  // The key fields are set in a cleared buffer before the search. Greater-or-equal can land on
  // another project's record, or on none, so callers check both the status and StBelongs.
  z.ClearBuffer();
  z.SetIndexNumber(0);
  z.SetFieldValue(QStringLiteral("KOMMNR"), TForm_Controll::LeftJustify(StProjectKey(e), 10));
  z.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
  return z.GetGreaterOrEqual();
}

bool StBelongs(TDocBandEngine& e) {
  // Ends each walk over DBZAHL: with the entries in key order, the first record of another project
  // or another KZ lies behind the last one wanted.
  const TVAccess& z = *e.Tables().DBZAHL;
  return z.FieldValue(QStringLiteral("KOMMNR")).trimmed() == StProjectKey(e) &&
         z.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("Z");
}

QString StKind(const TVAccess& z) { return z.FieldValue(QStringLiteral("R_ART")).trimmed(); }
bool StIsAdjustment(const TVAccess& z) { return StKind(z) == QLatin1String("N"); }

// The DB label of that VarName (compared in upper case), shown with its own caption.
void StUnboundCaption(report::TQRCustomBand* band, const QString& upperName, const QString& caption) {
  // Every matching label is changed, not just the first. upperName must come in upper case,
  // because only the label's own name is converted. The label is cut off from its table before the
  // caption is set, so that it no longer depends on the field.
  for (report::TStreamComponent* c : band->Descendants())
    if (auto* l = qobject_cast<TZRDBCustomLabel*>(c); l && l->VarName().toUpper() == upperName) {
      l->SetVAccess(nullptr);
      l->SetCaption(caption);
    }
}

}  // namespace

// --- Stage 1: head -------------------------------------------------------------------------

void TDocEndBands::PrintSettlementHead(TDocBandEngine& e) {
  // Stage 1. Prepares the rows by tax rate, prints AbrHead if the form has it, and resets the
  // state the later stages count on. Like the other stage methods it calls ReturnDetailBand before
  // it fetches its own band.
  e.ReturnDetailBand();
  TVAccess& H = *e.Tables().DBFKT;
  const TDocRunValues V = e.Context().RunValues();
  const int mode = V.NetBefore0104;
  Settlement.PaidByRate = {};
  if (e.HasBand(QStringLiteral("AbrHead"))) {
    if (mode == 1 || mode == 2) {
      // Changes Summe07 in the head record itself, so later stages read the gross with Summe10
      // added. It has to come before the rows below, which take their gross from Summe07, and must
      // run once per settlement, as a second pass would add Summe10 again.
      if (mode == 1 && V.DocType != QLatin1String("SchlussRech") && e.Option(u"Sicherheit") && e.RetentionBase == 0 &&
          Number(H, QStringLiteral("Summe04")) != 0)
        SetNumber(H, QStringLiteral("Summe07"), Number(H, QStringLiteral("Summe07")) + Number(H, QStringLiteral("Summe10")));
      SumPartPaymentsByRate(e);
      auto& rows = Settlement.PaidByRate;
      // Row 1 is not the sum of its entries but what is left of the head's totals after row 0.
      // With Summe13 1000, Summe06 190 and Summe07 1190, and 200 net, 32 tax and 232 gross in row
      // 0, it becomes 800, 158 and 958.
      rows[1].Net = Number(H, QStringLiteral("Summe13")) - rows[0].Net;
      rows[1].Gross = Number(H, QStringLiteral("Summe07")) - rows[0].Gross;
      rows[1].Vat = Number(H, QStringLiteral("Summe06")) - rows[0].Vat;
    }
    report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("AbrHead"), true);
    static const QStringList kReduced{QStringLiteral("SumNettoPreis7"), QStringLiteral("SumMwStProz7"),
                                      QStringLiteral("SumMwSt7"), QStringLiteral("SumBruttoTax7")};
    const bool noReduced = Number(H, QStringLiteral("AufWNetto7")) == 0;
    for (report::TStreamComponent* c : band->Descendants()) {
      auto* l = qobject_cast<TZRDBCustomLabel*>(c);
      if (!l) continue;
      if (l->VarName() == QLatin1String("SumMwStProz") && (mode == 1 || mode == 2))
        l->SetBoolProp("Enabled", false);
      else if (noReduced && kReduced.contains(l->VarName()))
        l->SetBoolProp("Enabled", false);
      else if (noReduced)
        band->SetBoolProp("ForceNewPage", true);
    }
    e.PutIntoPrint(band);
  }
  e.ReturnBandToStore(report::rbColumnHeader);
  TSettlementState& S = Settlement;
  // Set after SumPartPaymentsByRate, which moves the DBZAHL cursor and raises PartCounter. The
  // first-read flag makes stage 3 look up the first entry again instead of going on from where
  // that walk stopped.
  S.SettlementFirstRead = true;
  S.PartCounter = 1;
  S.SettlementLineNo = S.PaymentLineNo = 0;
  S.ClearSums();
  S.PreviousPartsGross = 0;
  S.DeductionIndex = 0;
  S.SettlementDeductions = 0;
  e.SettlementStage = (mode == 1 || mode == 2) ? 2 : 3;
}

// Walks the project's part-payment entries once and adds the earlier parts into two rows; other
// entries are skipped without ending the walk. It moves the DBZAHL cursor, so it may not run
// between two calls of stage 3 or 5, which continue from the current record.
void TDocEndBands::SumPartPaymentsByRate(TDocBandEngine& e) {
  TSettlementState& S = Settlement;
  S.PaidByRate = {};
  S.PartCounter = 1;
  const int part = e.Context().RunValues().PartNumber;
  const QString key = StProjectKey(e);
  TVAccess& z = *e.Tables().DBZAHL;
  for (int status = StFirstEntry(e); status == B_NO_ERROR && StBelongs(e); status = z.GetNext()) {
    if (!IsEarlierPartEntry(z, key, part)) continue;
    const double rate = Number(z, QStringLiteral("MWSTPRO"));
    // Rate 19, and 0 as well, goes to row 1; any other, such as 16, to row 0. Each row keeps the
    // rate of the entry added last.
    TSettlementState::TRateRow& row = S.PaidByRate[(rate != 0 && rate != 19) ? 0 : 1];
    const double teil = Number(z, QStringLiteral("TEILBETRAG"));
    const double vat = Number(z, QStringLiteral("MWSTBETRAG"));
    row.Gross += teil;
    row.Vat += vat;
    row.Rate = rate;
    // Rounded entry by entry, as stage 3 does, so both add up the same net amounts.
    row.Net += StR2(teil - vat);
    ++S.PartCounter;
  }
}

// --- Stage 2: earlier parts by rate ---------------------------------------------------------

void TDocEndBands::PrintSettlementRateSplit(TDocBandEngine& e) {
  e.ReturnDetailBand();
  const TDocTotals& T = DocTotalsOf(e);
  auto& rows = Settlement.PaidByRate;
  const int mode = e.Context().RunValues().NetBefore0104;
  // Printed only when some gross was collected and at least one of the two paid tax amounts is 0;
  // with both PaidVat16 and PaidVat19 filled the band is left out.
  if ((T.PaidVat16 == 0 || T.PaidVat19 == 0) && (rows[0].Gross != 0 || rows[1].Gross != 0))
    if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("AbrBillNetto"), true)) {
      SetLabel(band, QStringLiteral("AbrNetto1"), Amount(rows[0].Net), rows[0].Net != 0);
      SetLabel(band, QStringLiteral("AbrBrutto1"), Amount(rows[0].Gross), rows[0].Gross != 0);
      SetLabel(band, QStringLiteral("AbrMwStPro1"), Amount(rows[0].Rate), rows[0].Rate != 0);
      SetLabel(band, QStringLiteral("AbrMwStWert1"), Amount(rows[0].Vat), rows[0].Vat != 0);
      SetLabel(band, QStringLiteral("AbrNetto2"), Amount(rows[1].Net));
      SetLabel(band, QStringLiteral("AbrBrutto2"), Amount(rows[1].Gross));
      SetLabel(band, QStringLiteral("AbrMwStWert2"), Amount(rows[1].Vat));
      if (T.Paid16Seen && T.Paid19Seen) {
        ShowLabel(band, QStringLiteral("AbrMwStPro2"), false);
      } else {
        // In these modes row 1 was worked out by subtraction in stage 1, so its Rate may still be
        // 0 or come from a single entry; 19 is set for it.
        if (mode == 1 || mode == 2) rows[1].Rate = 19;
        SetLabel(band, QStringLiteral("AbrMwStPro2"), Amount(rows[1].Rate), true);
      }
      e.PutIntoPrint(band);
    }
  e.SettlementStage = 3;
}

// --- Stage 3: the earlier invoices, one per call ---------------------------------------------

void TDocEndBands::PrintSettlementInvoiceLine(TDocBandEngine& e) {
  // Stage 3. Each call reads one entry and prints at most one line; the DBZAHL cursor carries the
  // place from call to call, so nothing may move it in between. The first entry that is not to be
  // listed ends the stage without a band.
  e.ReturnDetailBand();
  TSettlementState& S = Settlement;
  TDocTotals& T = DocTotalsOf(e);
  TVAccess& z = *e.Tables().DBZAHL;
  const int part = e.Context().RunValues().PartNumber;
  const QString key = StProjectKey(e);
  int status;
  if (S.SettlementFirstRead) {
    S.SettlementLineNo = 1;
    status = StFirstEntry(e);
    S.SettlementFirstRead = false;
  } else {
    status = z.GetNext();
    if (status == B_NO_ERROR && StBelongs(e)) ++S.SettlementLineNo;
  }
  const bool ours = status == B_NO_ERROR && StBelongs(e);
  const bool adjustment = ours && StIsAdjustment(z);
  const bool listed = ours && (adjustment || IsEarlierPartEntry(z, key, part));
  if (ours && !adjustment) ++S.PartCounter;
  if (!listed) {
    e.SettlementStage = 4;
  } else if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("AbrBill"), true)) {
    const double teil = Number(z, QStringLiteral("TEILBETRAG"));
    const double vat = Number(z, QStringLiteral("MWSTBETRAG"));
    const double net = StR2(teil - vat);
    // The sums grow only with a printed line: without an AbrBill band the entries are still walked
    // through, but stage 4 gets zeros.
    S.SumNet += net;
    S.SumVat += vat;
    S.SumGross += teil;
    S.PreviousPartsGross += teil;
    const QString kind = StKind(z);
    // The text follows R_ART: A gives Abschlagsrech., T gives Teilrechnung, and N depends on the
    // sign of the tax, so -30 gives Rückerstattung and 30 Nachforderung. Any other letter gives
    // Nachforderung.
    if (kind == QLatin1String("A"))
      SetLabel(band, QStringLiteral("AbrTeilrechBez"), QStringLiteral("Abschlagsrech."));
    else if (kind == QLatin1String("T"))
      SetLabel(band, QStringLiteral("AbrTeilrechBez"), QStringLiteral("Teilrechnung"));
    else if (kind != QLatin1String("N"))
      SetLabel(band, QStringLiteral("AbrTeilrechBez"), QStringLiteral("Nachforderung"));
    else
      SetLabel(band, QStringLiteral("AbrTeilrechBez"), vat < 0 ? QStringLiteral("Rückerstattung") : QStringLiteral("Nachforderung"));
    SetLabel(band, QStringLiteral("Zaehler"), QString::number(S.SettlementLineNo) + QLatin1Char('.'));
    SetLabel(band, QStringLiteral("AbrReBrutto"), Amount(teil));
    SetLabel(band, QStringLiteral("AbrReNetto"), Amount(net), !adjustment);
    SetLabel(band, QStringLiteral("AbrMwStSatz"), Rate(Number(z, QStringLiteral("MWSTPRO"))));
    e.PutIntoPrint(band);
  }
  // An adjustment listed as its own line is already in the sums, so the supplement is zeroed
  // before stage 4 would subtract it once more.
  if (adjustment) T.VatSupplement = T.SupplementPoints = T.RefundPoints = 0;
}

// --- Stage 4: their sums and the difference to this invoice ----------------------------------

void TDocEndBands::PrintSettlementInvoiceSummary(TDocBandEngine& e) {
  // Stage 4, one call. Sets the sums of stage 3 against this invoice's totals, then hands the same
  // sum fields, emptied, to the payments.
  e.ReturnDetailBand();
  TSettlementState& S = Settlement;
  TDocTotals& T = DocTotalsOf(e);
  TVAccess& H = *e.Tables().DBFKT;
  const TDocRunValues V = e.Context().RunValues();
  const int mode = V.NetBefore0104;
  if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("AbrBillSummary"), true)) {
    if (T.RefundEntrySeen) T.VatRefund = 0;
    const double vat = Number(H, QStringLiteral("Summe06"));
    const double gross = Number(H, QStringLiteral("Summe07"));
    const double net = StR2(gross - vat);
    StUnboundCaption(band, QStringLiteral("SUMMWSTPROZ"), Rate(T.VatRate));
    SetLabel(band, QStringLiteral("AbrReNettoSumme"), Amount(S.SumNet));
    SetLabel(band, QStringLiteral("AbrReMwStSumme"), Amount(S.SumVat));
    SetLabel(band, QStringLiteral("AbrReBruttoSumme"), Amount(S.SumGross));
    // For an AbschlRech that is not cumulative the invoice's own amounts are the difference and
    // nothing is subtracted. Otherwise, with no adjustment, 1190 gross with 190 tax less earlier
    // invoices of 595 with 95 leaves 500 net, 95 tax and 595 gross.
    if (V.DocType == QLatin1String("AbschlRech") && !V.Cumulative) {
      SetLabel(band, QStringLiteral("AbrReDifNetto"), Amount(StR2(net)));
      SetLabel(band, QStringLiteral("AbrReDifMwSt"), Amount(StR2(vat)));
      SetLabel(band, QStringLiteral("AbrReDifBrutto"), Amount(StR2(gross)));
    } else {
      const double adjust = (T.VatRefund != 0 && mode == 0) ? T.VatRefund : T.VatSupplement;
      SetLabel(band, QStringLiteral("AbrReDifNetto"), Amount(StR2(net - S.SumNet)));
      // The adjustment is pure tax: it comes off the tax and the gross, not the net.
      SetLabel(band, QStringLiteral("AbrReDifMwSt"), Amount(StR2(vat - S.SumVat - adjust)));
      SetLabel(band, QStringLiteral("AbrReDifBrutto"), Amount(StR2(gross - S.SumGross - adjust)));
    }
    const bool refund = T.VatRefund != 0 && mode == 0;
    const bool adjustment = (T.VatRefund != 0 || T.VatSupplement != 0) && mode != 1 && mode != 2;
    ShowLabel(band, QStringLiteral("AbrNachforderungUmsatzsteuerBez"), adjustment && refund);
    ShowLabel(band, QStringLiteral("AbrReMwStNachforderungProz"), adjustment);
    ShowLabel(band, QStringLiteral("AbrReMwStNachforderung"), adjustment);
    if (adjustment) {
      if (refund)
        SetLabel(band, QStringLiteral("AbrNachforderungUmsatzsteuerBez"),
                 QStringLiteral("USt.-Rückerstattung für Rechnungen vor 01.07.2020"));
      if (T.VatSupplement != 0)
        SetLabel(band, QStringLiteral("AbrReMwStNachforderungProz"), Rate(T.SupplementPoints));
      else if (refund)
        SetLabel(band, QStringLiteral("AbrReMwStNachforderungProz"), Rate(-T.RefundPoints));
      if (T.VatSupplement != 0)
        SetLabel(band, QStringLiteral("AbrReMwStNachforderung"), Amount(T.VatSupplement));
      else if (refund)
        SetLabel(band, QStringLiteral("AbrReMwStNachforderung"), Amount(T.VatRefund));
    }
    const bool supplementGross = T.VatSupplement != 0 && mode != 1 && mode != 2;
    SetLabel(band, QStringLiteral("AbrReMwStNachforderungBrutto"), Amount(StR2(gross - S.SumGross)), supplementGross);
    e.PutIntoPrint(band);
  }
  // Stage 5 walks the same entries again from the first and adds payments into the fields that
  // held the invoices. Both resets stand outside the band test, so they happen also for a form
  // without AbrBillSummary.
  S.SettlementFirstRead = true;
  S.ClearSums();
  e.SettlementStage = 5;
}

// --- Stage 5: the payments, one entry per call ------------------------------------------------

void TDocEndBands::PrintSettlementPaymentLine(TDocBandEngine& e) {
  // Stage 5. Reads one entry per call and adds its payment, discount and retention to the sums;
  // the stage stays 5 until the list ends, also on calls that print nothing.
  e.ReturnDetailBand();
  TSettlementState& S = Settlement;
  TVAccess& z = *e.Tables().DBZAHL;
  const TDocRunValues V = e.Context().RunValues();
  const QString key = StProjectKey(e);
  int status;
  if (S.SettlementFirstRead) {
    S.PaymentLineNo = 1;
    status = StFirstEntry(e);
    S.SettlementFirstRead = false;
  } else {
    status = z.GetNext();
    ++S.PaymentLineNo;
  }
  bool ends = status != B_NO_ERROR || !StBelongs(e);
  // A part invoice lists the payments on the parts before it: the list ends at its own entry
  // or a later part's (adjustment entries belong to the parts they follow).
  if (!ends && StIsPart(V.DocType) && !StIsAdjustment(z) && !IsEarlierPartEntry(z, key, V.PartNumber)) ends = true;
  // Takes back the count just made, so an adjustment shares the number of the entry before it: a
  // part, its adjustment and the next part get 1, 1 and 2.
  if (!ends && StIsAdjustment(z) && S.PaymentLineNo > 1) --S.PaymentLineNo;
  if (ends) {
    e.SettlementStage = 6;
    return;
  }
  report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("AbrPayment"), true);
  if (!band) return;
  const double paid = Number(z, QStringLiteral("ZAHLBETRAG"));
  const double skonto = Number(z, QStringLiteral("SKONTOBTR"));
  const double ret = Number(z, QStringLiteral("SICHERHEIT"));
  const double rate = Number(z, QStringLiteral("MWSTPRO"));
  double net = Number(z, QStringLiteral("ZAHLNETTO"));
  double vat = Number(z, QStringLiteral("ZAHLMWST"));
  // The whole payment of an adjustment is tax. The corrected split also goes into the current
  // record's fields, ahead of the print, and is not saved by an Update here.
  if (StIsAdjustment(z)) {
    net = 0;
    vat = paid;
    SetNumber(z, QStringLiteral("ZAHLNETTO"), net);
    SetNumber(z, QStringLiteral("ZAHLMWST"), vat);
  }
  S.SumNet += net;
  S.SumVat += vat;
  S.SumGross += paid;
  S.SumSkonto += skonto;
  if (skonto != 0) {
    S.SkontoNet += NetPart(skonto, rate);
    S.SkontoVat += VatPart(skonto, rate);
  }
  if (e.Option(u"Sicherheit") && e.RetentionBase == 1) {
    S.SumRetention += ret;
    if (ret != 0) {
      S.RetentionNet += NetPart(ret, rate);
      S.RetentionVat += VatPart(ret, rate);
    }
  }
  // A payment of 0 or below prints no line, but it has already gone into the sums.
  if (paid > 0) {
    SetLabel(band, QStringLiteral("Zaehler"), QString::number(S.PaymentLineNo) + QLatin1Char('.'));
    e.PutIntoPrint(band);
  }
}

// --- Stage 6: the payments' sums and what is left to pay -------------------------------------

void TDocEndBands::PrintSettlementPaymentSummary(TDocBandEngine& e) {
  // Stage 6, one call. Works out the rest to pay, prints the payment sums and chooses the way on.
  // The stages run on from here as 8, 9 and 7, not in the order of their numbers, and 8 or 9 may
  // be left out.
  e.ReturnDetailBand();
  TSettlementState& S = Settlement;
  TVAccess& H = *e.Tables().DBFKT;
  const TDocRunValues V = e.Context().RunValues();
  const bool retentionTicked = e.Option(u"Sicherheit");
  // The document's own retention, split once at the head's rate (not once per payment line).
  S.DocRetentionNet = S.DocRetentionVat = 0;
  const double docRetention = Number(H, QStringLiteral("Summe04"));
  if (retentionTicked && e.RetentionBase == 1 && docRetention != 0) {
    const double r = Number(H, QStringLiteral("MwSt"));
    S.DocRetentionNet = NetPart(docRetention, r);
    S.DocRetentionVat = VatPart(docRetention, r);
  }
  if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("AbrPaySummary"), true)) {
    double G = Number(H, QStringLiteral("Summe07"));
    if (V.DocType == QLatin1String("AbschlRech") && !V.Cumulative) {
      G += S.PreviousPartsGross;
      SetNumber(H, QStringLiteral("Summe07"), G);
    }
    const double docRet = e.RetentionBase != 0 ? docRetention : 0;
    const double r = Number(H, QStringLiteral("MwSt"));
    const bool saveText = e.Context().BindValues().HasSaveTextBand;
    // With a SaveText band the retention on the payments is not taken off. From 1190, with 500
    // paid, 10 discount, 50 retention on payments and 59.50 on the document, 570.50 is left
    // without that band and 620.50 with it.
    const double restRaw = saveText ? G - S.SumGross - S.SumSkonto - docRet
                                    : G - S.SumGross - S.SumSkonto - S.SumRetention - docRet;
    const double rest = StR2(restRaw);
    if (e.RetentionBase == 0) {
      ShowLabel(band, QStringLiteral("AbrZahlSicherheit"), false);
      band->SetHeightUnits(band->HeightUnits() - 30);
    }
    SetLabel(band, QStringLiteral("AbrZahlNettoSumme"), Amount(S.SumNet));
    SetLabel(band, QStringLiteral("SummeAbzZahlNetto"), Amount(S.SumNet));
    SetLabel(band, QStringLiteral("AbrZahlMwStSumme"), Amount(S.SumVat));
    SetLabel(band, QStringLiteral("SummeAbzZahlMwSt"), Amount(S.SumVat));
    SetLabel(band, QStringLiteral("AbrZahlBruttoSumme"), Amount(S.SumGross));
    SetLabel(band, QStringLiteral("AbrZahlungen"), Amount(S.SumGross));
    SetLabel(band, QStringLiteral("AbrSkontoNetto"), Amount(S.SkontoNet));
    SetLabel(band, QStringLiteral("AbrSkontoMwSt"), Amount(S.SkontoVat));
    SetLabel(band, QStringLiteral("AbrSkonto"), Amount(S.SumSkonto));
    const bool base = e.RetentionBase != 0;
    SetLabel(band, QStringLiteral("AbrSicherheit"), Amount(S.SumRetention), base && S.SumRetention != 0);
    SetLabel(band, QStringLiteral("AbrgezSicherheitNetto"), Amount(S.RetentionNet), base && S.RetentionNet != 0);
    SetLabel(band, QStringLiteral("AbrgezSicherheitMwSt"), Amount(S.RetentionVat), base && S.RetentionVat != 0);
    SetLabel(band, QStringLiteral("AbrSicherheitNetto"), Amount(S.DocRetentionNet), base && S.DocRetentionNet != 0);
    SetLabel(band, QStringLiteral("AbrSicherheitMwSt"), Amount(S.DocRetentionVat), base && S.DocRetentionVat != 0);
    SetLabel(band, QStringLiteral("AbrZahlbetrag"), Amount(rest));
    SetLabel(band, QStringLiteral("AbrZahlbetragNetto"), Amount(NetPart(rest, r)));
    SetLabel(band, QStringLiteral("AbrZahlbetragMwSt"), Amount(VatPart(rest, r)));
    // Converted from the unrounded rest and rounded once, so it can differ slightly from the
    // rounded amount converted.
    SetLabel(band, QStringLiteral("AbrZahlbetragDM"), Amount(StR2(BTRVI::EuroKurs * restRaw)));
    if (S.SumRetention == 0) ShowLabel(band, QStringLiteral("AbrTextSicherheit"), false);
    if (e.RetentionBase == 0) ShowLabel(band, QStringLiteral("AbrTextSicherheit1"), false);
    e.PutIntoPrint(band);
  }
  // Cleared before the choice below, since stages 8 and 9 both add to it and stage 7 subtracts the
  // total.
  S.SettlementDeductions = 0;
  if (retentionTicked && (e.RetentionBase == 1 || V.DocType == QLatin1String("Rechnung") ||
                          V.DocType == QLatin1String("SchlussRech"))) {
    e.SettlementStage = 8;
  } else {
    S.DeductionIndex = 0;
    e.SettlementStage = HasGrossDeduction(e, 0) ? 9 : 7;
  }
}

// --- Stage 8: the retention ------------------------------------------------------------------

void TDocEndBands::PrintSettlementRetention(TDocBandEngine& e) {
  // Stage 8, one call. The retention is left out for a cumulative part invoice after the first
  // and, with TRMengen on, for a TeilRechnung; the step to 9 or 7 is made in any case.
  e.ReturnDetailBand();
  TSettlementState& S = Settlement;
  TVAccess& H = *e.Tables().DBFKT;
  const TDocRunValues V = e.Context().RunValues();
  const bool leftOut = (V.Cumulative && V.PartNumber > 1 && StIsPart(V.DocType)) ||
                       (BTRVI::TRMengen && V.DocType == QLatin1String("TeilRechnung"));
  if (!leftOut)
    if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("AbrSubstract"), true)) {
      const double percent = Number(H, QStringLiteral("Sicherheit"));
      // A percentage of the gross, not rounded here: 5 % of 1190 is 59.50. A result of 0 prints no
      // band.
      const double amount = percent * 0.01 * Number(H, QStringLiteral("Summe07"));
      S.SettlementDeductions += amount;
      SetLabel(band, QStringLiteral("AbrAbzug"), Amount(amount));
      SetLabel(band, QStringLiteral("AbrAbzugBezeichnung"), NumberText(percent) + QStringLiteral(" % Sicherheit:"));
      if (amount != 0) e.PutIntoPrint(band);
    }
  S.DeductionIndex = 0;
  e.SettlementStage = HasGrossDeduction(e, 0) ? 9 : 7;
}

// --- Stage 9: the deductions from the gross, one per call ------------------------------------

bool TDocEndBands::HasGrossDeduction(TDocBandEngine& e, int n) {
  // Answers for deduction n (1 to 4), or for any of them when n is 0; other numbers give false. On
  // the way it works out the flagged deductions anew into NetDeduction, where
  // PrintSettlementDeductionLine reads the amount right after asking.
  TDocTotals& T = DocTotalsOf(e);
  TVAccess& H = *e.Tables().DBFKT;
  for (int k = 1; k <= 4; ++k) {
    if (H.FieldValue(QStringLiteral("BWV%1_VomBrutto").arg(k)).trimmed() != QLatin1String("True")) continue;
    const double value = Number(H, QStringLiteral("BWV%1_Wert").arg(k));
    // Only an exact False marks a fixed amount; anything else, an empty field included, is a
    // percentage of the gross: 2 on 1190 gives 23.80.
    T.NetDeduction[size_t(k)] = H.FieldValue(QStringLiteral("BWV%1_ProzJN").arg(k)).trimmed() == QLatin1String("False")
                                    ? value
                                    : Number(H, QStringLiteral("Summe07")) * 0.01 * value;
  }
  if (n == 0) {
    for (int k = 1; k <= 4; ++k)
      if (T.NetDeduction[size_t(k)] != 0) return true;
    return false;
  }
  return n >= 1 && n <= 4 && T.NetDeduction[size_t(n)] != 0;
}

void TDocEndBands::PrintSettlementDeductionLine(TDocBandEngine& e) {
  e.ReturnDetailBand();
  TSettlementState& S = Settlement;
  // Stages 6 and 8 set the index to 0, so four calls try deductions 1 to 4 and the fifth moves on
  // to stage 7. A call that finds no amount prints nothing and leaves the stage at 9.
  const int k = ++S.DeductionIndex;
  if (k >= 5) {
    e.SettlementStage = 7;
    return;
  }
  if (!e.HasBand(QStringLiteral("AbrSubstract")) || !HasGrossDeduction(e, k)) return;
  TDocTotals& T = DocTotalsOf(e);
  TVAccess& H = *e.Tables().DBFKT;
  report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("AbrSubstract"), true);
  const double a = T.NetDeduction[size_t(k)];
  const double r = Number(H, QStringLiteral("MwSt"));
  // The tax contained in a gross amount: 119 at 19 % is 100 net, so 19 tax.
  const double vat = (a / (1 + 0.01 * r)) * r * 0.01;
  S.SettlementDeductions += a;
  SetLabel(band, QStringLiteral("AbrAbzug"), Amount(a));
  SetLabel(band, QStringLiteral("AbrAbzugMwSt"), Amount(vat), vat != 0);
  SetLabel(band, QStringLiteral("AbrAbzugBezeichnung"), H.FieldValue(QStringLiteral("BWV%1_Bez").arg(k)).trimmed());
  e.PutIntoPrint(band);
}

// --- Stage 7: the amount that remains --------------------------------------------------------

void TDocEndBands::PrintSettlementEndSummary(TDocBandEngine& e) {
  // Stage 7, the last band of the settlement. It needs the payment sums of stage 5 and the
  // deductions of stages 8 and 9, which is why it runs after them.
  e.ReturnDetailBand();
  TSettlementState& S = Settlement;
  const TDocTotals& T = DocTotalsOf(e);
  TVAccess& H = *e.Tables().DBFKT;
  const TDocRunValues V = e.Context().RunValues();
  const double net = Number(H, QStringLiteral("Summe03"));
  double G = Number(H, QStringLiteral("Summe07"));
  const double docRet = e.RetentionBase != 0 ? Number(H, QStringLiteral("Summe04")) : 0;
  if (StIsPart(V.DocType) && !V.Cumulative && !BTRVI::TRMengen) {
    G += S.PreviousPartsGross;
    SetNumber(H, QStringLiteral("Summe07"), G);
  }
  if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("AbrEndSummary"), true)) {
    // A part invoice after the first also takes off the retention of the document and of the
    // payments. Otherwise only payments, discount and the collected deductions count: 1190 less
    // 500, 10 and 59.50 leaves 620.50.
    const double end = (StIsPart(V.DocType) && V.PartNumber > 1)
                           ? StR2(G - (docRet + S.SumGross + S.SumSkonto + S.SumRetention + S.SettlementDeductions))
                           : StR2(G - (S.SumGross + S.SumSkonto + S.SettlementDeductions));
    double vat = end - (net - S.SumNet);
    double netEnd = net;
    // The document's own rate (the company's first rate need not be the one invoiced).
    const double rate = T.VatRate;
    if (end != 0) {
      // Net and tax are worked back from the amount: 119 at 19 % gives 100 and 19.
      netEnd = end / ((rate + 100) * 0.01);
      vat = rate * 0.01 * netEnd;
    }
    StUnboundCaption(band, QStringLiteral("SUMMWSTPROZ"), Rate(rate));
    SetLabel(band, QStringLiteral("AbrEndSummeNetto"), Amount(netEnd));
    SetLabel(band, QStringLiteral("AbrEndSumme"), Amount(end));
    SetLabel(band, QStringLiteral("AbrEndSummeMwSt"), Amount(vat));
    SetLabel(band, QStringLiteral("AbrEndSummeDM"), Amount(BTRVI::EuroKurs * end));
    e.PutIntoPrint(band);
  }
  // Set also when the form has no AbrEndSummary, so that this step is not repeated.
  e.SettlementStage = 10;
}
