// The price rule of the price upkeep, line by line.

#include "Pflege.h"

#include <gtest/gtest.h>

namespace {

// Taking over only the purchase price ignores Sales and keeps the factor: 10.005 becomes 10.01,
// times 1.3 is 13.013, kept as 13.01, times 3 is 39.03. Taking over both derives the factor as
// sales by purchase, 15 / 10 = 1.5, or 1 when either is zero.
TEST(Preispflege, PriceRules) {
  using O = TPreispflegeOption;
  struct {
    const char* Name;
    TArticleLinePrices Line;  // Menge, EK, Faktor, EP, GES before
    double Purchase, Sales;
    O Option;
    TArticleLinePrices Expected;
  } cases[] = {
      {"EK, factor 0", {2, 5, 0, 9, 18}, 7.004, 99, O::EkUebernehmen, {2, 7.0, 0, 0, 0}},
      {"EK, factor 1.3", {3, 5, 1.3, 6.5, 19.5}, 10.005, 99, O::EkUebernehmen, {3, 10.01, 1.3, 13.01, 39.03}},
      {"EK+VK", {3, 1, 1, 1, 3}, 10.0, 15.0, O::EkVkUebernehmen, {3, 10.0, 1.5, 15.0, 45.0}},
      {"EK+VK, purchase 0", {1, 1, 2, 2, 2}, 0, 15.004, O::EkVkUebernehmen, {1, 0, 1, 15.0, 15.0}},
      {"EK+VK, sales 0", {1, 1, 2, 2, 2}, 4.5, 0, O::EkVkUebernehmen, {1, 4.5, 1, 0, 0}},
      {"total unrounded", {2.5, 1, 1, 1, 2.5}, 1.0, 3.33, O::EkVkUebernehmen, {2.5, 1.0, 3.33, 3.33, 8.325}},
  };
  for (const auto& c : cases) {
    // ApplyPriceRule changes the line it is given, so it works on a copy.
    TArticleLinePrices line = c.Line;
    TPreispflegeLogic::ApplyPriceRule(line, c.Purchase, c.Sales, c.Option);
    EXPECT_DOUBLE_EQ(line.Menge, c.Expected.Menge) << c.Name;
    EXPECT_DOUBLE_EQ(line.EK, c.Expected.EK) << c.Name;
    EXPECT_DOUBLE_EQ(line.Faktor, c.Expected.Faktor) << c.Name;
    EXPECT_DOUBLE_EQ(line.EP, c.Expected.EP) << c.Name;
    // The total is not rounded to cents: 2.5 times 3.33 must stay 8.325.
    EXPECT_DOUBLE_EQ(line.GES, c.Expected.GES) << c.Name;
  }
}

}  // namespace
