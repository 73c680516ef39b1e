#include "DecimalRounding.h"

#include "GermanFormat.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// The value with Decimals places, the formatting itself rounding half up.
std::string FixedText(double value, int decimals) { return GermanFormat::FixedTextC(value, decimals).toStdString(); }

double ReadBack(const std::string& text, double fallback) {
  double v = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
  return result.ec == std::errc() ? v : fallback;
}

double HalfStep(int decimals) {
  switch (decimals) {
    case 2: return 0.001;
    case 3: return 0.0001;
    case 4: return 0.00001;
    case 5: return 0.000001;
    default: return 0;
  }
}

}  // namespace

double DecimalRounding::RoundByText(int decimals, double value, bool correct) {
  if (!std::isfinite(value)) return value;
  // Quantities, factors and many prices are whole: their texts need not be written and read.
  if (IsWholeNumber(value)) return value == 0 ? 0.0 : value;
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  const bool negative = value < 0;
  double a = std::fabs(value);
  if (correct) {
    const std::string wide = FixedText(a, decimals + 2);
    if (wide.size() >= 2 && wide[wide.size() - 2] == '5') a += HalfStep(decimals);
  }
  const double r = ReadBack(FixedText(a, decimals), a);
  return negative ? -r : r;
}
