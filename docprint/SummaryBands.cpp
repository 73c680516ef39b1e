#include "SummaryBands.h"

#include <QDateTime>

#include <cmath>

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
QString NumberText(double value) {
  return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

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

void SetLabel(report::TQRCustomBand* band, const QString& varName, const QString& caption, bool shown) {
  SetLabel(band, varName, caption);
  ShowLabel(band, varName, shown);
}

double NetPart(double gross, double rate) { return gross / (1 + 0.01 * rate); }

}  // namespace endbands

using namespace endbands;

namespace {

bool SbIsPart(const QString& t) { return t == QLatin1String("TeilRechnung") || t == QLatin1String("AbschlRech"); }
bool SbIsOfferOrOrder(const QString& t) { return t == QLatin1String("Angebot") || t == QLatin1String("Auftrag"); }

// Puts the stored band into print; false when the form lacks it.
bool SbPrint(TDocBandEngine& e, const QString& hint) {
  report::TQRCustomBand* band = e.FindStoredBand(hint, true);
  if (!band) return false;
  e.PutIntoPrint(band);
  return true;
}

QString SbDeductionName(const TVAccess& head, int k) {
  return head.FieldValue(QStringLiteral("BWV%1_Bez").arg(k)).trimmed();
}

}  // namespace

void TSettlementState::ClearSums() {
  SumNet = SumVat = SumGross = SumSkonto = SumRetention = 0;
  RetentionNet = RetentionVat = DocRetentionNet = DocRetentionVat = 0;
  SkontoNet = SkontoVat = 0;
}

TDocEndBands::TDocEndBands() = default;
TDocEndBands::~TDocEndBands() = default;

void TDocEndBands::RunStarted(TDocBandEngine&) {
  PlaceholderWarningShown = false;
  FSumme09Saved = false;
}

// --- Summary sequence ----------------------------------------------------------------------

