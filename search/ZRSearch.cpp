/*
 * Finds a project by key, by fragments of its head or by fragments of its positions, and returns
 * it or, in the copy and print modes, shows its elements as a tree for marking. DoShow() sets up
 * the mode and the views; the searches meet in OpenProject(), which either closes the window or
 * goes on to LoadTree(). The worker then delivers nodes to AddNodes() and ends in TreeFinished(),
 * and FBusy blocks closing in between. FItems and FMarks share one node index, so they are cleared
 * and filled together. Markiert is the result, kept in step with FMarks.
 */
#include "ZRSearch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "BTRVGridModel.h"
#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "FragSearchDM.h"
#include "GermanFormat.h"
#include "IniFile.h"
#include "Messages.h"
#include "ProjectTreeWorker.h"
#include "SearchPanels.h"
#include "TVAccess.h"

namespace {

enum { kViewKey, kViewProjFrag, kViewPosFrag, kViewTree };
// The order is that of the header labels and of the items RunPositionSearch() puts in a row; a new
// column has to be added in all three places.
enum { kColKommNr, kColPosNr, kColSelbst, kColBez1, kColBez2, kColPreis };
// Under this role a tree item keeps its node index, the link from a clicked item back to FItems
// and FMarks.
constexpr int kNodeRole = Qt::UserRole + 1;

// The picture of a node kind, unmarked or marked: a small square with the kind's letter. Each
// of the twelve is painted once and shared by every item that shows it.
const QIcon& ZrsNodeIcon(ProjectSearch::TNodeKind kind, bool marked) {
  static QIcon cache[12];
  // Two slots per kind: kind 3 marked uses 3 * 2 + 1 = 7, and kind 5 marked uses the last one, 11.
  // A further kind needs two more slots, a letter and a colour.
  QIcon& icon = cache[int(kind) * 2 + (marked ? 1 : 0)];
  if (!icon.isNull()) return icon;
  static const char* const letters = "PLTPXN";
  static const QColor colors[] = {QColor(90, 90, 90), QColor(0, 90, 170), QColor(0, 130, 60),
                                  QColor(150, 100, 0), QColor(110, 60, 150), QColor(190, 40, 40)};
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(colors[int(kind)]);
  p.setBrush(marked ? colors[int(kind)] : QColor(Qt::white));
  p.drawRect(1, 1, 13, 13);
  p.setPen(marked ? QColor(Qt::white) : colors[int(kind)]);
  QFont f = p.font();
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString(QLatin1Char(letters[int(kind)])));
  // The painter is ended before the pixmap goes into the icon, because a pixmap should not be
  // copied while it is being painted on.
  p.end();
  icon = QIcon(pm);
  return icon;
}

QString ZrsField(const TVAccess* view, const QString& name) {
  // A null view and an unknown field name both end as -1 and give empty text, so callers can read
  // a field of a view that failed to open.
  const int i = view ? view->FieldNumber(name) : -1;
  return i < 0 ? QString() : view->FieldText(i);
}

}  // namespace

TSearchFkt::TSearchFkt(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("SearchFkt"));
  setWindowTitle(QStringLiteral("Projekte suchen..."));
  BuildWindow();
  // The head view lives as long as the window. CloseViews() leaves it alone, so the head can still
  // be read after done() has closed the other views.
  FHead = std::make_unique<TVAccess>();
  if (FormControll) FormControll->OpenTable(17, FHead.get());
  FPlacement = SearchPanels::Placement(this, QStringLiteral("SearchFkt"));
  FragSearch = new TFragSearch(this);
  Worker = new TProjectTreeWorker(this);
  connect(Worker, &TProjectTreeWorker::NodesReady, this, &TSearchFkt::AddNodes);
  connect(Worker, &TProjectTreeWorker::Finished, this, &TSearchFkt::TreeFinished);
}

TSearchFkt::~TSearchFkt() {
  // Deleted by hand so that it goes before the views and the members. Left to the parent's
  // clean-up of its children, it would outlive them and could still signal into a half-destroyed
  // window.
  delete Worker;
  Worker = nullptr;
  CloseViews();
}

