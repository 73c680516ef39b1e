#pragma once
// The document choice and the order overview as the page editor reaches them: one call struct
// per window with the window's own field names, and a Show... function that creates the
// window, shows it modally, copies the results into the struct and frees the window. Each can
// be replaced by a hook (tests of the page editor answer with a prepared result instead of a
// window); an empty hook restores the window.

#include "DocumentRecords.h"

#include <QString>

#include <functional>

class QWidget;
class TVAccess;

struct TDocAuswahlCall {
  // In: the page editor's controls, positioned on the project (the head is locked by the
  // editor; the window writes the chosen document's numbers into the head's buffer only).
  TVAccess* Position = nullptr;  // POS_Erf, view POS_Table
  TVAccess* Title = nullptr;     // POSTITEL, view Titel_Table
  TVAccess* Lot = nullptr;       // POSLOS_Erf, view LOS_Table
  TVAccess* Head = nullptr;      // FKT_Erf, view FKT_Table
  bool WartungMode = false;
  // Out.
  TDocType DocType = dtAngebot;
  int TeilRecNr = 0;  // 99 after "Be&enden  "
  bool Cancelled = true;
};

struct TBesUebCall {
  // In: the project key and the lot, title and position number of the active position.
  QString KommNr;
  QString LosNr;
  QString TitelNr;
  QString PosNr;
};

// Whether a document was chosen (Cancelled false).
bool ShowDocAuswahl(QWidget* owner, TDocAuswahlCall& call);
void ShowOrderOverview(QWidget* owner, const TBesUebCall& call);

void SetDocAuswahlHook(std::function<bool(QWidget* owner, TDocAuswahlCall& call)> hook);
void SetOrderOverviewHook(std::function<void(QWidget* owner, const TBesUebCall& call)> hook);

// The supplement release, opened from the document choice's "Übernahme" with the head's first
// element. Without a window set, TSetNachtrag is shown; tests set one instead.
using TSetNachtragFn = std::function<void(QWidget* owner, int32_t startPosition)>;
void SetSetNachtragWindow(TSetNachtragFn show);
void ShowSetNachtrag(QWidget* owner, int32_t startPosition);
