/*
 * Prints the sums at the end of a document as a sequence of numbered steps, taking at most one
 * step per call of PrintSummaryBands until no group has one left. Progress lives in the run's
 * totals, not in the call: StepDone marks the numbered steps, while deduction lines are used up by
 * setting their amounts to 0. ResetSummarySteps brings flags and amounts back so that the sequence
 * can run again. Some steps overwrite sums in the document head before their band prints, so the
 * order of steps matters. The rest expands the placeholders in payment texts, passes on the
 * address data and registers these stages with the band engine.
 */
#include "SummaryBands.h"

#include <QDateTime>

#include <cmath>
#include <utility>

#include "AddressFields.h"
#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "DocBandEngine.h"
#include "DocTotals.h"
#include "FormControll.h"
#include "Messages.h"
#include "QuickRep.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRLabel.h"

// --- Helpers -------------------------------------------------------------------------------

namespace endbands {

QString Amount(double value) { return ZRLabel::FormatNumber(QStringLiteral("##,###,###.##"), value); }
QString Rate(double value) { return ZRLabel::FormatNumber(QStringLiteral("##.##"), value); }
// Up to 15 significant digits with a decimal comma, so 1234.5 becomes "1234,5"; SetNumber stores
// values in this form.
QString NumberText(double value) {
  return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A field the table lacks and text that does not parse both count as 0, so callers may ask for
// fields without checking first.
double Number(const TVAccess& view, const QString& field) {
  const TVAField* f = view.FindField(field);
  if (!f) return 0;
  if (TVAFieldCodec::IsNumeric(*f)) return TVAFieldCodec::ToDouble(*f, view.Buffer(), view.DataLength());
  double v = 0;
  return TVAFieldCodec::ParseNumber(view.FieldValue(field), v) ? v : 0;
}

void SetNumber(TVAccess& view, const QString& field, double value) { view.SetFieldValue(field, NumberText(value)); }

void ShowLabel(report::TQRCustomBand* band, const QString& varName, bool shown) {
  for (report::TQRPrintable* e : TDocBandEngine::Elements(band, varName)) e->SetBoolProp("Enabled", shown);
}

void SetLabel(report::TQRCustomBand* band, const QString& varName, const QString& caption) {
  for (report::TQRPrintable* e : TDocBandEngine::Elements(band, varName))
    if (auto* label = qobject_cast<report::TQRLabel*>(e)) label->SetCaption(caption);
}

// Bands are used more than once, so the caption goes together with the visibility: an earlier line
// may have hidden the same label.
void SetLabel(report::TQRCustomBand* band, const QString& varName, const QString& caption, bool shown) {
  SetLabel(band, varName, caption);
  ShowLabel(band, varName, shown);
}

// Takes the tax out of a gross amount: 119 at a rate of 19 gives 119 / 1.19 = 100.
double NetPart(double gross, double rate) { return gross / (1 + 0.01 * rate); }

}  // namespace endbands

using namespace endbands;

namespace {

// "SchlussRech" is not a part here; the steps that treat final invoices differently test for it by
// name.
bool SbIsPart(const QString& t) { return t == QLatin1String("TeilRechnung") || t == QLatin1String("AbschlRech"); }
bool SbIsOfferOrOrder(const QString& t) { return t == QLatin1String("Angebot") || t == QLatin1String("Auftrag"); }

// Puts the stored band into print; false when the form lacks it.
bool SbPrint(TDocBandEngine& e, const QString& hint) {
  report::TQRCustomBand* band = e.FindStoredBand(hint, true);
  if (!band) return false;
  e.PutIntoPrint(band);
  return true;
}

// Deduction k has its name in the head, for k = 2 in BWV2_Bez.
QString SbDeductionName(const TVAccess& head, int k) {
  return head.FieldValue(QStringLiteral("BWV%1_Bez").arg(k)).trimmed();
}

}  // namespace

// PaidByRate, SettlementDeductions, the counters and SettlementFirstRead keep their values as
// well.
void TSettlementState::ClearSums() {
  SumNet = SumVat = SumGross = SumSkonto = SumRetention = 0;
  RetentionNet = RetentionVat = DocRetentionNet = DocRetentionVat = 0;
  SkontoNet = SkontoVat = 0;
}

TDocEndBands::TDocEndBands() = default;
TDocEndBands::~TDocEndBands() = default;

// Without the second reset, ResetSummarySteps could write the Summe09 of an earlier run into this
// run's head.
void TDocEndBands::RunStarted(TDocBandEngine&) {
  PlaceholderWarningShown = false;
  FSumme09Saved = false;
}

// --- Summary sequence ----------------------------------------------------------------------

// What the summary steps share: the totals, the step flags and the run's document values. Each
// call of PrintSummaryBands prints the band of one step.
struct TDocEndBands::TSummaryStep {
  // The object is built anew for each call, but its flags are a reference into the totals, so what
  // Finish marks is still there at the next call.
  TSummaryStep(TDocBandEngine& e, TDocTotals& t, TVAccess& h, TDocRunValues v)
      : E(e), T(t), F(t.Summary), H(h), V(std::move(v)) {}
  TDocBandEngine& E;
  TDocTotals& T;
  TSummaryFlags& F;
  TVAccess& H;
  TDocRunValues V;
  int Mode = 0;  // NetBefore0104
  bool SaveText = false;
  bool Retention = false;

