// The price rules of a material record on an in-memory field buffer, as one table of cases.

#include <gtest/gtest.h>

#include <functional>

#include "BTRVIParams.h"
#include "FieldBuffer.h"
#include "GermanFormat.h"
#include "MaterialPrices.h"

namespace {

// Runs the material price arithmetic without a database or a window. A case fills an in-memory
// field buffer with text, lets one action work on it through TMaterialPrices and compares the
// numbers then read back from the fields. Two further tests cover turnover, material kinds and the
// currency display, which depends on a global switch, and the copying of a supplier's row into the
// record.
struct TPriceCase {
  const char* Name;
  // Field name and text as a user types it, with a decimal comma. Fields left out stay empty and
  // count as 0.
  std::vector<std::pair<const char*, const char*>> Given;
  // May hold checks of its own on return values; they run before Expected is compared.
  std::function<void(TMaterialPrices&)> Act;
  std::vector<std::pair<const char*, double>> Expected;
};

TEST(MaterialPrices, Rules) {
  // Discounts are chained: 100 less 10 and 5 percent is 100 * 0.90 * 0.95 = 85.50, and the way
  // back divides by the same factors. A discount of 100 percent would make that a division by
  // zero, so VK is expected as 0. Discount 1 from two prices is (120 - 90) / 120 = 25 percent. A
  // weight price of 2.5 * 4 gives EK 10, and 50 percent discount then gives VK 20.
  const TPriceCase cases[] = {
      {"VK with both discounts gives EK",
       {{"Verkauf", "100"}, {"Rabatt1", "10"}, {"Rabatt2", "5"}},
       [](TMaterialPrices& p) { p.Rechne_EK_VK('E'); },
       {{"Einkauf", 85.50}}},
      {"EK back to VK",
       {{"Einkauf", "85,50"}, {"Rabatt1", "10"}, {"Rabatt2", "5"}},
       [](TMaterialPrices& p) { p.Rechne_EK_VK('V'); },
       {{"Verkauf", 100.00}}},
      {"discount 2 alone applies both ways (E)",
       {{"Verkauf", "100"}, {"Rabatt2", "20"}},
       [](TMaterialPrices& p) { p.Rechne_EK_VK('E'); },
       {{"Einkauf", 80.00}}},
      {"discount 2 alone applies both ways (V)",
       {{"Einkauf", "80"}, {"Rabatt2", "20"}},
       [](TMaterialPrices& p) { p.Rechne_EK_VK('V'); },
       {{"Verkauf", 100.00}}},
      {"discount 100 gives EK 0",
       {{"Verkauf", "100"}, {"Einkauf", "50"}, {"Rabatt1", "100"}},
       [](TMaterialPrices& p) { p.Rechne_EK_VK('E'); },
       {{"Einkauf", 0}}},
      {"discount 100 gives VK 0",
       {{"Verkauf", "100"}, {"Einkauf", "50"}, {"Rabatt1", "100"}},
       [](TMaterialPrices& p) { p.Rechne_EK_VK('V'); },
       {{"Verkauf", 0}}},
      {"new list price computes discount 1, EK kept",
       {{"Verkauf", "120"}, {"Einkauf", "90"}},
       [](TMaterialPrices& p) { EXPECT_TRUE(p.Rechne_Rab('1')); },
       {{"Rabatt1", 25}, {"Einkauf", 90}}},
      {"a discount already set is not recomputed",
       {{"Verkauf", "120"}, {"Einkauf", "90"}, {"Rabatt1", "3"}},
       [](TMaterialPrices& p) { EXPECT_FALSE(p.Rechne_Rab('1')); },
       {{"Rabatt1", 3}}},
      {"surcharges, overhead and factor",
       {{"Einkauf", "100"}, {"Zus_Faktor1", "1,1"}, {"M_Gemkosten", "10"}, {"KalkFaktor", "1,2"}},
       [](TMaterialPrices& p) {
         const auto s = p.CalcSurcharges(true);
         // Purchase price 100 * (1.1 - 1) = 10. Overhead is 10 percent of the cost of 110, so net
         // is 121.
         EXPECT_DOUBLE_EQ(s.Value[0], 10.00);
         EXPECT_DOUBLE_EQ(s.Value[1], 0);  // factor 0 counts as 1
         EXPECT_DOUBLE_EQ(s.Cost, 110.00);
         EXPECT_DOUBLE_EQ(s.Overhead, 11.00);
         // Net 121 * (1.2 - 1) = 24.20, and KalkEk is the sum, 145.20. Unlike a surcharge factor,
         // a KalkFaktor of 0 is taken literally: the next case gets 100 * (0 - 1) = -100.
         EXPECT_DOUBLE_EQ(s.FactorAmount, 24.20);
         EXPECT_DOUBLE_EQ(s.Net, 121.00);
       },
       {{"KalkEk", 145.20}}},
      {"calculation factor 0 gives KalkEk 0",
       {{"Einkauf", "100"}, {"KalkFaktor", "0"}},
       [](TMaterialPrices& p) { EXPECT_DOUBLE_EQ(p.CalcSurcharges(true).FactorAmount, -100); },
       {{"KalkEk", 0}}},
      {"reverse surcharge value",
       {{"Einkauf", "100"}, {"KalkFaktor", "1"}},
       [](TMaterialPrices& p) { p.SurchargeValueEntered(2, 25); },
       {{"Zus_Faktor2", 1.25}, {"KalkEk", 125}}},
      {"reverse entries change nothing without a purchase price",
       {{"Zus_Faktor1", "1,5"}, {"M_Gemkosten", "7"}, {"KalkFaktor", "1,3"}},
       [](TMaterialPrices& p) {
         // These entries turn an amount back into a factor or percentage by dividing by a base
         // built on Einkauf. With no Einkauf there is nothing to divide by, so the fields keep
         // their values.
         p.SurchargeValueEntered(1, 25);
         p.OverheadEntered(10);
         p.FactorAmountEntered(10);
       },
       {{"Zus_Faktor1", 1.5}, {"M_Gemkosten", 7}, {"KalkFaktor", 1.3}}},
      {"reverse overhead and factor amount",
       {{"Einkauf", "200"}, {"KalkFaktor", "1"}},
       [](TMaterialPrices& p) {
         // The order matters: 20 on 200 makes 10 percent overhead and a net of 220, and 44 on that
         // 220 makes the factor 1.2.
         p.OverheadEntered(20);
         p.FactorAmountEntered(44);
       },
       {{"M_Gemkosten", 10}, {"KalkFaktor", 1.2}, {"KalkEk", 264}}},
      {"fixed factor 0 keeps the price, others follow EK rounded",
       {{"Einkauf", "10"}, {"Festpr1", "77"}, {"Festfakt2", "1,333"}},
       [](TMaterialPrices& p) {
         // Festfakt1 is empty, so Festpr1 keeps its 77 here and in the recalculation, while
         // Festpr2 becomes 10 * 1.333 = 13.33.
         p.FixedFactorEntered(1);
         p.RecalcFixedPrices();
       },
       {{"Festpr1", 77}, {"Festpr2", 13.33}}},
      {"fixed price gives its factor",
       {{"Einkauf", "10"}, {"Festpr3", "15"}},
       [](TMaterialPrices& p) { p.FixedPriceEntered(3); },
       {{"Festfakt3", 1.5}}},
      {"30 minutes at 60 an hour",
       {{"Zeit", "30"}},
       [](TMaterialPrices& p) { p.TimeEntered(60); },
       {{"Preiszeit", 30.00}}},
      {"wage price 45 back to minutes",
       {{"Preiszeit", "45"}},
       [](TMaterialPrices& p) { p.WagePriceEntered(60); },
       {{"Zeit", 45}}},
      {"wage price without a wage changes nothing",
       {{"Preiszeit", "45"}, {"Zeit", "12"}},
       [](TMaterialPrices& p) { p.WagePriceEntered(0); },
       {{"Zeit", 12}}},
      {"price per weight",
       {{"Werks_Einkauf1", "2,5"}, {"Werks_Gewicht1", "4"}, {"Rabatt1", "50"}},
       [](TMaterialPrices& p) { p.WeightPriceEntered(); },
       {{"Einkauf", 10}, {"Verkauf", 20}}},
  };
  for (const TPriceCase& c : cases) {
    // A fresh buffer per case keeps fields from leaking into the next one.
    TMemoryFieldBuffer b;
    for (const auto& g : c.Given) b.SetFieldText(QString::fromLatin1(g.first), QString::fromUtf8(g.second));
    TMaterialPrices p(&b);
    c.Act(p);
    for (const auto& e : c.Expected)
      EXPECT_NEAR(p.Value(QString::fromLatin1(e.first)), e.second, 1e-7) << c.Name << ": " << e.first;
  }
}

TEST(MaterialPrices, TurnoverMaterialKindsAndCurrency) {
  TMemoryFieldBuffer b;
  b.SetFieldText(QStringLiteral("UmsatzJ3"), QStringLiteral("120"));
  b.SetFieldText(QStringLiteral("UmsatzVJ3"), QStringLiteral("100"));
  TMaterialPrices p(&b);
  const auto d = p.RechneUmsatz();
  // The result counts from 0 and the field names from 1, so d[2] belongs to UmsatzJ3 and
  // UmsatzVJ3. Month 1 has no turnover and gives 0.
  EXPECT_EQ(GermanFormat::FormatFixed(d[2], 2), QStringLiteral("20,00"));
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(TMaterialPrices::MaterialKinds(),
            (QStringList{"Blech", "Stabstahl", "Formstahl", "Rohre", QStringLiteral("Zubehör")}));

  // The switch is global and is put back at the end. A fatal ASSERT in between would leave the
  // test early and skip that.
  const bool saved = BTRVI::EuroKonv;
  BTRVI::EuroKonv = true;
  TCurrencyDisplay c = TMaterialPrices::ApplyCurrencyDisplay(false);
  EXPECT_FALSE(c.EuroButton);
  EXPECT_FALSE(c.DmButton);
  EXPECT_EQ(c.Broadcast, curNone);
  EXPECT_EQ(c.Caption, QStringLiteral("EUR"));
  BTRVI::EuroKonv = false;
  c = TMaterialPrices::ApplyCurrencyDisplay(true);
  EXPECT_TRUE(c.DmButton);
  EXPECT_FALSE(c.EuroButton);
  EXPECT_EQ(c.Broadcast, curEuro);
  c = TMaterialPrices::ApplyCurrencyDisplay(false);
  EXPECT_TRUE(c.EuroButton);
  EXPECT_EQ(c.Broadcast, curDM);
  BTRVI::EuroKonv = saved;
}

TEST(MaterialPrices, SupplierTakeOver) {
  TMemoryFieldBuffer b;
  b.SetFieldText(QStringLiteral("Einkauf"), QStringLiteral("1"));
  TMaterialPrices p(&b);
  TSupplierChoice row;
  row.LifNr = QStringLiteral("70001");
  row.Name = QStringLiteral("Großhandel");
  row.Bestell = QStringLiteral("B-1");
  row.VK = 50;
  row.Rab1 = 20;
  row.EK = 40;
  p.TakeOverSupplierPrice(row, QStringLiteral("15.12.26"));
  EXPECT_EQ(b.FieldText(QStringLiteral("LiefNr")), QStringLiteral("70001"));
  EXPECT_EQ(b.FieldText(QStringLiteral("LiefName")), QStringLiteral("Großhandel"));
  EXPECT_EQ(b.FieldText(QStringLiteral("Neudatum")), QStringLiteral("15.12.26"));
  EXPECT_DOUBLE_EQ(p.Value(QStringLiteral("Einkauf")), 40);
  EXPECT_DOUBLE_EQ(p.Value(QStringLiteral("Verkauf")), 50);
  EXPECT_DOUBLE_EQ(p.Value(QStringLiteral("KalkEk")), 0);  // KalkFaktor empty: 0 stays 0
}

}  // namespace
