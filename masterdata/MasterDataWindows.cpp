#include "MasterDataWindows.h"

#include "Kostenstellen.h"
#include "WindowOpener.h"

// One line per window kind, in kind order.
void RegisterMasterDataWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(28, [](const TOpenRequest&) -> QWidget* { return new TKostenstellen; });
}
