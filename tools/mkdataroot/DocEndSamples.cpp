// The end of project 1002's final invoice: the payments received on its parts 1 and 2 (so that
// the VOB settlement lists them) and the project's payment terms (3 %, 14 days, 30 days net),
// which the payment-term texts of the print dialog fill in.
#include "DemoSamples.h"

#include "DocumentRecords.h"
#include "TVAccess.h"
#include "btrapi.h"

namespace demo {

bool WriteDocEndSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto zahl = OpenSampleFile(dataDir, "ZAHL_Table", QStringLiteral("KZ_LTP_%1.DAT").arg(n), why);
  auto zbd = OpenSampleFile(dataDir, "ZBD_Table", QStringLiteral("KZ_ZBD_%1.DAT").arg(n), why, 437, 2048);
  if (!zahl || !zbd) return false;
  const QString project = QStringLiteral("1002");

  struct TPaid {
    int Part;
    const char *Amount, *Net, *Vat;
  };
  for (const TPaid& p : {TPaid{1, "1190,00", "1000,00", "190,00"}, TPaid{2, "1000,00", "840,34", "159,66"}}) {
    zahl->ClearBuffer();
    zahl->SetIndexNumber(0);
    SetChainKey(*zahl, project, QString::number(p.Part), QString(), QStringLiteral("T"));
    zahl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    if (zahl->GetEqual() != B_NO_ERROR) continue;  // no part entry of the band engine's demo
    if (zahl->FieldValue(QStringLiteral("R_ART")).trimmed() == QLatin1String("T")) continue;  // written before
    zahl->SetFieldValue(QStringLiteral("R_ART"), QStringLiteral("T"));
    zahl->SetFieldValue(QStringLiteral("ZAHLBETRAG"), QLatin1String(p.Amount));
    zahl->SetFieldValue(QStringLiteral("ZAHLNETTO"), QLatin1String(p.Net));
    zahl->SetFieldValue(QStringLiteral("ZAHLMWST"), QLatin1String(p.Vat));
    if (const int status = zahl->Update(); status != B_NO_ERROR) {
      if (why) *why = QStringLiteral("Zahlung auf Teilrechnung %1 des Projekts 1002: Status %2.").arg(p.Part).arg(status);
      return false;
    }
  }

  zbd->ClearBuffer();
  zbd->SetFieldValue(QStringLiteral("KommNr"), project);
  zbd->SetFieldValue(QStringLiteral("TRNummer"), QStringLiteral("0"));
  zbd->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10002"));
  zbd->SetFieldValue(QStringLiteral("SkontoProz"), QStringLiteral("3"));
  zbd->SetFieldValue(QStringLiteral("SkontoTage"), QStringLiteral("14"));
  zbd->SetFieldValue(QStringLiteral("FaelligTage"), QStringLiteral("30"));
  return InsertSample(*zbd, QStringLiteral("Zahlungsbedingung des Projekts 1002"), why);
}

}  // namespace demo
