#pragma once
// Copies of lots, titles, positions and text positions of any project inserted after an
// element of the open document, headless: the copy list of the project search ("L;1234",
// "P;1240", ...) in its order, numbered to fit the place (PositionNumbering), priced by the copy
// options, with their sub-records, linked into the chain; the positions that followed the
// insertion point are set aside meanwhile and renumbered after the copies. "p" and "s" take the
// bill of materials and calculation of one source position over into the insertion point.
//
// Each element is written whole or not at all: its insert, its sub-records and the two links.
// A failing write undoes that element, shows "Fehler bei Projektkopie." with its status and
// ends the loop; the elements copied before stay, and a run set aside is still put back.
// Consecutive copies are committed in groups (at most kGroupElements, or what kGroupMs of work
// copied): a commit per element would sync the files' logs for each, many seconds for a long
// copy on an office PC's disk. A crash between two commits leaves the document as a copy that
// ended there (every element linked into the chain or not written). A failing write aborts its
// group, whose elements are then copied again one transaction each, so that only the failing
// one is undone. Messages and progress of a group wait for its commit (no dialog runs inside
// its transaction); lots and titles, which may put a set-aside run back, are copied alone.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TVAccess;
class TZRPositionContr;
class TPos_Kalk;
namespace PositionNumbering {
struct TNumberCheck;
struct TRunResult;
}  // namespace PositionNumbering

struct TCopyOptions {
  bool WithMeasurement = true;   // "Aufmaßdaten übernehmen"
  bool TargetWage = false;       // "Stundenlohn des Zielprojektes verwenden"
  int FactorMode = 1;            // 0 target, 1 source, 2 keep the unit price
  bool NewFixedPrice = false;    // "Neuen Festpreis übernehmen"
  QString SourceProject;         // the project the search copied from
};

struct TCopyPlace {
  QString Project;               // the open document's project
  int32_t InsertAfter = 0;       // the active element, 0: the start of the document
  bool AutoNumbering = true;
  int Step = 1;                  // the head's PosAbstand
  int Level = 1;                 // the price level of the document
};

class TElementCopier {
 public:
  // Messages: information/warning/error texts; questions answer true for Yes/OK.
  using TShow = std::function<void(const QString& text)>;
  using TAsk = std::function<bool(const QString& text)>;
  // Called after each element (count so far, lines in all).
  using TProgress = std::function<void(int done, int total)>;

  // chain and lookup: two views of KZ_LTP_1.DAT (POS_Table); head: the head file (FKT_Table).
  TElementCopier(TVAccess& chain, TVAccess& lookup, TVAccess& head, TZRPositionContr& contr);
  ~TElementCopier();

  // The catalogue files the new fixed price reads (MAT_Table, LEI_Table); null: no new price.
  void SetCatalogue(TVAccess* material, TVAccess* service) {
    FMaterial = material;
    FService = service;
  }
  void SetShow(TShow show) { FShow = std::move(show); }
  void SetAsk(TAsk ask) { FAsk = std::move(ask); }
  void SetProgress(TProgress progress) { FProgress = std::move(progress); }
  // The line count above which the caller shows its wait window.
  static constexpr int kWaitAbove = 50;
  static constexpr int kGroupElements = 100;
  static constexpr int kGroupMs = 100;

  struct TResult {
    int Status = 0;              // the engine status that ended the copy, 0 otherwise
    int Copied = 0;              // elements inserted
    int32_t Last = 0;            // the last inserted element (or the insertion point)
    bool Cancelled = false;      // ended before the loop or by a message
    QStringList Messages;        // every message shown, in order
  };
  TResult Run(const QStringList& copyList, const TCopyPlace& place, const TCopyOptions& options);

  // The price step on a copied position's buffer (`copy`, a view of KZ_LTP_1.DAT): the new fixed
  // price of its catalogue article (option and head FESTON of the level; a price group outside
  // 0..10 counts as 0), factors by the factor mode against the target head and the source
  // project's head, then the price at each level. A multiplier of (about) 0 and a missing
  // source head count as 1.
  // With the target-wage option each level is first worked out again from the source's bill of
  // materials (`source`: its numbers) at the target head's wage rates; in factor mode 2 the
  // wage factor then keeps the source's gross wage.
  struct TSourceNumbers {
    QString Project, Lot, Title, Pos;
  };
  void AdjustCopiedPrices(TVAccess& copy, const TCopyPlace& place, const TCopyOptions& options,
                          const TSourceNumbers& source = {});
  static void ClearPartQuantities(TVAccess& copy);

