/*
 * Runs the maintenance planning window: a grid of plan entries, the records behind the current
 * entry, and the commands on them. FPlanRead fills the grid without locks, while FPlan holds the
 * first entry locked as a sign to other workstations that the plan is in use. Commands release
 * that hold, write through FLogic or a TPlanCapture, and call LoadRows, which reads the table
 * afresh and takes the hold again. ShowEntryDetails follows the selection and sets FRecordsShown,
 * on which detail edits, device data and the capture button depend. If the first lock is refused
 * at opening, FViewOnly blocks the writing paths.
 */
#include "WartPlan.h"

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DateTimeUtil.h"
#include "DatenModulBtrieve.h"
#include "DueTransfer.h"
#include "FormPosition.h"
#include "GridExport.h"
#include "EditorCalls.h"
#include "FormControll.h"
#include "MainForm.h"
#include "WindowOpener.h"
#include "MaintenanceCalls.h"
#include "Messages.h"
#include "PlanCapture.h"
#include "SearchWindows.h"
#include "TableDesign.h"
#include "WartTables.h"
#include "ZRInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr unsigned kWpProjects = 75, kWpSites = 76, kWpDevices = 77, kWpContracts = 78, kWpPlan = 80, kWpStaff = 5;

// The grid's fields in design order.
struct TPlanField {
  const char* Field;
  const char* Caption;
  // False hides the column but still loads its value: the hidden numbers are read through
  // Grid->Value to find an entry's records.
  bool Visible;
};
// The order is relied on by position: the constructor sets up columns 1, 2, 3, 5 and 15, and
// LoadRows addresses 3 and 5. A field inserted in the middle shifts them, so those indexes have to
// move with it.
constexpr TPlanField kPlanFields[] = {
    {"Termin", "Termin", true},         {"vereinbarteZeit", "Zeit", true}, {"WartStatus", "Status", true},
    {"Prioritaet", "Prio.", true},      {"Kunde", "Kunde", true},          {"MonteurNr", "M.-Nr", true},
    {"MonteurName", "MonteurName", true}, {"Anmerkung", "Anmerkung", true}, {"ProjNr", "Projekt", true},
    {"StOrtNr", "StOrtNr", false},      {"AnlNr", "AnlNr", false},         {"VertragNR", "VertragNR", false},
    {"Satzzaehler", "Satzzaehler", false}, {"PlanQuaX", "PlanQuaX", true}, {"PlanQuaY", "PlanQuaY", true},
    {"VorgabeZeit", "VorgabeZeit", true}, {"Suchbegriff", "Suchbegriff", true}, {"Vertrag", "Vertrag", true},
    {"ANLSuchbegriff", "ANL Suchbegr.", true}, {"Sto_PLZ", "PLZ-Standort", true}, {"FKTProjektNr", "FKTProjektNr", false},
};

QString GridIni() { return BTRVI::UserDataDir + QStringLiteral("KZGRIDSet.INI"); }

QString OpenErrorText() {
  return QStringLiteral(
      "WARTUNGSPLANUNG: Dateisystem-/Verzeichnis-/Datenbankfehler!\r\nBitte überprüfen Sie die Datenbank- bzw. "
      "Laufwerkseinstellungen.\r\nSollte der Fehler wiederholt auftreten, wenden\r\nSie sich bitte an den Support der "
      "Tessavon Software GmbH.");
}

// The pattern demands a four-digit year, and QDate then checks the calendar: a 30th of February
// has the right shape but is refused.
bool IsDate(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.\\d{4}$"));
  return form.match(text.trimmed()).hasMatch() && QDate::fromString(text.trimmed(), QStringLiteral("d.M.yyyy")).isValid();
}

// Used by the destructor, where an exception must not get out and one failing table must not keep
// the rest open.
void CloseQuietly(btrv::TBTRVTable* t) {
  try {
    if (t && t->Active()) t->Close();
  } catch (const std::exception&) {
  }
}

// Releases a table's locks without reporting a failure, so that the command or cleanup that
// follows still runs.
void UnlockQuietly(btrv::TBTRVTable* t) {
  try {
    if (t && t->Active()) t->UnlockRecords(false);
  } catch (const std::exception&) {
  }
}

}  // namespace

// Builds the widgets and connects them, but opens no table; that waits for the first showEvent.
// Without a module the global data module is used.
TWartPlan::TWartPlan(QWidget* parent, btrv::TDM_Btrieve* module)
    : QWidget(parent), FModule(module ? module : btrv::DM_Btrieve) {
  setObjectName(QStringLiteral("WartPlan"));
  setWindowTitle(QStringLiteral("Wartungsplanung"));
  setMinimumSize(660, 500);
  // Closing deletes the window. Callbacks that may arrive later therefore hold a QPointer instead
  // of a plain this.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  BuildToolbar();
  top->addWidget(ToolBar);
  PlanPanel = BuildPlanPanel();
  top->addWidget(PlanPanel);

  FSplitter = new QSplitter(Qt::Vertical, this);
  FUpper = new QStackedWidget(FSplitter);
  // The details must be added first, since HideNotice returns to them by index 0.
  FUpper->addWidget(BuildDetails());
  NoticePanel = new QLabel(FUpper);
  NoticePanel->setObjectName(QStringLiteral("NoticePanel"));
  NoticePanel->setAlignment(Qt::AlignCenter);
  NoticePanel->setWordWrap(true);
  QFont big = NoticePanel->font();
  big.setPointSize(big.pointSize() + 2);
  big.setBold(true);
  NoticePanel->setFont(big);
  FUpper->addWidget(NoticePanel);

  auto* lower = new QWidget(FSplitter);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(2, 2, 2, 2);
  auto* strip = new QHBoxLayout;
  CB_Preview = new QCheckBox(QStringLiteral("Proj.Nr. zeigen"), lower);
  EntriesLabel = new QLabel(QStringLiteral("Einträge:"), lower);
  EntriesLabel->setObjectName(QStringLiteral("EntriesLabel"));
  strip->addWidget(CB_Preview);
  strip->addStretch();
  strip->addWidget(EntriesLabel);
  lowerLayout->addLayout(strip);
  Grid = new TZRGrid(lower);
  Grid->setObjectName(QStringLiteral("PlanGrid"));
  lowerLayout->addWidget(Grid);
  FSplitter->addWidget(FUpper);
  FSplitter->addWidget(lower);
  FSplitter->setStretchFactor(1, 1);
  top->addWidget(FSplitter, 1);

  Progress = new QProgressBar(this);
  Progress->setRange(0, 100);
  Progress->hide();
  top->addWidget(Progress);

  // The grid: its columns, editors, preview and layout.
  QVector<TZRGridColumn> columns;
  for (const TPlanField& f : kPlanFields)
    columns << TZRGridColumn::Of(QString::fromLatin1(f.Field), QString::fromUtf8(f.Caption), f.Visible);
  auto& zeit = columns[1];
  // Shows the first five characters, so "08:30:00" appears as "08:30"; the stored value is not
  // changed.
  zeit.Display = [](const QString& v) { return v.left(5); };
  auto& status = columns[2];
  status.Editor = TZRGridColumn::ImageCombo;
  status.Items = TWartPlanLogic::StatusTexts();
  auto& prio = columns[3];
  prio.Editor = TZRGridColumn::Spin;
  prio.Min = 0;
  prio.Max = 99;
  columns[5].Editor = TZRGridColumn::DropDown;
  // Shows whole units, cut and not rounded: "45.7" appears as 45. Text that is not a number
  // appears as 0.
  columns[15].Display = [](const QString& v) {
    bool ok = false;
    const double d = v.trimmed().toDouble(&ok);
    return QString::number(ok ? qint64(d) : 0);
  };
  // The record counter is the row key, so CurrentKey and SelectedKeys give counters that stay
  // valid when rows move after a reload.
  Grid->SetColumns(columns, QStringLiteral("Satzzaehler"));
  Grid->SetPreviewField(QStringLiteral("FKTProjektNr"), 15);
  Grid->SetColumnEditable(3, false);  // the priority editor, once the grid has rows
  Grid->SetExportItems({{QStringLiteral("HTML selektiert"), QStringLiteral("html"), true},
                        {QStringLiteral("HTML alle"), QStringLiteral("html"), false},
                        {QStringLiteral("Text"), QStringLiteral("text"), false}});
  A_Loeschen = Grid->InsertMenuAction(QStringLiteral("&Löschen "));
  A_Loeschen->setToolTip(QStringLiteral("Datensatz löschen"));
  A_Loeschen->setStatusTip(QStringLiteral("Datensatz löschen"));
  A_Buchen = Grid->InsertMenuAction(QStringLiteral("&verbuchen + löschen"));
  connect(A_Loeschen, &QAction::triggered, this, [this] { DeleteSelectedEntries(false); });
  connect(A_Buchen, &QAction::triggered, this, [this] { DeleteSelectedEntries(true); });
  Grid->OnAboutToShowMenu = [this] {
    const QString key = Grid->CurrentKey();
    TPlanRow row{key, Grid->Value(key, QStringLiteral("ProjNr")), Grid->Value(key, QStringLiteral("StOrtNr")),
                 Grid->Value(key, QStringLiteral("AnlNr")), Grid->Value(key, QStringLiteral("VertragNR")),
                 Grid->Value(key, QStringLiteral("Termin"))};
    // The booking item is shown or hidden for the current row each time the menu opens. Before the
    // tables are open there is no FLogic to ask; the item then shows, but DeleteSelectedEntries
    // returns at once.
    A_Buchen->setVisible(!FLogic || FLogic->BookingOffered(row));
  };
  // The menu item says "selected only" while ExportGrid expects "all", hence the negation.
  Grid->OnExport = [this](const TZRGrid::TExportItem& item) { ExportGrid(item.Format, !item.SelectedOnly); };
  Grid->OnCellEdited = [this](const QString& key, const QString& field, const QString& value) {
    return CellEdited(key, field, value);
  };
  Grid->OnKey = [this](QKeyEvent* e) { return GridKey(e); };
  // UpdateButtons has to run first: it shows or hides the notice by the selection count, and
  // ShowEntryDetails may then put up a notice of its own. In the other order that notice would be
  // hidden again.
  Grid->OnSelectionChanged = [this] {
    UpdateButtons();
    ShowEntryDetails();
  };
  Grid->OnCurrentChanged = [this] { ShowEntryDetails(); };
  Grid->OnClicked = [this] {
    ShowEntryDetails();
    UpdateCaptureButton();
  };
  connect(CB_Preview, &QCheckBox::toggled, Grid, &TZRGrid::SetPreviewShown);
  // Loaded after the columns exist, and from the same file and section to which the destructor
  // saves.
  Grid->LoadLayout(GridIni(), QStringLiteral("Wartplan"));

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("WartPlan");
  SetToolbarMode(1);
}

