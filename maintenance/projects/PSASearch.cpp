/*
 * Lets the user pick a maintenance project, site or device from a main list, beside which two
 * small lists show the relatives of its current row. A change of listing runs from CB1Change
 * through CB2Change and ShowLayout to FillMain; a change of row runs through ReadPick and
 * FollowMainRow. FPick holds the row of the grid last activated, and TakePick turns it into the
 * Picked fields before it closes the window. FQuiet is set while code fills boxes and grids, so
 * that handlers do not take this for the user's doing. Layouts are saved under FListing and
 * FLayoutId, so saving has to come before these change.
 */
#include "PSASearch.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "FormPosition.h"
#include "Messages.h"
#include "TSystemInfo.h"
#include "ZRGrid.h"

namespace {

// The hidden last column of every grid: the row's place in its listing, the grid's key.
const QString kRowKey = QStringLiteral("#");

// Builds one list with its caption and hands both back through the reference parameters, while the
// returned pane goes into a splitter. The last column is not stretched, because SaveLayout stores
// the column widths it finds and a stretched one would depend on the size of the window.
QWidget* Pane(QWidget* parent, QLabel*& caption, TZRGrid*& grid, const char* name) {
  auto* pane = new QWidget(parent);
  auto* v = new QVBoxLayout(pane);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(1);
  caption = new QLabel(pane);
  caption->setFrameShape(QFrame::Panel);
  caption->setFrameShadow(QFrame::Raised);
  QFont f = caption->font();
  f.setBold(true);
  caption->setFont(f);
  v->addWidget(caption);
  grid = new TZRGrid(pane);
  grid->setObjectName(QString::fromLatin1(name));
  grid->GroupPanel()->hide();
  grid->SetReadOnly(true);
  grid->View()->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->View()->header()->setStretchLastSection(false);
  v->addWidget(grid, 1);
  return pane;
}

}  // namespace

