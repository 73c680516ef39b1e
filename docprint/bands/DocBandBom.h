#pragma once
// The price of one bill-of-material line as document printing shows it under its position
// (band "STKPosition"): the line's cost-type prices at the printed level, each times the line
// factor, the position's factor and the head's multiplier, summed and times the line quantity.
// Wage lines are priced per hour against times in minutes and take the document's overhead
// unless the line says "Ohne_Kalk".
//
// Guarantees:
// - A head multiplier of 0 counts as 1, as the calculation counts it, so a line never prints a
//   price the position's own calculation would not give.
// - The unit price is rounded to cents (halves away from zero); the total is unit × the
//   position's quantity, not rounded again.
// Caveats: pure arithmetic; the band engine reads the line, the position and the head.

#include <QString>

#include <array>

namespace docband {

struct TBomLinePriceInput {
  QString Art1;                      // cost kind of the line
  double LineQuantity = 0;           // Menge<level> of the line
  double Fakt1 = 0;                  // the line factor
  std::array<double, 6> Price{};     // Preis<t>_<level>, t 1..5
  bool WithoutOverhead = false;      // Ohne_Kalk "True"
  std::array<double, 6> Factor{};    // position FAKTOR<t><level>
  std::array<double, 6> Multiplier{};  // head MULTIPL<t><level> (0 counts as 1)
  double Overhead = 0;               // percent
  double OverheadAmount = 0;
  double CopperPerLineUnit = 0;      // c, added to the material price with "CU im Preis"
  bool CopperInPrice = false;        // "CU im Preis"
  bool Euro = false;                 // "Ausgabe Euro"
  double EuroRate = 1;
  double PositionQuantity = 0;       // Q
};

struct TBomLinePrice {
  double UnitPrice = 0;
  double Total = 0;
  bool Zero = false;  // line quantity × position quantity is 0
};

TBomLinePrice CalcBomLinePrice(const TBomLinePriceInput& in);

}  // namespace docband