// The layout is saved while the grid still exists; Qt deletes child widgets after this body.
// FLogic goes before the tables are closed.
TWartPlan::~TWartPlan() {
  Grid->SaveLayout(GridIni(), QStringLiteral("Wartplan"));
  FLogic.reset();
  for (auto* t : {FPlan.get(), FPlanRead.get(), FProjects.get(), FSites.get(), FDevices.get(), FContracts.get(),
                  FStaff.get()})
    CloseQuietly(t);
}

void TWartPlan::BuildToolbar() {
  ToolBar = new QToolBar(this);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto add = [this](const QString& text, const QString& hint) {
    QAction* a = ToolBar->addAction(text);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    return a;
  };
  A_Status = add(QStringLiteral("Status"), QStringLiteral("Status für selektierte Einträge ändern"));
  StatusMenu = new QMenu(this);
  const QStringList texts = TWartPlanLogic::StatusTexts();
  // The position in the menu is the status number itself, so StatusTexts must keep its order: the
  // third text sets status 2.
  for (int i = 0; i < texts.size(); ++i)
    StatusMenu->addAction(texts[i], this, [this, i] { SetStatusOfSelected(i); });
  A_Status->setMenu(StatusMenu);
  // A click opens the status menu directly. The action has no triggered handler of its own.
  if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(A_Status)))
    b->setPopupMode(QToolButton::InstantPopup);
  A_WProjekt = add(QStringLiteral("&Wartungsprojekt"), QStringLiteral("Zeigt das zugehörige Wartungsprojekt an"));
  A_Planen = add(QStringLiteral("&Planen"), QStringLiteral("Planungsdaten aus der Vertragsdatei übernehmen!"));
  A_Erfassen = add(QStringLiteral("Erfa&ssen"), QStringLiteral("Rechnung nach Aufwand erfassen!"));
  A_Ausgabe = add(QStringLiteral("&Ausgabe"), QStringLiteral("Listen drucken"));
  A_AusgabeWord = add(QStringLiteral("A&usgabe Word"), QStringLiteral("Ausgabe über Word"));
  A_Uebernahme = add(QStringLiteral("&Übernahme"), QStringLiteral("Daten in Plandatei übernehmen!"));
  A_Planende = add(QStringLiteral("&Planen beenden"), QStringLiteral("Planungsübernahme beenden!"));
  // An expanding empty widget that pushes the close button to the right edge.
  FFiller = new QWidget(ToolBar);
  FFiller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar->addWidget(FFiller);
  A_Beenden = add(QStringLiteral("&Beenden"), QString());
  connect(A_WProjekt, &QAction::triggered, this, &TWartPlan::T_Button_WProjektClick);
  connect(A_Planen, &QAction::triggered, this, &TWartPlan::T_Button_PlanenClick);
  connect(A_Erfassen, &QAction::triggered, this, &TWartPlan::T_Button_ErfassenClick);
  connect(A_Ausgabe, &QAction::triggered, this, &TWartPlan::T_Button_AusgabeClick);
  connect(A_AusgabeWord, &QAction::triggered, this, &TWartPlan::T_Button_AusgabeWordClick);
  connect(A_Uebernahme, &QAction::triggered, this, &TWartPlan::T_Button_UebernahmeClick);
  connect(A_Planende, &QAction::triggered, this, &TWartPlan::T_Button_PlanendeClick);
  // Inside an MDI area the surrounding sub window has to be closed, so that no empty frame is left
  // behind; otherwise the window closes itself.
  connect(A_Beenden, &QAction::triggered, this, [this] {
    if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
      sub->close();
    else
      close();
  });
}

