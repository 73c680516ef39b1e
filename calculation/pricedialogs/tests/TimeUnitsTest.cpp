// Wage times in the five units: what a field shows, what a typed value stands for, and the
// total-time text.

#include <gtest/gtest.h>

#include "TimeUnits.h"

namespace {

// All cases use a day of 8 hours: 90 minutes are 90 / 8 / 60 = 0.1875 days, and 90 / 60 * 100 =
// 150 industrial minutes.
TEST(TimeUnits, MinutesShownInEveryUnitAndTypedBack) {
  struct TCase {
    double minutes;
    int unit;
    double shown;
  } cases[] = {
      {90, 0, 90},     {90, 1, 1.5},    {90, 2, 0.1875}, {90, 3, 150},     {90, 4, 1.5},
      // Hours count whole minutes: 90.6 is 91 minutes, 1 h 31 min.
      {90.6, 1, 1 + 31.0 / 60}, {90.6, 4, 90.6 / 60},
      // An unknown unit is minutes.
      {90, 7, 90},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minutes << " in unit " << c.unit);
    EXPECT_NEAR(TimeUnits::FromMinutes(c.minutes, c.unit, 8), c.shown, 1e-12);
  }
  // Nothing is rounded on the way back. Unit 9 is unknown, so the typed 90 already counts as
  // minutes.
  struct TBack {
    double typed;
    int unit;
    double minutes;
  } back[] = {{150, 3, 90}, {1.5, 4, 90}, {1.5, 1, 90}, {0.1875, 2, 90}, {90, 0, 90}, {90, 9, 90}};
  for (const TBack& b : back) {
    SCOPED_TRACE(testing::Message() << b.typed << " in unit " << b.unit);
    EXPECT_NEAR(TimeUnits::ToMinutes(b.typed, b.unit, 8), b.minutes, 1e-12);
  }
}

// After the colon stand minutes, not a fraction: 91 gives 1 + 31 * 0.01 = 1,31, shown as 1:31. The
// text 123456,78 has 9 characters and therefore loses its M.
TEST(TimeUnits, TotalTexts) {
  struct TCase {
    double minutes;
    int unit;
    const char* text;
  } cases[] = {
      {91, 1, "1:31 S"},         {90, 0, "90,00 M"},      {123456.78, 0, "123456,78"}, {90, 2, "0,19 T"},
      {90, 3, "150,00 IM"},      {90, 4, "1,50 IS"},      {90.6, 1, "1:31 S"},         {90, 7, "90,00 M"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minutes << " in unit " << c.unit);
    EXPECT_EQ(TimeUnits::TotalText(c.minutes, c.unit, 8).toStdString(), c.text);
  }
  // A time of 0 gives an empty text and not 0,00 with a suffix, whatever the unit.
  for (int unit = 0; unit < 5; ++unit) EXPECT_TRUE(TimeUnits::TotalText(0, unit, 8).isEmpty()) << unit;
}

// Unknown units fall back to the minute texts, but ManualCaption has a separate one for them: 7
// gives Zeit in Min. where 0 gives Zeit (Min.).
TEST(TimeUnits, CaptionsItemsAndHints) {
  EXPECT_EQ(TimeUnits::InputCaption(1), QStringLiteral("Zeit / Std."));
  EXPECT_EQ(TimeUnits::InputCaption(7), QStringLiteral("Zeit / Min."));
  EXPECT_EQ(TimeUnits::InputItem(3), QStringLiteral("Industrieminuteneingabe"));
  EXPECT_EQ(TimeUnits::InputHint(2), QStringLiteral("Zeit in Tagen eingeben!"));
  EXPECT_EQ(TimeUnits::TotalItem(4), QStringLiteral("Industriestunden"));
  EXPECT_EQ(TimeUnits::TotalHint(3), QStringLiteral("Gesamtzeit in Industrieminuten!"));
  EXPECT_EQ(TimeUnits::TotalHint(0), QStringLiteral("Gesamtzeit in Minuten anzeigen!"));
  EXPECT_EQ(TimeUnits::ManualCaption(3), QStringLiteral("Zeit (Indu.Min.)"));
  EXPECT_EQ(TimeUnits::ManualCaption(7), QStringLiteral("Zeit in Min."));
}

}  // namespace