void TSearchFkt::BuildWindow() {
  setMinimumSize(665, 203);
  resize(760, 480);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);

  auto* bar = new QHBoxLayout;
  auto button = [&](const QString& text, const QString& hint) {
    auto* b = new QPushButton(text, this);
    // An auto-default button would answer Return, which in this window belongs to the search
    // fields, the lists and the tree.
    b->setAutoDefault(false);
    // A hint reads "tip|status text". "|Dokument nicht öffen" gives an empty tip and a status
    // text; a hint without a bar serves as both.
    b->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    b->setStatusTip(hint.section(QLatin1Char('|'), -1));
    bar->addWidget(b);
    return b;
  };
  BtnKey = button(QStringLiteral("&Keysuche"), QString());
  BtnProjFrag = button(QStringLiteral("&Proj.-Fragmentsuche"), QString());
  BtnPosFrag = button(QStringLiteral("P&os-Fragmentsuche"), QString());
  for (QPushButton* b : {BtnKey, BtnProjFrag, BtnPosFrag}) b->setCheckable(true);
  auto* group = new QButtonGroup(this);
  // Checking one of the three releases the other two, so SetView() only has to check the right one
  // when the view is changed by code.
  group->setExclusive(true);
  group->addButton(BtnKey);
  group->addButton(BtnProjFrag);
  group->addButton(BtnPosFrag);
  BtnKey->setChecked(true);
  BtnMakeFrag = button(QStringLiteral("&Fragmentdatei aktualisieren"), QStringLiteral("Erstellt die Projekt-Fragmentdatei neu!"));
  BtnBack = button(QStringLiteral("< Projektauswahl"), QStringLiteral("zurück zur Projektauswahl"));
  bar->addStretch();
  BtnUebernahme = button(QStringLiteral("Übernahme"), QString());
  BtnKopieren = button(QStringLiteral("&Kopieren"), QString());
  BtnBeenden = button(QStringLiteral("Be&enden"), QStringLiteral("|Dokument nicht öffen"));
  main->addLayout(bar);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  KeyPanel = SearchPanels::YellowPanel(this);
  // Each caption stands above its field: side by side the three fields and their captions are
  // wider than the panel at the window's usual widths, and the captions ran into the fields.
  auto* keys = new QGridLayout(KeyPanel);
  keys->setContentsMargins(4, 4, 4, 4);
  keys->setVerticalSpacing(1);
  EditKommNr = new QLineEdit(KeyPanel);
  EditKommNr->setMaxLength(10);
  EditKommNr->setFixedWidth(90);
  EditKundenKey = new QLineEdit(KeyPanel);
  EditKundenKey->setMaxLength(30);
  EditKundenKey->setFixedWidth(150);
  EditBaustelle = new QLineEdit(KeyPanel);
  EditBaustelle->setMaxLength(30);
  EditBaustelle->setMinimumWidth(120);
  keys->addWidget(new QLabel(QStringLiteral("Projekt-Nr"), KeyPanel), 0, 0);
  keys->addWidget(EditKommNr, 1, 0);
  keys->addWidget(new QLabel(QStringLiteral("Suchbegriff"), KeyPanel), 0, 1);
  keys->addWidget(EditKundenKey, 1, 1);
  keys->addWidget(new QLabel(QStringLiteral("Baustelle"), KeyPanel), 0, 2);
  keys->addWidget(EditBaustelle, 1, 2);
  keys->setColumnStretch(2, 1);  // the site field takes the width the window gains
  left->addWidget(KeyPanel);
  CheckSort = new QCheckBox(QStringLiteral("Sortierung absteigend"), this);
  left->addWidget(CheckSort);

  FragPanel = SearchPanels::YellowPanel(this);
  auto* frag = new QHBoxLayout(FragPanel);
  frag->setContentsMargins(4, 4, 4, 4);
  SearchLabel = new QLabel(FragPanel);
  SearchEdit = new QLineEdit(FragPanel);
  SearchEdit->setMinimumWidth(220);
  SearchEdit->setToolTip(QStringLiteral("Fragmente durch Leerzeichen getrennt eingeben!"));
  SearchEdit->setStatusTip(QStringLiteral("Suchen = RETURN; Auswahlliste = TAB; ESC = Suche abbrechen!"));
  // Checked means that case is ignored; RunPositionSearch() passes the state on as the upper flag.
  CheckCase = new QCheckBox(QStringLiteral("keine Unterscheidung Groß- / Kleinschrift"), FragPanel);
  CheckCase->setChecked(true);
  frag->addWidget(SearchLabel);
  frag->addWidget(SearchEdit, 1);
  frag->addWidget(CheckCase);
  left->addWidget(FragPanel);

  List = new TBTR_ListBox(this);
  left->addWidget(List, 1);
  FragList = new TFragResultList(this);
  left->addWidget(FragList, 1);
  PosModel = new QStandardItemModel(0, 6, this);
  PosModel->setHorizontalHeaderLabels({QStringLiteral("KommNr"), QStringLiteral("PosNr"), QStringLiteral("selbst"),
                                       QStringLiteral("Bez1"), QStringLiteral("Bez2"), QStringLiteral("Preis")});
  PosGrid = new QTableView(this);
  PosGrid->setObjectName(QStringLiteral("GridPosFrag"));
  PosGrid->setModel(PosModel);
  PosGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  PosGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  PosGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PosGrid->verticalHeader()->hide();
  left->addWidget(PosGrid, 1);

  WaitText = new QLabel(QStringLiteral("Bitte warten Sie, die Daten werden ermittelt..."), this);
  left->addWidget(WaitText);
  Tree = new QTreeWidget(this);
  Tree->setHeaderHidden(true);
  Tree->setContextMenuPolicy(Qt::CustomContextMenu);
  left->addWidget(Tree, 3);

  CopyOptions = new QWidget(this);
  auto* opt = new QGridLayout(CopyOptions);
  opt->setContentsMargins(0, 0, 0, 0);
  opt->addWidget(new QLabel(QStringLiteral("Achtung! Endpreismultiplikatoren werden nicht kopiert"), CopyOptions), 0, 0);
  const QString faktoren[] = {QStringLiteral("Faktoren des Zielprojektes verwenden"),
                              QStringLiteral("Faktoren des Quellprojektes verwenden"),
                              QStringLiteral("Einzelpreis übernehmen / Faktoren zurückrechnen ")};
  auto* radios = new QButtonGroup(CopyOptions);
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(faktoren[i], CopyOptions);
    radios->addButton(r, i);
    opt->addWidget(r, i + 1, 0);
    // The place in this vector is the option's value: button 1 stores KopiePosFakt = 1, and
    // OpenProject() uses the stored number to find the button again.
    FaktorRadios.push_back(r);
    connect(r, &QRadioButton::clicked, this, [this, i] {
      FOptions.KopiePosFakt = i;
      FOptions.MakeCurrent();
    });
  }
  CheckStdLohn = new QCheckBox(QStringLiteral("Stundenlohn des Zielprojektes verwenden"), CopyOptions);
  CheckAufmass = new QCheckBox(QStringLiteral("Aufmaßdaten übernehmen"), CopyOptions);
  CheckFestpreis = new QCheckBox(QStringLiteral("Neuen Festpreis übernehmen"), CopyOptions);
  opt->addWidget(CheckStdLohn, 1, 1);
  opt->addWidget(CheckAufmass, 2, 1);
  opt->addWidget(CheckFestpreis, 3, 1);
  // clicked comes from the user only. With toggled, the first setChecked() in OpenProject() would
  // run this handler and copy the old states of the other two boxes over the options just loaded.
  for (QCheckBox* c : {CheckStdLohn, CheckAufmass, CheckFestpreis})
    connect(c, &QCheckBox::clicked, this, [this] {
      FOptions.StdLohnAusZielProjekt = CheckStdLohn->isChecked();
      FOptions.KopieMitAufmass = CheckAufmass->isChecked();
      FOptions.KopieNewFestpreis = CheckFestpreis->isChecked();
      FOptions.MakeCurrent();
    });
  BomBox = new QTextEdit(this);
  BomBox->setReadOnly(true);
  BomBox->setPlaceholderText(QStringLiteral("Stückliste"));
  BomBox->setMaximumHeight(90);
  HintLine = new QLabel(this);
  body->addLayout(left, 3);

  Info = new QTextEdit(this);
  Info->setReadOnly(true);
  Info->setFixedWidth(230);
  body->addWidget(Info);
  main->addLayout(body, 1);
  // The copy options and the bill of material take the whole width at the bottom.
  main->addWidget(CopyOptions);
  main->addWidget(BomBox);
  main->addWidget(HintLine);

  auto* status = new QHBoxLayout;
  StatusCount = new QLabel(this);
  StatusFound = new QLabel(this);
  StatusText = new QLabel(this);
  Meter = new QProgressBar(this);
  Meter->setRange(0, 100);
  Meter->setMaximumWidth(160);
  status->addWidget(StatusCount);
  status->addWidget(StatusFound);
  status->addWidget(StatusText, 1);
  status->addWidget(Meter);
  main->addLayout(status);

  TreeMenu = new QMenu(this);

  // ---- wiring ----
  connect(BtnBeenden, &QPushButton::clicked, this, &TSearchFkt::Beenden);
  connect(BtnUebernahme, &QPushButton::clicked, this, &TSearchFkt::Uebernahme);
  connect(BtnKopieren, &QPushButton::clicked, this, &TSearchFkt::Kopieren);
  connect(BtnBack, &QPushButton::clicked, this, &TSearchFkt::BackToProjects);
  connect(BtnKey, &QPushButton::clicked, this, [this] { SetView(kViewKey); });
  connect(BtnProjFrag, &QPushButton::clicked, this, [this] { SetView(kViewProjFrag); });
  connect(BtnPosFrag, &QPushButton::clicked, this, [this] { SetView(kViewPosFrag); });
  connect(BtnMakeFrag, &QPushButton::clicked, this, [this] {
    // Stays off until the OnMakeEnd callback set in DoShow() turns it on again, so a second build
    // cannot be started from here during the first.
    BtnMakeFrag->setEnabled(false);
    FragSearch->MakeFragFile();
  });
  // The numbers 6, 5 and 7 are the search keys for project number, search term and site.
  // FActiveKey and FSearchText use the same numbers.
  connect(EditKommNr, &QLineEdit::textEdited, this, [this](const QString& t) { FieldChanged(6, t); });
  connect(EditKundenKey, &QLineEdit::textEdited, this, [this](const QString& t) { FieldChanged(5, t); });
  connect(EditBaustelle, &QLineEdit::textEdited, this, [this](const QString& t) { FieldChanged(7, t); });
  for (QLineEdit* e : {EditKommNr, EditKundenKey, EditBaustelle, SearchEdit}) e->installEventFilter(this);
  connect(CheckSort, &QCheckBox::clicked, this, [this](bool on) {
    // The direction is set before the reset, so that the list starts again in the new order.
    List->Direction = on ? QLatin1Char('-') : QLatin1Char('+');
    List->ResetSearch();
  });
  connect(List, &TBTR_ListBox::OnClick, this, [this] {
    // With no highlighted line the position is 0, which ReadHead() refuses, so the information
    // panel is left as it is.
    if (ReadHead(SearchPanels::HighlightedPosition(List))) ShowInfo();
    BtnUebernahme->setEnabled(true);
  });
  connect(List, &TBTR_ListBox::OnDblClick, this, [this] {
    if (const int32_t p = SearchPanels::HighlightedPosition(List)) OpenProject(p);
  });
  connect(List, &TBTR_ListBox::OnKeyDown, this, [this](int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape) EditKommNr->setFocus();
  });
  connect(FragList, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (ReadHead(FragList->ItemPosition(index.row()))) {
      FKommNr = HeadField("KEY");
      ShowInfo();
    }
    BtnUebernahme->setEnabled(true);
  });
  connect(FragList, &QListView::activated, this, [this](const QModelIndex& index) {
    if (const int p = FragList->ItemPosition(index.row())) OpenProject(p);
  });
  FragList->installEventFilter(this);
  connect(PosGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // The details follow the current row, but not while a search fills the table:
            // ShowPosRow() moves FPos, and the running search would then continue from the wrong
            // record. The focus test keeps row changes quiet while the user is still in the search
            // field.
            if (!SearchEdit->hasFocus() && !FSearching && current.isValid()) ShowPosRow(current.row());
          });
  connect(PosGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { TakePosRow(index.row()); });
  // Mouse presses arrive at the viewport and key presses at the tree itself, so the filter has to
  // sit on both.
  Tree->viewport()->installEventFilter(this);
  Tree->installEventFilter(this);
  connect(Tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (FTreeReady) TreeMenu->exec(Tree->viewport()->mapToGlobal(at));
  });

  auto item = [&](const QString& text, auto fn) {
    QAction* a = TreeMenu->addAction(text);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  item(QStringLiteral("Baumansicht öffnen"), [this] { Tree->expandAll(); });
  item(QStringLiteral("Baumansicht schließen"), [this] { Tree->collapseAll(); });
  QAction* bomKalk = item(QStringLiteral("Stückliste + Kalk übernehmen"), [this] { BomHandOver(QStringLiteral("p;")); });
  // The object name is how DoShow() finds the entry again to show or hide it by mode. An entry
  // without a name is not reached by those loops.
  bomKalk->setObjectName(QStringLiteral("StlKalk"));
  bomKalk->setStatusTip(QStringLiteral("Übernimmt die Stückliste und Kalkulation in die aktuelle Position"));
  item(QStringLiteral("Stückliste + Kalk + neuen Std.-Lohn übernehmen"), [this] { BomHandOver(QStringLiteral("s;")); });
  QAction* sep = TreeMenu->addSeparator();
  sep->setObjectName(QStringLiteral("SelSep"));
  item(QStringLiteral("Alle auswählen"), [this] { SetAll(true); })->setObjectName(QStringLiteral("SelAll"));
  item(QStringLiteral("Auswahl umkehren"), [this] {
    // Starts at 1, so the first node delivered by the worker is not toggled itself.
    for (int i = 1; i < FMarks.Count(); ++i) FMarks.MarkNode(i, ProjectSearch::mmToggle);
    Markiert = FMarks.Markiert;
    RefreshAllItems();
    UpdateKopieren();
  })->setObjectName(QStringLiteral("SelInvert"));
  item(QStringLiteral("Alle abwählen"), [this] { SetAll(false); })->setObjectName(QStringLiteral("SelNone"));
}

