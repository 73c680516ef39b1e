/*
 * Checks the calculation, text, mail and font helpers of TForm_Controll together with the decimal
 * rounding and German number texts they go with, mostly through tables of inputs and exact
 * results. Doubles are mostly compared with EXPECT_EQ, so a result that is one bit off fails. The
 * BTRVI parameters are shared by the whole process; tests that set them therefore call
 * ResetToInitialValues first and last, or later tests would inherit their paths and prices. Tests
 * that touch the settings store, the ini file or message boxes run in FormControllFilesTest, which
 * redirects those to a temporary folder and a list.
 */
#include "BTRVIParams.h"
#include "ConvertError.h"
#include "DecimalRounding.h"
#include "FieldBuffer.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TRegistry.h"
#include "TestPrint.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>

namespace {

// Expected is compared exactly, so it has to be the double nearest to the decimal result, which is
// what a literal such as 2.68 gives.
struct TRoundCase {
  int Decimals;
  double Value;
  double Expected;
};

class RoundRealTest : public ::testing::TestWithParam<TRoundCase> {};

// The message repeats both arguments because a failing parameterised test otherwise shows little
// more than a case index.
TEST_P(RoundRealTest, RoundsHalfAwayFromZeroByTheDecimalText) {
  const TRoundCase& c = GetParam();
  EXPECT_EQ(TForm_Controll::RoundReal(c.Decimals, c.Value), c.Expected)
      << "RoundReal(" << c.Decimals << ", " << c.Value << ")";
}

// A value such as 2.675 is stored slightly below what is written, so rounding its binary digits to
// two places would give 2.67; the expected 2.68 shows that the decimal text decides. 2.6749 has to
// stay at 2.67, which limits how far that correction may reach. Negative values mirror the
// positive ones: -2.675 gives -2.68 and not -2.67. 0.25 is stored exactly, so it is a true half
// step and goes to 0.3.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundRealTest,
    ::testing::Values(TRoundCase{2, 2.675, 2.68}, TRoundCase{2, -2.675, -2.68}, TRoundCase{3, 1.0005, 1.001},
                      TRoundCase{2, 1.005, 1.01}, TRoundCase{2, 0.125, 0.13}, TRoundCase{2, 2.674, 2.67},
                      TRoundCase{2, 2.6749, 2.67}, TRoundCase{2, 19.99, 19.99}, TRoundCase{2, 0, 0},
                      TRoundCase{4, 1.00005, 1.0001}, TRoundCase{5, 0.000005, 0.00001},
                      TRoundCase{2, 1234567.895, 1234567.9}, TRoundCase{2, -0.004, 0},
                      // Other decimal counts: only the writing rounds (half up).
                      TRoundCase{0, 2.5, 3}, TRoundCase{1, 0.25, 0.3}, TRoundCase{1, -0.25, -0.3}));

// Whole numbers come back as they are with any number of places (the largest ones a double holds
// exactly, and the first beyond them, too), and a zero of either sign as +0, as their texts read back.
TEST(FormControllTest, WholeNumbersRoundToThemselves) {
  // The list crosses 2^53 = 9007199254740992, above which neighbouring doubles are more than 1
  // apart. Scaling such a value by a power of ten and back could change it, so a whole number must
  // not pass through arithmetic that loses digits.
  const double wholes[] = {1, -1, 5, -7, 120, 1e9, -4503599627370497.0, 9007199254740991.0, 9007199254740992.0, 1e17};
  for (int d = 0; d <= 6; ++d) {
    for (double v : wholes) {
      EXPECT_EQ(TForm_Controll::RoundReal(d, v), v) << d << " " << v;
      EXPECT_EQ(TForm_Controll::RoundCalcResult(d, v), v) << d << " " << v;
    }
    for (double zero : {0.0, -0.0}) {
      // Negative zero equals 0.0 in this comparison, which is why the sign bit is checked
      // separately on the next line.
      EXPECT_EQ(TForm_Controll::RoundReal(d, zero), 0.0);
      EXPECT_FALSE(std::signbit(TForm_Controll::RoundReal(d, zero))) << d;
    }
  }
}

