/*
 * Holds one date in FDate and converts it to and from dotted text, text without dots, packed
 * integers, day numbers and single parts. Setters take the input apart and encode it again, many
 * of them through Store; getters decode FDate afresh at each call, so no parts are cached. The
 * value 0 stands for the empty date, and a year of 2300 or later is not stored. Getters that use
 * Decode throw when the date cannot be decoded, while the dotted text getters return "00.00.00".
 * GetAsMonthDEC is the one getter that changes the stored date.
 */
#include "ZRConvertDate.h"

#include "ConvertError.h"
#include "GermanFormat.h"

#include <cmath>

namespace {

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Two-digit years: 40 and more are 19xx, below 40 20xx.
int Century(int year) { return year >= 40 ? 1900 + year : 2000 + year; }

int IntOf(const QString& text) { return GermanFormat::StrToInt(text); }

}  // namespace

TZRConvertDate::TZRConvertDate(QObject* owner) : QObject(owner), FDate(DateTimeUtil::Now()) {}

bool TZRConvertDate::IsLeapYear(int year) {
  // Follows the Gregorian rule (1900 no, 2000 yes, 2024 yes), except that years divisible by 4000
  // count as common years.
  if (year % 4 != 0 || year % 4000 == 0) return false;
  if (year % 100 == 0) return year % 400 == 0;
  return true;
}

int TZRConvertDate::DaysInMonth(int year, int month) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return IsLeapYear(year) ? 29 : 28;
    default: return 31;
  }
}

void TZRConvertDate::Decode(int& year, int& month, int& day) const {
  if (!DateTimeUtil::DecodeDate(FDate, year, month, day)) throw EConvertError::InvalidDate();
}

void TZRConvertDate::Store(int year, int month, int day) {
  // Years from 2300 on empty the date instead of raising an error, before EncodeDate sees them.
  if (year >= 2300) {
    FDate = 0;
    return;
  }
  FDate = DateTimeUtil::EncodeDate(year, month, day);
}

QString TZRConvertDate::GetAsString() const {
  int y, m, d;
  if (!DateTimeUtil::DecodeDate(FDate, y, m, d)) return QStringLiteral("00.00.00");
  return TwoDigits(d) + QLatin1Char('.') + TwoDigits(m) + QLatin1Char('.') + QString::number(y);
}

// Splits at the dots and keeps only digits, so blanks and other characters are ignored: "5.
// 3.2024" gives 5, 3 and 2024. The year is taken as written, without Century. An impossible date
// such as 31.2.2024 empties the value.
void TZRConvertDate::SetAsString(const QString& text) {
  if (text.isEmpty()) {
    FDate = 0;
    return;
  }
  QString groups[3];
  int group = 0;
  for (QChar c : text) {
    if (c == QLatin1Char('.')) {
      ++group;
      // Stops at the third dot, since groups has only three entries.
      if (group >= 3) break;
    } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      groups[group] += c;
    }
  }
  const int day = IntOf(groups[0]);
  int month = IntOf(groups[1]);
  const int year = IntOf(groups[2]);
  // A month of 0 counts as January: "5.0.2024" becomes 5 January 2024.
  if (month == 0) month = 1;
  if (year >= 2300 || !DateTimeUtil::IsValidDate(year, month, day)) {
    FDate = 0;
    return;
  }
  Store(year, month, day);
}

QString TZRConvertDate::GetAsShortString() const {
  if (FDate == 0) return QStringLiteral("00.00.00");
  int y, m, d;
  if (!DateTimeUtil::DecodeDate(FDate, y, m, d)) return QStringLiteral("00.00.00");
  return TwoDigits(d) + QLatin1Char('.') + TwoDigits(m) + QLatin1Char('.') + TwoDigits(y % 100);
}

