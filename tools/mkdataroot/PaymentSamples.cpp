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
    // The samples' invoices and journal entries use numbers up to 2100023: the counter starts
    // above them, so that a number drawn in the demo is one no document holds yet.
    fir->SetFieldValue(QStringLiteral("RechnNr"), QStringLiteral("2100100"));
    // The demo company works in euro only: its euro total is its total.
    fir->SetFieldValue(QStringLiteral("EUROKurs"), QStringLiteral("1"));
    status = fir->Update();
  }
  if (status != B_NO_ERROR) {
    if (why) *why = QStringLiteral("Firmenstamm, Materialstatistik: Status %1.").arg(status);
    return false;
  }
  // The payment-term texts the print dialog offers, with the placeholders of the discount, its
  // days and amount, and the due date.
  auto texts = OpenSampleFile(dataDir, "FIR_TX_Table", QStringLiteral("KZ_FIR_%1.DAT").arg(n), why);
  if (!texts) return false;
  texts->ClearBuffer();
  texts->SetIndexNumber(0);
  texts->SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("3"));
  status = texts->GetEqual();
  if (status == B_NO_ERROR) {
    texts->SetFieldValue(QStringLiteral("F_Text1"),
                         QStringLiteral("Zahlbar bis #6 mit #2 % Skonto (#3 EUR) oder bis #7 ohne Abzug."));
    texts->SetFieldValue(QStringLiteral("F_Text2"), QStringLiteral("Zahlbar bis #7 ohne Abzug."));
    texts->SetFieldValue(QStringLiteral("F_Text3"), QStringLiteral("Zahlbar sofort nach Erhalt der Rechnung ohne Abzug."));
    status = texts->Update();
  }
  if (status != B_NO_ERROR) {
    if (why) *why = QStringLiteral("Firmenstamm, Zahlungstexte: Status %1.").arg(status);
    return false;
  }

  // Customer 10001 (the maintenance invoice R-1100) pays within 14 days with 2 % discount, or
  // within 30 days net: the texts above print these terms.
  auto adr = OpenSampleFile(dataDir, "DEB_Table", QStringLiteral("KZ_ADR_%1.DAT").arg(n), why);
  if (!adr) return false;
  adr->ClearBuffer();
  adr->SetIndexNumber(0);
  adr->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  adr->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10001"));
  adr->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  if (adr->GetEqual() == B_NO_ERROR && adr->FieldValue(QStringLiteral("Zahlung")).trimmed().isEmpty()) {
    adr->SetFieldValue(QStringLiteral("Zahlung"), QStringLiteral("0214"));
    adr->SetFieldValue(QStringLiteral("Faellig"), QStringLiteral("30"));
    if (const int s = adr->Update(); s != B_NO_ERROR) {
      if (why) *why = QStringLiteral("Kunde 10001, Zahlungsbedingung: Status %1.").arg(s);
      return false;
    }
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
