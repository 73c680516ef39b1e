#pragma once
// The part-payment entries of a booked invoice: one entry of kind "Z" per part number of the
// project in the chain file (view ZAHL_Table), and beside it the entry of a VAT supplement or
// refund of a rate change. Later part invoices, the final invoice and the payment statement read
// them as the amounts already invoiced.
//
// Guarantees:
// - Only "Rechnung", "SchlussRech", "TeilRechnung" and "AbschlRech" with a part number above 0
//   write entries.
// - An entry counts as this part's only with this project's number, kind "Z" and this part
//   number; another project's part never does.
// - An existing entry is overwritten only after every question was answered Yes; after a No the
//   part's entries (the main one and its VAT entry) all stay as they are.
// - The VAT supplement and the refund entry are updated where they exist and inserted where not.
// Caveats: the plan only reads; its writes go into the booking's transaction.

#include <QString>

#include "Bookings.h"

// The amounts of the main entry (the base, the mode of the net before 1 April 2004).
struct TPartPaymentAmounts {
  bool Written = false;   // false in an unknown mode: no amount field is written
  QString MwStPro;        // the rate text
  double TeilBetrag = 0;
  double MwstBetrag = 0;
  double Sicherheit = 0;
  double VatSupplement = 0;  // what the journal then reads as the supplement
};

namespace PartPayments {

bool WritesEntries(const QString& docType, int32_t partNumber);
// "A", "T", "S", "R" of the invoice types.
QString RArt(const QString& docType);
// The entry's amounts; the request's VatSupplement is the totals' value.
TPartPaymentAmounts Amounts(const TBookingRequest& request);
// Plans the entries; the supplement the journal reads goes into VatSupplement.
void Plan(TVAccess& zahl, const TBookingRequest& request, TBookingPlan& plan, double& vatSupplement);

}  // namespace PartPayments
