/*
 * Keeps two replaceable callbacks in function-local statics and sends each call to the hook if one
 * is set, whose answer is final even when false.
 */
#include "OpenItemsCall.h"

namespace {
TOpenItemsHook& Hook() {
  static TOpenItemsHook hook;
  return hook;
}
TOpenItemsHook& Window() {
  static TOpenItemsHook window;
  return window;
}
}  // namespace

void SetOpenItemsHook(TOpenItemsHook hook) { Hook() = std::move(hook); }

void SetOpenItemsWindow(TOpenItemsHook window) { Window() = std::move(window); }

bool ShowOpenItems(QWidget* owner, QChar kind, int client, const QString& account) {
  if (Hook()) return Hook()(owner, kind, client, account);
  return Window() && Window()(owner, kind, client, account);
}
