/*
 * Opens the document data window and the document explorer for callers that know only a call
 * structure. An installed hook replaces the window entirely; otherwise the window is filled from
 * the call, run modally, and its results are copied back into the same structure.
 */
#include "ProjectHeadCalls.h"

#include "DokdatenNeu.h"
#include "ProjectHeadStore.h"
#include "ZRDocExplorer.h"

namespace {

// The function-local static is built on first use, so a hook can be installed even during static
// initialisation; an empty one selects the real window.
std::function<bool(QWidget*, TDocumentDatenCall&)>& DocumentDatenHook() {
  static std::function<bool(QWidget*, TDocumentDatenCall&)> hook;
  return hook;
}
std::function<void(QWidget*, TDocExplorerCall&)>& DocExplorerHook() {
  static std::function<void(QWidget*, TDocExplorerCall&)> hook;
  return hook;
}

}  // namespace

void SetDocumentDatenHook(std::function<bool(QWidget*, TDocumentDatenCall&)> hook) { DocumentDatenHook() = std::move(hook); }
void SetDocExplorerHook(std::function<void(QWidget*, TDocExplorerCall&)> hook) { DocExplorerHook() = std::move(hook); }

bool ShowDocumentDaten(QWidget* owner, TDocumentDatenCall& call) {
  if (DocumentDatenHook()) return DocumentDatenHook()(owner, call);
  TDocumentDaten window(owner);
  window.WartungMode = call.WartungMode;
  window.FromFaultService = call.FromFaultService;
  window.PresetCustomer = call.PresetCustomer;
  window.LoadFromHead(call.Head);
  window.exec();
  call.Cancelled = window.Cancelled;
  call.DocKind = call.Cancelled ? 0 : window.DocKind;
  call.TeilRecNr = 0;
  // The key is handed over after a cancel too, so the caller can pass it to
  // ReleaseReservedProject.
  call.ReservedKey = window.ReservedKey();
  return !call.Cancelled;
}

void ReleaseReservedProject(TDocumentDatenCall& call) {
  if (call.ReservedKey.isEmpty()) return;
  TProjectHeadStore::ReleaseProjectNumber(call.ReservedKey);
  // Clearing the key makes a repeated call do nothing.
  call.ReservedKey.clear();
}

void ShowDocExplorer(QWidget* owner, TDocExplorerCall& call) {
  if (DocExplorerHook()) {
    DocExplorerHook()(owner, call);
    return;
  }
  TDocExplorer window(owner, call.ReadOnly ? nullptr : call.Head);
  window.SetReadOnly(call.ReadOnly);
  window.DocType = call.DocType;
  // When loading fails, no window appears and call.Saved keeps the caller's value.
  if (!window.LoadProject(call.HeadPosition)) return;
  window.exec();
  call.Saved = window.Saved();
}
