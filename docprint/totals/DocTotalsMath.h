#pragma once
// The money steps of a document's totals, shared by the grand-total band on screen and by
// document printing, so that screen and paper always show the same figures.
//
// Every amount is rounded to cents (TForm_Controll::Round2, halves away from zero) where it is
// taken off or added, so no figure carries a fraction of a cent into the next step. The
// discount is taken off both rates; the VAT of each rate is computed from its own net.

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

}  // namespace DocTotalsMath
