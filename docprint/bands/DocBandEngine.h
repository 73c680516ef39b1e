#pragma once
// The document band engine: prints one project document on its designed form by feeding the
// report band by band while it walks the document's element chain (KZ_LTP_1.DAT). The report
// engine calls ReportBeforePrint once, then HandleBandPrint as its OnNeedData again and again;
// each call is one step: the detail band of the previous step goes back to the band store, the
// band of the current element is taken, filled and put into print, and the chain advances.
// Page heads and feet are swapped as pages start and end (ReportStartPage, ReportEndPage).
//
// The run state is public: the position bands, the group summaries, the totals and the
// compilations read and write it by name. They live in files of their own that implement the
// members declared below (DocBandPositions.cpp, DocBandSummaries.cpp, DocBandCompilation.cpp)
// and the end stages (DocBandCalls.h).
//
// Guarantees:
// - Bands are never created or copied during a run; they only move between the two band lists
//   (TBandStoreAccess).
// - Every walk keeps the record positions it met: an element chained twice ends the walk with
//   a message instead of looping; a missing element ends the chain with a message and the end
//   stages still run.
// - A failed read of a chain view clears that view's buffer and prints no band for the element.
// - Each "not available yet" and fault message shows at most once per run.
// - Lists and sum tables grow with the document; no lot or title loses its sums.
// Caveats: GUI thread only; the handlers run synchronously inside the report engine's run and
// never process events themselves (the report engine yields between pages).

#include <QChar>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "DocBandCalls.h"
#include "DocBandContext.h"
#include "QuickRep.h"

class TDocPrintRun;
class TVAccess;
class TZRRichText;

class TDocBandEngine : public TBandStoreAccess {
 public:
  explicit TDocBandEngine(TDocBandContext& context);
  ~TDocBandEngine() override;
  TDocBandEngine(const TDocBandEngine&) = delete;
  TDocBandEngine& operator=(const TDocBandEngine&) = delete;

  TDocBandContext& Context() { return FContext; }
  const TDocBandContext& Context() const { return FContext; }
  TDocBandTables& Tables() { return FContext.Tables(); }
  // The option box of the stored key. In the steps of a run (HandleBandPrint from
  // ReportBeforePrint to the end of the chain) every key spelt as stored is asked of the context
  // once: a position step asks some thirty times, and the boxes do not change while the report
  // runs (the print dialog holds its boxes and the preview is modal); the engine's own Untick
  // forgets what was asked. Outside the steps of a run the context is asked every time.
  bool Option(QStringView key) const;
  // A key given as a literal: its length without searching for its end at run time.
  template <size_t N>
  bool Option(const char16_t (&key)[N]) const {
    size_t n = 0;
    while (n < N && key[n]) ++n;
    return Option(QStringView(key, qsizetype(n)));
  }
  // The same for a key given as a template argument (Option<u"LM">()): its place in the table
  // (OptionIndex, fixed for the program's run) is looked up once for each key.
  template <size_t N>
  struct TKey {
    char16_t Text[N] = {};
    constexpr TKey(const char16_t (&key)[N]) {
      for (size_t i = 0; i < N; ++i) Text[i] = key[i];
    }
    constexpr qsizetype Size() const {
      size_t n = 0;
      while (n < N && Text[n]) ++n;
      return qsizetype(n);
    }
  };
  template <TKey K>
  bool Option() const {
    static const int index = OptionIndex(QStringView(K.Text, K.Size()));
    return OptionAt(index, QStringView(K.Text, K.Size()));
  }
  void Untick(QStringView key);
  // The index of the key in the print dialog's option table (docprint::kOptionDefs) when it is
  // spelt as stored there, else -1.
  static int OptionIndex(QStringView key);
  // Option of a key whose OptionIndex is given.
  bool OptionAt(int index, QStringView key) const;

