/*
 * Calls the hook when one is set; otherwise loads the items into a modal TOPShow, returning false
 * without showing it if loading fails.
 */
#include "OpenItemsCall.h"

#include "OPAnzeigen.h"

namespace {
TOpenItemsHook& Hook() {
  static TOpenItemsHook hook;
  return hook;
}
}  // namespace

void SetOpenItemsHook(TOpenItemsHook hook) { Hook() = std::move(hook); }

bool ShowOpenItems(QWidget* owner, QChar kind, int client, const QString& account) {
  if (Hook()) return Hook()(owner, kind, client, account);
  TOPShow window(owner);
  if (!window.LoadOpenItems(kind, client, account)) return false;
  window.exec();
  return true;
}