// ---- views ----

bool TSearchFkt::OpenView(int fileNumber, std::unique_ptr<TVAccess>& view) {
  // The assignment drops an earlier view first. On failure the pointer is left null, so the rest
  // of the code can test the pointer alone to know whether the table is usable.
  view = std::make_unique<TVAccess>();
  if (!FormControll || !FormControll->OpenTable(fileNumber, view.get()) || !view->IsOpen()) {
    view.reset();
    return false;
  }
  return true;
}

// Runs in done() and again in the destructor; resetting a pointer that is already empty changes
// nothing.
void TSearchFkt::CloseViews() {
  FPos.reset();
  FLot.reset();
  FTitle.reset();
  FLines.reset();
  FRich.reset();
  FBom.reset();
}

QString TSearchFkt::HeadField(const char* name) const { return ZrsField(FHead.get(), QString::fromLatin1(name)); }

bool TSearchFkt::ReadHead(int32_t position) {
  // Position 0 stands for no record and is refused before the control is moved, so the head keeps
  // its place. A status of 0 is the only success.
  if (!FHead || position <= 0) return false;
  FHead->SetPosition(position);
  return FHead->GetDirect() == 0;
}

// ---- show ----

void TSearchFkt::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. They must not run the set-up again, which would clear the marks and reopen the
  // views.
  if (!e->spontaneous()) DoShow();
}