TPSASearch::TPSASearch(QWidget* owner, btrv::TDM_Btrieve* module)
    : QWidget(owner, Qt::Window), FModule(module ? module : btrv::DM_Btrieve) {
  setObjectName(QStringLiteral("PSASearch"));
  setWindowTitle(QStringLiteral("Auswahl Wartungsprojekt"));
  setProperty("HelpContext", 10110);
  resize(780, 520);
  // Without a data module FData stays null. ShowLayout then reports the selection for the main
  // grid as failed, and the methods that read rows leave early.
  if (FModule) FData = std::make_unique<TPSAData>(*FModule);
  // The layouts are created before the splitters below, which take their first sizes from them.
  // The stored values are read at the first show.
  FLayouts = std::make_unique<TPSALayouts>(BTRVI::UserDataDir + QStringLiteral("_KZWartV.INI"), BTRVI::UserName);
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("WartPSASearch");

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(3, 3, 3, 3);
  top->setSpacing(3);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("Auflistung:")));
  CB1 = new QComboBox(this);
  CB1->setObjectName(QStringLiteral("CB1"));
  CB1->addItems(PSAListingNames());
  bar->addWidget(CB1, 1);
  bar->addWidget(new QLabel(QStringLiteral("Sortierung:")));
  CB2 = new QComboBox(this);
  CB2->setObjectName(QStringLiteral("CB2"));
  CB2->setMinimumContentsLength(20);
  bar->addWidget(CB2, 1);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("Filterung / Sortierung"));
  SpeedButton1->setToolTip(QStringLiteral("Gruppierung und Filterung der Liste ein- oder ausschalten."));
  SpeedButton1->setCheckable(true);
  bar->addWidget(SpeedButton1);
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  SpeedButton2->setText(QStringLiteral("Ansicht Grundeinstellung"));
  bar->addWidget(SpeedButton2);
  top->addLayout(bar);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->addWidget(Pane(Splitter1, labMain, dxDBGrid1, "dxDBGrid1"));
  Splitter2 = new QSplitter(Qt::Vertical, Splitter1);
  Splitter2->setObjectName(QStringLiteral("Splitter2"));
  Splitter2->addWidget(Pane(Splitter2, labUpper, dxDBGrid2, "dxDBGrid2"));
  Splitter2->addWidget(Pane(Splitter2, labLower, dxDBGrid3, "dxDBGrid3"));
  Splitter1->addWidget(Splitter2);
  Splitter1->setSizes({FLayouts->Splitter1, 380});
  Splitter2->setSizes({FLayouts->Splitter2, 200});
  top->addWidget(Splitter1, 1);

  auto* foot = new QHBoxLayout;
  labPSA = new QLabel(QStringLiteral("-> Gewähltes Projekt:"), this);
  labPSA->setObjectName(QStringLiteral("labPSA"));
  labPSAKey = new QLabel(QStringLiteral("Nichts ausgewählt."), this);
  labPSAKey->setObjectName(QStringLiteral("labPSAKey"));
  QFont bold = labPSAKey->font();
  bold.setBold(true);
  labPSAKey->setFont(bold);
  foot->addWidget(labPSA);
  foot->addWidget(labPSAKey);
  foot->addStretch(1);
  SBOK = new QToolButton(this);
  SBOK->setObjectName(QStringLiteral("SBOK"));
  SBOK->setText(QStringLiteral("&Übernehmen"));
  SBOK->setEnabled(false);
  foot->addWidget(SBOK);
  SBEnde = new QToolButton(this);
  SBEnde->setObjectName(QStringLiteral("SBEnde"));
  SBEnde->setText(QStringLiteral("&Beenden"));
  foot->addWidget(SBEnde);
  top->addLayout(foot);

  // Connected after the listing names were added above, so filling the box does not start a
  // listing before the window is shown.
  connect(CB1, &QComboBox::currentIndexChanged, this, [this] {
    if (!FQuiet) CB1Change();
  });
  connect(CB2, &QComboBox::currentIndexChanged, this, [this] {
    if (!FQuiet) CB2Change(false);
  });
  connect(SpeedButton1, &QToolButton::clicked, this, &TPSASearch::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TPSASearch::SpeedButton2Click);
  connect(SBOK, &QToolButton::clicked, this, [this] {
    if (SBOK->isEnabled()) TakePick();
  });
  connect(SBEnde, &QToolButton::clicked, this, &TPSASearch::SBEndeClick);
  for (int g = 0; g < 3; ++g) {
    TZRGrid* grid = Grid(g);
    grid->OnClicked = [this, g] { ActivateGrid(g); };
    // A move in the main grid refreshes the pick, the small grids and the count, but skips the
    // recolouring and event processing of ActivateGrid. A move in a small grid makes that grid the
    // active one, so its row becomes the pick.
    grid->OnCurrentChanged = [this, g, grid] {
      if (FQuiet) return;
      if (g == 0) {
        ReadPick(grid);
        FActiveGrid = 0;
        FollowMainRow();
        UpdateCountCaption();
      } else {
        ActivateGrid(g);
      }
    };
    grid->OnDoubleClicked = [this, g] {
      // The grid is activated first so that FPick comes from the row that was double-clicked and
      // not from the grid active before.
      ActivateGrid(g);
      TakePick();
    };
    grid->OnKey = [this, g](QKeyEvent* e) {
      if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        ActivateGrid(g);
        TakePick();
        return true;
      }
      return false;
    };
  }
  dxDBGrid1->View()->installEventFilter(this);
}

TPSASearch::~TPSASearch() {
  // FLayoutsLoaded is false when the window was never shown; there is nothing to keep then. After
  // a reset the save is left out, as it would put the current columns over the defaults just
  // written.
  if (FLayoutsLoaded && !FResetAsked) {
    SaveLayout();
    FPosition->SavePosition();
  }
}

// Number 0 is the main grid, 1 the upper and 2 the lower small one; other numbers give the main
// grid as well.
TZRGrid* TPSASearch::Grid(int which) const { return which == 1 ? dxDBGrid2 : which == 2 ? dxDBGrid3 : dxDBGrid1; }

bool TPSASearch::eventFilter(QObject* watched, QEvent* e) {
  // Leaving the main grid stores its column widths. The event is passed on afterwards, so the view
  // still handles its loss of focus.
  if (watched == dxDBGrid1->View() && e->type() == QEvent::FocusOut) MainGridExit();
  return QWidget::eventFilter(watched, e);
}

// ---- show, hide, close -----------------------------------------------------------------------

