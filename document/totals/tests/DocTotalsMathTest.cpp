// The totals steps shared by the screen's grand total and the print: cents at every step, the
// discount off both rates.
#include <gtest/gtest.h>

#include "DocTotalsMath.h"

namespace {

// One row holds the inputs of both steps, then the results expected from them. Discount is the sum
// over both rates; NetAfter and Net7After are what the second step receives.
struct TTotalsCase {
  const char* Name;
  double Net, Net7, Percent, Rate, Rate7;
  double Discount, NetAfter, Net7After, Vat, Vat7, Total;
};

// In the third row 3 percent of 999.99 is 29.9997, rounded to 30.00. That leaves 969.99, whose VAT
// of 184.2981 becomes 184.30, so the total is 1154.29. The credit row mirrors the second one with
// every sign turned, which pins the rounding as symmetric around zero.
const TTotalsCase kTotalsCases[] = {
    {"no discount", 1000.00, 0, 0, 19, 7, 0, 1000.00, 0, 190.00, 0, 1190.00},
    {"three percent", 1000.00, 0, 3, 19, 7, 30.00, 970.00, 0, 184.30, 0, 1154.30},
    {"discount rounded to cents", 999.99, 0, 3, 19, 7, 30.00, 969.99, 0, 184.30, 0, 1154.29},
    {"both rates", 1000.00, 200.00, 3, 19, 7, 36.00, 970.00, 194.00, 184.30, 13.58, 1361.88},
    {"reduced net's discount rounded on its own", 0, 199.99, 3, 19, 7, 6.00, 0, 193.99, 0, 13.58, 207.57},
    {"half a cent rounds away from zero", 0.50, 0, 1, 19, 7, 0.01, 0.49, 0, 0.09, 0, 0.58},
    {"credit", -1000.00, 0, 3, 19, 7, -30.00, -970.00, 0, -184.30, 0, -1154.30},
};

TEST(DocTotalsMathTest, DiscountThenTaxAsOnPaper) {
  for (const TTotalsCase& c : kTotalsCases) {
    SCOPED_TRACE(c.Name);
    const DocTotalsMath::TDiscount d = DocTotalsMath::Discount(c.Net, c.Net7, c.Percent);
    EXPECT_DOUBLE_EQ(d.Amount(), c.Discount);
    // The nets come from a subtraction that is not rounded again, so a tiny binary remainder is
    // allowed here, while rounded amounts are compared more tightly.
    EXPECT_NEAR(d.Net, c.NetAfter, 1e-9);
    EXPECT_NEAR(d.Net7, c.Net7After, 1e-9);
    // Feeds the discounted nets on, not c.Net and c.Net7, so the VAT is checked on what is left
    // after the discount.
    const DocTotalsMath::TTaxAndGross t = DocTotalsMath::TaxAndGross(d.Net, d.Net7, c.Rate, c.Rate7);
    EXPECT_DOUBLE_EQ(t.Vat, c.Vat);
    EXPECT_DOUBLE_EQ(t.Vat7, c.Vat7);
    EXPECT_DOUBLE_EQ(t.Total, c.Total);
    EXPECT_NEAR(t.Gross + t.Gross7, t.GrossUnrounded, 1e-9);
  }
}

// Exact comparison is intended: taking off a discount of zero must return the very same doubles.
TEST(DocTotalsMathTest, NoDiscountLeavesTheNetsWhole) {
  const DocTotalsMath::TDiscount d = DocTotalsMath::Discount(123.45, 67.89, 0);
  EXPECT_EQ(d.Amount(), 0.0);
  EXPECT_EQ(d.Net, 123.45);
  EXPECT_EQ(d.Net7, 67.89);
}

TEST(DocTotalsMathTest, HeaderAmountTexts) {
  // The cases cover both sides of zero: -0.004 rounds to nothing and loses its sign, 0.005 rounds
  // up to a visible cent. The last value fills the 12 characters completely, without any padding.
  const struct {
    double Value;
    const char* Text;
    bool NonZero;
  } cases[] = {
      {900, "      900,00", true},   {1234.565, "     1234,57", true}, {-0.004, "        0,00", false},
      {0, "        0,00", false},    {-25.5, "      -25,50", true},  {0.005, "        0,01", true},
      {123456789.5, "123456789,50", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    const DocTotalsMath::THeaderAmount a = DocTotalsMath::HeaderAmountText(c.Value);
    EXPECT_EQ(a.Text.toStdString(), c.Text);
    EXPECT_EQ(a.NonZero, c.NonZero);
  }
}

TEST(DocTotalsMathTest, CostTypesAfterTheDiscountAtTheNormalRate) {
  // For the first row, 300 less 10 percent is 270, and 19 percent of that is 51.30. The zero row
  // must stay zero throughout.
  const auto rows = DocTotalsMath::CostTypeTotals({300, 500, 100, 0, 100}, 10, 19);
  const double nets[] = {270, 450, 90, 0, 90};
  const double vats[] = {51.30, 85.50, 17.10, 0, 17.10};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_DOUBLE_EQ(rows[i].Net, nets[i]) << i;
    EXPECT_DOUBLE_EQ(rows[i].Vat, vats[i]) << i;
    EXPECT_DOUBLE_EQ(rows[i].Gross, nets[i] + vats[i]) << i;
  }
  // Without a discount the sums are only rounded to cents.
  const auto plain = DocTotalsMath::CostTypeTotals({10.005, 0, 0, 0, -3.333}, 0, 7);
  EXPECT_DOUBLE_EQ(plain[0].Net, 10.01);
  EXPECT_DOUBLE_EQ(plain[0].Vat, 0.70);
  EXPECT_DOUBLE_EQ(plain[4].Net, -3.33);
}

TEST(DocTotalsMathTest, SplitGrossIsUnrounded) {
  const DocTotalsMath::TGrossSplit s = DocTotalsMath::SplitGross(1785, 19);
  EXPECT_DOUBLE_EQ(s.Net, 1500);
  EXPECT_DOUBLE_EQ(s.Vat, 285);
  const DocTotalsMath::TGrossSplit odd = DocTotalsMath::SplitGross(100, 19);
  // 100 / 1.19 has no exact cent value, so a rounded net of 84.03 would fail here.
  EXPECT_NEAR(odd.Net, 84.033613445, 1e-9);
  EXPECT_NEAR(odd.Net + odd.Vat, 100, 1e-12);
  EXPECT_EQ(DocTotalsMath::SplitGross(50, 0).Vat, 0);
}

}  // namespace
