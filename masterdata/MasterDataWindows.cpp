#include "MasterDataWindows.h"

#include "MaterialVerwaltung.h"
#include "WindowOpener.h"

// One line per window kind, in kind order.
void RegisterMasterDataWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(2, [](const TOpenRequest&) -> QWidget* { return new TMaterialVerwaltung; });
}
