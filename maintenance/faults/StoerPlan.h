#pragma once
// The fault-service planning window "Störungsplanung" (kind 21): breakdown calls taken as fault
// orders ("&Störannahme"), tied to the customer's project, site, device and contract through the
// search panel, edited one at a time in the edit panel under the order's record lock, set in
// status and deleted; the head shows the customer and the order's project, site, device and
// contract. The work on the orders is TStoerPlanLogic's; this class is the window around it.
//
// A recognised caller presets the window (SetCustomerKey with the caller key); the main window
// re-reads it on the copy-data message 777 (RefreshGrid, called by name).
//
// The commands that hand an order on to other windows ("&Ausgabe", "A&usgabe Word",
// "&Wartungsprojekt", "Erfa&ssen", the open items, the device data) are the hand-over part
// (StoerPlanHandOver.cpp). "Erfa&ssen" opens the page editor on the order's invoice; the
// editor's end acts on that order by its record counter, also when this window has gone.

#include "StoerPlanLogic.h"
#include "ZRGrid.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFormPosition;
struct TCaptureSource;
struct TMaintenanceInvoiceData;
class TPSASearch;

namespace btrv {
class TDM_Btrieve;
}

class TStoerPlan : public QWidget {
  Q_OBJECT

 public:
  explicit TStoerPlan(QWidget* parent = nullptr, btrv::TDM_Btrieve* module = nullptr);
  ~TStoerPlan() override;

  // The commands of the hand-over part, by the control's text.
  enum class THandOver { Ausgabe, AusgabeWord, Wartungsprojekt, Erfassen, OffenePosten, Geraetedaten, Messdaten };
  using THandOverFn = std::function<void(TStoerPlan*, THandOver)>;
  static void SetHandOver(THandOverFn fn);

  // Presets the window for a customer ("<kind><account>[TAB<search term>]"); before the window
  // is shown the key waits for it.
  void SetCustomerKey(const QString& key);
  // Reads the grid again (the main window's 777).
  Q_INVOKABLE void RefreshGrid();
  // F5 and "aktualisieren": read again, the focused order kept.
  void RefreshKeepingPosition();
  void LoadDetails();
  void EnableDetailEdits(bool on);
  // True when a window of that form name is open: it is brought to the top, a minimised one
  // restored.
  bool FindOpenWindow(const QString& formName);

  // The commands (also reachable through their controls).
  void T_Button_NeuClick();
  void SBProjektClick();
  void SBVerSearchClick();
  // The search panel's choice: kind P, S or A with the numbers.
  void ApplySearchSelection(QChar kind, const QString& project, const QString& site, const QString& device);
  void OpenEditPanel();
  void sb_speichernClick();
  void sb_AbbruchClick();
  void SB_LoeschMonClick();
  void SetSelectedStatus(int status);
  void piDeleteClick();
  bool Editing() const;

  // ---- the hand-over part ----
  // "Erfa&ssen": the page editor on the current order's document (a new one with the presets).
  void T_Button_ErfassenClick();
  // The presets of a fault order's invoice: the accounts, the numbers and, for a new document,
  // the counters and the address. lockShown: the window shows no project data; customer: the
  // head's account; counter: the order's record counter (-1 none).
  static void FillFaultPresets(const TCaptureSource& source, int32_t counter, bool lockShown, const QString& customer,
                               bool betrInRec, TMaintenanceInvoiceData& data);
  // The editor of the order with that counter went: a booked document with "Eintrag löschen"
  // deletes the order, otherwise an order without document key gets the editor's key. Works
  // through its own tables when the window is gone.
  static void PageEditorClosed(QPointer<TStoerPlan> window, btrv::TDM_Btrieve* module, int32_t counter,
                               const QString& key, bool booked, bool deleteEntry);
  // "&Ausgabe": the customer-service print of the fault orders.
  void T_Button_AusgabeClick();
  // The open items of the head's customer.
  void SBOPClick();
  // "&Wartungsprojekt": the projects window on the key of the detail tabs.
  void T_Button_WProjektClick();
  // The key of the detail tabs: project[.site[.device[.contract]]], untrimmed.
  QString ProjectsKey() const;
  void ProjectsWindowClosed();
  // The grid menu's exports: "html" (all or the selected rows) or "text".
  void ExportGrid(const QString& format, bool all);
  // The save dialog of the exports (title, file name, filter): the chosen path, empty when
  // cancelled; unset: the file dialog.
  std::function<QString(const QString&, const QString&, const QString&)> SaveTarget;
  // The page editor for "Erfa&ssen"; unset: the window opener's kind 9.
  std::function<QWidget*()> OpenEditor;

  TStoerPlanLogic* Logic() const { return FLogic.get(); }
  QString CurrentKey() const;

