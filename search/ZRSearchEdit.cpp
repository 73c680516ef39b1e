/*
 * Runs a search dialog over catalogue records, in which a key search through list boxes and a
 * fragment search share one container table and one detail pane. A catalogue pick from either
 * route ends in TakeRecord, which hands it to OnTakeItem, closes the dialog with the Picked values
 * or adds it to the container, depending on DirectMode and FPickMode. TButtonGetDataClick later
 * hands the container over entry by entry. Mode switches, the current tab and the pane width go to
 * Memory(), from which FormShow and EnterKeyMode take them back. AreaKZ, HideTabKZ and pick mode
 * belong before the show, because FormShow lays out the window from them just once.
 */
#include "ZRSearchEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "BTR_ListBox.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "FragSearchDM.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "RtfReader.h"
#include "SearchPanels.h"
#include "TVAccess.h"

using namespace PageSearcherLogic;

// Static, so one handler serves all dialogs. While it is empty, the double click tested in
// eventFilter gets just its normal handling.
std::function<void()> TPageSearcher::MoveOutsideWindow;

namespace {

const QString kFull = QStringLiteral("Die maximale Anzahl an Positionen im Container ist erreicht.");
const QString kZero = QStringLiteral(
    "Die Menge darf bei der Containerübernahme nicht \"0\" sein.\r\nSíe wird nun automatisch auf \"1\" gesetzt.");
const QString kGone = QStringLiteral("Datensatz nicht gefunden! Bitte Fragmentdatei neu erstellen.");

// The fragment tabs: the catalogue areas, the addresses, the container.
constexpr std::array<QChar, 7> kFragKinds = {u'M', u'S', u'G', u'F', u'L', u'A', u'C'};
// Gives the tab index on FFragBar, whose tabs are added in the order of kFragKinds: 'M' gives 0,
// 'A' gives 5, a kind that is not in the array gives -1.
int FragIndexOf(QChar kind) {
  for (int i = 0; i < int(kFragKinds.size()); ++i)
    if (kFragKinds[size_t(i)] == kind) return i;
  return -1;
}

// One search field on a key tab. A MaxLength of 0 leaves the length of the line edit as Qt sets
// it; Key is the number passed on to the list search, with 99 for the tree field.
struct TFieldDef {
  const char* Label;
  int MaxLength;
  int Key;
};

// A table view whose rows swap when one is dragged onto another.
class TContainerTable : public QTableView {
 public:
  using QTableView::QTableView;
  std::function<void(int from, int to)> OnSwap;

 protected:
  // Takes the current row as the source and the row under the pointer as the target, and leaves
  // out the base class so that the model gets no drop of its own. A drop below the last row gives
  // a target of -1 and changes nothing.
  void dropEvent(QDropEvent* e) override {
    const int from = currentIndex().row();
    const int to = indexAt(e->position().toPoint()).row();
    // The view that started the drag removes the dragged row after a MoveAction. Reporting
    // IgnoreAction prevents that, since OnSwap already does the whole change.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (OnSwap && from >= 0 && to >= 0) OnSwap(from, to);
  }
};

}  // namespace

// One catalogue area of the key search with its record view, tab page, list and fields. Control is
// created even when its file cannot be opened, so test Open and not the pointer before using it.
struct TPageSearcher::TArea {
  QChar Kind;
  int FileNumber = 0;
  QString Caption;
  QString ControlName;
  std::unique_ptr<TVAccess> Control;
  bool Open = false;
  QWidget* Page = nullptr;
  TBTR_ListBox* List = nullptr;
  QVector<QPair<QLineEdit*, int>> Fields;  // field, key number
};

// Order matters here: the panes create FHits, the container pages and the tabs, which the fragment
// search, PlaceContainerTable and UpdateContainerCaptions then use. Which tabs and buttons are
// shown is decided later in FormShow, when the caller has set its options.
TPageSearcher::TPageSearcher(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("PageSearcher"));
  setWindowTitle(QStringLiteral("Suchen"));
  setMinimumSize(700, 350);
  FFormPosition = SearchPanels::Placement(this, QStringLiteral("Suchen"));
  FContainer = new TPositionContainer(this);
  FContainer->OnZeroQuantity = [] { Messages::ShowError(kZero); };
  FTreeTimer = new QTimer(this);
  FTreeTimer->setInterval(100);
  // FieldChanged disables the material list while a tree search runs, and this poll enables it
  // again. With an interval of 100 ms and no busy reader it gives up at tick 16, about 1.6 seconds
  // after the start.
  connect(FTreeTimer, &QTimer::timeout, this, [this] {
    TBTR_ListBox* list = List(QLatin1Char('M'));
    ++FTreeTicks;
    // Done, or no reader started within its one-second step (nothing to search): never left
    // disabled.
    if (list && (list->TreeDone() || (!list->Busy() && FTreeTicks > 15))) {
      list->setEnabled(true);
      FTreeTimer->stop();
    }
  });

  // The order is shared: BuildKeyPane picks the field set of an area by the same index and adds
  // the tabs in this order, and EnterKeyMode reads the kind of a tab from kTabKinds. Change all of
  // them together.
  const struct {
    char Kind;
    int File;
    const char* Caption;
    const char* Control;
  } areas[] = {{'M', 6, "Material", "MATSEARCH"}, {'S', 9, "Leistungen", "LEISEARCH"},
               {'G', 13, "Geräte", "GERSEARCH"},  {'F', 15, "Fremdl.", "FRMSEARCH"},
               {'L', 14, "Lohnarten", "LHASEARCH"}};
  for (size_t i = 0; i < FAreas.size(); ++i) {
    FAreas[i] = std::make_unique<TArea>();
    FAreas[i]->Kind = QLatin1Char(areas[i].Kind);
    FAreas[i]->FileNumber = areas[i].File;
    FAreas[i]->Caption = QString::fromUtf8(areas[i].Caption);
    FAreas[i]->ControlName = QString::fromLatin1(areas[i].Control);
  }

  auto* top = new QVBoxLayout(this);
  FSplitter = new QSplitter(Qt::Horizontal, this);
  FModeStack = new QStackedWidget(FSplitter);
  FDetail = new QTextEdit(FSplitter);
  FDetail->setReadOnly(true);
  FSplitter->setStretchFactor(0, 1);
  top->addWidget(FSplitter, 1);

  auto* table = new TContainerTable(this);
  table->OnSwap = [this](int from, int to) { FContainer->Swap(from, to); };
  FTable = table;
  FTable->setModel(FContainer);
  FTable->setToolTip(QStringLiteral("entf = Position löschen!"));
  FTable->setWordWrap(true);
  FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTable->setSelectionMode(QAbstractItemView::SingleSelection);
  FTable->setDragEnabled(true);
  FTable->setAcceptDrops(true);
  FTable->setDragDropMode(QAbstractItemView::DragDrop);
  FTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  // One width per container column. The loop runs to colCount, so a column added to
  // TPositionContainer needs its entry here as well, or the loop reads past the array.
  const int widths[] = {30, 112, 290, 40, 60, 65, 65};
  for (int c = 0; c < TPositionContainer::colCount; ++c) FTable->setColumnWidth(c, widths[c]);
  FTable->installEventFilter(this);
  // Moving to another row drops the delete mark, so both presses of the Delete key must fall on
  // the same row (see TableKey). Connect after setModel, because setModel gives the view a new
  // selection model.
  connect(FTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now) {
            if (!now.isValid() || now.row() != FContainer->MarkedRow()) FContainer->SetMarkedRow(-1);
          });

  // The key pane has to be added first: EnterKeyMode and EnterFragMode select the panes in
  // FModeStack by the numbers 0 and 1.
  BuildKeyPane();
  BuildFragPane();
  BuildButtons();
  top->addLayout(FButtonRow);

  FFrag = std::make_unique<TFragSearch>();
  FFrag->ResultList = FHits;
  OpenControls();
  PlaceContainerTable(false);
  UpdateContainerCaptions();
  // A filter on the application sees the keys of whichever child has the focus, which the Alt
  // shortcuts need. It also sees other windows, hence the window() test in eventFilter.
  qApp->installEventFilter(this);
}