// Builds the detail fields. Each is registered in FDetails as table prefix, dot and field name,
// for instance "WSO.Strasse". FillDetails and DetailEdited take the table and field from that
// name, so a renamed widget would also address another database field.
QWidget* TWartPlan::BuildDetails() {
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(2, 2, 2, 2);
  // Width 0 means no limit. Without a form the field is created and registered but not placed,
  // which lets pair and the document number line put it into a layout themselves.
  auto field = [this](QFormLayout* form, const QString& caption, const QString& name, int width = 0) {
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    e->setObjectName(name);
    if (width) e->setMaximumWidth(width);
    FDetails.insert(name, e);
    // This signal also comes when the focus merely leaves the field; DetailEdited sorts out the
    // cases without a change.
    connect(e, &QLineEdit::editingFinished, this, [this, name] { DetailEdited(name); });
    if (form) form->addRow(caption, e);
    return e;
  };
  auto pair = [&](QFormLayout* form, const QString& caption, std::initializer_list<const char*> names) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    for (const char* n : names) h->addWidget(field(nullptr, {}, QString::fromLatin1(n)));
    form->addRow(caption, box);
  };

  ProjectPanel = new QGroupBox(QStringLiteral("Projekt"));
  auto* pf = new QFormLayout(ProjectPanel);
  field(pf, QStringLiteral("Projekt-Nr.:"), QStringLiteral("WPJ.Konto"), 80);
  field(pf, QStringLiteral("Suchbegriff:"), QStringLiteral("WPJ.Key"));
  field(pf, QStringLiteral("Beschreibung:"), QStringLiteral("WPJ.Bez1"));
  field(pf, QString(), QStringLiteral("WPJ.Bez2"));
  field(pf, QString(), QStringLiteral("WPJ.Bez3"));
  pair(pf, QStringLiteral("Betreiber:"), {"WPJ.BetreiberNr", "WPJ.BetreiberKEY", "WPJ.BetreiberName2"});
  pair(pf, QStringLiteral("Rechn.E."), {"WPJ.RechKonto", "WPJ.RechKEY", "WPJ.RechName2"});
  row->addWidget(ProjectPanel, 1);

  Pages = new QTabWidget;
  auto* site = new QWidget;
  auto* sf = new QFormLayout(site);
  field(sf, QStringLiteral("Standort:"), QStringLiteral("WSO.StOrtNr"), 60);
  field(sf, QStringLiteral("Suchbeg.:"), QStringLiteral("WSO.Key"));
  field(sf, QStringLiteral("Strasse:"), QStringLiteral("WSO.Strasse"));
  field(sf, QStringLiteral("PLZ/Ort"), QStringLiteral("WSO.Ort"));
  field(sf, QStringLiteral("Ansprechp.:"), QStringLiteral("WSO.Ansprech"));
  field(sf, QStringLiteral("Telefon:"), QStringLiteral("WSO.Telefon"));
  pair(sf, QStringLiteral("Planqu.:"), {"WSO.PlanQuaX", "WSO.PlanQuaY"});
  pair(sf, QStringLiteral("Whg-Nr.:"), {"WSO.WohnungsNr"});
  pair(sf, QStringLiteral("Etage:"), {"WSO.Etage"});
  Pages->addTab(site, QStringLiteral("Standort"));
  auto* device = new QWidget;
  auto* df = new QFormLayout(device);
  field(df, QStringLiteral("Anlage:"), QStringLiteral("WAN.AnlNr"), 60);
  field(df, QStringLiteral("Suchbeg.:"), QStringLiteral("WAN.Key"));
  field(df, QStringLiteral("Bezeichn.:"), QStringLiteral("WAN.Bez1"));
  field(df, QStringLiteral("Type:"), QStringLiteral("WAN.AnlagenType"));
  field(df, QStringLiteral("Baujahr:"), QStringLiteral("WAN.Baujahr"));
  field(df, QStringLiteral("Ges. Betrag:"), QStringLiteral("WAN.VertragWert"));
  QLineEdit* g = field(df, QStringLiteral("Gerätedaten:"), QStringLiteral("WAN.GFormular"));
  g->setToolTip(QStringLiteral("Doppelklick = Gerätedaten aufrufen!"));
  // The double click on this field and on the measurement field arrives in eventFilter, which
  // opens the device form.
  g->installEventFilter(this);
  QLineEdit* m = field(df, QStringLiteral("Messdaten:"), QStringLiteral("WAN.MFormular"));
  m->setToolTip(QStringLiteral("Doppelklick = Messwerte aufrufen!"));
  m->installEventFilter(this);
  Pages->addTab(device, QStringLiteral("Anlage"));
  row->addWidget(Pages, 1);

  ContractPanel = new QGroupBox(QStringLiteral("Vertrag"));
  auto* cf = new QFormLayout(ContractPanel);
  field(cf, QStringLiteral("Vertrag:"), QStringLiteral("WVE.VertragNr"), 60);
  field(cf, QStringLiteral("Preis:"), QStringLiteral("WVE.Preis"));
  field(cf, QStringLiteral("Leistung:"), QStringLiteral("WVE.Bezeichn"));
  field(cf, QStringLiteral("Beginn:"), QStringLiteral("WVE.WartBegin"));
  field(cf, QStringLiteral("Ende:"), QStringLiteral("WVE.WartEnde"));
  field(cf, QStringLiteral("Termin:"), QStringLiteral("WVE.Termin"));
  pair(cf, QStringLiteral("Intervall:"), {"WVE.Intervall", "WVE.IntervallArt"});
  FDetails.value(QStringLiteral("WVE.IntervallArt"))->setToolTip(QStringLiteral("0=Monat; 1= Wochen"));
  field(cf, QStringLiteral("WV-Nr.:"), QStringLiteral("WVE.Vertrag"))->setToolTip(QStringLiteral("Wartungsvertrag - Nummer!"));
  field(cf, QStringLiteral("Ber.Art:"), QStringLiteral("WVE.Status"))
      ->setToolTip(QStringLiteral("0=Pauschal; 1=Pauschal & Aufwand;  2=Aufwand; 3=Vertragsabrechnung"));
  field(cf, QStringLiteral("Durchgeführt:"), QStringLiteral("WVE.Durchgef"));
  // The document captured for the entry and not yet booked; shown while "Erfa&ssen" is offered.
  L_FKTProjektNr = new QLabel(QStringLiteral("Kom.Nr.:"));
  cf->addRow(L_FKTProjektNr, field(nullptr, {}, QStringLiteral("WPL.FKTProjektNr")));
  CB_EintragLoeschen = new QCheckBox(QStringLiteral("Eintrag löschen"));
  CB_EintragLoeschen->setObjectName(QStringLiteral("CB_EintragLoeschen"));
  CB_EintragLoeschen->setToolTip(QStringLiteral("nach Rechnungsdruck mit Verbuchung Termin erhöhen + Eintrag löschen?"));
  cf->addRow(QString(), CB_EintragLoeschen);
  // Label and field stay hidden until UpdateCaptureButton finds that a capture can be offered.
  L_FKTProjektNr->hide();
  FDetails.value(QStringLiteral("WPL.FKTProjektNr"))->hide();
  row->addWidget(ContractPanel, 1);
  return page;
}

QWidget* TWartPlan::BuildPlanPanel() {
  auto* panel = new QGroupBox(this);
  panel->setObjectName(QStringLiteral("PlanPanel"));
  auto* grid = new QGridLayout(panel);
  E_Von = new QLineEdit(panel);
  E_Bis = new QLineEdit(panel);
  E_MonteurVon = new QLineEdit(panel);
  E_MonteurBis = new QLineEdit(panel);
  E_Von->setObjectName(QStringLiteral("E_Von"));
  E_Bis->setObjectName(QStringLiteral("E_Bis"));
  E_MonteurVon->setObjectName(QStringLiteral("E_MonteurVon"));
  E_MonteurBis->setObjectName(QStringLiteral("E_MonteurBis"));
  // The event filter opens the technician search on a double click. The limit of 10 matches the
  // cut in MonteurDblClick.
  for (QLineEdit* e : {E_MonteurVon, E_MonteurBis}) {
    e->setMaxLength(10);
    e->installEventFilter(this);
  }
  CB_Erneut = new QCheckBox(QStringLiteral("erneut übernehmen"), panel);
  CB_Erneut->setToolTip(QStringLiteral("ACHTUNG! Übernimmt die Daten erneut in die Planung!"));
  grid->addWidget(new QLabel(QStringLiteral("Wartungszeitraum von:"), panel), 0, 0);
  grid->addWidget(E_Von, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("bis:"), panel), 0, 2);
  grid->addWidget(E_Bis, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Monteur von:"), panel), 1, 0);
  grid->addWidget(E_MonteurVon, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("bis:"), panel), 1, 2);
  grid->addWidget(E_MonteurBis, 1, 3);
  grid->addWidget(CB_Erneut, 0, 4);
  grid->setColumnStretch(5, 1);
  panel->hide();
  return panel;
}

// Gives nullptr for a name that BuildDetails did not register.
QLineEdit* TWartPlan::Detail(const QString& name) const { return FDetails.value(name); }

// Opens every table of the window and then creates FLogic. FTablesOpen is set last, so the methods
// that test it do nothing until the whole sequence has worked.
void TWartPlan::OpenTables() {
  auto make = [](std::unique_ptr<btrv::TBTRVTable>& t, const char* name) {
    t = std::make_unique<btrv::TBTRVTable>();
    t->SetName(QString::fromLatin1(name));
  };
  make(FProjects, "WPJ");
  make(FSites, "WSO");
  make(FDevices, "WAN");
  make(FContracts, "WVE");
  make(FStaff, "PER");
  make(FPlan, "WPL");
  // The plan table is opened twice. This second handle reads rows for the grid and the Word output
  // without locking, so its moves do not disturb the hold that FPlan keeps on the first entry.
  make(FPlanRead, "WPLGrid");
  OpenWartTable(*FModule, kWpProjects, *FProjects);
  OpenWartTable(*FModule, kWpSites, *FSites);
  OpenWartTable(*FModule, kWpDevices, *FDevices);
  OpenWartTable(*FModule, kWpContracts, *FContracts);
  MasterDataTables::DesignFromDefinition(*FStaff, "PER_Table");
  FStaff->SetDatabase(&FModule->BTRVDatabase1);
  FModule->OpenTableByNumber(kWpStaff, *FStaff);
  OpenWartTable(*FModule, kWpPlan, *FPlan);
  OpenWartTable(*FModule, kWpPlan, *FPlanRead);
  for (auto* t : {FProjects.get(), FSites.get(), FDevices.get(), FContracts.get(), FStaff.get()}) {
    t->SetLockFlags({});
    t->SetIndexName(t->IndexDefs().IndexNameByNumber(0));
  }
  // Index 8 searches by record counter, as kCapCounterKey does in PlanCapture.cpp. Both plan
  // handles also read in this order, so First gives the same entry to each.
  for (auto* t : {FPlan.get(), FPlanRead.get()}) t->SetIndexName(t->IndexDefs().IndexNameByNumber(8));
  FPlanRead->SetLockFlags({});
  // From here on a read through FPlan locks the record it lands on; showEvent and LoadRows use
  // this to hold the first entry.
  FPlan->SetLockFlags({btrv::tfSingleLock});
  FLogic = std::make_unique<TWartPlanLogic>(*FModule);
  FTablesOpen = true;
}

