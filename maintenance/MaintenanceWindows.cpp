#include "MaintenanceWindows.h"

#include "WartPlan.h"
#include "WindowOpener.h"

// One line per window kind, in kind order.
void RegisterMaintenanceWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(7, [](const TOpenRequest&) -> QWidget* { return new TWartPlan; });
}