void TPSASearch::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A spontaneous event comes from the window system, for instance when a minimised window is
  // restored. The pick and the lists have to survive that.
  if (e->spontaneous()) return;
  // Done once, at the first show. Until the flag is set, SaveLayout and MainGridExit do nothing,
  // so unread layouts cannot be overwritten with an empty grid.
  if (!FLayoutsLoaded) {
    FLayouts->Load();
    if (FLayouts->SplittersRead) {
      // The second pane gets what the stored size leaves, but at least 100: at a width of 780 a
      // stored 400 leaves 380, while a stored 720 would leave 60 and gives 100.
      Splitter1->setSizes({FLayouts->Splitter1, std::max(100, width() - FLayouts->Splitter1)});
      Splitter2->setSizes({FLayouts->Splitter2, std::max(60, Splitter2->height() - FLayouts->Splitter2)});
    }
    FLayoutsLoaded = true;
    FPosition->RestorePosition();
  }
  // The result of the previous use is cleared, so a window closed without taking a row leaves
  // PickedKind null.
  PickedKind = QChar();
  PickedPosition = 0;
  PickedProject = 0;
  PickedSite.clear();
  PickedDevice.clear();
  FQuiet = true;
  CB1->setCurrentIndex(std::clamp(BTRVI::LastPSAListing, 0, 2));
  if (CB2->count() == 0) CB2->addItems(PSASortChoices(CB1->currentIndex()));
  CB2->setCurrentIndex(BTRVI::LastPSASort < CB2->count() ? BTRVI::LastPSASort : 0);
  FQuiet = false;
  CB1->setEnabled(true);
  CB2->setEnabled(true);
  SpeedButton1->show();
  // Without RebuildOnShow the lists keep the rows of the last use. hideEvent clears the flag, so
  // the owner has to set it again before a show that needs fresh rows.
  if (RebuildOnShow) {
    if (CustomerOnly) {
      // The box is set quietly, because CB1Change follows below anyway and would otherwise build
      // the listing twice.
      FQuiet = true;
      CB1->setCurrentIndex(0);
      FQuiet = false;
      CB1->setEnabled(false);
      CB2->setEnabled(false);
      SpeedButton1->setChecked(false);
      SpeedButton1->hide();
    }
    CB1Change();
  }
  if (dxDBGrid1->View()->isEnabled()) dxDBGrid1->View()->setFocus();
}

void TPSASearch::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Minimising also hides the window, but spontaneously; the remembered listing and the rebuild
  // flag are left as they are then.
  if (e->spontaneous()) return;
  BTRVI::LastPSAListing = std::max(0, CB1->currentIndex());
  BTRVI::LastPSASort = std::max(0, CB2->currentIndex());
  RebuildOnShow = false;
}

void TPSASearch::closeEvent(QCloseEvent* e) {
  e->accept();
  if (OnClose) OnClose(this);
}

// ---- listing and sort ------------------------------------------------------------------------

void TPSASearch::CB1Change() {
  // Quiet from here until the columns are gone: emptying the grids and refilling CB2 would
  // otherwise call handlers while the listing is half changed.
  FQuiet = true;
  for (int g = 0; g < 3; ++g) Grid(g)->SetRows({});
  SpeedButton1->setChecked(false);
  dxDBGrid1->GroupBy(-1);
  dxDBGrid1->GroupPanel()->hide();
  // Has to run while FListing, FLayoutId and the columns of the main grid still belong to the old
  // listing; further down the widths would be stored under the wrong one. CB1 already shows the
  // new listing, but SaveLayout does not look at it.
  SaveLayout();
  const int listing = std::max(0, CB1->currentIndex());
  CB2->clear();
  CB2->addItems(PSASortChoices(listing));
  labMain->setText(PSAKindText(listing));
  // The small grids get the two kinds the main grid does not show: sites and devices beside
  // projects, devices and projects beside sites, sites and projects beside devices.
  FSmallKinds[0] = listing == psaSites ? psaDevices : psaSites;
  FSmallKinds[1] = listing == psaProjects ? psaDevices : psaProjects;
  labUpper->setText(PSAKindText(FSmallKinds[0]));
  labLower->setText(PSAKindText(FSmallKinds[1]));
  FListing = listing;
  // Taking the columns away makes FollowMainRow lay out the small grids for their new kinds, which
  // it does when it finds a grid without columns.
  for (int g = 0; g < 3; ++g) Grid(g)->SetColumns({}, QString());
  FQuiet = false;
  QApplication::processEvents();
  // A remembered sort index the listing does not offer (a device listing after sites by
  // "Etage") would leave the grid empty: the first sort choice is taken instead.
  int sort = CustomerOnly ? 0 : BTRVI::LastPSASort;
  if (sort < 0 || sort >= CB2->count()) sort = 0;
  FQuiet = true;
  CB2->setCurrentIndex(sort);
  FQuiet = false;
  CB2Change(true);
  UpdateCountCaption();
}

