#pragma once
// Number texts as the program writes and reads them: German everywhere, decimal comma,
// a full stop between thousands, whatever the machine's locale says.

#include <QLocale>
#include <QString>

namespace GermanFormat {

QLocale Locale();  // German (Germany)

// The value with Decimals places and "." as decimal separator, rounded half away from zero on
// its exact binary value (0.25 with one place is "0.3", 2.675 with two places is "2.67",
// since that double lies just below 2.675).
QString FixedTextC(double value, int decimals);

// Fixed-point text with Decimals places ("1234,50"); ThousandSeparators adds "." groups.
QString FormatFixed(double value, int decimals, bool thousandSeparators = false);
// The subset of format patterns the program uses: "0.00", "0.00000", "#,###0.000", "#,##0.00"
// (decimals = the places after ".", a "," asks for thousands separators).
QString FormatFloat(const QString& pattern, double value);

// A number text: blanks at either end are ignored, "," is the decimal separator; a text
// without "," may use a single "." instead (field texts written by other programs).
// Raises EConvertError for anything else.
double StrToFloat(const QString& text);
bool TryStrToFloat(const QString& text, double& value);
// A whole number (blanks at either end ignored); raises EConvertError.
int StrToInt(const QString& text);
bool TryStrToInt(const QString& text, int& value);
// The number of a text, or Default when it is none.
int StrToIntDef(const QString& text, int defaultValue);

}  // namespace GermanFormat