// A value at its precision comes back at once, and others are rounded on their digits where no
// half step is near; bit for bit what writing and reading the texts gives, over many decimals,
// their neighbours one step away, values up to the bound of the shortcut and beyond it, values
// of no particular precision and values at the half steps themselves.
TEST(FormControllTest, RoundingWithoutTextGivesWhatTheTextsGive) {
  // The fixed seed draws the same values on every run, so a reported failure can be reproduced.
  std::mt19937_64 random(66);
  // Compares the bytes instead of using ==, so that +0 and -0 count as different. The shortcut
  // must not change even the sign of a zero.
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  // Runs one value through both roads, with and without the half-step correction. It returns false
  // at the first difference and the callers then leave the test, so one defect does not produce
  // thousands of failure messages.
  auto check = [&](int d, double v) {
    for (bool correct : {false, true}) {
      const double fast = DecimalRounding::RoundByText(d, v, correct);
      const double text = DecimalRounding::RoundThroughText(d, v, correct);
      if (!same(fast, text)) {
        // 17 significant digits are enough to identify a double uniquely, so the printed value can
        // be pasted back into a test.
        ADD_FAILURE() << "decimals " << d << " value " << std::setprecision(17) << v << " correct " << correct
                      << ": " << fast << " against " << text;
        return false;
      }
    }
    return true;
  };
  // The powers are written as literals because 10^0 to 10^15 are exact doubles. The index is a
  // number of decimals; the largest one used is 15, in the first loop.
  const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  int atPrecision = 0;
  for (int d = 0; d <= 15; ++d) {
    // 4503599627370496 is 2^52. With d = 2 the bound is 2^52 / 10000, about 450359962737, so k /
    // 100 reaches about 4.5 thousand million. With d = 15 it is about 0.045, which leaves k = 0 in
    // the random part.
    const double bound = 4503599627370496.0 / (powers[d] * 100);  // of |k| at this precision
    for (int i = 0; i < 20000; ++i) {
      // Small, middle and large digit counts alike.
      const double limit = std::min(bound, std::pow(10.0, double(random() % 16)));
      // Shifting by 11 leaves 53 random bits, which ldexp scales into the range 0 to just below 1.
      // The floor then makes k a whole number below the limit, and k / powers[d] is the double
      // nearest to a decimal with d places.
      const double k = std::floor(std::ldexp(double(random() >> 11), -53) * limit);
      const double v = (random() & 1 ? -k : k) / powers[d];
      if (DecimalRounding::IsAtPrecision(d, v)) ++atPrecision;
      // The neighbours one step up and down look almost the same in decimal but are not at the
      // precision, so they must miss the immediate return and still round identically.
      if (!check(d, v) || !check(d, std::nextafter(v, 1e300)) || !check(d, std::nextafter(v, -1e300))) return;
      // Other decimal counts for the same value.
      if (!check(int(random() % 16), v)) return;
    }
    // At the bound and beyond it the shortcut is not taken; the rounding is the same.
    for (double k : {std::floor(bound) - 1, std::floor(bound), std::floor(bound) + 1, bound * 10, bound * 1e3})
      if (!check(d, k / powers[d]) || !check(d, -k / powers[d])) return;
  }
  // Guards the test itself: at least 288000 of the 320000 values must be recognised as being at
  // their precision. Without this, a shortcut that is hardly ever taken would still pass the
  // comparisons above.
  EXPECT_GT(atPrecision, 16 * 20000 * 9 / 10);
  // Doubles of no particular precision: bits at random (finite ones), and fractions of money.
  for (int i = 0; i < 100000; ++i) {
    // Copying raw bits into the double reaches very large, very small and denormal magnitudes that
    // a scaled random number would practically not hit. Infinities and NaN are skipped.
    uint64_t bits = random();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    if (!check(int(random() % 16), v)) return;
    // Gives amounts from about -1000100 to 1000100. The factor 1.0001 pushes them off the
    // thousandths grid, so they have digits beyond the places being rounded to.
    const double money = double(int64_t(random() % 2000000000) - 1000000000) / 1000.0 * 1.0001;
    if (!check(int(random() % 6), money)) return;
  }
  // Near the half steps that decide the digits: the last place's half, and a 5 in the first of
  // the two places more (the correction), each with its neighbours; and prices times quantities.
  for (int i = 0; i < 50000; ++i) {
    // Stops at 6 because the loop below indexes powers up to d + 3, that is 9.
    const int d = int(random() % 7);
    const double k = double(random() % 100000000);
    // With d = 2 and k = 267 the first three values are 2.675, 2.675 reached by another division,
    // and 2.6749; the fourth is 2.67495. The last one is a product of a price with three places
    // and a quantity with two, so its digits carry the error of a multiplication.
    for (double v : {(k + 0.5) / powers[d], (k * 100 + 50) / powers[d + 2], (k * 100 + 49) / powers[d + 2],
                     (k * 1000 + 495) / powers[d + 3], double(random() % 100000) / 1000 * double(random() % 1000) / 100})
      if (!check(d, v) || !check(d, std::nextafter(v, 1e300)) || !check(d, std::nextafter(v, -1e300)) || !check(d, -v))
        return;
  }
  // 12.34 is the double nearest to a two-place decimal. 0.1 + 0.2 gives 0.30000000000000004, which
  // is not the double nearest to 0.3, so it does not count although it prints as 0.30.
  EXPECT_TRUE(DecimalRounding::IsAtPrecision(2, 12.34));
  EXPECT_TRUE(DecimalRounding::IsAtPrecision(2, -0.1));
  EXPECT_FALSE(DecimalRounding::IsAtPrecision(2, 0.1 + 0.2));
  EXPECT_FALSE(DecimalRounding::IsAtPrecision(2, 2.675 * 3));
  // NaN and a value far above the bound must be turned down, as the shortcut would otherwise hand
  // them straight back.
  EXPECT_FALSE(DecimalRounding::IsAtPrecision(2, std::nan("")));
  EXPECT_FALSE(DecimalRounding::IsAtPrecision(2, 1e300));
}

