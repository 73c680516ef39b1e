// The end stages' defaults: each finishes at once and says once per run that the summary and
// settlement bands are not available yet.
#include "DocBandCalls.h"
#include "DocBandEngine.h"

// Stands in for the printing of the closing bands without filling one. The summary and settlement
// stages report through NotAvailable, give the detail band back and then mark themselves as done,
// either through the output flags or by advancing the stage counter. The remaining hooks do
// nothing or answer false, so they leave the engine and their arguments unchanged.
void TDocEndStages::NotAvailable(TDocBandEngine& engine) {
  engine.MessageOnce(
      QStringLiteral("Die Summen- und Abrechnungsbänder des Dokumentendrucks sind noch nicht verfügbar."));
}

void TDocEndStages::PrintSummaryBands(TDocBandEngine& engine, bool& finished, bool& hold) {
  NotAvailable(engine);
  engine.ReturnDetailBand();  // the last element's band must not print twice
  finished = true;
  hold = false;
}

// Generates identical bodies for the settlement stages. Each call moves SettlementStage on by
// exactly one, so a stage added here must keep the increment to count as passed.
#define SERVALO_SETTLEMENT_DEFAULT(name)                \
  void TDocEndStages::name(TDocBandEngine& engine) { \
    NotAvailable(engine);                               \
    engine.ReturnDetailBand();                          \
    ++engine.SettlementStage;                           \
  }
SERVALO_SETTLEMENT_DEFAULT(PrintSettlementHead)
SERVALO_SETTLEMENT_DEFAULT(PrintSettlementRateSplit)
SERVALO_SETTLEMENT_DEFAULT(PrintSettlementInvoiceLine)
SERVALO_SETTLEMENT_DEFAULT(PrintSettlementInvoiceSummary)
SERVALO_SETTLEMENT_DEFAULT(PrintSettlementPaymentLine)
SERVALO_SETTLEMENT_DEFAULT(PrintSettlementPaymentSummary)
SERVALO_SETTLEMENT_DEFAULT(PrintSettlementEndSummary)
SERVALO_SETTLEMENT_DEFAULT(PrintSettlementRetention)
SERVALO_SETTLEMENT_DEFAULT(PrintSettlementDeductionLine)
#undef SERVALO_SETTLEMENT_DEFAULT

void TDocEndStages::ApplyNormalRateVat(TDocBandEngine&) {}
void TDocEndStages::PrepareSecondSummary(TDocBandEngine&) {}
// No summary is started or printed by these defaults, so both queries can answer false without
// keeping state.
bool TDocEndStages::SummaryStarted(const TDocBandEngine&) const { return false; }
bool TDocEndStages::BillSummaryPrinted(const TDocBandEngine&) const { return false; }
void TDocEndStages::ResetBillSummaryPrinted(TDocBandEngine&) {}
void TDocEndStages::ExpandPaymentText(TDocBandEngine&, TZRRichText*, QString&) {}
void TDocEndStages::FillAddressFields(TDocBandEngine&, report::TQRCustomBand*) {}
void TDocEndStages::RunStarted(TDocBandEngine&) {}