// Reads fixed positions: day at 0, month at 3, year at 6. What stands at the separator positions
// is not examined.
void TZRConvertDate::SetAsShortString(const QString& text) {
  if (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("  .  .  ")) {
    FDate = 0;
    return;
  }
  const int day = IntOf(text.mid(0, 2).trimmed());
  const int month = IntOf(text.mid(3, 2).trimmed());
  int year = 0;
  // Exactly ten characters mean a four-digit year; any other length reads two digits, so
  // "05.03.24" gives 2024 and "05.03.98" gives 1998.
  if (text.size() == 10)
    year = IntOf(text.mid(6, 4).trimmed());
  else
    year = Century(IntOf(text.mid(6, 2).trimmed()));
  Store(year, month, day);
}

QString TZRConvertDate::GetAsNoDot() const {
  if (FDate == 0) return QStringLiteral("01.01.01");
  int y, m, d;
  Decode(y, m, d);
  return TwoDigits(d) + TwoDigits(m) + TwoDigits(y % 100);
}

QString TZRConvertDate::GetAsNoDotLong() const {
  if (FDate == 0) return QStringLiteral("01.01.2001");
  int y, m, d;
  Decode(y, m, d);
  QString year = QString::number(y);
  if (year.size() < 4) year.prepend(QStringLiteral("20"));
  return TwoDigits(d) + TwoDigits(m) + year;
}

void TZRConvertDate::SetAsNoDot(const QString& text) {
  if (text.isEmpty() || text == QLatin1String("0")) {
    FDate = 0;
    return;
  }
  int day = 0, month = 0, year = 0;
  // The length decides the layout. Odd lengths lack the day's leading zero: "5032024" and "50324"
  // both mean 5 March 2024. The month always needs two digits.
  switch (text.size()) {
    case 8: day = IntOf(text.mid(0, 2)); month = IntOf(text.mid(2, 2)); year = IntOf(text.mid(4, 4)); break;
    case 7: day = IntOf(text.mid(0, 1)); month = IntOf(text.mid(1, 2)); year = IntOf(text.mid(3, 4)); break;
    case 6: day = IntOf(text.mid(0, 2)); month = IntOf(text.mid(2, 2)); year = Century(IntOf(text.mid(4, 2))); break;
    case 5: day = IntOf(text.mid(0, 1)); month = IntOf(text.mid(1, 2)); year = Century(IntOf(text.mid(3, 2))); break;
    // Text of any other length yields the current date, not the empty one; so does a year of 2300
    // or later below.
    default: FDate = DateTimeUtil::Now(); return;
  }
  if (year >= 2300) {
    FDate = DateTimeUtil::Now();
    return;
  }
  FDate = DateTimeUtil::EncodeDate(year, month, day);
}

// Packs the year above the low 16 bits, the month in the second byte and the day in the lowest: 5
// March 2024 is 2024 * 65536 + 3 * 256 + 5 = 132645637. Such numbers sort by date.
int32_t TZRConvertDate::GetAsLong4() const {
  int y, m, d;
  Decode(y, m, d);
  // Years before 1940 are moved up a century, so 1924 is written as 2024; SetAsLong4 does not
  // reverse this.
  if (y < 1940) y += 100;
  return y * 65536 + m * 256 + d;
}

void TZRConvertDate::SetAsLong4(int32_t value) {
  const int day = value & 0xFF;
  const int month = (value >> 8) & 0xFF;
  // 65535 is the largest value with year 0, and 150732800 is 2300 * 65536, the first value of year
  // 2300. Negative numbers fall under the lower bound.
  if (value == 0 || day == 0 || month == 0 || value <= 65535 || value >= 150732800) {
    FDate = 0;
    return;
  }
  Store(value / 65536, month, day);
}

int32_t TZRConvertDate::GetAsBTRVDate() const {
  // Truncation drops the time of day, leaving whole days to be shifted by DateDelta.
  return static_cast<int32_t>(std::trunc(FDate)) + DateTimeUtil::DateDelta;
}