// Does its work on the first showing only, since Qt sends this event again whenever the window
// reappears. Tables are opened first, then the lock test decides on view-only mode, and only then
// are rows and details loaded, because they depend on that decision.
void TWartPlan::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FShown) return;
  FShown = true;
  FPosition->RestorePosition();
  HideNotice();
  A_Erfassen->setEnabled(false);
  try {
    OpenTables();
  } catch (const std::exception&) {
    FTablesOpen = false;
    Messages::ShowError(OpenErrorText());
    return;
  }
  // The first entry read with a lock tells whether another workstation has the plan open.
  try {
    FPlan->First();
  } catch (const btrv::EBTRVException&) {
    UnlockQuietly(FPlan.get());
    // In view-only mode the lock flags are dropped, so later reads through FPlan cannot lock
    // anything.
    FPlan->SetLockFlags({});
    FViewOnly = true;
  }
  LoadRows();
  SetDetailsEditable(!FViewOnly);
  if (FViewOnly) {
    Grid->SetBaseColor(QColor(223, 244, 228));
    Grid->SetReadOnly(true);
    Messages::ShowWarning(
        QStringLiteral("Achtung: Auf die Daten der Wartungsplanung wird bereits zugegriffen.\r\nDie Daten stehen nur "
                       "zur Ansicht zur Verfügung."));
  }
  // Run again after the lock test, because this is where view-only mode disables the commands.
  SetToolbarMode(1);
  if (Grid->RowCount() > 0) {
    Grid->SetCurrentKey(Grid->KeyAt(0), true);
  }
  UpdateButtons();
  ShowEntryDetails();
  Grid->View()->setFocus();
  QDir::setCurrent(BTRVI::RootPath);
}

// Reads the whole plan table into the grid, takes the hold on the first entry again and refreshes
// the technician list. If reading fails midway, the error is shown and the rows read so far are
// still displayed.
void TWartPlan::LoadRows() {
  if (!FTablesOpen) return;
  QVector<QStringList> rows;
  try {
    // The fields looked up once, not per row.
    std::vector<btrv::TField*> fields;
    for (const TPlanField& f : kPlanFields) fields.push_back(&FPlanRead->FieldByName(QString::fromLatin1(f.Field)));
    for (FPlanRead->First(); !FPlanRead->Eof(); FPlanRead->Next()) {
      QStringList values;
      values.reserve(qsizetype(fields.size()));
      for (btrv::TField* f : fields) values << f->AsString().trimmed();
      rows << values;
    }
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
  }
  Grid->SetRows(rows);
  // The first entry locked again (the commands release it before they write), so that another
  // workstation opening the plan meanwhile gets it for viewing only.
  if (!FViewOnly) {
    // A refused lock is ignored here: view-only mode is decided once, when the window opens.
    try {
      FPlan->First();
    } catch (const std::exception&) {
    }
  }
  // The technicians of the drop-down list: account and name.
  QStringList technicians{QString()};
  if (FLogic)
    for (const TPlanTechnician& t : FLogic->Technicians()) technicians << t.Konto + QLatin1Char(' ') + t.Name;
  Grid->SetColumnItems(5, technicians);
  Grid->SetColumnEditable(3, Grid->RowCount() > 0);  // the priority editor only once there are rows
  ShowCount();
}

void TWartPlan::RefreshGrid() {
  LoadRows();
  UpdateButtons();
  ShowEntryDetails();
}

void TWartPlan::ShowCount() { EntriesLabel->setText(QStringLiteral("Einträge: %1").arg(Grid->RowCount())); }

// Mode 1 shows the list commands; another mode shows the two planning commands. 99 keeps the
// current mode and just applies it again, as resizeEvent does.
void TWartPlan::SetToolbarMode(int mode) {
  if (mode != 99) FMode = mode;
  const bool list = FMode == 1;
  for (QAction* a : {A_Status, A_WProjekt, A_Planen, A_Erfassen, A_Ausgabe, A_AusgabeWord}) a->setVisible(list);
  A_Uebernahme->setVisible(!list);
  A_Planende->setVisible(!list);
  A_Beenden->setVisible(true);
  if (FViewOnly) {
    for (QAction* a : {A_Uebernahme, A_WProjekt, A_Planen, A_Erfassen, A_Planende, A_Status, A_Loeschen, A_Buchen}) {
      a->setEnabled(false);
      // The tag -1 marks an action as disabled for good. UpdateButtons and UpdateCaptureButton
      // check it before enabling; an action without the property reads as 0 and can be enabled.
      a->setProperty("tag", -1);
    }
  }
}

void TWartPlan::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SetToolbarMode(99);
}

// Sets the commands by the number of selected rows: the project window needs exactly one, a status
// change at least one. The capture button is not handled here but in UpdateCaptureButton.
void TWartPlan::UpdateButtons() {
  auto enable = [](QAction* a, bool on) {
    if (a->property("tag").toInt() != -1) a->setEnabled(on);
  };
  const int selected = Grid->SelectedCount();
  A_Ausgabe->setEnabled(true);
  A_AusgabeWord->setEnabled(true);
  enable(A_WProjekt, selected == 1);
  enable(A_Status, selected >= 1);
  // The current entry's own notices follow in ShowEntryDetails.
  if (selected == 0)
    ShowNotice(QStringLiteral("Es ist kein Eintrag markiert."));
  else
    HideNotice();
}

void TWartPlan::ShowNotice(const QString& text) {
  NoticePanel->setText(text);
  FUpper->setCurrentWidget(NoticePanel);
}

// Index 0 is the details page added first in the constructor.
void TWartPlan::HideNotice() {
  NoticePanel->clear();
  FUpper->setCurrentIndex(0);
}

void TWartPlan::ClearDetails() {
  for (QLineEdit* e : FDetails) e->clear();
}

// Fills the fields whose name starts with the table prefix and a dot. A field that cannot be read
// is cleared and the others go on. setText also resets the modified mark, so DetailEdited does not
// take filled values for user input.
void TWartPlan::FillDetails(const QString& table, btrv::TBTRVTable& t) {
  for (auto it = FDetails.begin(); it != FDetails.end(); ++it) {
    if (!it.key().startsWith(table + QLatin1Char('.'))) continue;
    const QString field = it.key().mid(table.size() + 1);
    try {
      QString text = t.FieldByName(field).AsString().trimmed();
      // Prices are shown in German form with two decimals, 1234.5 as "1.234,50"; DetailEdited
      // reads the same form back.
      if (field == QLatin1String("Preis")) text = QLocale(QLocale::German).toString(t.FieldByName(field).AsFloat(), 'f', 2);
      it.value()->setText(text);
    } catch (const std::exception&) {
      it.value()->clear();
    }
  }
}

namespace {

// The fields the design keeps read-only: the records' keys and the project's two addresses.
bool DetailAlwaysReadOnly(const QString& name) {
  static const QStringList fixed = {
      QStringLiteral("WPJ.Konto"),       QStringLiteral("WPJ.BetreiberNr"), QStringLiteral("WPJ.BetreiberKEY"),
      QStringLiteral("WPJ.BetreiberName2"), QStringLiteral("WPJ.RechKonto"),  QStringLiteral("WPJ.RechKEY"),
      QStringLiteral("WPJ.RechName2"),   QStringLiteral("WSO.StOrtNr"),     QStringLiteral("WAN.AnlNr"),
      QStringLiteral("WVE.VertragNr")};
  return fixed.contains(name);
}

}  // namespace