  // Step numbers index StepDone directly, without an offset.
  bool Due(int n) const { return !F.StepDone[size_t(n)]; }
  void Finish(int n) { F.StepDone[size_t(n)] = true; }
  bool Slot(int n) const { return T.NonZero(n); }
  bool Has(const char* hint) const { return E.HasBand(QLatin1String(hint)); }
  void Print(const char* hint) { SbPrint(E, QLatin1String(hint)); }
  const QString& Type() const { return V.DocType; }
  bool AnyNetDeduction() const {
    for (int k = 1; k <= 4; ++k)
      if (T.NetDeduction[size_t(k)] != 0) return true;
    return false;
  }
};

// A step counts as taken even when its sum is 0 or the form lacks its band; the call then returns
// without printing and with finished still false. finished becomes true only when every group
// reports nothing left, or at once with "NoSummary".
void TDocEndBands::PrintSummaryBands(TDocBandEngine& e, bool& finished, bool& hold) {
  TDocTotals& T = DocTotalsOf(e);
  TSummaryFlags& F = T.Summary;
  finished = false;
  hold = true;
  F.SummaryStarted = true;
  // Without "LMFGS" the five cost type steps are marked done at each call, so they stay skipped
  // after ResetSummarySteps has cleared the flags.
  if (!e.Option(u"LMFGS"))
    for (int s = 1; s <= 5; ++s) F.StepDone[size_t(s)] = true;
  if (e.Option(u"NoSummary")) {
    e.ReturnDetailBand();
    finished = true;
    return;
  }
  e.ReturnDetailBand();
  ComputeDocumentTotals(e);  // once per run; "NettoSummary" may have computed them already

  TSummaryStep s(e, T, *e.Tables().DBFKT, e.Context().RunValues());
  s.Mode = s.V.NetBefore0104;
  s.SaveText = e.Context().BindValues().HasSaveTextBand;
  s.Retention = e.Option(u"Sicherheit");
  // The order of this chain is the order on paper. The first group that takes a step ends the
  // evaluation, so a later group gets its turn only when those before it have nothing due.
  if (PrintCostTypeSums(s) || PrintNetSums(s) || PrintTaxSums(s) || PrintPartAndBillSums(s) ||
      PrintGrossDeductions(s) || PrintSavedAndBillSums(s) || PrintClosingSums(s))
    return;
  finished = true;
}

// 1-5: the cost types.
bool TDocEndBands::PrintCostTypeSums(TSummaryStep& s) {
  static const char* const kCostTexts[] = {"Gesamtsumme Lohn:", "Gesamtsumme Material:", "Gesamtsumme Fremdl.:",
                                           "Gesamtsumme Geräte:", "Gesamtsumme Sonstiges:"};
  for (int n = 1; n <= 5; ++n) {
    if (!s.Due(n)) continue;
    s.Finish(n);
    // The field name is put together from the step number: step 3 reads Brutto31.
    const double amount = Number(s.H, QStringLiteral("Brutto") + QString::number(n) + QLatin1Char('1'));
    if (amount != 0)
      if (report::TQRCustomBand* band = s.E.FindStoredBand(QStringLiteral("LMFGSSumme"), true)) {
        SetLabel(band, QStringLiteral("KalkartBez"), QString::fromUtf8(kCostTexts[n - 1]));
        SetLabel(band, QStringLiteral("KalkartBetrag"), Amount(amount));
        s.E.PutIntoPrint(band);
      }
    return true;
  }
  return false;
}

// 6-11: net, discount, subtotal, deductions and retention.
bool TDocEndBands::PrintNetSums(TSummaryStep& s) {
  TDocBandEngine& e = s.E;
  TDocTotals& T = s.T;
  TVAccess& H = s.H;
  const QString& type = s.Type();
  if (s.Due(6)) {
    s.Finish(6);
    s.Print("NettoSummary");
    return true;
  }
  if (s.Due(7)) {
    s.Finish(7);
    if (s.Slot(2)) s.Print("DiscountSummary");
    return true;
  }
  if (s.Due(8)) {
    s.Finish(8);
    if (s.Slot(2))
      if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("DZSummary"), true)) {
        // When the subtotal already equals Summe12, it is captioned as the invoice amount. The two
        // fields are compared as text, and only a label with exactly this caption, blanks at the
        // ends aside, is changed.
        if (s.Mode == 1 && s.V.Cumulative &&
            H.FieldValue(QStringLiteral("Summe03")) == H.FieldValue(QStringLiteral("Summe12")))
          for (report::TStreamComponent* c : band->Descendants())
            if (auto* label = qobject_cast<report::TQRLabel*>(c);
                label && label->Caption().trimmed() == QLatin1String("Zwischensumme EUR:"))
              label->SetCaption(QStringLiteral("Rechnungsbetrag EUR:"));
        e.PutIntoPrint(band);
      }
    return true;
  }
  if (s.Due(9)) {
    // Step 9 stays due while there are deduction lines to print, as PrintNetDeductionLine uses up
    // one amount per call. A part invoice with two deductions and a subtotal after them takes
    // three calls here; the fourth may print "SaveSummary" and finishes the step.
    const bool deductions = SbIsPart(type) || (SbIsOfferOrOrder(type) && e.Option(u"Abzuege"));
    if (deductions && (s.AnyNetDeduction() || T.NetAfterDeductions != 0)) {
      PrintNetDeductionLine(e);
    } else if (!SbIsPart(type) && T.NetAfterRetention != 0) {
      PrintNetDeductionLine(e);
    } else {
      if (s.Slot(4)) s.Print("SaveSummary");
      s.Finish(9);
    }
    return true;
  }
  if (s.Due(10)) {
    s.Finish(10);
    if (s.Has("SZSummary") && s.Slot(4)) {
      if (s.Mode == 1) {
        if (s.Retention && e.RetentionBase == 0)
          SetNumber(H, QStringLiteral("Summe07"), Number(H, QStringLiteral("Summe07")) - Number(H, QStringLiteral("Summe10")));
        s.Print("BruttoSummary");
      } else {
        // For part invoices the amount is made positive before it goes into Summe05, from where
        // ResetSummarySteps reads it back.
        if (SbIsPart(type)) T.NetAfterRetention = std::fabs(T.NetAfterRetention);
        SetNumber(H, QStringLiteral("Summe05"), T.NetAfterRetention);
        if (T.NetAfterRetention != 0) s.Print("SZSummary");
      }
    }
    return true;
  }
  // 11: not a step of its own.
  if (!SbIsPart(type) && (s.AnyNetDeduction() || T.NetAfterRetention != 0)) {
    // Reached by deductions that step 9 leaves alone, for example those of a "SchlussRech" without
    // NetAfterRetention. There is no flag to set: each call zeroes one amount, until the condition
    // no longer holds.
    PrintNetDeductionLine(e);
    return true;
  }
  return false;
}

