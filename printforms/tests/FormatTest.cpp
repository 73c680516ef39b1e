// The number formatting of printed elements: numbers by display mask and position numbers
// with outline dots, German separators whatever the machine's locale.
#include <gtest/gtest.h>

#include "ZRLabel.h"

// The characters after "." set the decimals, a "," in the mask turns on grouping, and the mask's
// whole length is the least width. "#######.##" is 10 long, so "1234,50" gets three blanks. "###"
// has no ".", so its length of 3 becomes the number of decimals.
TEST(ElementFormatTest, FormatNumberByMask) {
  // 0.25 is exact in binary, so the last row fixes how a tie is rounded: up to 0,3 and not to the
  // even 0,2.
  const struct {
    const char* Mask;
    double Value;
    const char* Expected;
  } cases[] = {
      {"#,###,###.##", 1234.5, "    1.234,50"},
      {"#######.##", 1234.5, "   1234,50"},
      {"#,###,###.##", -1234567.891, "-1.234.567,89"},  // longer than the mask: never cut
      {"#,###,###.##", 0, "        0,00"},
      {"9999999999", 1.5, "1,5000000000"},                // no "." : the whole length is decimals
      {"", 1234.5, "1234,50"},                             // empty mask: two decimals, no width
      {"###", 12.6, "12,600"},
      {"###.", 12.6, "  13"},                              // "." last: no decimals
      {"#,###.", 12345.4, "12.345"},
      {"##.#", 0.25, " 0,3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZRLabel::FormatNumber(QString::fromLatin1(c.Mask), c.Value), QString::fromLatin1(c.Expected))
        << c.Mask << " " << c.Value;
}

// Title and position repeat the levels above them, and these are cut off before joining. With lot
// "1", title "102" leaves "02" and position "1020003" leaves "0003", giving "  1.02.0003" with the
// lot padded to 3.
TEST(ElementFormatTest, FormatPosNumber) {
  const struct {
    const char* Case;
    // When this is filled, the result comes from it alone, cut by the widths from left to right.
    // "0102003" with 2, 2, 3 gives "01.02.003", and the cutting ends where the digits end.
    const char* Combined;
    const char* Lot;
    const char* Title;
    const char* Position;
    // A level of width 0 is skipped along with its dot. Shorter parts are padded on the left, so
    // the "3" left over from "01023" becomes "   3" at width 4.
    std::array<int, 6> Widths;
    const char* Expected;
  } cases[] = {
      {"lot, title, position", "", "01", "0102", "01020003", {2, 2, 0, 0, 4, 0}, "01.02.0003"},
      {"position not whole: one more blank", "", "01", "0102", "0102AB", {2, 2, 0, 0, 4, 0}, "01.02.   AB"},
      {"combined number", "0102003", "", "", "", {2, 2, 3, 0, 0, 0}, "01.02.003"},
      {"combined number with dots and blanks", " 01.02.003 ", "", "", "", {2, 2, 3, 0, 0, 0}, "01.02.003"},
      {"combined number shorter than its parts", "0102", "", "", "", {2, 2, 3, 0, 0, 0}, "01.02"},
      {"combined with empty first level", "01020", "", "", "", {0, 2, 3, 0, 0, 0}, "01.020"},
      {"dots are dropped first", "", "01", "01.02", "01.02.0003", {2, 2, 0, 0, 4, 0}, "01.02.0003"},
      {"lot padded to its width", "", "1", "102", "1020003", {3, 2, 0, 0, 4, 0}, "  1.02.0003"},
      {"no lot, first level in the title (W0 = 3)", "", "", "00102", "001020007", {3, 2, 0, 0, 4, 0},
       "001.02.0007"},
      {"no lot, W0 = 3, two title levels", "", "", "0010203", "00102030007", {3, 2, 2, 0, 4, 0},
       "001.02.03.0007"},
      {"no lot, other W0: title padded, result starts with '.'", "", "", "0102", "01020003", {2, 2, 2, 0, 4, 0},
       ".01.02.0003"},
      {"no lot, no title: position only", "", "", "", "0003", {2, 2, 0, 0, 4, 0}, ".  .0003"},
      {"lot without title: position loses the lot", "", "01", "", "010003", {2, 2, 0, 0, 4, 0}, "01.0003"},
      {"no position: nothing after the title", "", "01", "0102", "", {2, 2, 0, 0, 4, 0}, "01.02"},
      {"position shorter than its width", "", "01", "0102", "01023", {2, 2, 0, 0, 4, 0}, "01.02.   3"},
  };
  // The failing row is named by its Case text, and EXPECT lets the remaining rows run.
  for (const auto& c : cases)
    EXPECT_EQ(ZRLabel::FormatPosNumber(QString::fromLatin1(c.Combined), QString::fromLatin1(c.Lot),
                                       QString::fromLatin1(c.Title), QString::fromLatin1(c.Position), c.Widths),
              QString::fromLatin1(c.Expected))
        << c.Case;
}