// Fields on the fixed list stay read-only even when editing is on; among them are the numbers by
// which DetailEdited finds the record to change.
void TWartPlan::SetDetailsEditable(bool editable) {
  for (auto it = FDetails.begin(); it != FDetails.end(); ++it)
    it.value()->setReadOnly(!editable || DetailAlwaysReadOnly(it.key()));
}

// Writes one changed detail field back to its record. Nothing happens unless the user really
// altered the text and the records of the current entry are on display, as the fields could
// otherwise belong to no loaded record.
void TWartPlan::DetailEdited(const QString& name) {
  QLineEdit* edit = Detail(name);
  if (!edit || edit->isReadOnly() || !edit->isModified() || FViewOnly || !FRecordsShown) return;
  // Cleared before the write: a message box takes the focus, which can raise editingFinished
  // again, and the second call must find nothing to do.
  edit->setModified(false);
  const QString text = edit->text().trimmed();
  const QString table = name.section(QLatin1Char('.'), 0, 0), field = name.section(QLatin1Char('.'), 1);
  if (table == QLatin1String("WPL")) {
    // The entry's own field: edited as in the grid.
    CellEdited(Grid->CurrentKey(), field, text);
    // Shows what the entry holds now, so a refused change disappears from the field.
    edit->setText(CurrentValue(field.toLatin1().constData()));
    return;
  }
  btrv::TBTRVTable* t = table == QLatin1String("WPJ")   ? FProjects.get()
                        : table == QLatin1String("WSO") ? FSites.get()
                        : table == QLatin1String("WAN") ? FDevices.get()
                        : table == QLatin1String("WVE") ? FContracts.get()
                                                        : nullptr;
  // The shown keys are project, site, device and contract, and each table is searched by the first
  // part of that list. For "WAN" that is three values: project, site and device.
  const int keyCount = table == QLatin1String("WPJ") ? 1 : table == QLatin1String("WSO") ? 2 : table == QLatin1String("WAN") ? 3 : 4;
  if (!t || FShownKeys.size() < keyCount) return;
  // The record is read again under a no-wait lock before the change, so that what another
  // workstation wrote meanwhile is kept and a record held there refuses the change. The
  // project table keeps its lock while the entry is shown; the others give theirs back.
  const bool ownLock = t != FProjects.get();
  // Gives the lock back and clears the lock flags on every way out, exceptions and early returns
  // included. It does nothing for the project table, whose lock belongs to ShowEntryDetails.
  struct TLockBack {
    btrv::TBTRVTable* Table;
    bool Own;
    ~TLockBack() {
      if (!Own) return;
      UnlockQuietly(Table);
      Table->SetLockFlags({});
    }
  } lockBack{t, ownLock};
  if (ownLock) t->SetLockFlags({btrv::tfSingleLock});
  try {
    if (!t->GetEqual(FShownKeys.mid(0, keyCount))) {
      Messages::ShowError(QStringLiteral("Der Datensatz wurde inzwischen an einem anderen Arbeitsplatz gelöscht."));
      ShowEntryDetails();
      return;
    }
    t->Edit();
    try {
      if (field == QLatin1String("Preis")) {
        // "1.234,50" is stored as 1234.5 and an empty text as 0. Other text that is not a number
        // throws, which cancels the edit and brings the stored value back.
        bool ok = false;
        const double value = QLocale(QLocale::German).toDouble(text, &ok);
        if (!ok && !text.isEmpty())
          throw std::runtime_error(QStringLiteral("\"%1\" ist kein gültiger Betrag.").arg(text).toStdString());
        t->FieldByName(field).SetAsFloat(ok ? value : 0.0);
      } else {
        t->FieldByName(field).SetAsString(text);
      }
      t->Post();
    } catch (...) {
      // The table must leave edit mode before the exception goes on, since ShowEntryDetails reads
      // through the same table right afterwards.
      if (t->State() == btrv::dsEdit) t->Cancel();
      throw;
    }
    // Refilled from the posted record, so the fields show the stored values and the price its
    // usual format.
    FillDetails(table, *t);
  } catch (const btrv::EBTRVException& e) {
    // These two statuses stand for a record held elsewhere and get the friendly text; for others
    // the exception's own message is shown. Either way the details are read again, which discards
    // the rejected input.
    if (t->LastStatus() == 84 || t->LastStatus() == 85)
      Messages::MessageDlg(TWartPlanLogic::LockedEditText(), TMsgDlgType::mtConfirmation, TMsgDlgButtons(mbOK));
    else
      Messages::ShowError(QString::fromUtf8(e.what()));
    ShowEntryDetails();
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
    ShowEntryDetails();
  }
}

// Releases the record lock but leaves FProjectLockTaken and the table's lock flags set, so the
// next project read in ShowEntryDetails locks again by itself.
void TWartPlan::ReleaseProjectLock() { UnlockQuietly(FProjects.get()); }

QString TWartPlan::CurrentValue(const char* field) const {
  return Grid->Value(Grid->CurrentKey(), QString::fromLatin1(field)).trimmed();
}

