/*
 * Checks one stored date through its many views: dotted and undotted text, a packed integer, the
 * engine's day number, and separate day, month and year. The tests mostly write through one view
 * and compare the calendar day, or set a date and read several views. Unusable input has four
 * distinct outcomes, and which one applies depends on the view: the empty date 0, the current
 * date, an EConvertError, or no change.
 */
#include "ConvertError.h"
#include "DateTimeUtil.h"
#include "TestPrint.h"
#include "ZRConvertDate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using DateTimeUtil::EncodeDate;

QDate Held(const TZRConvertDate& c) { return DateTimeUtil::ToQDate(c.GetAsDate()); }
// Dates count in days, so 1.0 / 24 allows one hour between the write and this check.
bool IsNow(const TZRConvertDate& c) { return std::fabs(c.GetAsDate() - DateTimeUtil::Now()) < 1.0 / 24; }

struct TTextCase {
  const char* View;  // "String", "Short", "NoDot"
  const char* Text;
  int Year, Month, Day;  // 0: the empty date
};

class ConvertDateTextTest : public ::testing::TestWithParam<TTextCase> {};

// View picks the setter; a misspelt name would call none and leave the date the new object started
// with.
TEST_P(ConvertDateTextTest, WritingAViewSetsTheDate) {
  const TTextCase& c = GetParam();
  TZRConvertDate d;
  const QString view = QString::fromLatin1(c.View);
  if (view == "String") d.SetAsString(QString::fromLatin1(c.Text));
  if (view == "Short") d.SetAsShortString(QString::fromLatin1(c.Text));
  if (view == "NoDot") d.SetAsNoDot(QString::fromLatin1(c.Text));
  // The empty date is compared as the raw value 0, because as a calendar day it would be
  // 30.12.1899.
  if (c.Year == 0)
    EXPECT_EQ(d.GetAsDate(), 0);
  else
    EXPECT_EQ(Held(d), QDate(c.Year, c.Month, c.Day));
}

// Two-digit years differ by view: "String" keeps 24 as the year 24, while "Short" turns 39 into
// 2039 and 40 into 1940. "NoDot" with five or seven digits has a one-digit day, so "50324" is 5,
// 03, 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertDateTextTest,
    ::testing::Values(TTextCase{"String", "5.3.24", 24, 3, 5},  // no century is added
                      TTextCase{"String", "05.03.2024", 2024, 3, 5},
                      TTextCase{"String", "5.0.2024", 2024, 1, 5},   // month 0 is January
                      TTextCase{"String", "x5.a3.2024.77", 2024, 3, 5},
                      TTextCase{"String", "31.2.2024", 0, 0, 0},  // no date: the empty date
                      TTextCase{"String", "1.1.2300", 0, 0, 0}, TTextCase{"String", "", 0, 0, 0},
                      TTextCase{"Short", "05.03.39", 2039, 3, 5}, TTextCase{"Short", "05.03.40", 1940, 3, 5},
                      TTextCase{"Short", "05.03.1939", 1939, 3, 5}, TTextCase{"Short", " 5. 3. 7", 2007, 3, 5},
                      TTextCase{"Short", "0", 0, 0, 0}, TTextCase{"Short", "  .  .  ", 0, 0, 0},
                      TTextCase{"NoDot", "50324", 2024, 3, 5}, TTextCase{"NoDot", "050324", 2024, 3, 5},
                      TTextCase{"NoDot", "5031999", 1999, 3, 5}, TTextCase{"NoDot", "05032024", 2024, 3, 5},
                      TTextCase{"NoDot", "0", 0, 0, 0}));

TEST(ConvertDateTest, ErrorsOfTheWriters) {
  TZRConvertDate d;
  EXPECT_THROW(d.SetAsString("5.3"), EConvertError);        // the year group is missing
  // An impossible day throws here, whereas SetAsString turns 31.2.2024 into the empty date.
  EXPECT_THROW(d.SetAsShortString("31.02.24"), EConvertError);
  EXPECT_THROW(d.SetAsShortString("ab.cd.ef"), EConvertError);
  EXPECT_THROW(d.SetAsNoDot("310224"), EConvertError);
  EXPECT_THROW(d.SetAsNoDot("3x0224"), EConvertError);
  d.SetAsNoDot("123");
  EXPECT_TRUE(IsNow(d));
  d.SetAsNoDot("01012300");  // the year 2300: the current date, not the empty one
  EXPECT_TRUE(IsNow(d));
}

