/*
 * Holds the one process-wide transfer factory in a function-local static, so even a registration
 * during static initialisation finds it already constructed.
 */
#include "JournalTransferStep.h"

namespace {

TJournalTransferFactory& Factory() {
  static TJournalTransferFactory factory;
  return factory;
}

}  // namespace

void SetJournalTransferFactory(TJournalTransferFactory factory) { Factory() = std::move(factory); }

bool HasJournalTransferFactory() { return bool(Factory()); }

std::unique_ptr<TJournalTransferStep> MakeJournalTransferStep() {
  return Factory() ? Factory()() : nullptr;
}
