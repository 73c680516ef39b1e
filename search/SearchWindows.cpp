/*
 * Runs each search window as a modal object on the stack and moves values between it and a call
 * struct, inputs before exec() and results after it. A Show function asks its hook first; a hook
 * that is set answers alone and no window is built. The hooks and the catalogue picker sit in
 * function-local statics, so one that is set stays in force for later calls until it is replaced.
 */
#include "SearchWindows.h"

#include "ADRSuch.h"
#include "PageSearcherLogic.h"
#include "Search.h"
#include "ZRSearchEdit.h"
#include "ZRDebSearch.h"
#include "ZRSearch.h"
#include "TVAccess.h"

namespace {

// Hands out a reference to the one stored hook, so the setter and the Show function work on the
// same object. The local static is built on first use and is therefore ready even for a setter
// that runs during static initialisation.
std::function<bool(QWidget*, TSearchDialogCall&)>& SearchDialogHook() {
  static std::function<bool(QWidget*, TSearchDialogCall&)> hook;
  return hook;
}
std::function<bool(QWidget*, TDebSearchCall&)>& DebSearchHook() {
  static std::function<bool(QWidget*, TDebSearchCall&)> hook;
  return hook;
}
std::function<bool(QWidget*, TADRSuchCall&)>& ADRSuchHook() {
  static std::function<bool(QWidget*, TADRSuchCall&)> hook;
  return hook;
}

std::function<bool(QWidget*, TPageSearcherCall&)>& PageSearcherHook() {
  static std::function<bool(QWidget*, TPageSearcherCall&)> hook;
  return hook;
}

std::function<bool(QWidget*, TSearchFktCall&)>& SearchFktHook() {
  static std::function<bool(QWidget*, TSearchFktCall&)> hook;
  return hook;
}

TCatalogPickFn& CatalogPickerSlot() {
  static TCatalogPickFn picker;
  return picker;
}

// The picker itself in pick mode.
const TCatalogPickFn& DefaultCatalogPicker() {
  static const TCatalogPickFn picker = [](QWidget* owner, QChar areaKZ, QChar adrKZ) {
    TPageSearcherCall call;
    call.PickMode = true;
    call.AreaKZ = areaKZ;
    call.AdrKZ = adrKZ;
    // The call goes through the public function, so a page searcher hook also answers for the
    // catalogue picker; a hook that leaves the struct untouched yields position 0.
    ShowPageSearcher(owner, call);
    return call.PickedPosition;
  };
  return picker;
}

}  // namespace

void SetSearchDialogHook(std::function<bool(QWidget*, TSearchDialogCall&)> hook) { SearchDialogHook() = std::move(hook); }
void SetDebSearchHook(std::function<bool(QWidget*, TDebSearchCall&)> hook) { DebSearchHook() = std::move(hook); }
void SetADRSuchHook(std::function<bool(QWidget*, TADRSuchCall&)> hook) { ADRSuchHook() = std::move(hook); }
void SetPageSearcherHook(std::function<bool(QWidget*, TPageSearcherCall&)> hook) { PageSearcherHook() = std::move(hook); }

void SetSearchFktHook(std::function<bool(QWidget*, TSearchFktCall&)> hook) { SearchFktHook() = std::move(hook); }

bool ShowSearchFkt(QWidget* owner, TSearchFktCall& call) {
  if (SearchFktHook()) return SearchFktHook()(owner, call);
  TSearchFkt window(owner);
  window.PositionsKopie = call.PositionsKopie;
  window.StuecklistenKopie = call.StuecklistenKopie;
  window.Auswahl = call.Auswahl;
  window.GanzerBaum = call.GanzerBaum;
  window.StartFKTPos = call.StartFKTPos;
  window.WartungsModus = call.WartungsModus;
  window.exec();
  call.KommNr = window.GetKommNr();
  call.FKTPos = window.FKTPos;
  call.SprungPos = window.SprungPos;
  call.Markiert = window.Markiert;
  const TVAccess* head = window.HeadView();
  const int konto = head ? head->FieldNumber(QStringLiteral("KONTO")) : -1;
  // Without a project number the head may merely stand on a line that was browsed, so its KONTO is
  // passed on only together with a number. The text is copied while the window still exists.
  call.Konto = konto >= 0 && !call.KommNr.isEmpty() ? head->FieldText(konto).trimmed() : QString();
  return call.Taken();
}