// Loads the records behind the current entry, or puts up a notice that says why they cannot be
// shown. It also moves the project lock from the previously shown project to this one.
void TWartPlan::ShowEntryDetails() {
  const int selected = Grid->SelectedCount();
  for (QWidget* w : {ProjectPanel, static_cast<QWidget*>(Pages), ContractPanel}) w->setEnabled(selected == 1);
  // Withdrawn first, so each early return leaves editing, device data and capture switched off;
  // only a complete set of four records sets it again.
  FRecordsShown = false;
  if (!FTablesOpen) return;
  if (selected == 0) {
    ShowNotice(QStringLiteral("Es ist kein Eintrag markiert."));
    return;
  }
  const QString key = Grid->CurrentKey();
  if (key.isEmpty()) return;
  // The plan entry's values for the scheduling library.
  const QString monteur = CurrentValue("MonteurNr"), termin = CurrentValue("Termin"), zeit = CurrentValue("vereinbarteZeit");
  // The shared selection for scheduling changes only when technician, date and time are all
  // present and form a valid moment. Otherwise the previous selection stays.
  if (!monteur.isEmpty() && !termin.isEmpty() && !zeit.isEmpty()) {
    const QDateTime at(QDate::fromString(termin, QStringLiteral("dd.MM.yyyy")), QTime::fromString(zeit.left(5), QStringLiteral("hh:mm")));
    if (at.isValid()) {
      BTRVI::SelectedMonteur = monteur;
      BTRVI::SelectedTermin = DateTimeUtil::FromQDateTime(at);
    }
  }
  const QString proj = CurrentValue("ProjNr"), site = CurrentValue("StOrtNr"), device = CurrentValue("AnlNr"),
                contract = CurrentValue("VertragNR");
  ClearDetails();
  // Kept for DetailEdited, which reads the record again by these keys. The order must stay
  // project, site, device, contract.
  FShownKeys = {proj.toInt(), site, device, contract};
  Detail(QStringLiteral("WPL.FKTProjektNr"))->setText(CurrentValue("FKTProjektNr"));
  // An entry may lack some of its record numbers. Without the complete set there is nothing to
  // look up, so the tables are left alone.
  if (proj.isEmpty() || site.isEmpty() || device.isEmpty() || contract.isEmpty()) {
    ShowNotice(QStringLiteral("Es sind keine Projektdaten für diesen Eintrag vorhanden."));
    return;
  }
  if (FProjectLockTaken) ReleaseProjectLock();
  // The first entry shown switches locking on for the project table. From then on the old project
  // is released just above before the next one is read; a view-only window skips this and reads
  // unlocked.
  if (!FProjectLockTaken && !FViewOnly) {
    FProjects->SetLockFlags({btrv::tfSingleLock});
    FProjectLockTaken = true;
  }
  QString notice;
  bool all = false;
  try {
    bool found = false;
    // A project that cannot be read, for instance because it is locked elsewhere, gets its own
    // notice. The inner handler keeps that notice from being replaced by the general one below.
    try {
      found = FProjects->GetEqual({proj.toInt()});
    } catch (const btrv::EBTRVException&) {
      notice = QStringLiteral("Auf das Projekt \"") + proj + QStringLiteral("\" wird bereits zugegriffen.");
    }
    if (found) {
      FillDetails(QStringLiteral("WPJ"), *FProjects);
      // Each level is read only when the one above it was found, so all stays false if a single
      // record is missing.
      if (FSites->GetEqual({proj.toInt(), site})) {
        FillDetails(QStringLiteral("WSO"), *FSites);
        if (FDevices->GetEqual({proj.toInt(), site, device})) {
          FillDetails(QStringLiteral("WAN"), *FDevices);
          if (FContracts->GetEqual({proj.toInt(), site, device, contract})) {
            FillDetails(QStringLiteral("WVE"), *FContracts);
            all = true;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    if (notice.isEmpty()) notice = QString::fromUtf8(e.what());
  }
  if (all) {
    FRecordsShown = true;
    // With several rows selected the fields are filled for the current one, but whatever notice is
    // up is left alone.
    if (selected == 1) HideNotice();
  } else {
    ShowNotice(!notice.isEmpty() ? notice : QStringLiteral("Die Daten des zugehörigen Projekts können nicht angezeigt werden."));
  }
}

QVector<TPlanRow> TWartPlan::SelectedRows() const {
  QVector<TPlanRow> rows;
  for (const QString& key : Grid->SelectedKeys())
    rows.push_back({key, Grid->Value(key, QStringLiteral("ProjNr")), Grid->Value(key, QStringLiteral("StOrtNr")),
                    Grid->Value(key, QStringLiteral("AnlNr")), Grid->Value(key, QStringLiteral("VertragNR")),
                    Grid->Value(key, QStringLiteral("Termin"))});
  return rows;
}

// Sets one status, 0 to 3, on the selected entries. The position of the first selected row is
// noted beforehand, so that the focus can return to about the same place after the reload.
void TWartPlan::SetStatusOfSelected(int status) {
  if (status < 0 || status > 3 || !FLogic || FViewOnly) return;
  const QStringList keys = Grid->SelectedKeys();
  const int at = keys.isEmpty() ? 0 : Grid->OrderOf(keys.first());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The window's own hold on the first entry would stand in the way if that entry is among those
  // written. LoadRows takes it again.
  UnlockQuietly(FPlan.get());
  QString error;
  const int changed = FLogic->SetStatus(keys, status, &error);
  if (changed > 0) {
    LoadRows();
    // If the reloaded grid has no row at the old position, the first row takes the focus.
    const QString target = Grid->KeyAt(at).isEmpty() ? Grid->KeyAt(0) : Grid->KeyAt(at);
    Grid->SetCurrentKey(target, true);
  }
  QApplication::restoreOverrideCursor();
  if (!error.isEmpty()) Messages::ShowError(error);
  Messages::ShowInformation(TWartPlanLogic::StatusReport(std::max(changed, 0)));
}

// Deletes the selected entries after a confirmation, with book also booking them. The details are
// read again at the end because the current entry has changed.
void TWartPlan::DeleteSelectedEntries(bool book) {
  if (FViewOnly || !FLogic || Grid->SelectedCount() == 0) return;
  if (!Messages::AskYesNo(TWartPlanLogic::ConfirmDeleteText())) return;
  // The neighbour of the focused row takes the focus afterwards.
  const int at = Grid->OrderOf(Grid->CurrentKey());
  UnlockQuietly(FPlan.get());
  // The rows are collected before the reload, together with the contract keys and dates that the
  // deletion gets alongside the counters.
  const TPlanDeleteResult result = FLogic->DeleteEntries(SelectedRows(), book);
  const QString report = TWartPlanLogic::DeleteReport(result);
  if (!report.isEmpty()) Messages::ShowError(report);
  LoadRows();
  // The old position is limited to the rows left: deleting the last of five rows gives position 4
  // with four rows remaining, so row 3 takes the focus. The lower limit covers a current row that
  // was not found.
  if (Grid->RowCount() > 0) Grid->SetCurrentKey(Grid->KeyAt(std::min(std::max(at, 0), Grid->RowCount() - 1)), true);
  UpdateButtons();
  ShowEntryDetails();
}

// Writes one grid cell, or the document number field of the details, through FLogic. True tells
// the grid that the value was accepted; a locked entry or a failure gives false after its message.
bool TWartPlan::CellEdited(const QString& key, const QString& field, const QString& value) {
  if (FViewOnly || !FLogic) return false;
  UnlockQuietly(FPlan.get());
  TWartPlanLogic::TEditResult r;
  QString error;
  if (field == QLatin1String("MonteurNr")) {
    // "4711 Huber" gives the number 4711, and the name is looked up by it, so number and name are
    // written together. A number not in the list is stored with an empty name.
    const QString konto = value.section(QLatin1Char(' '), 0, 0).trimmed();
    QString name;
    for (const TPlanTechnician& t : FLogic->Technicians())
      if (t.Konto == konto) name = t.Name;
    r = FLogic->EditEntry(key, {{QStringLiteral("MonteurNr"), konto}, {QStringLiteral("MonteurName"), name}}, &error);
  } else {
    r = FLogic->EditEntry(key, {{field, value}}, &error);
  }
  if (r == TWartPlanLogic::TEditResult::Locked) {
    Messages::MessageDlg(TWartPlanLogic::LockedEditText(), TMsgDlgType::mtConfirmation, TMsgDlgButtons(mbOK));
    return false;
  }
  if (r == TWartPlanLogic::TEditResult::Failed && !error.isEmpty()) Messages::ShowError(error);
  if (r != TWartPlanLogic::TEditResult::Done) return false;
  LoadRows();
  // The chosen status is passed on directly, so the capture button follows the edit just made.
  if (field == QLatin1String("WartStatus")) UpdateCaptureButton(value.trimmed().toInt());
  return true;
}

// F12 clears the technician of a single selected entry, and Delete without a modifier deletes the
// selection. True means the key is used up; F12 is used up even when nothing could be done.
bool TWartPlan::GridKey(QKeyEvent* e) {
  if (e->key() == Qt::Key_F12) {
    if (!FViewOnly && FLogic && Grid->SelectedCount() == 1) {
      UnlockQuietly(FPlan.get());
      if (FLogic->ClearTechnician(Grid->CurrentKey()) == TWartPlanLogic::TEditResult::Locked)
        Messages::MessageDlg(TWartPlanLogic::LockedEditText(), TMsgDlgType::mtConfirmation, TMsgDlgButtons(mbOK));
      LoadRows();
    }
    return true;
  }
  if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
    DeleteSelectedEntries(false);
    return true;
  }
  return false;
}

// Switches to planning mode and presets the period from the first of the current month to today.
void TWartPlan::T_Button_PlanenClick() {
  if (FViewOnly) return;
  SetToolbarMode(3);
  PlanPanel->show();
  E_MonteurVon->setReadOnly(false);
  E_MonteurBis->setReadOnly(false);
  const QDate today = QDate::currentDate();
  E_Von->setText(QDate(today.year(), today.month(), 1).toString(QStringLiteral("dd.MM.yyyy")));
  E_Bis->setText(today.toString(QStringLiteral("dd.MM.yyyy")));
  E_Von->setFocus();
}

void TWartPlan::T_Button_PlanendeClick() {
  if (FViewOnly) return;
  SetToolbarMode(1);
  PlanPanel->hide();
}

// Takes due contracts of the given period into the plan. Both dates are checked before anything
// starts. The steps after the run also follow a failed one, so grid, toolbar and progress bar
// return to normal before the error or the report is shown.
void TWartPlan::T_Button_UebernahmeClick() {
  if (FViewOnly || !FTablesOpen) return;
  if (!IsDate(E_Von->text()) || !IsDate(E_Bis->text())) {
    Messages::ShowError(QStringLiteral("Bitte geben Sie einen gültigen Wartungszeitraum an."));
    return;
  }
  TInfo info(this);
  info.setWindowFlag(Qt::Window);
  info.resize(700, 250);
  Progress->setValue(0);
  Progress->show();
  // The grid is frozen because events are processed during the run.
  Grid->setUpdatesEnabled(false);
  TDueTransferResult result;
  {
    // The inner block ends the transfer object before the rows are loaded again.
    TDueTransfer transfer(*FModule);
    result = transfer.Run({E_Von->text().trimmed(), E_Bis->text().trimmed(), E_MonteurVon->text(),
                           E_MonteurBis->text(), CB_Erneut->isChecked()},
                          [this](int p) {
                            Progress->setValue(p);
                            // Lets the progress bar repaint but holds back mouse and keyboard
                            // input, so no other command can start in the middle of the run.
                            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                          });
  }
  // Restored whatever the run gave.
  Grid->setUpdatesEnabled(true);
  LoadRows();
  SetToolbarMode(1);
  PlanPanel->hide();
  Progress->setValue(0);
  Progress->hide();
  UpdateButtons();
  ShowEntryDetails();
  if (!result.Error.isEmpty()) Messages::ShowError(result.Error);
  for (const QString& line : result.Lines) info.AddLine(line);
  if (!result.Lines.isEmpty()) info.ShowModal();
}

void TWartPlan::MonteurDblClick(QLineEdit* field) {
  TSearchDialogCall call;
  call.SuchKZ = QLatin1Char('P');
  // The field changes only when the search was confirmed with a result; a cancelled search keeps
  // the old text.
  if (ShowSearchDialog(this, call) && call.Taken()) field->setText(call.ResultNumber.trimmed().left(10));
}

// Opens the project of the current entry in the projects window and disables this window until
// that one closes. It refuses if a projects window is already visible.
void TWartPlan::T_Button_WProjektClick() {
  if (FViewOnly) return;
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String("WartProjekte") && w->isVisible()) {
      raise();
      Messages::ShowError(QStringLiteral("Diese Funktion steht nur zur Verfügung, wenn das\r\nFenster \"Wartungsprojekte\" geschlossen ist."));
      return;
    }
  const QString proj = CurrentValue("ProjNr");
  if (proj.isEmpty()) {
    Messages::ShowError(QStringLiteral("Zu diesem Kunden existiert kein Projekt. Bitte legen Sie ein\r\nneues Projekt über "
                                       "\"Daten verwalten, Wartungsprojekte\" an."));
    return;
  }
  QString path = proj;
  for (const char* part : {"StOrtNr", "AnlNr", "VertragNR"}) {
    const QString v = CurrentValue(part);
    // Stops at the first missing number, since a deeper one means nothing without its parent:
    // project 12 with site 1 and no device gives "12.1", even if a contract number is present.
    if (v.isEmpty()) break;
    path += QLatin1Char('.') + v;
  }
  ShowNotice(QStringLiteral("Projekt ist zur Bearbeitung im Modul \"Wartungsprojekte\" geöffnet."));
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The project lock held for display would keep the projects window from editing the record.
  if (FProjectLockTaken) ReleaseProjectLock();
  TWartProjekteCall call;
  call.Key = path;
  call.Caller = this;
  // This window can be deleted while the other is open, so the callback checks a guarded pointer
  // before using it.
  QPointer<TWartPlan> self(this);
  call.OnCallerClose = [self](QWidget*) {
    if (self) self->ProjectsWindowClosed();
  };
  // Set before the call, because ProjectsWindowClosed ignores a callback while the flag is off.
  FProjectsOpen = true;
  // If the window could not be opened there will be no closing to wait for, so the disabled state
  // and the wait cursor are undone at once.
  if (!ShowWartProjekte(this, call)) ProjectsWindowClosed();
}

// The flag lets this run once per opening. A second run would take off an override cursor that
// this window did not set.
void TWartPlan::ProjectsWindowClosed() {
  if (!FProjectsOpen) return;
  FProjectsOpen = false;
  HideNotice();
  setEnabled(true);
  QApplication::restoreOverrideCursor();
  UpdateButtons();
  ShowEntryDetails();
}

// Opens the device form named in the details; the kind picks both the field and the extension. A
// name "HEIZ" becomes "HEIZ.MSK" for G and "HEIZ.MES" for M.
void TWartPlan::OpenDeviceData(QChar kind) {
  if (FViewOnly || !FRecordsShown) return;
  const QString mask = Detail(kind == QLatin1Char('G') ? QStringLiteral("WAN.GFormular") : QStringLiteral("WAN.MFormular"))->text().trimmed();
  if (mask.isEmpty()) return;
  TWFormGERCall call;
  call.KZ = kind;
  call.Konto = CurrentValue("ProjNr");
  call.StOrtNr = CurrentValue("StOrtNr");
  call.AnlNr = CurrentValue("AnlNr");
  call.FormFile = mask + (kind == QLatin1Char('G') ? QStringLiteral(".MSK") : QStringLiteral(".MES"));
  ShowWFormGER(this, call);
}

// Lists the rows in display order, each as a mark and its counter padded to five digits: a
// selected entry 42 gives "S00042", an unselected one "-00042". Longer counters are not cut.
QStringList TWartPlan::CollectPrintSelection() const {
  QStringList out;
  for (const auto& [key, selected] : Grid->RowsInOrder())
    out << (selected ? QStringLiteral("S") : QStringLiteral("-")) + QStringLiteral("%1").arg(key.toInt(), 5, 10, QLatin1Char('0'));
  return out;
}

void TWartPlan::T_Button_AusgabeClick() {
  if (Grid->RowCount() == 0) return;
  try {
    TWartKDSDruckCall call;
    call.PrintKind = QLatin1Char('K');
    call.Selection = CollectPrintSelection();
    const int selected = Grid->SelectedCount();
    // Printing just the selection is preset, and can be chosen, only when something is selected.
    call.NurSelektierte = call.NurSelektierteEnabled = selected > 0;
    call.Info = QStringLiteral("Selektierte Einträge: %1, Einträge gesamt: %2").arg(selected).arg(Grid->RowCount());
    ShowWartKDSDruck(this, call);
  } catch (const std::exception&) {
    Messages::ShowError(QStringLiteral("Fehler in der Funktion \"Ausgabe\" aufgetreten!"));
  }
}

// Hands the Word output the physical positions of the records belonging to the current entry, with
// -1 for a record that is not available.
void TWartPlan::T_Button_AusgabeWordClick() {
  try {
    TWartWordDruckCall call;
    // The position is that of the record the table stands on, so it is valid only while
    // ShowEntryDetails has left the tables on the entry's records; FRecordsShown tells that.
    auto position = [](btrv::TBTRVTable* t, bool shown) -> int32_t {
      if (!t || !shown || !t->Active()) return -1;
      return int32_t(t->GetPosition());
    };
    const bool shown = FRecordsShown;
    int32_t plan = -1;
    // Looked up through the unlocked handle, so FPlan keeps its place on the first entry.
    if (FTablesOpen && !Grid->CurrentKey().isEmpty() && FPlanRead->GetEqual({Grid->CurrentKey().toInt()}))
      plan = int32_t(FPlanRead->GetPosition());
    int32_t staff = -1;
    const QString monteur = CurrentValue("MonteurNr");
    if (FTablesOpen && !monteur.isEmpty() && FStaff->GetEqual({QStringLiteral("P"), monteur}))
      staff = int32_t(FStaff->GetPosition());
    call.Monteur = staff;
    call.Vertrag = position(FContracts.get(), shown);
    call.Anlage = position(FDevices.get(), shown);
    call.Standort = position(FSites.get(), shown);
    call.Projekt = position(FProjects.get(), shown);
    call.Plan = plan;
    call.MFormular = shown ? Detail(QStringLiteral("WAN.MFormular"))->text().trimmed() : QString();
    call.GFormular = shown ? Detail(QStringLiteral("WAN.GFormular"))->text().trimmed() : QString();
    ShowWartWordDruck(this, call);
  } catch (const std::exception&) {
    Messages::ShowError(QStringLiteral("Fehler in der Funktion \"Ausgabe-Word\" aufgetreten!"));
  }
}

void TWartPlan::ExportGrid(const QString& format, bool all) {
  const bool html = format == QLatin1String("html");
  const QString title = html ? QString() : QStringLiteral("Sichert selektierte Daten als Textdatei");
  const QString name = html ? QStringLiteral("WartPlan.htm") : QStringLiteral("WartPlan.txt");
  const QString filter = html ? QStringLiteral("HTML File (*.htm *.html)") : QStringLiteral("Textdatei (*.txt)");
  QString path;
  // A SaveTarget function, if set, supplies the path in place of the file dialog.
  if (SaveTarget) {
    path = SaveTarget(title, name, filter);
  } else {
    QDir data(QCoreApplication::applicationDirPath() + QStringLiteral("/DATA"));
    path = QFileDialog::getSaveFileName(this, title, data.filePath(name), filter);
  }
  if (path.isEmpty()) return;
  // Only the HTML export gets a missing extension added; a text file keeps the name as entered.
  if (html && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".htm");
  QStringList captions;
  // The text export saves the selected rows, as its title says; all of them without a selection.
  const QVector<QStringList> rows = Grid->ExportRows(html ? all : Grid->SelectedCount() == 0, captions);
  const QString text = html ? GridExport::HtmlTable(QStringLiteral("Wartungsplanung"), captions, rows)
                            : GridExport::TextTable(captions, rows);
  // QSaveFile writes to a temporary file and replaces the target at commit, so a failed export
  // leaves an existing file unchanged.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
    Messages::ShowError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(QDir::toNativeSeparators(path)));
}

// Handles double clicks on the two technician fields and the two form fields. Returning true also
// stops the line edit's own double click, which would select a word.
bool TWartPlan::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == E_MonteurVon || watched == E_MonteurBis) {
      MonteurDblClick(static_cast<QLineEdit*>(watched));
      return true;
    }
    if (watched == Detail(QStringLiteral("WAN.GFormular"))) {
      OpenDeviceData(QLatin1Char('G'));
      return true;
    }
    if (watched == Detail(QStringLiteral("WAN.MFormular"))) {
      OpenDeviceData(QLatin1Char('M'));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Gives back the project lock and the hold on the first entry before the window goes, so other
// workstations can open the plan for editing.
void TWartPlan::closeEvent(QCloseEvent* event) {
  if (FProjectLockTaken) ReleaseProjectLock();
  UnlockQuietly(FPlan.get());
  QDir::setCurrent(BTRVI::RootPath);
  FPosition->SavePosition();
  QWidget::closeEvent(event);
}

// ---- the invoice capture ----

namespace {

// The open page editor (the MDI child "PageEditor"), nullptr when none.
QWidget* OpenPageEditor() {
  // isHidden is true only for a widget that was itself hidden, so an editor merely covered by a
  // hidden parent still counts as open.
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String("PageEditor") && !w->isHidden()) return w;
  return nullptr;
}

// In an MDI area the frame is restored and activated, since the editor itself is just its content;
// a free-standing editor is raised as a window.
void BringToFront(QWidget* editor) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget())) {
    if (sub->isMinimized()) sub->showNormal();
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    sub->raise();
    return;
  }
  if (editor->isMinimized()) editor->showNormal();
  editor->raise();
  editor->activateWindow();
}

}  // namespace

