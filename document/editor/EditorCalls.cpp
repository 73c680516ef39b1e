#include "EditorCalls.h"

#include "PageEdit.h"
#include "PosSearchDlg.h"
#include "WindowOpener.h"

void RegisterEditorWindows(TWindowOpener* opener) {
  if (!opener) return;
  // The page view, search, import and invoice-text commands.
  TPageEditor::RegisterPageViewCommands();
  opener->RegisterKind(9, [](const TOpenRequest&) -> QWidget* {
    auto* editor = new TPageEditor;
    editor->SetWartungMode(true);
    editor->CloseWhenCancelled = false;  // opened from the main window, not from a planning window
    return editor;
  });
}

namespace {
std::function<void(TPosSearchCall&)>& PosSearchHook() {
  static std::function<void(TPosSearchCall&)> hook;
  return hook;
}
}  // namespace

void SetPosSearchHook(std::function<void(TPosSearchCall&)> hook) { PosSearchHook() = std::move(hook); }

void ShowPosSearch(QWidget* parent, TPosSearchCall& call) {
  if (PosSearchHook()) {
    PosSearchHook()(call);
    return;
  }
  TPosSearchDlg dialog(parent);
  dialog.SearchKey = call.SearchKey;
  dialog.StartPosition = call.StartPosition;
  dialog.ResultPosition = 0;
  dialog.exec();
  call.ResultPosition = dialog.ResultPosition;
}