// First stops whatever may still be working with the views, that is the timer, the list readers
// and the fragment search, and closes the views after that. The application filter goes first, so
// that no event reaches a dialog that is half torn down.
TPageSearcher::~TPageSearcher() {
  qApp->removeEventFilter(this);
  FTreeTimer->stop();
  for (auto& a : FAreas)
    if (a->List) a->List->StopReader();
  FFrag.reset();  // ends its threads before the controls go
  for (auto& a : FAreas)
    if (a->Control) a->Control->Close();
  // These can be null: FAdr when its file did not open, the other four also as long as
  // OpenTreeAndTexts has not run.
  for (auto* c : {FAdr.get(), FLtx.get(), FLxn.get(), FSbk.get(), FSbn.get()})
    if (c) c->Close();
}

void TPageSearcher::BuildKeyPane() {
  FKeyTabs = new QTabWidget(FModeStack);
  FModeStack->addWidget(FKeyTabs);
  // One field set per area, in the order of FAreas. Areas differ in their keys: 'S' has 0, 1 and
  // 99, so SearchField('S', 2) is null, and 'L' has just its number field.
  const std::array<QVector<TFieldDef>, 5> fields = {{
      {{"Nummer:", 15, 0}, {"Suchbegriff:", 30, 1}, {"Lagerplatz:", 15, 2}, {"EAN - Nr.:", 15, 3}, {"Suchbaum:", 0, 99}},
      {{"Nummer:", 15, 0}, {"Suchbegriff:", 30, 1}, {"Suchbaum:", 0, 99}},
      {{"Nummer:", 15, 0}, {"Suchbegriff:", 30, 1}},
      {{"Nummer:", 15, 0}, {"Suchbegriff:", 30, 1}},
      {{"Nummer:", 5, 0}},
  }};
  for (size_t i = 0; i < FAreas.size(); ++i) {
    TArea& a = *FAreas[i];
    a.Page = new QWidget(FKeyTabs);
    auto* v = new QVBoxLayout(a.Page);
    auto* yellow = SearchPanels::YellowPanel(a.Page);
    auto* row = new QHBoxLayout(yellow);
    for (const TFieldDef& d : fields[i]) {
      auto* col = new QVBoxLayout;
      auto* field = new QLineEdit(yellow);
      if (d.MaxLength > 0) field->setMaxLength(d.MaxLength);
      field->setObjectName(QString::fromUtf8(d.Label));
      col->addWidget(new QLabel(QString::fromUtf8(d.Label), yellow));
      col->addWidget(field);
      row->addLayout(col);
      field->installEventFilter(this);
      const QChar kind = a.Kind;
      const int key = d.Key;
      // textEdited reports typing only, unlike textChanged. The clear() in TakeScanned therefore
      // starts no search.
      connect(field, &QLineEdit::textEdited, this, [this, kind, key] { FieldChanged(kind, key); });
      a.Fields.append({field, d.Key});
    }
    row->addStretch();
    v->addWidget(yellow);
    a.List = new TBTR_ListBox(a.Page);
    a.List->ListKind = a.Kind;
    const QChar kind = a.Kind;
    // Marks rows whose record is already in the container when the list asks for their text. Lines
    // without a tab character are left as they are.
    a.List->OnGetText = [this, kind](QString& text, const QString& ident) {
      if (text.contains(QLatin1Char('\t')) && FContainer->Contains(kind, ident)) text.prepend(QStringLiteral("*** "));
    };
    connect(a.List, &TBTR_ListBox::OnDblClick, this, [this, kind] { TakeFromList(kind); });
    // The list knows just the position, so the record is read again for the detail pane. Position
    // 0 means that no row is highlighted; a failed read empties the pane, so that it does not go
    // on showing the previous record.
    connect(a.List, &TBTR_ListBox::OnClick, this, [this, kind] {
      TArea* area = Area(kind);
      const int32_t pos = SearchPanels::HighlightedPosition(area->List);
      if (pos == 0 || !area->Open) return;
      area->Control->SetPosition(pos);
      if (area->Control->GetDirect() == 0) ShowRecord(kind, area->Control.get());
      else ClearDetail();
    });
    connect(a.List, &TBTR_ListBox::OnKeyDown, this, [this, kind](int key, Qt::KeyboardModifiers) {
      if (key == Qt::Key_Return || key == Qt::Key_Enter) TakeFromList(kind);
      else if (key == Qt::Key_Escape && NumberField(kind)) NumberField(kind)->setFocus();
    });
    v->addWidget(a.List, 1);
    FKeyTabs->addTab(a.Page, a.Caption);
  }
  // Stays empty until PlaceContainerTable moves the table in. The layout must exist by then,
  // because the table is added through page->layout().
  FKeyContainerPage = new QWidget(FKeyTabs);
  new QVBoxLayout(FKeyContainerPage);
  FKeyTabs->addTab(FKeyContainerPage, QStringLiteral("Container"));
  // Connected after the tabs are added, because the first addTab already changes the current index
  // and KeyTabChanged relies on FTable, FDetails and FPosNr being ready for use.
  connect(FKeyTabs, &QTabWidget::currentChanged, this, &TPageSearcher::KeyTabChanged);
}

