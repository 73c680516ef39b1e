#pragma once
// A title's surcharge or discount as document printing applies it to the title's sum: the one
// rule that the group summaries and the compilations share.

#include <QString>

#include "FormControll.h"

struct TTitleSurchargeAmount {
  double Amount = 0;
  QString Label;  // "Aufgebot: " for a positive amount, else "Abgebot : "
};

// value is the title's T_AufAb1; percent its T_AufAbProz1. A percentage is taken of the
// title's sum and rounded to cents; a plain value is the amount itself.
inline TTitleSurchargeAmount TitleSurcharge(double sum, double value, bool percent) {
  TTitleSurchargeAmount r;
  r.Amount = percent ? TForm_Controll::Round2(sum * 0.01 * value) : value;
  r.Label = r.Amount > 0 ? QStringLiteral("Aufgebot: ") : QStringLiteral("Abgebot : ");
  return r;
}