TEST(ConvertDateTest, ReadingTheViews) {
  TZRConvertDate d;
  d.SetAsDate(EncodeDate(2024, 3, 5));
  EXPECT_EQ(d.GetAsString(), "05.03.2024");
  EXPECT_EQ(d.GetAsShortString(), "05.03.24");
  EXPECT_EQ(d.GetAsNoDot(), "050324");
  EXPECT_EQ(d.GetAsNoDotLong(), "05032024");
  // The year sits above the low 16 bits, the month in the second byte and the day in the lowest:
  // 132645637 for 5 March 2024.
  EXPECT_EQ(d.GetAsLong4(), 2024 * 65536 + 3 * 256 + 5);
  EXPECT_EQ(d.GetAsMonthString(), "03");
  EXPECT_EQ(d.GetAsYearString(), "2024");
  EXPECT_EQ(d.GetAsDayInt(), 5);
  EXPECT_EQ(d.GetAsMonthInt(), 3);
  EXPECT_EQ(d.GetAsYearInt(), 2024);

  d.SetAsDate(0);  // the empty date
  // The views disagree on the empty date: this one prints day 0 of the count, the others below
  // give fixed placeholder texts.
  EXPECT_EQ(d.GetAsString(), "30.12.1899");
  EXPECT_EQ(d.GetAsShortString(), "00.00.00");
  EXPECT_EQ(d.GetAsNoDot(), "01.01.01");
  EXPECT_EQ(d.GetAsNoDotLong(), "01.01.2001");
  EXPECT_EQ(d.GetAsLong4(), 1999 * 65536 + 12 * 256 + 30);

  d.SetAsDate(EncodeDate(1939, 6, 1));
  EXPECT_EQ(d.GetAsYearString(), "2000");
  d.SetAsDate(EncodeDate(24, 3, 5));
  // A year below 100 prints with two digits here, but the long undotted view adds the century.
  EXPECT_EQ(d.GetAsString(), "05.03.24");
  EXPECT_EQ(d.GetAsNoDotLong(), "05032024");
}

TEST(ConvertDateTest, PackedAndEngineDates) {
  TZRConvertDate d;
  d.SetAsLong4(2024 * 65536 + 3 * 256 + 5);
  EXPECT_EQ(Held(d), QDate(2024, 3, 5));
  for (int32_t empty : {0, 2024 * 65536 + 3 * 256, 2024 * 65536 + 5, 65535, 2300 * 65536 + 257, -5}) {
    // A non-empty start value proves that the setter really clears the date. Among the inputs,
    // 65535 means year 0, and 2300 * 65536 + 257 is 1 January 2300.
    d.SetAsDate(1000);
    d.SetAsLong4(empty);
    EXPECT_EQ(d.GetAsDate(), 0) << empty;
  }
  EXPECT_THROW(d.SetAsLong4(2024 * 65536 + 2 * 256 + 30), EConvertError);

  // The engine counts from 1 for 1 January of year 1; DateDelta is the offset between its count
  // and the held value, so the empty date reads as DateDelta.
  d.SetAsBTRVDate(1);
  EXPECT_EQ(Held(d), QDate(1, 1, 1));
  EXPECT_EQ(d.GetAsBTRVDate(), 1);
  d.SetAsDate(0);
  EXPECT_EQ(d.GetAsBTRVDate(), DateTimeUtil::DateDelta);
  d.SetAsBTRVDate(DateTimeUtil::DateDelta + 1);
  EXPECT_EQ(Held(d), QDate(1899, 12, 31));
  EXPECT_THROW(d.SetAsBTRVDate(0), EConvertError);
}

