#pragma once
// The walks of the document chain that the total bands make: the order value of a document
// (the grand total's down-payment dialog) and the sum of a subtotal (its range, or everything
// before it). Headless: they read through a chain view of the caller (any view of
// KZ_LTP_1.DAT), which should be the caller's own, since the walks move its position and
// buffer and change its key number (left at key 0).
//
// Guarantees: every walk ends, also on a broken or looped chain (TChainWalker); a failed read
// ends a walk with the sum so far. Amounts are read unrounded unless said otherwise.

#include <QString>

#include <cstdint>

class TVAccess;

namespace SumWalks {

// Lot, title and position number of one end of a subtotal's range, as stored (vp_/bp_ fields).
struct TRangeNumbers {
  QString LosNr, TitelNr, PosNr;
  bool IsEmpty() const { return LosNr.trimmed().isEmpty() && TitelNr.trimmed().isEmpty() && PosNr.trimmed().isEmpty(); }
  // Lot, title and position justified as the chain key stores them, as one text: numbers
  // compare as one key, in document order of the numbering.
  QString Key() const;
};

// Whether the record in the view's buffer counts in the order value: kind letter "P", no
// subtotal, a priced print status (0, 2, 4, 5, 6) and no supplement.
bool CountsInOrderValue(const TVAccess& view);
// Whether it counts in a subtotal (the same rule).
bool CountsInSubtotal(const TVAccess& view);

// The order value: Round2 of GESAMT summed over the counting records of the chain from start.
double OrderValue(TVAccess& view, int32_t start);

// Status of a subtotal walk that was told to stop.
constexpr int kWalkStopped = 99;

struct TSubtotalWalk {
  double Sum = 0;
  bool RangeStart = false;  // the walk started at the stored range start
  int32_t EndPos = 0;       // where the walk was to stop
  int Status = 0;           // the last engine status of the walk, kWalkStopped when it was told to stop
  int Count = 0;            // records added
};

// The subtotal of the subtotal record at ownPos (0 while it is not inserted).
// With a range start (one of `from` not empty and its record found by key 0 with kind "P"):
// from that record along the chain until the subtotal itself or the first record past `to`
// (lot, title and position compared as one key; an empty `to` runs to the subtotal).
// Without one: from erstePos to endPos (included) or the subtotal; endPos 0 sums nothing.
TSubtotalWalk SumRange(TVAccess& view, const QString& projectKey, const TRangeNumbers& from,
                       const TRangeNumbers& to, int32_t ownPos, int32_t erstePos, int32_t endPos);

}  // namespace SumWalks
