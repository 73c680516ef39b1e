#pragma once
// The totals of a printed or previewed document, computed once per run when the summary begins
// (the band "NettoSummary" or the first summary step, whichever comes first): nets at both
// rates, cost-type split, discount, net deductions and retention, VAT and gross, what earlier
// part invoices of the project demanded, the VAT change between parts, gross deductions, the
// VAT in the remainder and the amount due. Then the payment-terms texts are filled and, in a
// print with a document number, the bookings run (both through the hooks below).
//
// The results go into the head's record buffer (DBFKT; amounts as 12-character texts with a
// decimal comma, never saved here) and into TDocTotals, which the summary, settlement and
// payment-terms code read after ComputeDocumentTotals returned.
//
// Guarantees:
// - Runs once per run: a second call before ResetRun is a no-op.
// - The walk of the chain ends on every chain (a failed read, a looped chain); when it stops
//   early the user is told once, TotalsIncomplete is set and nothing is booked.
// - A header number field that is not a number counts as 0 and is reported once per run; an
//   empty one is 0 silently.
// - Part-payment entries count by their part number (IsEarlierPartEntry), not by their place in
//   the file: a gap in the parts, a reprint's own entry or a later part is never subtracted.
// - Nothing is written to a file: the amounts go into DBFKT's buffer only; DBPOS, DBTEXT, DBZAHL
//   (and the article and bill-of-material views for the copper) are moved by the reads.
// Caveats: GUI thread only, inside the report engine's run. The position views' buffers are
// left on the last record read.

#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>

#include "DocBandContext.h"
#include "DocBandEngine.h"
#include "DocTotalsMath.h"

class TVAccess;
class TDocPrintRun;
namespace report {
class TQRCustomBand;
}

// One row of the cost-type split after the overall discount (Net, Vat, Gross).
using TCostTypeTotal = DocTotalsMath::TCostType;

// The deduction amounts as the totals left them; the summary lines consume the working amounts
// as they print, and the repetition of the summary after the compilations restores them from
// here. Index k is deduction k (1..4); index 0 is unused.
struct TDeductionSnapshot {
  std::array<double, 5> NetDeduction{};
  double NetAfterDeductions = 0;
  double NetAfterRetention = 0;
  std::array<double, 5> GrossDeduction{};
  double GrossAfterDeductions = 0;
};

// The summary sequence's flags; reset at the start of every run (not by the computation).
struct TSummaryFlags {
  std::array<bool, 32> StepDone{};  // one per summary step, index = step number
  bool SummaryStarted = false;
  bool TaxFirstHalfDone = false;
  bool TaxSecondHalfDone = false;
  bool GrossDeductionLinePrinted = false;
  bool BillSummaryPrinted = false;  // "BillSummary" printed once; cleared when a compilation starts
  double SavedSumme09 = 0;          // head Summe09 before the bill step replaced it
};

struct TDocTotals {
  // Slots of NonZeroTotals: 1..25; index 0 is unused.
  static constexpr int kSlots = 25;

  // --- Nets, discount, net deductions, VAT ----------------------------------------------
  bool TotalsComputed = false;
  std::array<bool, kSlots + 1> NonZeroTotals{};  // a slot turns false when its amount rounds to 0
  // Wage (L), material (M), external services (F), equipment (G), other (S), after the discount.
  std::array<TCostTypeTotal, 5> CostTypeTotals{};
  std::array<double, 5> NetDeduction{};         // 1..4
  std::array<double, 5> NetDeductionReduced{};  // 1..4: reduced-rate shares of percentage deductions
  double NetAfterDeductions = 0;                // 0 when every net deduction is 0
  double NetAfterRetention = 0;
  TDeductionSnapshot DeductionSnapshot;
  double VatRate = 0;    // head MwSt (after the VAT change: head Mwst as it then reads)
  double VatNormal = 0;  // VAT on the normal-rate net
  double VatAmount = 0;  // VAT of the document as printed

  // --- Earlier parts, VAT change, gross deductions, amount due ---------------------------
  double PaidNet16 = 0, PaidNet19 = 0;
  double PaidVat16 = 0, PaidVat19 = 0;
  bool Paid16Seen = false, Paid19Seen = false;
  bool SupplementEntrySeen = false;
  bool RefundEntrySeen = false;
  double SupplementBase = 0;
  double VatSupplement = 0;
  double SupplementPoints = 0;
  double VatRefund = 0;  // negative
  double RefundPoints = 0;
  double RemainderNet = 0;
  std::array<double, 5> GrossDeduction{};  // 1..4
  double GrossAfterDeductions = 0;
  bool HasGrossDeductions = false;
  double AmountDue = 0;
  double GrossAfterPayments = 0;  // the amount handed to the journal
  double Paid = 0;                // what the earlier parts demanded (or what was paid on them)
  double Partial = 0;             // with "abzgl. Zahlung": what the earlier parts invoiced

  // --- Carried between the halves, and the run's outcome ---------------------------------
  bool TotalsIncomplete = false;  // the walk stopped early: sums incomplete, nothing booked
  double Net = 0;                 // N + R after the net deductions and the net retention
  double Gross = 0;               // rounded gross, then less payments and deductions
  double GrossUnrounded = 0;
  bool CumulativeTaken = false;   // the cumulative document sums were taken (N' != 0)
  bool MalformedNumberReported = false;  // the head's not-a-number warning was shown this run

  // --- Summary sequence ------------------------------------------------------------------
  TSummaryFlags Summary;

  bool NonZero(int slot) const { return slot >= 1 && slot <= kSlots && NonZeroTotals[size_t(slot)]; }
  // Everything back to the start of a run (TotalsComputed cleared, summary flags cleared).
  void ResetRun() { *this = TDocTotals(); }
};

