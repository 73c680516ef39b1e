#pragma once
// Price upkeep of device articles: the price rule applied to one line of an installation's
// article list (KZ_WAL_1.DAT) from the current purchase and sales price of its material or
// service article. Description, unit and quantity of a line are never changed.

struct TArticleLinePrices {
  double Menge = 0;
  double EK = 0;      // purchase price per unit
  double Faktor = 0;  // from purchase price to unit price
  double EP = 0;      // unit price
  double GES = 0;     // EP x Menge, not rounded
};

enum class TPreispflegeOption {
  EkUebernehmen,    // "EK übernehmen": the unit price is recomputed with the line's factor
  EkVkUebernehmen,  // "EK+VK übernehmen": the factor is recomputed from both prices
};

class TPreispflegeLogic {
 public:
  static void ApplyPriceRule(TArticleLinePrices& line, double purchaseSource, double salesSource,
                             TPreispflegeOption option);
};
