// The material window's supplier prices (F3 and "Lieferant:"): the article's prices in the
// article view, edit flag 1; the row taken over comes back as the window's supplier choice.

#include "LiefPreis.h"

#include "MaterialLogic.h"
#include "MaterialPrices.h"

bool ShowMaterialSupplierPrices(QWidget* owner, const TSupplierPriceRequest& request, TSupplierChoice& choice) {
  TLiefPreisCall call;
  call.ArtikelNr = request.ArtikelNr.trimmed();
  if (call.ArtikelNr.isEmpty()) return false;
  call.LiefNr = request.LiefNr.trimmed();
  call.Bezeichnung = request.Bezeichnung.trimmed();
  call.PreisEinheit = QString::number(request.PreisEinh);
  call.Currency = request.Euro;
  call.EditFlag = 1;
  call.KeyNumber = 0;
  if (!ShowLief_Preis(owner, call)) return false;
  choice.LifNr = call.Result.LiefNr;
  choice.Name = call.Result.LiefName;
  choice.Bestell = call.Result.BestellNr;
  choice.Warengr = call.Result.WarenGr;
  choice.Rabattgr = call.Result.RabattGr;
  choice.VK = call.Result.Verkauf;
  choice.Rab1 = call.Result.Rabatt1;
  choice.Rab2 = call.Result.Rabatt2;
  choice.EK = call.Result.Einkauf;
  return true;
}
