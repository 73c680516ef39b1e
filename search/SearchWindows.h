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
//   TPageSearcher  SearchArea = AreaKZ, NoContainer = HideDirect, PickedKind = PickedKZ,
//                  PickedKey = PickedNumber; the calculation window's flag is Calculation.

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class QObject;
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

// A record handed over by the catalogue picker (direct mode, or each entry of the container):
// the picker, the kind letter (M S G F L), the record's number, three texts (empty), the
// quantity (0 in direct mode), two further values (0), the record's position, the state of
// "&Pos.-Nr." and a flag (false). A handler that throws stops a container transfer: the entry
// and those after it stay in the container and the error's text is shown.
using TTakeItemEvent =
    std::function<void(QObject* sender, QChar kind, const QString& number, const QString& text1,
                       const QString& text2, const QString& text3, double quantity, double value2,
                       double value3, int position, bool leiNrInPosNr, bool flag)>;

struct TPageSearcherCall {
  // In.
  bool PickMode = false;      // SetPickMode
  QChar AreaKZ;               // M S G F L A; null = all catalogue tabs
  QChar AdrKZ;                // for A: the address kind searched (D K P)
  QChar HideTabKZ;            // a tab hidden in key search: C M S G F L
  bool HideDirect = false;    // no container/direct toggle
  bool Calculation = false;   // the calculation window's call; changes nothing
  TTakeItemEvent OnTakeItem;
  // Out.
  QChar PickedKZ;             // M S G F L, or the address's own KZ
  int PickedPosition = 0;     // 0 = nothing picked
  QString PickedNumber;
  bool LeiNrInPosNr = false;
  int TakenCount = 0;         // records handed to OnTakeItem
};

// The project selection ("Projekte suchen..."). Modes: plain (no flag), position copy
// (PositionsKopie), bill-of-material copy (PositionsKopie and StuecklistenKopie), print
// selection (Auswahl 'P' with StartFKTPos, the head position of the printed document). Every
// call shows a new window: Markiert starts empty and the tree is read afresh. In the copy modes
// the marked elements also go to FormControll->CopyList ("L;", "T;", "P;", "X;", "p;", "s;"
// followed by the element's record position).
struct TSearchFktCall {
  // In.
  bool PositionsKopie = false;
  bool StuecklistenKopie = false;
  QChar Auswahl;
  bool GanzerBaum = false;
  int32_t StartFKTPos = 0;
  bool WartungsModus = false;
  // Out.
  QString KommNr;        // GetKommNr: empty when no project was taken
  int32_t FKTPos = 0;
  int32_t SprungPos = 0;
  QStringList Markiert;
  QString Konto;         // the head's KONTO, for the document links

  bool Taken() const { return !KommNr.isEmpty(); }
};

// Each returns whether a record was taken (the picker: picked, PickedPosition not 0).
bool ShowSearchDialog(QWidget* owner, TSearchDialogCall& call);
bool ShowDebSearch(QWidget* owner, TDebSearchCall& call);
bool ShowADRSuch(QWidget* owner, TADRSuchCall& call);
bool ShowPageSearcher(QWidget* owner, TPageSearcherCall& call);
bool ShowSearchFkt(QWidget* owner, TSearchFktCall& call);
// Forgets what the picker remembers between openings (tab, mode, toggles, panel width); the
// program calls it when its main window is shown.
void ResetPageSearcherMemory();

// The catalogue picker in pick mode (area letter, address kind letter; the picked record's
// position, 0 for none), for the fragment buttons of the customer search: the picker itself
// (through ShowPageSearcher and its hook) unless one is set; an empty one restores it.
using TCatalogPickFn = std::function<int(QWidget* owner, QChar areaKZ, QChar adrKZ)>;
void SetCatalogPicker(TCatalogPickFn picker);
const TCatalogPickFn& CatalogPicker();

// An empty hook restores the window.
void SetSearchDialogHook(std::function<bool(QWidget* owner, TSearchDialogCall& call)> hook);
void SetDebSearchHook(std::function<bool(QWidget* owner, TDebSearchCall& call)> hook);
void SetADRSuchHook(std::function<bool(QWidget* owner, TADRSuchCall& call)> hook);
void SetPageSearcherHook(std::function<bool(QWidget* owner, TPageSearcherCall& call)> hook);
void SetSearchFktHook(std::function<bool(QWidget* owner, TSearchFktCall& call)> hook);