// The six searchable tabs share one search page. A tab change does not switch pages between them
// but points FFrag at another kind, which FragTabChanged does.
void TPageSearcher::BuildFragPane() {
  auto* pane = new QWidget(FModeStack);
  FModeStack->addWidget(pane);
  auto* v = new QVBoxLayout(pane);
  v->setContentsMargins(0, 0, 0, 0);
  FFragBar = new QTabBar(pane);
  // Same order as kFragKinds, which turns a tab index back into its kind.
  for (const char* c : {"Material", "Leistungen", "Geräte", "Fremdl.", "Lohnarten", "Adressen", "Container"})
    FFragBar->addTab(QString::fromUtf8(c));
  v->addWidget(FFragBar);
  FFragStack = new QStackedWidget(pane);
  v->addWidget(FFragStack, 1);

  FFragSearchPage = new QWidget(FFragStack);
  auto* sv = new QVBoxLayout(FFragSearchPage);
  auto* yellow = SearchPanels::YellowPanel(FFragSearchPage);
  auto* row = new QHBoxLayout(yellow);
  FFragSuch = new QLineEdit(yellow);
  FFragSuch->setMaxLength(70);
  FFragSuch->setToolTip(QStringLiteral("Suchen = RETURN; Auswahlliste = TAB; ESC = Beenden!"));
  FFragSuch->installEventFilter(this);
  FGrossKlein = new QCheckBox(QStringLiteral("keine Unterscheidung Groß- / Kleinschrift"), yellow);
  FGrossKlein->setChecked(true);
  FMake = new QToolButton(yellow);
  FMake->setText(QStringLiteral("Fragmentdatei erstellen"));
  FMake->setPopupMode(QToolButton::InstantPopup);
  FMake->setMenu(new QMenu(FMake));
  // Filled at each opening, because AreaKZ is set after the constructor has run. The index stops
  // at 5 to leave out the container. A null AreaKZ offers 'M', 'S', 'G', 'F' and 'L'; AreaKZ 'A'
  // offers the addresses alone. Kinds whose tab is hidden are offered too, since a tab stays
  // hidden until its fragment file exists.
  connect(FMake->menu(), &QMenu::aboutToShow, this, [this] {
    QMenu* m = FMake->menu();
    m->clear();
    for (int i = 0; i < 6; ++i) {
      const QChar k = kFragKinds[size_t(i)];
      const bool offered = AreaKZ.isNull() ? k != QLatin1Char('A') : k == AreaKZ;
      if (offered) m->addAction(FFragBar->tabText(i), this, [this, k] { MakeFragFile(k); });
    }
  });
  row->addWidget(FFragSuch, 1);
  row->addWidget(FGrossKlein);
  row->addWidget(FMake);
  sv->addWidget(yellow);
  FHits = new TFragResultList(FFragSearchPage);
  FHits->installEventFilter(this);
  sv->addWidget(FHits, 1);
  connect(FHits, &QListView::clicked, this, [this](const QModelIndex& i) { ShowHit(i.row()); });
  connect(FHits, &QListView::doubleClicked, this, [this](const QModelIndex& i) { TakeHit(i.row()); });
  auto* bar = new QStatusBar(FFragSearchPage);
  bar->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    FStatus[i] = new QLabel(bar);
    bar->addWidget(FStatus[i], i == 2 ? 1 : 0);
  }
  FStatus[0]->setText(QStringLiteral("Dateieinträge: "));
  FStatus[1]->setText(QStringLiteral("gefunden: "));
  FStatus[2]->setText(QStringLiteral("Status: "));
  FMeter = new QProgressBar(bar);
  FMeter->setRange(0, 100);
  FMeter->setMaximumWidth(150);
  bar->addPermanentWidget(FMeter);
  sv->addWidget(bar);
  FFragStack->addWidget(FFragSearchPage);

  FFragContainerPage = new QWidget(FFragStack);
  new QVBoxLayout(FFragContainerPage);
  FFragStack->addWidget(FFragContainerPage);
  // Connected last: adding the first tab changes the current index, and FragTabChanged uses FFrag,
  // which the constructor creates only after the panes.
  connect(FFragBar, &QTabBar::currentChanged, this, &TPageSearcher::FragTabChanged);
}

void TPageSearcher::BuildButtons() {
  FButtonRow = new QHBoxLayout;
  auto button = [this](const QString& text) {
    auto* b = new QPushButton(text, this);
    // In a QDialog, push buttons are auto-default, so Return in a field could press one of them.
    // Here Return has its own meaning in the fields and lists.
    b->setAutoDefault(false);
    FButtonRow->addWidget(b);
    return b;
  };
  FClose = button(QStringLiteral("Be&enden"));
  FTake = button(QStringLiteral("&Übernahme"));
  FDirect = button(QStringLiteral("Containe&r"));
  FMode = button(QStringLiteral("&Keysuche"));
  FEAN = button(QStringLiteral("E&AN AUS"));
  FPosNr = button(QStringLiteral("&Pos.-Nr. AUS"));
  FDetails = button(QStringLiteral("&Details"));
  FDetails->setCheckable(true);
  FButtonRow->addStretch();
  connect(FClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(FTake, &QPushButton::clicked, this, &TPageSearcher::TButtonGetDataClick);
  connect(FDirect, &QPushButton::clicked, this, &TPageSearcher::SwitchDirect);
  connect(FMode, &QPushButton::clicked, this, [this] { SwitchSearchMode(!FFragmentMode); });
  connect(FEAN, &QPushButton::clicked, this, &TPageSearcher::SwitchEAN);
  connect(FPosNr, &QPushButton::clicked, this, &TPageSearcher::SwitchPosNr);
  connect(FDetails, &QPushButton::clicked, this, &TPageSearcher::SwitchDetails);
  // KeyTabChanged shows it again in pick mode on the 'S' tab when no AreaKZ is set.
  FPosNr->setVisible(false);
}

// Works through the shared FormControll if there is one, else through a temporary one. A file that
// does not open is no error: its area keeps Open at false and its tabs stay hidden, while the
// address view is dropped altogether.
void TPageSearcher::OpenControls() {
  std::unique_ptr<TForm_Controll> local;
  TForm_Controll* fc = FormControll;
  if (!fc) {
    local = std::make_unique<TForm_Controll>();
    fc = local.get();
  }
  for (auto& a : FAreas) {
    a->Control = std::make_unique<TVAccess>();
    a->Control->setObjectName(a->ControlName);
    a->Open = fc->OpenTable(a->FileNumber, a->Control.get()) && a->Control->IsOpen();
  }
  FAdr = std::make_unique<TVAccess>();
  FAdr->setObjectName(QStringLiteral("ADRSEARCH"));
  if (!fc->OpenTable(3, FAdr.get()) || !FAdr->IsOpen()) FAdr.reset();
}

// Opens the tree and long text files on first need: in key mode without AreaKZ, on an 'M' or 'S'
// fragment tab, or when such a record is shown. The flag is set before opening, so a file that
// fails is not tried again and its view stays null for the life of the dialog.
void TPageSearcher::OpenTreeAndTexts() {
  if (FTreeOpened) return;
  FTreeOpened = true;
  std::unique_ptr<TForm_Controll> local;
  TForm_Controll* fc = FormControll;
  if (!fc) {
    local = std::make_unique<TForm_Controll>();
    fc = local.get();
  }
  auto open = [fc](int number, const char* name) {
    auto c = std::make_unique<TVAccess>();
    c->setObjectName(QString::fromLatin1(name));
    if (!fc->OpenTable(number, c.get()) || !c->IsOpen()) c.reset();
    return c;
  };
  FSbk = open(32, "SUB_KSEARCH");
  FSbn = open(33, "SUB_NRSEARCH");
  FLtx = open(10, "LTXSearch");
  FLxn = open(11, "LTXNSearch");
  for (QChar k : {QLatin1Char('M'), QLatin1Char('S')}) {
    TArea* a = Area(k);
    if (!a->Open) continue;
    a->List->SetBTR_LTAccess(FLtx.get());
    a->List->SetBTR_SUB_Key(FSbk.get());
    a->List->SetBTR_SUB_Nr(FSbn.get());
  }
}

// Knows just the five catalogue areas. It returns null for 'A' and 'C', so callers that can get
// those kinds must test the result.
TPageSearcher::TArea* TPageSearcher::Area(QChar kind) const {
  for (const auto& a : FAreas)
    if (a->Kind == kind) return a.get();
  return nullptr;
}

TBTR_ListBox* TPageSearcher::List(QChar kind) const {
  TArea* a = Area(kind);
  return a ? a->List : nullptr;
}

QLineEdit* TPageSearcher::SearchField(QChar kind, int key) const {
  TArea* a = Area(kind);
  if (!a) return nullptr;
  for (const auto& f : a->Fields)
    if (f.second == key) return f.first;
  return nullptr;
}

QLineEdit* TPageSearcher::NumberField(QChar kind) const { return SearchField(kind, 0); }

// Gives the view for a kind, or null for the container and for a file that did not open, so one
// null test covers both cases.
TVAccess* TPageSearcher::Control(QChar kind) const {
  if (kind == QLatin1Char('A')) return FAdr.get();
  TArea* a = Area(kind);
  return a && a->Open ? a->Control.get() : nullptr;
}

int TPageSearcher::ContainerCount() const { return FContainer->Count(); }

bool TPageSearcher::KeyTabVisible(QChar kind) const {
  const int i = TabIndexOf(kind);
  return i >= 0 && FKeyTabs->isTabVisible(i);
}

bool TPageSearcher::FragTabVisible(QChar kind) const {
  const int i = FragIndexOf(kind);
  return i >= 0 && FFragBar->isTabVisible(i);
}

QString TPageSearcher::StatusText() const { return FStatus[2]->text(); }
QString TPageSearcher::FoundText() const { return FStatus[1]->text(); }

// DirectMode must go off because TakeRecord tests it before FPickMode; left on, a pick would go to
// OnTakeItem and the dialog would stay open. Passing false does not bring back the earlier values.
void TPageSearcher::SetPickMode(bool value) {
  FPickMode = value;
  if (value) {
    HideTabKZ = QLatin1Char('C');
    DirectMode = false;
  }
}

void TPageSearcher::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!FShown) FormShow();
}

