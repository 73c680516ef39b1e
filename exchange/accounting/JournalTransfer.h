#pragma once
// The transfer of journal entries to the accounting product as bookings of one batch: the step
// the journal run calls (JournalTransferStep.h), over the driver binding TZR_OFCK.
//
// Per run: Prepare takes the company's revenue account (or lets the user pick one from the
// product when there is none), checks the product's status and lets the user choose the batch.
// Without a usable driver, a ready status and a batch nothing is offered to the product.
// Per entry: one booking of the customer (kind 4) against the revenue account (kind 1), as a split
// booking with a cost-accounting line when the entry carries a cost centre, and a second booking
// of the VAT claim on the company's VAT-claim account when the entry has one.
//
// - An entry counts as taken only when every call of its booking returned > 0, for a split
//   booking also its end (OFCK_SplitEnde); a refused entry is named with the product's reason in
//   Refused() and is offered again by the next run.
// - A value that does not fit its field of the booking record (account over 7, amount over 12
//   characters) is not handed over, so that nothing is booked on a cut account or amount; the
//   entry is named instead.
// - The VAT claim is booked only after its invoice was taken, so that a run that repeats a
//   refused invoice never books its claim twice; a refused claim is named.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "JournalTransferStep.h"
#include "ZR_OFCK.h"

class TJournalTransfer : public TJournalTransferStep {
 public:
  // Loads the driver (its messages shown when it cannot be loaded).
  TJournalTransfer();
  ~TJournalTransfer() override;

  bool Prepare(int client, QWidget* window) override;
  bool TransferEntry(const TJournalRecord& entry, const std::optional<QString>& headText) override;
  QStringList Refused() const override { return FRefused; }

  // The texts the transfer shows.
  static QString NoBatchText() {
    return QStringLiteral("Es wurde kein Buchungsstapel gewählt; es wird nichts an die Balvoren übergeben.");
  }
  static QString HeadMissingText() { return QStringLiteral("Projekt nicht gefunden\rÜbernahme Buchungstext nicht möglich"); }
  static QString NoRevenueAccountHint() {
    return QStringLiteral("In den Firmendaten ist kein Erlöskonto eingetragen! Wählen Sie ein Erlöskonto!");
  }
  static QString ChooseBatchHint() { return QStringLiteral("Wählen Sie den gewünschten Buchungsstapel!"); }
  // A print date (packed) as "ddmmyy".
  static QString DateText(int32_t packed);

  // The booking records as the entry gives them (tests): false with the reason when a value does
  // not fit its field.
  bool FillBooking(const TJournalRecord& entry, const std::optional<QString>& headText, TOfckBookingRecord& record,
                   QString& why) const;
  bool FillVatClaim(const TJournalRecord& entry, TOfckBookingRecord& record, QString& why) const;

  int Client() const { return FClient; }
  int Batch() const { return FBatch; }
  int RunRevenueAccount() const { return FRunAccount; }
  TZR_OFCK& Interface() { return *FOfck; }

  // Where the hints of the run go (default: the main window's status bar) and the beep of a
  // missing document head; tests put their own in place.
  static void SetHintHook(std::function<void(const QString&)> hook);
  static void SetBeepHook(std::function<void()> hook);

 private:
  // Books one filled record, as a split booking when CostCentre is not 0 (the cost line carrying
  // CostAmount); the result of the last call made, > 0 when taken. Why: our own reason when
  // nothing was handed over.
  int Book(const TOfckBookingRecord& record, int32_t costCentre, double costAmount, QString& why);
  // One line of Refused(): "number: reason", for the VAT claim "number (MwSt Nachforderung): reason".
  void Refuse(const TJournalRecord& entry, const QString& what, const QString& why);

  std::unique_ptr<TZR_OFCK> FOfck;
  int FClient = 0;
  int FBatch = 0;
  int FRunAccount = 0;
  int FVatAccount = 0;
  bool FPauschal = false;
  bool FReady = false;
  QStringList FRefused;
};

// Registers the transfer as the journal run's step (program start-up).
void RegisterAccountingTransfer();
