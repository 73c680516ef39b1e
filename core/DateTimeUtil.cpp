/*
 * Converts between calendar dates, Qt's date types and day-count numbers by way of Julian day
 * numbers, whose distance from BaseJulianDay is the day count. ToQDate and ToQDateTime build on
 * DecodeDate, which holds the range check, while Now and Date read the replaceable clock through
 * CurrentDateTime. That clock is the one piece of changeable state here and has no lock.
 */
#include "DateTimeUtil.h"

#include "ConvertError.h"

#include <cmath>

namespace DateTimeUtil {
namespace {
const qint64 BaseJulianDay = QDate(1899, 12, 30).toJulianDay();
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && QDate::isValid(year, month, day);
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError::InvalidDate();
  return result;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (!IsValidDate(year, month, day)) return false;
  result = static_cast<TDateTime>(QDate(year, month, day).toJulianDay() - BaseJulianDay);
  return true;
}

bool DecodeDate(TDateTime value, int& year, int& month, int& day) {
  year = month = day = 0;
  if (!std::isfinite(value)) return false;
  // Cutting towards zero gives day 0 for both 0.75 and -0.75; rounding down would put -1.25 on day
  // -2 instead of day -1.
  const double days = std::trunc(value);
  if (days < -693593.0 || days > 2958465.0) return false;  // 1.1.0001 .. 31.12.9999
  const QDate date = QDate::fromJulianDay(BaseJulianDay + static_cast<qint64>(days));
  if (!date.isValid()) return false;
  year = date.year();
  month = date.month();
  day = date.day();
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  // 06:00 gives 21600000 / 86400000 = 0.25. Nothing is range-checked: hour 24 gives 1.0, a whole
  // day.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

TDateTime FromQDate(const QDate& value) {
  // An invalid date becomes 0, the same number as 30 December 1899, so a caller that needs the
  // difference must test beforehand.
  if (!value.isValid()) return 0;
  return static_cast<TDateTime>(value.toJulianDay() - BaseJulianDay);
}

TDateTime FromQDateTime(const QDateTime& value) {
  if (!value.isValid()) return 0;
  const QTime time = value.time();
  const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
  // 29 December 1899, 06:00 is day -1 with the fraction 0.25 and becomes -1.25; ToQDateTime takes
  // it apart again with trunc and fabs.
  const double days = FromQDate(value.date());
  // Before day 0 the time still counts forwards within the day (the value's magnitude
  // grows for the day part only), as the platform's date-time values do.
  return days < 0 ? days - fraction : days + fraction;
}

QDate ToQDate(TDateTime value) {
  int y, m, d;
  if (!DecodeDate(value, y, m, d)) return QDate();
  return QDate(y, m, d);
}

QDateTime ToQDateTime(TDateTime value) {
  const QDate date = ToQDate(value);
  if (!date.isValid()) return QDateTime();
  const double fraction = std::fabs(value - std::trunc(value));
  const int msecs = static_cast<int>(std::llround(fraction * 86400000.0)) % 86400000;
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs));
}

namespace {
std::function<QDateTime()>& Clock() {
  static std::function<QDateTime()> clock;
  return clock;
}
}  // namespace

void SetClock(std::function<QDateTime()> clock) { Clock() = std::move(clock); }
QDateTime CurrentDateTime() { return Clock() ? Clock()() : QDateTime::currentDateTime(); }
TDateTime Now() { return FromQDateTime(CurrentDateTime()); }
TDateTime Date() { return FromQDate(CurrentDateTime().date()); }

}  // namespace DateTimeUtil
