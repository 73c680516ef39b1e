#pragma once
// The revenue split of one journal entry: the positions of its document summed per revenue
// account, article, VAT key and part invoice, from the document head (file 17, key 6), its
// position chain (file 20), the positions' material lines (file 22) and the articles (file 6).
//
// An entry of part invoice n (TRechNr) takes the positions' quantities of that part (MENGE<n+1>),
// an invoice of the whole document (0) MENGE01. Only positions (KZ "P") of print status 0, 2, 4,
// 5 or 6 count: an article position ("M")
// with the position's quantity, a service or set ("S", "X") with each of its material lines;
// other kinds are left out (the remainder line books them). The chain is walked from the head's
// first position along its next positions and ends at 0, at a position that cannot be read, or
// at one seen before (a damaged chain never loops).
//
// Caveats: the files are opened through FormControll the first time a split is computed and
// stay open for the object's life. GUI thread.

#include <QString>

#include <memory>

#include "BookingExport.h"
#include "JournalLayout.h"

class TVAccess;

class TRevenueSplit {
 public:
  TRevenueSplit();
  ~TRevenueSplit();
  TRevenueSplit(const TRevenueSplit&) = delete;
  TRevenueSplit& operator=(const TRevenueSplit&) = delete;

  // The entry's split into Table (cleared first). False when its head is not found (the table
  // stays empty and the entry is booked as a single line) or a file cannot be opened.
  bool Compute(const TJournalRecord& entry, const TBookingCompany& company, TRevenueSplitTable& table);

  // The head of the project key on the head control: true when found (the control stands on it).
  static bool FindHead(TVAccess& heads, const QString& projectKey);

 private:
  bool OpenFiles();
  std::unique_ptr<TVAccess> FHeads, FPositions, FLines, FArticles;
};