// Both accept and reject end here, so this is the place to store the window state. The override
// cursor belongs to the whole application and would outlive the dialog if a search were still
// running.
void TPageSearcher::done(int r) {
  FFormPosition->SavePosition();
  TMemory& m = Memory();
  // A hidden pane has no width in the splitter, so its size is stored only while it is shown.
  if (FDetail->isVisible()) m.PanelWidth = FSplitter->sizes().value(1);
  FTreeTimer->stop();
  WaitCursor(false);
  QDialog::done(r);
}

// Runs once per dialog, guarded by FShown, so a later show keeps the modes and tabs the user has
// chosen.
void TPageSearcher::FormShow() {
  if (FShown) return;
  FShown = true;
  FFormPosition->RestorePosition();
  const TMemory& m = Memory();
  EANMode = m.EANMode;
  LeiNrInPosNr = m.LeiNrInPosNr;
  FDetails->setChecked(m.Details);
  FDetail->setVisible(m.Details);
  const int width = m.PanelWidth > 0 ? m.PanelWidth : 250;
  // With a window 700 wide and nothing remembered, the pane gets 250 and the search side 450. A
  // remembered width of 650 would leave 50, which is raised to 100 so that the search side does
  // not vanish.
  FSplitter->setSizes({std::max(100, this->width() - width), width});
  FDirect->setVisible(!HideDirect && !FPickMode);
  FTake->setVisible(!FPickMode);
  const bool address = AreaKZ == QLatin1Char('A');
  FMode->setVisible(!address);
  SetButtonCaptions();
  // Addresses have no key tab, so they go straight to the fragment search and FMode is hidden for
  // them. The remembered fragment mode counts only without AreaKZ; a caller that asks for one
  // catalogue area starts in the key search.
  if (address || (AreaKZ.isNull() && m.FragmentMode)) EnterFragMode();
  else EnterKeyMode();
}

// The button text shows the state that is active now, while the tooltip also says what a click
// would change it to. Call it after each change of a mode flag.
void TPageSearcher::SetButtonCaptions() {
  FDirect->setText(DirectMode ? QStringLiteral("Di&rekt") : QStringLiteral("Containe&r"));
  FDirect->setToolTip(DirectMode ? QStringLiteral("Direktübernahme aktiv! Klick = Containerübernahme aktivieren!")
                                 : QStringLiteral("Containerübernahme aktiv! Klick = Direktübernahme aktivieren!"));
  FDirect->setStatusTip(DirectMode ? QStringLiteral("Direkt aktiv!") : QStringLiteral("Container aktiv!"));
  FMode->setText(FFragmentMode ? QStringLiteral("&Fragment") : QStringLiteral("&Keysuche"));
  FMode->setToolTip(FFragmentMode ? QStringLiteral("Fragmentsuche aktiv! Klick = Keysuche aktivieren!")
                                  : QStringLiteral("Keysuche aktiv! Klick = Fragmentsuche aktivieren!"));
  FMode->setStatusTip(FFragmentMode ? QStringLiteral("Fragmentsuche aktiv!") : QStringLiteral("Keysuche aktiv!"));
  FEAN->setText(EANMode ? QStringLiteral("E&AN AN") : QStringLiteral("E&AN AUS"));
  FPosNr->setText(LeiNrInPosNr ? QStringLiteral("&Pos.-Nr. AN") : QStringLiteral("&Pos.-Nr. AUS"));
}

