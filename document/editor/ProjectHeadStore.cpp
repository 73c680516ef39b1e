/*
 * Reads and writes the payment terms, project addresses, customers and number reservations that go
 * with a project head, through table views the caller passes in. Each look-up fills the key fields
 * in the view's record buffer, selects the key and lets the engine position; the found record then
 * replaces the buffer's content. That shared buffer dictates the order of steps: what is still
 * needed must be saved before the next look-up, and fields are set after it. Decisions about
 * numbers are left to TProjectHeadLogic, which gets the look-up results. Only the address
 * replacement runs in a transaction.
 */
#include "ProjectHeadStore.h"


#include <QDate>

#include "DocumentRecords.h"
#include "LongTextStore.h"
#include "ZRFunctions.h"
#include "TVAccess.h"

namespace {

// Look-ups here take both codes as "no such record", which is a normal answer; other nonzero codes
// are engine failures and go back to the caller.
constexpr int kKeyNotFound = 4;
constexpr int kEndOfFile = 9;

// QString::number writes a decimal point whatever the locale, and 15 significant digits hide
// binary rounding noise: 2.5 gives "2.5" and 3 gives "3".
QString Number(double v) { return QString::number(v, 'g', 15); }

// Positions the address view on (Konto, KZ, Index).
int SeekAddress(TVAccess& adl, const QString& konto, const QString& kz, int index) {
  adl.ClearBuffer();
  adl.SetIndexNumber(0);
  adl.SetFieldValue(QStringLiteral("Konto"), konto.trimmed());
  adl.SetFieldValue(QStringLiteral("KZ"), kz);
  adl.SetFieldValue(QStringLiteral("Index"), QString::number(index));
  return adl.GetEqual();
}

// Positions the address view on the first record of (Konto, KZ), whatever its index.
int SeekFirstOfKind(TVAccess& adl, const QString& konto, const QString& kz) {
  adl.ClearBuffer();
  adl.SetIndexNumber(0);
  adl.SetFieldValue(QStringLiteral("Konto"), konto.trimmed());
  adl.SetFieldValue(QStringLiteral("KZ"), kz);
  // The smallest 32-bit integer, so that the first index of this kind, even a negative one, lies
  // at or after the search key.
  adl.SetFieldValue(QStringLiteral("Index"), QStringLiteral("-2147483648"));
  int status = adl.GetGreaterOrEqual();
  if (status != 0) return status;
  // Greater-or-equal also succeeds on the next account or kind when this one has no record. That
  // hit is reported as not found, so a caller cannot copy a stranger's address.
  if (adl.FieldText(adl.FieldNumber(QStringLiteral("Konto"))).compare(konto.trimmed(), Qt::CaseInsensitive) != 0 ||
      adl.FieldText(adl.FieldNumber(QStringLiteral("KZ"))).compare(kz, Qt::CaseInsensitive) != 0)
    return kKeyNotFound;
  return 0;
}

}  // namespace

int TProjectHeadStore::WriteOwnTerms(TVAccess& zbd, const QString& projNr, const QString& konto,
                                     const TProjectHeadLogic::TPayment& payment) {
  zbd.ClearBuffer();
  zbd.SetIndexNumber(0);
  zbd.SetFieldValue(QStringLiteral("KommNr"), projNr.trimmed());
  zbd.SetFieldValue(QStringLiteral("TRNummer"), QStringLiteral("0"));
  const int found = zbd.GetEqual();
  if (found != 0 && found != kKeyNotFound && found != kEndOfFile) return found;
  // An existing row stays in the buffer, so the fields not set below keep their values through
  // Update. Without a row the buffer is emptied and the key set again, so nothing left over from
  // the look-up gets into the new record.
  if (found != 0) {
    zbd.ClearBuffer();
    zbd.SetFieldValue(QStringLiteral("KommNr"), projNr.trimmed());
    zbd.SetFieldValue(QStringLiteral("TRNummer"), QStringLiteral("0"));
  }
  zbd.SetFieldValue(QStringLiteral("Konto"), konto.trimmed());
  zbd.SetFieldValue(QStringLiteral("SkontoProz"), Number(payment.SkontoProz));
  zbd.SetFieldValue(QStringLiteral("SkontoTage"), QString::number(payment.SkontoTage));
  zbd.SetFieldValue(QStringLiteral("FaelligTage"), QString::number(payment.FaelligTage));
  return found == 0 ? zbd.Update() : zbd.Insert();
}

