#include "MaintenanceWindows.h"

#include "WindowOpener.h"

// One line per window kind, in kind order.
void RegisterMaintenanceWindows(TWindowOpener* opener) {
  if (!opener) return;
}
