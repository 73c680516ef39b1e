#include "EditorCalls.h"

#include "PageEdit.h"
#include "WindowOpener.h"

void RegisterEditorWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(9, [](const TOpenRequest&) -> QWidget* {
    auto* editor = new TPageEditor;
    editor->SetWartungMode(true);
    editor->CloseWhenCancelled = false;  // opened from the main window, not from a planning window
    return editor;
  });
}
