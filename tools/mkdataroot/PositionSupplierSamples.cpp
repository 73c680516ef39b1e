// A supplier assigned to the first position of the sample offer 1001 (the boiler service), so
// that "Lieferantenzuordnung" opens on a filled grid.
#include "DemoSamples.h"

#include "TVAccess.h"

namespace demo {

bool WritePositionSupplierSamples(const QString& dataDir, int company, QString* why) {
  auto paf = OpenSampleFile(dataDir, "PAF_Table", QStringLiteral("KZ_PAF_%1.DAT").arg(company), why);
  if (!paf) return false;
  // The file allows the same supplier twice on a position: a second run looks first.
  paf->SetIndexNumber(0);
  paf->ClearBuffer();
  paf->SetFieldValue(QStringLiteral("ProjektNr"), QStringLiteral("1001"));
  paf->SetFieldValue(QStringLiteral("PositionsNr"), QStringLiteral("1"));
  paf->SetFieldValue(QStringLiteral("LieferantNr"), QStringLiteral("70001"));
  if (paf->GetEqual() == 0) return true;
  paf->ClearBuffer();
  paf->SetFieldValue(QStringLiteral("ProjektNr"), QStringLiteral("1001"));
  paf->SetFieldValue(QStringLiteral("LosNr"), QStringLiteral("01"));
  paf->SetFieldValue(QStringLiteral("TitelNr"), QStringLiteral("1"));
  paf->SetFieldValue(QStringLiteral("PositionsNr"), QStringLiteral("1"));
  paf->SetFieldValue(QStringLiteral("LieferantNr"), QStringLiteral("70001"));
  paf->SetFieldValue(QStringLiteral("LiefName"), QStringLiteral("Heiztechnik Großhandel KG"));
  return InsertSample(*paf, QStringLiteral("Lieferantenzuordnung 1001/1"), why);
}

}  // namespace demo