void ResetPageSearcherMemory() { PageSearcherLogic::Memory() = {}; }

bool ShowPageSearcher(QWidget* owner, TPageSearcherCall& call) {
  if (PageSearcherHook()) return PageSearcherHook()(owner, call);
  TPageSearcher picker(owner);
  picker.SetPickMode(call.PickMode);
  picker.AreaKZ = call.AreaKZ;
  picker.AdrKZ = call.AdrKZ;
  // A null letter keeps the picker's own default instead of overwriting it.
  if (!call.HideTabKZ.isNull()) picker.HideTabKZ = call.HideTabKZ;
  picker.HideDirect = call.HideDirect;
  picker.Calculation = call.Calculation;
  picker.OnTakeItem = call.OnTakeItem;
  picker.exec();
  call.PickedKZ = picker.PickedKZ;
  call.PickedPosition = picker.PickedPosition;
  call.PickedNumber = picker.PickedNumber;
  call.LeiNrInPosNr = picker.LeiNrInPosNr;
  call.TakenCount = picker.TakenCount;
  return call.PickedPosition != 0;
}

bool ShowSearchDialog(QWidget* owner, TSearchDialogCall& call) {
  if (SearchDialogHook()) return SearchDialogHook()(owner, call);
  TSearchDialog dialog(owner);
  // The global pointer names the dialog only while it runs; it is reset below because the object
  // ends with this function.
  SearchDialog = &dialog;
  dialog.SuchKZ = call.SuchKZ;
  dialog.ExternAccess = call.ExternAccess;
  dialog.NurMonteure = call.NurMonteure;
  // ResultNumber and ResultText travel in both directions; the other results are only read back.
  dialog.ResultNumber = call.ResultNumber;
  dialog.ResultText = call.ResultText;
  dialog.exec();
  SearchDialog = nullptr;
  call.ResultNumber = dialog.ResultNumber;
  call.ResultKey = dialog.ResultKey;
  call.ResultText = dialog.ResultText;
  call.ResultPayment = dialog.ResultPayment;
  call.ResultDueDays = dialog.ResultDueDays;
  call.ResultKennung = dialog.ResultKennung;
  call.ResultPosition = dialog.ResultPosition;
  return call.Taken();
}

bool ShowDebSearch(QWidget* owner, TDebSearchCall& call) {
  if (DebSearchHook()) return DebSearchHook()(owner, call);
  TDebSearch dialog(owner);
  dialog.SetAccess(call.Access);
  dialog.exec();
  // Access needs no copying back: the dialog moves the caller's own control, which already stands
  // on the chosen customer.
  call.Cancelled = dialog.Cancelled;
  return !call.Cancelled;
}

// An empty std::function tests as false, which selects the default. If the reference is to the
// slot, a later SetCatalogPicker() changes what it calls.
const TCatalogPickFn& CatalogPicker() { return CatalogPickerSlot() ? CatalogPickerSlot() : DefaultCatalogPicker(); }
void SetCatalogPicker(TCatalogPickFn picker) { CatalogPickerSlot() = std::move(picker); }

bool ShowADRSuch(QWidget* owner, TADRSuchCall& call) {
  if (ADRSuchHook()) return ADRSuchHook()(owner, call);
  TADRSuchForm dialog(owner);
  ADRSuchForm = &dialog;
  dialog.exec();
  ADRSuchForm = nullptr;
  call.ChosenPosition = dialog.ChosenPosition;
  call.ChosenKonto = dialog.ChosenKonto;
  call.ChosenKey = dialog.ChosenKey;
  return call.ChosenPosition != 0;
}
