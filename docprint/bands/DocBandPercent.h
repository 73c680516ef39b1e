#pragma once
// The base of a percentage position: the walk over the document's chain from the range's start
// position to its end position, adding up each position's contribution at the printed level
// (its price, or one cost type's net cost × factor), nested percentage positions with their own
// percentage of their own range.
//
// Guarantees:
// - Percentage positions are told apart by lot, title and position number together (the key
//   LosNr + TitelNr + PosNr as stored), so two titles' positions of one number never stand for
//   each other.
// - A nested percentage position whose base is being computed further up (a real cycle) counts
//   0 and is reported once per run; the computations in progress are the guard, each removed
//   when it returns, so a range that merely meets an unprinted nested position twice is no cycle.
// - The walk ends at an element met before in the same walk (a chain that points back): the
//   chain guard reports it, the walk returns what it covered.
// - A missing start or end gives its message per percentage position; printing goes on.
// Caveats: moves Position (the positions view) onto the elements it walks; the caller reads its
// own position again. With a kept chain (TPercentChain) the run prints from the chain as the run
// read it: each element as it was when first read in the run.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TVAccess;

namespace docband {

// The run state of the percentage positions (the band engine's, emptied at report start).
struct TPercentageState {
  QHash<QString, double>& Bases;  // key -> base of the percentage positions printed so far
  QStringList& Guard;             // keys whose base is being computed
  bool& CrossReferenceReported;
};

// The key of the position in Position's buffer: LosNr + TitelNr + PosNr as stored.
QString PercentageKey(const TVAccess& position);

// The range of a percentage position as stored in it.
struct TPercentRange {
  QString VpLosNr, BpLosNr, VpTitelNr, BpTitelNr, VpPosNr, BpPosNr;
  QString PosNr;      // its own number (the messages show it trimmed)
  QString Key;        // its key (PercentageKey)
  QString BaseKind;   // VON_BIS_ART, "@" when empty
  // From Position's buffer (a percentage position).
  static TPercentRange FromRecord(const TVAccess& position);
};

// The chain as the walks of one run read it (kept so that each percentage position does not
// read the document again): made empty at the start of a run, then grown as far as a walk
// needs it. The run's own walk offers each element it reads in chain order (Offer), so that the
// walks read only what the run has not read yet.
struct TPercentChain {
  TPercentChain();
  void Clear();
  // The element in Position's buffer, just read at its record position by the run's walk: taken
  // when it is the next element of the chain from firstPosition (head ERSTEPOS), else ignored.
  void Offer(const TVAccess& position, int32_t firstPosition);
  std::shared_ptr<void> Elements;
};

struct TPercentEnv {
  TVAccess* Position = nullptr;  // the positions view (DBPOS)
  int32_t FirstPosition = 0;     // head ERSTEPOS
  int PartNumber = 0;
  int Level = 1;                 // printed price level 1..3
  QString DocType;
  bool Cumulative = false;
  bool SupplementsOnly = false;  // "nur Nachträge"
  bool Euro = false;             // "Ausgabe Euro"
  double EuroRate = 1;
  // The current position's quantity of part n (the print services' PartQuantity).
  std::function<double(int n)> PartQuantity;
  std::function<void(const QString&)> Message;
  // Called for every element the walk reaches; false when the walk must end there (the
  // element was met before in this walk). Null: the walk keeps its own set and ends silently.
  std::function<bool(QSet<int32_t>& met, int32_t position)> ChainGuard;
  // The run's chain, kept between the walks; null: every walk reads the chain itself.
  TPercentChain* Chain = nullptr;
};

// The rounded base of the percentage position Range (see the header's guarantees).
double PercentageBase(const TPercentEnv& env, TPercentageState& state, const TPercentRange& range);

// The three messages, without the position number that follows each.
QString PercentCrossReferenceMessage();
QString PercentStartMissingMessage();
QString PercentEndMissingMessage();

}  // namespace docband