void TSearchFkt::DoShow() {
  // Arms the one-time work in done() again for this showing.
  FClosing = false;
  FPlacement->RestorePosition();
  // The setting is read only if the file exists, and done() writes it under the same condition.
  if (QFile::exists(ProjectSearch::OrvilanIni()))
    CheckSort->setChecked(TIniFile(ProjectSearch::OrvilanIni()).ReadBool(QStringLiteral("FKT_Sort"), QStringLiteral("Sort"), false));
  TBTRVGridLayout::Load(PosGrid, ProjectSearch::KZSearchIni(), QStringLiteral("GridPosFrag"));

  Markiert.clear();
  // Both copies of the marks are emptied; one left over would come back through the copying in
  // MarkClick() and SetAll().
  FMarks.Markiert.clear();
  FMarks.MarkedLots = 0;
  // The order decides: print selection comes first, and a bill-of-material copy is tested before
  // the position copy because it sets PositionsKopie too. A plain search also ends at the last
  // value but shows no tree.
  FMarks.Mode = !Auswahl.isNull() ? ProjectSearch::smPrintSelection : StuecklistenKopie ? ProjectSearch::smBomCopy : ProjectSearch::smPositionCopy;
  BtnKopieren->hide();
  BtnBack->hide();
  CopyOptions->hide();
  BomBox->hide();
  Tree->hide();
  WaitText->hide();
  // The positions are opened in every mode because the position search reads them; the views below
  // serve the tree and the bill of material only.
  OpenView(20, FPos);
  if (CopyMode()) {
    OpenView(18, FLot);
    OpenView(19, FTitle);
    OpenView(24, FRich);
    OpenView(23, FLines);
    if (StuecklistenKopie) OpenView(22, FBom);
    // TreeSource() takes its settings from the views opened just above, so this call has to follow
    // them.
    Worker->Open(TreeSource());
    Tree->clear();
    FItems.clear();
    FMarks.ClearNodes();
    BtnUebernahme->hide();
  }
  if (Auswahl == QLatin1Char('P')) setWindowTitle(QStringLiteral("Selektion für Positionsauswahl"));
  else if (StuecklistenKopie) setWindowTitle(QStringLiteral("Projekt/Stücklistenkopie"));
  else if (PositionsKopie) setWindowTitle(QStringLiteral("Projekt/Positionskopie"));
  FragList->SetTabStops({49, 138, 252, 350});

  FListKind = WartungsModus ? QLatin1Char('w') : QLatin1Char('A');
  FKindFilter = WartungsModus ? QLatin1Char('w') : QChar();
  BtnProjFrag->setVisible(true);
  FragSearch->KZ = WartungsModus ? QLatin1Char('W') : QLatin1Char('P');
  FragSearch->Access = FHead.get();
  FragSearch->LTAccess = nullptr;
  FragSearch->mitLT = false;
  FragSearch->ResultList = FragList;
  FragSearch->OnRecAnz = [this](QObject*, int n) {
    StatusCount->setText(QStringLiteral("Dateieinträge: ") + QString::number(n));
    StatusFound->clear();
  };
  FragSearch->OnRecFound = [this](QObject*, int n) {
    StatusFound->setText(QStringLiteral("gefunden: ") + QString::number(n));
    QApplication::restoreOverrideCursor();
  };
  FragSearch->OnRecProz = [this](QObject*, int p) { Meter->setValue(p); };
  FragSearch->OnStatus = [this](QObject*, const QString& t) { StatusText->setText(QStringLiteral("Status: ") + t); };
  FragSearch->OnMakeEnd = [this](QObject*) { BtnMakeFrag->setEnabled(true); };

  FKommNr.clear();
  List->Direction = CheckSort->isChecked() ? QLatin1Char('-') : QLatin1Char('+');
  HintLine->hide();
  if (StuecklistenKopie) HintLine->setText(QStringLiteral("Shift+Links oder Enter = Stücklistenübernahme"));
  SetView(kViewKey);
  // The list needs its view before EnterField(6), at the end of this method, starts the first
  // search on it.
  List->SetBTR_Access(FHead.get());

  if (Auswahl == QLatin1Char('P')) {
    BtnKopieren->setText(QStringLiteral("Über&nahme"));
    BtnKopieren->setToolTip(QStringLiteral("Lose, Titel, Positionen für den Druck übernehmen"));
    BtnKopieren->setStatusTip(QStringLiteral("gekennzeichnete Lose, Titel, Positionen für den Druck übernehmen"));
    for (const char* n : {"StlKalk"})
      if (QAction* a = TreeMenu->findChild<QAction*>(QString::fromLatin1(n))) a->setVisible(false);
    // The print selection has its project already, so the tree is opened at once and the search
    // fields are not prepared.
    OpenProject(StartFKTPos);
    return;
  }
  if (PositionsKopie) {
    for (const char* n : {"SelSep", "SelAll", "SelInvert", "SelNone"})
      if (QAction* a = TreeMenu->findChild<QAction*>(QString::fromLatin1(n))) a->setVisible(false);
    if (QAction* a = TreeMenu->findChild<QAction*>(QStringLiteral("StlKalk"))) a->setVisible(true);
    // The project last copied from is proposed first; only if that is blank does the project last
    // taken by a plain search stand in.
    EditKommNr->setText(!BTRVI::LetzteKopieKommNr.trimmed().isEmpty() ? BTRVI::LetzteKopieKommNr.trimmed()
                                                                        : BTRVI::LetzteKommNr);
    BtnKopieren->setText(QStringLiteral("&Kopieren"));
    BtnKopieren->setToolTip(QStringLiteral("Lose, Titel, Positionen kopieren"));
    BtnKopieren->setStatusTip(QStringLiteral("Gekennzeichnete Lose, Titel, Positionen kopieren"));
  } else {
    for (const char* n : {"StlKalk", "SelSep", "SelAll", "SelInvert", "SelNone"})
      if (QAction* a = TreeMenu->findChild<QAction*>(QString::fromLatin1(n))) a->setVisible(false);
    EditKommNr->setText(BTRVI::LetzteKommNr);
  }
  EditKommNr->selectAll();
  BtnUebernahme->setEnabled(false);
  // Positions the list on the number just put into the field. The focus event that follows may run
  // this again, with the same text and the same result; the direct call also works while the
  // window is not yet active.
  EnterField(6);
  EditKommNr->setFocus();
}

// ---- key search ----

void TSearchFkt::SetList(int key, const QString& start) {
  List->ListKind = FListKind;
  SearchPanels::SearchAndHighlight(List, FKindFilter, start, key);
}

void TSearchFkt::EnterField(int key) {
  // Remembered for OpenProject() and BackToProjects(), which keep and restore the text of the
  // field last used.
  FActiveKey = key;
  if (key == 6) {
    // The number field keeps its text, so returning to it finds the same project again; the other
    // two are emptied and start their list from the beginning.
    SetList(6, EditKommNr->text().trimmed());
  } else {
    (key == 5 ? EditKundenKey : EditBaustelle)->clear();
    SetList(key, QString());
  }
}

void TSearchFkt::FieldChanged(int key, const QString& text) {
  FActiveKey = key;
  // Kept as typed, while the search below uses the trimmed text. OpenProject() later replaces the
  // entry with the chosen project's own value.
  FSearchText[key] = text;
  SetList(key, text.trimmed());
}

void TSearchFkt::SetView(int view) {
  FView = view;
  Info->clear();
  StatusFound->clear();
  BtnMakeFrag->hide();
  // A new view starts without a choice; the button comes back when a line or row is picked.
  BtnUebernahme->setEnabled(false);
  const bool tree = view == kViewTree;
  KeyPanel->setVisible(view == kViewKey);
  List->setVisible(view == kViewKey);
  CheckSort->setVisible(view == kViewKey);
  FragPanel->setVisible(view == kViewProjFrag || view == kViewPosFrag);
  FragList->setVisible(view == kViewProjFrag);
  PosGrid->setVisible(view == kViewPosFrag);
  Tree->setVisible(tree);
  if (view == kViewKey) BtnKey->setChecked(true);
  if (view == kViewProjFrag) {
    BtnProjFrag->setChecked(true);
    if (!FragSearch->FragFileExists())
      Messages::ShowInformation(QStringLiteral("Fragmentdatei für Projekte nicht angelegt! Bitte erstellen..."));
    SearchLabel->setText(QStringLiteral("Projekt - Fragmentsuche"));
    BtnMakeFrag->show();
    Meter->setValue(0);
    FragSearch->LoadFragFile();
    SearchEdit->setFocus();
  } else if (view == kViewPosFrag) {
    BtnPosFrag->setChecked(true);
    SearchLabel->setText(QStringLiteral("Positions - Fragmentsuche"));
    Meter->setValue(0);
    // If the position file could not be opened, the count is shown as 0.
    StatusCount->setText(QStringLiteral("Dateieinträge: ") + QString::number(FPos ? FPos->RecordCount() : 0));
    SearchEdit->setFocus();
  }
}

