#include "PageEditorOurs.h"

namespace bench {

// TODO(page editor): open the project in a TPageEditor and time both steps as described in the
// header; until the window is there the benchmark measures the plain side only.
TPageEditorRun RunPageEditor(const QString& project) {
  (void)project;
  return {};
}

}  // namespace bench