  // The controls, for the tests and the hand-over part.
  QToolBar* ToolBar = nullptr;
  QAction *A_Neu = nullptr, *A_Ausgabe = nullptr, *A_AusgabeWord = nullptr, *A_WProjekt = nullptr,
          *A_Erfassen = nullptr, *A_Status = nullptr, *A_Beenden = nullptr, *A_Loeschen = nullptr;
  QMenu* StatusMenu = nullptr;
  QWidget* Bar = nullptr;
  QToolButton *B_First = nullptr, *B_Prior = nullptr, *B_Next = nullptr, *B_Last = nullptr, *B_Cancel = nullptr;
  QPushButton* B_Refresh = nullptr;
  QCheckBox *CB_EintragLoeschen = nullptr, *CB_Preview = nullptr;
  QPushButton *B_Kunde = nullptr, *B_OffenePosten = nullptr, *B_Projektnr = nullptr;
  QPushButton *B_Geraetedaten = nullptr, *B_Messdaten = nullptr;
  QLabel* CountLabel = nullptr;
  QLabel* NoDataPanel = nullptr;
  QWidget* CustomerFields = nullptr;
  QTabWidget* Pages = nullptr;
  QWidget* LockPanel = nullptr;
  QLabel* LockNote = nullptr;
  QWidget* HeadLockPanel = nullptr;
  QLabel* HeadLockNote = nullptr;
  QWidget* CustomerPanel = nullptr;
  TZRGrid* Grid = nullptr;
  QWidget* InfoPanel = nullptr;
  QWidget* Panel_WST_Edit = nullptr;
  QLabel *L_FKTProjektNr = nullptr, *L_EditFKTProjektNr = nullptr;
  QComboBox* InfoKostenstelle = nullptr;
  // The search panel of "Projektnr.:", made at its first use, restricted to the customer.
  QPointer<TPSASearch> PSASearch;
  // The head's fields by "Table.Field" ("ADR.Konto", "WPJ.Bez1", ...), the info panel's by
  // "Info.Field" and the edit panel's by "Edit.Field" (line edits; the lists below).
  QLineEdit* Field(const QString& name) const { return FFields.value(name); }
  QPlainTextEdit *InfoArbeiten = nullptr, *EditArbeiten = nullptr;
  QComboBox *EditStatus = nullptr, *EditAuftragsstatus = nullptr, *EditBerechnungsart = nullptr,
            *EditMonteur = nullptr, *EditKostenstelle = nullptr;
  QSpinBox* EditPrioritaet = nullptr;
  QPushButton *B_Speichern = nullptr, *B_Abbruch = nullptr, *B_MonteurLoeschen = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolbar();
  QWidget* BuildHead();
  QWidget* BuildBar();
  QWidget* BuildInfoPanel();
  QWidget* BuildEditPanel();
  QLineEdit* AddField(const QString& name, int maxLength = 0);
  void Start();
  void FailStart(const QString& text);
  void LoadRows();
  void ShowCount();
  void BlankDetails();
  void ShowCustomer(const QString& account);
  void ShowLockNote(const QString& note1, const QString& note2);
  void HideLockPanel();
  // "A&usgabe Word": the Word letters of the current order.
  void RunWordLetter();
  void SetHeadLock(bool on);
  void RowChange();
  void RowClick();
  void SelectionChange();
  void DataChange();
  void UpdateErfassen();
  void CloseEditPanel();
  void RunHandOver(THandOver command, const QString& caption);
  void InfoCostCentreChanged(const QString& text);
  void MonteurChosen(int index);
  void FillCostCentreList(QComboBox* list);
  QMap<QString, QString> EditChanges() const;

  btrv::TDM_Btrieve* FModule;
  std::unique_ptr<TStoerPlanLogic> FLogic;
  TFormPosition* FPosition = nullptr;
  QStackedWidget* FBody = nullptr;
  QStackedWidget* FHeadStack = nullptr;
  QStackedWidget* FCustomerStack = nullptr;
  QStackedWidget* FDetailStack = nullptr;
  QWidget* FBrowsePage = nullptr;
  QWidget* FProjectTab = nullptr;
  QWidget* FLockButtonSlot = nullptr;
  QWidget* FHeadLockButtonSlot = nullptr;
  QWidget* FCustomerButtonSlot = nullptr;
  QWidget* FProjectButtonSlot = nullptr;
  QMap<QString, QLineEdit*> FFields;
  QMap<QString, QString> FEditAtOpen;
  QMap<QString, QString> FEditPending;
  QString FTechnicianAtEntry, FTechnicianNameAtEntry;
  bool FTechnicianEntered = false;
  QString FPendingKey;
  bool FPendingKeySet = false;
  bool FShown = false;
  bool FStarted = false;
  bool FFilling = false;
  bool FProjectsOpen = false;
  // "Eintrag löschen" as last seen, for an editor that outlives this window.
  std::shared_ptr<bool> FDeleteEntry = std::make_shared<bool>(false);
};
