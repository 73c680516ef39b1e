#pragma once
// Decimal rounding on the value's text, the money rounding of the whole program, apart from
// the program-wide service component so that code without windows (the formula evaluator, its
// fuzz target) can use it with Qt Core alone. TForm_Controll::RoundReal is this rounding.
//
// The absolute value is written with two more places than wanted; when the first of them is a
// 5, one unit of the next place is added, and the value is then written with the wanted places
// (the writing rounding half up) and read back with its sign. A value stored as 2.67499999...
// is written "2.6750" and thus rounds like 2.675. Infinities and NaN come back unchanged.

#include <cmath>

namespace DecimalRounding {

// A whole number below 2^53 (NaN and infinities are none): its text with any number of places is
// the number and ".000..." and reads back as exactly the number, so every rounding through text
// gives it back unchanged, except that a zero comes back as +0.
inline bool IsWholeNumber(double value) { return std::fabs(value) < 9007199254740992.0 && value == std::trunc(value); }

// A value that is the double nearest to a decimal of at most Decimals (0..15) places, small
// enough (|value| * 10^(Decimals + 2) below 2^52) that it stands within a hundredth of its last
// place's half step of that decimal: written with Decimals or Decimals + 2 places it gives that
// decimal (ending in "00" with two more), so every rounding through text gives it back unchanged
// (a zero as +0). Amounts rounded once and whole numbers are such values.
bool IsAtPrecision(int decimals, double value);

// Decimals is clamped to 0..15; Correct asks for the half-step correction described above.
// Values at the precision already come back at once (IsWholeNumber, IsAtPrecision).
double RoundByText(int decimals, double value, bool correct);
// The same rounding always through the texts (what RoundByText gives for every value).
double RoundThroughText(int decimals, double value, bool correct);

// With the correction for 2 to 5 decimals, as the money rounding does.
inline double RoundReal(int decimals, double value) {
  return RoundByText(decimals, value, decimals >= 2 && decimals <= 5);
}

}  // namespace DecimalRounding