// Takes one of two routes. With AreaKZ set, just that area's list is loaded and shown, and the
// remembered tab is not used. Without it, the lists of all open areas are loaded, the tree and
// text files are opened and the remembered tab is selected.
void TPageSearcher::EnterKeyMode() {
  FFragmentMode = false;
  Memory().FragmentMode = false;
  SetButtonCaptions();
  FModeStack->setCurrentIndex(0);
  PlaceContainerTable(false);
  FEAN->setVisible(true);
  for (int i = 0; i < FKeyTabs->count(); ++i) {
    const QChar k = kTabKinds[size_t(i)];
    // Starts from whether the file is open; each test below can only take the tab away. With
    // AreaKZ 'M' and an open material file, only the 'M' tab is left.
    bool visible = k == QLatin1Char('C') || Area(k)->Open;
    if (!HideTabKZ.isNull() && k == HideTabKZ) visible = false;
    if (k == QLatin1Char('C') && FPickMode) visible = false;
    if (!AreaKZ.isNull() && k != AreaKZ) visible = false;
    FKeyTabs->setTabVisible(i, visible);
  }
  if (!AreaKZ.isNull()) {
    TArea* a = Area(AreaKZ);
    if (a && a->Open) {
      a->List->SetBTR_Access(a->Control.get());
      SearchPanels::SearchAndHighlight(a->List, QChar(0), QString(), 0);
    }
    // setCurrentIndex is silent when the tab is already current, so KeyTabChanged is called by
    // hand. Blocking the signal avoids a second run when the index does change.
    FKeyTabs->blockSignals(true);
    FKeyTabs->setCurrentIndex(std::max(0, TabIndexOf(AreaKZ)));
    FKeyTabs->blockSignals(false);
    KeyTabChanged(FKeyTabs->currentIndex());
    FPosNr->setVisible(false);
    return;
  }
  // A list that already has its view is skipped, so returning from the fragment search keeps its
  // rows and highlight.
  for (auto& a : FAreas)
    if (a->Open && !a->List->BTR_Access()) {
      a->List->SetBTR_Access(a->Control.get());
      SearchPanels::SearchAndHighlight(a->List, QChar(0), QString(), 0);
    }
  OpenTreeAndTexts();
  int tab = Memory().TabIndex;
  // The remembered tab may be hidden in this call, for instance the container tab in pick mode.
  // NextTab then picks another from the tabs that are visible.
  if (tab < 0 || tab >= FKeyTabs->count() || !FKeyTabs->isTabVisible(tab)) {
    std::array<bool, 6> visible{};
    for (int i = 0; i < 6; ++i) visible[size_t(i)] = FKeyTabs->isTabVisible(i);
    tab = NextTab(tab, 1, visible);
  }
  FKeyTabs->blockSignals(true);
  FKeyTabs->setCurrentIndex(tab);
  FKeyTabs->blockSignals(false);
  KeyTabChanged(tab);
}

// Adapts buttons, detail pane and focus to the tab. Calls in fragment mode are dropped, because
// there the same buttons are governed by FragTabChanged.
void TPageSearcher::KeyTabChanged(int index) {
  if (index < 0 || FFragmentMode) return;
  const QChar k = kTabKinds[size_t(index)];
  FPosNr->setVisible(FPickMode && k == QLatin1Char('S') && AreaKZ.isNull());
  FDetails->setVisible(k != QLatin1Char('C'));
  FDetail->setVisible(k != QLatin1Char('C') && FDetails->isChecked());
  // A dialog limited to one area must not overwrite the tab remembered for the general search.
  if (AreaKZ.isNull()) Memory().TabIndex = index;
  if (QLineEdit* f = NumberField(k)) f->setFocus();
  else if (k == QLatin1Char('C')) FTable->setFocus();
}

// Both modes use the same table widget, so it moves between the two container pages and keeps its
// model, selection and current row.
void TPageSearcher::PlaceContainerTable(bool fragment) {
  QWidget* page = fragment ? FFragContainerPage : FKeyContainerPage;
  if (FTable->parentWidget() != page) {
    FTable->setParent(page);
    page->layout()->addWidget(FTable);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    FTable->show();
  }
}

void TPageSearcher::EnterFragMode() {
  FFragmentMode = true;
  // Stored without AreaKZ only; otherwise an address search would make the next general dialog
  // open in fragment mode.
  if (AreaKZ.isNull()) Memory().FragmentMode = true;
  SetButtonCaptions();
  FModeStack->setCurrentIndex(1);
  PlaceContainerTable(true);
  FEAN->setVisible(false);
  FPosNr->setVisible(false);
  RefreshFragTabs();
}

QChar TPageSearcher::FragKind() const {
  const int i = FFragBar->currentIndex();
  return i >= 0 ? kFragKinds[size_t(i)] : QChar();
}

// Decides which fragment tabs can be used and moves to a visible one. It also runs when a fragment
// file has been built, which is how a newly built kind gets its tab. AreaKZ 'A' leaves the
// addresses alone, 'M' or 'S' just its own kind.
void TPageSearcher::RefreshFragTabs() {
  const bool address = AreaKZ == QLatin1Char('A');
  const bool single = AreaKZ == QLatin1Char('M') || AreaKZ == QLatin1Char('S');
  // A separate object asks for the files, because changing KZ on FFrag would turn the search of
  // the current tab to another kind.
  TFragSearch probe;
  for (int i = 0; i < int(kFragKinds.size()); ++i) {
    const QChar k = kFragKinds[size_t(i)];
    bool visible;
    if (address) visible = k == QLatin1Char('A');
    else if (k == QLatin1Char('A')) visible = false;
    else if (single) visible = k == AreaKZ;
    else visible = true;
    if (k == QLatin1Char('C') && (FPickMode || (!HideTabKZ.isNull() && HideTabKZ == k))) visible = false;
    if (visible && k != QLatin1Char('C')) {
      probe.KZ = k;
      visible = probe.FragFileExists() && Control(k);
    }
    FFragBar->setTabVisible(i, visible);
  }
  int current = FFragBar->currentIndex();
  if (current < 0 || !FFragBar->isTabVisible(current)) {
    std::array<bool, 7> v{};
    for (int i = 0; i < 7; ++i) v[size_t(i)] = FFragBar->isTabVisible(i);
    int next = -1;
    // Looks to the right from the current tab and wraps round: with tab 5 hidden and only tab 0
    // visible it tries 5, 6 and 0. If nothing is visible, next stays -1 and FragTabChanged shows
    // the container page and loads nothing.
    for (int s = 0; s < 7 && next < 0; ++s)
      if (v[size_t((std::max(current, 0) + s) % 7)]) next = (std::max(current, 0) + s) % 7;
    current = next;
  }
  FFragBar->blockSignals(true);
  if (current >= 0) FFragBar->setCurrentIndex(current);
  FFragBar->blockSignals(false);
  FragTabChanged(current);
}

// Points the one shared fragment search at the kind of the tab and loads its file. Old hits are
// cleared first, because ReadHit reads their positions through the view of the current tab.
void TPageSearcher::FragTabChanged(int index) {
  FHits->Clear();
  ClearDetail();
  const QChar k = index >= 0 ? kFragKinds[size_t(index)] : QChar();
  const bool container = k == QLatin1Char('C');
  FFragStack->setCurrentWidget(container || k.isNull() ? FFragContainerPage : FFragSearchPage);
  FDetails->setVisible(!container);
  FDetail->setVisible(!container && FDetails->isChecked());
  if (container || k.isNull()) return;
  TFragSearch* f = FFrag.get();
  // The callbacks are set before LoadFragFile, so whatever it reports can reach the status line
  // and the meter.
  f->OnRecAnz = [this](QObject*, int n) {
    FStatus[0]->setText(QStringLiteral("Dateieinträge: ") + QString::number(n));
    FStatus[1]->setText(QStringLiteral("gefunden: "));
  };
  // Ends the waiting state that StartFragSearch began: the tab bar is enabled again and the cursor
  // restored.
  f->OnRecFound = [this](QObject*, int n) {
    FStatus[1]->setText(QStringLiteral("gefunden: ") + QString::number(n));
    FFragBar->setEnabled(true);
    WaitCursor(false);
  };
  f->OnStatus = [this](QObject*, const QString& s) { FStatus[2]->setText(QStringLiteral("Status: ") + s); };
  f->OnRecProz = [this](QObject*, int p) { FMeter->setValue(p); };
  f->OnMakeEnd = [this](QObject*) { RefreshFragTabs(); };
  f->ResultList = FHits;
  f->KZ = k;
  f->Access = Control(k);
  // Cleared first, so that a kind without long texts does not keep the text view of the kind shown
  // before.
  f->LTAccess = nullptr;
  if (k == QLatin1Char('M') || k == QLatin1Char('S')) {
    OpenTreeAndTexts();
    f->LTAccess = FLtx.get();
  }
  f->LoadFragFile();
  FFragSuch->setFocus();
}

