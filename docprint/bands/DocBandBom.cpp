/*
 * Prices one line from its five cost-type shares, summed per line unit and then scaled by the line
 * quantity. The total builds on the rounded unit price: a sum of 1.234 times quantity 3 gives
 * 3.70, and ten positions give 37.00, not 37.02.
 */
#include "DocBandBom.h"

#include "FormControll.h"

namespace docband {

TBomLinePrice CalcBomLinePrice(const TBomLinePriceInput& in) {
  TBomLinePrice out;
  const double m = in.LineQuantity;
  out.Zero = (m * in.PositionQuantity == 0);
  const bool wage = in.Art1.trimmed().left(1).toUpper() == QLatin1String("L");
  double sum = 0;
  for (int t = 1; t <= 5; ++t) {
    const double multiplier = in.Multiplier[size_t(t)] == 0 ? 1.0 : in.Multiplier[size_t(t)];
    const double factor = in.Factor[size_t(t)];
    double p;
    if (t == 1 && wage) {
      p = in.Price[1] * in.Fakt1;
      if (!in.WithoutOverhead) p = p + 0.01 * p * in.Overhead + in.OverheadAmount;
      // Wage prices are per hour, the line's times in minutes.
      p = p * factor * multiplier / 60.0;
    } else {
      p = in.Price[size_t(t)] * in.Fakt1 * factor * multiplier;
      // Added after the factors, so Fakt1, factor and multiplier leave copper unscaled; the line
      // quantity still multiplies it.
      if (t == 2 && in.CopperInPrice) p += in.CopperPerLineUnit;
    }
    sum += p;
  }
  double unit = TForm_Controll::RoundReal(2, sum * m);
  if (in.Euro && in.EuroRate > 0) unit = TForm_Controll::Round2(unit / in.EuroRate);
  out.UnitPrice = unit;
  out.Total = unit * in.PositionQuantity;
  return out;
}

}  // namespace docband
