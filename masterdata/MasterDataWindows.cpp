#include "MasterDataWindows.h"

#include "AdressNotebook.h"
#include "WindowOpener.h"

// One line per window kind, in kind order.
void RegisterMasterDataWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(1, [](const TOpenRequest&) -> QWidget* { return new TAdressNotebook; });
}
