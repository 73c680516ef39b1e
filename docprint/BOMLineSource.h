#pragma once
// The bill-of-material lines of the position being printed, as the print services read them:
// the band engine walks the lines (its NextBOMLine) and prices each (its CalcBOMLinePrice);
// the services only see this callable, so that they can be tested without the band engine.

#include <QString>

#include <functional>

// One bill-of-material line of a position, with its unit price from the band engine's factor
// calculation.
struct TPrintBOMLine {
  QString Art1;
  QString Konto;
  QString Bez1, Bez2;
  double Menge1 = 0;
  double Preis2_1 = 0;
  double UnitPrice = 0;
};
// Called with First true for the first line, then false for each next one; false when there is
// no (further) line.
using TPrintBOMLineSource = std::function<bool(bool first, TPrintBOMLine& line)>;
