#pragma once
// The new-project window ("Dokumentendaten") and the project explorer as the page editor
// reaches them: one call struct per window with the window's own field names, and a Show...
// function that creates the window, shows it modally, copies the results into the struct and
// frees the window. Each can be replaced by a hook (tests of the page editor answer with a
// prepared result); an empty hook restores the window.
//
// Guarantees:
// - ShowDocumentDaten leaves the editor's head buffer untouched unless Weiter completed
//   (Cancelled false); then the buffer holds the whole new head.
// - The project number of a completed new head stays reserved against other workstations
//   (ReservedKey) until the editor calls ReleaseReservedProject, after it has inserted the head
//   or dropped the document. A cancelled window has released it already.
// - ShowDocExplorer writes the head only on "&Speichern", through the editor's own head control
//   (which holds the record's lock); in read-only mode it reads the head through a control of
//   its own and writes nothing but what its Part lets every user change (nothing of the head).

#include <QString>

#include <cstdint>
#include <functional>

#include "DocumentRecords.h"

class QWidget;
class TVAccess;

struct TDocumentDatenCall {
  // In.
  bool WartungMode = false;
  bool FromFaultService = false;  // the invoice number may stay empty
  QString PresetCustomer;         // maintenance mode: the customer filled in at show
  TVAccess* Head = nullptr;       // the editor's head control (view FKT_Table)
  // Out.
  bool Cancelled = true;
  int DocKind = 0;    // 0 project only, 1 offer, 2 order, 3 invoice, 4 repair, 5 credit note
  int TeilRecNr = 0;  // always 0: a new head has no part invoice
  QString ReservedKey;  // the trimmed project number still reserved for this workstation
};

// Whether a new head was handed over (Cancelled false).
bool ShowDocumentDaten(QWidget* owner, TDocumentDatenCall& call);
// Ends the reservation of a completed new head's number (after the head was inserted, or when
// the document was dropped).
void ReleaseReservedProject(TDocumentDatenCall& call);

struct TDocExplorerCall {
  // In: the editor's head control (positioned and locked on the project); in read-only mode
  // it may be null and only HeadPosition counts.
  TVAccess* Head = nullptr;
  int32_t HeadPosition = 0;
  TDocType DocType = dtAngebot;
  bool ReadOnly = false;
  // Out: the head was rewritten by "&Speichern".
  bool Saved = false;
};

void ShowDocExplorer(QWidget* owner, TDocExplorerCall& call);

void SetDocumentDatenHook(std::function<bool(QWidget* owner, TDocumentDatenCall& call)> hook);
void SetDocExplorerHook(std::function<void(QWidget* owner, TDocExplorerCall& call)> hook);
