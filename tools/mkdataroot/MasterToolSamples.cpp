// Postcode areas of the two sample staff members and a short article list of one installation,
// so that the postcode window and the price upkeep have something to show.
#include "DemoSamples.h"

#include <QFile>

#include <memory>

#include "TVAccess.h"

namespace demo {

bool WriteMasterToolSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto plm = OpenSampleFile(dataDir, "PLM_Table", QStringLiteral("KZ_PLM_%1.DAT").arg(n), why, 437, 2048);
  if (!plm) return false;
  const std::pair<const char*, const char*> areas[] = {{"1001", "70771"}, {"1001", "70700-70799"}, {"1002", "70*"}};
  for (const auto& [konto, area] : areas) {
    plm->ClearBuffer();
    plm->SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(konto));
    plm->SetFieldValue(QStringLiteral("PLZData"), QString::fromLatin1(area));
    if (!InsertSample(*plm, QStringLiteral("PLZ-Zuordnung"), why)) return false;
  }

  auto wal = OpenSampleFile(dataDir, "WN_ALI", QStringLiteral("KZ_WAL_%1.DAT").arg(n), why, 0, 2048);
  if (!wal) return false;
  // A second run would add the lines again: they have no unique key of their own.
  if (wal->GetFirst() == 0) return true;
  struct {
    const char *Idx, *KZ, *Konto, *Bez, *Einheit, *Menge, *EK, *Faktor;
  } lines[] = {{"1", "M", "2000", "Gas-Brennwertkessel 24 kW", "Stk", "1", "2100,00", "1,5"},
               {"2", "M", "1010", "Pressfitting Bogen 90°", "Stk", "4", "3,00", "1,3"}};
  for (const auto& l : lines) {
    wal->ClearBuffer();
    wal->SetFieldValue(QStringLiteral("idx"), QString::fromLatin1(l.Idx));
    wal->SetFieldValue(QStringLiteral("ProjNr"), QStringLiteral("1"));
    wal->SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("1"));
    wal->SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("1"));
    wal->SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(l.KZ));
    wal->SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(l.Konto));
    wal->SetFieldValue(QStringLiteral("Bez1"), QString::fromUtf8(l.Bez));
    wal->SetFieldValue(QStringLiteral("Einheit"), QString::fromLatin1(l.Einheit));
    wal->SetFieldValue(QStringLiteral("Menge"), QString::fromLatin1(l.Menge));
    wal->SetFieldValue(QStringLiteral("EK"), QString::fromLatin1(l.EK));
    wal->SetFieldValue(QStringLiteral("Faktor"), QString::fromLatin1(l.Faktor));
    if (!InsertSample(*wal, QStringLiteral("Anlagenartikel"), why)) return false;
  }
  return true;
}

}  // namespace demo
