/*
 * Registers a factory that builds a new window for each open request.
 */
#include "BillingWindows.h"

#include "Vertragsabrechnung.h"
#include "WindowOpener.h"

void RegisterBillingWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(26, [](const TOpenRequest&) -> QWidget* { return new TVertragsabrechnung; });
}