// 12-18: the taxes (the two halves of a mixed-rate payment one after the other) and gross.
bool TDocEndBands::PrintTaxSums(TSummaryStep& s) {
  TDocTotals& T = s.T;
  TSummaryFlags& F = s.F;
  TVAccess& H = s.H;
  if (s.Due(12)) {
    s.Finish(12);
    if (s.Slot(21)) s.Print("NettoSummaryTax");
    return true;
  }
  if (s.Due(13)) {
    if (s.Mode == 1 || !s.Has("TaxSummary")) {
      // Payments at both rates print "TaxSummary" twice, in two calls. With VatNormal 350 and
      // PaidVat16 160, the first call shows 160 at 16 and the second the remaining 190 at 19; only
      // the second finishes the step.
      s.Finish(13);
    } else if (s.Mode == 2 && (T.Paid16Seen || T.Paid19Seen) && !(F.TaxFirstHalfDone && F.TaxSecondHalfDone)) {
      if (!F.TaxFirstHalfDone) {
        // Rate and amount must be in the head before the band is put into print. They are left
        // changed; ApplyNormalRateVat can put the whole VAT back into Summe06.
        H.SetFieldValue(QStringLiteral("MwSt"), QStringLiteral("16"));
        SetNumber(H, QStringLiteral("Summe06"), T.PaidVat16);
        T.VatAmount = T.PaidVat16;
        F.TaxFirstHalfDone = true;
      } else {
        H.SetFieldValue(QStringLiteral("MwSt"), QStringLiteral("19"));
        SetNumber(H, QStringLiteral("Summe06"), T.VatNormal - T.PaidVat16);
        T.VatAmount = T.VatNormal - T.PaidVat16;
        F.TaxSecondHalfDone = true;
        s.Finish(13);
      }
      s.Print("TaxSummary");
    } else {
      s.Print("TaxSummary");
      s.Finish(13);
    }
    return true;
  }
  struct TSlotStep {
    int Step, Slot;
    const char* Band;
  };
  // Each row ties a step to the sum that must not be 0 and to its band: step 16 prints
  // "TaxSummary7" if slot 23 is filled. Steps 14 and 15 depend on the same slot, but still take a
  // call each.
  for (const TSlotStep& st : {TSlotStep{14, 21, "BruttoSummaryTax"}, TSlotStep{15, 21, "NettoSummaryTax7"},
                              TSlotStep{16, 23, "TaxSummary7"}, TSlotStep{17, 24, "BruttoSummaryTax7"}}) {
    if (!s.Due(st.Step)) continue;
    s.Finish(st.Step);
    if (s.Slot(st.Slot)) s.Print(st.Band);
    return true;
  }
  if (s.Due(18)) {
    s.Finish(18);
    if (s.Mode != 1) s.Print("BruttoSummary");
    return true;
  }
  return false;
}

