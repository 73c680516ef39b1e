#include "EditorCalls.h"

#include "PageEdit.h"
#include "PosSearchDlg.h"
#include "WindowOpener.h"

void RegisterEditorWindows(TWindowOpener* opener) {
  RegisterPageEditorCopy();  // copy, paste and numbering mode
  if (!opener) return;
  // The page view, search, import and invoice-text commands.
  TPageEditor::RegisterPageViewCommands();
  opener->RegisterKind(9, [](const TOpenRequest&) -> QWidget* {
    auto* editor = new TPageEditor;
    editor->SetWartungMode(true);
    editor->CloseWhenCancelled = false;  // opened from the main window, not from a planning window
    return editor;
  });
  // The insert, delete and new-document commands.
  TPageEditor::InstallEditCommands();
  // The hand-offs: printing.
  TPageEditor::InstallHandOffCommands();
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

// ---- the planning hand-over and the template merge ----

void TMaintenanceInvoiceData::Clear() {
  PlanProjNr = 0;
  PlanStOrtNr.clear();
  PlanAnlNr.clear();
  PlanVertragNr.clear();
  PlanEntryNr = PlanFaultNr = -1;
  PlanFlatRate = 0;
  PlanPreText.clear();
  PlanClosingText.clear();
  PlanCostCentre.clear();
  PlanCustomer.clear();
  OperatorAccount.clear();
  FromFaultService = false;
  PlanAddressMode.clear();
  PlanAddress = TPlanAddress();
  PlanBetr = QStringList(5);
}

namespace {
TTemplateMerge& TemplateMergeSlot() {
  static TTemplateMerge merge;
  return merge;
}
}  // namespace

void SetTemplateMerge(TTemplateMerge merge) { TemplateMergeSlot() = std::move(merge); }
const TTemplateMerge& TemplateMerge() { return TemplateMergeSlot(); }
