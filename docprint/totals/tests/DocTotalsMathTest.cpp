// The totals steps shared by the screen's grand total and the print: cents at every step, the
// discount off both rates.
#include <gtest/gtest.h>

#include "DocTotalsMath.h"

namespace {

// The first row of numbers is the input, the second the expected result. Discount covers both
// rates, such as 30 + 6 = 36.
struct TTotalsCase {
  const char* Name;
  double Net, Net7, Percent, Rate, Rate7;
  double Discount, NetAfter, Net7After, Vat, Vat7, Total;
};

// In the third case 3 % of 999.99 is 29.9997, taken off as 30.00; 19 % of the remaining 969.99 is
// 184.2981, added as 184.30, which gives 1154.29.
const TTotalsCase kTotalsCases[] = {
    {"no discount", 1000.00, 0, 0, 19, 7, 0, 1000.00, 0, 190.00, 0, 1190.00},
    {"three percent", 1000.00, 0, 3, 19, 7, 30.00, 970.00, 0, 184.30, 0, 1154.30},
    {"discount rounded to cents", 999.99, 0, 3, 19, 7, 30.00, 969.99, 0, 184.30, 0, 1154.29},
    {"both rates", 1000.00, 200.00, 3, 19, 7, 36.00, 970.00, 194.00, 184.30, 13.58, 1361.88},
    {"half a cent rounds away from zero", 0.50, 0, 1, 19, 7, 0.01, 0.49, 0, 0.09, 0, 0.58},
    {"credit", -1000.00, 0, 3, 19, 7, -30.00, -970.00, 0, -184.30, 0, -1154.30},
};

TEST(DocTotalsMathTest, DiscountThenTaxAsOnPaper) {
  for (const TTotalsCase& c : kTotalsCases) {
    SCOPED_TRACE(c.Name);
    const DocTotalsMath::TDiscount d = DocTotalsMath::Discount(c.Net, c.Net7, c.Percent);
    EXPECT_DOUBLE_EQ(d.Amount(), c.Discount);
    // The nets are plain differences that are not rounded again, so they are compared within a
    // tolerance.
    EXPECT_NEAR(d.Net, c.NetAfter, 1e-9);
    EXPECT_NEAR(d.Net7, c.Net7After, 1e-9);
    const DocTotalsMath::TTaxAndGross t = DocTotalsMath::TaxAndGross(d.Net, d.Net7, c.Rate, c.Rate7);
    EXPECT_DOUBLE_EQ(t.Vat, c.Vat);
    EXPECT_DOUBLE_EQ(t.Vat7, c.Vat7);
    EXPECT_DOUBLE_EQ(t.Total, c.Total);
    EXPECT_NEAR(t.Gross + t.Gross7, t.GrossUnrounded, 1e-9);
  }
}

// Exact comparison is right here: taking off 0 leaves a double unchanged.
TEST(DocTotalsMathTest, NoDiscountLeavesTheNetsWhole) {
  const DocTotalsMath::TDiscount d = DocTotalsMath::Discount(123.45, 67.89, 0);
  EXPECT_EQ(d.Amount(), 0.0);
  EXPECT_EQ(d.Net, 123.45);
  EXPECT_EQ(d.Net7, 67.89);
}

}  // namespace
