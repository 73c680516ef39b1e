#pragma once
// The program's date-time value: a day count as a floating-point number, day 0 being
// 30 December 1899, the fraction the time of day. Dates are kept in this form because the
// data files, the print forms and the hand-over values between windows all use it.

#include <QDate>
#include <QDateTime>

#include <cstdint>
#include <functional>

using TDateTime = double;

namespace DateTimeUtil {

// Days from 1 January of year 1 (that day counting as 1) to 30 December 1899.
inline constexpr int32_t DateDelta = 693594;

bool IsValidDate(int year, int month, int day);
// The date at midnight; raises EConvertError when the three numbers form no date.
TDateTime EncodeDate(int year, int month, int day);
// False instead of raising.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// The date part (the value cut towards zero, as the platform does). False for values that lie
// outside years 1..9999 or are no numbers.
bool DecodeDate(TDateTime value, int& year, int& month, int& day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);

TDateTime FromQDateTime(const QDateTime& value);
TDateTime FromQDate(const QDate& value);
QDate ToQDate(TDateTime value);           // invalid for values outside years 1..9999
QDateTime ToQDateTime(TDateTime value);   // local time
// The clock that "now" and "today" read: the system's, or the one a test sets (empty: the
// system's again).
void SetClock(std::function<QDateTime()> clock);
QDateTime CurrentDateTime();
TDateTime Now();
TDateTime Date();  // today at midnight

}  // namespace DateTimeUtil
