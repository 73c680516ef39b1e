// Bill-of-material lines and a quantity take-off for two positions of project 1002's final
// invoice, so that the document print shows its "Zuweisungen": the boiler (01.1.1) gets a
// material and a wage line, the circulation pipe (02.1.2) a take-off with a line before the
// first part marker and one part per part invoice. Positions that are not there (no band
// engine demo) leave the files alone; a second run finds its lines and keeps them.
#include "DemoSamples.h"

#include "DocumentRecords.h"
#include "KalkStueckliste.h"
#include "MasLines.h"
#include "TVAccess.h"

namespace demo {

namespace {

const QString kDpbProject = QStringLiteral("1002");

// The position into the buffer; false when the project has none of that number.
bool DpbFindPosition(TVAccess& pos, const QString& lot, const QString& title, const QString& number) {
  pos.SetIndexNumber(0);
  pos.ClearBuffer();
  SetChainKey(pos, kDpbProject, lot, title, number);
  pos.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  pos.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  return pos.GetEqual() == 0;
}

TStkZeile DpbLine(const char* art, const char* konto, const char* text, const char* unit, double menge) {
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

bool DpbBillOfMaterials(TVAccess& pos, TVAccess& pma, QString* why) {
  if (!DpbFindPosition(pos, QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"))) return true;
  TKalkStueckliste stk;
  stk.SetTable(&pma);
  const QString kommNr = pos.FieldValue(QStringLiteral("KOMMNR")).trimmed();
  if (!stk.LoadBillOfMaterials(kommNr, QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"), 1)) {
    if (why) *why = QStringLiteral("Beispielstückliste 1002: %1").arg(stk.LastError());
    return false;
  }
  if (stk.FStkAnzahl > 0) return true;
  TStkZeile boiler = DpbLine("M", "2400", "Gas-Brennwertkessel 24 kW\r\nWandgerät", "Stk", 1);
  TStkZeile wage = DpbLine("L", "1", "Monteur Montage", "Min.", 240);
  for (int l = 1; l <= 3; ++l) {
    boiler.Preis[2][l] = 3600;
    wage.Preis[1][l] = 60;
  }
  stk.Zeile(1) = boiler;
  stk.Zeile(2) = wage;
  stk.KommNr = kommNr;
  if (const int status = stk.SaveBillOfMaterials()) {
    if (why) *why = QStringLiteral("Beispielstückliste 1002: Status %1.").arg(status);
    return false;
  }
  return true;
}

bool DpbTakeOff(TVAccess& pos, TVAccess& mas, QString* why) {
  if (!DpbFindPosition(pos, QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("2"))) return true;
  const TMasPositionKey key = TMasPositionKey::FromPosition(pos);
  QStringList old, results;
  if (TMasLines::Load(mas, key, old, results) == 0 && !old.isEmpty()) return true;
  TMasLines lines;
  lines.OnWarning = [](const QString&) {};
  lines.PreparePosition(pos.FieldText(pos.FieldNumber(QStringLiteral("EM"))), 1);
  // The whole run before the first marker, then the metres of each part invoice.
  lines.Calculate({QStringLiteral("32 \"Zirkulation Keller bis Dach\""), QStringLiteral("!1"),
                   QStringLiteral("4+6 \"Keller\""), QStringLiteral("!2"), QStringLiteral("2*5 \"1. und 2. OG\""),
                   QStringLiteral("!3"), QStringLiteral("12 \"Dachgeschoss\"")});
  QString error;
  if (!lines.Store(mas, key, &error)) {
    if (why) *why = QStringLiteral("Beispielaufmaß 1002: %1").arg(error);
    return false;
  }
  return true;
}

}  // namespace

bool WriteDocPrintBomSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto pos = OpenSampleFile(dataDir, "POS_Table", QStringLiteral("KZ_LTP_%1.DAT").arg(n), why);
  auto pma = OpenSampleFile(dataDir, "PMA_Table", QStringLiteral("KZ_PMA_%1.DAT").arg(n), why);
  auto mas = OpenSampleFile(dataDir, "MAS_Table", QStringLiteral("KZ_MAS_%1.DAT").arg(n), why);
  if (!pos || !pma || !mas) return false;
  return DpbBillOfMaterials(*pos, *pma, why) && DpbTakeOff(*pos, *mas, why);
}

}  // namespace demo
