// The open items of customer 10001 for the open-items window: three invoices, one of them part
// paid and one dunned at level 2, in the program's own open-items file (KZ_OP_1.DAT).
#include "DemoSamples.h"

#include <QDate>

#include "DateTimeUtil.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "btrapi.h"

namespace demo {

namespace {

// Inserts three invoices for account 10001 into the open-items file, with dates counted back from
// today so that the items are equally old whenever the demo is built. The table holds what differs
// between the items, and WriteOpenItemSamples derives the due date, paid amount and reminder dates
// from it. An item of the account that is already there ends the run with success, and the first
// failed insert ends it with false.
struct TOpenItemSample {
  const char* Number;
  const char* Text;
  int DaysBack;  // document date before today
  double Gross, Open;
  int Level;     // dunning level
};
const TOpenItemSample kItems[] = {
    {"2100001", "Sanierung Heizzentrale", 75, 1487.50, 487.50, 0},
    {"2100004", "Wartung Gasbrennwertkessel", 50, 571.80, 571.80, 2},
    {"2100012", "Austausch Umwälzpumpe", 10, 392.70, 392.70, 0},
};

}  // namespace

bool WriteOpenItemSamples(const QString& dataDir, int company, QString* why) {
  auto op = OpenSampleFile(dataDir, "OP_Table", QStringLiteral("KZ_OP_%1.DAT").arg(company), why);
  if (!op) return false;
  // Written by an earlier run: the customer has items already.
  op->ClearBuffer();
  op->SetIndexNumber(0);
  op->SetFieldValue(QStringLiteral("EinAus"), QStringLiteral("A"));
  op->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10001"));
  // The search lands on the first key at or after the one asked for, which may belong to a later
  // account, so both fields are compared again.
  if (op->GetGreaterOrEqual() == B_NO_ERROR && op->FieldValue(QStringLiteral("Konto")).trimmed() == QLatin1String("10001") &&
      op->FieldValue(QStringLiteral("EinAus")) == QLatin1String("A"))
    return true;
  const QDate today = QDate::currentDate();
  TVAccessFieldBuffer f(*op);
  for (const TOpenItemSample& s : kItems) {
    const QDate date = today.addDays(-s.DaysBack);
    op->ClearBuffer();
    op->SetFieldValue(QStringLiteral("EinAus"), QStringLiteral("A"));
    op->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10001"));
    f.SetFieldDouble(QStringLiteral("Belegdatum"), DateTimeUtil::FromQDate(date));
    op->SetFieldValue(QStringLiteral("BelegNr"), QString::fromLatin1(s.Number));
    op->SetFieldValue(QStringLiteral("Buchtext"), QString::fromUtf8(s.Text));
    f.SetFieldDouble(QStringLiteral("ZlGerWartet"), DateTimeUtil::FromQDate(date.addDays(30)));
    f.SetFieldDouble(QStringLiteral("Brutto1"), s.Gross);
    f.SetFieldDouble(QStringLiteral("Nochoffen"), s.Open);
    // For 2100001 this is 1487.50 - 487.50 = 1000.00; the two others give 0.
    f.SetFieldDouble(QStringLiteral("Bezahlt"), s.Gross - s.Open);
    op->SetFieldValue(QStringLiteral("Mahnstufe"), QString::number(s.Level));
    // Reminders lie after the due date: 2100004 is 50 days old, so it fell due 20 days ago, with
    // its first reminder 15 days ago and its second 5 days ago.
    if (s.Level >= 1) f.SetFieldDouble(QStringLiteral("Mahndate1"), DateTimeUtil::FromQDate(date.addDays(35)));
    if (s.Level >= 2) f.SetFieldDouble(QStringLiteral("Mahndate2"), DateTimeUtil::FromQDate(date.addDays(45)));
    if (!InsertSample(*op, QStringLiteral("offener Posten %1").arg(QString::fromLatin1(s.Number)), why)) return false;
  }
  return true;
}

}  // namespace demo
