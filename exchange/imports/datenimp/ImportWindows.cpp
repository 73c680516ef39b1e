/*
 * Registers kind 40 so that each request opens a new, parentless TDatenImp.
 */
#include "ImportWindows.h"

#include "Import.h"
#include "WindowOpener.h"

void RegisterImportWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(40, [](const TOpenRequest&) -> QWidget* { return new TDatenImp; });
}