void TPSASearch::CB2Change(bool fromListing) {
  QApplication::processEvents();
  // The old sort's columns are saved before ShowLayout replaces FLayoutId. Coming from CB1Change
  // this has been done already, and the grid has no columns left to save.
  if (!fromListing) SaveLayout();
  const int sort = std::max(0, CB2->currentIndex());
  FQuiet = true;
  const bool shown = ShowLayout(FListing, sort, dxDBGrid1, true);
  FQuiet = false;
  if (shown) FillMain();
  ActivateGrid(0);
  if (dxDBGrid1->RowCount() > 0) {
    dxDBGrid1->SetCurrentKey(dxDBGrid1->KeyAt(0), true);
    dxDBGrid1->View()->setFocus();
  }
  UpdateCountCaption();
}

// Prepares a grid for a kind and sort but reads no rows. The result is false when the sort has no
// key, the layout is empty or the key cannot be selected. The small grids come with main false, so
// they change neither FLayoutId, under which the main grid is saved, nor the selected key.
bool TPSASearch::ShowLayout(int kind, int sort, TZRGrid* grid, bool main) {
  const int key = PSAKeyOfSort(kind, sort);
  if (key < 0) return false;
  if (main) FLayoutId = key;
  const TPSALayout& layout = FLayouts->Layout(kind, key);
  if (layout.isEmpty()) return false;
  if (main && (!FData || !FData->SelectKey(kind, key))) {
    Messages::MessageDlg(
        QStringLiteral("Fehler bei der gewünschten Selektion.\r\nEine Reorganisation der Daten könnte das Problem beheben."),
        TMsgDlgType::mtError, mbOK);
    return false;
  }
  QVector<TZRGridColumn> columns;
  for (const TPSAColumn& c : layout) {
    TZRGridColumn column = TZRGridColumn::Of(c.Field, c.Field);
    const QString upper = c.Field.toUpper();
    column.Bold = upper == QLatin1String("KONTO") || upper == QLatin1String("STORTNR") || upper == QLatin1String("ANLNR");
    if (FData && FData->ColumnKindForField(kind, c.Field) == pckCheck)
      column.Display = [](const QString& v) {
        // "True" in any case and "1" show the ticked box; other texts, the empty one included,
        // show the empty box.
        return v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1") ? QStringLiteral("☑")
                                                                                                      : QStringLiteral("☐");
      };
    columns << column;
  }
  // The key column goes last, so that column c of the layout is also column c of the grid; the
  // widths set below and the rows completed by Number depend on it.
  columns << TZRGridColumn::Of(kRowKey, kRowKey, false);
  // The rows of the layout shown before go first: new columns over them would be laid out for
  // nothing.
  grid->SetRows({});
  grid->SetColumns(columns, kRowKey);
  for (int c = 0; c < layout.size(); ++c) grid->View()->setColumnWidth(c, layout[c].Width);
  return true;
}

namespace {
QStringList FieldsOf(const TZRGrid* grid) {
  QStringList fields;
  // The key column is no field of the data and is left out here. Number later adds its text at the
  // end of the row, where the column stands.
  for (const TZRGridColumn& c : grid->Columns())
    if (c.Field != kRowKey) fields << c.Field;
  return fields;
}
// Appends each row's place, the grid's key; the texts of the places are made once and shared
// by every fill (a small grid is filled on every focus change of the main one).
void Number(QVector<QStringList>& rows, QStringList& texts) {
  while (texts.size() < rows.size()) texts << QString::number(texts.size());
  // The first row gets "0", the second "1". The shared texts grow to the longest list so far and
  // are not cut, so a shorter list uses their beginning.
  for (int i = 0; i < rows.size(); ++i) rows[i] << texts[i];
}
}  // namespace

void TPSASearch::FillMain() {
  // ShowLayout has to come first, since its columns decide which fields are read here and in which
  // order.
  if (!FData || dxDBGrid1->Columns().isEmpty()) return;
  const QStringList fields = FieldsOf(dxDBGrid1);
  QVector<QStringList> rows = CustomerOnly && FListing == psaProjects ? FData->ReadCustomerProjects(CustomerAccount, fields)
                                                                      : FData->ReadAll(FListing, fields);
  Number(rows, FRowNumbers);
  FQuiet = true;
  dxDBGrid1->SetRows(rows);
  FQuiet = false;
}

// ---- following the main row ------------------------------------------------------------------