void TDocEndBands::PrintSummaryBands(TDocBandEngine& e, bool& finished, bool& hold) {
  TDocTotals& T = DocTotalsOf(e);
  TSummaryFlags& F = T.Summary;
  auto& done = F.StepDone;
  finished = false;
  hold = true;
  F.SummaryStarted = true;
  if (!e.Option(u"LMFGS"))
    for (int s = 1; s <= 5; ++s) done[size_t(s)] = true;
  if (e.Option(u"NoSummary")) {
    e.ReturnDetailBand();
    finished = true;
    return;
  }
  e.ReturnDetailBand();
  ComputeDocumentTotals(e);  // once per run; "NettoSummary" may have computed them already

  TVAccess& H = *e.Tables().DBFKT;
  const TDocRunValues V = e.Context().RunValues();
  const QString& type = V.DocType;
  const int mode = V.NetBefore0104;
  const bool saveText = e.Context().BindValues().HasSaveTextBand;
  const bool retention = e.Option(u"Sicherheit");
  auto slot = [&](int n) { return T.NonZero(n); };
  auto has = [&](const char* hint) { return e.HasBand(QLatin1String(hint)); };
  auto print = [&](const char* hint) { SbPrint(e, QLatin1String(hint)); };
  auto step = [&](int n) { return !done[size_t(n)]; };
  auto finish = [&](int n) { done[size_t(n)] = true; };
  auto anyNetDeduction = [&] {
    for (int k = 1; k <= 4; ++k)
      if (T.NetDeduction[size_t(k)] != 0) return true;
    return false;
  };

  // 1-5: the cost types.
  static const char* const kCostTexts[] = {"Gesamtsumme Lohn:", "Gesamtsumme Material:", "Gesamtsumme Fremdl.:",
                                           "Gesamtsumme Geräte:", "Gesamtsumme Sonstiges:"};
  for (int s = 1; s <= 5; ++s) {
    if (!step(s)) continue;
    finish(s);
    const double amount = Number(H, QStringLiteral("Brutto") + QString::number(s) + QLatin1Char('1'));
    if (amount != 0)
      if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("LMFGSSumme"), true)) {
        SetLabel(band, QStringLiteral("KalkartBez"), QString::fromUtf8(kCostTexts[s - 1]));
        SetLabel(band, QStringLiteral("KalkartBetrag"), Amount(amount));
        e.PutIntoPrint(band);
      }
    return;
  }
  if (step(6)) {
    finish(6);
    print("NettoSummary");
    return;
  }
  if (step(7)) {
    finish(7);
    if (slot(2)) print("DiscountSummary");
    return;
  }
  if (step(8)) {
    finish(8);
    if (slot(2))
      if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("DZSummary"), true)) {
        if (mode == 1 && V.Cumulative && H.FieldValue(QStringLiteral("Summe03")) == H.FieldValue(QStringLiteral("Summe12")))
          for (report::TStreamComponent* c : band->Descendants())
            if (auto* label = qobject_cast<report::TQRLabel*>(c);
                label && label->Caption().trimmed() == QLatin1String("Zwischensumme EUR:"))
              label->SetCaption(QStringLiteral("Rechnungsbetrag EUR:"));
        e.PutIntoPrint(band);
      }
    return;
  }
  if (step(9)) {
    const bool deductions = SbIsPart(type) || (SbIsOfferOrOrder(type) && e.Option(u"Abzuege"));
    if (deductions && (anyNetDeduction() || T.NetAfterDeductions != 0)) {
      PrintNetDeductionLine(e);
    } else if (!SbIsPart(type) && T.NetAfterRetention != 0) {
      PrintNetDeductionLine(e);
    } else {
      if (slot(4)) print("SaveSummary");
      finish(9);
    }
    return;
  }
  if (step(10)) {
    finish(10);
    if (has("SZSummary") && slot(4)) {
      if (mode == 1) {
        if (retention && e.RetentionBase == 0)
          SetNumber(H, QStringLiteral("Summe07"), Number(H, QStringLiteral("Summe07")) - Number(H, QStringLiteral("Summe10")));
        print("BruttoSummary");
      } else {
        if (SbIsPart(type)) T.NetAfterRetention = std::fabs(T.NetAfterRetention);
        SetNumber(H, QStringLiteral("Summe05"), T.NetAfterRetention);
        if (T.NetAfterRetention != 0) print("SZSummary");
      }
    }
    return;
  }
  // 11: not a step of its own.
  if (!SbIsPart(type) && (anyNetDeduction() || T.NetAfterRetention != 0)) {
    PrintNetDeductionLine(e);
    return;
  }
  if (step(12)) {
    finish(12);
    if (slot(21)) print("NettoSummaryTax");
    return;
  }
  if (step(13)) {
    if (mode == 1 || !has("TaxSummary")) {
      finish(13);
    } else if (mode == 2 && (T.Paid16Seen || T.Paid19Seen) && !(F.TaxFirstHalfDone && F.TaxSecondHalfDone)) {
      if (!F.TaxFirstHalfDone) {
        H.SetFieldValue(QStringLiteral("MwSt"), QStringLiteral("16"));
        SetNumber(H, QStringLiteral("Summe06"), T.PaidVat16);
        T.VatAmount = T.PaidVat16;
        F.TaxFirstHalfDone = true;
      } else {
        H.SetFieldValue(QStringLiteral("MwSt"), QStringLiteral("19"));
        SetNumber(H, QStringLiteral("Summe06"), T.VatNormal - T.PaidVat16);
        T.VatAmount = T.VatNormal - T.PaidVat16;
        F.TaxSecondHalfDone = true;
        finish(13);
      }
      print("TaxSummary");
    } else {
      print("TaxSummary");
      finish(13);
    }
    return;
  }
  struct TSlotStep {
    int Step, Slot;
    const char* Band;
  };
  for (const TSlotStep& s : {TSlotStep{14, 21, "BruttoSummaryTax"}, TSlotStep{15, 21, "NettoSummaryTax7"},
                             TSlotStep{16, 23, "TaxSummary7"}, TSlotStep{17, 24, "BruttoSummaryTax7"}}) {
    if (!step(s.Step)) continue;
    finish(s.Step);
    if (slot(s.Slot)) print(s.Band);
    return;
  }
  if (step(18)) {
    finish(18);
    if (mode != 1) print("BruttoSummary");
    return;
  }
  if (step(19)) {
    finish(19);
    if (slot(8)) print("PartSummary");
    return;
  }
  if (step(20)) {
    finish(20);
    if (!has("BillSummary") || !slot(8)) return;
    bool printIt = true;
    const char* band = "BillSummary";
    if (slot(11)) {
      if (mode == 1 || mode == 2)
        band = "PZSummaryNetto";
      else if (retention && e.RetentionBase == 1 &&
               (type == QLatin1String("AbschlRech") || type == QLatin1String("SchlussRech") ||
                type == QLatin1String("TeilRechnung")))
        band = "BillSummary";
      else
        band = "PZSummary";
      if (saveText) {
        if (type != QLatin1String("SchlussRech")) {
          finish(25);
          finish(26);
        }
        F.SavedSumme09 = Number(H, QStringLiteral("Summe09"));
        FSumme09Saved = true;
        if (!T.HasGrossDeductions) H.SetFieldValue(QStringLiteral("Summe09"), H.FieldValue(QStringLiteral("Summe12")));
        finish(24);
      }
    } else {
      if (type == QLatin1String("SchlussRech") && F.BillSummaryPrinted) printIt = false;
      F.BillSummaryPrinted = true;
    }
    if (printIt) print(band);
    return;
  }
  // 21: the gross deductions, one per call.
  for (int k = 1; k <= 4; ++k) {
    double& amount = T.GrossDeduction[size_t(k)];
    if (amount == 0) continue;
    if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("NettoSubstract"), true)) {
      SetLabel(band, QStringLiteral("NettoAbzugBez"), SbDeductionName(H, k));
      amount = std::fabs(amount);
      SetLabel(band, QStringLiteral("NettoAbzug"), Amount(amount), true);
      ShowLabel(band, QStringLiteral("NettoAbzugProz"), false);
      F.GrossDeductionLinePrinted = true;
      e.PutIntoPrint(band);
    }
    amount = 0;
    return;
  }
  // 22: what is left to pay after them.
  if (T.GrossAfterDeductions != 0) {
    if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("NettoSubstractSummary"), true)) {
      SetLabel(band, QStringLiteral("NettoAbzugSummeBez"), QStringLiteral("Zahlungsbetrag:"));
      SetLabel(band, QStringLiteral("NettoAbzugSumme"), Amount(T.GrossAfterDeductions));
      F.GrossDeductionLinePrinted = true;
      e.PutIntoPrint(band);
    }
    T.GrossAfterDeductions = 0;
    return;
  }
  if (step(23)) {
    if (!saveText) {
      if (slot(11)) print("SaveSummary");
    } else if (done[26]) {
      if (slot(11)) print("SaveText");
    }
    finish(23);
    return;
  }
  if (step(24)) {
    finish(24);
    if (!has("BillSummary")) return;
    F.SavedSumme09 = Number(H, QStringLiteral("Summe09"));
    FSumme09Saved = true;
    if (!slot(11) && !F.GrossDeductionLinePrinted) return;
    bool printIt = true;
    QString band = QStringLiteral("BillSummary");
    if (((retention && e.RetentionBase == 1) || V.PartNumber == 1) && SbIsPart(type) && has("BillSummarySichBrutto"))
      band = QStringLiteral("BillSummarySichBrutto");
    if (!(T.HasGrossDeductions && saveText))
      H.SetFieldValue(QStringLiteral("Summe09"), H.FieldValue(QStringLiteral("Summe12")));
    if (type == QLatin1String("SchlussRech") && V.PartNumber == 1 && band == QLatin1String("BillSummary")) printIt = false;
    if (type == QLatin1String("SchlussRech") && F.BillSummaryPrinted) printIt = false;
    F.BillSummaryPrinted = true;
    if (printIt) SbPrint(e, band);
    return;
  }
  if (step(25)) {
    finish(25);
    if (mode != 1 && slot(8)) print("PartTaxSummary");
    return;
  }
  if (step(26)) {
    finish(26);
    if ((mode == 0 || mode == 2) && slot(15) && V.PartNumber > 1) print("EndTaxSummary");
    return;
  }
  if (step(27)) {
    finish(27);
    print("Skonto");
    return;
  }
  if (step(28)) {
    finish(28);
    if (BTRVI::MitCU && e.Option(u"Kupfer") && slot(16)) print("MetalSummary");
    return;
  }
  finished = true;
}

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
    T.NetAfterDeductions = 0;
    return;
  }
  if (T.NetAfterRetention != 0) {
    if (!SbIsPart(type) && !SbIsOfferOrOrder(type))
      if (report::TQRCustomBand* band = e.FindStoredBand(QStringLiteral("NettoSubstractSummary"), true)) {
        const bool noVat = H.FindField(QStringLiteral("Mwst")) && Number(H, QStringLiteral("Mwst")) == 0;
        SetLabel(band, QStringLiteral("NettoAbzugSummeBez"),
                 noVat ? QStringLiteral("Rechnungsbetrag:") : QStringLiteral("Zwischensumme:"));
        SetLabel(band, QStringLiteral("NettoAbzugSumme"), Amount(std::fabs(T.NetAfterRetention)));
        e.PutIntoPrint(band);
      }
    T.NetAfterRetention = 0;
  }
}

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
  const QString type = e.Context().RunValues().DocType;
  if (SbIsPart(type) || (SbIsOfferOrOrder(type) && e.Option(u"Abzuege")))
    T.NetAfterRetention = Number(*e.Tables().DBFKT, QStringLiteral("Summe05"));
  else
    T.NetAfterRetention = S.NetAfterRetention;
}

