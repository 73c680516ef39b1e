/*
 * Tells the window opener how to create each master-data window: a kind number is paired with a
 * factory that runs when that kind is opened. The factories ignore the request they receive and
 * pass no parent to the new window.
 */
#include "MasterDataWindows.h"

#include "AdressNotebook.h"
#include "Firm_MDIChild.h"
#include "Kostenstellen.h"
#include "LeistungNotebook.h"
#include "Lager.h"
#include "LiefPreis.h"
#include "MATListSel.h"
#include "MaterialVerwaltung.h"
#include "MonteurPLZ.h"
#include "Pflege.h"
#include "WindowOpener.h"

// One line per window kind, in kind order.
void RegisterMasterDataWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(1, [](const TOpenRequest&) -> QWidget* { return new TAdressNotebook; });
  opener->RegisterKind(2, [](const TOpenRequest&) -> QWidget* {
    // The material window reaches the stock, supplier price and list dialogs through these hooks
    // and needs no knowledge of them. They capture the window as a raw pointer and are stored in
    // that same window.
    auto* w = new TMaterialVerwaltung;
    w->OnStockTab = [w](TStockWindowCall& call) { ShowStockWindow(w, call); };
    w->OnSupplierPrices = [w](const TSupplierPriceRequest& r, TSupplierChoice& c) { return ShowMaterialSupplierPrices(w, r, c); };
    w->OnListOutput = [w](const QString& number) { ShowMaterialListOutput(w, number); };
    return w;
  });
  opener->RegisterKind(3, [](const TOpenRequest&) -> QWidget* { return new TFirm_MDIChild; });
  opener->RegisterKind(4, [](const TOpenRequest&) -> QWidget* { return new TLei_Notebook; });
  opener->RegisterKind(13, [](const TOpenRequest&) -> QWidget* { return new TMonteurPLZ; });
  opener->RegisterKind(28, [](const TOpenRequest&) -> QWidget* { return new TKostenstellen; });
  opener->RegisterKind(50, [](const TOpenRequest&) -> QWidget* { return new TPreispflege; });
}
