#pragma once
// A run of the position import that reads article lines into the bills of materials of the
// document's positions (call types 1 start, 2 one line, 3 end). The run keeps one position's
// bill of materials in memory while its lines arrive; when the position number changes or the
// run ends, it saves the list, adds the list's sums to the position's prices and updates the
// position, all in one engine transaction.
//
// Guarantees:
// - A position's list is loaded once however many lines name it, and saved and priced once.
// - A failing save or position update leaves both as they were (the transaction is undone),
//   shows "Die Position >…< konnte nicht gespeichert werden." with the status, and the run
//   goes on with the next position.
// - A list holds 199 lines: further lines are not taken, and "Die Stückliste ist voll (199
//   Zeilen)." is shown once per position.
// - A position number still over 10 characters without "." counts as not found.
// - The walk for the document's numbering stops at a record position met before.
// It needs no window: the editor hands it its controls, tests and the benchmark drive it alone.

#include <QChar>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "KalkStueckliste.h"

class TPos_Kalk;
class TVAccess;
struct TPosImpCall;

struct TBomImportLine {
  QString PosNumber;
  QChar Kind;
  QString Konto, EM, Text1, Text2;
  double Quantity = 0, NetPrice = 0, SalesPrice = 0, Time = 0;
  int32_t RecPos = 0;
};

class TBomImportRun {
 public:
  // The head (on the document's head record), an own control on the positions, one on the
  // bill-of-materials lines, one on the materials (may be null: no catalogue values); the
  // project key and the document's price level.
  TBomImportRun(TVAccess* head, TVAccess* positions, TVAccess* billOfMaterials, TVAccess* material,
                const QString& projectKey, int level);
  ~TBomImportRun();

  // Call type 1. Kind "I": the list of the position at insertedPosition (the last inserted
  // one); any other kind: a run over the document's positions.
  void Start(QChar kind, int32_t insertedPosition);
  // Call type 2; the flags go to call (may be null).
  void Line(const TBomImportLine& line, TPosImpCall* call);
  // Call type 3. For kind "I", afterPosition receives the updated position before the update.
  void End(const std::function<void(TVAccess& position)>& afterPosition = {});

  bool Pending() const { return FPending; }
  bool Dotted() const { return FDotted; }
  TKalkStueckliste& List() { return FStk; }
  // Counts for tests and the benchmark.
  int Loads = 0, Saves = 0, Adjustments = 0;

  // The adjustment of one level of the position buffer by the list's sums ('+' or '-').
  void ApplyBomSums(int level, QChar operation);

 private:
  bool FindPosition(const QString& search);
  void Flush();
  void AppendLine(const TBomImportLine& line);
  bool DottedNumbering();
  // The numbers of the fields the adjustment reads and writes, per layout of the head and the
  // position table (BomImportRun.cpp).
  struct TSumFields;
  static const TSumFields& SumFields(const TVAccess& table, std::shared_ptr<const TSumFields>& numbers);
  std::shared_ptr<const TSumFields> FHeadSums, FPositionSums;

  TVAccess *FHead, *FPositions, *FBom, *FMaterial;
  QString FProject;
  int FLevel;
  TKalkStueckliste FStk;
  std::unique_ptr<TPos_Kalk> FKalk;
  QChar FKind;
  bool FPending = false, FDotted = false, FYesToAll = false, FFullReported = false, FTakesLines = true;
  QString FLastNumber;
  double FPositionQuantity = 0;
  int32_t FPositionRecord = 0;
};
