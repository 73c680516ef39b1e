// The material window's supplier prices (F3 and "Lieferant:"): the article's prices in the
// article view; a row taken over becomes the article's main supplier in the record buffer.

#include "LiefPreis.h"

#include "BTRVIParams.h"
#include "MaterialPrices.h"
#include "MaterialVerwaltung.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

void ShowMaterialSupplierPrices(TMaterialVerwaltung& window) {
  TVAccess* mat = window.Logic()->Mat();
  if (!mat || !BTRVI::OhneLip) return;
  TLiefPreisCall call;
  call.ArtikelNr = mat->FieldValue(QStringLiteral("M_Konto")).trimmed();
  if (call.ArtikelNr.isEmpty()) return;
  call.LiefNr = mat->FieldValue(QStringLiteral("LiefNr")).trimmed();
  call.Bezeichnung = mat->FieldValue(QStringLiteral("Bezeichn")).trimmed();
  call.PreisEinheit = mat->FieldValue(QStringLiteral("Preiseinheit")).trimmed();
  call.EditFlag = 1;
  call.KeyNumber = 0;
  if (!ShowLief_Preis(&window, call)) return;
  TSupplierChoice choice;
  choice.LifNr = call.Result.LiefNr;
  choice.Name = call.Result.LiefName;
  choice.Bestell = call.Result.BestellNr;
  choice.Warengr = call.Result.WarenGr;
  choice.Rabattgr = call.Result.RabattGr;
  choice.VK = call.Result.Verkauf;
  choice.Rab1 = call.Result.Rabatt1;
  choice.Rab2 = call.Result.Rabatt2;
  choice.EK = call.Result.Einkauf;
  TVAccessFieldBuffer buffer(*mat);
  TMaterialPrices(&buffer).TakeOverSupplierPrice(choice, window.Logic()->WorkDate());
  window.RefreshControls();
}
