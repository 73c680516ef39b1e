/*
 * Runs the planning window for fault orders: a grid of orders with customer and project details
 * above it, order information below it, and an edit panel that takes the whole body while one
 * order is changed. The first show opens the tables through FLogic, which does the record work;
 * moving in the grid then refills head and info panel from the current row's key. FStarted and
 * Editing() gate most commands, so little runs before the tables are open or while an edit holds
 * an order. An edit goes from BeginEdit over SaveEdit to EndEdit, after which the grid is read
 * afresh.
 */
#include "StoerPlan.h"

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "BTRVTypes.h"
#include "DateTimeUtil.h"
#include "DatenModulBtrieve.h"
#include "FormPosition.h"
#include "HelpHook.h"
#include "MaintenanceCalls.h"
#include "Messages.h"
#include "PSASearch.h"
#include "SearchWindows.h"
#include "TableDesign.h"
#include "WartTables.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFwHelpContext = 10230;

// Evaluated at each call, so it follows BTRVI::UserDataDir as it stands then. The constructor
// loads the grid layout from this path and the destructor saves to it, so both have to keep using
// the same file and section.
QString FwGridIni() { return BTRVI::UserDataDir + QStringLiteral("KZGRIDSet.INI"); }

// Start shows this text when opening the tables raises EBTRVBadRecordDef; other standard
// exceptions get FwOpenErrorText instead.
QString FwBadFormatText() {
  return QStringLiteral(
      "Die Datenbankdatei hat ein unerwartetes Format.\r\nBitte führen Sie eine Reorganisation der Daten durch.\r\n"
      "Sollte der Fehler wiederholt auftreten, wenden\r\nSie sich bitte an den Support der Tessavon Software GmbH.");
}

QString FwOpenErrorText() {
  return QStringLiteral(
      "STÖRPLANUNG: Dateisystem-/Verzeichnis-/Datenbankfehler!\r\nBitte überprüfen Sie die Datenbank- bzw. "
      "Laufwerkseinstellungen.\r\nSollte der Fehler wiederholt auftreten, wenden\r\nSie sich bitte an den Support der "
      "Tessavon Software GmbH.");
}

// A function-local static, so it is built on first use, whatever the order in which other static
// objects start. The one function is shared by all windows of this type.
TStoerPlan::THandOverFn& FwHandOverFn() {
  static TStoerPlan::THandOverFn fn;
  return fn;
}

// Moves a button into the slot's layout (the button stands where its panel is shown).
void FwMoveInto(QWidget* slot, QWidget* button) {
  if (button->parentWidget() == slot) return;
  slot->layout()->addWidget(button);
  button->show();
}

// Reads the value the German way first and only on failure with a decimal point, then cuts the
// fraction off instead of rounding. "90,50" gives "90", "1.234" gives "1234" because the point
// groups thousands in German, and an empty or unreadable value gives "0".
QString FwWholeMinutes(const QString& v) {
  bool ok = false;
  double d = QLocale(QLocale::German).toDouble(v.trimmed(), &ok);
  if (!ok) d = v.trimmed().toDouble(&ok);
  return QString::number(ok ? qint64(d) : 0);
}

}  // namespace

// Replaces the handler for every window at once. While one is set, RunHandOver gives it all
// commands; an empty function brings the built-in ones back.
void TStoerPlan::SetHandOver(THandOverFn fn) { FwHandOverFn() = std::move(fn); }

// Only builds widgets and connections; no table is opened here, that waits for the first
// showEvent. A null module falls back to the global btrv::DM_Btrieve, which must then exist,
// because FLogic is created from the dereferenced pointer further down.
TStoerPlan::TStoerPlan(QWidget* parent, btrv::TDM_Btrieve* module)
    : QWidget(parent), FModule(module ? module : btrv::DM_Btrieve) {
  setObjectName(QStringLiteral("StoerPlan"));
  setWindowTitle(QStringLiteral("Störungsplanung"));
  setMinimumSize(730, 550);
  // The window deletes itself once closed, which is why the delayed closing steps hold it through
  // a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(2);
  FBody = new QStackedWidget(this);
  FBrowsePage = new QWidget(FBody);
  auto* browse = new QVBoxLayout(FBrowsePage);
  browse->setContentsMargins(2, 2, 2, 2);
  browse->setSpacing(2);
  // The head has to be built before the info and edit panels: BuildHead ends by making every field
  // registered so far read-only, and the "Edit." fields must not be among them.
  browse->addWidget(BuildHead());
  Bar = BuildBar();
  browse->addWidget(Bar);
  Grid = new TZRGrid(FBrowsePage);
  Grid->setObjectName(QStringLiteral("StoerGrid"));
  browse->addWidget(Grid, 1);
  InfoPanel = BuildInfoPanel();
  browse->addWidget(InfoPanel);
  FBody->addWidget(FBrowsePage);
  Panel_WST_Edit = BuildEditPanel();
  FBody->addWidget(Panel_WST_Edit);
  top->addWidget(FBody, 1);
  BuildToolbar();
  top->addWidget(ToolBar);

  // The grid: its columns, the preview line and the layout.
  QVector<TZRGridColumn> columns;
  const QStringList fields = TStoerPlanLogic::GridFields();
  const QStringList captions{QStringLiteral("Termin"),      QStringLiteral("Zeit"),           QStringLiteral("Status"),
                             QStringLiteral("Prio."),       QStringLiteral("Kunde"),          QStringLiteral("M.Nr"),
                             QStringLiteral("Monteurname"), QStringLiteral("Auftragsstatus"), QStringLiteral("Projekt"),
                             QStringLiteral("SatzZaehler"), QStringLiteral("Vorgabezeit"),    QStringLiteral("Suchbegriff"),
                             QStringLiteral("FKTProjektNr")};
  // SatzZaehler (9) and FKTProjektNr (12) get false as the third argument; the first serves as row
  // key and the second as preview line. Captions and the fixed indexes below (1, 2, 7, 10) go by
  // position, so a change in TStoerPlanLogic::GridFields() needs the same change here, and the
  // list must not outgrow the 13 captions.
  for (int i = 0; i < fields.size(); ++i) columns << TZRGridColumn::Of(fields[i], captions[i], i < 12 && i != 9);
  // The time is cut to hours and minutes for display only: "08:30:00" shows as "08:30".
  columns[1].Display = [](const QString& v) { return v.left(5); };
  columns[2].Editor = TZRGridColumn::ImageCombo;
  columns[2].Items = TStoerPlanLogic::StatusTexts();
  columns[7].Editor = TZRGridColumn::ImageCombo;
  columns[7].Items = TStoerPlanLogic::AuftragsstatusTexts();
  columns[10].Display = FwWholeMinutes;
  // The row key is the order's SatzZaehler. It is the key that CurrentKey and SelectedKeys give
  // back, that FLogic takes to read, edit or delete an order, and that NewOrder returns for a new
  // one.
  Grid->SetColumns(columns, QStringLiteral("SatzZaehler"));
  Grid->SetPreviewField(QStringLiteral("FKTProjektNr"), 15);
  // Multi-user operation: whole rows selected, nothing edited in place.
  Grid->SetReadOnly(true);
  Grid->setToolTip(QStringLiteral("Doppelklick = Planung bearbeiten!"));
  Grid->SetExportItems({{QStringLiteral("HTML selektiert"), QStringLiteral("html"), true},
                        {QStringLiteral("HTML alle"), QStringLiteral("html"), false},
                        {QStringLiteral("Text"), QStringLiteral("text"), false}});
  // ExportGrid's second argument is the opposite of the menu item's flag: "HTML selektiert"
  // carries true and passes false.
  Grid->OnExport = [this](const TZRGrid::TExportItem& item) { ExportGrid(item.Format, !item.SelectedOnly); };
  A_Loeschen = Grid->InsertMenuAction(QStringLiteral("&Löschen "));
  connect(A_Loeschen, &QAction::triggered, this, &TStoerPlan::piDeleteClick);
  // Worked out afresh whenever the menu opens, as the selection and the edit state change in
  // between.
  Grid->OnAboutToShowMenu = [this] { A_Loeschen->setEnabled(Grid->SelectedCount() > 0 && !Editing()); };
  // A changed selection switches the commands and reloads the details, but leaves the customer
  // preset alone. Only a change of the current row, through RowChange, drops the preset.
  Grid->OnSelectionChanged = [this] {
    SelectionChange();
    LoadDetails();
  };
  Grid->OnCurrentChanged = [this] { RowChange(); };
  Grid->OnClicked = [this] { RowClick(); };
  Grid->OnKey = [this](QKeyEvent* e) {
    if (e->key() == Qt::Key_F5) {
      RefreshKeepingPosition();
      return true;
    }
    return false;
  };
  connect(Grid->View(), &QAbstractItemView::doubleClicked, this, [this] { OpenEditPanel(); });
  // The filter notices the grid gaining the focus, which enables the info panel's fields.
  Grid->View()->installEventFilter(this);
  connect(CB_Preview, &QCheckBox::toggled, Grid, &TZRGrid::SetPreviewShown);
  // The stored layout applies to existing columns, so it is loaded after SetColumns.
  Grid->LoadLayout(FwGridIni(), QStringLiteral("Stoerplan"));

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("WartStoer");
  FLogic = std::make_unique<TStoerPlanLogic>(*FModule);
  Panel_WST_Edit->hide();
  FBody->setCurrentWidget(FBrowsePage);
}

// The child widgets still exist in this body, since the QWidget base destroys them afterwards; the
// grid can therefore still save its layout. FLogic goes first, and Editing() checks for the
// missing object, so a late grid callback that asks gets false.
TStoerPlan::~TStoerPlan() {
  Grid->SaveLayout(FwGridIni(), QStringLiteral("Stoerplan"));
  FLogic.reset();
}

// ---- building -------------------------------------------------------------------------------

QLineEdit* TStoerPlan::AddField(const QString& name, int maxLength) {
  // The field has no parent yet; the layout it is put into supplies one. It is registered in
  // FFields under its name, and the part before the point matters: "Info." fields become
  // read-only, and "WPJ.", "WSO.", "WAN." and "WVE." are the ones BlankDetails clears. The names
  // of the detail fields must equal the keys of the values LoadDetails receives. A maxLength of 0
  // or less leaves Qt's own limit.
  auto* e = new QLineEdit;
  e->setObjectName(name);
  if (maxLength > 0) e->setMaxLength(maxLength);
  FFields.insert(name, e);
  return e;
}