bool TDocEndBands::SummaryStarted(const TDocBandEngine& e) const {
  return DocTotalsOf(const_cast<TDocBandEngine&>(e)).Summary.SummaryStarted;
}

bool TDocEndBands::BillSummaryPrinted(const TDocBandEngine& e) const {
  return DocTotalsOf(const_cast<TDocBandEngine&>(e)).Summary.BillSummaryPrinted;
}

void TDocEndBands::ResetBillSummaryPrinted(TDocBandEngine& e) { DocTotalsOf(e).Summary.BillSummaryPrinted = false; }

void TDocEndBands::ApplyNormalRateVat(TDocBandEngine& e) {
  TDocTotals& T = DocTotalsOf(e);
  if (!(T.Paid16Seen && T.Paid19Seen)) return;
  SetNumber(*e.Tables().DBFKT, QStringLiteral("Summe06"), T.VatNormal);
  T.VatAmount = T.VatNormal;
}

// --- Payment terms -------------------------------------------------------------------------

TVAccess& TDocEndBands::TermsTable() {
  if (!FTerms) FTerms = std::make_unique<TVAccess>();
  if (!FTerms->IsOpen() && FormControll) FormControll->OpenTable(59, FTerms.get());
  return *FTerms;
}

QDate TDocEndBands::PaymentBaseDate(TDocBandEngine& e) const {
  return docprint::PaymentBaseDate(e.Context().RunValues().DocType, Number(*e.Tables().DBFKT, QStringLiteral("RechDate")),
                                   DateTimeUtil::CurrentDateTime().date());
}