// The run values the totals read.
struct TTotalsRunValues {
  QString DocType;  // "Angebot", "Rechnung", "AbschlRech", ...
  int32_t PartNumber = 0;
  int32_t PrintLevel = 1;
  bool Cumulative = false;
  double CopperValue = 0;
  int32_t NetBefore0104 = 0;  // VAT-change mode of the head
  double HeadVatRate = 0;
  bool Printing = false;
  bool HasSaveTextBand = false;
  bool BookStatistics = false;
  bool BookMaterial = false;
  QString NumberText;  // the dialog's document-number field
};

// The print dialog's boxes the totals read, by their captions.
struct TTotalsOptions {
  bool OnlySupplements = false;  // "nur Nachträge"
  bool EuroOutput = false;       // "Ausgabe Euro"
  bool CopperInPrice = false;    // "CU im Preis"
  bool Discount = false;         // "Nachlass"
  bool Deductions = false;       // "Abzüge"
  bool Retention = false;        // "Sicherheit"
  bool LessPayments = false;     // "abzgl. Zahlung"
  bool Book = false;             // "verbuchen"
};

// The band engine's state the totals read.
struct TTotalsBandState {
  double SurchargeSum = 0;
  QHash<QString, double> PercentageBases;  // by docband::PercentageKey
  int32_t RetentionBase = 0;               // head SH_BR_NE
  double CopperSum = 0;
  double CopperWeightSum = 0;
};

// What the totals read and call of a print run. The program's context sits on TDocPrintRun and
// its band engine; tests and benchmarks give their own.
class TTotalsContext {
 public:
  virtual ~TTotalsContext() = default;

  // Head, positions (the positions view), invoice texts ("R" records) and part-payment
  // entries; all views of open files (a closed one answers every read with a status).
  virtual TVAccess& DBFKT() = 0;
  virtual TVAccess& DBPOS() = 0;
  virtual TVAccess& DBTEXT() = 0;
  virtual TVAccess& DBZAHL() = 0;
  // Articles and bills of material for the copper surcharge; null when not open.
  virtual TVAccess* DBMAT() = 0;
  virtual TVAccess* DBSTK() = 0;

  virtual TTotalsRunValues RunValues() const = 0;
  // Modes 1 and 2 keep the head's former rate here before they overwrite head Mwst.
  virtual void SetHeadVatRate(double rate) = 0;
  virtual TTotalsOptions Options() const = 0;
  virtual TTotalsBandState BandState() const = 0;

  // Print-run services, on the position in DBPOS.
  virtual bool IsPositionSelected(QChar kind, int32_t position) = 0;
  virtual double PartQuantity(int n) = 0;
  // The run's price engine on the head and the position in DBPOS at the level: the five cost
  // amounts per unit (wage, material, external services, equipment, other).
  virtual TPositionCosts CalcPositionPrice(int level) = 0;
  // The sales statistics' collection of this run is done with (the next run starts afresh).
  virtual void ReleaseStatCollection() = 0;

  // The run's totals (kept for the run; ResetRun at its start).
  virtual TDocTotals& Totals() = 0;
  // A message to the user (an error box in the program).
  virtual void Message(const QString& text) = 0;

  // The program's run and its band engine, for the hooks; null in tests without them.
  virtual TDocPrintRun* PrintRun() { return nullptr; }
  virtual TDocBandEngine* BandEngine() { return nullptr; }
};

// Steps of the totals that other parts of the print fill in.
struct TDocTotalsHooks {
  // After the amount due: the payment-terms texts (label "SumSkontoText" of the band "Skonto").
  // Unset: the label is left empty.
  std::function<void(TTotalsContext& context)> FillPaymentTermsTexts;
  // A print with a document number whose totals are complete: the bookings ("verbuchen", the
  // question "Werte verbuchen?", journal, part payments, material, statistics). Unset: the user
  // is told that nothing was booked.
  std::function<void(TTotalsContext& context)> RunBookings;
};
// The hooks every run uses.
TDocTotalsHooks& DocTotalsHooks();

// The computation (BeforePrint of "NettoSummary" and the first summary step); leaves the band's
// print decision unchanged.
void ComputeDocumentTotals(TTotalsContext& context, report::TQRCustomBand* band, bool& printBand);

// Whether the part-payment entry in `zahl`'s buffer belongs to the invoices before part
// `partNumber` of the project: KommNr (trimmed) is the project's, KZ is "Z" and LOSNR read as a
// number is below partNumber. The reprinted invoice's own entry and later parts are not.
bool IsEarlierPartEntry(const TVAccess& zahl, const QString& projectKey, int partNumber);

// The totals of a run: kept in its band engine's state, so that the summary, settlement and
// compilation code reach them from the engine.
inline TDocTotals& DocTotalsOf(TDocBandEngine& engine) { return engine.State<TDocTotals>(); }

// The totals context of the run an engine prints (set by the run's context when it is made;
// null for an engine without a run, as in tests of the bands alone).
struct TTotalsContextLink {
  TTotalsContext* Context = nullptr;
};
inline TTotalsContext* EngineTotalsContext(TDocBandEngine& engine) {
  return engine.State<TTotalsContextLink>().Context;
}
// The summary sequence's first step: the totals of the engine's run, unless they are computed
// already (nothing without a run's context).
inline void ComputeDocumentTotals(TDocBandEngine& engine) {
  bool print = true;
  if (TTotalsContext* context = EngineTotalsContext(engine)) ComputeDocumentTotals(*context, nullptr, print);
}

// The program's context over a print run and its band engine.
TTotalsContext& RunTotalsContext(TDocPrintRun& run);
// Fills the print runs' ComputeDocumentTotals slot and resets the totals with every run's start
// (after RegisterDocBandEngine, whose ResetRunValues it extends).
void RegisterDocTotals();