void TStoerPlan::BuildToolbar() {
  ToolBar = new QToolBar(QStringLiteral("Steuerung"), this);
  ToolBar->setObjectName(QStringLiteral("Steuerung"));
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Without a hint the tooltip is the caption without its ampersand, so "&Störannahme" shows
  // "Störannahme".
  auto add = [this](const QString& text, const QString& hint) {
    QAction* a = ToolBar->addAction(text);
    a->setToolTip(hint.isEmpty() ? QString(text).remove(QLatin1Char('&')).trimmed() : hint);
    a->setStatusTip(hint);
    return a;
  };
  A_Neu = add(QStringLiteral("&Störannahme"), QString());
  A_Ausgabe = add(QStringLiteral("&Ausgabe"), QStringLiteral("Listen drucken"));
  A_AusgabeWord = add(QStringLiteral("A&usgabe Word"), QStringLiteral("Ausgabe über Word"));
  A_WProjekt = add(QStringLiteral("&Wartungsprojekt"), QString());
  A_Erfassen = add(QStringLiteral("Erfa&ssen"), QStringLiteral("Auftrag/Rechnung erfassen!"));
  A_Status = add(QStringLiteral("Status"), QStringLiteral("Status für selektierte Einträge ändern"));
  StatusMenu = new QMenu(this);
  const QStringList texts = TStoerPlanLogic::StatusTexts();
  // The menu position is handed on as the status number, so the order of StatusTexts() is the
  // coding of the stored status.
  for (int i = 0; i < texts.size(); ++i) StatusMenu->addAction(texts[i], this, [this, i] { SetSelectedStatus(i); });
  A_Status->setMenu(StatusMenu);
  // A_Status has no handler of its own; the instant popup makes a click on the button open the
  // menu.
  if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(A_Status))) b->setPopupMode(QToolButton::InstantPopup);
  // The spacer keeps "Beenden" at the right end whatever the width.
  auto* spacer = new QWidget(ToolBar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar->addWidget(spacer);
  A_Beenden = add(QStringLiteral("&Beenden  "), QStringLiteral("Störungsplanung beenden"));
  connect(A_Neu, &QAction::triggered, this, &TStoerPlan::T_Button_NeuClick);
  connect(A_Ausgabe, &QAction::triggered, this, [this] { RunHandOver(THandOver::Ausgabe, QStringLiteral("Kundendienst / Benachrichtigung")); });
  connect(A_AusgabeWord, &QAction::triggered, this,
          [this] { RunHandOver(THandOver::AusgabeWord, QStringLiteral("Kundendienst / Benachrichtigung über WORD")); });
  connect(A_WProjekt, &QAction::triggered, this, [this] { RunHandOver(THandOver::Wartungsprojekt, QStringLiteral("Wartungsprojekte")); });
  connect(A_Erfassen, &QAction::triggered, this, [this] { RunHandOver(THandOver::Erfassen, QStringLiteral("Dokumenten-Editor")); });
  connect(A_Beenden, &QAction::triggered, this, [this] {
    // Nothing waits in the grid's table (every change is written at once); a short pause and close.
    QPointer<TStoerPlan> self(this);
    QTimer::singleShot(100, this, [self] {
      if (!self) return;
      // Inside an MDI area the frame is closed, not the content. QMdiSubWindow passes the close on
      // to its widget, so closeEvent still runs.
      if (auto* sub = self->parentWidget(); sub && sub->inherits("QMdiSubWindow"))
        sub->close();
      else
        self->close();
    });
  });
}

// Three stacks decide what the head shows: the whole head or HeadLockPanel, the customer fields or
// NoDataPanel, the tabs or LockPanel. B_Kunde and B_Projektnr sit in slot widgets, and FwMoveInto
// carries them to whichever panel is on top, so each exists once and keeps its connection. The
// normal head has to be added first, as SetHeadLock returns to index 0.
QWidget* TStoerPlan::BuildHead() {
  FHeadStack = new QStackedWidget;
  FHeadStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  FHeadStack->setMaximumHeight(190);
  auto* head = new QWidget;
  auto* row = new QHBoxLayout(head);
  row->setContentsMargins(0, 0, 0, 0);

  // The customer panel with the "Keine Daten" panel over its fields.
  CustomerPanel = new QGroupBox(QStringLiteral("Kunde"));
  auto* cp = new QVBoxLayout(CustomerPanel);
  cp->setContentsMargins(4, 4, 4, 4);
  auto* buttons = new QHBoxLayout;
  FCustomerButtonSlot = new QWidget;
  auto* slotLayout = new QHBoxLayout(FCustomerButtonSlot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  B_Kunde = new QPushButton(QStringLiteral("&Kunde:"));
  B_Kunde->setToolTip(QStringLiteral("Kunde suchen"));
  slotLayout->addWidget(B_Kunde);
  buttons->addWidget(FCustomerButtonSlot);
  B_OffenePosten = new QPushButton(QStringLiteral("OP"));
  B_OffenePosten->setToolTip(QStringLiteral("Offene Posten"));
  buttons->addWidget(B_OffenePosten);
  buttons->addStretch();
  buttons->addWidget(new QLabel(QStringLiteral("Datensätze:")));
  CountLabel = new QLabel(QStringLiteral("0"));
  CountLabel->setObjectName(QStringLiteral("CountLabel"));
  buttons->addWidget(CountLabel);
  cp->addLayout(buttons);
  FCustomerStack = new QStackedWidget;
  CustomerFields = new QWidget;
  auto* cf = new QGridLayout(CustomerFields);
  cf->setContentsMargins(0, 0, 0, 0);
  cf->setVerticalSpacing(1);
  cf->addWidget(AddField(QStringLiteral("ADR.Konto")), 0, 0);
  cf->addWidget(AddField(QStringLiteral("ADR.Key")), 0, 1);
  cf->addWidget(AddField(QStringLiteral("ADR.Anrede")), 1, 0, 1, 2);
  cf->addWidget(AddField(QStringLiteral("ADR.Bezeichn")), 2, 0, 1, 2);
  cf->addWidget(AddField(QStringLiteral("ADR.Strasse")), 3, 0, 1, 2);
  cf->addWidget(AddField(QStringLiteral("ADR.Ort")), 4, 0, 1, 2);
  cf->setColumnStretch(1, 2);
  FCustomerStack->addWidget(CustomerFields);
  NoDataPanel = new QLabel;
  NoDataPanel->setObjectName(QStringLiteral("NoDataPanel"));
  NoDataPanel->setAlignment(Qt::AlignCenter);
  NoDataPanel->setFrameShape(QFrame::StyledPanel);
  FCustomerStack->addWidget(NoDataPanel);
  cp->addWidget(FCustomerStack);
  row->addWidget(CustomerPanel, 2);

  // The detail tabs, with the lock panel in their place.
  FDetailStack = new QStackedWidget;
  Pages = new QTabWidget;
  // Each tab lays its fields out in two columns, so that the head stays low.
  auto tab = [this](const QString& caption, std::initializer_list<std::pair<const char*, const char*>> rows) {
    auto* page = new QWidget;
    auto* form = new QGridLayout(page);
    form->setContentsMargins(4, 2, 4, 2);
    form->setVerticalSpacing(1);
    int i = 0;
    // Two label and field pairs share a row: pair i goes to row i / 2, starting at column 0 or 2.
    // Pair 5 thus lands in row 2, columns 2 and 3.
    for (const auto& [label, name] : rows) {
      const int r = i / 2, c = (i % 2) * 2;
      form->addWidget(new QLabel(QString::fromUtf8(label)), r, c);
      form->addWidget(AddField(QString::fromLatin1(name)), r, c + 1);
      ++i;
    }
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    // The spare height goes to a row below the pairs. Six pairs fill rows 0 to 2 and row 4
    // stretches, which leaves row 3 free for the two device buttons; eight pairs fill rows 0 to 3
    // and row 5 stretches.
    form->setRowStretch((i + 1) / 2 + 1, 1);
    Pages->addTab(page, caption);
    return page;
  };
  FProjectTab = tab(QStringLiteral("Projekt"), {{"Suchbegriff:", "WPJ.Key"},
                                               {"Bezeichnung:", "WPJ.Bez1"},
                                               {"Betreiber:", "WPJ.BetreiberNr"},
                                               {"", "WPJ.BetreiberKEY"},
                                               {"", "WPJ.BetreiberName2"},
                                               {"Rechn.E.:", "WPJ.RechKonto"},
                                               {"", "WPJ.RechKEY"},
                                               {"", "WPJ.RechName2"}});
  {
    // "Projektnr.:" with the project number beside it, above the fields.
    auto* form = static_cast<QGridLayout*>(FProjectTab->layout());
    // The home slot of B_Projektnr, to which HideLockPanel returns it.
    FProjectButtonSlot = new QWidget;
    auto* l = new QHBoxLayout(FProjectButtonSlot);
    l->setContentsMargins(0, 0, 0, 0);
    B_Projektnr = new QPushButton(QStringLiteral("Projektnr.:"));
    B_Projektnr->setToolTip(QStringLiteral("Projekt, Standort oder Anlage des Kunden wählen"));
    l->addWidget(B_Projektnr);
    form->addWidget(FProjectButtonSlot, 5, 0);
    form->addWidget(AddField(QStringLiteral("WPJ.Konto")), 5, 1);
  }
  tab(QStringLiteral("Standort"), {{"Standort:", "WSO.StOrtNr"},
                                  {"Suchbegriff:", "WSO.Key"},
                                  {"Strasse:", "WSO.Strasse"},
                                  {"PLZ/Ort:", "WSO.Ort"},
                                  {"Ansprechp.:", "WSO.Ansprech"},
                                  {"Telefon:", "WSO.Telefon"},
                                  {"Planqu. X:", "WSO.PlanQuaX"},
                                  {"Planqu. Y:", "WSO.PlanQuaY"},
                                  {"Etage:", "WSO.Etage"},
                                  {"Whg-Nr.:", "WSO.WohnungsNr"}});
  QWidget* device = tab(QStringLiteral("Anlage"), {{"Anlage:", "WAN.AnlNr"},
                                                  {"Suchbegriff:", "WAN.Key"},
                                                  {"Bezeichnung:", "WAN.Bez1"},
                                                  {"Type:", "WAN.AnlagenType"},
                                                  {"Baujahr:", "WAN.Baujahr"},
                                                  {"Ges. Betrag:", "WAN.VertragWert"}});
  {
    auto* form = static_cast<QGridLayout*>(device->layout());
    B_Geraetedaten = new QPushButton(QStringLiteral("Gerätedaten:"));
    B_Messdaten = new QPushButton(QStringLiteral("Messdaten:"));
    // Row 3 is the first free row, since the six pairs of this tab end in row 2. Adding pairs to
    // the list means moving these buttons.
    form->addWidget(B_Geraetedaten, 3, 0);
    form->addWidget(AddField(QStringLiteral("WAN.GFormular")), 3, 1);
    form->addWidget(B_Messdaten, 3, 2);
    form->addWidget(AddField(QStringLiteral("WAN.MFormular")), 3, 3);
    connect(B_Geraetedaten, &QPushButton::clicked, this, [this] { RunHandOver(THandOver::Geraetedaten, QStringLiteral("Gerätedaten")); });
    connect(B_Messdaten, &QPushButton::clicked, this, [this] { RunHandOver(THandOver::Messdaten, QStringLiteral("Gerätedaten")); });
  }
  tab(QStringLiteral("Vertrag"), {{"Vertrag:", "WVE.VertragNr"},
                                 {"Preis:", "WVE.Preis"},
                                 {"Leistung:", "WVE.Bezeichn"},
                                 {"Beginn:", "WVE.WartBegin"},
                                 {"Ende:", "WVE.WartEnde"},
                                 {"Intervall:", "WVE.Intervall"},
                                 {"Intervallart:", "WVE.IntervallArt"},
                                 {"Termin:", "WVE.Termin"},
                                 {"Ber.Art:", "WVE.Status"},
                                 {"WV-Nr.:", "WVE.Vertrag"}});
  FDetailStack->addWidget(Pages);
  LockPanel = new QFrame;
  LockPanel->setObjectName(QStringLiteral("LockPanel"));
  static_cast<QFrame*>(LockPanel)->setFrameShape(QFrame::StyledPanel);
  auto* lp = new QVBoxLayout(LockPanel);
  FLockButtonSlot = new QWidget;
  auto* lbs = new QHBoxLayout(FLockButtonSlot);
  lbs->setContentsMargins(0, 0, 0, 0);
  lp->addWidget(FLockButtonSlot, 0, Qt::AlignLeft);
  LockNote = new QLabel;
  LockNote->setObjectName(QStringLiteral("LockNote"));
  LockNote->setAlignment(Qt::AlignCenter);
  QFont big = LockNote->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 1);
  LockNote->setFont(big);
  lp->addWidget(LockNote, 1);
  FDetailStack->addWidget(LockPanel);
  row->addWidget(FDetailStack, 3);
  // The head's fields only show.
  for (QLineEdit* e : FFields) e->setReadOnly(true);
  FHeadStack->addWidget(head);

  // The full-head lock panel.
  HeadLockPanel = new QFrame;
  HeadLockPanel->setObjectName(QStringLiteral("HeadLockPanel"));
  static_cast<QFrame*>(HeadLockPanel)->setFrameShape(QFrame::StyledPanel);
  auto* hl = new QVBoxLayout(HeadLockPanel);
  FHeadLockButtonSlot = new QWidget;
  auto* hbs = new QHBoxLayout(FHeadLockButtonSlot);
  hbs->setContentsMargins(0, 0, 0, 0);
  hl->addWidget(FHeadLockButtonSlot, 0, Qt::AlignLeft);
  HeadLockNote = new QLabel;
  HeadLockNote->setObjectName(QStringLiteral("HeadLockNote"));
  HeadLockNote->setAlignment(Qt::AlignCenter);
  HeadLockNote->setFont(big);
  hl->addWidget(HeadLockNote, 1);
  FHeadStack->addWidget(HeadLockPanel);

  connect(B_Kunde, &QPushButton::clicked, this, &TStoerPlan::SBProjektClick);
  connect(B_Projektnr, &QPushButton::clicked, this, &TStoerPlan::SBVerSearchClick);
  connect(B_OffenePosten, &QPushButton::clicked, this, [this] { RunHandOver(THandOver::OffenePosten, QStringLiteral("Offene Posten")); });
  return FHeadStack;
}

