#pragma once
// The money steps of a document's totals, shared by the grand-total band on screen and by
// document printing, so that screen and paper always show the same figures.
//
// Every amount is rounded to cents (TForm_Controll::Round2, halves away from zero) where it is
// taken off or added, so no figure carries a fraction of a cent into the next step. The
// discount is taken off both rates; the VAT of each rate is computed from its own net.

#include <QString>

#include <array>

namespace DocTotalsMath {

// The overall discount of percent `percent` off the normal-rate net `net` and the reduced-rate
// net `net7`.
struct TDiscount {
  double Normal = 0;   // taken off the normal-rate net
  double Reduced = 0;  // taken off the reduced-rate net
  double Net = 0;      // normal-rate net after the discount
  double Net7 = 0;     // reduced-rate net after the discount
  double Amount() const { return Normal + Reduced; }
};
TDiscount Discount(double net, double net7, double percent);

// VAT and gross of the two nets at `rate` and `rate7` percent.
struct TTaxAndGross {
  double Vat = 0, Vat7 = 0;      // rounded each
  double Gross = 0, Gross7 = 0;  // net + VAT of each rate
  double Net = 0;                // net + net7
  double GrossUnrounded = 0;     // Gross + Gross7 as added
  double Total = 0;              // Gross + Gross7, rounded
};
TTaxAndGross TaxAndGross(double net, double net7, double rate, double rate7);

// A header amount as the document head stores it: rounded to cents, two decimals right-aligned
// in 12 characters with a decimal comma ("      900,00"). An amount that rounds to 0 reads
// "0,00" (never "-0,00") and is not NonZero: the summary line it feeds stays hidden.
struct THeaderAmount {
  QString Text;
  bool NonZero = true;
};
THeaderAmount HeaderAmountText(double value);

// One cost type (wage, material, external services, equipment, other) after the overall
// discount: net, VAT at the normal rate, gross.
struct TCostType {
  double Net = 0;
  double Vat = 0;
  double Gross = 0;
};
// The five cost sums after `discountPercent`, taxed at `vatRate` (all at the normal rate, as
// the cost split knows no reduced rate).
std::array<TCostType, 5> CostTypeTotals(const std::array<double, 5>& sums, double discountPercent, double vatRate);

// A gross amount split at `rate` percent: the net it contains and the VAT, unrounded (the
// callers round where they print).
struct TGrossSplit {
  double Net = 0;
  double Vat = 0;
};
TGrossSplit SplitGross(double gross, double rate);

}  // namespace DocTotalsMath
