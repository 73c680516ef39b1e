#pragma once
// Which journal entries a list shows and in which order, as the journal window hands them over:
// the sort order (0 customer number, 1 NrKey, 2 date, 3 Drucknummer; each the key of that
// number), the ranges of customer number, document number and print date, and the cost-centre
// filter.
//
// Guarantees:
// - Every bound is a value compared as a value: the texts of customer and document number and
//   the print date's decimal text are compared ordinally with the entry's (trimmed), each bound
//   only when given; a date bound "0" (or empty) is open. Nothing in a bound changes how the
//   comparison works.
// - The cost-centre filter holds when ";" + the entry's cost centre ("" for 0) + ";" occurs in
//   ";" + the typed text + ";"; "10;20" takes cost centres 10 and 20, and no entry without a
//   cost centre.
// - The walk starts at the lower bound of the sort order's own range when that is given, else at
//   the first entry of the key; the bounds are applied to each entry all the same.

#include <QString>

#include "JournalLayout.h"

class TVAccess;

struct TJournalSelection {
  int SortOrder = 0;
  QString CustomerFrom, CustomerTo;
  QString NumberFrom, NumberTo;
  QString DateFrom, DateTo;  // packed dates as decimal texts; "0" or empty = open
  // The cost-centre filter as stored: ";" + the typed text + ";", empty when nothing was typed.
  QString CostCentreFilter;

  void SetCostCentreFilter(const QString& typed);
  // Any of the six bounds given.
  bool AnyRange() const;
  // The entry lies in every given range and passes the cost-centre filter.
  bool Passes(const TJournalRecord& entry) const;
  // Sets the journal's key number to the sort order, its key buffer to the start and reads the
  // first entry at or after it; the engine's status.
  int PositionStart(TVAccess& journal) const;
};