// Decides whether the current entry can be captured and shows the document number along with the
// button. A status of 0 or above replaces the one in the grid; a negative one means the grid's
// value is used.
void TWartPlan::UpdateCaptureButton(int chosenStatus) {
  bool offered = false;
  if (!FViewOnly && FTablesOpen && Grid->SelectedCount() == 1) {
    const int wartStatus = chosenStatus >= 0 ? chosenStatus : CurrentValue("WartStatus").toInt();
    bool ok = false;
    // Without loaded records, or with a status text that is not a number, ok stays false and
    // nothing is offered.
    const int contractStatus = FRecordsShown ? Detail(QStringLiteral("WVE.Status"))->text().toInt(&ok) : -1;
    offered = ok && TPlanCapture::Offered(wartStatus, contractStatus);
  }
  if (A_Erfassen->property("tag").toInt() != -1) A_Erfassen->setEnabled(offered);
  L_FKTProjektNr->setVisible(offered);
  Detail(QStringLiteral("WPL.FKTProjektNr"))->setVisible(offered);
}

// Starts the capture for the current entry: read and check it, open an editor, prepare its data,
// register the closing callback, and load the document last. The callback has to be in place
// before the document opens, so that the editor's end is reported for this entry.
void TWartPlan::T_Button_ErfassenClick() {
  if (FViewOnly || !FTablesOpen) return;
  // Pending input in the grid goes into the entry first.
  if (QWidget* focus = QApplication::focusWidget(); focus && Grid->View()->isAncestorOf(focus)) Grid->View()->setFocus();
  bool ok = false;
  const int32_t counter = Grid->CurrentKey().trimmed().toInt(&ok);
  if (!ok) return;
  TPlanCapture capture(*FModule);
  TCaptureSource source;
  QString error;
  // The window's own hold on the first entry is released before the capture uses its separate
  // tables.
  UnlockQuietly(FPlan.get());
  if (!capture.Read(counter, source, &error)) {
    if (!error.isEmpty()) Messages::ShowError(error);
    return;
  }
  if (!TPlanCapture::Allowed(source)) return;
  // One editor at a time: an open one is brought forward and its document is left alone.
  if (QWidget* open = OpenPageEditor()) {
    BringToFront(open);
    return;
  }
  QWidget* editor = nullptr;
  // An OpenEditor function, if set, takes the place of the main window's opener.
  if (OpenEditor)
    editor = OpenEditor();
  else if (Hauptform && Hauptform->Opener())
    editor = Hauptform->Opener()->OpenChildWindow(9, QStringLiteral("Wartungsrechnungen"));
  TMaintenanceInvoiceData* data = editor ? MaintenanceInvoiceData(editor) : nullptr;
  if (!data) {
    Messages::ShowError(QStringLiteral("Der Dokumenten-Editor konnte nicht geöffnet werden."));
    return;
  }
  SetWartungMode(editor, true);
  SetFromPlanning(editor, true);
  // Has to come before FillAccounts, which leaves existing values alone where the source is empty;
  // accounts of an earlier invoice would otherwise remain.
  data->Clear();
  data->FromFaultService = false;
  TPlanCapture::FillAccounts(source, *data);
  editor->setWindowTitle(QStringLiteral("Wartungsrechnungen"));
  if (auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget())) sub->setWindowTitle(editor->windowTitle());
  // The editor's end acts on this entry, by its counter, also when this window has gone.
  QPointer<TWartPlan> self(this);
  btrv::TDM_Btrieve* module = FModule;
  // The checkbox state is remembered for the case that this window is gone when the editor closes.
  // While the window lives, its checkbox is read at that moment, so a later change still counts.
  const bool deleteNow = CB_EintragLoeschen->isChecked();
  SetEditorClosedCallback(editor, [self, module, counter, deleteNow](const QString& key, bool booked) {
    TWartPlan::PageEditorClosed(self, module, counter, key, booked, self ? self->CB_EintragLoeschen->isChecked() : deleteNow);
  });
  if (!source.FKTProjektNr.isEmpty()) {
    // An entry that already names a document reopens it, with the key padded to 10 characters, and
    // gets no presets, since the document has its own contents.
    OpenDocumentByKey(editor, TForm_Controll::LeftJustify(source.FKTProjektNr, 10));
    return;
  }
  // The presets must be in the data before the new document is opened.
  TPlanCapture::FillPresets(source, BTRVI::BetrInRec, *data);
  OpenDocumentByKey(editor, QString());
}