QWidget* TStoerPlan::BuildBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  auto nav = [&](const QString& text, const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setText(text);
    b->setToolTip(hint);
    row->addWidget(b);
    return b;
  };
  B_First = nav(QStringLiteral("|<"), QStringLiteral("Erster Datensatz"));
  B_Prior = nav(QStringLiteral("<"), QStringLiteral("Vorheriger Datensatz"));
  B_Next = nav(QStringLiteral(">"), QStringLiteral("Nächster Datensatz"));
  B_Last = nav(QStringLiteral(">|"), QStringLiteral("Letzter Datensatz"));
  B_Cancel = nav(QStringLiteral("X"), QStringLiteral("Abbrechen"));
  // Nothing waits unsaved in the grid's table.
  B_Cancel->setEnabled(false);
  // Shared by the four buttons. The target is clamped to the existing rows: with 5 rows, going on
  // from row 4 asks for 5 and stays at 4, and going back from row 0 asks for -1 and stays at 0. An
  // empty grid does nothing.
  auto move = [this](int to) {
    if (Grid->RowCount() == 0) return;
    Grid->SetCurrentKey(Grid->KeyAt(std::clamp(to, 0, Grid->RowCount() - 1)), true);
    RowClick();
  };
  connect(B_First, &QToolButton::clicked, this, [move] { move(0); });
  connect(B_Prior, &QToolButton::clicked, this, [this, move] { move(Grid->OrderOf(Grid->CurrentKey()) - 1); });
  connect(B_Next, &QToolButton::clicked, this, [this, move] { move(Grid->OrderOf(Grid->CurrentKey()) + 1); });
  connect(B_Last, &QToolButton::clicked, this, [this, move] { move(Grid->RowCount() - 1); });
  B_Refresh = new QPushButton(QStringLiteral("aktualisieren"), bar);
  row->addWidget(B_Refresh);
  connect(B_Refresh, &QPushButton::clicked, this, &TStoerPlan::RefreshKeepingPosition);
  CB_EintragLoeschen = new QCheckBox(QStringLiteral("Eintrag löschen"), bar);
  // The handler captures its own copy of FDeleteEntry and writes through it. It is connected
  // before setChecked(true), so that the first tick already stores true.
  connect(CB_EintragLoeschen, &QCheckBox::toggled, this, [state = FDeleteEntry](bool on) { *state = on; });
  CB_EintragLoeschen->setChecked(true);
  CB_EintragLoeschen->setToolTip(QStringLiteral("nach Rechnungsdruck mit Verbuchung Termin erhöhen + Eintrag löschen?"));
  row->addWidget(CB_EintragLoeschen);
  CB_Preview = new QCheckBox(QStringLiteral("Proj.Nr. zeigen"), bar);
  row->addWidget(CB_Preview);
  row->addStretch();
  return bar;
}

QWidget* TStoerPlan::BuildInfoPanel() {
  auto* panel = new QGroupBox;
  panel->setObjectName(QStringLiteral("InfoPanel"));
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setVerticalSpacing(2);
  auto label = [](const QString& t) { return new QLabel(t); };
  grid->addWidget(label(QStringLiteral("Anrufer:")), 0, 0);
  grid->addWidget(AddField(QStringLiteral("Info.Anrufer"), 30), 0, 1);
  grid->addWidget(label(QStringLiteral("Telefon:")), 0, 2);
  grid->addWidget(AddField(QStringLiteral("Info.Telefon"), 15), 0, 3);
  grid->addWidget(label(QStringLiteral("Kostenstelle:")), 0, 4);
  InfoKostenstelle = new QComboBox;
  InfoKostenstelle->setEditable(true);
  InfoKostenstelle->setObjectName(QStringLiteral("InfoKostenstelle"));
  InfoKostenstelle->setToolTip(QStringLiteral("Anlage unter Menue Kostenstelle!"));
  // The limit is the same five characters as in the edit panel's cost centre.
  InfoKostenstelle->lineEdit()->setMaxLength(5);
  grid->addWidget(InfoKostenstelle, 0, 5);
  grid->addWidget(label(QStringLiteral("Annahme:")), 1, 0);
  auto* when = new QHBoxLayout;
  when->addWidget(AddField(QStringLiteral("Info.AnnahmeDatum")));
  when->addWidget(label(QStringLiteral("um:")));
  when->addWidget(AddField(QStringLiteral("Info.AnnahmeZeit")));
  when->addWidget(label(QStringLiteral("von:")));
  when->addWidget(AddField(QStringLiteral("Info.AnnahmeUZ"), 10));
  grid->addLayout(when, 1, 1, 1, 3);
  grid->addWidget(label(QStringLiteral("Ber. Art.:")), 1, 4);
  grid->addWidget(AddField(QStringLiteral("Info.Berechnungsart")), 1, 5);
  grid->addWidget(label(QStringLiteral("Hinweis:")), 2, 0);
  grid->addWidget(AddField(QStringLiteral("Info.Anmerkung"), 40), 2, 1, 1, 3);
  L_FKTProjektNr = label(QStringLiteral("Projekt Nr.:"));
  grid->addWidget(L_FKTProjektNr, 2, 4);
  grid->addWidget(AddField(QStringLiteral("Info.FKTProjektNr"), 10), 2, 5);
  grid->addWidget(label(QStringLiteral("Arbeiten:")), 3, 0, Qt::AlignTop);
  InfoArbeiten = new QPlainTextEdit;
  InfoArbeiten->setObjectName(QStringLiteral("InfoArbeiten"));
  InfoArbeiten->setReadOnly(true);
  InfoArbeiten->setFixedHeight(44);
  grid->addWidget(InfoArbeiten, 3, 1, 1, 5);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(3, 1);
  grid->setColumnStretch(5, 1);
  // The info panel shows the order read-only; of its inputs only the cost centre can be changed
  // here, and that goes straight to the table.
  for (auto it = FFields.begin(); it != FFields.end(); ++it)
    if (it.key().startsWith(QLatin1String("Info."))) it.value()->setReadOnly(true);
  // One choice can arrive twice, from the list and again when the line edit finishes.
  // InfoCostCentreChanged compares with the stored number first, so the second report writes
  // nothing.
  connect(InfoKostenstelle, &QComboBox::textActivated, this, &TStoerPlan::InfoCostCentreChanged);
  connect(InfoKostenstelle->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { InfoCostCentreChanged(InfoKostenstelle->currentText()); });
  return panel;
}