void TDocEndBands::ExpandText(TDocBandEngine& e, QString& text) {
  if (text.trimmed().isEmpty()) return;
  e.Context().CloseProjectTerms();
  TVAccess& H = *e.Tables().DBFKT;
  const TVAccess* deb = e.Tables().DBDEB;
  const TDocRunValues V = e.Context().RunValues();
  docprint::TPaymentTextInput in;
  in.Terms = docprint::LookUpPaymentTerms(&TermsTable(), H.FieldValue(QStringLiteral("KEY")), V.PartNumber,
                                          deb ? deb->FieldValue(QStringLiteral("Zahlung")).trimmed() : QString(),
                                          deb ? deb->FieldValue(QStringLiteral("Faellig")).trimmed() : QString());
  const TDocTotals& T = DocTotalsOf(e);
  in.AmountDue = T.AmountDue;
  in.BaseDate = PaymentBaseDate(e);
  for (size_t i = 0; i < 5; ++i) in.CostTypeTotals[i] = {T.CostTypeTotals[i].Net, T.CostTypeTotals[i].Vat, T.CostTypeTotals[i].Gross};
  const docprint::TPaymentTextResult r = docprint::ExpandPlaceholders(text, in);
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
  TDocBandEngine::SetEndStagesFactory([] { return std::make_unique<TDocEndBands>(); });
  DocTotalsHooks().FillPaymentTermsTexts = [](TTotalsContext& context) {
    if (TDocBandEngine* engine = context.BandEngine())
      if (auto* stages = dynamic_cast<TDocEndBands*>(&engine->EndStages())) stages->FillPaymentTermsTexts(*engine);
  };
}
