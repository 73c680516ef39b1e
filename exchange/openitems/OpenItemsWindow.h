#pragma once
// Registers the open-items window "Offene Posten" (TOPShow) as the one ShowOpenItems runs
// (OpenItemsCall.h): the program does it at start-up.
void RegisterOpenItemsWindow();
