#pragma once
// The maintenance planning window "Wartungsplanung" (kind 7): the plan entries in a grid under
// the project, site, device and contract of the current entry; the transfer of due contracts
// (toolbar mode 3), work states, booking and deletion (TWartPlanLogic), and the hand-overs to
// the projects window, the device data and the two print dialogs.
//
// Another workstation that holds the first plan entry makes the window view-only: green grid,
// every changing command disabled. The project of the current entry is kept locked (bias 200)
// while it is shown, so that the projects window elsewhere cannot change it meanwhile.

#include "WartPlanLogic.h"
#include "ZRGrid.h"

#include <QMap>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class TFormPosition;

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

class TWartPlan : public QWidget {
  Q_OBJECT

 public:
  explicit TWartPlan(QWidget* parent = nullptr, btrv::TDM_Btrieve* module = nullptr);
  ~TWartPlan() override;

  // The main window calls this by name on the copy-data message 777: the rows read again.
  Q_INVOKABLE void RefreshGrid();

  void SetToolbarMode(int mode);  // 1 plan list, 3 transfer; 99 the last mode again
  int ToolbarMode() const { return FMode; }
  bool ViewOnly() const { return FViewOnly; }
  void ShowEntryDetails();
  void SetStatusOfSelected(int status);
  void DeleteSelectedEntries(bool book);
  void ProjectsWindowClosed();
  void OpenDeviceData(QChar kind);
  QStringList CollectPrintSelection() const;
  void ExportGrid(const QString& format, bool all);

  void T_Button_WProjektClick();
  void T_Button_PlanenClick();
  void T_Button_UebernahmeClick();
  void T_Button_PlanendeClick();
  void T_Button_AusgabeClick();
  void T_Button_AusgabeWordClick();
  void MonteurDblClick(QLineEdit* field);
  // "Erfa&ssen": the page editor on the current entry's document, or a new maintenance invoice
  // filled from the entry (PlanCapture.h).
  void T_Button_ErfassenClick();
  // Whether "Erfa&ssen" is offered for the current entry (after a click, or with the work
  // state chosen in the grid); shows or hides "Kom.Nr.:" with it.
  void UpdateCaptureButton(int chosenStatus = -1);

  // Opens the page editor for a capture (the window opener's kind 9 by default); tests put
  // their own opener here.
  std::function<QWidget*()> OpenEditor;
  // The page editor of a capture went: the entry of the counter takes the document's end
  // (window: the planning window, null when it was closed meanwhile).
  static void PageEditorClosed(QPointer<TWartPlan> window, btrv::TDM_Btrieve* module, int32_t counter,
                               const QString& key, bool booked, bool deleteEntry);

  // The save dialog of the exports (tests answer it): title, proposed name, filter → path.
  std::function<QString(const QString&, const QString&, const QString&)> SaveTarget;

  // The controls, for the tests.
  QToolBar* ToolBar = nullptr;
  QAction *A_Status, *A_WProjekt, *A_Planen, *A_Erfassen, *A_Ausgabe, *A_AusgabeWord, *A_Uebernahme, *A_Planende,
      *A_Beenden;
  QMenu* StatusMenu = nullptr;
  QAction *A_Loeschen = nullptr, *A_Buchen = nullptr;
  TZRGrid* Grid = nullptr;
  QLabel* NoticePanel = nullptr;
  QLabel* EntriesLabel = nullptr;
  QCheckBox* CB_Preview = nullptr;
  QWidget* PlanPanel = nullptr;
  QLineEdit *E_Von = nullptr, *E_Bis = nullptr, *E_MonteurVon = nullptr, *E_MonteurBis = nullptr;
  QCheckBox* CB_Erneut = nullptr;
  // "Eintrag löschen" and the entry's document key "Kom.Nr.:" in the contract panel.
  QCheckBox* CB_EintragLoeschen = nullptr;
  QLabel* L_FKTProjektNr = nullptr;
  QProgressBar* Progress = nullptr;
  QWidget *ProjectPanel = nullptr, *ContractPanel = nullptr;
  QTabWidget* Pages = nullptr;
  // The detail fields by "Table.Field" ("WPJ.Bez1", "WSO.Strasse", "WAN.GFormular", ...).
  QLineEdit* Detail(const QString& name) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolbar();
  QWidget* BuildDetails();
  QWidget* BuildPlanPanel();
  void OpenTables();
  void LoadRows();
  void UpdateButtons();
  void ShowNotice(const QString& text);
  void HideNotice();
  void ClearDetails();
  void FillDetails(const QString& table, btrv::TBTRVTable& t);
  // A detail field left with a changed value goes into its record at once.
  void DetailEdited(const QString& name);
  void SetDetailsEditable(bool editable);
  void ShowCount();
  bool CellEdited(const QString& key, const QString& field, const QString& value);
  bool GridKey(QKeyEvent* e);
  void ReleaseProjectLock();
  QVector<TPlanRow> SelectedRows() const;
  QString CurrentValue(const char* field) const;

  btrv::TDM_Btrieve* FModule;
  std::unique_ptr<TWartPlanLogic> FLogic;
  std::unique_ptr<btrv::TBTRVTable> FProjects, FSites, FDevices, FContracts, FStaff, FPlan, FPlanRead;
  TFormPosition* FPosition = nullptr;
  QSplitter* FSplitter = nullptr;
  QStackedWidget* FUpper = nullptr;
  QWidget* FFiller = nullptr;
  QMap<QString, QLineEdit*> FDetails;
  // The keys of the records the detail fields show (project, site, device, contract).
  QVariantList FShownKeys;
  int FMode = 1;
  bool FViewOnly = false;
  bool FTablesOpen = false;
  bool FShown = false;
  bool FProjectLockTaken = false;
  bool FProjectsOpen = false;
  bool FRecordsShown = false;
};
