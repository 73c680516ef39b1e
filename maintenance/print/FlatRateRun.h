#pragma once
// The flat-rate invoices of the maintenance plan without a display: which plan entries are
// invoiced, the invoice step (number, contract advanced in the buffers), the journal entry
// planned, and the one commit after the invoice was output.
//
// A print run books an invoice in this order, so that nothing is lost or booked twice:
//   1. the plan entry and its contract are read again with a record lock that does not wait
//      (held until the commit or the abandon); an entry another workstation holds is skipped
//      and named in Held;
//   2. the contract's next due date is computed before a number is drawn: a date that does not
//      exist stops the run and uses no number;
//   3. the next "RechnNr" is drawn; an empty, unchanged ("00/0000") or too long number stops
//      the run (the drawn number given back);
//   4. the journal entry is planned, its question asked; No leaves the entry alone (the number
//      stays used);
//   5. after the invoice was output, one transaction writes the contract, the journal entry
//      and (with "löschen") deletes the plan entry. A print that failed gives the number back
//      and writes nothing (Abandon).
// A preview runs the same invoice step in the buffers only: nothing is locked, drawn or
// written, the number reads "(Vorschau)", and a contract whose next due date does not exist
// keeps its date and is named in Missing.
//
// Caveats: GUI thread. The window's controls (Plan, Project, Site, Device, Contract) hold what
// the report shows; the run's own controls hold the locks and do the writes, so that the walk
// keeps its place.

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

#include "Bookings.h"
#include "WartPrintPreparation.h"

class TVAccess;

struct TFlatRateSelection {
  QDate From, To;                                 // plan entry's Termin, both inclusive
  QString MonteurVon, MonteurBis, KundeVon, KundeBis;  // empty = open; ordinal text order
  int Status = 0;                                 // the contract's billing (0 = "Pauschal")
};

struct TFlatRateOptions {
  bool Verbuchen = true;
  bool Loeschen = true;
  QString BookingDate;  // "dd.mm.yyyy" as typed
  QString Kostenstelle, Erloeskonto;
  QString User;         // UserKurzzeichen
  double VatRate = 0;   // MwStSaetze[1]
  bool OPSyska = false;
};

class TFlatRateRun {
 public:
  enum class TStep {
    Ready,     // the invoice can be output (Commit or Abandon follows in a print run)
    Held,      // another workstation holds the entry or its contract: skipped
    Gone,      // the entry changed or went since the walk read it: skipped
    Declined,  // No to overwriting the journal entry: not printed, not booked
    Stop       // the run ends here (the message was shown)
  };

  TFlatRateRun();
  ~TFlatRateRun();

  // The window's controls; the run opens its own on files 80 and 78 for the locks.
  TVAccess* Plan = nullptr;
  TVAccess* Project = nullptr;
  TVAccess* Site = nullptr;
  TVAccess* Device = nullptr;
  TVAccess* Contract = nullptr;
  TFlatRateSelection Selection;
  TFlatRateOptions Options;
  int RetryMs = 3000;

  // Starts a walk (the first NextPlanEntry reads from "Zeitraum von" on) and clears the lists.
  void Start();
  // The next plan entry to invoice into the window's controls (project, contract, device and
  // site read); false at the end.
  bool NextPlanEntry();

  // The invoice step on the current entry. Print: locks, due date, number, journal plan.
  // Preview: the buffers only.
  TStep PrepareInvoice(bool preview);
  // After the output: the one transaction. False when it failed (the message was shown; the
  // run ends, the number stays used since the invoice went out).
  bool Commit();
  // The output failed: the number back, the locks released, nothing written.
  void Abandon();

  const QString& Number() const { return FNumber; }
  // Entries another workstation held ("P.S.A.V" of each).
  const QStringList& Held() const { return FHeld; }
  // Preview: contracts whose next due date does not exist.
  const QStringList& Missing() const { return FMissing; }
  QString CurrentKey() const;

  // The texts the run shows.
  static QString HeldText(const QStringList& entries);
  static QString MissingText(const QStringList& entries);
  static QString NoDateText(const QString& key, const QString& termin, int months);
  static QString NoNumberText();
  static QString NotBookedText(const QString& number, const QString& file, int status);

  // An invoice's amounts as the journal books them: the flat rate is the net amount, the VAT is
  // rate x net to the cent, the gross net + VAT; a price of 0 (or none) books no rate.
  struct TAmounts {
    double Net = 0, Rate = 0, Vat = 0, Gross = 0;
    bool Priced = false;
  };
  static TAmounts InvoiceAmounts(const QString& preis, double vatRate);

  // The journal's field values of an invoice (field, text), in the order written.
  struct TJournalInput {
    QString RechKonto, RechName2, RechName3, Number, BookingDate, Preis;
    QString User, Erloeskonto, Kostenstelle;
    double VatRate = 0;
  };
  static std::vector<std::pair<QString, QString>> JournalValues(const TJournalInput& in, bool oldLayout,
                                                                bool* noDate = nullptr);

 private:
  bool ReadEntry(bool first);
  bool Accepts();
  bool LockCurrent(QByteArray& planSeen, QByteArray& contractSeen, TStep& step);
  bool PlanJournal(TStep& step);
  void Release();

  TWartPrintReads FReads;
  std::unique_ptr<TVAccess> FPlanLock, FContractLock;
  TBookingFiles FFiles;
  TBookingPlan FPlan;
  bool FFirst = true;
  int32_t FLastPosition = 0;
  QByteArray FLastKey;
  QString FNumber, FCounterBefore;
  bool FDrawn = false;
  int32_t FPlanPosition = 0, FContractPosition = 0;
  QByteArray FPlanSeen, FContractSeen, FContractImage;
  QStringList FHeld, FMissing;
};