  // --- Run state (start values as ReportBeforePrint sets them) ---------------------------
  int32_t ChainPosition = 0;       // element of the next step; 0 = end of chain
  int32_t LastPositionRecord = 0;  // last position that printed
  int32_t CurrentLotRecord = 0;
  int32_t LastTitleRecord = 0;
  int32_t LastTextRecord = 0;
  bool NoLotYet = true, NoTitleYet = true;
  bool LotSummaryPrinted = false, TitleSummaryPrinted = false, TitleSkipped = false, ParentSummaryPrinted = false;
  bool SummaryDone = false, SecondSummaryDone = false, SummaryHold = false;
  int SettlementStage = 1;
  bool VobSettlement = false;  // "VOB Abrechnung" was ticked at report start
  int32_t RetentionBase = 0;   // head SH_BR_NE
  bool LastTextSeen = false;
  bool BOMMode = false, MeasurementMode = false, LMBandPending = false, Position2Pending = false;
  QString PositionBandName = QStringLiteral("Position");
  double PositionBandHeight = 0;
  uint8_t TitleStatus = 0;  // 1 = alternative title
  bool PositionPrinted = false;
  bool TextFeedDone = false;
  QChar NextKind;         // null = none
  QChar LastSummaryKind;  // 'L', 'T' or null
  QString LastTitleNo, LastSummarizedLot, MainTitleKey;
  double SubtotalSum = 0, CarryOverSum = 0, PendingCarryOver = 0, SurchargeSum = 0;
  double CopperSum = 0, CopperWeightSum = 0;
  bool HasPercentagePositions = false, GroupSummaryPrinted = false, CompilationPrinted = false;
  bool ClosingTextAfterCompilation = false;
  int CompilationIndex = -1;
  bool CompilationFirstRow = true;
  double SummaryBandHeight = 0;  // design height of "TitelLosSummary", remembered on first use
  // Page heads and feet, recipient data (the recipient's mail is BTRVI::MailRecipient).
  bool FooterSwapped = false;
  QString StaffMail, RecipientFax, RecipientContact;
  bool InvoiceAddressUsed = false, ProjectAddressUsed = false;
  // Percentage positions: base by position key; positions whose base is being computed.
  QHash<QString, double> PercentageBases;
  QStringList PercentageGuard;
  bool CrossReferenceReported = false;

  // --- Lists and sum tables of the run ---------------------------------------------------
  QStringList LotList, LotTexts, TitleList, TitleTexts;
  std::vector<double> LotSums, LotSurcharges;        // indexed like LotList
  std::vector<double> TitleSums, TitleSurcharges;    // indexed like TitleList
  std::vector<char> TitleHasQuantity;
  // The entry of index i, growing the table to hold it.
  static double& At(std::vector<double>& table, int i);
  static char& At(std::vector<char>& table, int i);

  // --- The dialog's slots ----------------------------------------------------------------
  // Start of every print or preview: lists and sums emptied.
  void ResetRunValues();
  void ClearRunTables();
  // At every binding: the sum tables emptied.
  void ClearSumTables();

  void ReportBeforePrint(report::TQuickRep* report, bool& printReport);
  void HandleBandPrint(report::TQuickRep* report, bool& moreData);
  void ReportStartPage(report::TQuickRep* report);
  void ReportEndPage(report::TQuickRep* report);
  void SwitchPageFooter(report::TQuickRep* report);
  void PageBandBeforePrint(report::TQRCustomBand* band, bool& printBand);
  void DetailNewPageForced(report::TQRCustomBand* band);
  void ContactPlaceholder(TZRRichText* sender, QString& text);
  void SetFaxNumber();

  // --- Chain helpers ---------------------------------------------------------------------
  // Kind letter of the element after the current DBPOS record, 'e' when there is none; the
  // current record is read again afterwards.
  QChar NextElementKind();
  // Both leave DBPOS on the header.
  bool LotHasPrintableContent(int32_t headerPosition);
  bool TitleHasPrintableContent(int32_t headerPosition);
  bool AnyLotSum(int start) const;
  bool AnyTitleSum(int start) const;
  // The kind letter (first character of the trimmed KZ, blank when empty) and Kennung of a view.
  static QChar KindOf(const TVAccess& view);
  static QChar KennungOf(const TVAccess& view);
  // Naechst of the view's record (0 when empty or not a number).
  static int32_t NextOf(const TVAccess& view);
  // Reads a view at a record position; on failure its buffer is cleared and the status returned.
  int ReadAt(TVAccess& view, int32_t position);
  // A chain view that cannot be read for an element: buffer cleared, the message once.
  void ReportMissingElement(int32_t position, int status);

  // --- Band store ------------------------------------------------------------------------
  report::TQRCustomBand* FindStoredBand(const QString& hint, bool take) override;
  void ReturnBandToStore(report::TQRBandType type, const QString& hint = QString()) override;
  void PutIntoPrint(report::TQRCustomBand* band) override;
  bool HasBand(const QString& hint) const override;
  // Hands the detail band of the previous step back (ReturnBandToStore with the detail type).
  void ReturnDetailBand() { ReturnBandToStore(report::rbDetail); }
  // The elements of a band with that VarName (searched through all its children).
  static std::vector<report::TQRPrintable*> Elements(report::TQRCustomBand* band, const QString& varName);

