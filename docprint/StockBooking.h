#pragma once
// The material of a booked invoice or credit note taken out of stock ("Material verbuchen"):
// per material entry of the run's collection the material's stock and turnover, the stock row of
// the chosen store, for a "Rechnung" with the company's DirectMatNKalk a movement record for the
// post-calculation (KZ_BEL_1.DAT), and one booking mark of the document (KZ_DBL_1.DAT).
//
// Guarantees:
// - Material and stock rows are changed from the values read under a lock inside the booking's
//   transaction: two workstations booking the same material both count.
// - A stock row whose LAGERMENGE is 0 keeps its stock in VERBESTAND; it is shown so first
//   (ApplyStockDisplayRule), as the stock window books it.
// - The mark (project, number, part) makes a reprint ask "Das Material von Beleg ... wurde schon
//   am ... vom Lager gebucht.\rNochmal buchen?" before the stock is booked again (No books none).
// - Material that is no longer there is named after the booking: "Nicht gefundenes Material wurde
//   nicht vom Lager gebucht: <Nummern>".
// - At most 1000 entries; the walk ends at the first entry without an account.
// Caveats: the plan only reads.

#include <QString>

#include "Bookings.h"

namespace StockBooking {

constexpr int kMaxEntries = 1000;

// The store number chosen (the first 10 characters of the item, trimmed); empty for the first item.
QString ChosenStore(const TBookingRequest& request);
// The movement record's PosBez: text1, a blank, text2, at most 80 characters.
QString PositionText(const StatEntry& entry);

void Plan(TBookingFiles& files, const TBookingRequest& request, TBookingPlan& plan);

}  // namespace StockBooking
