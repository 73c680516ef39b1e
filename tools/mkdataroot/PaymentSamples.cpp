// For document printing: the sales statistics of material switched on in the company's
// parameters, and a payment received on the first part invoice of order 1003 (490,00 with 2 %
// discount of 10,00), which its payment statement takes into the payments file.
#include "DemoSamples.h"

#include <QDate>

#include "DocumentRecords.h"
#include "TVAccess.h"
#include "btrapi.h"

namespace demo {

bool WritePaymentSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto fir = OpenSampleFile(dataDir, "FIR_Table", QStringLiteral("KZ_FIR_%1.DAT").arg(n), why);
  if (!fir) return false;
  fir->ClearBuffer();
  fir->SetIndexNumber(0);
  fir->SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
  int status = fir->GetEqual();
  if (status == B_NO_ERROR) {
    fir->SetFieldValue(QStringLiteral("Stat_MAT"), QStringLiteral("True"));
    status = fir->Update();
  }
  if (status != B_NO_ERROR) {
    if (why) *why = QStringLiteral("Firmenstamm, Materialstatistik: Status %1.").arg(status);
    return false;
  }

  auto zahl = OpenSampleFile(dataDir, "ZAHL_Table", QStringLiteral("KZ_LTP_%1.DAT").arg(n), why);
  if (!zahl) return false;
  zahl->ClearBuffer();
  zahl->SetIndexNumber(0);
  zahl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
  SetChainKey(*zahl, QStringLiteral("1003"), QStringLiteral("1"), QString(), QStringLiteral("T"));
  status = zahl->GetEqual();
  if (status == B_KEY_VALUE_NOT_FOUND) return true;  // no order 1003 in this company
  if (status == B_NO_ERROR) {
    const QString paid = QDate::currentDate().addDays(-20).toString(QStringLiteral("dd.MM.yy"));
    zahl->SetFieldValue(QStringLiteral("ZAHLBETRAG"), QStringLiteral("490,00"));
    zahl->SetFieldValue(QStringLiteral("SKONTOPROZ"), QStringLiteral("2"));
    zahl->SetFieldValue(QStringLiteral("SKONTOBTR"), QStringLiteral("10,00"));
    zahl->SetFieldValue(QStringLiteral("ZAHLDATUM"), paid);
    status = zahl->Update();
  }
  if (status != B_NO_ERROR) {
    if (why) *why = QStringLiteral("Zahlung zur Teilrechnung 2100011: Status %1.").arg(status);
    return false;
  }
  return true;
}

}  // namespace demo