// The tab bar is locked because a tab change would turn FFrag to another kind in the middle of the
// search; OnRecFound unlocks it. All settings have to be in FFrag before StartSearch.
void TPageSearcher::StartFragSearch() {
  const QChar k = FragKind();
  if (k.isNull() || k == QLatin1Char('C')) return;
  FFragBar->setEnabled(false);
  WaitCursor(true);
  FHits->Clear();
  FFrag->SuchWort = FFragSuch->text().trimmed();
  FFrag->GrossKlein = FGrossKlein->isChecked();
  FFrag->Unscharf = false;
  FFrag->genau = 100;
  FFrag->ADRKZ = AdrKZ;
  FFrag->StartSearch();
}

// The kind to build may differ from the tab on show, so FFrag is turned to it for the build. When
// the build ends, RefreshFragTabs goes through FragTabChanged, which turns FFrag back to the
// current tab.
void TPageSearcher::MakeFragFile(QChar kind) {
  TVAccess* c = Control(kind);
  if (!c) return;
  if (kind == QLatin1Char('M') || kind == QLatin1Char('S')) OpenTreeAndTexts();
  FFrag->KZ = kind;
  FFrag->Access = c;
  FFrag->LTAccess = (kind == QLatin1Char('M') || kind == QLatin1Char('S')) ? FLtx.get() : nullptr;
  // Set here as well, because FragTabChanged returns before setting callbacks when no tab is
  // visible, and that is just when the first fragment file gets built.
  FFrag->OnMakeEnd = [this](QObject*) { RefreshFragTabs(); };
  FFrag->MakeFragFile();
}

// Reads the record behind a hit through the view of the current tab and shows it. It returns null
// for a row outside the list, such as -1, and for a record that can no longer be read; callers
// must not take anything then.
TVAccess* TPageSearcher::ReadHit(int row) {
  const QChar k = FragKind();
  TVAccess* c = Control(k);
  if (!c || row < 0 || row >= FHits->Count()) return nullptr;
  c->ClearBuffer();
  c->SetPosition(FHits->ItemPosition(row));
  if (c->GetDirect() != 0) {
    // Deleted since the fragment file was built: neither shown nor taken.
    ClearDetail();
    FStatus[2]->setText(QStringLiteral("Status: ") + kGone);
    return nullptr;
  }
  ShowRecord(k, c);
  return c;
}

void TPageSearcher::ShowHit(int row) { ReadHit(row); }

void TPageSearcher::TakeHit(int row) {
  TVAccess* c = ReadHit(row);
  if (!c) return;
  const QChar k = FragKind();
  // An address closes the dialog at once, whatever DirectMode says. PickedKZ comes from the
  // record's own KZ field here, not from the tab kind as in TakeRecord.
  if (k == QLatin1Char('A')) {
    const QString kz = c->FieldValue(QStringLiteral("KZ"));
    PickedKZ = kz.isEmpty() ? QChar() : kz.at(0);
    PickedPosition = c->Position();
    PickedNumber = c->FieldValue(QStringLiteral("Konto"));
    accept();
    return;
  }
  TakeRecord(k);
}

// Reads the highlighted record afresh, since TakeRecord works on whatever the view holds. If the
// record has gone since the list was filled, the pane is emptied and nothing is taken.
void TPageSearcher::TakeFromList(QChar kind) {
  TArea* a = Area(kind);
  if (!a || !a->Open) return;
  const int32_t pos = SearchPanels::HighlightedPosition(a->List);
  if (pos == 0) return;
  a->Control->SetPosition(pos);
  if (a->Control->GetDirect() != 0) {
    ClearDetail();
    return;
  }
  if (kind == QLatin1Char('M')) FTreeTimer->stop();
  TakeRecord(kind);
}

// Expects the view to stand on the record, because number and position come from its buffer.
// DirectMode is tested first, then FPickMode; with neither, the record goes into the container. A
// direct handover passes a quantity of 0, as only container entries have one.
void TPageSearcher::TakeRecord(QChar kind) {
  TVAccess* c = Control(kind);
  if (!c) return;
  const QString number = c->FieldValue(PageSearcherLogic::NumberField(kind));
  if (DirectMode) {
    TakeItem(kind, number, c->Position(), 0);
  } else if (FPickMode) {
    PickedKZ = kind;
    PickedPosition = c->Position();
    PickedNumber = number;
    accept();
  } else {
    AddToContainer(kind, c);
  }
}

// Looks the number up by exact match on index 0 and takes the record without a list selection. A
// number that is not found takes nothing.
void TPageSearcher::TakeScanned(QChar kind) {
  QLineEdit* field = NumberField(kind);
  TVAccess* c = Control(kind);
  if (!field || !c) return;
  const QString number = ScannedNumber(field->text());
  // Emptied before the lookup, so the field is ready for the next scan whether or not this one is
  // found.
  field->clear();
  c->ClearBuffer();
  c->SetIndexNumber(0);
  c->SetFieldValue(PageSearcherLogic::NumberField(kind), number);
  if (c->GetEqual() == 0) TakeRecord(kind);
}

// The limit is tested before anything is read, so a full container stays unchanged and the user
// gets the message.
void TPageSearcher::AddToContainer(QChar kind, TVAccess* control) {
  if (FContainer->Count() >= TPositionContainer::kMaxEntries) {
    Messages::ShowError(kFull);
    return;
  }
  FTable->setUpdatesEnabled(false);
  FContainer->Add(TContainerEntry::FromRecord(kind, control->Position(),
                                              [control](const QString& f) { return control->FieldValue(f); }));
  UpdateContainerCaptions();
  FTable->setUpdatesEnabled(true);
}

void TPageSearcher::DeleteContainerRow() {
  const int row = FTable->currentIndex().row();
  if (row < 0 || row >= FContainer->Count()) return;
  FContainer->Delete(row);
  UpdateContainerCaptions();
}