int TProjectHeadStore::CopyProjectAddress(TVAccess& adl, const QString& customer, const QString& projNr,
                                          int index, bool* copied) {
  if (copied) *copied = false;
  int status = SeekFirstOfKind(adl, customer, QStringLiteral("A"));
  if (status == kKeyNotFound || status == kEndOfFile) return 0;
  if (status != 0) return status;
  // Takes a copy of the bytes, because the look-up of the old project address uses the same view
  // and overwrites its buffer.
  const QByteArray record(reinterpret_cast<const char*>(adl.Buffer()), adl.RecordLength());

  status = TLongTextStore::BeginTransaction();
  if (status != 0) return status;
  // The old address of the project goes in the same transaction as the new one comes.
  status = SeekAddress(adl, projNr, QStringLiteral("P"), index);
  // After a successful seek the old address is the current record and is deleted; no old address
  // is fine and continues as status 0. Any other status skips the insert and leads to the abort
  // below.
  if (status == 0) status = adl.Delete();
  else if (status == kKeyNotFound || status == kEndOfFile) status = 0;
  if (status == 0) {
    // The whole customer record is the starting point, and only the three key fields are changed
    // to make it the project's. They must be set after the copy, which would otherwise put the
    // customer's key back.
    adl.CopyToBuffer(record.constData(), int(record.size()), 0);
    adl.SetFieldValue(QStringLiteral("Konto"), projNr.trimmed());
    adl.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    adl.SetFieldValue(QStringLiteral("Index"), QString::number(index));
    status = adl.Insert();
  }
  if (status != 0) {
    TLongTextStore::AbortTransaction();
    return status;
  }
  status = TLongTextStore::EndTransaction();
  // Reported only after the commit succeeded; a failed EndTransaction returns its status with
  // `copied` still false.
  if (status == 0 && copied) *copied = true;
  return status;
}

// False can mean "none" or "look-up failed"; only `status` tells them apart, being 0 when there is
// simply no address.
bool TProjectHeadStore::HasProjectAddress(TVAccess& adl, const QString& projNr, int index, int* status) {
  const int s = SeekAddress(adl, projNr, QStringLiteral("P"), index);
  if (status) *status = (s == kKeyNotFound || s == kEndOfFile) ? 0 : s;
  return s == 0;
}

int TProjectHeadStore::InsertTermRow(TVAccess& zbd, const QString& projectKey, const QString& konto,
                                     int* trNummer) {
  zbd.ClearBuffer();
  zbd.SetIndexNumber(0);
  zbd.SetFieldValue(QStringLiteral("KommNr"), projectKey.trimmed());
  // Searching downward from 41 lands on the project's highest row up to that number: with rows 0,
  // 1 and 2 it finds 2, and the new row becomes 3.
  zbd.SetFieldValue(QStringLiteral("TRNummer"), QStringLiteral("41"));
  const int status = zbd.GetLessOrEqual();
  // The found fields are read only after a successful look-up, since the buffer holds no valid row
  // otherwise.
  const auto next = TProjectHeadLogic::NextTermNumber(
      status, projectKey, status == 0 ? zbd.FieldText(zbd.FieldNumber(QStringLiteral("KommNr"))) : QString(),
      status == 0 ? zbd.FieldValue(QStringLiteral("TRNummer")).trimmed().toInt() : 0);
  // No number means the look-up failed with something other than not found, so this status is
  // never 0 and the caller cannot take it for a stored row.
  if (!next) return status;
  zbd.ClearBuffer();
  zbd.SetFieldValue(QStringLiteral("KommNr"), projectKey.trimmed());
  zbd.SetFieldValue(QStringLiteral("TRNummer"), QString::number(*next));
  zbd.SetFieldValue(QStringLiteral("Konto"), konto.trimmed());
  const int inserted = zbd.Insert();
  if (inserted == 0 && trNummer) *trNummer = *next;
  return inserted;
}

// An empty or taken number gives false with status 0, an engine failure false with its code, so a
// caller can choose the right message.
bool TProjectHeadStore::ReserveProjectNumber(TVAccess& heads, const QString& number, int* status) {
  if (status) *status = 0;
  const QString trimmed = number.trimmed();
  if (trimmed.isEmpty()) return false;
  heads.ClearBuffer();
  heads.SetIndexNumber(6);
  heads.SetFieldValue(QStringLiteral("KEY"), ProjectKey(trimmed));
  const int found = heads.GetEqual();
  if (found == 0) return false;
  if (found != kKeyNotFound && found != kEndOfFile) {
    if (status) *status = found;
    return false;
  }
  try {
    // The marker goes by the trimmed number, not by the ProjectKey form used for the look-up.
    // ReleaseProjectNumber trims the same way; a difference between the two would leave the marker
    // standing.
    return ZRFunctions::AcquireLockFile(trimmed);
  } catch (...) {
    // A marker that cannot be made leaves the number unreserved: taken, as far as we can tell.
    return false;
  }
}