bool TSearchFkt::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn) {
    // Focus gained by mouse, keyboard or code passes here and restarts the list on the field's
    // key. The event is not consumed, since the edit needs it as well.
    if (watched == EditKommNr) EnterField(6);
    else if (watched == EditKundenKey) EnterField(5);
    else if (watched == EditBaustelle) EnterField(7);
  }
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool ret = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (watched == EditKommNr || watched == EditKundenKey || watched == EditBaustelle) {
      if (ret) {
        List->SetFocus();
        return true;
      }
      if (k->key() == Qt::Key_Escape && watched == EditKommNr) {
        Beenden();
        return true;
      }
    } else if (watched == SearchEdit) {
      // Tab goes to the result list of the current view instead of the next widget in the tab
      // order. The cast gives both branches of the conditional expression one type.
      if (k->key() == Qt::Key_Tab) {
        (FView == kViewPosFrag ? static_cast<QWidget*>(PosGrid) : FragList)->setFocus();
        return true;
      }
      if (ret) {
        if (FView == kViewPosFrag) {
          RunPositionSearch();
        } else {
          FragSearch->SuchWort = SearchEdit->text().trimmed();
          FragSearch->GrossKlein = CheckCase->isChecked();
          FragSearch->Unscharf = false;
          FragSearch->genau = 100;
          FragSearch->StartSearch();
        }
        return true;
      }
      if (k->key() == Qt::Key_Escape) {
        // During a position search the key arrives through processEvents() inside the loop, and
        // the search stops as soon as it gets control back. In the position view the window stays
        // open; in the project view it is left.
        FCancel = true;
        if (FView != kViewPosFrag) Beenden();
        return true;
      }
    } else if (watched == FragList && k->key() == Qt::Key_Escape) {
      SearchEdit->setFocus();
      return true;
    } else if (watched == Tree) {
      if (ret) {
        // With no current item the pointer is null, which MarkClick() ignores.
        MarkClick(Tree->currentItem());
        return true;
      }
      if (k->key() == Qt::Key_N && (k->modifiers() & Qt::ShiftModifier)) {
        // Shift+N accepts the print selection as it is marked; in the other modes it opens the
        // same project again, which builds its tree afresh.
        if (Auswahl == QLatin1Char('P')) done(QDialog::Accepted);
        else if (FKTPos) OpenProject(FKTPos);
        return true;
      }
    }
  }
  if (watched == Tree->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(e);
    // Emptied on each press, so the lines of one position do not stay visible beside another
    // element.
    BomBox->clear();
    QTreeWidgetItem* at = Tree->itemAt(m->position().toPoint());
    // The tree would change its current item only after this filter, and on Shift+click not at all
    // because that event is consumed. A press beside the items leaves the current one, and the
    // steps below then work on it.
    if (at) Tree->setCurrentItem(at);
    QTreeWidgetItem* selected = Tree->currentItem();
    Tree->setToolTip(selected ? selected->text(0).replace(QLatin1Char('|'), QLatin1Char(' '))
                              : QStringLiteral("Lose, Titel oder Positionen kennzeichnen = Shift + Klick oder Enter"));
    if (m->button() == Qt::LeftButton && (m->modifiers() & Qt::ShiftModifier)) {
      MarkClick(selected);
      return true;
    }
    if (selected && FView != kViewPosFrag) ShowPositionBom(selected);
  }
  return QDialog::eventFilter(watched, e);
}

// ---- position fragment search ----

void TSearchFkt::RunPositionSearch() {
  // processEvents() below can deliver another Return; the flag keeps it from starting a second
  // search inside the first, on the same view.
  if (!FPos || FSearching) return;
  const QStringList words = ProjectSearch::SplitWords(SearchEdit->text(), CheckCase->isChecked());
  PosModel->removeRows(0, PosModel->rowCount());
  // The old hits are gone by now, so searching for nothing simply leaves an empty table.
  if (words.isEmpty()) return;  // nothing to look for
  const bool upper = CheckCase->isChecked();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FSearching = true;
  FCancel = false;
  PosGrid->setEnabled(false);
  StatusText->setText(QStringLiteral("ESC = Abbruch!"));
  // At least 1, because the progress value is divided by it.
  const int total = std::max(1, int(FPos->RecordCount()));
  int processed = 0;
  QElapsedTimer pump;
  pump.start();
  // Looked up once before the scan, because visit() runs for every record that is read and would
  // otherwise repeat each search by name.
  const int iKz = FPos->FieldNumber(QStringLiteral("KZ")), iB1 = FPos->FieldNumber(QStringLiteral("POSBEZ1")),
            iB2 = FPos->FieldNumber(QStringLiteral("POSBEZ2")), iSelbst = FPos->FieldNumber(QStringLiteral("SELBST")),
            iKomm = FPos->FieldNumber(QStringLiteral("KOMMNR")), iPosNr = FPos->FieldNumber(QStringLiteral("POSNR")),
            iPreis = FPos->FieldNumber(QStringLiteral("PREIS1"));
  // Tests the record FPos stands on and tells the loops below whether to go on: it returns false
  // once the user has cancelled. The caller has to position the view first.
  auto visit = [&] {
    ++processed;
    // Records with another KZ count towards the progress but cannot be a hit.
    if (FPos->FieldText(iKz) == QLatin1String("P")) {
      const QString b1 = FPos->FieldText(iB1), b2 = FPos->FieldText(iB2);
      if (ProjectSearch::MatchesWords(words, b1, b2, upper)) {
        double preis = 0;
        GermanFormat::TryStrToFloat(FPos->FieldText(iPreis), preis);
        QList<QStandardItem*> row;
        row << new QStandardItem(FPos->FieldText(iKomm).trimmed()) << new QStandardItem(FPos->FieldText(iPosNr));
        auto* selbst = new QStandardItem(FPos->FieldText(iSelbst).trimmed());
        row << selbst << new QStandardItem(b1) << new QStandardItem(b2) << new QStandardItem(ProjectSearch::PriceText(preis));
        row.last()->setData(preis, Qt::UserRole);
        row.last()->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        PosModel->appendRow(row);
        StatusFound->setText(QStringLiteral("gefunden: ") + QString::number(PosModel->rowCount()));
      }
    }
    // Events are handled only after PumpMs has passed, not for each record, which keeps the scan
    // quick but still lets Escape and repainting through.
    if (pump.elapsed() >= PumpMs) {
      pump.restart();
      // 500 of 2000 records give 25. The cap is needed because records added during the scan can
      // lift the count above the total, and a progress bar ignores values beyond its range.
      Meter->setValue(std::min(100, int(100.0 * processed / total)));
      QApplication::processEvents();
    }
    return !FCancel;
  };
  if (!WartungsModus) {
    FPos->SetIndexNumber(4);
    std::vector<TVAccess::TPageRecord> page;
    int status = FPos->GetLast();
    // The last record is visited by itself, since the pages that follow continue backwards from
    // the current record and do not include it.
    bool go = status == 0 && visit();
    while (go) {
      status = FPos->ReadPage(false, 200, page);
      for (const TVAccess::TPageRecord& r : page) {
        // Makes the page's record the one FieldText() reads, so visit() works the same for pages
        // and for single steps.
        FPos->ShowPageRecord(r);
        if (!(go = visit())) break;
      }
      // Any other status, such as the end of the file, ends the scan, but only after the records
      // delivered with it have been visited.
      if (status != 0 && status != 22) break;
      // A 22 that came with records just leads to the next page. With none the same call would
      // repeat without progress, so single steps take over and run to the start of the file.
      if (status == 22 && page.empty()) {  // records that one call cannot return: step by step
        while (go && FPos->GetPrevious() == 0) go = visit();
        break;
      }
    }
  } else if (FHead) {
    // A second view on the heads, so that FHead, which the information panel reads, keeps its
    // place during the scan.
    auto heads = std::make_unique<TVAccess>();
    if (OpenView(17, heads)) {
      heads->SetIndexNumber(0);
      const int iKennz = heads->FieldNumber(QStringLiteral("KENNZ")), iErste = heads->FieldNumber(QStringLiteral("ERSTEPOS"));
      bool go = true;
      for (int s = heads->GetFirst(); go && s == 0; s = heads->GetNext()) {
        if (heads->FieldText(iKennz) != QLatin1String("w")) continue;
        // Follows the elements of one project from its ERSTEPOS; text that is not a number becomes
        // 0.
        TChainWalker walk(*FPos, heads->FieldText(iErste).trimmed().toInt());
        while (go && walk.Next()) go = visit();
      }
    }
  }
  FSearching = false;
  // The count belongs to the second branch alone: twelve hits give "beendet: 12", while a
  // cancelled search says only "abgebrochen!".
  StatusText->setText(FCancel ? QStringLiteral("abgebrochen!")
                              : QStringLiteral("beendet: ") + QString::number(PosModel->rowCount()));
  if (!FCancel) Meter->setValue(100);
  PosGrid->setEnabled(true);
  QApplication::restoreOverrideCursor();
  if (PosModel->rowCount() > 0) {
    PosGrid->setCurrentIndex(PosModel->index(0, 0));
    // Called directly because the search field usually still has the focus, and then the
    // row-change handler does nothing.
    ShowPosRow(0);
  }
}

