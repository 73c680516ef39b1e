#pragma once
// The price alignment of a whole document with the master data ("Abgleich"): every position of
// the chain is brought up to date from the master files (or its bill of materials) and priced
// again on the three levels, then written. It runs without a display; the page editor wraps it
// with its progress bar and the layout entries.
//
// Guarantees:
// - Each position is written whole or not at all (its bill-of-materials lines and the position
//   record): a failed write undoes that position only, is noted (status 84: "wird an einem
//   anderen Arbeitsplatz bearbeitet") and the walk goes on with the next position.
// - Positions are committed in groups (at most kGroupPositions, or what kGroupMs of work
//   aligned): a commit per position would cost a sync of the files' logs each, which on an
//   office PC's disk makes a long document's alignment take many seconds; a commit over the
//   position and line files syncs once, whatever the group's size, so the groups are as large
//   as the time another workstation may wait for their records allows. A crash between two
//   commits is harmless: every position stands either aligned or as before, and running the
//   alignment again finishes it. A failed write in a group aborts the group: the positions
//   written before the failing one are written again in one transaction, the failing one alone,
//   so that only it stays undone (where one of the others fails now as well, each goes alone).
//   Records written stay locked for another workstation until their group's commit.
// - The walk ends at NAECHST 0, at a position that links to itself, at a failed read and at a
//   position met before; the last one is a broken chain and noted "Die Positionskette ist
//   fehlerhaft.".
// - The engine's own notes (missing master records) are kept in Notes beside the failures, each
//   line once.

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class TPos_Kalk;
class TVAccess;

struct TPriceAlignmentTables {
  TVAccess* Head = nullptr;      // positioned on the document's head
  TVAccess* Position = nullptr;  // a view of KZ_LTP_1.DAT
  TVAccess *Material = nullptr, *Service = nullptr, *Device = nullptr, *ExternalWork = nullptr,
           *WageType = nullptr, *BillOfMaterials = nullptr;
};

class TPriceAlignment {
 public:
  TPriceAlignment(TPos_Kalk& engine, const TPriceAlignmentTables& tables, int lockBias);

  // OnStep: after each element read (progress). It may run inside a group's open transaction,
  // so it must neither write nor let pending events run (another window's write would join the
  // group and could be undone with it).
  // OnAligned: after each position committed (the position view holds the written record for
  // the call; the walk's own record is back afterwards).
  // OnPause: after an element's step while no group waits for its commit (so after every
  // commit and every element outside a group), outside any transaction: where pending events
  // run.
  std::function<void()> OnStep;
  std::function<void(TVAccess& position)> OnAligned;
  std::function<void()> OnPause;

  static constexpr int kGroupPositions = 500;
  static constexpr int kGroupMs = 100;

  // Walks the chain from the head's ERSTEPOS; the number of positions written.
  int Run();

  QStringList Notes;
  int Aligned = 0, Failed = 0;
  bool ChainBroken = false;

  static QString BrokenChainText();

 private:
  // The first element: by record position, or, when that position is invalid (43), by project
  // and SELBST with the lock.
  int ReadFirst(int32_t erstePos);
  // The position's three levels from the master files and its bill of materials; 0 or the
  // status of the write that failed.
  int RefreshLevels(const QString& kommNr, const QString& losNr, const QString& titelNr, const QString& posNr);
  // One position in its own transaction (the position view on its record).
  bool AlignPosition(const QString& kommNr, const QString& losNr, const QString& titelNr, const QString& posNr);
  // One position in the open group (opened when none is); after a failed write the group is
  // aborted and written again position by position.
  void AlignInGroup(const QString& kommNr, const QString& losNr, const QString& titelNr, const QString& posNr);
  // Commits the open group and reports its positions; a failed commit writes them again one by
  // one. The view's record is the same afterwards.
  void CommitGroup();
  struct TPending {
    int32_t At = 0;
    QString KommNr, LosNr, TitelNr, PosNr;
    std::vector<uint8_t> Record;
  };
  // Each position of the lost group again in its own transaction, the notes made meanwhile
  // dropped (they come again).
  void RedoAlone(std::vector<TPending>& lost);
  // The positions of an aborted group that wrote well before its failing one, again in one
  // transaction; where one of them fails now, each goes alone (RedoAlone).
  void RedoGrouped(std::vector<TPending>& lost);
  void ReportAligned(TVAccess& p, const std::vector<uint8_t>& record, int32_t at);

  TPos_Kalk& FEngine;
  TPriceAlignmentTables FT;
  int FLockBias;
  bool FGroupOpen = false;
  qsizetype FGroupNotes = 0;
  std::chrono::steady_clock::time_point FGroupStart;
  std::vector<TPending> FPending;
};