// 19-20: the part payments and the bill.
bool TDocEndBands::PrintPartAndBillSums(TSummaryStep& s) {
  TSummaryFlags& F = s.F;
  TVAccess& H = s.H;
  const QString& type = s.Type();
  if (s.Due(19)) {
    s.Finish(19);
    if (s.Slot(8)) s.Print("PartSummary");
    return true;
  }
  if (!s.Due(20)) return false;
  // Finished before the checks, so a form without "BillSummary" passes on as well.
  s.Finish(20);
  if (!s.Has("BillSummary") || !s.Slot(8)) return true;
  bool printIt = true;
  const char* band = "BillSummary";
  if (s.Slot(11)) {
    if (s.Mode == 1 || s.Mode == 2)
      band = "PZSummaryNetto";
    else if (s.Retention && s.E.RetentionBase == 1 &&
             (type == QLatin1String("AbschlRech") || type == QLatin1String("SchlussRech") ||
              type == QLatin1String("TeilRechnung")))
      band = "BillSummary";
    else
      band = "PZSummary";
    if (s.SaveText) {
      // With the saved text, every type but "SchlussRech" skips steps 25 and 26. Step 23 comes
      // later and reads the flag of 26: it prints "SaveText" only if that was set here.
      if (type != QLatin1String("SchlussRech")) {
        s.Finish(25);
        s.Finish(26);
      }
      // Summe09 must be put aside before Summe12 replaces it below, as ResetSummarySteps writes it
      // back from here. Step 24 is finished in this branch too; otherwise it would save the
      // replaced value over the original.
      F.SavedSumme09 = Number(H, QStringLiteral("Summe09"));
      FSumme09Saved = true;
      if (!s.T.HasGrossDeductions) H.SetFieldValue(QStringLiteral("Summe09"), H.FieldValue(QStringLiteral("Summe12")));
      s.Finish(24);
    }
  } else {
    // A final invoice prints its bill only once: ResetSummarySteps leaves BillSummaryPrinted set,
    // and only ResetBillSummaryPrinted clears it.
    if (type == QLatin1String("SchlussRech") && F.BillSummaryPrinted) printIt = false;
    F.BillSummaryPrinted = true;
  }
  if (printIt) s.Print(band);
  return true;
}