QWidget* TStoerPlan::BuildEditPanel() {
  auto* panel = new QGroupBox(QStringLiteral("Störauftrag bearbeiten"));
  panel->setObjectName(QStringLiteral("Panel_WST_Edit"));
  auto* outer = new QVBoxLayout(panel);
  auto* grid = new QGridLayout;
  outer->addLayout(grid);
  auto label = [](const QString& t) { return new QLabel(t); };
  auto combo = [](const QStringList& items, const char* name) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
  };
  int r = 0;
  grid->addWidget(label(QStringLiteral("Termin:")), r, 0);
  grid->addWidget(AddField(QStringLiteral("Edit.Termin")), r, 1);
  grid->addWidget(label(QStringLiteral("Zeit:")), r, 2);
  grid->addWidget(AddField(QStringLiteral("Edit.vereinbarteZeit")), r, 3);
  ++r;
  grid->addWidget(label(QStringLiteral("Status:")), r, 0);
  // The item's position is the stored value: OpenEditPanel sets the index from the record and
  // EditChanges writes the index back. The same holds for EditAuftragsstatus and
  // EditBerechnungsart, so their text lists must keep their order.
  EditStatus = combo(TStoerPlanLogic::StatusTexts(), "EditStatus");
  grid->addWidget(EditStatus, r, 1);
  grid->addWidget(label(QStringLiteral("Priorität:")), r, 2);
  EditPrioritaet = new QSpinBox;
  EditPrioritaet->setObjectName(QStringLiteral("EditPrioritaet"));
  // A QSpinBox clamps values set by code too, so a stored priority outside 0 to 99 appears as the
  // nearest limit.
  EditPrioritaet->setRange(0, 99);
  grid->addWidget(EditPrioritaet, r, 3);
  ++r;
  grid->addWidget(label(QStringLiteral("Monteur:")), r, 0);
  EditMonteur = new QComboBox;
  EditMonteur->setObjectName(QStringLiteral("EditMonteur"));
  EditMonteur->setEditable(true);
  // Without this, Enter on a text that is not in the list would add it as a new entry.
  EditMonteur->setInsertPolicy(QComboBox::NoInsert);
  // Keys reach the combo box first and its line edit only through it.
  EditMonteur->installEventFilter(this);
  EditMonteur->lineEdit()->installEventFilter(this);
  grid->addWidget(EditMonteur, r, 1);
  B_MonteurLoeschen = new QPushButton(QStringLiteral("Monteur löschen"));
  grid->addWidget(B_MonteurLoeschen, r, 2);
  grid->addWidget(AddField(QStringLiteral("Edit.MonteurName")), r, 3);
  FFields.value(QStringLiteral("Edit.MonteurName"))->setReadOnly(true);
  ++r;
  grid->addWidget(label(QStringLiteral("Auftragsstatus:")), r, 0);
  EditAuftragsstatus = combo(TStoerPlanLogic::AuftragsstatusTexts(), "EditAuftragsstatus");
  grid->addWidget(EditAuftragsstatus, r, 1);
  grid->addWidget(label(QStringLiteral("Vorgabezeit:")), r, 2);
  grid->addWidget(AddField(QStringLiteral("Edit.VorgabeZeit")), r, 3);
  ++r;
  grid->addWidget(label(QStringLiteral("Anrufer:")), r, 0);
  grid->addWidget(AddField(QStringLiteral("Edit.Anrufer"), 30), r, 1);
  grid->addWidget(label(QStringLiteral("Telefon:")), r, 2);
  grid->addWidget(AddField(QStringLiteral("Edit.Telefon"), 15), r, 3);
  ++r;
  grid->addWidget(label(QStringLiteral("Kostenstelle:")), r, 0);
  EditKostenstelle = new QComboBox;
  EditKostenstelle->setObjectName(QStringLiteral("EditKostenstelle"));
  EditKostenstelle->setEditable(true);
  EditKostenstelle->setInsertPolicy(QComboBox::NoInsert);
  EditKostenstelle->lineEdit()->setMaxLength(5);
  grid->addWidget(EditKostenstelle, r, 1);
  grid->addWidget(label(QStringLiteral("Ber. Art.:")), r, 2);
  EditBerechnungsart = combo(TStoerPlanLogic::BerechnungsartTexts(), "EditBerechnungsart");
  grid->addWidget(EditBerechnungsart, r, 3);
  ++r;
  grid->addWidget(label(QStringLiteral("Annahme:")), r, 0);
  grid->addWidget(AddField(QStringLiteral("Edit.AnnahmeDatum")), r, 1);
  grid->addWidget(label(QStringLiteral("um:")), r, 2);
  grid->addWidget(AddField(QStringLiteral("Edit.AnnahmeZeit")), r, 3);
  ++r;
  grid->addWidget(label(QStringLiteral("von:")), r, 0);
  grid->addWidget(AddField(QStringLiteral("Edit.AnnahmeUZ"), 10), r, 1);
  L_EditFKTProjektNr = label(QStringLiteral("Projekt Nr.:"));
  grid->addWidget(L_EditFKTProjektNr, r, 2);
  grid->addWidget(AddField(QStringLiteral("Edit.FKTProjektNr"), 10), r, 3);
  ++r;
  grid->addWidget(label(QStringLiteral("Hinweis:")), r, 0);
  grid->addWidget(AddField(QStringLiteral("Edit.Anmerkung"), 40), r, 1, 1, 3);
  ++r;
  grid->addWidget(label(QStringLiteral("Arbeiten:")), r, 0, Qt::AlignTop);
  EditArbeiten = new QPlainTextEdit;
  EditArbeiten->setObjectName(QStringLiteral("EditArbeiten"));
  grid->addWidget(EditArbeiten, r, 1, 1, 3);
  grid->setRowStretch(r, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  // The work text keeps to its 250 characters.
  connect(EditArbeiten, &QPlainTextEdit::textChanged, this, [this] {
    // setPlainText raises textChanged again, so the handler runs a second time inside itself,
    // finds 250 characters and stops. The cursor is moved to the end because setPlainText puts it
    // at the start.
    const QString t = EditArbeiten->toPlainText();
    if (t.size() > 250) {
      EditArbeiten->setPlainText(t.left(250));
      EditArbeiten->moveCursor(QTextCursor::End);
    }
  });
  auto* buttons = new QHBoxLayout;
  B_Abbruch = new QPushButton(QStringLiteral("Abbruch"));
  B_Speichern = new QPushButton(QStringLiteral("Speichern"));
  buttons->addWidget(B_Abbruch);
  buttons->addStretch();
  buttons->addWidget(B_Speichern);
  outer->addLayout(buttons);
  connect(B_Speichern, &QPushButton::clicked, this, &TStoerPlan::sb_speichernClick);
  connect(B_Abbruch, &QPushButton::clicked, this, &TStoerPlan::sb_AbbruchClick);
  connect(B_MonteurLoeschen, &QPushButton::clicked, this, &TStoerPlan::SB_LoeschMonClick);
  // QComboBox emits activated only for a user's choice, not when code sets the index, so filling
  // the panel does not count as choosing a technician.
  connect(EditMonteur, qOverload<int>(&QComboBox::activated), this, &TStoerPlan::MonteurChosen);
  return panel;
}

// ---- showing --------------------------------------------------------------------------------

void TStoerPlan::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again, for instance when the window is restored, but the tables are opened
  // and the grid filled only once.
  if (FShown) return;
  FShown = true;
  Start();
}

// Leaves FStarted false, so the commands that test it return at once. The window is disabled and
// closed a moment later, because this runs inside its own show event.
void TStoerPlan::FailStart(const QString& text) {
  Messages::ShowError(text);
  setEnabled(false);
  QPointer<TStoerPlan> self(this);
  QTimer::singleShot(150, this, [self] {
    if (!self) return;
    if (auto* sub = self->parentWidget(); sub && sub->inherits("QMdiSubWindow"))
      sub->close();
    else
      self->close();
  });
}

void TStoerPlan::Start() {
  // Order matters in this method: FStarted is set only after Open has succeeded, yet before the
  // first LoadRows, DataChange and SelectionChange, which all return while it is false. Both
  // failure paths leave before it is set.
  FPosition->RestorePosition();
  try {
    FLogic->Open();
  } catch (const btrv::EBTRVBadRecordDef&) {
    FailStart(FwBadFormatText());
    return;
  } catch (const std::exception&) {
    FailStart(FwOpenErrorText());
    return;
  }
  FStarted = true;
  BlankDetails();
  A_Erfassen->setEnabled(false);
  // Stays off until a customer is preset, a search choice is taken with a preset, or an edit panel
  // has been closed.
  A_Neu->setEnabled(false);
  // The project number stays hidden until DataChange meets an order whose status calls for it.
  for (QWidget* w : {static_cast<QWidget*>(L_FKTProjektNr), static_cast<QWidget*>(L_EditFKTProjektNr),
                     static_cast<QWidget*>(Field(QStringLiteral("Info.FKTProjektNr"))),
                     static_cast<QWidget*>(Field(QStringLiteral("Edit.FKTProjektNr")))})
    w->hide();
  // This changes the current directory of the whole process, not just of this window; closeEvent
  // sets it to the same folder again.
  QDir::setCurrent(BTRVI::RootPath);
  FillCostCentreList(InfoKostenstelle);
  FillCostCentreList(EditKostenstelle);
  EnableDetailEdits(false);
  EditMonteur->clear();
  EditMonteur->addItems(FLogic->TechnicianList());
  LoadRows();
  if (Grid->RowCount() > 0) Grid->SetCurrentKey(Grid->KeyAt(0), true);
  DataChange();
  SelectionChange();
  RowClick();
  Grid->View()->setFocus();
  // A key given before the first show was only remembered. It is applied last, because it needs
  // the open tables and the filled grid, and the flag is cleared first so that it is used once.
  if (FPendingKeySet) {
    FPendingKeySet = false;
    SetCustomerKey(FPendingKey);
  }
}

