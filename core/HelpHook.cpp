/*
 * Keeps one process-wide handler and passes help requests to it, answering false while none is
 * set.
 */
#include "HelpHook.h"

namespace {
HelpHook::THandler& Handler() {
  static HelpHook::THandler handler;
  return handler;
}
}  // namespace

namespace HelpHook {
void SetHandler(THandler handler) { Handler() = std::move(handler); }
bool Request(int context) { return Handler() ? Handler()(context) : false; }
}  // namespace HelpHook
