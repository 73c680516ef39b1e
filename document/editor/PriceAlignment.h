#pragma once
// The price alignment of a whole document with the master data ("Abgleich"): every position of
// the chain is brought up to date from the master files (or its bill of materials) and priced
// again on the three levels, then written. It runs without a display; the page editor wraps it
// with its progress bar and the layout entries.
//
// Guarantees:
// - Each position is one engine transaction (its bill-of-materials lines and the position
//   record): a failed write undoes that position only, is noted (status 84: "wird an einem
//   anderen Arbeitsplatz bearbeitet") and the walk goes on with the next position.
// - The walk ends at NAECHST 0, at a position that links to itself, at a failed read and at a
//   position met before; the last one is a broken chain and noted "Die Positionskette ist
//   fehlerhaft.".
// - The engine's own notes (missing master records) are kept in Notes beside the failures, each
//   line once.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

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

  // Called after each element read (progress, pending messages) and after each position
  // written (the position view still holds the written record).
  std::function<void()> OnStep;
  std::function<void(TVAccess& position)> OnAligned;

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
  bool AlignPosition(const QString& kommNr, const QString& losNr, const QString& titelNr, const QString& posNr);

  TPos_Kalk& FEngine;
  TPriceAlignmentTables FT;
  int FLockBias;
};