// 21-22: the gross deductions, one per call, and what is left to pay after them.
bool TDocEndBands::PrintGrossDeductions(TSummaryStep& s) {
  TDocTotals& T = s.T;
  for (int k = 1; k <= 4; ++k) {
    // A reference, because setting the amount to 0 is what moves the sequence on to the next
    // deduction. That happens even if the form has no band for it, or this group would never come
    // to an end.
    double& amount = T.GrossDeduction[size_t(k)];
    if (amount == 0) continue;
    if (report::TQRCustomBand* band = s.E.FindStoredBand(QStringLiteral("NettoSubstract"), true)) {
      SetLabel(band, QStringLiteral("NettoAbzugBez"), SbDeductionName(s.H, k));
      amount = std::fabs(amount);
      SetLabel(band, QStringLiteral("NettoAbzug"), Amount(amount), true);
      // PrintNetDeductionLine uses the same band and may have left the percentage visible.
      ShowLabel(band, QStringLiteral("NettoAbzugProz"), false);
      // Lets step 24 print the bill even when slot 11 is 0.
      s.F.GrossDeductionLinePrinted = true;
      s.E.PutIntoPrint(band);
    }
    amount = 0;
    return true;
  }
  if (T.GrossAfterDeductions != 0) {
    if (report::TQRCustomBand* band = s.E.FindStoredBand(QStringLiteral("NettoSubstractSummary"), true)) {
      // The caption is set each time because PrintNetDeductionLine may have written a different
      // one into this band.
      SetLabel(band, QStringLiteral("NettoAbzugSummeBez"), QStringLiteral("Zahlungsbetrag:"));
      SetLabel(band, QStringLiteral("NettoAbzugSumme"), Amount(T.GrossAfterDeductions));
      s.F.GrossDeductionLinePrinted = true;
      s.E.PutIntoPrint(band);
    }
    T.GrossAfterDeductions = 0;
    return true;
  }
  return false;
}

// 23-24: the retention (or its saved text) and the bill after the deductions.
bool TDocEndBands::PrintSavedAndBillSums(TSummaryStep& s) {
  TSummaryFlags& F = s.F;
  TVAccess& H = s.H;
  const QString& type = s.Type();
  if (s.Due(23)) {
    if (!s.SaveText) {
      if (s.Slot(11)) s.Print("SaveSummary");
    } else if (F.StepDone[26]) {
      if (s.Slot(11)) s.Print("SaveText");
    }
    s.Finish(23);
    return true;
  }
  if (!s.Due(24)) return false;
  s.Finish(24);
  if (!s.Has("BillSummary")) return true;
  // Saved before Summe12 goes into Summe09 further down; after that the original figure would be
  // lost to ResetSummarySteps.
  F.SavedSumme09 = Number(H, QStringLiteral("Summe09"));
  FSumme09Saved = true;
  if (!s.Slot(11) && !F.GrossDeductionLinePrinted) return true;
  bool printIt = true;
  QString band = QStringLiteral("BillSummary");
  // The special band is for part invoices only and needs a retention with RetentionBase 1 or part
  // number 1. If the form lacks it, plain "BillSummary" stays chosen.
  if (((s.Retention && s.E.RetentionBase == 1) || s.V.PartNumber == 1) && SbIsPart(type) &&
      s.Has("BillSummarySichBrutto"))
    band = QStringLiteral("BillSummarySichBrutto");
  if (!(s.T.HasGrossDeductions && s.SaveText))
    H.SetFieldValue(QStringLiteral("Summe09"), H.FieldValue(QStringLiteral("Summe12")));
  // The first part of a final invoice prints no bill here, and later parts only if none was
  // printed before.
  if (type == QLatin1String("SchlussRech") && s.V.PartNumber == 1 && band == QLatin1String("BillSummary"))
    printIt = false;
  if (type == QLatin1String("SchlussRech") && F.BillSummaryPrinted) printIt = false;
  F.BillSummaryPrinted = true;
  if (printIt) SbPrint(s.E, band);
  return true;
}