// The unit text selects the number of places: 1.2345 becomes 1.235 for kg and 1.23 for Stück. An
// empty unit gets three places.
TEST(FormControllTest, RoundQuantityByUnit) {
  EXPECT_EQ(TForm_Controll::RoundQuantity("kg", 1.2345), 1.235);
  EXPECT_EQ(TForm_Controll::RoundQuantity(QString::fromUtf8("Stück"), 1.2345), 1.23);
  EXPECT_EQ(TForm_Controll::RoundQuantity("", 1.2345), 1.235);
  // The blank in front of m matters: " m" gives three places while "m" in the next loop gives two,
  // so callers must not expect the unit to be trimmed.
  for (const char* unit : {" m", "%", "cbm", "to", "Kg"}) EXPECT_EQ(TForm_Controll::QuantityDecimals(unit), 3) << unit;
  for (const char* unit : {"m", "Std", "ltr", "Rolle"}) EXPECT_EQ(TForm_Controll::QuantityDecimals(unit), 2) << unit;
  // A text made of a single NUL character has length 1 and is not empty, yet it gets the same
  // three places as an empty unit.
  EXPECT_EQ(TForm_Controll::QuantityDecimals(QString(QChar(0))), 3);
  EXPECT_EQ(TForm_Controll::Round2(2.675), 2.68);
}

// Keys are padded to a fixed width, and the side depends on the content. "12" and "12A" go to the
// right and "1A2" goes to the left, so a letter followed by further characters changes the side
// while a closing letter does not. Text that is too long loses its end: "12345A" at width 5
// becomes "12345".
TEST(FormControllTest, KeyJustification) {
  struct {
    const char* Text;
    int Len;
    const char* Expected;
  } justify[] = {{"12", 5, "   12"},   {"1A2", 5, "1A2  "},   {"12A", 5, "  12A"}, {" 12 ", 5, "   12"},
                 {"1!2", 5, "  1!2"},  {"A", 5, "    A"},     {"", 5, "     "},  {"123456", 5, "12345"},
                 {"12345A", 5, "12345"}, {"1234AB", 5, "1234A"}};
  for (const auto& c : justify) EXPECT_EQ(TForm_Controll::JustifyKey(c.Text, c.Len), c.Expected) << c.Text;

  EXPECT_EQ(TForm_Controll::LeftJustify("  ab", 5), "ab   ");
  EXPECT_EQ(TForm_Controll::LeftJustify("", 3), "   ");
  // Tab and line feed are removed in front like blanks, but the control character 21 in the next
  // check stays and counts towards the width.
  EXPECT_EQ(TForm_Controll::LeftJustify("\t\nab", 3), "ab ");
  EXPECT_EQ(TForm_Controll::LeftJustify(QString(QChar(21)) + "ab", 4), QString(QChar(21)) + "ab ");
  EXPECT_EQ(TForm_Controll::LeftJustify("abcdef", 3), "abc");
  // Right justification also cuts at the end: "abcdef" at width 3 keeps "abc", not "def".
  EXPECT_EQ(TForm_Controll::RightJustify("abcdef", 3), "abc");
  EXPECT_EQ(TForm_Controll::RightJustify(" ab ", 4), "  ab");
  EXPECT_EQ(TForm_Controll::FillString('-', 3), "---");
  EXPECT_EQ(TForm_Controll::FillString('-', 0), "");
  // 255 is the longest fill delivered. A request for 256 gives an empty text rather than a
  // shortened one, so a caller that asks for more gets no padding.
  EXPECT_EQ(TForm_Controll::FillString('-', 256), "");
  EXPECT_EQ(TForm_Controll::FillString('-', 255).size(), 255);
}

// Number texts round half up on the value's exact binary digits and group thousands by three.
TEST(GermanFormatTest, FixedTexts) {
  // Here 2.675 gives 2,67, unlike RoundReal, because the binary value lies just below the half
  // step; 0.125 is exact and goes up to 0,13. A result of zero loses its minus sign, and a carry
  // may add a digit, as 99.996 to 100,00. 25 requested places end at 18, a negative count works as
  // 0, and NaN and infinity are written as zero.
  struct {
    double Value;
    int Decimals;
    bool Thousands;
    const char* Expected;
  } cases[] = {{12.5, 2, false, "12,50"},         {2.675, 2, false, "2,67"},          {0.125, 2, false, "0,13"},
               {-0.125, 2, false, "-0,13"},       {-0.004, 2, false, "0,00"},         {-0.0, 2, false, "0,00"},
               {9.995, 2, false, "9,99"},         {99.996, 2, false, "100,00"},       {999.5, 0, false, "1000"},
               {-999.5, 0, true, "-1.000"},       {0.5, 0, false, "1"},               {1234567.891, 2, true, "1.234.567,89"},
               {123456.7, 1, true, "123.456,7"},  {-12345.678, 2, true, "-12.345,68"}, {100, 2, true, "100,00"},
               {1e20, 0, true, "100.000.000.000.000.000.000"},                        {0.1, 25, false, "0,100000000000000006"},
               {std::nan(""), 2, false, "0,00"},  {INFINITY, 1, true, "0,0"},          {7, -1, false, "7"}};
  for (const auto& c : cases)
    EXPECT_EQ(GermanFormat::FormatFixed(c.Value, c.Decimals, c.Thousands), QString::fromLatin1(c.Expected))
        << c.Value << " " << c.Decimals;
  // FixedTextC writes the same digits with a decimal point and without grouping.
  EXPECT_EQ(GermanFormat::FixedTextC(-1234.565, 2), QStringLiteral("-1234.57"));
  EXPECT_EQ(GermanFormat::FixedTextC(0.0049, 2), QStringLiteral("0.00"));
  EXPECT_EQ(GermanFormat::FixedTextC(99.96, 1), QStringLiteral("100.0"));
  EXPECT_EQ(GermanFormat::FixedTextC(5, 0), QStringLiteral("5"));
  // The picture uses the English roles of comma and point; the output has them the German way
  // round.
  EXPECT_EQ(GermanFormat::FormatFloat(QStringLiteral("#,##0.00"), 98765.4321), QStringLiteral("98.765,43"));
}

