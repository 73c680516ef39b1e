// The documents of the maintenance demo's gas boiler (project 1, site 001, device 001): the demo
// root's folder of document templates and the offers' pre-text template in it, so that the
// device's "Dokumente" have a folder link and a file link to show.
#include "DemoSamples.h"

#include <QDate>
#include <QDir>

#include "TVAccess.h"

namespace demo {

bool WriteDeviceLinkSamples(const QString& dataDir, int company, QString* why) {
  const QString base = QStringLiteral("DATA/BASE/");
  if (!dataDir.endsWith(base)) return true;  // the links name the demo root's own folders
  auto dzu = OpenSampleFile(dataDir, "WN_DZU", QStringLiteral("KZ_DZU_%1.DAT").arg(company), why, 437, 2048);
  if (!dzu) return false;
  // The links' numbers are no unique key: a second run would add them again.
  if (dzu->GetFirst() == 0) return true;
  const QString docs = QDir::toNativeSeparators(dataDir.left(dataDir.size() - base.size()) + QStringLiteral("DATA/DOC"));
  const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
  struct {
    int Nr;
    QString Path, Remark, Type;
    int Folder;
  } links[] = {{1, docs, QStringLiteral("Unterlagen der Anlage"), QStringLiteral("Dateiordner"), 1},
               {2, QDir::toNativeSeparators(docs + QStringLiteral("/_Angebot-Vortext.RTF")),
                QStringLiteral("Vorlage Wartungsangebot"), QStringLiteral("RTF-Dokument"), 0}};
  for (const auto& l : links) {
    dzu->ClearBuffer();
    dzu->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
    dzu->SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
    dzu->SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
    dzu->SetFieldValue(QStringLiteral("lfdNr"), QString::number(l.Nr));
    dzu->SetFieldValue(QStringLiteral("Anlage"), today);
    dzu->SetFieldValue(QStringLiteral("Dokument"), l.Path);
    dzu->SetFieldValue(QStringLiteral("Bemerkung"), l.Remark);
    dzu->SetFieldValue(QStringLiteral("Dateitype"), l.Type);
    dzu->SetFieldValue(QStringLiteral("istVerzeichnis"), QString::number(l.Folder));
    if (!InsertSample(*dzu, QStringLiteral("Anlagendokument"), why)) return false;
  }
  return true;
}

}  // namespace demo
