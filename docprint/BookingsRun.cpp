// The bookings hooked into the document totals of a print run: kept apart from Bookings.cpp so
// that the print dialog's library does not need the totals' one.
#include "Bookings.h"
#include "DocPrintRun.h"
#include "DocTotals.h"

TBookingTotals BookingTotalsOf(const TDocTotals& t) {
  TBookingTotals b;
  b.PaidNet16 = t.PaidNet16;
  b.VatAmount = t.VatAmount;
  b.VatRate = t.VatRate;
  b.VatRefund = t.VatRefund;
  b.VatSupplement = t.VatSupplement;
  b.SupplementEntrySeen = t.SupplementEntrySeen;
  b.RefundEntrySeen = t.RefundEntrySeen;
  b.GrossAfterPayments = t.GrossAfterPayments;
  return b;
}

void RegisterDocBookings() {
  DocTotalsHooks().RunBookings = [](TTotalsContext& context) {
    TDocPrintRun* run = context.PrintRun();
    if (!run) return;
    const TDocTotals& totals = context.Totals();
    RunBookingsOf(*run).Run(*run, BookingTotalsOf(totals), totals.TotalsIncomplete);
  };
}