// The operation letter selects the formula. D is the change from B to A in percent of B: (120 -
// 100) / 100 gives 20. P is the reduction from B to A: (100 - 80) / 100 also gives 20. With B = 0
// nothing is divided: D gives 100 with the sign of A, while P and / return A. An unknown letter
// returns A too.
TEST(FormControllTest, FieldArithmetic) {
  struct {
    double A, B;
    char Op;
    int Decimals;
    double Expected;
  } cases[] = {{120, 100, 'D', 2, 20},    {100, 100, 'D', 2, 0},   {5, 0, 'D', 2, 100},   {-5, 0, 'D', 2, -100},
               {7, 0, '/', 2, 7},         {10, 4, '/', 2, 2.5},    {80, 100, 'P', 2, 20}, {80, 0, 'P', 2, 80},
               {2, 3, '+', 2, 5},         {2, 3, '-', 2, -1},      {2, 3, '*', 2, 6},     {200, 15, '%', 2, 30},
               {2.675, 0, 'R', 2, 2.68},  {9, 1, '?', 2, 9},       {10, 3, '/', 2, 3.33}, {2, 3, '/', 4, 0.6667},
               // The half-step correction of the result only for 2 decimals.
               {1.0005, 1, '*', 3, 1.0}};
  for (const auto& c : cases)
    EXPECT_EQ(TForm_Controll::CalcFields(nullptr, "", "", c.A, "", c.B, c.Decimals, QLatin1Char(c.Op)), c.Expected)
        << c.A << c.Op << c.B;

  // With a buffer, a field name takes the place of the number next to it, and the result is
  // written under the first name with the requested places. Blanks around a stored number are
  // accepted.
  TMemoryFieldBuffer record;
  record.SetFieldText("Einkauf", "120,00");
  record.SetFieldText("Verkauf", " 100 ");
  EXPECT_EQ(TForm_Controll::CalcFields(&record, "Ergebnis", "Einkauf", 0, "Verkauf", 0, 2, 'D'), 20);
  EXPECT_EQ(record.FieldText("Ergebnis"), "20,00");
  // The second operand has no field name, so the 3 is used: (3 - 100) / 3 × 100 = -3233.333 with
  // three places.
  EXPECT_EQ(TForm_Controll::CalcFields(&record, "Ergebnis", "Verkauf", 0, "", 3, 3, 'P'), -3233.333);
  EXPECT_EQ(record.FieldText("Ergebnis"), "-3233,333");
  record.SetFieldText("Kaputt", "12a");
  // Text that is not a number raises an error instead of counting as zero, so a damaged field
  // cannot slip into a sum unnoticed.
  EXPECT_THROW(TForm_Controll::CalcFields(&record, "", "Kaputt", 0, "", 1, 2, '+'), EConvertError);
}

TEST(FormControllTest, FilterCharsAndPackedDates) {
  // The minus sign is missing from the allowed characters on purpose. A minus is still kept and
  // ends up in front, even when it trailed as in "12.345,67-", and it is not doubled when the
  // caller does allow it.
  const QString digits = "0123456789,";
  EXPECT_EQ(TForm_Controll::FilterChars("12.345,67-", digits), "-12345,67");
  EXPECT_EQ(TForm_Controll::FilterChars("-12,5", digits), "-12,5");
  EXPECT_EQ(TForm_Controll::FilterChars("-12,5", digits + "-"), "-12,5");
  EXPECT_EQ(TForm_Controll::FilterChars("1.000 DM", digits), "1000");
  EXPECT_EQ(TForm_Controll::FilterChars("Fixed", digits), "");
  EXPECT_EQ(TForm_Controll::FilterChars("", digits), "");

  // The packed form is year << 16 | month << 8 | day; the shifts bind tighter than the bars, so no
  // parentheses are needed. From the year 2300 the date counts as empty and gives 0, while
  // 2299-12-31 is still converted.
  EXPECT_EQ(TForm_Controll::BtrieveDateToDateTime(2300 << 16 | 1 << 8 | 1), 0);
  EXPECT_EQ(DateTimeUtil::ToQDate(TForm_Controll::BtrieveDateToDateTime(2299 << 16 | 12 << 8 | 31)),
            QDate(2299, 12, 31));
  EXPECT_EQ(DateTimeUtil::ToQDate(TForm_Controll::BtrieveDateToDateTime(2024 << 16 | 2 << 8 | 29)),
            QDate(2024, 2, 29));
  // A day that does not exist raises an error, unlike a year out of range. 2023 has no 29
  // February, whereas 2024 above does.
  EXPECT_THROW(TForm_Controll::BtrieveDateToDateTime(2023 << 16 | 2 << 8 | 29), EConvertError);
  EXPECT_EQ(TForm_Controll::BtrieveDateToDateTime(-1), 0);
}

