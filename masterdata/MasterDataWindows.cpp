#include "MasterDataWindows.h"

#include "WindowOpener.h"

// One line per window kind, in kind order.
void RegisterMasterDataWindows(TWindowOpener* opener) {
  if (!opener) return;
}
