#pragma once
// The date conversion component: one date offered in the text and number forms that the data
// files and print forms use ("dd.mm.yyyy", "dd.mm.yy", digits without dots, the packed date,
// the engine's day count, day, month and year). Writing one view changes the date; reading
// another converts it. Writers raise EConvertError where a day, month and year form no date,
// except where a view's comment says otherwise; a resulting year of 2300 or later gives the
// empty date (AsNoDot: the current date and time).

#include "DateTimeUtil.h"

#include <QObject>
#include <QString>

class TZRConvertDate : public QObject {
  Q_OBJECT

 public:
  explicit TZRConvertDate(QObject* owner = nullptr);  // holds the current date and time

  // Divisible by 4 and not by 4000, and, when divisible by 100, also by 400.
  static bool IsLeapYear(int year);
  static int DaysInMonth(int year, int month);

  TDateTime GetAsDate() const { return FDate; }
  void SetAsDate(TDateTime value) { FDate = value; }

  // "dd.mm.yyyy" (the year as a number); "00.00.00" when the value is no date.
  QString GetAsString() const;
  // Up to three digit groups separated by "." (day, month, year; other characters ignored);
  // month 0 is January, the year is taken as written; an invalid date gives the empty date,
  // a missing group raises.
  void SetAsString(const QString& text);

  // "dd.mm.yy"; "00.00.00" for the empty date.
  QString GetAsShortString() const;
  // "dd.mm.yy" or "dd.mm.yyyy"; two-digit years from 40 are 19xx, below 40 20xx; "", "0" and
  // "  .  .  " give the empty date.
  void SetAsShortString(const QString& text);

  // "ddmmyy" ("01.01.01" for the empty date) and "ddmmyyyy" ("01.01.2001").
  QString GetAsNoDot() const;
  QString GetAsNoDotLong() const;
  // 8 "ddmmyyyy", 7 "dmmyyyy", 6 "ddmmyy", 5 "dmmyy"; "" and "0" give the empty date, any
  // other length the current date and time.
  void SetAsNoDot(const QString& text);
  void SetAsNoDotLong(const QString& text) { SetAsNoDot(text); }

  // year × 65536 + month × 256 + day; years before 1940 count 100 years later.
  int32_t GetAsLong4() const;
  void SetAsLong4(int32_t value);

  // Days since 1 January of year 1, that day counting as 1.
  int32_t GetAsBTRVDate() const;
  void SetAsBTRVDate(int32_t value);

  QString GetAsMonthString() const;  // two digits
  void SetAsMonthString(const QString& text);
  QString GetAsYearString() const;  // four digits; "2000" for years before 1940
  void SetAsYearString(const QString& text);

  int GetAsDayInt() const;
  int GetAsMonthInt() const;
  int GetAsYearInt() const;
  // A day beyond the month's length gives the 1st of the next month; 0, the empty date and
  // an invalid day change nothing.
  void SetAsDayInt(int value);
  // Months above 12 continue into the following years; the day stays, so a day the month
  // lacks raises. 0 and the empty date change nothing.
  void SetAsMonthInt(int value);
  // 0 changes nothing.
  void SetAsYearInt(int value);

  // The date moved one month back, the day cut to that month's length; stored and returned.
  // Any error gives the empty date.
  TDateTime GetAsMonthDEC();

 private:
  void Decode(int& year, int& month, int& day) const;
  // The common end of the writers: a year of 2300 or later gives the empty date.
  void Store(int year, int month, int day);

  TDateTime FDate;
};