// Splits a text into a first line of at most Width characters and the rest. Without a break point
// it is cut hard, 50 characters into 30 and 20. Otherwise it breaks after a blank or hyphen, as in
// "Rohr-" and "Leitung DN50 ". The blanks at the ends of the expected texts are part of the
// result: reassembled words keep one, while text divided directly at a line break may have none.
TEST(FormControllTest, SplitText) {
  struct {
    QString Text;
    int Width;
    QString First, Rest;
  } cases[] = {
      {QString(50, 'x'), 30, QString(30, 'x'), QString(20, 'x')},
      {QString(20, 'a') + "\r\n" + QString(20, 'b'), 30, QString(20, 'a'), QString(20, 'b')},
      {"  kurz  ", 30, "kurz", ""},
      {"Kabel verlegen und anschliessen", 20, "Kabel verlegen und ", "anschliessen "},
      {"Rohr-Leitung DN50", 8, "Rohr-", "Leitung DN50 "},
      {"eins\r\nzwei drei vier fuenf", 10, "eins zwei ", "drei vier fuenf "},
      {"eins \r\nzwei", 8, "eins", "zwei"},
      {"eins \r\nzwei drei", 6, "eins ", "zwei drei "},
  };
  for (const auto& c : cases) {
    QString first, rest;
    // Mind the order of the arguments: the rest comes before the width and the first line comes
    // last. Swapping the two strings would still compile.
    TForm_Controll::SplitText(c.Text, rest, c.Width, first);
    EXPECT_EQ(first, c.First) << c.Text.toStdString();
    EXPECT_EQ(rest, c.Rest) << c.Text.toStdString();
  }
}

// A relative directory gets the root path in front, whereas one with a drive letter or a leading
// double backslash is used as it stands. An empty entry and index 0 give the root itself.
TEST(FormControllTest, CompanyDirectories) {
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = "/srv/orvilan/";
  BTRVI::Pfad[8] = "BILDER\\";
  BTRVI::Pfad[5] = "D:\\DOCS\\";
  BTRVI::Pfad[1] = "\\\\server\\adr\\";
  EXPECT_EQ(TForm_Controll::GetPfad(8), "/srv/orvilan/BILDER\\");
  EXPECT_EQ(TForm_Controll::GetPfad(5), "D:\\DOCS\\");
  EXPECT_EQ(TForm_Controll::GetPfad(1), "\\\\server\\adr\\");
  EXPECT_EQ(TForm_Controll::GetPfad(2), "/srv/orvilan/");
  EXPECT_EQ(TForm_Controll::GetPfad(0), "/srv/orvilan/");
  BTRVI::RootPath = QString(150, 'r');
  BTRVI::Pfad[3] = QString(60, 'p');
  // Root and directory together have 210 characters here; the result is cut to 192.
  EXPECT_EQ(TForm_Controll::GetPfad(3).size(), 192);
  BTRVI::ResetToInitialValues();
}

// Fields handed over are cut to fixed lengths by the setters: the 17 characters of the source
// become 15, and names, places and phone numbers stop at 40.
TEST(FormControllTest, AddressHandOverValues) {
  BTRVI::ResetToInitialValues();
  BTRVI::TADRLongRecord& r = BTRVI::ADRLong;
  r.SetSource(QStringLiteral("D1234567890123456"));
  r.SetAddress(QString(45, 'a'), QStringLiteral("Müller"), {}, {}, QStringLiteral("Weg 1"), QString(41, 'o'));
  r.SetPhones(QStringLiteral("0711"), QString(50, 'f'), {});
  r.SetMail(QString(300, 'e'), QStringLiteral("www.x.de"));
  r.Reserve1[3] = 7;
  EXPECT_EQ(r.Source, QStringLiteral("D12345678901234"));  // 15 characters
  EXPECT_EQ(r.Name1.size(), 40);
  EXPECT_EQ(r.Ort.size(), 40);
  EXPECT_EQ(r.Fax.size(), 40);
  EXPECT_EQ(r.Name2, QStringLiteral("Müller"));
  EXPECT_EQ(r.EMail.size(), 300);  // e-mail and homepage have no limit
  std::array<QString, 6> lines{QString(44, 'n'), QStringLiteral("B"), {}, {}, QStringLiteral("S"), QStringLiteral("O")};
  BTRVI::CopiedAddress.Set(lines);
  EXPECT_TRUE(BTRVI::CopiedAddress.Filled);
  EXPECT_EQ(BTRVI::CopiedAddress.Lines[0].size(), 40);
  EXPECT_EQ(BTRVI::CopiedAddress.Lines[5], QStringLiteral("O"));
  BTRVI::OpenDocumentKonto = QStringLiteral("10001");

  // The reset must clear everything handed over, including the Filled flag and the reserve bytes,
  // or an address from an earlier hand-over would still look current.
  BTRVI::ResetToInitialValues();
  EXPECT_TRUE(BTRVI::OpenDocumentKonto.isEmpty());
  EXPECT_FALSE(BTRVI::CopiedAddress.Filled);
  EXPECT_TRUE(BTRVI::CopiedAddress.Lines[0].isEmpty());
  EXPECT_TRUE(BTRVI::ADRLong.Name1.isEmpty());
  EXPECT_TRUE(BTRVI::ADRLong.EMail.isEmpty());
  EXPECT_EQ(BTRVI::ADRLong.Reserve1[3], 0);
}

