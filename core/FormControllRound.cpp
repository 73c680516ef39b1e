// Decimal rounding (DecimalRounding.h), arithmetic on record fields and packed dates.
#include "FormControll.h"

#include "ConvertError.h"
#include "DecimalRounding.h"
#include "FieldBuffer.h"
#include "GermanFormat.h"

#include <charconv>
#include <cmath>

namespace {

// The fixed value applies only without a field name or a record. A named field that is blank
// counts as 0, not as the fixed value.
double FieldOrValue(TFieldBuffer* access, const QString& field, double value) {
  if (field.isEmpty() || !access) return value;
  const QString text = access->FieldText(field).trimmed();
  if (text.isEmpty()) return 0;
  return GermanFormat::StrToFloat(text);
}

}  // namespace

double TForm_Controll::RoundReal(int decimals, double value) {
  return DecimalRounding::RoundReal(decimals, value);
}

// Only the first character decides, in either case: "kg" gives 3 decimals, "Stk" gives 2.
int TForm_Controll::QuantityDecimals(const QString& unit) {
  if (unit.isEmpty()) return 3;
  const QChar c = unit[0].toUpper();
  if (c == QLatin1Char(' ') || c == QLatin1Char('%') || c == QLatin1Char('C') || c == QLatin1Char('K') ||
      c == QLatin1Char('T') || c.unicode() == 0)
    return 3;
  return 2;
}

double TForm_Controll::RoundQuantity(const QString& unit, double value) {
  return RoundReal(QuantityDecimals(unit), value);
}

double TForm_Controll::RoundCalcResult(int decimals, double value) {
  return DecimalRounding::RoundByText(decimals, value, decimals == 2);
}

// Division by 0 returns a for '/' and 'P', and an unknown operator returns a as well. For 80 and
// 100, 'P' gives the reduction of 20 percent; for 120 and 100, 'D' gives the increase of 20.
double TForm_Controll::CalcValues(double a, double b, QChar op) {
  switch (op.toLatin1()) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '%': return a * b * 0.01;
    case '/': return b == 0 ? a : a / b;
    case 'P': return b == 0 ? a : (1 - a / b) * 100;
    case 'D':
      // Equality is tested before the zero check so that 0 against 0 gives no difference instead
      // of -100.
      if (a == b) return 0;
      if (b == 0) return a > b ? 100 : -100;
      return 100 * a / b - 100;
    case 'R': return Round2(a);
    default: return a;
  }
}

double TForm_Controll::CalcFields(TFieldBuffer* access, const QString& resultField, const QString& field1,
                                  double value1, const QString& field2, double value2, int decimals, QChar op) {
  const double a = FieldOrValue(access, field1, value1);
  const double b = FieldOrValue(access, field2, value2);
  const double result = RoundCalcResult(decimals, CalcValues(a, b, op));
  // Apart from 'P', the stored text has two decimals whatever was asked for: with decimals 3, a
  // result of 1.234 is returned in full but stored with two places.
  if (access && !resultField.isEmpty())
    access->SetFieldText(resultField, GermanFormat::FormatFixed(result, op == QLatin1Char('P') ? decimals : 2));
  return result;
}

// The year fills the upper 16 bits, then come one byte each for month and day: 0x07E80305 is 5
// March 2024. The unsigned cast turns negative values into years far above 2300, so they give 0
// too.
TDateTime TForm_Controll::BtrieveDateToDateTime(int32_t packed) {
  const uint32_t value = static_cast<uint32_t>(packed);
  const int year = static_cast<int>(value >> 16);
  const int month = static_cast<int>((value >> 8) & 0xFF);
  const int day = static_cast<int>(value & 0xFF);
  if (year >= 2300) return 0;
  return DateTimeUtil::EncodeDate(year, month, day);
}
