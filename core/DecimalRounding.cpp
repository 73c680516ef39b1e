#include "DecimalRounding.h"

#include "GermanFormat.h"

#include <algorithm>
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

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                   1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// The digits of a >= 0 written with Decimals places, the writing rounding half up, as a whole
// number (a * 10^Decimals rounded half up): false where the product, rounded once, stands so
// near a half that its rounding could decide the digit, or is too large to be exact.
bool HalfUpDigits(double a, int decimals, double& digits) {
  const double y = a * kPowersOfTen[decimals];
  if (!(y < 1125899906842624.0)) return false;  // 2^50, also false for NaN
  const double whole = std::floor(y);
  const double fraction = y - whole;  // exact below 2^52
  if (std::fabs(fraction - 0.5) <= std::max(y, 1.0) * 0x1p-46) return false;
  digits = fraction > 0.5 ? whole + 1 : whole;
  return true;
}

// The rounding through text, computed on the digits where no text is needed to decide them:
// a whole number below 2^53 divided by an exact power of ten, rounded once, is the double
// nearest to that decimal, as reading its text gives. False where the texts must decide.
bool RoundOnDigits(int decimals, double value, bool correct, double& result) {
  const bool negative = value < 0;
  double a = std::fabs(value);
  if (correct) {
    double wide = 0;
    if (!HalfUpDigits(a, decimals + 2, wide)) return false;
    // The first of the two places more (wide is whole, so is wide / 10 where it is a multiple).
    if (std::fmod(std::floor(wide / 10), 10) == 5) a += HalfStep(decimals);
  }
  double digits = 0;
  if (!HalfUpDigits(a, decimals, digits)) return false;
  const double r = digits / kPowersOfTen[decimals];
  result = negative ? -r : r;
  return true;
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
  const int d = decimals < 0 ? 0 : decimals > 15 ? 15 : decimals;
  if (IsAtPrecision(d, value)) return value;
  // Prices times quantities mostly lie far from a half step: their digits decide without text.
  double r = 0;
  if (RoundOnDigits(d, value, correct, r)) return r;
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