// 25-28: part taxes, end taxes, discount for early payment, metal.
bool TDocEndBands::PrintClosingSums(TSummaryStep& s) {
  if (s.Due(25)) {
    s.Finish(25);
    if (s.Mode != 1 && s.Slot(8)) s.Print("PartTaxSummary");
    return true;
  }
  if (s.Due(26)) {
    s.Finish(26);
    // Part number 1 never gets "EndTaxSummary", whatever its sums.
    if ((s.Mode == 0 || s.Mode == 2) && s.Slot(15) && s.V.PartNumber > 1) s.Print("EndTaxSummary");
    return true;
  }
  if (s.Due(27)) {
    s.Finish(27);
    // Unlike its neighbours this step tests no sum: the band prints whenever the form has it.
    s.Print("Skonto");
    return true;
  }
  if (s.Due(28)) {
    s.Finish(28);
    if (BTRVI::MitCU && s.E.Option(u"Kupfer") && s.Slot(16)) s.Print("MetalSummary");
    return true;
  }
  return false;
}

// Uses up exactly one amount per call, in a fixed order: the four deductions, the net after them,
// then the net after the retention. The amount is set to 0 even when nothing is printed, since
// steps 9 and 11 call again as long as one is left.
void TDocEndBands::PrintNetDeductionLine(TDocBandEngine& e) {
  TDocTotals& T = DocTotalsOf(e);
  TVAccess& H = *e.Tables().DBFKT;
  const QString type = e.Context().RunValues().DocType;
  for (int k = 1; k <= 4; ++k) {
    double& amount = T.NetDeduction[size_t(k)];
    if (amount == 0) continue;
    if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("NettoSubstract"), true)) {
      SetLabel(band, QStringLiteral("NettoAbzugBez"), SbDeductionName(H, k));
      amount = std::fabs(amount);
      SetLabel(band, QStringLiteral("NettoAbzug"), Amount(amount), true);
      // The share of the net after the discount, which the deductions are taken from (the
      // head's Summe03 is not written without "Nachlass").
      const double base = Number(H, e.Option(u"Rabatt") ? QStringLiteral("Summe03") : QStringLiteral("Summe01"));
      // A deduction of 50 from a base of 2000 shows 2.5 percent. With a base of 0 there is no
      // share to work out, so the label is hidden.
      if (base != 0)
        SetLabel(band, QStringLiteral("NettoAbzugProz"),
                 Rate(TForm_Controll::Round2(amount / base * 100)) + QStringLiteral(" %"), true);
      else
        ShowLabel(band, QStringLiteral("NettoAbzugProz"), false);
      e.PutIntoPrint(band);
    }
    amount = 0;
    return;
  }
  if (T.NetAfterDeductions != 0) {
    const bool deductions = SbIsPart(type) || (SbIsOfferOrOrder(type) && e.Option(u"Abzuege"));
    if (deductions)
      if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("NettoSubstractSummary"), true)) {
        SetLabel(band, QStringLiteral("NettoAbzugSumme"), Amount(std::fabs(T.NetAfterDeductions)));
        e.PutIntoPrint(band);
      }
    // Other types print no line for this sum, but it must be cleared all the same, or the net
    // after the retention would never have its turn.
    T.NetAfterDeductions = 0;
    return;
  }
  if (T.NetAfterRetention != 0) {
    if (!SbIsPart(type) && !SbIsOfferOrOrder(type))
      if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("NettoSubstractSummary"), true)) {
        // Number gives 0 for a missing field too, so the field's presence is tested first: only a
        // rate really stored as 0 makes this sum the invoice amount.
        const bool noVat = H.FindField(QStringLiteral("Mwst")) && Number(H, QStringLiteral("Mwst")) == 0;
        SetLabel(band, QStringLiteral("NettoAbzugSummeBez"),
                 noVat ? QStringLiteral("Rechnungsbetrag:") : QStringLiteral("Zwischensumme:"));
        SetLabel(band, QStringLiteral("NettoAbzugSumme"), Amount(std::fabs(T.NetAfterRetention)));
        e.PutIntoPrint(band);
      }
    T.NetAfterRetention = 0;
  }
}

