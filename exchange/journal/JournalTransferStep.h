#pragma once
// The call header of the accounting transfer as the journal run reaches it. The run asks the
// registered factory for a step once per run (none registered: no transfer), prepares it with
// the accounting client and the window the product's dialogs belong to, and then hands it each
// selected entry that is not yet transferred and whose customer exists, in list order. An
// entry the step took gets its FMerk 255 from the run, right after the step returns; the step
// itself writes no journal flag. At the end of the run the run lists the refused entries with
// the entries it skipped.
//
// The accounting subsystem registers its factory at start-up (SetJournalTransferFactory);
// tests register their own.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "JournalLayout.h"

class QWidget;

class TJournalTransferStep {
 public:
  virtual ~TJournalTransferStep() = default;
  // Once per run, before the first entry. False: the step cannot transfer in this run (it has
  // said why); the run then offers it nothing.
  virtual bool Prepare(int client, QWidget* window) = 0;
  // One entry. HeadText: the booking text of its document head (Betr1, perhaps empty), or none
  // when the head was not found. True when the product took the booking.
  virtual bool TransferEntry(const TJournalRecord& entry, const std::optional<QString>& headText) = 0;
  // The entries refused so far, one line each (number and reason), for the run's closing list.
  virtual QStringList Refused() const = 0;
};

using TJournalTransferFactory = std::function<std::unique_ptr<TJournalTransferStep>()>;

// Registers the factory of the transfer; an empty one takes it away.
void SetJournalTransferFactory(TJournalTransferFactory factory);
bool HasJournalTransferFactory();
// A new step from the registered factory; null when none is registered.
std::unique_ptr<TJournalTransferStep> MakeJournalTransferStep();