void TZRConvertDate::SetAsBTRVDate(int32_t value) {
  // Subtracts in 64 bits, so that an extreme negative input cannot overflow before the range test
  // below rejects it.
  const TDateTime date = static_cast<TDateTime>(static_cast<int64_t>(value) - DateTimeUtil::DateDelta);
  int y, m, d;
  if (value < 1 || !DateTimeUtil::DecodeDate(date, y, m, d)) throw EConvertError::InvalidDate();
  if (y >= 2300) {
    FDate = 0;
    return;
  }
  FDate = date;
}

QString TZRConvertDate::GetAsMonthString() const {
  int y, m, d;
  Decode(y, m, d);
  return TwoDigits(m);
}

void TZRConvertDate::SetAsMonthString(const QString& text) {
  if (text.isEmpty()) {
    FDate = 0;
    return;
  }
  int y, m, d;
  Decode(y, m, d);
  // Replaces the month alone; year and day come from the stored date, which must therefore be
  // decodable.
  Store(y, IntOf(text), d);
}

QString TZRConvertDate::GetAsYearString() const {
  int y, m, d;
  Decode(y, m, d);
  // Years before 1940 are all reported as 2000, whereas GetAsYearInt returns the stored year.
  if (y < 1940) return QStringLiteral("2000");
  return QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'));
}

void TZRConvertDate::SetAsYearString(const QString& text) {
  if (text.isEmpty()) {
    FDate = 0;
    return;
  }
  int y, m, d;
  Decode(y, m, d);
  Store(IntOf(text), m, d);
}

int TZRConvertDate::GetAsDayInt() const {
  int y, m, d;
  Decode(y, m, d);
  return d;
}

int TZRConvertDate::GetAsMonthInt() const {
  int y, m, d;
  Decode(y, m, d);
  return m;
}

int TZRConvertDate::GetAsYearInt() const {
  int y, m, d;
  Decode(y, m, d);
  return y;
}

void TZRConvertDate::SetAsDayInt(int value) {
  if (value == 0 || FDate == 0) return;
  int y, m, d;
  if (!DateTimeUtil::DecodeDate(FDate, y, m, d)) return;
  if (value < 0) return;
  // A day past the month's end goes to the first of the next month, however large the excess: 31
  // in April gives 1 May, 35 in December gives 1 January of the next year.
  if (value > DaysInMonth(y, m)) {
    value = 1;
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  // A date that is still impossible leaves the old value in place.
  if (!DateTimeUtil::IsValidDate(y, m, value)) return;
  Store(y, m, value);
}

void TZRConvertDate::SetAsMonthInt(int value) {
  if (value == 0 || FDate == 0) return;
  int y, m, d;
  Decode(y, m, d);
  // Surplus months carry into the year: 14 in 2024 becomes February 2025. Subtracting 1 first
  // keeps 24 as December of the following year instead of month 0.
  if (value > 12) {
    y += (value - 1) / 12;
    value = (value - 1) % 12 + 1;
  }
  if (y >= 2300) {
    FDate = 0;
    return;
  }
  FDate = DateTimeUtil::EncodeDate(y, value, d);
}

void TZRConvertDate::SetAsYearInt(int value) {
  // 0 is ignored and keeps the date, while 2300 or more empties it through Store.
  if (value == 0) return;
  int y, m, d;
  Decode(y, m, d);
  Store(value, m, d);
}

// Moves the stored date one month back and returns it, so each call goes a further month back. A
// date that cannot be decoded becomes 0.
TDateTime TZRConvertDate::GetAsMonthDEC() {
  int y, m, d;
  if (!DateTimeUtil::DecodeDate(FDate, y, m, d)) {
    FDate = 0;
    return FDate;
  }
  if (--m < 1) {
    m = 12;
    --y;
  }
  // Shortens the day to the new month's length: 31 March 2024 gives 29 February. The original day
  // is not remembered, so the next call gives 29 January.
  d = std::min(d, DaysInMonth(y, m));
  TDateTime result = 0;
  if (y >= 2300 || !DateTimeUtil::TryEncodeDate(y, m, d, result)) result = 0;
  FDate = result;
  return FDate;
}