void TStoerPlan::FillCostCentreList(QComboBox* list) {
  QString error;
  const QStringList numbers = TStoerPlanLogic::CostCentres(&error);
  // Signals are held back while the list is rebuilt, so that filling it does not look like an
  // input. Index -1 and an empty text leave no cost centre preselected.
  const QSignalBlocker block(list);
  list->clear();
  list->addItems(numbers);
  list->setCurrentIndex(-1);
  list->setEditText(QString());
}

void TStoerPlan::LoadRows() {
  // Reads all rows anew and keeps no position; callers that want one save the key before and set
  // it afterwards. When reading fails, the message is shown and the grid ends up empty with a
  // count of 0.
  if (!FStarted) return;
  QVector<QStringList> rows;
  try {
    rows = FLogic->Rows();
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
  }
  // SetRows may move the current row. RowChange returns while this flag is set, otherwise a mere
  // reload would drop the customer preset and switch "Störannahme" off.
  FFilling = true;
  Grid->SetRows(rows);
  FFilling = false;
  ShowCount();
}

void TStoerPlan::ShowCount() { CountLabel->setText(QString::number(Grid->RowCount())); }

void TStoerPlan::RefreshGrid() {
  // Refused during an edit, since reloading would pull the rows from under the open edit panel.
  // RefreshKeepingPosition differs in that it returns to the former row.
  if (!FStarted || Editing()) return;
  LoadRows();
  SelectionChange();
  LoadDetails();
}

void TStoerPlan::RefreshKeepingPosition() {
  if (!FStarted || Editing()) return;
  const QString key = Grid->CurrentKey();
  LoadRows();
  Grid->View()->setFocus();
  // The order may have gone from the list in the meantime, so the former row is set only if its
  // key is still there.
  if (!key.isEmpty() && Grid->OrderOf(key) >= 0) Grid->SetCurrentKey(key, true);
  SelectionChange();
  LoadDetails();
}

QString TStoerPlan::CurrentKey() const { return Grid->CurrentKey(); }

// FLogic is missing until the end of the constructor and again from the middle of the destructor;
// both times the answer is false.
bool TStoerPlan::Editing() const { return FLogic && FLogic->Editing(); }

// ---- head -----------------------------------------------------------------------------------

void TStoerPlan::BlankDetails() {
  // Clears only the fields of the four detail tabs. Customer, info and edit fields have other
  // prefixes and keep their contents.
  for (auto it = FFields.begin(); it != FFields.end(); ++it)
    if (it.key().startsWith(QLatin1String("WPJ.")) || it.key().startsWith(QLatin1String("WSO.")) ||
        it.key().startsWith(QLatin1String("WAN.")) || it.key().startsWith(QLatin1String("WVE.")))
      it.value()->clear();
}

void TStoerPlan::ShowCustomer(const QString& account) {
  const TFaultCustomer c = FLogic->FindCustomer(account);
  // The account is shown even when no customer record is found; the panel with the "no data" text
  // then covers the fields.
  Field(QStringLiteral("ADR.Konto"))->setText(account);
  Field(QStringLiteral("ADR.Key"))->setText(c.Key);
  Field(QStringLiteral("ADR.Anrede"))->setText(c.Anrede);
  Field(QStringLiteral("ADR.Bezeichn"))->setText(c.Bezeichn);
  Field(QStringLiteral("ADR.Strasse"))->setText(c.Strasse);
  Field(QStringLiteral("ADR.Ort"))->setText(c.Ort);
  if (c.Found) {
    NoDataPanel->clear();
    FCustomerStack->setCurrentWidget(CustomerFields);
  } else {
    NoDataPanel->setText(TStoerPlanLogic::NoCustomerDataText(account));
    FCustomerStack->setCurrentWidget(NoDataPanel);
  }
}

void TStoerPlan::ShowLockNote(const QString& note1, const QString& note2) {
  // The two lines of the note, one below the other.
  LockNote->setText(note2.isEmpty() ? note1 : note1 + QLatin1Char('\n') + note2);
  // The tabs are about to be covered, and the project button moves onto the lock panel so that a
  // project can still be chosen for an order without one. HideLockPanel undoes both steps.
  FwMoveInto(FLockButtonSlot, B_Projektnr);
  FDetailStack->setCurrentWidget(LockPanel);
}

void TStoerPlan::HideLockPanel() {
  LockNote->clear();
  FwMoveInto(FProjectButtonSlot, B_Projektnr);
  FDetailStack->setCurrentWidget(Pages);
}

void TStoerPlan::SetHeadLock(bool on) {
  if (on) {
    // Shown while no row is selected. The customer button is moved before the stack switches, so
    // the panel that comes to the top already carries it.
    HeadLockNote->setText(QStringLiteral("Es ist kein Eintrag markiert."));
    FwMoveInto(FHeadLockButtonSlot, B_Kunde);
    FHeadStack->setCurrentWidget(HeadLockPanel);
  } else {
    HeadLockNote->clear();
    FwMoveInto(FCustomerButtonSlot, B_Kunde);
    FHeadStack->setCurrentIndex(0);
  }
}

void TStoerPlan::SetCustomerKey(const QString& key) {
  // May be called before the window is shown, as RegisterFaultWindows does; the key then waits for
  // Start, and a later call before that replaces it. Once started, a key that FLogic does not
  // accept leaves customer, details and commands as they were.
  if (!FStarted) {
    FPendingKey = key;
    FPendingKeySet = true;
    return;
  }
  // Override cursors stack, so each way out of this method has to restore this one, the early
  // return included.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Pages->setCurrentIndex(0);
  if (!FLogic->SetCustomerKey(key)) {
    QApplication::restoreOverrideCursor();
    return;
  }
  BlankDetails();
  ShowCustomer(FLogic->CustomerAccount);
  // Red marks the account as preset for a new order. T_Button_NeuClick takes the colour off, and
  // SBProjektClick does so as soon as its own call returns.
  Field(QStringLiteral("ADR.Konto"))->setStyleSheet(QStringLiteral("color: red;"));
  A_Neu->setEnabled(true);
  SetHeadLock(false);
  RowClick();
  // This test has to follow RowClick, because LoadDetails decides there on its own whether the
  // lock panel shows. A current row with project "0", or a customer without a chosen project,
  // brings the note back over the tabs.
  const QString proj = Grid->Value(Grid->CurrentKey(), QStringLiteral("ProjNr"));
  if (proj == QLatin1String("0") || FLogic->Chosen.Project.isEmpty()) {
    ShowLockNote(QStringLiteral("Es sind keine Projektdaten"), QStringLiteral("für diesen Eintrag vorhanden."));
  }
  QApplication::restoreOverrideCursor();
}

void TStoerPlan::LoadDetails() {
  if (!FStarted) return;
  // Customer and info panel are usable only with exactly one row selected; with none or several it
  // would be unclear which order they belong to. The details themselves come from the current row,
  // not from the selection.
  const int selected = Grid->SelectedCount();
  CustomerPanel->setEnabled(selected == 1);
  InfoPanel->setEnabled(selected == 1);
  const QString key = Grid->CurrentKey();
  if (key.isEmpty()) {
    BlankDetails();
    return;
  }
  const TFaultDetails d = FLogic->LoadDetails(key);
  // The tabs are emptied before the values go in, so a field without a value in the new details
  // cannot keep the text of the previous order.
  BlankDetails();
  for (auto it = d.Values.begin(); it != d.Values.end(); ++it)
    if (QLineEdit* e = Field(it.key())) {
      e->setText(it.value());
      e->setCursorPosition(0);  // a long text shows its beginning
    }
  // Index 2 is "Anlage" and 3 is "Vertrag", by the order in which BuildHead adds the tabs. Without
  // a site the lock panel covers them all, whatever is set here.
  Pages->setTabVisible(2, d.DeviceFound);
  Pages->setTabVisible(3, d.ContractFound);
  if (d.SiteFound) {
    HideLockPanel();
  } else {
    ShowLockNote(d.Note1, d.Note2);
  }
}

void TStoerPlan::DataChange() {
  if (!FStarted) return;
  // Fills the info panel from the stored record, not from the grid's row. If no order is read, the
  // values are empty and the fields are cleared, but the customer shown last and the visibility of
  // the project number stay.
  const QString key = Grid->CurrentKey();
  const QMap<QString, QString> order = FLogic->ReadOrder(key);
  {
    const QSignalBlocker block(InfoKostenstelle);
    InfoKostenstelle->setEditText(order.value(QStringLiteral("Kostenstelle")));
  }
  for (const char* f : {"Anrufer", "Telefon", "AnnahmeDatum", "AnnahmeUZ", "Anmerkung", "FKTProjektNr"})
    Field(QStringLiteral("Info.") + QString::fromLatin1(f))->setText(order.value(QString::fromLatin1(f)));
  Field(QStringLiteral("Info.AnnahmeZeit"))->setText(order.value(QStringLiteral("AnnahmeZeit")).left(5));
  const QString art = order.value(QStringLiteral("Berechnungsart"));
  const QStringList arts = TStoerPlanLogic::BerechnungsartTexts();
  // The stored number picks its text from the list; a number beyond the end of the list is shown
  // as it is.
  Field(QStringLiteral("Info.Berechnungsart"))->setText(art.isEmpty() ? QString() : arts.value(art.toInt(), art));
  InfoArbeiten->setPlainText(order.value(QStringLiteral("Arbeiten")));
  const QString kunde = order.value(QStringLiteral("Kunde"));
  if (!kunde.isEmpty()) {
    FLogic->CustomerAccount = kunde;
    ShowCustomer(kunde);
  }
  const QString status = order.value(QStringLiteral("Status"));
  if (!status.isEmpty()) {
    // The document's project key from "Erfassen" on.
    const bool shown = status.toInt() > 1;
    L_FKTProjektNr->setVisible(shown);
    L_EditFKTProjektNr->setVisible(shown);
    Field(QStringLiteral("Info.FKTProjektNr"))->setVisible(shown);
    Field(QStringLiteral("Edit.FKTProjektNr"))->setVisible(shown);
  }
  // The current order's technician and time for the scheduling library.
  const QString monteur = order.value(QStringLiteral("MonteurNr")), termin = order.value(QStringLiteral("Termin")),
                zeit = order.value(QStringLiteral("vereinbarteZeit"));
  // The two globals change only when technician, date and time are all filled and the date can be
  // read; otherwise they keep the values of an earlier order. A time that cannot be read counts as
  // midnight, by QDateTime's own rule.
  if (!monteur.isEmpty() && !termin.isEmpty() && !zeit.isEmpty()) {
    const QDateTime at(QDate::fromString(termin, QStringLiteral("dd.MM.yyyy")), QTime::fromString(zeit, QStringLiteral("hh:mm:ss")));
    if (at.isValid()) {
      BTRVI::SelectedMonteur = monteur;
      BTRVI::SelectedTermin = DateTimeUtil::FromQDateTime(at);
    }
  }
}

