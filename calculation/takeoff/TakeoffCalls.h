#pragma once
// Puts the quantity take-off window and the partial-quantity window behind their calls in
// CalcCalls.h. The program runs it once at start-up.

void RegisterTakeoffCalls();