  // The text records of a text position: table 23 (lines, under lot, title and number) or 24
  // (rich text, under the number alone) of `source` go to the new text position `newRecPos`
  // of `project` (lines: under its lot and title). Line numbers are kept. 0 or the status of
  // the insert that failed.
  int CopyTextRecords(TVAccess& table, int tableNo, const TSourceNumbers& source, const QString& project,
                      const QString& lot, const QString& title, int32_t newRecPos);
  // Whether the text record `table` stands on is one of `source`'s.
  static bool SameTextKey(const TVAccess& table, int tableNo, const TSourceNumbers& source);
  // The number copies after the text position `from` follow: the position or title the text
  // positions before it stand under ("000" under neither).
  QString TextBaseNumber(int32_t from);

  static QString CopyFailedMessage(int status);
  static QString LotPlaceMessage();
  static QString TitleBeforePositionsQuestion();
  static QString CalculatedQuestion();

 private:
  struct TElement;
  bool ReadHead(const QString& project, TVAccess& into);
  // The head the price step reads into FHead (see the .cpp on an open group).
  bool ReadPriceHead(const QString& project);
  int TakeOverCalculation(const QString& letter, int32_t source, const TCopyPlace& place);
  // sourceRead: FChain holds the source already (read by the caller just before).
  bool CopyElement(QChar letter, int32_t source, bool sourceRead, const TCopyPlace& place, const TCopyOptions& options,
                   TResult& r);
  // The steps of CopyElement.
  struct TCopiedElement;
  bool SetCopyKeys(const TCopiedElement& e, const TCopyPlace& place, TResult& r);
  bool PrepareCopy(const TCopiedElement& e, const TCopyPlace& place, const TCopyOptions& options, TResult& r);
  int WriteCopy(TCopiedElement& e, const TCopyPlace& place, const TCopyOptions& options);
  int CopySubRecords(const TCopiedElement& e, const std::vector<int>& tables);
  int LinkCopy(const TCopiedElement& e, const TCopyPlace& place);
  // The steps of Run.
  struct TCopyRun;
  bool ReadInsertPoint(TCopyRun& run, const TCopyPlace& place, TResult& r);
  bool TakesOverCalculation(const TCopyRun& run, const TCopyPlace& place, TResult& r);
  bool ReadFirstSource(TCopyRun& run, TResult& r);
  bool NumberCheckPasses(const PositionNumbering::TNumberCheck& c, QChar kind, bool* mark, TResult& r);
  bool CheckFirstElement(TCopyRun& run, const TCopyPlace& place, TResult& r);
  QString PositionBaseNumber(const TCopyRun& run, const TCopyPlace& place);
  bool SetFollowersAside(TCopyRun& run, const TCopyPlace& place, TResult& r);
  PositionNumbering::TRunResult PutBackSetAside(const TCopyRun& run, const TCopyPlace& place, TResult& r);
  void CopyLines(TCopyRun& run, const TCopyPlace& place, const TCopyOptions& options, TResult& r);
  // One line of the copy list; false when the loop ends there.
  bool CopyLine(size_t line, TCopyRun& run, const TCopyPlace& place, const TCopyOptions& options, TResult& r,
                int& done);
  // The group of copies committed together (see above).
  struct TGroup;
  void OpenGroup(TGroup& g, const TCopyRun& run, const TResult& r, int done, size_t line);
  void RestoreGroupStart(TGroup& g, TCopyRun& run, TResult& r, int& done);
  // Commits the group and lets its messages and progress out; when the commit fails, the
  // group's lines up to Before are copied again alone. False when the loop ends.
  bool EndGroup(TGroup& g, TCopyRun& run, const TCopyPlace& place, const TCopyOptions& options, TResult& r,
                int& done, size_t before);
  bool CopyAlone(size_t from, size_t to, TCopyRun& run, const TCopyPlace& place, const TCopyOptions& options,
                 TResult& r, int& done);
  void Progress(int done, int total);
  void FinishRun(const TCopyRun& run, const TCopyPlace& place, TResult& r);
  void Show(TResult& r, const QString& text);

  TVAccess& FChain;
  TVAccess& FLookup;
  TVAccess& FHead;
  TZRPositionContr& FContr;
  TPos_Kalk* FKalk;
  TVAccess* FMaterial = nullptr;
  TVAccess* FService = nullptr;
  TShow FShow;
  TAsk FAsk;
  TProgress FProgress;
  // The state of one run.
  int32_t FPrevious = 0;         // the element the next copy follows
  QString FRunning;              // the running position number
  bool FInherit = false;
  bool FViaInterim = false;      // a run is set aside
  bool FLotMark = false, FTitleMark = false;
  QString FPrevKZ, FPrevKennung, FPrevLot, FPrevTitle;
  TGroup* FGroup = nullptr;      // the open group, null while copies go alone
  bool FWriteFailed = false;     // the last element's writes failed
  // Inside an open group: the element the last copy goes in front of, as that copy's NAECHST
  // holds it (-1 unknown). No other workstation can change a record of the group's transaction
  // before its commit, so the next copy need not read it back.
  int32_t FPreviousNext = -1;
};