void TStoerPlan::RowChange() {
  // Moving to another row ends the customer preset, and with it the offer to take a new order for
  // that customer. RowClick reloads the details too but leaves the preset alone, which is why
  // SetCustomerKey calls that one.
  if (!FStarted || FFilling) return;
  DataChange();
  LoadDetails();
  FLogic->CustomerPreset = false;
  A_Neu->setEnabled(false);
  UpdateErfassen();
}

void TStoerPlan::UpdateErfassen() {
  const QString status = Grid->Value(Grid->CurrentKey(), QStringLiteral("Status"));
  // "Erfassen" needs a current row with status 2 and exactly one selected row; with two rows
  // selected it is off even if both have status 2.
  if (!status.isEmpty()) A_Erfassen->setEnabled(status == QLatin1String("2") && Grid->SelectedCount() == 1);
  else A_Erfassen->setEnabled(false);
}

void TStoerPlan::RowClick() {
  if (!FStarted) return;
  // Reloads without touching the customer preset, so it also serves as the last step after a
  // reload of the grid.
  LoadDetails();
  UpdateErfassen();
}

void TStoerPlan::SelectionChange() {
  if (!FStarted) return;
  const int selected = Grid->SelectedCount();
  A_Ausgabe->setEnabled(true);
  A_AusgabeWord->setEnabled(true);
  A_WProjekt->setEnabled(selected == 1);
  A_Status->setEnabled(selected > 0);
  // Without a selected row the head is covered; with one or more it is uncovered again. The print
  // commands stay on in either case.
  SetHeadLock(selected == 0);
  UpdateErfassen();
}

void TStoerPlan::EnableDetailEdits(bool on) {
  for (const char* f : {"Info.Anrufer", "Info.Telefon", "Info.AnnahmeDatum", "Info.AnnahmeZeit", "Info.AnnahmeUZ",
                        "Info.Berechnungsart", "Info.Anmerkung"})
    Field(QString::fromLatin1(f))->setEnabled(on);
  // Enabling does not lift the read-only flag of the text fields, so the cost centre is the one
  // input this really opens. InfoCostCentreChanged ignores changes while the box is disabled.
  InfoKostenstelle->setEnabled(on);
  InfoArbeiten->setEnabled(on);
}

bool TStoerPlan::FindOpenWindow(const QString& formName) {
  for (QWidget* w : QApplication::allWidgets()) {
    // The match goes by object name over all widgets of the program, leaving out this window and
    // hidden ones. The first hit is brought to the front through its MDI frame, if it has one;
    // false means there was none.
    if (w == this || w->objectName() != formName || !w->isVisible()) continue;
    QWidget* frame = w->parentWidget() && w->parentWidget()->inherits("QMdiSubWindow") ? w->parentWidget() : w;
    if (frame->isMinimized()) frame->showNormal();
    frame->raise();
    frame->activateWindow();
    return true;
  }
  return false;
}

// ---- commands -------------------------------------------------------------------------------

void TStoerPlan::RunHandOver(THandOver command, const QString& caption) {
  Q_UNUSED(caption);
  // An installed handler takes over all commands, including the device data ones below, and
  // nothing built in runs after it.
  if (FwHandOverFn()) {
    FwHandOverFn()(this, command);
    return;
  }
  // The device-data window of the order's device; nothing without a mask name.
  if (command == THandOver::Geraetedaten || command == THandOver::Messdaten) {
    const bool measure = command == THandOver::Messdaten;
    const QString mask = Field(measure ? QStringLiteral("WAN.MFormular") : QStringLiteral("WAN.GFormular"))->text().trimmed();
    if (mask.isEmpty()) return;
    // The keys come from the head's fields, so the call concerns the order whose details are on
    // screen. The kind decides the ending: a mask "ABC" becomes "ABC.MSK" for device data and
    // "ABC.MES" for measurements.
    TWFormGERCall call{measure ? QStringLiteral("M") : QStringLiteral("G"), Field(QStringLiteral("WPJ.Konto"))->text().trimmed(),
                       Field(QStringLiteral("WSO.StOrtNr"))->text().trimmed(), Field(QStringLiteral("WAN.AnlNr"))->text().trimmed(),
                       mask + (measure ? QStringLiteral(".MES") : QStringLiteral(".MSK"))};
    ShowWFormGER(this, call);
    return;
  }
  switch (command) {
    case THandOver::AusgabeWord: RunWordLetter(); break;
    case THandOver::Ausgabe: T_Button_AusgabeClick(); break;
    case THandOver::Erfassen: T_Button_ErfassenClick(); break;
    case THandOver::OffenePosten: SBOPClick(); break;
    case THandOver::Wartungsprojekt: T_Button_WProjektClick(); break;
    default: break;
  }
}

void TStoerPlan::RunWordLetter() {
  if (!FStarted || Grid->CurrentKey().isEmpty()) return;
  // Gathers the record positions of the order, its technician and its project data for the letter.
  // An exception from any of the reads ends in one message, and no letter is started with half the
  // positions.
  try {
    const QMap<QString, QString> order = FLogic->ReadOrder(Grid->CurrentKey());
    if (order.isEmpty()) return;
    TWartWordDruckCall call;
    // Positions from tables of its own, so that no read here moves or locks the window's records.
    auto position = [this](unsigned number, const QVariantList& key, int index) -> int32_t {
      // Gives the position of the record that matches the key, or -1 when there is none. The
      // values in key must follow the segments of the index that is chosen by number. Table 5
      // needs its design set and its database assigned by hand, while the others come ready from
      // OpenWartTable.
      btrv::TBTRVTable t;
      if (number == 5) {
        MasterDataTables::DesignFromDefinition(t, "PER_Table");
        t.SetDatabase(&FModule->BTRVDatabase1);
        FModule->OpenTableByNumber(number, t);
      } else {
        OpenWartTable(*FModule, number, t);
      }
      t.SetLockFlags({});
      t.SetIndexName(t.IndexDefs().IndexNameByNumber(index));
      const int32_t at = t.GetEqual(key) ? int32_t(t.GetPosition()) : -1;
      t.Close();
      return at;
    };
    call.Stoerung = position(81, {order.value(QStringLiteral("SatzZaehler")).trimmed().toInt()}, 8);
    const QString monteur = order.value(QStringLiteral("MonteurNr")).trimmed();
    // The technician's own record (kind P, extension 0), not wherever a last read left the table.
    if (!monteur.isEmpty()) call.Monteur = position(5, {QStringLiteral("P"), monteur, 0}, 0);
    // The project records only when the window shows them (no lock note).
    bool numeric = false;
    const int konto = order.value(QStringLiteral("ProjNr")).trimmed().toInt(&numeric);
    // The lock panel on top means the order has no site to show, so the project positions are left
    // as the call was created.
    if (numeric && FDetailStack->currentWidget() != LockPanel) {
      const QString site = order.value(QStringLiteral("StOrtNr")), device = order.value(QStringLiteral("AnlNr")),
                    contract = order.value(QStringLiteral("VertragNR"));
      call.Projekt = position(75, {konto}, 0);
      call.Standort = position(76, {konto, site}, 0);
      // The device is looked up only with a device number and the contract only with both numbers.
      // Trimming serves the test alone; the key takes the text as the order holds it.
      if (!device.trimmed().isEmpty()) call.Anlage = position(77, {konto, site, device}, 0);
      if (!device.trimmed().isEmpty() && !contract.trimmed().isEmpty())
        call.Vertrag = position(78, {konto, site, device, contract}, 0);
      call.MFormular = Field(QStringLiteral("WAN.MFormular"))->text().trimmed();
      call.GFormular = Field(QStringLiteral("WAN.GFormular"))->text().trimmed();
    }
    ShowWartWordDruck(this, call);
  } catch (const std::exception&) {
    Messages::ShowError(QStringLiteral("Fehler in der Funktion \"Ausgabe-Word\" aufgetreten!"));
  }
}

void TStoerPlan::T_Button_NeuClick() {
  if (!FStarted || Editing()) return;
  Field(QStringLiteral("ADR.Konto"))->setStyleSheet(QString());
  QString error;
  // Returns the SatzZaehler of the new order, which is its grid key. An empty result stops here,
  // with a message only if FLogic gave a reason.
  const QString counter = FLogic->NewOrder(QDateTime::currentDateTime(), &error);
  if (counter.isEmpty()) {
    if (!error.isEmpty()) Messages::ShowError(error);
    return;
  }
  LoadRows();
  Grid->SetCurrentKey(counter, true);
  SetHeadLock(false);
  EnableDetailEdits(true);
  RowClick();
  // Comes after RowClick on purpose: LoadDetails, called there, disables both panels unless
  // exactly one row is selected.
  InfoPanel->setEnabled(true);
  CustomerPanel->setEnabled(true);
  OpenEditPanel();
}

void TStoerPlan::SBProjektClick() {
  if (!FStarted) return;
  EnableDetailEdits(false);
  // An earlier choice of project belongs to the former customer, so it is dropped before the
  // search opens, even if the search is then left without a pick.
  FLogic->Chosen = TFaultChoice();
  TADRSuchCall call;
  // Position 0 means that nothing was picked. The key is "D", the account, a tab and the search
  // key: account 10001 with key HAUS gives "D10001", a tab, then "HAUS".
  if (ShowADRSuch(this, call) && call.ChosenPosition != 0)
    SetCustomerKey(QStringLiteral("D") + call.ChosenKonto.trimmed() + QLatin1Char('\t') + call.ChosenKey.trimmed());
  Field(QStringLiteral("ADR.Konto"))->setStyleSheet(QString());
}