// The byte literals are split where a letter from a to f follows a hex escape, because the
// compiler would otherwise read that letter as another hex digit: "\xDF" "e" is two characters.
TEST(FormControllTest, CharacterSetsAndStreams) {
  // "Größe €" in UTF-8 to code page 1252.
  EXPECT_EQ(TForm_Controll::Utf8ToCharset(QString::fromUtf8("Größe €").toUtf8(), '?'),
            QByteArray("Gr\xF6\xDF" "e \x80"));
  // A character without a byte, a four-byte sequence, a lone continuation byte, a cut-off end.
  EXPECT_EQ(TForm_Controll::Utf8ToCharset(QString::fromUtf8("a\u4E2Db").toUtf8(), '?'), QByteArray("a?b"));
  // The four bytes are one character and give one replacement, not four.
  EXPECT_EQ(TForm_Controll::Utf8ToCharset(QByteArray("a\xF0\x9F\x98\x80" "b"), '?'), QByteArray("a?b"));
  EXPECT_EQ(TForm_Controll::Utf8ToCharset(QByteArray("a\x80" "b"), '#'), QByteArray("a#b"));
  EXPECT_EQ(TForm_Controll::Utf8ToCharset(QByteArray("a\xC3"), '#'), QByteArray("a#"));
  // The code points the code page leaves undefined stand for their own byte.
  EXPECT_EQ(TForm_Controll::Utf8ToCharset(QByteArray("\xC2\x81"), '#'), QByteArray("\x81"));

  // Both code pages use one byte per character, so the length must stay the same, and converting
  // back restores the original bytes.
  const QByteArray ansi("M\xFCller \xC4rger");
  const QByteArray oem = TForm_Controll::AnsiToOem(ansi);
  EXPECT_EQ(oem.size(), ansi.size());
  EXPECT_EQ(oem, QByteArray("M\x81ller \x8Erger"));
  EXPECT_EQ(TForm_Controll::OemToAnsi(oem), ansi);

  QBuffer stream;
  stream.open(QIODevice::ReadWrite);
  ASSERT_TRUE(TForm_Controll::WriteStreamString(&stream, "Hallo"));
  ASSERT_TRUE(TForm_Controll::WriteStreamString(&stream, ""));
  // Strings are stored as a four-byte length, lowest byte first, followed by the characters. The
  // explicit size 4 is needed because a QByteArray built from the bare literal would end at the
  // first zero byte. An empty string still takes its four length bytes, hence 13 in total.
  EXPECT_EQ(stream.data().left(4), QByteArray("\x05\x00\x00\x00", 4));
  EXPECT_EQ(stream.size(), 4 + 5 + 4);
  stream.seek(0);
  bool ok = false;
  EXPECT_EQ(TForm_Controll::ReadStreamString(&stream, &ok), "Hallo");
  EXPECT_TRUE(ok);
  // An empty text is a valid result here, so ok is what tells it apart from a failed read.
  EXPECT_EQ(TForm_Controll::ReadStreamString(&stream, &ok), "");
  EXPECT_TRUE(ok);
  // A length that the stream does not hold.
  QBuffer broken;
  // The length says 2147483647 but three bytes follow. The reader must refuse and set ok to false,
  // which is true from the read before, so the check proves that it was changed.
  broken.setData(QByteArray("\xFF\xFF\xFF\x7F" "abc", 7));
  broken.open(QIODevice::ReadOnly);
  EXPECT_EQ(TForm_Controll::ReadStreamString(&broken, &ok), "");
  EXPECT_FALSE(ok);
}

