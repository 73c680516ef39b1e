/*
 * Shows three modal windows, with a replaceable function slot in front of each. A setter fills the
 * slot that its show function tests first: a filled slot receives the arguments and no window is
 * built, an empty one lets a window run on the stack for the length of exec().
 */
#include "DocChoiceCalls.h"

#include "BestellUebersicht.h"
#include "SetNachtrag.h"
#include "Messages.h"
#include "ZRDocAuswahl.h"

namespace {

std::function<bool(QWidget*, TDocAuswahlCall&)>& DocAuswahlHook() {
  static std::function<bool(QWidget*, TDocAuswahlCall&)> hook;
  return hook;
}
std::function<void(QWidget*, const TBesUebCall&)>& OrderOverviewHook() {
  static std::function<void(QWidget*, const TBesUebCall&)> hook;
  return hook;
}
TSetNachtragFn& SetNachtragWindow() {
  static TSetNachtragFn show;
  return show;
}

}  // namespace

void SetDocAuswahlHook(std::function<bool(QWidget*, TDocAuswahlCall&)> hook) { DocAuswahlHook() = std::move(hook); }
void SetOrderOverviewHook(std::function<void(QWidget*, const TBesUebCall&)> hook) { OrderOverviewHook() = std::move(hook); }
void SetSetNachtragWindow(TSetNachtragFn show) { SetNachtragWindow() = std::move(show); }

// The hook is asked before the pointer check, so it can answer a call without controls. Without a
// hook, one null control returns false and leaves the out fields untouched.
bool ShowDocAuswahl(QWidget* owner, TDocAuswahlCall& call) {
  if (DocAuswahlHook()) return DocAuswahlHook()(owner, call);
  if (!call.Position || !call.Title || !call.Lot || !call.Head) return false;
  TDocAuswahl window(owner, *call.Position, *call.Title, *call.Lot, *call.Head);
  window.WartungMode = call.WartungMode;
  window.exec();
  // Copied after a cancelled window too, so DocType and TeilRecNr are overwritten even when false
  // is returned.
  call.DocType = window.DocType();
  call.TeilRecNr = window.TeilRecNr();
  call.Cancelled = window.Cancelled();
  return !call.Cancelled;
}

void ShowOrderOverview(QWidget* owner, const TBesUebCall& call) {
  if (OrderOverviewHook()) {
    OrderOverviewHook()(owner, call);
    return;
  }
  TBesUeb_Form window(owner);
  window.KommNr = call.KommNr;
  window.LosNr = call.LosNr;
  window.TitelNr = call.TitelNr;
  window.PosNr = call.PosNr;
  window.exec();
}

void ShowSetNachtrag(QWidget* owner, int32_t startPosition) {
  if (SetNachtragWindow()) {
    SetNachtragWindow()(owner, startPosition);
    return;
  }
  TSetNachtrag window(owner);
  window.StartPosition = startPosition;
  window.exec();
}
