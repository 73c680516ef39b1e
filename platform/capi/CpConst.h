#pragma once
// The texts of the ISDN programming interface's numbers, as the call monitor shows them: info
// and reason values (with their number behind), the services of an incoming call, the binding
// states. They stay in the English wording of the CAPI 2.0 documents, which is what the card
// vendors' support speaks.

#include <QString>

#include <cstdint>

// "User busy ($3491)"; "OK" for 0; "unknown error ($1006)" for a value without a text.
QString CapiInfoText(uint16_t code);
// The service of a CIP value; empty for values without a text.
QString CipValueText(uint16_t cip);
// The text of a binding state (CpDLL.h); empty for any other number.
QString CapiDllStateText(int state);