void TProjectHeadStore::ReleaseProjectNumber(const QString& number) {
  ZRFunctions::ReleaseLockFile(number.trimmed());
}

QString TProjectHeadStore::FreeCustomerNumber(TVAccess& customers, qint64 von, qint64 bis,
                                              const std::function<void(qint64)>& progress, int* status) {
  if (status) *status = 0;
  int failure = 0;
  customers.ClearBuffer();
  customers.SetIndexNumber(0);
  customers.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  customers.SetFieldValue(QStringLiteral("Konto"), QString::number(bis));
  // New customers are stored with Extension 0, so the higher value here lets the customer numbered
  // `bis` itself count as a hit.
  customers.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("127"));
  std::optional<qint64> highest;
  const int s = customers.GetLessOrEqual();
  if (s == 0) {
    bool ok = false;
    const qint64 n = customers.FieldValue(QStringLiteral("Konto")).trimmed().toLongLong(&ok);
    // The look-up may land on a record of another kind; then `highest` stays empty and the search
    // begins at `von`.
    if (ok && customers.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("D")) highest = n;
  } else if (s != kKeyNotFound && s != kEndOfFile) {
    if (status) *status = s;
    return QStringLiteral("-1");
  }
  auto taken = [&](qint64 n) {
    // Once a look-up has failed, each further number counts as taken without asking the engine.
    // The scan then runs out with "-1", and the stored failure is reported at the end instead of a
    // number that was never checked.
    if (failure) return true;
    customers.ClearBuffer();
    customers.SetIndexNumber(0);
    customers.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    customers.SetFieldValue(QStringLiteral("Konto"), QString::number(n));
    customers.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    const int g = customers.GetEqual();
    if (g == 0) return true;
    if (g != kKeyNotFound && g != kEndOfFile) failure = g;
    return failure != 0;
  };
  // The highest number + 1 may itself be taken when numbers are kept as text of unequal length.
  QString result = TProjectHeadLogic::FreeCustomerNumber(highest, von, bis, taken, progress);
  // Passing `bis` as the highest number forces the scan: with 10000 to 69999 the candidate becomes
  // 70000, past the end, so the gaps are tried from 10000 up.
  if (result != QLatin1String("-1") && taken(result.toLongLong()))
    result = TProjectHeadLogic::FreeCustomerNumber(bis, von, bis, taken, progress);
  if (failure) {
    if (status) *status = failure;
    return QStringLiteral("-1");
  }
  return result;
}

// `number` is both input and output: the first insert uses it as given, and `von` and `bis` matter
// only when it turns out to be taken.
int TProjectHeadStore::InsertNewCustomer(TVAccess& customers, QString& number, const TNewCustomer& f,
                                         qint64 von, qint64 bis) {
  constexpr int kDuplicateKey = 5;
  int status = 0;
  for (int attempt = 0; attempt <= 10; ++attempt) {
    // The record is built afresh in each round, because the search for the next number clears and
    // reuses the same buffer.
    customers.ClearBuffer();
    customers.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    customers.SetFieldValue(QStringLiteral("Konto"), number.trimmed());
    customers.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    customers.SetFieldValue(QStringLiteral("Key"), f.Key);
    customers.SetFieldValue(QStringLiteral("Anlage"), QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
    customers.SetFieldValue(QStringLiteral("Anrede"), f.Anrede);
    customers.SetFieldValue(QStringLiteral("Bezeichn"), f.Bezeichn);
    customers.SetFieldValue(QStringLiteral("Branche"), f.Branche);
    customers.SetFieldValue(QStringLiteral("Postfach"), f.Postfach);
    customers.SetFieldValue(QStringLiteral("Strasse"), f.Strasse);
    customers.SetFieldValue(QStringLiteral("Ort"), f.Ort);
    for (const char* z : {"Rabatt1", "Rabatt2", "Rabatt3", "Rec_Kopie"})
      customers.SetFieldValue(QString::fromLatin1(z), QStringLiteral("0"));
    customers.SetFieldValue(QStringLiteral("Mwst"), QStringLiteral("1"));
    status = customers.Insert();
    // Only a duplicate key is worth another round. Attempts 0 to 10 allow eleven inserts with ten
    // changes of number between them; the last duplicate ends the loop and is returned as 5.
    if (status != kDuplicateKey || attempt == 10) break;
    // Taken meanwhile by another workstation: the next free one.
    int s = 0;
    const QString next = FreeCustomerNumber(customers, von, bis, {}, &s);
    if (s != 0) return s;
    // The range is full: the loop ends with the duplicate status still set, and `number` keeps the
    // last one tried rather than "-1".
    if (next == QLatin1String("-1")) break;
    number = next;
  }
  return status;
}
