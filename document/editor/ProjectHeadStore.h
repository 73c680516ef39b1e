#pragma once
// The records a new project head and the project explorer write besides the head itself: the
// project's payment terms (KZ_ZBD_1.DAT) and its extended project address (KZ_ADL_1.DAT, kind
// "P"), taken over from the customer.
//
// Guarantees:
// - Every engine status is checked and returned; 0 means the record is written.
// - Replacing a project address is one engine transaction: the old address goes only when the
//   new one is stored, so a failed insert leaves the project with the address it had.
// - A new payment-terms row never gets number 0 (the project's own terms) from a failed look-up:
//   the look-up's status is returned and nothing is inserted.

#include <QString>

#include <functional>

#include "ProjectHeadLogic.h"

class TVAccess;

class TProjectHeadStore {
 public:
  // The project's own terms (`TRNummer` 0): updated when the row exists, else inserted.
  static int WriteOwnTerms(TVAccess& zbd, const QString& projNr, const QString& konto,
                           const TProjectHeadLogic::TPayment& payment);

  // The customer's extended address (kind "A", `Konto` = customer) copied as the project address
  // (kind "P", `Konto` = project number, `Index` = the accounting client), replacing the old one.
  // A customer without one leaves everything as it is; `copied` tells which happened.
  static int CopyProjectAddress(TVAccess& adl, const QString& customer, const QString& projNr,
                                int index, bool* copied = nullptr);
  // Whether the project has an extended address (kind "P"), status in `status`.
  static bool HasProjectAddress(TVAccess& adl, const QString& projNr, int index, int* status = nullptr);

  // Whether a new project may take this number: no head has it (key 6, `KEY`) and this
  // workstation got its marker (another workstation creating that project holds it). The marker
  // stays until ReleaseProjectNumber, so a number handed over to the editor stays taken until the
  // editor has stored the head. `status` gets an engine failure of the look-up (then false).
  static bool ReserveProjectNumber(TVAccess& heads, const QString& number, int* status = nullptr);
  static void ReleaseProjectNumber(const QString& number);

  // The free customer number of standard mode over the customers (kind "D"): the highest at or
  // below `bis` + 1, else the first gap from `von`; "-1" when the range is full. `status` gets an
  // engine failure (then "-1").
  static QString FreeCustomerNumber(TVAccess& customers, qint64 von, qint64 bis,
                                    const std::function<void(qint64)>& progress = {},
                                    int* status = nullptr);
  // A new customer typed into the new-project window: kind "D", the six address lines, search
  // term, today as creation date, no discounts, VAT code 1. A number taken meanwhile by another
  // workstation (5) moves on to the next free number, at most 10 times; `number` gets the
  // number stored. Any other failure stores nothing and is returned.
  struct TNewCustomer {
    QString Key, Anrede, Bezeichn, Branche, Postfach, Strasse, Ort;
  };
  static int InsertNewCustomer(TVAccess& customers, QString& number, const TNewCustomer& fields,
                               qint64 von, qint64 bis);

  // A new row of the payment-terms grid: numbered after the project's last row at or below 41
  // (1 for a project without rows), with the project key and customer. `trNummer` gets its number.
  static int InsertTermRow(TVAccess& zbd, const QString& projectKey, const QString& konto,
                           int* trNummer = nullptr);
};