// The steps build on each other: the same buffer goes through all calculations, and fields that
// one call writes are input to the next.
TEST(FormControllTest, MaterialPrices) {
  BTRVI::ResetToInitialValues();
  TMemoryFieldBuffer mat;
  mat.SetFieldText("Einkauf", "100,00");
  mat.SetFieldText("Zus_Faktor1", "1,1");
  mat.SetFieldText("Zus_Faktor2", "0");
  mat.SetFieldText("M_GemKosten", "10");
  // The last argument adds the overheads of M_GemKosten; the same call with false further down
  // stops at 110,00. The third one adds the copper surcharge.
  TForm_Controll::CalcKalkEK(nullptr, &mat, false, true);
  // 100 + 10 % = 110, then 10 % overheads = 121.
  EXPECT_EQ(mat.FieldText("KalkEK"), "121,00");
  EXPECT_EQ(mat.FieldText("KalkFaktor"), "1");
  // A factor of 0 counts as 1 and is written back as such, and so is one that had no value before.
  // Multiplying by the stored 0 would wipe out the price.
  EXPECT_EQ(mat.FieldText("Zus_Faktor2"), "1");
  EXPECT_EQ(mat.FieldText("Zus_Faktor4"), "1");
  TForm_Controll::CalcKalkEK(nullptr, &mat, false, false);
  EXPECT_EQ(mat.FieldText("KalkEK"), "110,00");

  // Copper: weight 2 kg per 1 unit, base 150, price 450: (450 - 150) × 0.01 × 2 = 6.
  mat.SetFieldText("Werks_Gewicht2", "2");
  mat.SetFieldText("Werks_Basis2", "150");
  mat.SetFieldText("Werks_PreisEinh2", "0");
  mat.SetFieldText("PreisEinheit", "100");
  EXPECT_EQ(TForm_Controll::CalcCopperSurcharge(&mat, false, 450), 6);
  // With true the surcharge is for the whole price unit: 6 × 100 = 600. With false it is for a
  // single piece.
  EXPECT_EQ(TForm_Controll::CalcCopperSurcharge(&mat, true, 450), 600);
  mat.SetFieldText("Werks_Gewicht2", "0");
  EXPECT_EQ(TForm_Controll::CalcCopperSurcharge(&mat, true, 450), 0);
  mat.SetFieldText("Werks_Gewicht2", "2");

  BTRVI::Kupferinkl = true;
  BTRVI::DELNotierung = 450;
  // No head record is given, so the global quotation of 450 applies: 110 + 600 = 710.
  TForm_Controll::CalcKalkEK(nullptr, &mat, true, false);
  EXPECT_EQ(mat.FieldText("KalkEK"), "710,00");
  TMemoryFieldBuffer head;
  // A copper value in the head record goes before the global quotation: (250 - 150) × 0.01 × 2 ×
  // 100 = 200, and 110 + 200 = 310.
  head.SetFieldText("KupferWert", "250");
  TForm_Controll::CalcKalkEK(&head, &mat, true, false);
  EXPECT_EQ(mat.FieldText("KalkEK"), "310,00");

  mat.SetFieldText("PreisEinheit", "");
  // An empty price unit counts as 1, which is also stored in the field, so the price comes back
  // undivided.
  EXPECT_EQ(TForm_Controll::GetPriceUnit(&mat, 12.5), 12.5);
  EXPECT_EQ(mat.FieldText("PreisEinheit"), "1");
  BTRVI::MitPreisEinh = true;
  mat.SetFieldText("PreisEinheit", "3");
  // With the price unit switched on the price is divided and rounded to two places: 10 / 3 = 3.33.
  EXPECT_EQ(TForm_Controll::GetPriceUnit(&mat, 10), 3.33);
  BTRVI::ResetToInitialValues();
}

// Gives each test its own folder, settings store and message list. The hook takes the place of
// message boxes and answers mrOk, so nothing waits for a user.
class FormControllFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    QDir(FDir.path()).mkpath("user");
    QDir(FDir.path()).mkpath("root");
    TRegistry::SetStoreFolders(FDir.path() + "/user/", FDir.path() + "/root/");
    BTRVI::ResetToInitialValues();
    BTRVI::UserDataDir = FDir.path() + "/user/";
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages.append(m);
      return int(mrOk);
    });
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    Messages::SetHook(nullptr);
    BTRVI::ResetToInitialValues();
  }
  QTemporaryDir FDir;
  QList<TMessageRecord> FMessages;
};

TEST_F(FormControllFilesTest, FontsRoundTripThroughTheIniFile) {
  TForm_Controll fc;
  TFontData font;
  font.Name = "Arial";
  font.Size = 11;
  font.PixelsPerInch = 96;
  // The red part sits in the lowest byte, the reverse of the usual RRGGBB order; the QColor check
  // below fails if the two are mixed up.
  font.Color = 0x0000FF;  // red
  font.Height = -15;
  font.Bold = true;
  font.StrikeOut = true;
  ASSERT_TRUE(fc.SaveFont("_BES", font));
  const TFontData read = fc.LoadFont("_BES");
  EXPECT_EQ(read.Name, "Arial");
  EXPECT_EQ(read.Size, 11);
  EXPECT_EQ(read.Height, -15);
  EXPECT_TRUE(read.Bold);
  EXPECT_FALSE(read.Italic);
  EXPECT_TRUE(read.StrikeOut);
  EXPECT_EQ(read.ToQColor(), QColor(255, 0, 0));
  QFile ini(FDir.path() + "/user/_Orvilan.INI");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QByteArray text = ini.readAll();
  EXPECT_TRUE(text.contains("[FONT_BES]"));
  // The comma after the last style is part of the stored format.
  EXPECT_TRUE(text.contains("FontStyle=[fsBold],[fsStrikeOut],"));

  // Nothing was saved under these two names, so the defaults show: "_MAS" has its own font, "_EIN"
  // comes back empty with size 0.
  const TFontData mas = fc.LoadFont("_MAS");
  EXPECT_EQ(mas.Name, "Courier New");
  EXPECT_EQ(mas.Size, 8);
  const TFontData none = fc.LoadFont("_EIN");
  EXPECT_EQ(none.Name, "");
  EXPECT_EQ(none.Size, 0);
}

