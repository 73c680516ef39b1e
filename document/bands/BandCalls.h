#pragma once
// Calls a band makes into windows that live in other folders. The page editor, which holds the
// bands and reaches those windows, sets the hook when its windows are registered; while it is
// unset the band tells the user that the window is not there yet (see
// TZRCustomBand::ShowProjectSearch).

#include <functional>

class QWidget;
class TZRCustomBand;

namespace BandCalls {

// Opens the project and position selection modally in its position-selection mode for a copy
// into the band's place, and frees it afterwards.
using TProjectSearchHook = std::function<void(QWidget* editor, TZRCustomBand* band)>;

inline TProjectSearchHook& ProjectSearchHook() {
  static TProjectSearchHook hook;
  return hook;
}
inline void SetProjectSearchHook(TProjectSearchHook hook) { ProjectSearchHook() = std::move(hook); }

}  // namespace BandCalls