void TSearchFkt::ShowPosRow(int row) {
  // Cleared before anything can fail, so a row whose project cannot be read does not leave the
  // candidates of the row before it for TakePosRow().
  FCandidateHead = FCandidateJump = 0;
  BtnUebernahme->setEnabled(true);
  if (row < 0 || row >= PosModel->rowCount() || !FHead || !FPos) return;
  FHead->SetIndexNumber(6);
  FHead->ClearBuffer();
  // The table holds the trimmed number, so it is brought back to ten characters before the exact
  // search on index 6.
  FHead->SetFieldValue(QStringLiteral("KEY"), TForm_Controll::LeftJustify(PosModel->item(row, kColKommNr)->text(), 10));
  // Read without a lock: scrolling the rows must not hold other users' projects.
  if (FHead->GetEqual() != 0) {
    Info->clear();
    return;
  }
  FCandidateHead = FHead->Position();
  // The SELBST column holds the record position of the row's own position, so it can be read
  // directly without a key.
  FPos->SetPosition(PosModel->item(row, kColSelbst)->text().toInt());
  QStringList block;
  if (FPos->GetDirect() == 0) {
    // Set only if the position could be read; the project can still be taken without it, and then
    // no element is selected in the tree.
    FCandidateJump = FPos->Position();
    block = ProjectSearch::PositionBlockLines([this](const QString& f) { return ZrsField(FPos.get(), f); }, ProjectSearch::pbRow);
  }
  ShowInfo(block);
}

void TSearchFkt::TakePosRow(int row) {
  // Repeats the read, so the candidates are sure to belong to this row and not to the one shown
  // last.
  ShowPosRow(row);
  if (!FCandidateHead) return;
  FragPanel->hide();
  PosGrid->hide();
  BtnPosFrag->hide();
  // Has to be set before OpenProject(), because LoadTree() shows this position's details and
  // AddNodes() looks for its element.
  SprungPos = FCandidateJump;
  FKTPos = FCandidateHead;
  OpenProject(FCandidateHead);
}

void TSearchFkt::ShowInfo(const QStringList& extra) {
  // Reads the fields from FHead as it stands, so the caller must have positioned it on the
  // project.
  QStringList lines = ProjectSearch::ProjectInfoLines([this](const QString& f) { return ZrsField(FHead.get(), f); });
  lines << extra;
  Info->setPlainText(lines.join(QLatin1Char('\n')));
}

// ---- taking a project ----

void TSearchFkt::Uebernahme() {
  if (FView == kViewKey) {
    // Tested for 0 here because OpenProject() stores its argument in FKTPos before it reads the
    // head.
    if (const int32_t p = SearchPanels::HighlightedPosition(List)) OpenProject(p);
  } else if (FView == kViewProjFrag) {
    const int row = FragList->ItemIndex();
    if (row >= 0) OpenProject(FragList->ItemPosition(row));
  } else if (FView == kViewPosFrag) {
    const QModelIndex current = PosGrid->currentIndex();
    if (current.isValid()) TakePosRow(current.row());
  }
}

void TSearchFkt::OpenProject(int32_t headPosition) {
  FKTPos = headPosition;
  // A plain search ends here without a result and the window stays open. The modes with a tree go
  // on, because LoadTree() reads the head again and returns to the key search if that fails.
  if (!ReadHead(headPosition)) {
    if (!CopyMode()) return;
  }
  FKommNr = HeadField("KEY");
  if (!CopyMode()) {
    BTRVI::LetzteKommNr = BTRVI::ShortString(FKommNr.trimmed(), 10);
    done(QDialog::Accepted);
    return;
  }
  CheckSort->hide();
  FragPanel->hide();
  FragList->hide();
  PosGrid->hide();
  if (PositionsKopie && !StuecklistenKopie) {
    FOptions = ProjectSearch::TCopyOptions::Current();
    FOptions.Load(ProjectSearch::OrvilanIni());
    FOptions.MakeCurrent();
    // A stored number outside 0 to 2 selects no button; used as an index it would reach past the
    // three.
    if (FOptions.KopiePosFakt >= 0 && FOptions.KopiePosFakt < 3) FaktorRadios[size_t(FOptions.KopiePosFakt)]->setChecked(true);
    CheckStdLohn->setChecked(FOptions.StdLohnAusZielProjekt);
    CheckAufmass->setChecked(FOptions.KopieMitAufmass);
    CheckFestpreis->setChecked(FOptions.KopieNewFestpreis);
  }
  ShowTree();
  BtnProjFrag->hide();
  BtnMakeFrag->hide();
  // The value to put back when the user returns from the tree. After typing "Mei" as the search
  // term and opening a project, the field gets that project's whole KUNDENKEY.
  const QString remembered = FActiveKey == 5 ? HeadField("KUNDENKEY") : FActiveKey == 7 ? HeadField("BAUSTELLE") : HeadField("KEY");
  FSearchText[FActiveKey] = remembered.trimmed();
}

void TSearchFkt::ShowTree() {
  KeyPanel->hide();
  List->hide();
  BtnProjFrag->hide();
  const bool copyOnly = PositionsKopie && !StuecklistenKopie;
  BtnBack->setVisible(copyOnly);
  CopyOptions->setVisible(copyOnly);
  BomBox->setVisible(StuecklistenKopie);
  FView = kViewTree;
  Tree->show();
  LoadTree();
}