// The one place that calls OnTakeItem, for direct picks and container entries alike. TakenCount
// goes up before the call, with or without a handler.
void TPageSearcher::TakeItem(QChar kind, const QString& number, int position, double quantity) {
  ++TakenCount;
  if (OnTakeItem)
    OnTakeItem(this, kind, number, QString(), QString(), QString(), quantity, 0, 0, position, LeiNrInPosNr, false);
}

// Call this after each change to the number of entries or to FTransferring, since it also sets the
// state of the FTake button. Three entries give "Container (3)" and an enabled button, none gives
// "Container" and a disabled one.
void TPageSearcher::UpdateContainerCaptions() {
  const int n = FContainer->Count();
  const QString caption = n == 0 ? QStringLiteral("Container") : QStringLiteral("Container (%1)").arg(n);
  FKeyTabs->setTabText(TabIndexOf(QLatin1Char('C')), caption);
  FFragBar->setTabText(FragIndexOf(QLatin1Char('C')), caption);
  FTake->setEnabled(n > 0 && !FTransferring);
}

// Hands the container to OnTakeItem in row order. The handler is foreign code that may let events
// run, so FTransferring blocks a second start and the Alt shortcuts while the tabs and the close
// button are disabled.
void TPageSearcher::TButtonGetDataClick() {
  if (FContainer->Count() == 0 || FTransferring) return;
  FTransferring = true;
  FTake->setEnabled(false);
  FClose->setEnabled(false);
  FKeyTabs->setEnabled(false);
  FFragBar->setEnabled(false);
  WaitCursor(true);
  FTransferBar = new QProgressBar(this);
  FTransferBar->setRange(0, FContainer->Count());
  FButtonRow->addWidget(FTransferBar);
  int handed = 0;
  QString failure;
  const int count = FContainer->Count();
  // handed counts finished entries and is left as it is when one fails. With five entries and an
  // exception at the third, handed is 2, so two are removed and the failed one becomes the first
  // of the three that stay.
  for (; handed < count; ++handed) {
    const TContainerEntry e = FContainer->Entry(handed);
    // Entries without a record position are passed over but still counted, so they leave the
    // container with the entries before and after them.
    if (e.Position == 0) continue;
    FTransferBar->setValue(handed + 1);
    try {
      TakeItem(e.Kind, e.Number, e.Position, e.Quantity);
    } catch (const std::exception& ex) {
      failure = QString::fromUtf8(ex.what());
      break;
    } catch (...) {
      failure = QStringLiteral("Unbekannter Fehler bei der Übernahme");
      break;
    }
  }
  // What was handed over leaves the container; a failed entry and those after it stay.
  FContainer->RemoveFirst(handed);
  Restore();
  // Shown after Restore, so the message appears over a usable window and without the wait cursor.
  if (!failure.isEmpty()) Messages::ShowError(failure);
}

// Undoes the locks of TButtonGetDataClick. FTransferring has to be false before
// UpdateContainerCaptions, or the FTake button would stay disabled with entries left.
void TPageSearcher::Restore() {
  FTransferring = false;
  FKeyTabs->setEnabled(true);
  FFragBar->setEnabled(true);
  FClose->setEnabled(true);
  UpdateContainerCaptions();
  if (FTransferBar) {
    FButtonRow->removeWidget(FTransferBar);
    delete FTransferBar;
    FTransferBar = nullptr;
  }
  setEnabled(true);
  WaitCursor(false);
  // Disabling the tabs takes the focus from their fields. Running the tab handler again puts it
  // back; in fragment mode this also clears the hits and loads the fragment file anew.
  if (FFragmentMode) FragTabChanged(FFragBar->currentIndex());
  else KeyTabChanged(FKeyTabs->currentIndex());
}

void TPageSearcher::ClearDetail() { FDetail->clear(); }

// Qt stacks override cursors, so each set needs exactly one restore. The flag makes repeated calls
// harmless, for example when OnRecFound and done both switch the cursor off.
void TPageSearcher::WaitCursor(bool on) {
  if (on == FWaitCursor) return;
  FWaitCursor = on;
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

// Fills the detail pane from the record the view holds, then adds the long text for 'M' and 'S'.
// Long texts are found by kind and trimmed number, not by position.
void TPageSearcher::ShowRecord(QChar kind, TVAccess* control) {
  FDetail->clear();
  auto field = [control](const QString& f) { return control->FieldValue(f); };
  for (const auto& l : DetailLines(kind, field)) {
    FDetail->setTextColor(l.Red ? Qt::red : Qt::black);
    FDetail->append(l.Text);
  }
  // Later appends use the colour set last, so without this a red final line would turn the long
  // text red.
  FDetail->setTextColor(Qt::black);
  if (kind != QLatin1Char('M') && kind != QLatin1Char('S')) return;
  OpenTreeAndTexts();
  TLongTextStore store(FLtx.get(), FLxn.get());
  const TLongTextKey key = TLongTextKey::Owner(kind, field(PageSearcherLogic::NumberField(kind)).trimmed());
  QStringList text;
  QByteArray rich;
  if (store.LoadRich(key, rich)) {
    QTextDocument doc;
    if (richtext::RtfToDocument(rich, &doc)) text = doc.toPlainText().split(QLatin1Char('\n'));
  }
  // The plain lines are the fallback when there is no rich text or its conversion fails.
  if (text.isEmpty()) store.LoadLines(key, text);
  for (const QString& l : LongTextLines(text)) FDetail->append(l);
}

void TPageSearcher::FieldEntered(QChar kind, int key) {
  TArea* a = Area(kind);
  if (!a) return;
  if (key == 0) a->List->ListKind = kind;
  if (key == 99 && kind == QLatin1Char('S') && a->Open) a->Control->SetIndexNumber(0);
}

// Starts a list search at each edit of a field. An area whose file is not open ignores typing.
void TPageSearcher::FieldChanged(QChar kind, int key) {
  TArea* a = Area(kind);
  if (!a || !a->Open) return;
  // In EAN mode the number field collects a scanned code, so its characters start no search;
  // Return passes the whole code to TakeScanned. The other fields still search as usual.
  if (key == 0 && EANMode && (kind == QLatin1Char('M') || kind == QLatin1Char('S'))) return;
  QString text = SearchField(kind, key)->text();
  if (key == 99) {
    text = text.trimmed();
    if (kind == QLatin1Char('M')) {
      a->List->setEnabled(false);
      // Each edit starts the count again, so the timer's limit of 15 ticks runs from the latest
      // search and not from the first character.
      FTreeTicks = 0;
      FTreeTimer->start();
    }
  }
  SearchPanels::SearchAndHighlight(a->List, QChar(0), text, key);
}

// Returns true when the key is used up; with false it goes on to the line edit. The kind must be
// one of the catalogue areas, as the list is used without a null test, and eventFilter passes only
// those.
bool TPageSearcher::FieldKey(QChar kind, int key, int code) {
  TArea* a = Area(kind);
  switch (code) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (key == 0 && EANMode && (kind == QLatin1Char('M') || kind == QLatin1Char('S'))) TakeScanned(kind);
      else a->List->SetFocus();
      return true;
    case Qt::Key_Escape:
      reject();
      return true;
    case Qt::Key_Up:
      // Up goes from the number field to the tree field, and Down leads back. Areas without a tree
      // field, such as 'G', leave the key to the line edit.
      if (key == 0 && SearchField(kind, 99)) {
        SearchField(kind, 99)->setFocus();
        return true;
      }
      return false;
    case Qt::Key_Down:
      if (key == 99) {
        NumberField(kind)->setFocus();
        return true;
      }
      return false;
    default:
      return false;
  }
}