// Prepares the steps to run again. The printing has zeroed the deduction amounts, so they come
// back from the snapshot; SummaryStarted, BillSummaryPrinted and GrossDeductionLinePrinted are
// left as they are.
void TDocEndBands::ResetSummarySteps(TDocBandEngine& e) {
  TDocTotals& T = DocTotalsOf(e);
  TSummaryFlags& F = T.Summary;
  F.StepDone.fill(false);
  F.TaxFirstHalfDone = F.TaxSecondHalfDone = false;
  // A form without "BillSummary" never replaced Summe09: it keeps its figure.
  if (FSumme09Saved) SetNumber(*e.Tables().DBFKT, QStringLiteral("Summe09"), F.SavedSumme09);
  const TDeductionSnapshot& S = T.DeductionSnapshot;
  T.NetDeduction = S.NetDeduction;
  T.NetAfterDeductions = S.NetAfterDeductions;
  T.GrossDeduction = S.GrossDeduction;
  T.GrossAfterDeductions = S.GrossAfterDeductions;
  // Part invoices, and offers or orders with "Abzuege", take this amount from the head's Summe05
  // instead of the snapshot.
  const QString type = e.Context().RunValues().DocType;
  if (SbIsPart(type) || (SbIsOfferOrOrder(type) && e.Option(u"Abzuege")))
    T.NetAfterRetention = Number(*e.Tables().DBFKT, QStringLiteral("Summe05"));
  else
    T.NetAfterRetention = S.NetAfterRetention;
}

bool TDocEndBands::SummaryStarted(const TDocBandEngine& e) const {
  // The cast is needed only because DocTotalsOf takes a non-const engine; the flag is just read.
  return DocTotalsOf(const_cast<TDocBandEngine&>(e)).Summary.SummaryStarted;
}

bool TDocEndBands::BillSummaryPrinted(const TDocBandEngine& e) const {
  return DocTotalsOf(const_cast<TDocBandEngine&>(e)).Summary.BillSummaryPrinted;
}

void TDocEndBands::ResetBillSummaryPrinted(TDocBandEngine& e) { DocTotalsOf(e).Summary.BillSummaryPrinted = false; }

// Acts only if payments at both 16 and 19 were seen. It puts the whole VAT back where the two
// halves of step 13 left only the second one.
void TDocEndBands::ApplyNormalRateVat(TDocBandEngine& e) {
  TDocTotals& T = DocTotalsOf(e);
  if (!(T.Paid16Seen && T.Paid19Seen)) return;
  SetNumber(*e.Tables().DBFKT, QStringLiteral("Summe06"), T.VatNormal);
  T.VatAmount = T.VatNormal;
}

// --- Payment terms -------------------------------------------------------------------------

TVAccess& TDocEndBands::TermsTable() {
  // Created and opened at first use, then kept for later texts. Without FormControll the table is
  // returned unopened.
  if (!FTerms) FTerms = std::make_unique<TVAccess>();
  if (!FTerms->IsOpen() && FormControll) FormControll->OpenTable(59, FTerms.get());
  return *FTerms;
}

QDate TDocEndBands::PaymentBaseDate(TDocBandEngine& e) const {
  return docprint::PaymentBaseDate(e.Context().RunValues().DocType, Number(*e.Tables().DBFKT, QStringLiteral("RechDate")),
                                   DateTimeUtil::CurrentDateTime().date());
}