void TSearchFkt::LoadTree() {
  int status = 0;
  if (FKTPos != 0) {
    FHead->SetPosition(FKTPos);
    // Without a lock: the editor's own open document and other users' projects are sources too.
    status = FHead->GetDirect();
    if (status == 0) FKommNr = HeadField("KEY");
  }
  if (status != 0) {
    // 84 is the Btrieve status for a record in use. It gets a message of its own; this and any
    // other failure bring back the key search.
    if (status == 84) {
      Messages::ShowInformation(QStringLiteral("Datensatz wird bearbeitet!!\rnur lesen möglich!"));
    }
    Tree->hide();
    CopyOptions->hide();
    BomBox->hide();
    KeyPanel->show();
    List->show();
    BtnProjFrag->show();
    FView = kViewKey;
    EditKommNr->setFocus();
    return;
  }
  QStringList jump;
  if (SprungPos != 0 && FPos) {
    FPos->SetPosition(SprungPos);
    if (FPos->GetDirect() == 0) jump = ProjectSearch::PositionBlockLines([this](const QString& f) { return ZrsField(FPos.get(), f); }, ProjectSearch::pbTree);
  }
  ShowInfo(jump);
  // In a bill-of-material copy the button stays hidden; there MarkClick() can hand over by itself.
  if (!StuecklistenKopie) BtnKopieren->show();
  UpdateKopieren();
  Tree->clear();
  // Items and nodes are emptied together, because index 5 has to mean the same element in FItems
  // and in FMarks.
  FItems.clear();
  FMarks.ClearNodes();
  FTreeReady = false;
  WaitText->show();
  HintLine->hide();
  // Keeps the tree from repainting with each batch. This and the wait cursor are undone in
  // TreeFinished() or, if the user goes back early, in BackToProjects(); a new way out has to undo
  // both.
  Tree->setUpdatesEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Set before the worker starts, since AddNodes() drops a batch that arrives while it is false.
  FBusy = true;
  bool number = false;
  int32_t first = HeadField("ERSTEPOS").trimmed().toInt(&number);
  if (!number) first = 0;
  // From the chain's true first element: a head left stale by an insert in front of it would
  // leave the elements before it out of the tree.
  if (first != 0 && FHead && FPos) first = FindFirstElement(*FHead, *FPos, FKommNr);
  Worker->Start(TreeSource(), FKommNr, HeadField("BEZEICHN"), first);
}

TProjectTreeSource TSearchFkt::TreeSource() const {
  TProjectTreeSource source;
  // Settings are taken from the views, so this must run while they are open, that is before done()
  // closes them.
  source.Chain = TBTRAccessConfig::Of(FPos.get());
  source.Lot = TBTRAccessConfig::Of(FLot.get());
  source.Title = TBTRAccessConfig::Of(FTitle.get());
  source.Rich = TBTRAccessConfig::Of(FRich.get());
  source.Lines = TBTRAccessConfig::Of(FLines.get());
  return source;
}

void TSearchFkt::AddNodes(const std::vector<ProjectSearch::TTreeNode>& nodes) {
  // Drops a batch that still arrives after BackToProjects() has stopped the build.
  if (!FBusy) return;
  // Items of the batch hang under items of the batch while those are still outside the tree;
  // the rest go into the tree as one insertion per parent, which keeps a large tree quick.
  const size_t firstNew = FItems.size();
  std::vector<std::pair<QTreeWidgetItem*, QList<QTreeWidgetItem*>>> pending;
  QTreeWidgetItem* jump = nullptr;
  for (const ProjectSearch::TTreeNode& n : nodes) {
    const int index = int(FItems.size());
    auto* item = new QTreeWidgetItem;
    item->setText(0, n.Text);
    item->setData(0, kNodeRole, index);
    item->setIcon(0, ZrsNodeIcon(n.Kind, false));
    FItems.push_back(item);
    // The item is already in the list, so size() - 1 is its own index and a parent has to have
    // come earlier. A negative parent, or one at or after the item, puts it at the top level.
    if (n.Parent < 0 || size_t(n.Parent) >= FItems.size() - 1) {
      Tree->addTopLevelItem(item);
    } else if (size_t(n.Parent) >= firstNew) {
      // If the batch starts at index 200, a child of node 203 is attached here at once, while a
      // child of node 150 waits in pending because its parent is already in the tree.
      FItems[size_t(n.Parent)]->addChild(item);
    } else {
      QTreeWidgetItem* parent = FItems[size_t(n.Parent)];
      // Only the last group is compared: neighbouring children of one parent share a group, and a
      // parent that turns up again later gets a new one, which keeps the order of its children.
      if (pending.empty() || pending.back().first != parent) pending.push_back({parent, {}});
      pending.back().second << item;
    }
    // Only noted here, since its ancestors may still wait in pending and opening the path needs
    // them all in place.
    if (SprungPos != 0 && n.ElementKind == 'P' && n.Position == SprungPos) jump = item;
  }
  for (auto& [parent, children] : pending) parent->addChildren(children);
  if (jump) {
    Tree->setCurrentItem(jump);
    jump->setExpanded(true);
    for (QTreeWidgetItem* p = jump->parent(); p; p = p->parent()) p->setExpanded(true);
  }
  // FMarks must get the same batches in the same order as FItems, or RefreshItem() would draw one
  // node's mark on another.
  FMarks.AppendNodes(nodes);
}

void TSearchFkt::TreeFinished() {
  // Cleared first, so the window can be closed again. This also runs from ConfirmStopTree(), where
  // the tree is only partly read.
  FBusy = false;
  WaitText->hide();
  StatusText->clear();
  HintLine->setText(StuecklistenKopie ? QStringLiteral("Shift+Links oder Enter = Stücklistenübernahme")
                                      : QStringLiteral("Shift+Links oder Enter = Einträge markieren.       "));
  HintLine->show();
  BtnKey->hide();
  BtnPosFrag->hide();
  FKeyButtonsGone = true;
  Tree->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
  if (Tree->topLevelItemCount() > 0) Tree->topLevelItem(0)->setExpanded(true);
  // Marking and the context menu wait for this, so no mark is set while nodes are still being
  // added.
  FTreeReady = true;
}

bool TSearchFkt::ConfirmStopTree() {
  // The only case that returns true. After "Yes" the result is still false: the window stays open
  // with the part of the tree read so far, and it takes a second request to leave.
  if (!FBusy) return true;
  Worker->Suspend();
  if (Messages::MessageDlg(QStringLiteral("Baumerstellung abbrechen!?"), TMsgDlgType::mtWarning, mbYesNo) == mrYes) {
    Worker->Stop();
    TreeFinished();  // the tree shows what was read so far
  } else {
    Worker->Resume();
  }
  return false;
}

// ---- marking ----

int TSearchFkt::NodeOf(QTreeWidgetItem* item) const { return item ? item->data(0, kNodeRole).toInt() : -1; }

void TSearchFkt::RefreshItem(int node) {
  if (node < 0 || size_t(node) >= FItems.size()) return;
  const ProjectSearch::TTreeNode& n = FMarks.Node(node);
  FItems[size_t(node)]->setIcon(0, ZrsNodeIcon(n.Kind, n.Marked));
}

void TSearchFkt::RefreshAllItems() {
  for (int i = 0; i < FMarks.Count(); ++i) RefreshItem(i);
}

void TSearchFkt::UpdateKopieren() { BtnKopieren->setEnabled(!Markiert.isEmpty()); }

