#include "Pflege.h"

#include "DecimalRounding.h"

namespace {
double Round2(double value) { return DecimalRounding::RoundReal(2, value); }
}  // namespace

void TPreispflegeLogic::ApplyPriceRule(TArticleLinePrices& line, double purchaseSource, double salesSource,
                                       TPreispflegeOption option) {
  line.EK = Round2(purchaseSource);
  if (option == TPreispflegeOption::EkUebernehmen) {
    line.EP = Round2(line.EK * line.Faktor);
  } else {
    line.EP = Round2(salesSource);
    line.Faktor = (line.EK != 0 && line.EP != 0) ? line.EP / line.EK : 1.0;
  }
  line.GES = line.EP * line.Menge;
}
