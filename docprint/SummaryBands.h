#pragma once
// The end of a printed document after its chain: the summary sequence (cost-type lines, net,
// discount, deductions, retention, VAT, gross, part payments, amount to pay, payment terms,
// copper), the VOB settlement of earlier part invoices and payments (Settlement.cpp), the
// payment-term texts with their placeholders and the letterhead fields of the page heads
// (AddressFields.h). TDocEndBands is the band engine's end stages (RegisterDocEndBands).
//
// Every call prints at most one band: a band the form lacks prints nothing and its step is
// done (or its amount cleared) all the same, so no form can stop the sequence. Amounts come
// from the document head's buffer and the run's totals (DocTotals.h); the head is written in
// its record buffer only and never saved here.
//
// Guarantees:
// - The sequence repeats after the compilations with the same figures: PrepareSecondSummary
//   clears the step flags and restores the consumed deduction amounts.
// - The placeholder warning shows at most once per run.
// Caveats: GUI thread, inside the report engine's run.

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

#include "DocBandCalls.h"
#include "PaymentTerms.h"
#include "Settlement.h"

class TDocBandEngine;
class TVAccess;
struct TDocTotals;
namespace report {
class TQRCustomBand;
class TQRLabel;
}  // namespace report

// Small helpers of the end bands, shared by the summary and the settlement.
namespace endbands {
// FormatNumber("##,###,###.##") and ("##.##").
QString Amount(double value);
QString Rate(double value);
// The shortest general form with a decimal comma, as the head's number fields are written.
QString NumberText(double value);
// A number field of a record buffer (0 when the field is missing or empty).
double Number(const TVAccess& view, const QString& field);
void SetNumber(TVAccess& view, const QString& field, double value);
// Every fixed-text label of the band with that VarName gets the caption (and is shown or hidden).
void SetLabel(report::TQRCustomBand* band, const QString& varName, const QString& caption);
void SetLabel(report::TQRCustomBand* band, const QString& varName, const QString& caption, bool shown);
void ShowLabel(report::TQRCustomBand* band, const QString& varName, bool shown);
// Splits a gross amount by a rate: the net part (a / (1 + r %)) and the VAT part.
double NetPart(double gross, double rate);
inline double VatPart(double gross, double rate) { return gross - NetPart(gross, rate); }
}  // namespace endbands

class TDocEndBands : public TDocEndStages {
 public:
  TDocEndBands();
  ~TDocEndBands() override;

  // --- Summary sequence --------------------------------------------------------------
  void PrintSummaryBands(TDocBandEngine& engine, bool& finished, bool& hold) override;
  void PrintNetDeductionLine(TDocBandEngine& engine);
  // Before the repetition after the compilations: the step flags cleared, the consumed
  // deduction amounts restored from the totals' snapshot (PrepareSecondSummary).
  void ResetSummarySteps(TDocBandEngine& engine);
  void PrepareSecondSummary(TDocBandEngine& engine) override { ResetSummarySteps(engine); }
  bool SummaryStarted(const TDocBandEngine& engine) const override;
  bool BillSummaryPrinted(const TDocBandEngine& engine) const override;
  void ResetBillSummaryPrinted(TDocBandEngine& engine) override;
  void ApplyNormalRateVat(TDocBandEngine& engine) override;

  // --- Settlement (Settlement.cpp) ----------------------------------------------------
  void PrintSettlementHead(TDocBandEngine& engine) override;
  void PrintSettlementRateSplit(TDocBandEngine& engine) override;
  void PrintSettlementInvoiceLine(TDocBandEngine& engine) override;
  void PrintSettlementInvoiceSummary(TDocBandEngine& engine) override;
  void PrintSettlementPaymentLine(TDocBandEngine& engine) override;
  void PrintSettlementPaymentSummary(TDocBandEngine& engine) override;
  void PrintSettlementEndSummary(TDocBandEngine& engine) override;
  void PrintSettlementRetention(TDocBandEngine& engine) override;
  void PrintSettlementDeductionLine(TDocBandEngine& engine) override;
  void SumPartPaymentsByRate(TDocBandEngine& engine);
  bool HasGrossDeduction(TDocBandEngine& engine, int n);
  TSettlementState Settlement;

  // --- Payment terms -------------------------------------------------------------------
  void ExpandPaymentText(TDocBandEngine& engine, TZRRichText* sender, QString& text) override;
  // Expands the text in place and remembers the terms found.
  void ExpandText(TDocBandEngine& engine, QString& text);
  // The selected payment-term texts, expanded, into "SumSkontoText" of the band "Skonto".
  void FillPaymentTermsTexts(TDocBandEngine& engine);
  QDate PaymentBaseDate(TDocBandEngine& engine) const;
  double SkontoPercent = 0;
  double SkontoDays = 0;
  QString DueDaysText;
  bool PlaceholderWarningShown = false;

  // --- Letterhead ------------------------------------------------------------------------
  void FillAddressFields(TDocBandEngine& engine, report::TQRCustomBand* band) override;

  void RunStarted(TDocBandEngine& engine) override;

 private:
  // The summary steps in their order, each group true when it printed the call's band
  // (SummaryBands.cpp).
  struct TSummaryStep;
  bool PrintCostTypeSums(TSummaryStep& s);
  bool PrintNetSums(TSummaryStep& s);
  bool PrintTaxSums(TSummaryStep& s);
  bool PrintPartAndBillSums(TSummaryStep& s);
  bool PrintGrossDeductions(TSummaryStep& s);
  bool PrintSavedAndBillSums(TSummaryStep& s);
  bool PrintClosingSums(TSummaryStep& s);
  TVAccess& TermsTable();
  std::unique_ptr<TVAccess> FTerms;
  bool FSumme09Saved = false;  // a bill step kept head Summe09 in SavedSumme09
};

// Makes TDocEndBands the end stages of every band engine and hooks the totals' payment-term
// texts.
void RegisterDocEndBands();
