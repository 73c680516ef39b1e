#pragma once
// What the band engine offers the band Parts that follow it, and what it asks of them.
//
// TBandStoreAccess: the two band lists of a run. Every document band of the form is a child of
// exactly one report at a time (the band store or the designed report), so a band is never
// copied: taking it moves it into the band store, printing it adds it to the designed report.
// The engine remembers the store's order (the store's bands at report start, hand-backs
// appended), so "the form has a band X" stays true while X prints.
//
// TDocEndStages: the end of the chain (summary sequence, settlement, payment texts, address
// fields). The totals and end-band code derive from it and replace the engine's instance
// (TDocBandEngine::SetEndStagesFactory). The defaults finish at once and say once per run that
// the summary and settlement bands are not available yet.

#include <QString>

#include "QuickRep.h"

class TDocBandEngine;
class TZRRichText;

class TBandStoreAccess {
 public:
  virtual ~TBandStoreAccess() = default;
  // The first band with that hint in the store's order; with `take` it is moved out of the
  // designed report's band list into the band store first. Null when the form has no such band.
  virtual report::TQRCustomBand* FindStoredBand(const QString& hint, bool take) = 0;
  // Moves the first band of the designed report's list of that type (and hint, when given) back
  // into the band store. Nothing happens when none matches.
  virtual void ReturnBandToStore(report::TQRBandType type, const QString& hint = QString()) = 0;
  // Adds a band (taken with FindStoredBand) to the designed report's band list: it prints at the
  // report's next detail print (page bands at the next page head or foot).
  virtual void PutIntoPrint(report::TQRCustomBand* band) = 0;
  // "The form has X": X is in the store's order or in the designed report.
  virtual bool HasBand(const QString& hint) const = 0;
};

class TDocEndStages {
 public:
  virtual ~TDocEndStages() = default;

  // One step of the summary sequence: prints one summary band per call and sets `finished`
  // once the sequence is through; `hold` keeps the chain on its element while it runs.
  virtual void PrintSummaryBands(TDocBandEngine& engine, bool& finished, bool& hold);

  // The nine settlement steps of a VOB part invoice, in the engine's order; each advances
  // engine.SettlementStage itself.
  virtual void PrintSettlementHead(TDocBandEngine& engine);
  virtual void PrintSettlementRateSplit(TDocBandEngine& engine);
  virtual void PrintSettlementInvoiceLine(TDocBandEngine& engine);
  virtual void PrintSettlementInvoiceSummary(TDocBandEngine& engine);
  virtual void PrintSettlementPaymentLine(TDocBandEngine& engine);
  virtual void PrintSettlementPaymentSummary(TDocBandEngine& engine);
  virtual void PrintSettlementEndSummary(TDocBandEngine& engine);
  virtual void PrintSettlementRetention(TDocBandEngine& engine);
  virtual void PrintSettlementDeductionLine(TDocBandEngine& engine);

  // Before the settlement: when both earlier-rate markers of the totals are set, the head's
  // Summe06 and the VAT amount take the normal-rate VAT. Default: nothing.
  virtual void ApplyNormalRateVat(TDocBandEngine& engine);
  // Before the repeated summary after the compilations. Default: nothing.
  virtual void PrepareSecondSummary(TDocBandEngine& engine);
  // The document summary has begun (the carry-over hides from then on). Default: false.
  virtual bool SummaryStarted(const TDocBandEngine& engine) const;
  // The bill summary has printed. Default: false.
  virtual bool BillSummaryPrinted(const TDocBandEngine& engine) const;
  // A compilation starts: the bill summary may print again in the repeated sequence.
  // Default: nothing.
  virtual void ResetBillSummaryPrinted(TDocBandEngine& engine);
  // OnErsetzeZahlungstextParameter of the closing text's rich texts. Default: text unchanged.
  virtual void ExpandPaymentText(TDocBandEngine& engine, TZRRichText* sender, QString& text);
  // The address and letterhead fields of a page head. Default: nothing.
  virtual void FillAddressFields(TDocBandEngine& engine, report::TQRCustomBand* band);
  // A print or preview starts (the engine's run state was just reset). Default: nothing.
  virtual void RunStarted(TDocBandEngine& engine);

 protected:
  // The defaults' note, once per run.
  static void NotAvailable(TDocBandEngine& engine);
};