  // --- Steps of other parts (their own files) --------------------------------------------
  // A position 'P' (DocBandPositions.cpp).
  void PositionStep(bool& moreData);
  // Writes an amount into a record buffer as its text with two decimals and a decimal comma
  // gives it (DocBandPositions.cpp).
  static void PutAmount(TVAccess& view, const char* field, double value);
  // The carry-over into the head's Summe14 as its text of 15 digits gives it.
  static void PutCarryOver(TVAccess& head, double value);
  // An amount at two places into a number field as the number its text reads back as; false
  // (nothing written) for other amounts and fields.
  static bool PutAmountAtPrecision(TVAccess& view, const char* field, double value);
  // Bill-of-material 'S' and measurement 'M' lines (DocBandPositions.cpp).
  void LineStep(QChar kind, bool& moreData);
  // Price elements and status captions of a position or title band (DocBandPositions.cpp).
  void ApplyPositionStatus(report::TQRCustomBand* band, int status);
  // Position bands: bill-of-material lines, measurement texts, percentage bases
  // (DocBandPositions.cpp). State of the position being printed, set by its first band.
  QChar BOMStep = QLatin1Char('F');
  int BOMLineCounter = 0;
  double CopperPerUnit = 0, CopperWeight = 0;
  double PositionTotal = 0;            // t of the position step (ApplyPositionStatus zeroes it)
  bool PositionOutOfCarryOver = false;  // alternative or eventual (ApplyPositionStatus)
  // The first ('F') or next ('N') bill-of-material line of the position in DBPOS, into DBSTK.
  bool NextBOMLine(QChar step);
  // Prices the line in DBSTK; true when its quantity is zero.
  bool CalcBOMLinePrice(double& unitPrice, double& total);
  // The position's lines as the sales statistics and the long texts walk them.
  TPrintBOMLineSource BOMLines();
  bool HasMeasurementLines();
  void SetMeasurementKey(int lfdNr);
  bool MeasurementBelongsToPosition();
  // Writes the position's printed take-off text into the measure edit (or the engine's own).
  void BuildMeasurementText();
  QTextDocument* MeasureDocument();
  // The base of the percentage position in DBPOS (moves DBPOS; read it again afterwards).
  double PercentageBase();
  // Group summaries and their page feeds (DocBandSummaries.cpp). The summary band is
  // "TitelLosSummary"; a form that spells it "TiteLosSummary" (the designer's copy list) is
  // served by that band. Both Due tests leave DBPOS on the record it had.
  bool TitleSummaryDue();
  bool LotSummaryDue();
  // Fills and prints the summary band for the group of the element in `table` ("LOS" or
  // "TITEL"; a title number overrides the element's own).
  void PrintGroupSummary(TVAccess& table, const QString& kind, const QString& number = QString());
  // BeforePrintFF of "Text": whether its page-feed mark breaks the page now or the feed waits
  // for the summary that follows (PageFeedPending, TextFeedDone).
  void TextBandFormFeed(report::TQRCustomBand* band, bool& feed);
  // AfterPrint of the summary band: carries out a deferred feed.
  void LotSummaryAfterPrint(report::TQRCustomBand* band, bool printed);
  void TitleSummaryAfterPrint(report::TQRCustomBand* band, bool printed);
  // Set while the summary before the chain's last element prints: like at the chain's end it
  // sums the last printed title, whatever element stands before the last one.
  bool SummaryOfLastTitle = false;
  // The summary band of the form ("TitelLosSummary", else "TiteLosSummary"); empty when none.
  QString SummaryBandHint() const;
  // Amount labels of the sum lines and compilation rows: the caption as designed is kept on the
  // label at its first change, so that a line whose amount is zero shows the designed caption
  // and not the amount of the line before.
  static void SetAmountCaption(report::TQRPrintable* label, const QString& caption);
  static void RestoreDesignedCaption(report::TQRPrintable* label);

  // Compilations and what follows them (DocBandCompilation.cpp); answers the step.
  void CompilationStep(bool& moreData);
  // The heading (CompilationIndex -1) or the row CompilationIndex of "LOS", "TITEL" or
  // "LOSTITEL" (heading only).
  void PrintCompilation(const QString& kind);
  // VAT and gross of a row amount at the head's rate (not rounded).
  void CompilationTax(double v, double& tax, double& gross);
  // The closing text held back for the end; answers the step.
  void PrintClosingTextAfterCompilation(bool& moreData);
  // Combined compilation: last lot and title handed to a row, what the next step prints.
  int CompilationLotIndex = -1, CompilationTitleIndex = -1;
  bool CompilationLotRowDue = false, CompilationTitleRowsDue = false;
  QString CompilationLot, CompilationTitle;
  // Row layout in pixels, reset at every row.
  int CompilationLine2Offset = 0, CompilationLine3Offset = 0, CompilationTextExtra = 0;