QString TPSASearch::RowText(TZRGrid* grid, const QString& field) const {
  const QString key = grid->CurrentKey();
  // A field that the user's layout does not contain gives an empty text, just like a grid without
  // a current row. Callers treat both as missing.
  if (key.isEmpty() || grid->ColumnOf(field) < 0) return QString();
  return grid->Value(key, field);
}

void TPSASearch::EmptySmallGrids() {
  FQuiet = true;
  dxDBGrid2->SetRows({});
  dxDBGrid3->SetRows({});
  FQuiet = false;
}

void TPSASearch::FollowMainRow() {
  // The small grids are not emptied on this way out; ActivateGrid does that before it calls.
  if (dxDBGrid1->Columns().isEmpty() || dxDBGrid1->RowCount() == 0 || !FData) {
    UpdatePickLabels();
    return;
  }
  // A text with a colon is treated like an empty one, so a row whose account holds one has no
  // relatives looked up.
  auto missing = [](const QString& t) { return t.contains(QLatin1Char(':')) || t.trimmed().isEmpty(); };
  const QString k = RowText(dxDBGrid1, QStringLiteral("Konto"));
  const QString s = RowText(dxDBGrid1, QStringLiteral("StOrtNr"));
  const QString a = RowText(dxDBGrid1, QStringLiteral("AnlNr"));
  const int project = PSAProjectNumber(k);
  bool lacking = missing(k) || project < 0;
  // The comparison relies on the order projects, sites, devices: sites and devices need a site
  // number, and devices need a device number as well.
  if (FListing >= psaSites) lacking = lacking || missing(s);
  if (FListing == psaDevices) lacking = lacking || missing(a);
  if (lacking) {
    EmptySmallGrids();
    UpdatePickLabels();
    return;
  }
  FQuiet = true;
  for (int g = 0; g < 2; ++g) {
    TZRGrid* grid = g == 0 ? dxDBGrid2 : dxDBGrid3;
    const int kind = FSmallKinds[g];
    // Laid out once per listing; later rows reuse the columns, including widths the user has
    // changed meanwhile.
    if (grid->Columns().isEmpty()) ShowLayout(kind, 0, grid, false);
    // A site's devices, a device's site: by project and site; everything else by project.
    const QString site = FListing != psaProjects && kind != psaProjects ? s : QString();
    QVector<QStringList> rows = FData->ReadRelatives(kind, project, site, FieldsOf(grid));
    Number(rows, FRowNumbers);
    grid->SetRows(rows);
  }
  FQuiet = false;
  UpdatePickLabels();
}

