// The sample offer's first position, the boiler service, gets a bill of materials of a wage, a
// material, a device and a service line; its costs are taken from the lines and the offer is
// priced, so that the calculation window shows a position with lines and project totals.
#include "DemoSamples.h"

#include "DocumentRecords.h"
#include "Kalk.h"
#include "KalkStueckliste.h"
#include "TVAccess.h"

namespace demo {

namespace {

TStkZeile Line(const char* art, const char* konto, const char* text, const char* unit, double menge) {
  TStkZeile z;
  z.Art1 = QString::fromLatin1(art);
  z.Konto = QString::fromLatin1(konto);
  z.Text = QString::fromUtf8(text);
  z.Einheit = QString::fromLatin1(unit);
  z.MwSt = 1;
  for (int l = 1; l <= 3; ++l) {
    z.Menge[l] = menge;
    z.Fakt[l] = 1;
  }
  return z;
}

}  // namespace

bool WriteCalculationSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto head = OpenSampleFile(dataDir, "FKT_Table", QStringLiteral("KZ_FKT_%1.DAT").arg(n), why);
  auto pos = OpenSampleFile(dataDir, "POS_Table", QStringLiteral("KZ_LTP_%1.DAT").arg(n), why);
  auto pma = OpenSampleFile(dataDir, "PMA_Table", QStringLiteral("KZ_PMA_%1.DAT").arg(n), why);
  if (!head || !pos || !pma) return false;
  head->SetIndexNumber(6);
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  if (head->GetEqual() != 0) return true;  // no sample offer
  pos->SetIndexNumber(0);
  pos->ClearBuffer();
  SetChainKey(*pos, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"));
  pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  pos->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  if (pos->GetEqual() != 0) return true;

  TKalkStueckliste stk;
  stk.SetTable(pma.get());
  const QString kommNr = pos->FieldValue(QStringLiteral("KOMMNR")).trimmed();
  if (!stk.LoadBillOfMaterials(kommNr, QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"), 1)) {
    if (why) *why = QStringLiteral("Beispielstückliste: %1").arg(stk.LastError());
    return false;
  }
  if (stk.FStkAnzahl > 0) return true;  // a second run leaves the lines alone

  // The lines add up to the position's price of 46,00: wage 26,00 (24,00 of the wage line and
  // 2,00 of the service line's minutes), material 14,00, device 6,00.
  TStkZeile wage = Line("L", "1", "Monteur Wartung", "Min.", 30);
  TStkZeile material = Line("M", "1000", "Kupferrohr 15 x 1 mm", "m", 1);
  TStkZeile device = Line("G", "G10", "Abgasmessgerät", "Std.", 1);
  TStkZeile service = Line("S", "110", "Dichtheitsprüfung\r\nGasleitung", "Stk", 1);
  for (int l = 1; l <= 3; ++l) {
    wage.Preis[1][l] = 48;
    material.Preis[2][l] = 9.80;
    device.Preis[4][l] = 6;
    service.Preis[1][l] = 2;
    service.Preis[2][l] = 4.20;
    service.Zeit[l] = 6;
  }
  stk.Zeile(1) = wage;
  stk.Zeile(2) = material;
  stk.Zeile(3) = device;
  stk.Zeile(4) = service;
  stk.KommNr = kommNr;
  if (const int status = stk.SaveBillOfMaterials()) {
    if (why) *why = QStringLiteral("Beispielstückliste: Status %1.").arg(status);
    return false;
  }
  // The position's costs are those of its lines.
  for (int l = 1; l <= 3; ++l) {
    stk.SumCostTypes(l);
    const QString level = QString::number(l);
    for (int t = 1; t <= 5; ++t) {
      pos->SetFieldValue(QStringLiteral("NETTO%1").arg(t) + level, QString::number(stk.FStkSumme[t][l], 'f', 2).replace('.', ','));
      pos->SetFieldValue(QStringLiteral("FAKTOR%1").arg(t) + level, QStringLiteral("1"));
    }
    pos->SetFieldValue(QStringLiteral("ZEIT1") + level, QString::number(stk.FStkZeit[l]));
    // The hourly wage that gives the lines' wage over their minutes.
    const double hourly = stk.FStkZeit[l] > 0 ? stk.FStkSumme[1][l] * 60 / stk.FStkZeit[l] : 0;
    pos->SetFieldValue(QStringLiteral("STDLOHN") + level, QString::number(hourly, 'g', 12).replace('.', ','));
  }
  if (const int status = pos->Update()) {
    if (why) *why = QStringLiteral("Beispielkalkulation, Position 1: Status %1.").arg(status);
    return false;
  }
  TPos_Kalk kalk;
  const TPos_Kalk::TRepriceResult r = kalk.RepriceDocument(*head, *pos, {1});
  if (r.Status != 0) {
    if (why) *why = QStringLiteral("Beispielkalkulation: Status %1.").arg(r.Status);
    return false;
  }
  return true;
}

}  // namespace demo