  // --- End stages ------------------------------------------------------------------------
  TDocEndStages& EndStages() { return *FEndStages; }
  using TEndStagesFactory = std::function<std::unique_ptr<TDocEndStages>()>;
  // The factory every new engine takes its end stages from (empty: the defaults).
  static void SetEndStagesFactory(TEndStagesFactory factory);

  // --- Messages and state of other parts -------------------------------------------------
  // Shows the text once per run (true when it was shown now).
  bool MessageOnce(const QString& text);
  // State the other parts keep, one object per type, for the engine's life.
  // (Found by a number each type draws once in the process, not by hashing the type's name: the
  // steps ask for their state on every element.)
  template <class T>
  T& State() {
    static const size_t id = NextStateId();
    if (id >= FState.size()) FState.resize(id + 1);
    std::shared_ptr<void>& slot = FState[id];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  // The report of the run (set by ReportBeforePrint).
  report::TQuickRep* Report() const { return FReport; }
  // Counts the runs (each ReportBeforePrint): what the steps take once per run is kept with it.
  uint64_t RunNumber() const { return FRunNumber; }

 private:
  void ResetRunState();
  void FindRecipient();
  bool FindFirstElement();
  void EndOfChain(bool& moreData);
  // The element steps; false when the step holds its element (a summary prints first).
  bool TextStep(QChar kind, bool& moreData);
  bool LotStep(bool& moreData);
  bool TitleStep(bool& moreData);
  // The position step's own steps, in the order PositionStep takes them (DocBandPositions.cpp).
  struct TPositionStepState;
  void ReadPositionFlags(TPositionStepState& s);
  void PrintSubtotal(TPositionStepState& s);
  void MarkPositionPrinted(TPositionStepState& s);
  void TakePositionQuantity(TPositionStepState& s);
  bool PositionLeftOut(const TPositionStepState& s);
  bool TakePositionBand(TPositionStepState& s);
  void SetPositionElements(TPositionStepState& s);
  void PricePosition(TPositionStepState& s);
  void TotalPosition(TPositionStepState& s);
  void PutPrintedPrices(TPositionStepState& s);
  void ShowCostTypes(TPositionStepState& s);
  void PrintPositionBand(TPositionStepState& s);
  void AddPositionSums(TPositionStepState& s);
  void UpdatePositionSwitches(const TPositionStepState& s);
  void PictureStep();
  void InvoiceTextStep();
  // Walk guard: false (after the message, once per run) when the position was met already in
  // this walk.
  bool WalkVisit(QSet<int32_t>& seen, int32_t position);

  TDocBandContext& FContext;
  // The answers of Option during the running step (FOptionsKept) by OptionIndex: -1 not asked
  // yet, else the answer. Kept from step to step while FRunOptionsKept (a run started by
  // ReportBeforePrint whose chain has not ended yet), else forgotten after each step.
  static constexpr size_t kKeptOptionSlots = 48;
  mutable std::array<int8_t, kKeptOptionSlots> FKeptOptions;
  bool FOptionsKept = false;
  bool FRunOptionsKept = false;
  void ForgetOptions() const { FKeptOptions.fill(-1); }
  void EndRunOptions() {
    FRunOptionsKept = false;
    ForgetOptions();
  }
  // The head's first element (ERSTEPOS) as the run started: the chain the percentage positions
  // take their ranges from begins there.
  int32_t FFirstChainElement = 0;
  QString FChainProject;  // the head's KEY: the walk ends at an element of another project
  std::unique_ptr<TDocEndStages> FEndStages;
  report::TQuickRep* FReport = nullptr;
  uint64_t FRunNumber = 0;
  std::vector<report::TQRCustomBand*> FStoreOrder;
  // The identifiers of FStoreOrder's bands, taken once: a step looks bands up by it several
  // times, and a band keeps its identifier for the run.
  std::vector<QString> FStoreHints;
  void AddToStoreOrder(report::TQRCustomBand* band);
  // The types of the bands the run has met, taken once: every step hands its detail band back
  // by type, and a band keeps its type for the run (a band gone meanwhile is not taken for
  // another one made at its address).
  std::vector<std::pair<QPointer<report::TQRCustomBand>, report::TQRBandType>> FBandTypes;
  report::TQRBandType BandTypeOf(const report::TQRCustomBand* band);
  QSet<int32_t> FChainSeen;  // elements the main walk has processed
  QSet<QString> FShownOnce;
  int32_t FPreTextElement = 0;  // the first element, a pre-text whose band the report start put in
  static size_t NextStateId();
  std::vector<std::shared_ptr<void>> FState;  // by the type's number (State)
};

// The engine of a print run (in the run's state), over the run's context.
TDocBandEngine& RunBandEngine(TDocPrintRun& run);
// Fills the band engine's slots of the print runs (DefaultDocPrintHandlers).
void RegisterDocBandEngine();
