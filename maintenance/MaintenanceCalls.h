#pragma once
// The seams between the maintenance windows and into maintenance printing: one call struct per
// window with what the caller hands over (names as the windows know them), one function per
// window that runs it, and a setter through which the callee's folder puts the window in
// place when it starts up (tests put their recorders there). While a window is not set, its
// call shows "Das Fenster "<Caption>" ist noch nicht verfügbar." and returns false, so that a
// caller never depends on a window that is not built.
//
// Windows that need more than these calls add their call structs here, beside these.

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

class QWidget;
class TPSASearch;
class TVAccess;

// The projects window "Wartungsprojekte" on a key (`TWartProjekte.OpenByKey`): its own
// instance in caller mode, not modal; the caller stays disabled until OnCallerClose runs.
struct TWartProjekteCall {
  // Project, site and device number joined by "." (a fourth part, the contract, is ignored).
  QString Key;
  // Called with the projects window when it closes (`TWartProjekte.OnCallerClose`); may be empty.
  std::function<void(QWidget*)> OnCallerClose;
  QWidget* Caller = nullptr;
};
bool ShowWartProjekte(QWidget* owner, TWartProjekteCall& call);
void SetWartProjekteWindow(std::function<bool(QWidget*, TWartProjekteCall&)> window);

// The device-data window "Gerätedaten" (`TWFormGER`), modal.
struct TWFormGERCall {
  QString KZ;  // "G" device data, "M" measurement values
  QString Konto, StOrtNr, AnlNr;
  QString FormFile;  // the device's `GFormular` + ".MSK" or `MFormular` + ".MES"
};
bool ShowWFormGER(QWidget* owner, TWFormGERCall& call);
void SetWFormGERWindow(std::function<bool(QWidget*, TWFormGERCall&)> window);

// The Word mail merge of a list (`TmsWordMerge`): the action the user chose, the merge data file
// to write and the list's columns and rows (as the merge data file holds them, the first
// column first). Action 0 connects an existing document, 1 merges into a new document for
// editing, 2 merges to the printer, 3 makes a new document from a template, 4 writes the data
// file only; the merge chooses the document, template or data file itself.
struct TWordMergeCall {
  int Action = 0;
  QString OutputFile;
  QChar Delimiter = QLatin1Char('\t');
  QStringList FieldNames;
  QVector<QStringList> Rows;
};
bool RunWordMerge(QWidget* owner, TWordMergeCall& call);
void SetWordMergeRunner(std::function<bool(QWidget*, TWordMergeCall&)> runner);
bool WordMergeRunnerSet();

// The customer-service print "Kundendienst / Benachrichtigung" (`TWartKDSDruck`), modal.
struct TWartKDSDruckCall {
  QChar PrintKind;            // 'K' plan entries, 'S' fault orders (`TWartKDSDruck.SetPrintKind`)
  QStringList Selection;      // per entry in grid order: "S" or "-" + the record counter, five digits
  bool NurSelektierte = false;         // `cbxNurSelektierte` ticked ...
  bool NurSelektierteEnabled = false;  // ... and enabled (at least one row selected)
  QString Info;               // `labInfo`: "Selektierte Einträge: n, Einträge gesamt: m"
};
bool ShowWartKDSDruck(QWidget* owner, TWartKDSDruckCall& call);
void SetWartKDSDruckWindow(std::function<bool(QWidget*, TWartKDSDruckCall&)> window);

// The Word letters "Kundendienst / Benachrichtigung über WORD" (`TWartWordDruck`), modal: the
// physical record positions of the current records (-1 for none), on which the window
// positions its own tables, and the device's form names.
struct TWartWordDruckCall {
  int32_t Monteur = -1, Vertrag = -1, Anlage = -1, Standort = -1, Projekt = -1, Plan = -1, Stoerung = -1;
  QString MFormular, GFormular;
};
bool ShowWartWordDruck(QWidget* owner, TWartWordDruckCall& call);
void SetWartWordDruckWindow(std::function<bool(QWidget*, TWartWordDruckCall&)> window);

// The contract print "Vertragsdruck" (`TWartVERDruck`), modal: the print kind
// (`SetPrintKind`, 'V' from the projects window) and the caller's views of projects, sites,
// devices, contracts and article lists, each positioned on the record shown (a view may be
// empty or null: nothing of that level is shown). The window reads through views of its own
// placed on these records and leaves the caller's where they are.
struct TWartVERDruckCall {
  QChar PrintKind = QLatin1Char('V');
  TVAccess* ProjectView = nullptr;
  TVAccess* SiteView = nullptr;
  TVAccess* DeviceView = nullptr;
  TVAccess* ContractView = nullptr;
  TVAccess* ArticleView = nullptr;
};
bool ShowWartVERDruck(QWidget* owner, TWartVERDruckCall& call);
void SetWartVERDruckWindow(std::function<bool(QWidget*, TWartVERDruckCall&)> window);

// The project, site and device search panel "Auswahl Wartungsprojekt" (PSASearch.h), made
// with the owner's window as its owner and RebuildOnShow set; the owner sets OnClose (and, for
// one customer's projects, CustomerOnly and CustomerAccount before every show), shows it and
// destroys it with itself.
TPSASearch* CreatePSASearch(QWidget* owner);

// "Das Fenster "<caption>" ist noch nicht verfügbar."
QString MaintenanceWindowMissingText(const QString& caption);
