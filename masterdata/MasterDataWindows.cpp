#include "MasterDataWindows.h"

#include "AdressNotebook.h"
#include "Firm_MDIChild.h"
#include "Kostenstellen.h"
#include "LeistungNotebook.h"
#include "MaterialVerwaltung.h"
#include "MonteurPLZ.h"
#include "Pflege.h"
#include "WindowOpener.h"

// One line per window kind, in kind order.
void RegisterMasterDataWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(1, [](const TOpenRequest&) -> QWidget* { return new TAdressNotebook; });
  opener->RegisterKind(2, [](const TOpenRequest&) -> QWidget* { return new TMaterialVerwaltung; });
  opener->RegisterKind(3, [](const TOpenRequest&) -> QWidget* { return new TFirm_MDIChild; });
  opener->RegisterKind(4, [](const TOpenRequest&) -> QWidget* { return new TLei_Notebook; });
  opener->RegisterKind(13, [](const TOpenRequest&) -> QWidget* { return new TMonteurPLZ; });
  opener->RegisterKind(28, [](const TOpenRequest&) -> QWidget* { return new TKostenstellen; });
  opener->RegisterKind(50, [](const TOpenRequest&) -> QWidget* { return new TPreispflege; });
}
