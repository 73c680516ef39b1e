#pragma once
// The search windows as other folders reach them: one call struct per window with the
// window's own field names, and a Show... function that creates the window, shows it modally,
// copies the results into the struct and frees the window. Each function can be replaced by a
// hook (tests of the calling windows answer with a prepared result instead of a window).
//
// Names other windows use for the same things:
//   TSearchDialog  Kind = SuchKZ, SourceTable = ExternAccess, TechniciansOnly = NurMonteure,
//                  PickedKonto = ResultNumber, PickedKey = ResultKey, PickedAnrede,
//                  PickedBezeichn, PickedBranche, PickedStrasse, PickedOrt = ResultText 1..5
//                  (customers), PickedPostfach = ResultText 11; the supplier's marker from
//                  KreKennung = ResultKennung; "taken" = ResultKey not empty.
//   TDebSearch     the cancel flag = Cancelled; the chosen customer is the current record of
//                  the control handed over (Access).
//   TADRSuchForm   ChosenPosition (0 = none), ChosenKonto, ChosenKey.

#include <QChar>
#include <QString>

#include <array>
#include <functional>

class QWidget;
class TVAccess;

struct TSearchDialogCall {
  // In: the kind letter D K P M S G F L; for D, K and P optionally the caller's own control
  // on the address file (results are then read through it, and it is left on the record).
  QChar SuchKZ;
  TVAccess* ExternAccess = nullptr;
  bool NurMonteure = false;  // P: technicians only (MArt "M")
  // In for L (the article whose stock records are listed): ResultNumber and ResultText[1].
  // Out: the fields of the taken record; all empty or 0 when nothing was taken.
  QString ResultNumber;
  QString ResultKey;
  std::array<QString, 13> ResultText;  // 1..12; [0] unused
  QString ResultPayment;
  int ResultDueDays = 0;
  QString ResultKennung;  // at most one character
  int ResultPosition = 0; // L: the stock record's position

  bool Taken() const { return !ResultKey.isEmpty(); }
};

struct TDebSearchCall {
  // In: the caller's open control on the address file (customers); out: positioned on the
  // chosen customer when Cancelled is false.
  TVAccess* Access = nullptr;
  bool Cancelled = true;
};

struct TADRSuchCall {
  int ChosenPosition = 0;  // 0 = nothing chosen
  QString ChosenKonto;
  QString ChosenKey;
};

// Each returns whether a record was taken.
bool ShowSearchDialog(QWidget* owner, TSearchDialogCall& call);
bool ShowDebSearch(QWidget* owner, TDebSearchCall& call);
bool ShowADRSuch(QWidget* owner, TADRSuchCall& call);

// The catalogue picker in pick mode (area letter, address kind letter; the picked record's
// position, 0 for none), for the fragment buttons of the customer search. Registered by the
// picker's window; without one those buttons are disabled.
using TCatalogPickFn = std::function<int(QWidget* owner, QChar areaKZ, QChar adrKZ)>;
void SetCatalogPicker(TCatalogPickFn picker);
const TCatalogPickFn& CatalogPicker();

// An empty hook restores the window.
void SetSearchDialogHook(std::function<bool(QWidget* owner, TSearchDialogCall& call)> hook);
void SetDebSearchHook(std::function<bool(QWidget* owner, TDebSearchCall& call)> hook);
void SetADRSuchHook(std::function<bool(QWidget* owner, TADRSuchCall& call)> hook);