void TSearchFkt::MarkClick(QTreeWidgetItem* item) {
  if (!FTreeReady || !item) return;
  // The window's list is the one callers see, so it goes into the mark tree before the step and
  // comes back after it. A step that skipped this would work on old marks.
  FMarks.Markiert = Markiert;
  const ProjectSearch::TMarkTree::TClickResult r = FMarks.MarkClick(NodeOf(item));
  Markiert = FMarks.Markiert;
  if (!r.Message.isEmpty()) Messages::ShowInformation(r.Message);
  RefreshAllItems();
  UpdateKopieren();
  // Comes last because it closes the window, and Kopieren() hands over the list as updated above.
  if (r.HandOver) Kopieren();
}

void TSearchFkt::SetAll(bool on) {
  FMarks.Markiert = Markiert;
  FMarks.SetAll(on, GanzerBaum);
  Markiert = FMarks.Markiert;
  RefreshAllItems();
  UpdateKopieren();
}

void TSearchFkt::ShowPositionBom(QTreeWidgetItem* item) {
  const int node = NodeOf(item);
  // FBom is opened only for a bill-of-material copy, so in the other modes a click ends here.
  // Elements other than positions have no list to show.
  if (!FBom || !FPos || node < 0 || node >= FMarks.Count() || FMarks.Node(node).ElementKind != 'P') return;
  FPos->SetPosition(FMarks.Node(node).Position);
  if (FPos->GetDirect() != 0) return;
  const QString komm = ZrsField(FPos.get(), QStringLiteral("KOMMNR")).trimmed();
  const QString los = ZrsField(FPos.get(), QStringLiteral("LOSNR")).trimmed();
  const QString titel = ZrsField(FPos.get(), QStringLiteral("TITELNR")).trimmed();
  const QString posNr = ZrsField(FPos.get(), QStringLiteral("POSNR")).trimmed();
  QStringList lines;
  FBom->SetIndexNumber(0);
  // The lines of a position are numbered from 1 and read by full key. With three lines, n = 1 to 3
  // are found and n = 4 ends the loop, so a gap in the numbers would end it too.
  for (int n = 1;; ++n) {
    // The last read left its record in the buffer; it is cleared so that each key is built from
    // the five fields below alone.
    FBom->ClearBuffer();
    FBom->SetFieldValue(QStringLiteral("KommNr"), TForm_Controll::LeftJustify(komm, 10));
    FBom->SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(los, 2));
    FBom->SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(titel, 10));
    FBom->SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(posNr, 10));
    FBom->SetFieldValue(QStringLiteral("Naechst"), QString::number(n));
    if (FBom->GetEqual() != 0) break;
    if (ZrsField(FBom.get(), QStringLiteral("KommNr")).trimmed() != komm ||
        ZrsField(FBom.get(), QStringLiteral("PosNR")).trimmed() != posNr)
      break;
    double menge = 0;
    GermanFormat::TryStrToFloat(ZrsField(FBom.get(), QStringLiteral("Menge1")), menge);
    lines << GermanFormat::FormatFloat(QStringLiteral("#,##0.00"), menge) + QLatin1Char(' ') +
                 ZrsField(FBom.get(), QStringLiteral("Einheit")) + QLatin1Char(' ') + ZrsField(FBom.get(), QStringLiteral("Bez1"));
  }
  BomBox->setPlainText(lines.join(QLatin1Char('\n')));
}

void TSearchFkt::BomHandOver(const QString& prefix) {
  const QString entry = FMarks.BomEntry(NodeOf(Tree->currentItem()), prefix);
  // Without an entry for the current item nothing is handed over and the window stays open.
  if (entry.isEmpty()) return;
  BTRVI::LetzteKopieKommNr = BTRVI::ShortString(FKommNr.trimmed(), 10);
  // The entry joins the marks already made, and CopyList has to be filled before done() returns
  // control to the caller.
  Markiert << entry;
  if (FormControll) FormControll->CopyList = Markiert;
  done(QDialog::Accepted);
}

void TSearchFkt::StoreOptions() {
  // A failed save is reported but does not stop the copy; the options made current earlier still
  // apply.
  if (!FOptions.Save(ProjectSearch::OrvilanIni()))
    Messages::ShowError(QStringLiteral("Die Kopieroptionen konnten nicht gespeichert werden."));
}

void TSearchFkt::Kopieren() {
  // The print selection skips this block: its caller reads Markiert from the window, and neither
  // CopyList nor the stored options change.
  if (PositionsKopie) {
    if (FormControll) FormControll->CopyList = Markiert;
    if (!StuecklistenKopie) StoreOptions();
    BTRVI::LetzteKopieKommNr = BTRVI::ShortString(FKommNr.trimmed(), 10);
  }
  done(QDialog::Accepted);
}

void TSearchFkt::BackToProjects() {
  if (FBusy) {
    // Cleared before the worker is stopped, so late batches are dropped. Updates and cursor are
    // restored here because this way out does not pass through TreeFinished().
    FBusy = false;
    Worker->Stop();
    Tree->setUpdatesEnabled(true);
    WaitText->hide();
    QApplication::restoreOverrideCursor();
  }
  Tree->hide();
  CopyOptions->hide();
  BomBox->hide();
  HintLine->hide();
  FView = kViewKey;
  List->show();
  KeyPanel->show();
  BtnProjFrag->show();
  CheckSort->show();
  BtnBack->hide();
  BtnKopieren->hide();
  SetList(6, FKommNr.trimmed());
  QLineEdit* field = FActiveKey == 5 ? EditKundenKey : FActiveKey == 7 ? EditBaustelle : EditKommNr;
  field->blockSignals(true);
  // Without the filter the focus change does not reach EnterField(), which would empty the search
  // term or site field and lose the text just restored.
  field->removeEventFilter(this);
  field->setText(FSearchText.value(FActiveKey));
  field->setFocus();
  field->installEventFilter(this);
  field->blockSignals(false);
  // Runs the search that the suppressed focus event left out, so list and field agree again.
  FieldChanged(FActiveKey, field->text());
}

// ---- leaving ----

void TSearchFkt::Beenden() {
  FKommNr.clear();
  StatusText->clear();
  SprungPos = 0;
  FCandidateHead = FCandidateJump = 0;
  // Also ends a position search that is still running further up the call stack and is waiting for
  // processEvents() to return.
  FCancel = true;
  if (ConfirmStopTree()) done(QDialog::Rejected);
}

// Escape handled by the dialog itself arrives here, so it clears the results and asks about a
// running build just as the button does.
void TSearchFkt::reject() { Beenden(); }

void TSearchFkt::closeEvent(QCloseEvent* e) {
  if (!ConfirmStopTree()) {
    e->ignore();
    return;
  }
  // For a visible dialog the base class calls reject(), so closing by the title bar clears the
  // results through Beenden() too.
  QDialog::closeEvent(e);
}

void TSearchFkt::done(int r) {
  // No way out works while the tree is being built, which keeps the views open for that time.
  if (FBusy) return;
  // Saving and closing the views happen once per showing; a second call only passes its result to
  // the base class.
  if (!FClosing) {
    FClosing = true;
    FPlacement->SavePosition();
    if (QFile::exists(ProjectSearch::OrvilanIni()))
      TIniFile(ProjectSearch::OrvilanIni()).WriteBool(QStringLiteral("FKT_Sort"), QStringLiteral("Sort"), CheckSort->isChecked());
    TBTRVGridLayout::Save(PosGrid, ProjectSearch::KZSearchIni(), QStringLiteral("GridPosFrag"));
    List->StopReader();
    CloseViews();
  }
  QDialog::done(r);
}