// The visibility of the button decides whether the switch is allowed, here and in the four
// switches below. Hiding a button therefore also turns off its function, and before the dialog is
// shown none of them does anything.
void TPageSearcher::SwitchSearchMode(bool fragment) {
  if (!FMode->isVisible()) return;
  if (fragment) EnterFragMode();
  else EnterKeyMode();
}

void TPageSearcher::SwitchDirect() {
  if (!FDirect->isVisible()) return;
  DirectMode = !DirectMode;
  SetButtonCaptions();
}

void TPageSearcher::SwitchEAN() {
  if (!FEAN->isVisible()) return;
  EANMode = !EANMode;
  Memory().EANMode = EANMode;
  SetButtonCaptions();
}

void TPageSearcher::SwitchPosNr() {
  if (!FPosNr->isVisible()) return;
  LeiNrInPosNr = !LeiNrInPosNr;
  Memory().LeiNrInPosNr = LeiNrInPosNr;
  SetButtonCaptions();
}

void TPageSearcher::SwitchDetails() {
  if (!FDetails->isVisible()) return;
  // Asks the pane and not the button: a click has already toggled the checkable button by now,
  // while Alt+D has not. Setting the check mark afterwards brings both routes to the same state.
  const bool on = FDetail->isHidden();
  FDetails->setChecked(on);
  // Must be read before the pane is hidden, as its width in the splitter is lost after that.
  if (!on) Memory().PanelWidth = FSplitter->sizes().value(1);
  FDetail->setVisible(on);
  Memory().Details = on;
}

// Carries out an Alt shortcut and returns whether it did something. During a transfer nothing
// happens, since a mode or tab change would upset the locked window.
bool TPageSearcher::AltKey(int key) {
  if (!isEnabled() || FTransferring) return false;
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    const int step = key == Qt::Key_Right ? 1 : -1;
    if (FFragmentMode) {
      std::array<bool, 7> v{};
      for (int i = 0; i < 7; ++i) v[size_t(i)] = FFragBar->isTabVisible(i);
      const int n = 7;
      int cur = FFragBar->currentIndex();
      for (int s = 1; s <= n; ++s) {
        // The remainder of a negative number is negative in C++, so 7 is added before the second
        // remainder: from tab 0 with step -1, -1 becomes 6. Hidden tabs are passed over, and the
        // last step comes back to the starting tab.
        const int t = ((cur + step * s) % n + n) % n;
        if (v[size_t(t)]) {
          FFragBar->setCurrentIndex(t);
          break;
        }
      }
    } else {
      std::array<bool, 6> v{};
      for (int i = 0; i < 6; ++i) v[size_t(i)] = FKeyTabs->isTabVisible(i);
      FKeyTabs->setCurrentIndex(NextTab(FKeyTabs->currentIndex(), step, v));
    }
    return true;
  }
  // A letter counts only while its button is visible. C works in fragment mode only, A and P in
  // key mode only, and D asks for the button that fits the mode.
  const bool wasVisible = [&] {
    switch (key) {
      case Qt::Key_F:
      case Qt::Key_K: return FMode->isVisible();
      case Qt::Key_R: return FDirect->isVisible();
      case Qt::Key_C: return FFragmentMode && FDirect->isVisible();
      case Qt::Key_D: return FFragmentMode ? FDirect->isVisible() : FDetails->isVisible();
      case Qt::Key_A: return !FFragmentMode && FEAN->isVisible();
      case Qt::Key_P: return !FFragmentMode && FPosNr->isVisible();
      default: return false;
    }
  }();
  if (!wasVisible) return false;
  switch (key) {
    case Qt::Key_F:
    case Qt::Key_K: SwitchSearchMode(!FFragmentMode); break;
    case Qt::Key_R:
    case Qt::Key_C: SwitchDirect(); break;
    case Qt::Key_D:
      if (FFragmentMode) SwitchDirect();
      else SwitchDetails();
      break;
    case Qt::Key_A: SwitchEAN(); break;
    case Qt::Key_P: SwitchPosNr(); break;
    default: return false;
  }
  return true;
}

// Deleting takes two presses: the first marks the row, the second on the same row removes it. A
// change of row in between clears the mark, and the next press only marks again.
void TPageSearcher::TableKey(int code) {
  const int row = FTable->currentIndex().row();
  if (code != Qt::Key_Delete || row < 0 || row >= FContainer->Count()) return;
  if (FContainer->MarkedRow() == row) {
    DeleteContainerRow();
  } else {
    FContainer->SetMarkedRow(row);
  }
}

// Receives events both as application filter and as filter of single widgets. Alt combinations
// inside this window are dealt with first, then plain keys by the widget that gets them; whatever
// is not used up goes on to the base class.
bool TPageSearcher::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type t = e->type();
  if ((t == QEvent::KeyPress || t == QEvent::ShortcutOverride) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() & Qt::AltModifier) {
      // Our shortcuts, not the buttons' mnemonics: a hidden toggle's letter must do nothing,
      // and in fragment mode Alt+D is the container/direct toggle.
      if (t == QEvent::ShortcutOverride) {
        // An accepted ShortcutOverride makes Qt send the key as an ordinary KeyPress instead of
        // firing a mnemonic. That KeyPress comes through here again and reaches AltKey.
        e->accept();
        return true;
      }
      AltKey(k->key());
      return true;
    }
  }
  if (t == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (watched == FTable) {
      if (k->key() == Qt::Key_Delete) {
        TableKey(k->key());
        return true;
      }
    } else if (watched == FFragSuch) {
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        StartFragSearch();
        return true;
      }
      if (k->key() == Qt::Key_Escape) {
        reject();
        return true;
      }
    } else if (watched == FHits) {
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        TakeHit(FHits->ItemIndex());
        return true;
      }
    } else {
      for (const auto& a : FAreas)
        for (const auto& f : a->Fields)
          if (watched == f.first) return FieldKey(a->Kind, f.second, k->key());
    }
  } else if (t == QEvent::FocusIn) {
    // Only observed, not used up, so the field still gets its focus in the normal way.
    for (const auto& a : FAreas)
      for (const auto& f : a->Fields)
        if (watched == f.first) FieldEntered(a->Kind, f.second);
  } else if (t == QEvent::MouseButtonDblClick) {
    const QChar s = QLatin1Char('S');
    if ((watched == SearchField(s, 1) || watched == SearchField(s, 99)) && MoveOutsideWindow) MoveOutsideWindow();
  }
  return QDialog::eventFilter(watched, e);
}
