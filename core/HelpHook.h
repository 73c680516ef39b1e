#pragma once
// The program-wide help handler: every help request of a window (a help context number) goes
// to the handler the main window installs; without one nothing happens.

#include <functional>

namespace HelpHook {
using THandler = std::function<bool(int context)>;
void SetHandler(THandler handler);
// The help for that context; false when no handler took it.
bool Request(int context);
// The help's own start page, for the contents, keyword-search and help-on-help commands of
// windows that have no context of their own.
inline constexpr int StartPage = 0;
}  // namespace HelpHook