void TStoerPlan::SBVerSearchClick() {
  if (!FStarted) return;
  // The window keeps one panel; it lists only the projects the preset customer operates or is
  // billed for, read afresh at every show, and hands its pick back when it closes.
  if (!PSASearch) {
    PSASearch = CreatePSASearch(this);
    PSASearch->OnClose = [this](TPSASearch* panel) {
      ApplySearchSelection(panel->PickedKind, QString::number(panel->PickedProject), panel->PickedSite, panel->PickedDevice);
    };
  }
  // Set at every opening, because the panel is kept and would otherwise still list the projects of
  // the customer it was opened for before.
  PSASearch->CustomerOnly = true;
  PSASearch->RebuildOnShow = true;
  PSASearch->CustomerAccount = FLogic->CustomerAccount;
  PSASearch->show();
  PSASearch->raise();
  PSASearch->activateWindow();
}

void TStoerPlan::ApplySearchSelection(QChar kind, const QString& project, const QString& site, const QString& device) {
  if (!FStarted) return;
  QString error;
  // A locked project ends the method with its message and nothing is reloaded. In the other cases
  // an error text is shown first, and a choice that was taken still leads to the reload, so the
  // grid shows what was stored.
  const auto r = FLogic->ApplySearchSelection(kind, project, site, device, Grid->CurrentKey(), &error);
  if (r == TStoerPlanLogic::TChoiceResult::ProjectLocked) {
    Messages::ShowError(error);
    return;
  }
  if (!error.isEmpty()) Messages::ShowError(error);
  if (r == TStoerPlanLogic::TChoiceResult::Taken) {
    // The key is fetched before LoadRows, which replaces the rows. The choice belongs to the
    // current order, so the window returns to it.
    const QString key = Grid->CurrentKey();
    LoadRows();
    if (!key.isEmpty()) Grid->SetCurrentKey(key, true);
    HideLockPanel();
    LoadDetails();
    InfoPanel->setEnabled(true);
    FHeadStack->setEnabled(true);
    A_Neu->setEnabled(FLogic->CustomerPreset);
  }
}

// ---- edit panel -----------------------------------------------------------------------------

void TStoerPlan::OpenEditPanel() {
  if (!FStarted || Editing()) return;
  const QString key = Grid->CurrentKey();
  if (key.isEmpty()) return;
  // A successful BeginEdit makes Editing() true, which blocks refreshing, deleting and status
  // changes until EndEdit. The widgets are filled only after it, from the values FLogic holds for
  // the edit.
  const auto r = FLogic->BeginEdit(key);
  if (r == TStoerPlanLogic::TResult::Locked) {
    Messages::MessageDlg(TStoerPlanLogic::LockedEditText(), TMsgDlgType::mtConfirmation, TMsgDlgButtons(mbOK));
    return;
  }
  if (r != TStoerPlanLogic::TResult::Done) return;
  // Kept unchanged beside the input, as the basis on which EditChanges finds the fields that
  // differ. Only removing the technician updates it, since that is written at once.
  FEditAtOpen = FLogic->EditValues();
  FEditPending.clear();
  FTechnicianAtEntry.clear();
  FTechnicianNameAtEntry.clear();
  FTechnicianEntered = false;
  for (const char* f : {"Termin", "Anrufer", "Telefon", "AnnahmeDatum", "AnnahmeUZ", "FKTProjektNr", "Anmerkung", "MonteurName"})
    Field(QStringLiteral("Edit.") + QString::fromLatin1(f))->setText(FEditAtOpen.value(QString::fromLatin1(f)));
  Field(QStringLiteral("Edit.vereinbarteZeit"))->setText(FEditAtOpen.value(QStringLiteral("vereinbarteZeit")).left(5));
  Field(QStringLiteral("Edit.AnnahmeZeit"))->setText(FEditAtOpen.value(QStringLiteral("AnnahmeZeit")).left(5));
  bool ok = false;
  const double minutes = QLocale(QLocale::German).toDouble(FEditAtOpen.value(QStringLiteral("VorgabeZeit")), &ok);
  // Shown with two decimals in German form, so a stored "90" appears as "90,00". EditChanges
  // therefore compares this field by number, not by text.
  Field(QStringLiteral("Edit.VorgabeZeit"))->setText(ok ? QLocale(QLocale::German).toString(minutes, 'f', 2) : QString());
  EditStatus->setCurrentIndex(FEditAtOpen.value(QStringLiteral("Status")).toInt());
  EditAuftragsstatus->setCurrentIndex(FEditAtOpen.value(QStringLiteral("Auftragsstatus")).toInt());
  EditBerechnungsart->setCurrentIndex(FEditAtOpen.value(QStringLiteral("Berechnungsart")).toInt());
  EditPrioritaet->setValue(FEditAtOpen.value(QStringLiteral("Prioritaet")).toInt());
  {
    const QSignalBlocker block(EditMonteur);
    // The box shows the bare technician number, while the list entries hold more behind a comma.
    // The index is cleared first so that no entry counts as chosen.
    EditMonteur->setCurrentIndex(-1);
    EditMonteur->setEditText(FEditAtOpen.value(QStringLiteral("MonteurNr")));
  }
  {
    const QSignalBlocker block(EditKostenstelle);
    EditKostenstelle->setCurrentIndex(-1);
    EditKostenstelle->setEditText(FEditAtOpen.value(QStringLiteral("Kostenstelle")));
  }
  {
    const QSignalBlocker block(EditArbeiten);
    EditArbeiten->setPlainText(FEditAtOpen.value(QStringLiteral("Arbeiten")));
  }
  ToolBar->setEnabled(false);
  for (QAction* a : {A_Neu, A_Ausgabe, A_AusgabeWord, A_WProjekt, A_Erfassen, A_Status}) a->setEnabled(false);
  B_Kunde->setEnabled(false);
  FBody->setCurrentWidget(Panel_WST_Edit);
  Panel_WST_Edit->show();
  Field(QStringLiteral("Edit.Anrufer"))->setFocus();
}

QMap<QString, QString> TStoerPlan::EditChanges() const {
  // Collects what the widgets hold now and returns only the fields that differ from the values at
  // opening. Leaving out untouched fields keeps the save to what the user really changed.
  QMap<QString, QString> now;
  for (const char* f : {"Termin", "Anrufer", "Telefon", "AnnahmeDatum", "AnnahmeUZ", "FKTProjektNr", "Anmerkung"})
    now.insert(QString::fromLatin1(f), Field(QStringLiteral("Edit.") + QString::fromLatin1(f))->text().trimmed());
  now.insert(QStringLiteral("vereinbarteZeit"), Field(QStringLiteral("Edit.vereinbarteZeit"))->text().trimmed());
  now.insert(QStringLiteral("AnnahmeZeit"), Field(QStringLiteral("Edit.AnnahmeZeit"))->text().trimmed());
  now.insert(QStringLiteral("VorgabeZeit"), Field(QStringLiteral("Edit.VorgabeZeit"))->text().trimmed());
  now.insert(QStringLiteral("Status"), QString::number(EditStatus->currentIndex()));
  now.insert(QStringLiteral("Auftragsstatus"), QString::number(EditAuftragsstatus->currentIndex()));
  now.insert(QStringLiteral("Berechnungsart"), QString::number(EditBerechnungsart->currentIndex()));
  now.insert(QStringLiteral("Prioritaet"), QString::number(EditPrioritaet->value()));
  now.insert(QStringLiteral("Arbeiten"), EditArbeiten->toPlainText().left(250));
  // The cost centre changes only to a whole number.
  bool whole = false;
  const int kst = EditKostenstelle->currentText().trimmed().toInt(&whole);
  // "12" is taken, and "007" becomes "7"; an empty or other text is left out, so the stored cost
  // centre stays.
  if (whole) now.insert(QStringLiteral("Kostenstelle"), QString::number(kst));
  // A chosen technician waits in FEditPending, since its box is not compared with the stored
  // value. It goes into the result without a further check.
  QMap<QString, QString> changes = FEditPending;
  // Evens out differences that come from display alone: "08:30:00" equals "08:30" because times
  // compare by five characters, and "90" equals "90,00" because both read as the same number.
  // Without it, opening and saving would report changes nobody made.
  auto same = [this](const QString& field, const QString& value) {
    const QString before = FEditAtOpen.value(field);
    if (before == value) return true;
    if (field == QLatin1String("vereinbarteZeit") || field == QLatin1String("AnnahmeZeit")) return before.left(5) == value.left(5);
    if (field == QLatin1String("VorgabeZeit")) {
      bool a = false, b = false;
      const double x = QLocale(QLocale::German).toDouble(before, &a), y = QLocale(QLocale::German).toDouble(value, &b);
      return a && b && x == y;
    }
    return false;
  };
  for (auto it = now.begin(); it != now.end(); ++it)
    if (!same(it.key(), it.value())) changes.insert(it.key(), it.value());
  return changes;
}

void TStoerPlan::CloseEditPanel() {
  // Called after EndEdit, so Editing() is already false for everything reloaded here. The kept key
  // brings the grid back to the order just edited, if it is still listed.
  ToolBar->setEnabled(true);
  Panel_WST_Edit->hide();
  FBody->setCurrentWidget(FBrowsePage);
  // A_Erfassen is left out, because RowClick below sets it by status and selection.
  for (QAction* a : {A_Neu, A_Ausgabe, A_AusgabeWord, A_WProjekt, A_Status}) a->setEnabled(true);
  B_Kunde->setEnabled(true);
  FEditPending.clear();
  FEditAtOpen.clear();
  const QString key = Grid->CurrentKey();
  LoadRows();
  if (!key.isEmpty() && Grid->OrderOf(key) >= 0) Grid->SetCurrentKey(key, true);
  DataChange();
  SelectionChange();
  RowClick();
  A_WProjekt->setEnabled(Grid->SelectedCount() == 1);
  A_Status->setEnabled(Grid->SelectedCount() > 0);
  // After saving or leaving the panel a new order may be taken.
  A_Neu->setEnabled(true);
  Grid->View()->setFocus();
}

void TStoerPlan::sb_speichernClick() {
  if (!Editing()) return;
  QString error;
  // Only after a successful save is the edit ended and the panel closed; the order matters, since
  // EndEdit closes the edit that SaveEdit works on.
  const auto r = FLogic->SaveEdit(EditChanges(), &error);
  if (r != TStoerPlanLogic::TResult::Done) {
    // The panel stays open with the input, so that nothing typed is lost.
    Messages::ShowError(error.isEmpty() ? TStoerPlanLogic::SaveFailedText(-1) : error);
    return;
  }
  FLogic->EndEdit();
  CloseEditPanel();
}