void TPSASearch::ColourGrids(int active) {
  for (int g = 0; g < 3; ++g)
    Grid(g)->SetBaseColor(g == active ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
}

void TPSASearch::ActivateGrid(int grid) {
  FActiveGrid = grid;
  ReadPick(Grid(grid));
  ColourGrids(grid);
  // A small grid stops here. Refilling the small grids would throw away the row the user has just
  // chosen in one of them.
  if (grid != 0) return;
  // Emptied first because FollowMainRow returns without touching the small grids when the main
  // grid has no rows, and relatives of an earlier row would stay visible.
  EmptySmallGrids();
  FollowMainRow();
  QApplication::processEvents();
  if (dxDBGrid2->RowCount() > 0) {
    // The upper grid gets a current row quietly. Otherwise its handler would activate it, and the
    // pick would move from the main row to that relative.
    FQuiet = true;
    dxDBGrid2->SetCurrentKey(dxDBGrid2->KeyAt(0), true);
    FQuiet = false;
  }
}

void TPSASearch::ReadPick(TZRGrid* grid) {
  // Cleared first, so a grid without rows or columns leaves an empty pick, and UpdatePickLabels
  // then disables SBOK.
  FPick = {};
  if (!grid->Columns().isEmpty() && grid->RowCount() > 0)
    FPick = PSAPickOf(RowText(grid, QStringLiteral("Konto")), RowText(grid, QStringLiteral("StOrtNr")),
                      RowText(grid, QStringLiteral("AnlNr")));
  UpdatePickLabels();
}

void TPSASearch::UpdateCountCaption() {
  // The caption keeps the plain name of the listing while the window is hidden or the data is not
  // open.
  if (!isVisible() || !FData || !FData->IsOpen()) return;
  labMain->setText(PSAKindText(FListing).trimmed() + QStringLiteral(" - Gelistete Einträge: ") +
                   QString::number(dxDBGrid1->RowCount()));
}

void TPSASearch::UpdatePickLabels() {
  SBOK->setEnabled(!FPick.Project.trimmed().isEmpty());
  labPSAKey->setText(PSAPickKeyText(FPick));
  labPSA->setText(PSAPickLabel(FPick));
}

// ---- taking the pick -------------------------------------------------------------------------

void TPSASearch::TakePick() {
  // Works on a copy, since the event processing before the close can run handlers that set FPick
  // again.
  const TPSAPick pick = FPick;
  if (pick.Project.isEmpty()) {
    TSystemInfo::Beep();
    return;
  }
  const int project = PSAProjectNumber(pick.Project);
  int kind = psaProjects;
  // The deepest complete level wins: project, site and device make a device, project and site a
  // site. A device number without a site number counts as the project.
  if (!pick.Device.isEmpty() && !pick.Site.isEmpty()) kind = psaDevices;
  else if (!pick.Site.isEmpty()) kind = psaSites;
  PickedKind = PSAPickLetter(kind);
  PickedPosition = FData ? int32_t(FData->PositionOf(kind, project, pick.Site, pick.Device)) : 0;
  PickedProject = project;
  // Parts below the chosen kind are cleared, so a picked project carries neither site nor device.
  PickedSite = kind >= psaSites ? pick.Site : QString();
  PickedDevice = kind == psaDevices ? pick.Device : QString();
  QApplication::processEvents();
  close();
}

void TPSASearch::SBEndeClick() {
  // A null kind stands for no pick. The other Picked fields are not cleared here but at the next
  // show.
  PickedKind = QChar();
  close();
}

// ---- the view --------------------------------------------------------------------------------

void TPSASearch::SpeedButton1Click() {
  // The button has already toggled when the click arrives, so this is the new state. Switching it
  // off also removes the grouping, which could no longer be changed once the panel is hidden.
  const bool down = SpeedButton1->isChecked();
  dxDBGrid1->GroupPanel()->setVisible(down);
  if (!down) dxDBGrid1->GroupBy(-1);
  ActivateGrid(0);
  // If the main grid has lost its current row, the first one is taken and scrolled into view.
  if (dxDBGrid1->RowCount() > 0 && dxDBGrid1->CurrentKey().isEmpty()) {
    dxDBGrid1->SetCurrentKey(dxDBGrid1->KeyAt(0), true);
    dxDBGrid1->View()->scrollTo(dxDBGrid1->IndexOf(dxDBGrid1->KeyAt(0)));
  }
  UpdateCountCaption();
}

void TPSASearch::SpeedButton2Click() {
  const QString q = QStringLiteral("Ansicht auf Grundeinstellung zurücksetzen?\r\nStarten Sie anschließend das Programm neu.");
  // Confirm, when set, replaces the message box and its answer decides alone.
  const bool yes = Confirm ? Confirm(q) : Messages::MessageDlg(q, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
  if (!yes) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FLayouts->WriteDefaults();
  QApplication::restoreOverrideCursor();
  // Keeps the destructor from saving the columns on screen over the defaults.
  FResetAsked = true;
}

void TPSASearch::SaveLayout() {
  if (!FLayoutsLoaded) return;
  const QSplitter* s1 = Splitter1;
  // The splitters are measured only while the window is visible; a save from a hidden window keeps
  // the sizes measured last.
  if (s1->sizes().size() == 2 && isVisible()) {
    FLayouts->Splitter1 = s1->sizes()[0];
    FLayouts->Splitter2 = Splitter2->sizes()[0];
  }
  TPSALayout columns;
  QHeaderView* header = dxDBGrid1->View()->header();
  // Runs through the columns as they stand on screen, so a column dragged from third to first
  // place is stored first. sectionSize still needs the logical index.
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical < 0 || logical >= dxDBGrid1->Columns().size()) continue;
    const QString field = dxDBGrid1->Columns()[logical].Field;
    if (field == kRowKey) continue;
    columns.push_back({field, header->sectionSize(logical)});
  }
  FLayouts->Save(FListing, FLayoutId, columns);
}

void TPSASearch::MainGridExit() {
  if (!FLayoutsLoaded) return;
  QVector<int> widths;
  const TPSALayout& held = FLayouts->Layout(FListing, FLayoutId);
  // The widths follow the order of the held layout, not the order on screen. Stopping at the
  // shorter of the two lists covers a grid that has no columns yet and leaves out the key column.
  for (int c = 0; c < held.size() && c < dxDBGrid1->Columns().size(); ++c) widths << dxDBGrid1->View()->columnWidth(c);
  FLayouts->SaveWidths(FListing, FLayoutId, widths);
}
