#pragma once
// Puts the manual-price, percentage-position, fixed-price and calculation-group windows behind
// the calls of CalcCalls.h.
void RegisterPriceDialogCalls();
