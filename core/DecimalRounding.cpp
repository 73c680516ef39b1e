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

bool DecimalRounding::IsAtPrecision(int decimals, double value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                            1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  if (decimals < 0 || decimals > 15) return false;
  const double a = std::fabs(value);
  // Also false for NaN and infinities.
  if (!(a * kPowersOfTen[decimals + 2] < 4503599627370496.0)) return false;
  // k below 2^52 and the power of ten are exact: their quotient, rounded once, is the double
  // nearest to the decimal k / 10^decimals.
  const double p = kPowersOfTen[decimals];
  return std::nearbyint(a * p) / p == a;
}

double DecimalRounding::RoundByText(int decimals, double value, bool correct) {
  if (!std::isfinite(value)) return value;
  // Quantities, factors and many prices are whole, amounts are often rounded already: their
  // texts need not be written and read.
  if (IsWholeNumber(value)) return value == 0 ? 0.0 : value;
  if (IsAtPrecision(decimals < 0 ? 0 : decimals > 15 ? 15 : decimals, value)) return value;
  return RoundThroughText(decimals, value, correct);
}

double DecimalRounding::RoundThroughText(int decimals, double value, bool correct) {
  if (!std::isfinite(value)) return value;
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
