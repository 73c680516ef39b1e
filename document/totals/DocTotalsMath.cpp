/*
 * Computes document totals in separate steps with no shared state. The caller chains them: the
 * nets that Discount returns go into TaxAndGross, while CostTypeTotals applies the same
 * percentages to a cost split. SplitGross works backwards from a gross, and HeaderAmountText turns
 * a finished amount into text.
 */
#include "DocTotalsMath.h"

#include <cstdio>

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
  t.Total = TForm_Controll::Round2(t.GrossUnrounded);
  return t;
}

THeaderAmount HeaderAmountText(double value) {
  THeaderAmount a;
  double r = TForm_Controll::Round2(value);
  if (r == 0) {
    // Negative zero also compares equal to 0; assigning a plain 0 drops its sign before
    // formatting.
    r = 0;  // no "-0,00"
    a.NonZero = false;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%12.2f", r);
  a.Text = QString::fromLatin1(text);
  const qsizetype point = a.Text.indexOf(QLatin1Char('.'));
  if (point >= 0) a.Text[point] = QLatin1Char(',');
  return a;
}

std::array<TCostType, 5> CostTypeTotals(const std::array<double, 5>& sums, double discountPercent, double vatRate) {
  std::array<TCostType, 5> rows{};
  for (size_t i = 0; i < sums.size(); ++i) {
    const double v = sums[i];
    TCostType& row = rows[i];
    // The VAT builds on the rounded net: 10.005 without discount becomes 10.01, and 7 percent of
    // that gives 0.70.
    row.Net = TForm_Controll::RoundReal(2, discountPercent == 0 ? v : v - v * discountPercent * 0.01);
    row.Vat = TForm_Controll::RoundReal(2, vatRate * row.Net * 0.01);
    row.Gross = row.Net + row.Vat;
  }
  return rows;
}

TGrossSplit SplitGross(double gross, double rate) {
  TGrossSplit s;
  s.Net = gross / (1 + 0.01 * rate);
  // Subtracting instead of multiplying keeps both parts adding up to the gross: 1785 at 19 percent
  // gives 1500 and 285.
  s.Vat = gross - s.Net;
  return s;
}

}  // namespace DocTotalsMath
