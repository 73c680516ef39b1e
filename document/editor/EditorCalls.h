#pragma once
// The page editor's windows as the window opener knows them. The main window's creation calls
// this once; kind 9 ("Wartungsrechnung" in the side bar) opens the page editor in maintenance
// mode.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "DocChoiceCalls.h"

class QWidget;
class TWindowOpener;

void RegisterEditorWindows(TWindowOpener* opener);

// The position search of the open document. In: SearchKey (the head's "Key" left-justified to
// 10), StartPosition (the head's "ErstePos"). Out: ResultPosition, 0 when none was chosen.
struct TPosSearchCall {
  QString SearchKey;
  int32_t StartPosition = 0;
  int32_t ResultPosition = 0;
};
void ShowPosSearch(QWidget* parent, TPosSearchCall& call);
// Tests: called instead of the dialog while set (nullptr restores the dialog).
void SetPosSearchHook(std::function<void(TPosSearchCall&)> hook);

// The supplement release: ShowSetNachtrag(QWidget*, int32_t startPosition) of DocChoiceCalls.h,
// the document choice's seam (SetSetNachtragWindow is its test hook); it shows TSetNachtrag.

// ---- the new document's planning hand-over and the template merge ----

// The address a planning window hands over with a new maintenance invoice.
struct TPlanAddress {
  QString Name1, Name2, Name3, Name4, Strasse, Ort, Telefon, Fax, Mobiltelefon, Email, Homepage;
};

// The editor's presets for a new maintenance invoice, set by the planning windows before "Ne&u"
// runs. The second names are those the maintenance planning uses; each is the same field.
struct TMaintenanceInvoiceData {
  TMaintenanceInvoiceData() = default;
  TMaintenanceInvoiceData(const TMaintenanceInvoiceData&) = delete;
  TMaintenanceInvoiceData& operator=(const TMaintenanceInvoiceData&) = delete;
  // Sets every field back to "no planning".
  void Clear();

  int32_t PlanProjNr = 0;           // maintenance project number, 0 none
  QString PlanStOrtNr, PlanAnlNr;   // site and installation number
  QString PlanVertragNr;            // contract number
  int32_t PlanEntryNr = -1;         // plan entry counter, -1 none
  int32_t PlanFaultNr = -1;         // fault-order counter, -1 none
  double PlanFlatRate = 0;          // price of the flat-rate first position, 0 none
  QString PlanPreText, PlanClosingText;  // template names without ".RTF"
  QString PlanCostCentre;
  QString PlanCustomer;             // the invoice recipient's account
  QString OperatorAccount;
  bool FromFaultService = false;
  QString PlanAddressMode;          // "CREATE": write the project's extended address
  TPlanAddress PlanAddress;
  QStringList PlanBetr = QStringList(5);  // the five subject lines

  int32_t& MaintProject = PlanProjNr;
  QString& MaintSite = PlanStOrtNr;
  QString& MaintDevice = PlanAnlNr;
  QString& MaintContract = PlanVertragNr;
  QString& MaintCostCentre = PlanCostCentre;
  QString& InvoiceAccount = PlanCustomer;
  double& FlatPrice = PlanFlatRate;
  QString& ReportTemplate = PlanPreText;
  QString& ClosingTextTemplate = PlanClosingText;
  int32_t& FaultOrderCounter = PlanFaultNr;
  int32_t& PlanEntryCounter = PlanEntryNr;
  QString& NewAddressKind = PlanAddressMode;
  TPlanAddress& NewAddress = PlanAddress;
};

// What the merge of a template's «…» fields receives.
struct TTemplateMergeCall {
  int32_t EntryNr = -1, FaultNr = -1;
  QString ProjNr, StOrtNr, AnlNr, VertragNr;
  QWidget* Editor = nullptr;  // the text band's rich edit
  bool Failed = false;        // set by the merge when the fields could not be filled (told)
};
// The merge of the maintenance print; while none is set a template goes in unmerged.
using TTemplateMerge = std::function<void(TTemplateMergeCall& call)>;
void SetTemplateMerge(TTemplateMerge merge);
const TTemplateMerge& TemplateMerge();
// Copy and paste of positions: the MIME type of the program's own clipboard block ("Orvilan
// Positionen").
inline constexpr char kPositionsClipboardFormat[] = "application/x-orvilan-positionen";
// Sets the page editor's copy and numbering-mode commands (RegisterEditorWindows calls it).
void RegisterPageEditorCopy();

// ---- the planning windows' entry points into the page editor ----
// editor: the page editor window (the MDI child "PageEditor" or its sub-window); another widget
// is left alone.
// Opens the document of the project key, or starts a new one (with the presets of the planning)
// for an empty key.
void OpenDocumentByKey(QWidget* editor, const QString& key);
// The project key of the document last edited (after saving: the saved head's key).
QString GetProjectKey(QWidget* editor);
// Maintenance mode: the start toolbar and the last maintenance documents.
void SetWartungMode(QWidget* editor, bool on);
// The presets of the next new document (nullptr for another widget); set before
// OpenDocumentByKey with an empty key.
TMaintenanceInvoiceData* MaintenanceInvoiceData(QWidget* editor);
// Opened from a planning window (EditorFromPlanningFlag): in maintenance mode the editor closes
// itself when its document work ends. The window opener's editor starts with it cleared.
void SetFromPlanning(QWidget* editor, bool on);
// True once a print run of this editor booked its document into the invoice journal (false
// at creation). A later run that does not book (a preview) leaves it set.
bool EditorBookedFlag(QWidget* editor);
// Called once as the editor goes (closed by the user, by itself after saving, or deleted),
// before it releases its objects: the project key of the document last edited (trimmed, empty
// when none was saved) and EditorBookedFlag. An empty function removes it.
using TEditorClosedCallback = std::function<void(const QString& key, bool booked)>;
void SetEditorClosedCallback(QWidget* editor, TEditorClosedCallback callback);