TEST_F(FormControllFilesTest, MailMessageAndOutbox) {
  // Even without files the message holds one attachment entry with an empty path, so code that
  // walks the attachments has to expect it.
  const TMailMessage one = TForm_Controll::BuildMapiMessage("Betreff", "Text", "Firma", "info@example.de", "Kunde",
                                                            "kunde@example.de", "", "");
  ASSERT_EQ(one.Attachments.size(), 1);
  EXPECT_EQ(one.Attachments[0].PathName, "");
  ASSERT_EQ(one.Recipients.size(), 1);
  EXPECT_EQ(one.Recipients[0].Kind, rkTo);
  EXPECT_EQ(TForm_Controll::MapiFlags(false), 0);
  EXPECT_EQ(TForm_Controll::MapiFlags(true), 9);

  const QString outbox = FDir.path() + "/outbox";
  {
    // The inner block ends the life of the registry object, and with it the open key, before the
    // mail is sent.
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(TMapiMail::SettingsKey, true));
    reg.WriteString("Outbox", outbox);
  }
  // An ASSERT inside the lambda leaves the lambda, not the test; a file that could not be written
  // shows up as a recorded failure while the test goes on.
  auto write = [&](const QString& name, const QByteArray& data) {
    QFile f(FDir.path() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  };
  write("Rechnung.pdf", "%PDF-1.4 rechnung");
  write("Anlage.txt", "Anlage");
  TForm_Controll fc;
  const int result = fc.SendMapiMail("Ihre Rechnung", "Guten Tag", "Firma", "info@example.de", "Kunde",
                                     "kunde@example.de", FDir.path() + "/Rechnung.pdf", FDir.path() + "/Anlage.txt",
                                     false);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_EQ(FMessages[0].Type, TMsgDlgType::mtInformation);
  EXPECT_EQ(FMessages[0].Text, "Erfolgreich übergeben! (überprüfen Sie den Postausgang!)");
  // The sent mail arrives as a file in the outbox folder, so the test can read the finished
  // message instead of needing a mail program.
  const QStringList files = QDir(outbox).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  QFile eml(outbox + "/" + files[0]);
  ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
  const QByteArray message = eml.readAll();
  EXPECT_TRUE(message.contains("Subject: Ihre Rechnung"));
  EXPECT_TRUE(message.contains("kunde@example.de"));
  EXPECT_EQ(message.count("Content-Disposition: attachment"), 2);
  EXPECT_TRUE(message.contains("Rechnung.pdf"));
  EXPECT_TRUE(message.contains("Anlage.txt"));
  // The 17 bytes encode to 24 characters, which fit on one line of the mail, so the search is not
  // disturbed by a line break.
  EXPECT_TRUE(message.contains(QByteArray("%PDF-1.4 rechnung").toBase64()));

  // A missing attachment is reported with the interface's text.
  FMessages.clear();
  // The return value 11 and the message text belong together; the sender reports the missing file
  // itself, so callers need no second message.
  EXPECT_EQ(fc.SendMapiMail("x", "y", "", "", "Kunde", "kunde@example.de", FDir.path() + "/fehlt.pdf", "", false), 11);
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_EQ(FMessages[0].Type, TMsgDlgType::mtError);
  EXPECT_EQ(FMessages[0].Text, "Datei zum versenden nicht gefunden");
}

TEST_F(FormControllFilesTest, ScreenSaverSwitch) {
  // The first check shows the starting state, without which the false at the end would prove
  // nothing.
  EXPECT_TRUE(TForm_Controll::GetScreenSaverActive());
  EXPECT_TRUE(TForm_Controll::DisableScreenSaver());
  EXPECT_FALSE(TForm_Controll::GetScreenSaverActive());
}

TEST(FormControllRichTextTest, CopyAndReplaceKeepTheText) {
  QTextEdit source, dest;
  source.setHtml("<p>Hallo <b>Welt</b></p>");
  dest.setPlainText("Anfang ");
  // The cursor is put at the end first, since the copied text is expected after "Anfang " and
  // setting the plain text leaves the cursor at the start.
  QTextCursor end = dest.textCursor();
  end.movePosition(QTextCursor::End);
  dest.setTextCursor(end);
  TForm_Controll::CopyRichText(&source, &dest);
  EXPECT_EQ(dest.toPlainText(), "Anfang Hallo Welt");

  // The search ignores upper and lower case: "welt" finds "Welt". The result tells whether
  // something was replaced, and a null editor gives false.
  EXPECT_TRUE(TForm_Controll::ReplaceInRichText("welt", "Erde", &dest));
  EXPECT_EQ(dest.toPlainText(), "Anfang Hallo Erde");
  EXPECT_FALSE(TForm_Controll::ReplaceInRichText("Mond", "Erde", &dest));
  EXPECT_FALSE(TForm_Controll::ReplaceInRichText("x", "y", nullptr));

  EXPECT_EQ(TForm_Controll::RtfToPlainText("{\\rtf1\\ansi Zeile 1\\par Zeile 2}"), "Zeile 1\nZeile 2");
}

}  // namespace