TEST(ConvertDateTest, DayMonthAndYearParts) {
  TZRConvertDate d;
  d.SetAsDate(EncodeDate(2024, 4, 15));
  // April has 30 days, so day 31 runs over into 1 May.
  d.SetAsDayInt(31);
  EXPECT_EQ(Held(d), QDate(2024, 5, 1));
  d.SetAsDate(EncodeDate(2024, 12, 10));
  d.SetAsDayInt(32);
  EXPECT_EQ(Held(d), QDate(2025, 1, 1));
  d.SetAsDayInt(0);
  d.SetAsDayInt(-3);  // no date: nothing changes
  EXPECT_EQ(Held(d), QDate(2025, 1, 1));
  d.SetAsDate(0);
  d.SetAsDayInt(5);
  EXPECT_EQ(d.GetAsDate(), 0);

  d.SetAsDate(EncodeDate(2024, 1, 31));
  EXPECT_THROW(d.SetAsMonthInt(14), EConvertError);  // 31 February 2025 is no date
  EXPECT_EQ(Held(d), QDate(2024, 1, 31));
  // Months above 12 carry into the next year: 15 - 12 = 3, March 2025, where day 31 exists.
  d.SetAsMonthInt(15);
  EXPECT_EQ(Held(d), QDate(2025, 3, 31));
  d.SetAsMonthInt(0);
  EXPECT_EQ(Held(d), QDate(2025, 3, 31));

  d.SetAsDate(EncodeDate(2024, 2, 29));
  EXPECT_THROW(d.SetAsYearInt(2023), EConvertError);
  d.SetAsYearInt(2300);
  EXPECT_EQ(d.GetAsDate(), 0);
  d.SetAsDate(EncodeDate(2024, 2, 10));
  d.SetAsMonthString("07");
  d.SetAsYearString("2031");
  EXPECT_EQ(Held(d), QDate(2031, 7, 10));
  // An empty year text clears the date, unlike month 0 above, which leaves it alone.
  d.SetAsYearString("");
  EXPECT_EQ(d.GetAsDate(), 0);
}

// The day is cut to the length of the earlier month, so 31 March 2024 gives 29 February, and
// January steps back into December of the year before.
TEST(ConvertDateTest, MonthBack) {
  struct {
    QDate From, To;
  } cases[] = {{QDate(2024, 3, 31), QDate(2024, 2, 29)},
               {QDate(2023, 3, 31), QDate(2023, 2, 28)},
               {QDate(2024, 1, 15), QDate(2023, 12, 15)},
               {QDate(2024, 5, 31), QDate(2024, 4, 30)}};
  for (const auto& c : cases) {
    TZRConvertDate d;
    d.SetAsDate(DateTimeUtil::FromQDate(c.From));
    EXPECT_EQ(DateTimeUtil::ToQDate(d.GetAsMonthDEC()), c.To) << c.From.toString().toStdString();
    EXPECT_EQ(Held(d), c.To);  // the result is stored
  }
  TZRConvertDate d;
  d.SetAsDate(EncodeDate(1, 1, 15));  // no month before it
  EXPECT_EQ(d.GetAsMonthDEC(), 0);
}

TEST(ConvertDateTest, LeapYears) {
  EXPECT_TRUE(TZRConvertDate::IsLeapYear(2024));
  EXPECT_FALSE(TZRConvertDate::IsLeapYear(1900));
  EXPECT_TRUE(TZRConvertDate::IsLeapYear(2000));
  // The Gregorian rule would make 4000 a leap year, being divisible by 400; this function answers
  // otherwise.
  EXPECT_FALSE(TZRConvertDate::IsLeapYear(4000));
  EXPECT_EQ(TZRConvertDate::DaysInMonth(2023, 2), 28);
  EXPECT_EQ(TZRConvertDate::DaysInMonth(2024, 9), 30);
}

TEST(ConvertDateTest, NewComponentHoldsNow) {
  TZRConvertDate d;
  EXPECT_TRUE(IsNow(d));
}

}  // namespace
