// Postcode areas of the two sample staff members, a short article list of one installation and
// the building file of the demo invoice's project (a document and a folder of the demo root), so
// that the postcode window, the price upkeep and the project's documents have something to show.
#include "DemoSamples.h"

#include <QDate>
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

  auto baz = OpenSampleFile(dataDir, "BAZ_Table", QStringLiteral("KZ_BAZ_%1.DAT").arg(n), why, 437, 1024);
  if (!baz) return false;
  // The demo root's own folder of document templates, below the usual data directory.
  const QString base = QStringLiteral("DATA/BASE/");
  if (baz->GetFirst() != 0 && dataDir.endsWith(base)) {
    const QString docs = dataDir.left(dataDir.size() - base.size()) + QStringLiteral("DATA/DOC");
    struct {
      int Nr;
      QString Path, Remark, Type;
      int Folder;
    } links[] = {{1, docs + QStringLiteral("/_Angebot-Vortext.RTF"), QStringLiteral("Vortext der Angebote"),
                  QStringLiteral("RTF-Dokument"), 0},
                 {2, docs, QStringLiteral("Vorlagen"), QStringLiteral("Dateiordner"), 1}};
    for (const auto& l : links) {
      baz->ClearBuffer();
      baz->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("F"));
      baz->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10001"));
      baz->SetFieldValue(QStringLiteral("KommNr"), QStringLiteral("1100"));
      baz->SetFieldValue(QStringLiteral("lfdNr"), QString::number(l.Nr));
      baz->SetFieldValue(QStringLiteral("Anlage"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
      baz->SetFieldValue(QStringLiteral("letzteAenderung"),
                         QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
      baz->SetFieldValue(QStringLiteral("Dokument"), l.Path);
      baz->SetFieldValue(QStringLiteral("Bemerkung"), l.Remark);
      baz->SetFieldValue(QStringLiteral("Dateitype"), l.Type);
      baz->SetFieldValue(QStringLiteral("istVerzeichnis"), QString::number(l.Folder));
      if (!InsertSample(*baz, QStringLiteral("Bauakte 1100"), why)) return false;
    }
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
    // The gas boiler of the maintenance demo's project 1, site 001, device 001.
    wal->SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
    wal->SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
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
