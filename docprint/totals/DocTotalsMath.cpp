/*
 * Works out the discount first, whose reduced nets the caller then passes on to the tax step.
 * Neither function keeps state, and negative nets simply give negative amounts.
 */
#include "DocTotalsMath.h"

#include "FormControll.h"

namespace DocTotalsMath {

TDiscount Discount(double net, double net7, double percent) {
  TDiscount d;
  d.Normal = TForm_Controll::Round2(0.01 * net * percent);
  d.Reduced = TForm_Controll::Round2(0.01 * net7 * percent);
  d.Net = net - d.Normal;
  d.Net7 = net7 - d.Reduced;
  return d;
}

TTaxAndGross TaxAndGross(double net, double net7, double rate, double rate7) {
  TTaxAndGross t;
  t.Vat7 = TForm_Controll::Round2(0.01 * net7 * rate7);
  t.Vat = TForm_Controll::Round2(0.01 * net * rate);
  t.Net = net + net7;
  t.Gross = net + t.Vat;
  t.Gross7 = net7 + t.Vat7;
  t.GrossUnrounded = t.Gross + t.Gross7;
  // Clears the binary residue that adding the amounts can leave.
  t.Total = TForm_Controll::Round2(t.GrossUnrounded);
  return t;
}

}  // namespace DocTotalsMath