// Static, so that it works without the window: the entry is still written and an error still
// shown, and only the refresh is skipped. Without a key there is no document, so nothing is
// changed.
void TWartPlan::PageEditorClosed(QPointer<TWartPlan> window, btrv::TDM_Btrieve* module, int32_t counter,
                                 const QString& key, bool booked, bool deleteEntry) {
  if (key.trimmed().isEmpty() || !module) return;
  if (window) {
    // The window's own hold on the first entry and the shown project would refuse the writes.
    UnlockQuietly(window->FPlan.get());
  }
  QString error;
  TPlanCapture::TClosedResult result;
  {
    // The inner block destroys the capture, and so closes its tables, before the window reads the
    // plan again.
    TPlanCapture capture(*module);
    result = capture.EditorClosed(counter, key, booked, deleteEntry, &error);
  }
  if (window && result != TPlanCapture::TClosedResult::Nothing) {
    const QString current = window->Grid->CurrentKey();
    window->LoadRows();
    if (!window->Grid->KeyAt(0).isEmpty())
      window->Grid->SetCurrentKey(window->Grid->OrderOf(current) >= 0 ? current : window->Grid->KeyAt(0), true);
    window->UpdateButtons();
    window->ShowEntryDetails();
    // Comes after ShowEntryDetails, because it needs the FRecordsShown flag and the contract
    // status set there.
    window->UpdateCaptureButton();
  }
  if (result == TPlanCapture::TClosedResult::Failed && !error.isEmpty()) Messages::ShowError(error);
}
