/*
 * Passes each print request to one replaceable hook, held in a function-local static so that it
 * can be set even during static initialisation.
 */
#include "DocPrintCall.h"

#include "Messages.h"

namespace {
TDocPrintHook& DocPrintHook() {
  static TDocPrintHook hook;
  return hook;
}
}  // namespace

void SetDocPrintHook(TDocPrintHook hook) { DocPrintHook() = std::move(hook); }

bool ShowDocPrint(QWidget* owner, TDocPrintCall& call) {
  if (DocPrintHook()) return DocPrintHook()(owner, call);
  Messages::ShowInformation(QStringLiteral("Der Dokumentendruck ist noch nicht verfügbar."));
  return false;
}