void TStoerPlan::sb_AbbruchClick() {
  if (!Editing()) return;
  QString error;
  // Hands over the technician as noted when the box was entered; both texts are empty if it was
  // not entered or the technician was removed by the button. The other inputs are dropped, as
  // SaveEdit is not called.
  FLogic->EndEdit(FTechnicianAtEntry, FTechnicianNameAtEntry, &error);
  if (!error.isEmpty()) Messages::ShowError(error);
  CloseEditPanel();
}

void TStoerPlan::SB_LoeschMonClick() {
  if (!Editing()) return;
  QString error;
  // Unlike the other inputs, this is written at once and not with "Speichern". The edit goes on
  // afterwards, so "Abbruch" does not bring the technician back.
  if (FLogic->SaveEdit({{QStringLiteral("MonteurNr"), QString()}, {QStringLiteral("MonteurName"), QString()}}, &error) !=
      TStoerPlanLogic::TResult::Done) {
    Messages::ShowError(error);
    return;
  }
  // A technician chosen earlier but not yet saved has to go as well, or the next save would put it
  // back.
  FEditPending.remove(QStringLiteral("MonteurNr"));
  FEditPending.remove(QStringLiteral("MonteurName"));
  // The basis for comparison now matches the record, which no longer has a technician.
  FEditAtOpen.insert(QStringLiteral("MonteurNr"), QString());
  FEditAtOpen.insert(QStringLiteral("MonteurName"), QString());
  {
    const QSignalBlocker block(EditMonteur);
    EditMonteur->setCurrentIndex(-1);
    EditMonteur->setEditText(QString());
  }
  Field(QStringLiteral("Edit.MonteurName"))->clear();
  // Emptied so that "Abbruch" does not hand the removed technician to EndEdit.
  FTechnicianAtEntry.clear();
  FTechnicianNameAtEntry.clear();
}

void TStoerPlan::MonteurChosen(int index) {
  if (!Editing() || index < 0) return;
  // The number stands before the first comma of the entry: "17, Montage Nord" gives "17". The box
  // then shows that number instead of the whole entry.
  const QString konto = EditMonteur->itemText(index).section(QLatin1Char(','), 0, 0).trimmed();
  {
    const QSignalBlocker block(EditMonteur);
    EditMonteur->setEditText(konto);
  }
  if (konto.isEmpty()) {
    // An empty entry would mean removing the technician, which only the button does; the former
    // number is put back.
    EditMonteur->setEditText(FTechnicianAtEntry);
    Messages::ShowInformation(QStringLiteral("Monteurzuordnung über Schalter löschen!"));
    return;
  }
  bool found = false;
  const QString name = FLogic->TechnicianName(konto, &found);
  // Choosing only notes the technician; it is written with "Speichern". The name is added and
  // shown only if a technician record was found for the number.
  FEditPending.insert(QStringLiteral("MonteurNr"), konto);
  if (found) {
    FEditPending.insert(QStringLiteral("MonteurName"), name);
    Field(QStringLiteral("Edit.MonteurName"))->setText(name);
  }
}

void TStoerPlan::InfoCostCentreChanged(const QString& text) {
  // Writes the cost centre straight to the current order, without the edit panel. That is refused
  // during an edit, where the edit panel has its own field.
  if (!FStarted || Editing() || !InfoKostenstelle->isEnabled()) return;
  bool whole = false;
  const int n = text.trimmed().toInt(&whole);
  if (!whole) return;
  const QString key = Grid->CurrentKey();
  const QMap<QString, QString> order = FLogic->ReadOrder(key);
  // Leaves when no order was read or the number is already stored, so leaving the field without a
  // change causes no write.
  if (order.isEmpty() || order.value(QStringLiteral("Kostenstelle")) == QString::number(n)) return;
  QString error;
  if (FLogic->WriteOrder(key, {{QStringLiteral("Kostenstelle"), QString::number(n)}}, &error) != TStoerPlanLogic::TResult::Done &&
      !error.isEmpty())
    Messages::ShowError(error);
}

// ---- status and deleting --------------------------------------------------------------------

void TStoerPlan::SetSelectedStatus(int status) {
  // Accepts the four status values 0 to 3; other numbers, an empty selection and a running edit
  // change nothing.
  if (!FStarted || Editing() || status < 0 || status > 3) return;
  const QStringList keys = Grid->SelectedKeys();
  if (keys.isEmpty()) return;
  const TStoerPlanLogic::TStatusResult r = FLogic->SetStatus(keys, status);
  if (r.Refused) {
    Messages::MessageDlg(TStoerPlanLogic::LockedStatusText(), TMsgDlgType::mtConfirmation, TMsgDlgButtons(mbOK));
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The place of the first selected row is noted before the reload, because its key may stand
  // elsewhere afterwards.
  const int at = Grid->OrderOf(keys.first());
  if (r.Changed > 0) {
    LoadRows();
    // The row now at the old place becomes current, or the first one if the list has become
    // shorter. If row 7 was first and only 5 rows remain, the choice falls on row 0.
    const QString target = at >= 0 && !Grid->KeyAt(at).isEmpty() ? Grid->KeyAt(at) : Grid->KeyAt(0);
    Grid->SelectKeys({});
    if (!target.isEmpty()) Grid->SetCurrentKey(target, true);
    SelectionChange();
    RowClick();
  }
  // Restored before the messages, so that the dialogs do not open under the wait cursor.
  QApplication::restoreOverrideCursor();
  Messages::ShowInformation(TStoerPlanLogic::StatusReport(r.Changed));
  if (r.HeldLater > 0)
    Messages::MessageDlg(TStoerPlanLogic::LockedStatusText(), TMsgDlgType::mtConfirmation, TMsgDlgButtons(mbOK));
  if (!r.Error.isEmpty()) Messages::ShowError(r.Error);
}

void TStoerPlan::piDeleteClick() {
  if (!FStarted || Editing() || Grid->SelectedCount() == 0) return;
  if (!Messages::AskYesNo(QStringLiteral("Wollen Sie wirklich die markierten Datensätze löschen?"))) return;
  // The keys are copied before anything is deleted, because the reload replaces the rows and with
  // them the selection.
  QStringList counters;
  for (const QString& k : Grid->SelectedKeys()) counters << k.trimmed();
  // The row after the deleted ones takes the focus (the one before when there is none).
  const int at = Grid->OrderOf(Grid->CurrentKey());
  const TStoerPlanLogic::TDeleteResult r = FLogic->DeleteOrders(counters);
  LoadRows();
  // The old place is clamped to the remaining rows: with 10 rows and the last one (9) deleted, 9
  // becomes 8. An empty grid is left without a current row.
  if (Grid->RowCount() > 0) Grid->SetCurrentKey(Grid->KeyAt(std::clamp(at, 0, Grid->RowCount() - 1)), true);
  SelectionChange();
  RowClick();
  if (r.Failures > 0) Messages::ShowError(TStoerPlanLogic::DeleteReport(r.Failures));
}

// ---- events ---------------------------------------------------------------------------------

bool TStoerPlan::eventFilter(QObject* watched, QEvent* event) {
  if (EditMonteur && (watched == EditMonteur || watched == EditMonteur->lineEdit())) {
    // Remembers number and name as they were when the box was entered, for a refused key and for
    // "Abbruch". A name chosen in this edit but not yet saved counts before the stored one.
    auto enter = [this] {
      FTechnicianEntered = true;
      FTechnicianAtEntry = EditMonteur->currentText().trimmed();
      FTechnicianNameAtEntry = FEditPending.value(QStringLiteral("MonteurName"), FEditAtOpen.value(QStringLiteral("MonteurName")));
    };
    if (event->type() == QEvent::FocusIn) {
      enter();
    } else if (event->type() == QEvent::KeyPress) {
      // Covers a key that arrives before any focus event was seen, so there is a value to put
      // back.
      if (!FTechnicianEntered) enter();
      auto* k = static_cast<QKeyEvent*>(event);
      const int key = k->key();
      // Let through are the keys that move, confirm, leave or open the list, and combinations with
      // Alt. All others are refused, so Ctrl+V, Delete and Backspace cannot alter the number
      // either.
      const bool passes = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
                          key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_F4 || key == Qt::Key_Escape ||
                          (k->modifiers() & Qt::AltModifier) || key == Qt::Key_Shift || key == Qt::Key_Control ||
                          key == Qt::Key_Alt;
      if (!passes) {
        // Typing is refused: the technician is chosen from the list and removed by the button.
        EditMonteur->setEditText(FTechnicianAtEntry);
        Messages::ShowInformation(QStringLiteral("Auswahl über Combobox möglich!\rZuordnung über Schalter löschen!"));
        return true;
      }
    }
  }
  // Once the grid gets the focus with rows in it, the info panel's fields are enabled, though not
  // while an edit is open.
  if (watched == Grid->View() && event->type() == QEvent::FocusIn && FStarted && Grid->RowCount() > 0 && !Editing())
    EnableDetailEdits(true);
  return QWidget::eventFilter(watched, event);
}

void TStoerPlan::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    HelpHook::Request(kFwHelpContext);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TStoerPlan::closeEvent(QCloseEvent* event) {
  // Closing during an edit ends it without saving, so unsaved input is dropped but the order is
  // not left in editing. FLogic exists even when Start failed, so this path also serves a window
  // that could not open its tables.
  if (FLogic) {
    if (FLogic->Editing()) FLogic->EndEdit();
    FLogic->ReleaseProjectLock();
  }
  QDir::setCurrent(BTRVI::RootPath);
  FPosition->SavePosition();
  QWidget::closeEvent(event);
}

// ---- registration ---------------------------------------------------------------------------

#include "FaultWindows.h"
#include "WindowOpener.h"

// A null opener is ignored. Otherwise kind 21 is tied to a factory that builds a new window at
// each call; it returns the window without showing it, so its tables are opened only when the
// caller shows it.
void RegisterFaultWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(21, [](const TOpenRequest& request) -> QWidget* {
    auto* w = new TStoerPlan;
    // The caller key of a recognised call (empty otherwise) presets the window.
    w->SetCustomerKey(request.CallerKey);
    return w;
  });
}