// Replaces the placeholders in text and, as a side effect, keeps the percent, days and due days of
// the terms found. A blank text returns at once and leaves the values of the text before in place.
void TDocEndBands::ExpandText(TDocBandEngine& e, QString& text) {
  if (text.trimmed().isEmpty()) return;
  e.Context().CloseProjectTerms();
  TVAccess& H = *e.Tables().DBFKT;
  const TVAccess* deb = e.Tables().DBDEB;
  const TDocRunValues V = e.Context().RunValues();
  docprint::TPaymentTextInput in;
  // The customer's own terms go along with the lookup; without a customer table they are empty
  // texts.
  in.Terms = docprint::LookUpPaymentTerms(&TermsTable(), H.FieldValue(QStringLiteral("KEY")), V.PartNumber,
                                          deb ? deb->FieldValue(QStringLiteral("Zahlung")).trimmed() : QString(),
                                          deb ? deb->FieldValue(QStringLiteral("Faellig")).trimmed() : QString());
  const TDocTotals& T = DocTotalsOf(e);
  in.AmountDue = T.AmountDue;
  in.BaseDate = PaymentBaseDate(e);
  for (size_t i = 0; i < 5; ++i) in.CostTypeTotals[i] = {T.CostTypeTotals[i].Net, T.CostTypeTotals[i].Vat, T.CostTypeTotals[i].Gross};
  const docprint::TPaymentTextResult r = docprint::ExpandPlaceholders(text, in);
  // The comparison needs the unexpanded text, so it must come before the assignment below. The
  // warning appears at most once per run, as RunStarted clears its flag, and only if a cost
  // placeholder was really replaced.
  if (r.CostPlaceholder && r.Text != text && !PlaceholderWarningShown && (e.HasPercentagePositions || e.GroupSummaryPrinted)) {
    PlaceholderWarningShown = true;
    Messages::MessageDlg(docprint::PlaceholderWarningText(e.HasPercentagePositions, e.GroupSummaryPrinted),
                         TMsgDlgType::mtWarning, mbOK);
  }
  text = r.Text;
  SkontoPercent = r.Terms.Percent;
  SkontoDays = r.Terms.Days;
  DueDaysText = r.Terms.DueDays;
}

void TDocEndBands::ExpandPaymentText(TDocBandEngine& e, TZRRichText*, QString& text) { ExpandText(e, text); }

void TDocEndBands::FillPaymentTermsTexts(TDocBandEngine& e) {
  QStringList lines;
  // Each text is a copy, since ExpandText changes it in place. A blank one stays in the list and
  // keeps its empty line in the label.
  for (QString text : e.Context().SelectedPaymentTermTexts()) {
    ExpandText(e, text);
    lines << text;
  }
  if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("Skonto"), false))
    for (report::TQRPrintable* element : TDocBandEngine::Elements(band, QStringLiteral("SumSkontoText")))
      if (auto* label = qobject_cast<TZRLabel*>(element)) label->SetCaption(lines.join(QLatin1Char('\n')));
}

// --- Letterhead ----------------------------------------------------------------------------

void TDocEndBands::FillAddressFields(TDocBandEngine& e, report::TQRCustomBand* band) {
  // Only gathers the sources: tables and address choice come from the engine, the recipient's mail
  // and Steuernummer from BTRVI's global settings.
  docprint::TAddressSources s;
  s.ADR = e.Tables().ADR;
  s.DBFKT = e.Tables().DBFKT;
  s.DBDEB = e.Tables().DBDEB;
  s.InvoiceAddressUsed = e.InvoiceAddressUsed;
  s.ProjectAddressUsed = e.ProjectAddressUsed;
  s.StaffMail = e.StaffMail;
  s.RecipientMail = BTRVI::MailRecipient;
  s.Steuernummer = BTRVI::Steuernummer;
  docprint::FillAddressFields(band, s);
}

// --- Registration --------------------------------------------------------------------------

void RegisterDocEndBands() {
  // Must run before an engine asks for its end stages, because it supplies the factory for them.
  // The hook below lets the totals fill the payment texts without knowing this class; a context
  // without an engine, or an engine with other stages, is passed over.
  TDocBandEngine::SetEndStagesFactory([] { return std::make_unique<TDocEndBands>(); });
  DocTotalsHooks().FillPaymentTermsTexts = [](TTotalsContext& context) {
    if (TDocBandEngine* engine = context.BandEngine())
      if (auto* stages = dynamic_cast<TDocEndBands*>(&engine->EndStages())) stages->FillPaymentTermsTexts(*engine);
  };
}
