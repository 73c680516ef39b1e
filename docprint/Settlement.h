#pragma once
// The state of the VOB settlement that ends a part, down-payment or final invoice printed with
// "VOB Abrechnung": the earlier part invoices, the payments on them, the retention and the
// deductions from the gross. The stages themselves are TDocEndBands' (Settlement.cpp); the band
// engine calls them by its SettlementStage, one report step each.

#include <array>

// The settlement's state (reset by its first stage).
struct TSettlementState {
  bool SettlementFirstRead = false;
  int PartCounter = 1;
  int SettlementLineNo = 0, PaymentLineNo = 0;
  double SumNet = 0, SumVat = 0, SumGross = 0, SumSkonto = 0, SumRetention = 0;
  double RetentionNet = 0, RetentionVat = 0, DocRetentionNet = 0, DocRetentionVat = 0;
  double SkontoNet = 0, SkontoVat = 0, PreviousPartsGross = 0;
  struct TRateRow {
    double Net = 0, Vat = 0, Rate = 0, Gross = 0;
  };
  std::array<TRateRow, 2> PaidByRate{};  // [0] other rates, [1] rate 0 or 19
  int DeductionIndex = 0;
  double SettlementDeductions = 0;
  // The sums of a list (all but PreviousPartsGross) back to 0.
  void ClearSums();
};

