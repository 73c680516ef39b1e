// The maintenance report of project 1's yearly contract: the letter "WartBer.RTF" in the
// document folder, with merge fields of the project, the site, the device, the contract and
// the plan entry, named in the contract's Wartbericht (eight characters at most), so that the
// invoice captured from the contract's plan entry opens with the report filled in.
#include "DemoSamples.h"

#include <QDir>
#include <QFile>

#include "TVAccess.h"

namespace demo {

bool WriteMaintenancePrintSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  const QString folder = root + QStringLiteral("DATA/DOC/");
  const QString file = folder + QStringLiteral("WartBer.RTF");
  if (!QFile::exists(file)) {
    // Code page 1252 escapes, as the text editor writes its RTF; the guillemets as \'ab \'bb.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 "
        "{\\b Wartungsbericht \\'abProBez1\\'bb}\\par\\par "
        "Standort: \\'abStoStrasse\\'bb, \\'abStoOrt\\'bb\\par "
        "Anlage: \\'abAnlBez1\\'bb\\par "
        "Leistung: \\'abVerBezeichn\\'bb\\par "
        "Wartung am \\'abTermin\\'bb durch unseren Monteur \\'abMonteurName\\'bb.\\par\\par "
        "F\\'fcr die ausgef\\'fchrten Arbeiten berechnen wir Ihnen:\\par}";
    QFile f(file);
    if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size() || !f.flush()) {
      if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(file);
      return false;
    }
  }
  auto contracts = OpenSampleFile(dataDir, "WN_VER", QStringLiteral("KZ_WVE_%1.DAT").arg(company), why, 437, 2048);
  if (!contracts) return false;
  contracts->ClearBuffer();
  contracts->SetIndexNumber(0);
  contracts->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  contracts->SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
  contracts->SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
  contracts->SetFieldValue(QStringLiteral("VertragNr"), QStringLiteral("001"));
  if (contracts->GetEqual() != 0) return true;  // no maintenance demo in this company
  if (!contracts->FieldValue(QStringLiteral("Wartbericht")).trimmed().isEmpty()) return true;
  contracts->SetFieldValue(QStringLiteral("Wartbericht"), QStringLiteral("WartBer"));
  if (const int status = contracts->Update(); status != 0) {
    if (why) *why = QStringLiteral("Wartungsvertrag 1.001.001.001: Wartungsbericht nicht gespeichert (Status %1).").arg(status);
    return false;
  }
  return true;
}

}  // namespace demo
