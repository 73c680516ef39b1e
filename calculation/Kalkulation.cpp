/*
 * Prices one position in a modal window: a page of cost types by level, a final price page with
 * multipliers, and a bill of materials grid. Figures live in FLogic; the window copies typed
 * values into it and redraws the fields from the views it returns. The project totals stay right
 * through pairs of calls: a share is taken out with '-' before a value changes and put back with
 * '+' afterwards, for fields in FieldEnter and FieldExit, for the bill in RechneStk.
 * OpenCalculation has to run before the window is shown, since showEvent reads the mode, the level
 * and the loaded position. It also starts a summary of the project, and the close button is
 * disabled on showing while that still runs.
 */
#include "Kalkulation.h"

#include <QApplication>

#include <algorithm>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "CalcCalls.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GetFirPara.h"
#include "KalkStklGrid.h"
#include "LiefPreisAufruf.h"
#include "SearchWindows.h"
#include "VAccessFieldBuffer.h"
#include "MainForm.h"
#include "Messages.h"
#include "TVAccess.h"
#include "ZRBoundControls.h"
#include "ZRSummaryController.h"

namespace {

// A field created with editable false only displays a result. It is disabled so that it takes no
// focus, and its disabled text is set to black so that the figures do not look greyed out.
TZRNumericEdit* Edit(QWidget* parent, const QString& name, const QString& mask, int length, bool editable) {
  auto* e = new TZRNumericEdit(parent);
  e->setObjectName(name);
  e->SetPictureMask(mask);
  e->setMaxLength(length);
  e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  e->setEnabled(editable);
  e->SetDisabledTextColor(Qt::black);
  // Narrow enough that all nine columns fit the smallest window; wider windows give the
  // columns the room of the widest numbers.
  e->setMinimumWidth(40);
  // Just the text's height, so that the rows fit the short window and the captions keep theirs.
  e->setMinimumHeight(e->fontMetrics().height() + 2);
  return e;
}
QLabel* Caption(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignCenter);
  // A caption wider than its column goes on in a second line instead of being cut off.
  l->setWordWrap(true);
  return l;
}
// The length passed to Edit equals the number of characters in the mask, separators included:
// "#,###,###.##" has 12, "###,###.##" 10 and "##,###,###.##" 13. Change both together.
const QString kMoney = QStringLiteral("#,###,###.##");
const QString kDiff = QStringLiteral("###,###.##");
const QString kProj = QStringLiteral("##,###,###.##");

}  // namespace

// Builds the whole window, but loads no position; that is left to OpenCalculation. The opener can
// be passed in, otherwise tables are opened through FormControll, and a null FormControll counts
// as a failed open.
TKalkulation::TKalkulation(QWidget* parent, std::function<bool(int, TVAccess*)> open)
    : QDialog(parent), FOpen(std::move(open)) {
  setObjectName(QStringLiteral("Kalkulation"));
  setWindowTitle(QStringLiteral("Kalkulation"));
  setMinimumSize(557, 257);
  if (!FOpen) FOpen = [](int n, TVAccess* c) { return FormControll && FormControll->OpenTable(n, c); };
  // FormCreate
  FormPosition1 = new TFormPosition(this);
  // Two sections of the same ini file hold two window positions: showEvent and FormClose use
  // FormPosition1 in mode 0 and FormPosition2 in the other mode, so that the two sizes do not
  // overwrite each other.
  FormPosition1->Bereich = QStringLiteral("Kalkulation");
  FormPosition1->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FormPosition2 = new TFormPosition(this);
  FormPosition2->Bereich = QStringLiteral("Kalkulation1");
  FormPosition2->IniFileName = FormPosition1->IniFileName;
  POSKLK = std::make_unique<TVAccess>();
  // A second block on table 20. The summary moves through the positions on this one, so the
  // current record of POSKLK stays where FLogic needs it.
  POSKLK_TTH = std::make_unique<TVAccess>();
  PSTK = std::make_unique<TVAccess>();
  FOpen(20, POSKLK_TTH.get());
  FOpen(20, POSKLK.get());
  FOpen(22, PSTK.get());
  FSummary = new TZRSummaryController(this);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(2, 2, 2, 2);
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* head = new QGridLayout(Panel1);
  head->setContentsMargins(2, 0, 2, 0);
  head->setVerticalSpacing(0);
  auto label = [this](const char* name) {
    auto* l = new QLabel(Panel1);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  StaticPosNr = label("StaticPosNr");
  StaticPosMenge = label("StaticPosMenge");
  StaticPosMenge->setText(QStringLiteral("0.000"));
  StaticPosEinheit = label("StaticPosEinheit");
  StaticPosBez1 = label("StaticPosBez1");
  StaticPosBez2 = label("StaticPosBez2");
  StaticPosEP = label("StaticPosEP");
  StaticPosGP = label("StaticPosGP");
  StatLabel = label("StatLabel");
  StatLabel->setText(QStringLiteral("Status"));
  head->addWidget(StaticPosNr, 0, 0);
  head->addWidget(StaticPosMenge, 0, 1);
  head->addWidget(StaticPosEinheit, 0, 2);
  head->addWidget(StaticPosBez1, 0, 3);
  head->addWidget(StaticPosEP, 0, 4);
  head->addWidget(StaticPosGP, 0, 5);
  head->addWidget(StatLabel, 1, 0, 1, 3);
  head->addWidget(StaticPosBez2, 1, 3);
  head->setColumnStretch(3, 1);
  root->addWidget(Panel1);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  // The pages are created without a parent; addTab hands them to the tab widget, which then owns
  // and deletes them.
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  TabSheet3 = new QWidget;
  TabSheet5 = new QWidget;
  PageControl1->addTab(TabSheet1, QStringLiteral("Position"));
  PageControl1->addTab(TabSheet2, QStringLiteral("  Titel   "));
  PageControl1->addTab(TabSheet3, QStringLiteral("   Los    "));
  // This page has index 3. Hidden tabs keep their index, so the number stays valid for
  // OpenCalculation, which hides the page by it.
  PageControl1->addTab(TabSheet5, QStringLiteral("Endpreis"));
  // The title and lot pages compute nothing and are never shown.
  PageControl1->setTabVisible(1, false);
  PageControl1->setTabVisible(2, false);
  // The position page has to be built first: BuildFinalPricePage copies the style sheet of
  // TabSet1.
  BuildPositionPage();
  BuildFinalPricePage();
  root->addWidget(PageControl1);
  GridArea = new QWidget(this);
  GridArea->setObjectName(QStringLiteral("GridArea"));
  // The grid area gets the stretch, so extra window height goes to the bill of materials and not
  // to the pages above it.
  root->addWidget(GridArea, 1);
  BuildBomGrid();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ButtonESC = new QPushButton(QStringLiteral("Be&enden"), this);
  // Push buttons in a dialog are auto-default in Qt, so without this Enter in a field could press
  // the button and close the calculation.
  ButtonESC->setAutoDefault(false);
  buttons->addWidget(ButtonESC);
  root->addLayout(buttons);
  connect(ButtonESC, &QPushButton::clicked, this, &TKalkulation::TButtonESCClick);
  // The tab signals are connected after the pages are built. Adding the first tab emits
  // currentChanged, and the handlers would then reach for fields and a grid that do not exist yet.
  connect(PageControl1, &QTabWidget::currentChanged, this, &TKalkulation::PageControl1Change);
  connect(TabSet1, &QTabBar::currentChanged, this, &TKalkulation::TabSet1Change);
  connect(TabSet2, &QTabBar::currentChanged, this, &TKalkulation::TabSet2Change);
  // Takes pointers to widgets of the position page, so it can be created only after
  // BuildPositionPage.
  FTime = new TKalkTimeSwitches(*this, KLKZeit1, LabelZeit, GesamtZeit, Label14, PageControl1, this);
  // The status bar belongs to the main window, which may not exist. The repaint shows the text at
  // once, even when the caller goes on with long work before returning to the event loop.
  FLogic.OnHint = [](const QString& text) {
    if (!Hauptform || !Hauptform->statusBar()) return;
    Hauptform->statusBar()->showMessage(text);
    Hauptform->statusBar()->repaint();
  };
  FLogic.FQuickKalk = BTRVI::QuickKalk;
  FLogic.FStlPreisInPos = BTRVI::StlPreisInPos;
}

// Covers a window destroyed without having been closed. After a normal close FormClose returns at
// once.
TKalkulation::~TKalkulation() { FormClose(); }

// Lays out a grid of seven rows: captions in row 0, the cost types in rows 1 to 5 and the totals
// in row 6. The field arrays are indexed by cost type from 1, so the index equals the grid row and
// element 0 stays unused. Column 0 is independent of that and stacks time and wage captions with
// their fields.
void TKalkulation::BuildPositionPage() {
  auto* v = new QVBoxLayout(TabSheet1);
  v->setContentsMargins(2, 2, 2, 2);
  TabSet1 = new QTabBar(TabSheet1);
  TabSet1->setObjectName(QStringLiteral("TabSet1"));
  for (int l = 1; l <= 3; ++l) TabSet1->addTab(QStringLiteral("Ebene %1").arg(l));
  // Flat level tabs, so that the page keeps its rows in the short window.
  TabSet1->setStyleSheet(QStringLiteral("QTabBar::tab { height: 16px; padding: 0px 8px; }"));
  v->addWidget(TabSet1);
  auto* g = new QGridLayout;
  g->setSpacing(1);
  v->addLayout(g);
  const char* rows[] = {"", "L:", "M:", "F:", "G:", "S:"};
  LabelZeit = Caption(TabSheet1, QStringLiteral("Zeit / Min."));
  LabelZeit->setObjectName(QStringLiteral("LabelZeit"));
  g->addWidget(LabelZeit, 0, 0);
  KLKZeit1 = Edit(TabSheet1, QStringLiteral("KLKZeit1"), QStringLiteral("#####.##"), 8, true);
  g->addWidget(KLKZeit1, 1, 0);
  g->addWidget(Caption(TabSheet1, QStringLiteral("Wert/Min.")), 2, 0);
  KLKMinLohn = Edit(TabSheet1, QStringLiteral("KLKMinLohn"), QStringLiteral("##.####"), 7, false);
  g->addWidget(KLKMinLohn, 3, 0);
  g->addWidget(Caption(TabSheet1, QStringLiteral("Wert/Std.")), 4, 0);
  KLKMittellohn = Edit(TabSheet1, QStringLiteral("KLKMittellohn"), QStringLiteral("###.##"), 6, true);
  g->addWidget(KLKMittellohn, 5, 0);
  GesamtZeit = Caption(TabSheet1, QStringLiteral(" Ges.Zeit"));
  GesamtZeit->setObjectName(QStringLiteral("GesamtZeit"));
  g->addWidget(GesamtZeit, 6, 0);

  g->addWidget(Caption(TabSheet1, QStringLiteral("KA")), 0, 1);
  g->addWidget(Caption(TabSheet1, QStringLiteral("Netto")), 0, 2);
  g->addWidget(Caption(TabSheet1, QStringLiteral("Faktor")), 0, 3);
  g->addWidget(Caption(TabSheet1, QStringLiteral("EP.-Multi")), 0, 4);
  Label13 = Caption(TabSheet1, QStringLiteral("Brutto"));
  Label13->setObjectName(QStringLiteral("Label13"));
  g->addWidget(Label13, 0, 5);
  Label14 = Caption(TabSheet1, QStringLiteral("Differenz"));
  Label14->setObjectName(QStringLiteral("Label14"));
  g->addWidget(Label14, 0, 6);
  g->addWidget(Caption(TabSheet1, QStringLiteral("Projekt gesamt")), 0, 7);
  g->addWidget(Caption(TabSheet1, QStringLiteral("Rohgewinn")), 0, 8);
  for (int t = 1; t <= 5; ++t) {
    g->addWidget(Caption(TabSheet1, QString::fromLatin1(rows[t])), t, 1);
    KLKNetto[t] = Edit(TabSheet1, QStringLiteral("KLKNetto%1").arg(t), kMoney, 12, true);
    KLKFaktor[t] = Edit(TabSheet1, QStringLiteral("KLKFaktor%1").arg(t), QStringLiteral("###.###"), 7, true);
    KlkMulti[t] = Edit(TabSheet1, QStringLiteral("KlkMulti%1").arg(t), QStringLiteral("#.#####"), 7, false);
    KLKBrutto[t] = Edit(TabSheet1, QStringLiteral("KLKBrutto%1").arg(t), kMoney, 12, false);
    KLKDiff[t] = Edit(TabSheet1, QStringLiteral("KLKDiff%1").arg(t), kDiff, 10, false);
    GGes[t] = Edit(TabSheet1, QStringLiteral("GGes%1").arg(t), kProj, 13, false);
    GGesDif[t] = Edit(TabSheet1, QStringLiteral("GGesDif%1").arg(t), kProj, 13, false);
    // The seven fields go into columns 2 to 8, so their order in the list must match the captions
    // placed in row 0 above.
    int c = 2;
    for (QWidget* w : {static_cast<QWidget*>(KLKNetto[t]), static_cast<QWidget*>(KLKFaktor[t]),
                       static_cast<QWidget*>(KlkMulti[t]), static_cast<QWidget*>(KLKBrutto[t]),
                       static_cast<QWidget*>(KLKDiff[t]), static_cast<QWidget*>(GGes[t]), static_cast<QWidget*>(GGesDif[t])})
      g->addWidget(w, t, c++);
  }
  g->addWidget(Caption(TabSheet1, QStringLiteral("Gesamt:")), 6, 1);
  KLKNettoG = Edit(TabSheet1, QStringLiteral("KLKNettoG"), kMoney, 12, false);
  KLKFaktorG = Edit(TabSheet1, QStringLiteral("KLKFaktorG"), QStringLiteral("###.###"), 7, false);
  KlkBruttoG = Edit(TabSheet1, QStringLiteral("KlkBruttoG"), kMoney, 12, false);
  KLKDiffG = Edit(TabSheet1, QStringLiteral("KLKDiffG"), kDiff, 10, false);
  GGesT = Edit(TabSheet1, QStringLiteral("GGes"), kProj, 13, false);
  GGesDifT = Edit(TabSheet1, QStringLiteral("GGesDif"), kProj, 13, false);
  g->addWidget(KLKNettoG, 6, 2);
  g->addWidget(KLKFaktorG, 6, 3);
  g->addWidget(KlkBruttoG, 6, 5);
  g->addWidget(KLKDiffG, 6, 6);
  g->addWidget(GGesT, 6, 7);
  g->addWidget(GGesDifT, 6, 8);

  // The net split covers the factor, multiplier and gross columns while a net field is edited.
  PanelNetto = new QWidget(TabSheet1);
  PanelNetto->setObjectName(QStringLiteral("PanelNetto"));
  PanelNetto->setAutoFillBackground(true);
  auto* pn = new QGridLayout(PanelNetto);
  pn->setContentsMargins(0, 0, 0, 0);
  pn->setSpacing(1);
  pn->addWidget(Caption(PanelNetto, QStringLiteral("Stückliste")), 0, 0);
  Label11 = Caption(PanelNetto, QStringLiteral("    Kalk.Netto"));
  pn->addWidget(Label11, 0, 1);
  for (int t = 1; t <= 5; ++t) {
    KLKStkNetto[t] = Edit(PanelNetto, QStringLiteral("KLKStkNetto%1").arg(t), kMoney, 12, false);
    KLKGesNetto[t] = Edit(PanelNetto, QStringLiteral("KLKGesNetto%1").arg(t), kMoney, 12, false);
    pn->addWidget(KLKStkNetto[t], t, 0);
    pn->addWidget(KLKGesNetto[t], t, 1);
  }
  KLKStkNettoGes = Edit(PanelNetto, QStringLiteral("KLKStkNettoGes"), kMoney, 12, false);
  KLKGesNettoG = Edit(PanelNetto, QStringLiteral("KLKGesNettoG"), kMoney, 12, false);
  pn->addWidget(KLKStkNettoGes, 6, 0);
  pn->addWidget(KLKGesNettoG, 6, 1);
  // Spans rows 0 to 6 and columns 3 to 5. The panel's own grid also has seven rows, caption to
  // total, so its figures stand next to the cost type they belong to.
  g->addWidget(PanelNetto, 0, 3, 7, 3);
  PanelNetto->hide();
  // The label of the net column while the split shows.
  Label11->setObjectName(QStringLiteral("Label11"));

  // Tab order: time, wage, factors, nets.
  QList<QWidget*> order{KLKZeit1, KLKMittellohn};
  for (int t = 1; t <= 5; ++t) order << KLKFaktor[t];
  for (int t = 1; t <= 5; ++t) order << KLKNetto[t];
  // Links each field to the one before it: 12 fields in the list give 11 links.
  for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  // The event filter is what calls FieldEnter and FieldExit. An editable field left out of this
  // list would change on screen without its value ever reaching FLogic.
  for (QWidget* w : order) w->installEventFilter(this);
}

// Lays out the final price grid: cost types in rows 1 to 5, fixed price in row 6, percentage
// surcharge in row 7 and totals in row 8. The five multipliers are the only fields that can be
// edited; the rest is filled by ShowFinalPricePage.
void TKalkulation::BuildFinalPricePage() {
  auto* v = new QVBoxLayout(TabSheet5);
  v->setContentsMargins(2, 2, 2, 2);
  TabSet2 = new QTabBar(TabSheet5);
  TabSet2->setObjectName(QStringLiteral("TabSet2"));
  for (int l = 1; l <= 3; ++l) TabSet2->addTab(QStringLiteral("Ebene %1").arg(l));
  TabSet2->setStyleSheet(TabSet1->styleSheet());
  v->addWidget(TabSet2);
  auto* g = new QGridLayout;
  g->setSpacing(1);
  v->addLayout(g);
  const char* cols[] = {"Kalk.-Art", "Netto", "Faktor", "Brutto", "Differenz", "Multiplik.", "Brutto neu", "Differenz neu"};
  for (int c = 0; c < 8; ++c) g->addWidget(Caption(TabSheet5, QString::fromUtf8(cols[c])), 0, c);
  const char* rows[] = {"", "Lohn:", "Material:", "Fremdl.:", "Geräte:", "Sonstiges:", "Festpreis:", "% Zuschl:"};
  for (int t = 1; t <= 7; ++t) g->addWidget(Caption(TabSheet5, QString::fromUtf8(rows[t])), t, 0);
  g->addWidget(Caption(TabSheet5, QStringLiteral("Gesamt:")), 8, 0);
  for (int t = 1; t <= 5; ++t) {
    EPKNetto[t] = Edit(TabSheet5, QStringLiteral("EPKNetto%1").arg(t), kMoney, 12, false);
    EPKFaktor[t] = Edit(TabSheet5, QStringLiteral("EPKFaktor%1").arg(t), QStringLiteral("#.###"), 5, false);
    EPKBrutto[t] = Edit(TabSheet5, QStringLiteral("EPKBrutto%1").arg(t), kProj, 13, false);
    EPKDiff[t] = Edit(TabSheet5, QStringLiteral("EPKDiff%1").arg(t), kMoney, 12, false);
    EPKMult[t] = Edit(TabSheet5, QStringLiteral("EPKMult%1").arg(t), QStringLiteral("#.#####"), 7, true);
    EPKBruttoN[t] = Edit(TabSheet5, QStringLiteral("EPKBruttoN%1").arg(t), kProj, 13, false);
    EPKDiffN[t] = Edit(TabSheet5, QStringLiteral("EPKDiffN%1").arg(t), kProj, 13, false);
    int c = 1;
    // Seven fields for columns 1 to 7, in the order of the captions in cols.
    for (QWidget* w : {static_cast<QWidget*>(EPKNetto[t]), static_cast<QWidget*>(EPKFaktor[t]),
                       static_cast<QWidget*>(EPKBrutto[t]), static_cast<QWidget*>(EPKDiff[t]),
                       static_cast<QWidget*>(EPKMult[t]), static_cast<QWidget*>(EPKBruttoN[t]),
                       static_cast<QWidget*>(EPKDiffN[t])})
      g->addWidget(w, t, c++);
    // The filter passes a typed multiplier to FieldExit, which recalculates the page.
    EPKMult[t]->installEventFilter(this);
    if (t > 1) setTabOrder(EPKMult[t - 1], EPKMult[t]);
  }
  // Rows 6 and 7 have just the old and the new gross price in the arrays. EPKNetto, EPKFaktor,
  // EPKMult and EPKDiffN get no element here, so loops over those have to stop at 5.
  for (int t = 6; t <= 7; ++t) {
    EPKBrutto[t] = Edit(TabSheet5, QStringLiteral("EPKBrutto%1").arg(t), kProj, 13, false);
    EPKBruttoN[t] = Edit(TabSheet5, QStringLiteral("EPKBruttoN%1").arg(t), kProj, 13, false);
    g->addWidget(EPKBrutto[t], t, 3);
    g->addWidget(EPKBruttoN[t], t, 6);
  }
  // Row 7 has an old difference, row 6 has none: EPKDiff[6] is never created and must not be used.
  EPKDiff[7] = Edit(TabSheet5, QStringLiteral("EPKDiff7"), kMoney, 12, false);
  g->addWidget(EPKDiff[7], 7, 4);
  // The new differences of rows 6 and 7 are separate fields, filled from DiffNeu[6] and
  // DiffNeu[7].
  EPKDiffNF = Edit(TabSheet5, QStringLiteral("EPKDiffNF"), kProj, 13, false);
  EPKDiffNP = Edit(TabSheet5, QStringLiteral("EPKDiffNP"), kProj, 13, false);
  g->addWidget(EPKDiffNF, 6, 7);
  g->addWidget(EPKDiffNP, 7, 7);
  EPKNettoG = Edit(TabSheet5, QStringLiteral("EPKNettoG"), kMoney, 12, false);
  EPKFaktorG = Edit(TabSheet5, QStringLiteral("EPKFaktorG"), QStringLiteral("#.###"), 5, false);
  EPKBruttoG = Edit(TabSheet5, QStringLiteral("EPKBruttoG"), kProj, 13, false);
  EPKDiffG = Edit(TabSheet5, QStringLiteral("EPKDiffG"), kMoney, 12, false);
  EPKBruttoNG = Edit(TabSheet5, QStringLiteral("EPKBruttoNG"), kProj, 13, false);
  EPKDiffNG = Edit(TabSheet5, QStringLiteral("EPKDiffNG"), kProj, 13, false);
  g->addWidget(EPKNettoG, 8, 1);
  g->addWidget(EPKFaktorG, 8, 2);
  g->addWidget(EPKBruttoG, 8, 3);
  g->addWidget(EPKDiffG, 8, 4);
  g->addWidget(EPKBruttoNG, 8, 6);
  g->addWidget(EPKDiffNG, 8, 7);
}

// Builds the toolbar and the grid below it and wires both to the same handlers, so a key in the
// grid and a click on the button do the same. The grid works directly on FLogic.FStk, which
// therefore has to outlive it.
void TKalkulation::BuildBomGrid() {
  auto* v = new QVBoxLayout(GridArea);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(1);
  StkToolBar = new QToolBar(GridArea);
  StkToolBar->setObjectName(QStringLiteral("StkToolBar"));
  StkToolBar->setFocusPolicy(Qt::NoFocus);
  // The buttons take no focus: a click on them must not leave the grid they act on.
  auto button = [this](const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(StkToolBar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::NoFocus);
    // A hint may hold two texts separated by a bar, the first for the tooltip and the second for
    // the status bar. "Leistung auflösen!|Leistung löschen ..." shows "Leistung auflösen!" as the
    // tooltip. Without a bar both get the whole text.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    b->setToolTip(bar < 0 ? hint : hint.left(bar));
    b->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    // A widget in a toolbar is shown and hidden through the action that addWidget returns, not
    // through the widget itself. The actions are kept in FBomActions, where ButtonAction looks
    // them up.
    QAction* a = StkToolBar->addWidget(b);
    a->setVisible(false);
    FBomActions << a;
    return b;
  };
  TButtonSearch = button("TButtonSearch", QStringLiteral("&Suchen "), QString());
  SBMehrfach = button("SBMehrfach", QStringLiteral("Mehrfach"), QString());
  SBMehrfach->setCheckable(true);
  TButtonDelete = button("TButtonDelete", QStringLiteral("&Löschen"), QString());
  TButtonInsert = button("TButtonInsert", QStringLiteral("Einfüge&n"), QString());
  SBDigis = button("SBDigis", QStringLiteral("&DiGiS"), QStringLiteral("DIGIS - Daten übernehmen!"));
  SBKopie = button("SBKopie", QStringLiteral("&Kopieren"), QStringLiteral("Stückliste kopieren|Stückliste kopieren"));
  SBAufloesen = button("SBAufloesen", QStringLiteral("&Auflösen"),
                       QStringLiteral("Leistung auflösen!|Leistung löschen und nur die Stückliste der Leistung in "
                                      "diese Stückliste übernehmen!"));
  // The bar keeps its height while its buttons are hidden, so the grid does not jump.
  StkToolBar->setFixedHeight(TButtonSearch->sizeHint().height() + 4);
  v->addWidget(StkToolBar);
  OvcTable1 = new TKalkStklGrid(&FLogic.FStk, GridArea);
  v->addWidget(OvcTable1, 1);
  // Units are numbered from 1 here; element 0 of the list is passed over.
  for (int n = 1; n <= 10; ++n) OvcTable1->Units << BTRVI::Mengeneinheiten[size_t(n)];

  connect(TButtonSearch, &QToolButton::clicked, this, &TKalkulation::TButtonSearchClick);
  connect(TButtonDelete, &QToolButton::clicked, this, &TKalkulation::TButtonDeleteClick);
  connect(TButtonInsert, &QToolButton::clicked, this, &TKalkulation::TButtonInsertClick);
  connect(SBDigis, &QToolButton::clicked, this, &TKalkulation::SBDigisClick);
  connect(SBKopie, &QToolButton::clicked, this, &TKalkulation::SBKopieClick);
  connect(SBAufloesen, &QToolButton::clicked, this, &TKalkulation::SBAufloesenClick);
  // The same condition that the command handlers test on entry: mode 0 and a loaded position.
  OvcTable1->KeysActive = [this] { return FLogic.FModus == 0 && FLogic.FPositionGeladen; };
  OvcTable1->OnEnterGrid = [this] { GridEntered(); };
  OvcTable1->OnLeaveGrid = [this] { GridLeft(); };
  OvcTable1->OnEscape = [this] { EscapeFromGrid(); };
  OvcTable1->OnInsert = [this] { TButtonInsertClick(); };
  OvcTable1->OnDelete = [this] { TButtonDeleteClick(); };
  OvcTable1->OnAssign = [this] { TButtonSearchClick(); };
  OvcTable1->OnSupplierPrices = [this] { LieferantenPreis(); };
  OvcTable1->OnManualLine = [this] { InsertManualLine(); };
  // While a cell is being edited the buttons are disabled, so no command is started from them on a
  // half-typed line.
  OvcTable1->OnEditing = [this](bool editing) { EnableBomButtons(!editing); };
  OvcTable1->OnHint = [this](const QString& hint) {
    // The same two-part hint as for the buttons, except that a hint without a bar leaves the
    // status bar as it is.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    OvcTable1->setToolTip(bar < 0 ? hint : hint.left(bar));
    if (FLogic.OnHint && bar >= 0) FLogic.OnHint(hint.mid(bar + 1));
    UpdateResolveButton();
  };
  TKalkStklModel* m = OvcTable1->Model();
  // Changes made in the grid model and changes made in the list itself both report here and below,
  // so either way the shares go through RechneStk.
  m->OnShare = [this](QChar sign, int level) { RechneStk(sign, level); };
  m->OnMessage = [](const QString& text) { Messages::ShowInformation(text); };
  connect(m, &QAbstractItemModel::dataChanged, this, [this] { UpdateResolveButton(); });
  FLogic.FStk.FShareHook = [this](QChar sign, int level) { RechneStk(sign, level); };
}

// Finds the toolbar action that carries the button. The callers use the result without a check, so
// it may be asked only for buttons made in BuildBomGrid.
QAction* TKalkulation::ButtonAction(QToolButton* b) const {
  for (QAction* a : FBomActions)
    if (StkToolBar->widgetForAction(a) == b) return a;
  return nullptr;
}

// Shows or hides the commands as a group. The resolve button is left out of the loop because it
// also depends on the active line, which UpdateResolveButton decides.
void TKalkulation::ShowBomButtons(bool on) {
  for (QToolButton* b : {TButtonSearch, SBMehrfach, TButtonDelete, TButtonInsert, SBDigis, SBKopie})
    ButtonAction(b)->setVisible(on);
  if (!on) ButtonAction(SBAufloesen)->setVisible(false);
  else UpdateResolveButton();
}

// Changes only whether the buttons can be pressed; which of them are visible stays as it was.
void TKalkulation::EnableBomButtons(bool enabled) {
  for (QToolButton* b : {TButtonSearch, SBMehrfach, TButtonDelete, TButtonInsert, SBDigis, SBAufloesen, SBKopie})
    b->setEnabled(enabled);
}

// Offers the resolve command for a line of kind "S" whose Selbst is not 0, the same test that
// SBAufloesenClick makes. The visibility of the search button's action stands for the whole group:
// with the group hidden, nothing is done.
void TKalkulation::UpdateResolveButton() {
  if (!OvcTable1 || !ButtonAction(TButtonSearch)->isVisible()) return;
  const int row = OvcTable1->ActiveRow();
  const TStkZeile& z = FLogic.FStk.Zeile(row);
  ButtonAction(SBAufloesen)->setVisible(row > 0 && z.Art1 == QLatin1String("S") && z.Selbst != 0);
}

// Runs when the grid takes the focus, and again after the search dialog. It shows the net split
// and the buttons, and opens the catalogue tables on the first entry, so a calculation that never
// uses the grid does not open them.
void TKalkulation::GridEntered() {
  if (FLogic.FModus == 1 || !FLogic.FPositionGeladen) return;
  ShowNetSplit();
  ShowBomButtons(true);
  if (!FCatalogueOpen) {
    // Set before the attempts, so the tables are tried once per window. One that cannot be opened
    // leaves a null pointer, which PrepareCommands passes on as such.
    FCatalogueOpen = true;
    for (auto [n, c] : {std::pair{14, &LHA_KLK}, {6, &ART_KLK}, {9, &LEI_KLK}, {13, &GER_KLK}, {15, &FRM_KLK}}) {
      *c = std::make_unique<TVAccess>();
      if (!FOpen(n, c->get())) c->reset();
    }
  }
  // Lines count from 1. With no active line the first one is chosen, because the commands need a
  // line to act on.
  if (OvcTable1->ActiveRow() == 0) OvcTable1->SetActiveRow(1);
}

// Undoes GridEntered for a real change of focus: the split and the buttons go, and the cost types
// are summed again from the bill before the page is redrawn from them.
void TKalkulation::GridLeft() {
  // Another window or a menu over this one does not leave the grid.
  const Qt::FocusReason why = OvcTable1->LastLeaveReason();
  if (why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason) return;
  if (FLogic.FModus == 1 || !FLogic.FPositionGeladen) return;
  PanelNetto->hide();
  Label11->setText(QStringLiteral("Netto"));
  FLogic.FStk.SumCostTypes(FLogic.FEbene);
  RefreshCostTypePage();
  ShowBomButtons(false);
}

// Moves the focus to the first field of the visible page that can take it: the first factor on the
// position page, the first multiplier on the final price page. In both cases GridLeft follows from
// the change of focus.
void TKalkulation::EscapeFromGrid() {
  if (PageControl1->currentWidget() == TabSheet1) KLKFaktor[1]->setFocus(Qt::OtherFocusReason);
  else if (PageControl1->currentWidget() == TabSheet5) EPKMult[1]->setFocus(Qt::OtherFocusReason);
}

// Takes one level's share of the bill out of the sums with '-' or puts it back with '+'. A change
// to the bill has to stand between the two, otherwise the old or the new share is counted wrongly.
// After '-' the pages keep their figures, apart from the wage per minute; the redraw comes with
// '+', when the sums are complete again.
void TKalkulation::RechneStk(QChar sign, int level) {
  FLogic.RechneStuecklistePlusMinus(level, sign);
  if (sign == u'+') {
    RefreshCostTypePage();
    if (PanelNetto->isVisible()) ShowNetSplit();
    ShowProjectTotals();
  } else {
    KLKMinLohn->SetAsFloat(FLogic.RefreshCostTypePage().MinLohn);
  }
}

// For changes that may touch all levels. Every call with '-' needs a later one with '+'.
void TKalkulation::RechneStkAll(QChar sign) {
  for (int l = 1; l <= 3; ++l) RechneStk(sign, l);
}

// Hands the current tables, switches and level to FCommands. It has to run before each command,
// because the catalogue tables are opened late and the level can change between two commands. The
// pointers are only lent; the window keeps ownership. Tables.Lma is not set here but in
// SBAufloesenClick.
void TKalkulation::PrepareCommands() {
  FCommands.Tables.Kopf = FLogic.FKopf;
  FCommands.Tables.Position = POSKLK.get();
  FCommands.Tables.Lha = LHA_KLK.get();
  FCommands.Tables.Art = ART_KLK.get();
  FCommands.Tables.Lei = LEI_KLK.get();
  FCommands.Tables.Ger = GER_KLK.get();
  FCommands.Tables.Frm = FRM_KLK.get();
  FCommands.Tables.PosTTH = POSKLK_TTH.get();
  FCommands.Switches = OvcTable1->Model()->Switches();
  FCommands.MitCU = BTRVI::MitCU;
  FCommands.GemKosten = FLogic.FGemKosten;
  FCommands.GemKostenDM = FLogic.FGemKostenDM;
  FCommands.Level = FLogic.FEbene;
  FCommands.Share = [this](QChar sign, int level) { RechneStk(sign, level); };
}

// Brings the grid in line with a changed bill. The column is read before the model is reset, so
// that the cursor can return to it. Row 0 means that no line is selected anew; the grid still gets
// the focus if this window is the active one.
void TKalkulation::AfterBomChange(int row) {
  const int column = std::max(0, OvcTable1->ActiveColumn());
  OvcTable1->Model()->Reset();
  if (row > 0) OvcTable1->SetActiveRow(row, column);
  if (OvcTable1->isVisible() && isActiveWindow()) OvcTable1->setFocus(Qt::OtherFocusReason);
  UpdateResolveButton();
}

// Fills lines from the catalogues, either one picked record for the active line or, with
// SBMehrfach pressed, several records one after another. The shares of all levels are out for the
// whole time the search is open.
void TKalkulation::TButtonSearchClick() {
  if (FLogic.FModus != 0 || !FLogic.FPositionGeladen) return;
  OvcTable1->EndEdit();
  FLogic.FStk.Disarm();
  PrepareCommands();
  int row = std::max(1, OvcTable1->ActiveRow());
  QStringList messages;
  RechneStkAll(u'-');
  TPageSearcherCall call;
  call.Calculation = true;
  call.PickMode = !SBMehrfach->isChecked();
  if (!call.PickMode) {
    // Called for each record taken while the search is open. AddPickedRecord returns the line it
    // used, and that becomes the starting point for the next record. The lambda holds row and
    // messages by reference, so it must not be called after this method has returned.
    call.OnTakeItem = [&](QObject*, QChar kind, const QString&, const QString&, const QString&, const QString&, double,
                          double, double, int position, bool, bool) {
      QString message;
      row = FCommands.AddPickedRecord(row, kind, position, &message);
      if (!message.isEmpty()) messages << message;
      OvcTable1->Model()->Reset();
      OvcTable1->SetActiveRow(row);
    };
  }
  ShowPageSearcher(this, call);
  // A picked position of 0 means that the dialog was left without a choice.
  if (call.PickMode && call.PickedPosition != 0) {
    QString message;
    FCommands.AssignMasterRecord(row, call.PickedKZ, call.PickedPosition, &message);
    if (!message.isEmpty()) messages << message;
  }
  // Has to run even if nothing was picked, because the shares were taken out above in any case.
  RechneStkAll(u'+');
  FLogic.FStk.FStkGeaendert = true;
  AfterBomChange(row);
  GridEntered();
  // The messages are held back until the shares are in again and the grid is redrawn, so the
  // message boxes appear over consistent figures.
  for (const QString& m : messages) Messages::ShowInformation(m);
}

// Inserts a line at the active row. The grid is redrawn after a refusal as well, which also gives
// it the focus back after the warning.
void TKalkulation::TButtonInsertClick() {
  if (FLogic.FModus != 0 || !FLogic.FPositionGeladen) return;
  OvcTable1->EndEdit();
  const int row = OvcTable1->ActiveRow();
  if (row < 1) return;
  if (!FLogic.FStk.InsertLine(row)) Messages::ShowWarning(FLogic.FStk.LastError());
  AfterBomChange(row);
}

// The edit is ended before the row is read, so the cell's value is stored before its line is
// handled.
void TKalkulation::TButtonDeleteClick() {
  if (FLogic.FModus != 0 || !FLogic.FPositionGeladen) return;
  OvcTable1->EndEdit();
  const int row = OvcTable1->ActiveRow();
  if (row < 1) return;
  FLogic.FStk.DeleteRequest(row);
  AfterBomChange(row);
}

// Looks up supplier prices for a line of kind "M" that has an article number, and takes the chosen
// price into the line. Nothing happens if BTRVI::OhneLip is off.
void TKalkulation::LieferantenPreis() {
  if (FLogic.FModus != 0 || !FLogic.FPositionGeladen || !BTRVI::OhneLip) return;
  OvcTable1->EndEdit();
  const int row = OvcTable1->ActiveRow();
  const TStkZeile& z = FLogic.FStk.Zeile(row);
  if (row < 1 || z.Art1 != QLatin1String("M") || z.Konto.trimmed().isEmpty()) return;
  PrepareCommands();
  TLiefPreisCall call;
  call.CallerAccess = FLogic.FKopf;
  call.ArtikelNr = z.Konto;
  call.LiefNr = z.Lief[1];
  // Passes just the first line of a text of several lines: "Rohr\r\nverzinkt" gives "Rohr".
  call.Bezeichnung = z.Text.section(QStringLiteral("\r\n"), 0, 0);
  call.EditFlag = 0;
  call.KeyNumber = 0;
  call.Currency = BTRVI::EuroMode;
  call.ShowOnlyOnChoice = true;
  ShowLief_Preis(this, call);
  // The share goes out and in inside, around the line's new price.
  if (call.Taken())
    FCommands.TakeSupplierPrice(row, call.Result.ArtikelNr, call.Result.LiefNr, call.Result.BestellNr,
                                call.Result.KalkEK);
  AfterBomChange(row);
}

void TKalkulation::InsertManualLine() {
  if (FLogic.FModus != 0 || !FLogic.FPositionGeladen) return;
  OvcTable1->EndEdit();
  const int row = OvcTable1->ActiveRow();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  QString message;
  // The current time is passed in to number the line. A line made at 10:15:30 is followed by a
  // pause of one second, so the next one cannot be made before 10:15:31.
  const bool done = TKalkStklFill::InsertManualLine(FLogic.FStk, row, OvcTable1->ActiveColumn(),
                                                    QDateTime::currentDateTime(), &message);
  // Two manual lines made one after the other get numbers a second apart.
  if (done) QThread::msleep(1000);
  // The cursor is restored before the message box, so the user does not answer it under a wait
  // cursor.
  QGuiApplication::restoreOverrideCursor();
  AfterBomChange(row);
  if (!message.isEmpty()) Messages::ShowWarning(message);
}

// Imports a UGS file into the bill: first the question for a supplier mark, then the choice of
// file, then the import and the offer to delete the file. Leaving the file dialog without a file
// skips the import and the deletion.
void TKalkulation::SBDigisClick() {
  if (FLogic.FModus != 0 || !FLogic.FPositionGeladen) return;
  OvcTable1->EndEdit();
  FLogic.FStk.FStkGeaendert = true;
  // Stays a null character if no mark is wanted or the search yields nothing. Otherwise it is the
  // first character of the trimmed mark, so " AB" gives 'A'.
  QChar prefix;
  if (Messages::AskYesNo(QStringLiteral("Lieferantenkennzeichen benutzen?"))) {
    TSearchDialogCall call;
    call.SuchKZ = u'K';
    if (ShowSearchDialog(this, call) && !call.ResultKennung.trimmed().isEmpty()) prefix = call.ResultKennung.trimmed().at(0);
    activateWindow();
  }
  QString path;
  // If ChooseUgsFile is set, it supplies the path and the dialog is not opened.
  if (ChooseUgsFile) {
    path = ChooseUgsFile(this);
  } else {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("UGSOpenDialog"));
    dialog.setNameFilter(QStringLiteral("DIGIS (UGS) Dateien (*.UGS *.ugs)"));
    dialog.setDefaultSuffix(QStringLiteral("ugs"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(TForm_Controll::GetPfad(10));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().first();
  }
  if (!path.isEmpty()) {
    PrepareCommands();
    const int row = std::max(1, OvcTable1->ActiveRow());
    const bool exists = QFileInfo::exists(path);
    if (exists && FLogic.OnHint) FLogic.OnHint(QStringLiteral("Daten werden übernommen!"));
    const TStklAddResult res = FCommands.ImportUgsFile(row, path, prefix);
    // The conditions run in order: the question appears only for a file that was there before the
    // import, the file is removed only after a yes, and the error shows only if that removal
    // failed.
    if (exists && Messages::AskYesNo(QStringLiteral("Übernommene Datei löschen?")) && !QFile::remove(path))
      Messages::ShowError(QStringLiteral("Die Datei konnte nicht gelöscht werden."));
    AfterBomChange(res.LastRow);
    if (!res.Message.isEmpty()) Messages::ShowWarning(res.Message);
  }
  // A native file dialog can change the working directory of the process. It is set back here,
  // also when no file was chosen.
  QDir::setCurrent(BTRVI::RootPath);
}

// Replaces a line of kind "S" by the bill behind it. The test that makes the button visible is
// repeated after EndEdit, because the value just taken over may have changed the line.
void TKalkulation::SBAufloesenClick() {
  if (FLogic.FModus != 0 || !FLogic.FPositionGeladen) return;
  OvcTable1->EndEdit();
  const int row = OvcTable1->ActiveRow();
  const TStkZeile& z = FLogic.FStk.Zeile(row);
  if (row < 1 || z.Art1 != QLatin1String("S") || z.Selbst == 0) return;
  if (!FLmaOpen) {
    // As with the catalogue tables, there is one attempt per window, and a failed open leaves a
    // null pointer.
    FLmaOpen = true;
    LMA_K = std::make_unique<TVAccess>();
    if (!FOpen(12, LMA_K.get())) LMA_K.reset();
  }
  PrepareCommands();
  // Set after PrepareCommands, which fills in the other tables but not this one.
  FCommands.Tables.Lma = LMA_K.get();
  const TStklAddResult res = FCommands.ResolveRow(row);
  AfterBomChange(row);
  if (!res.Message.isEmpty()) Messages::ShowWarning(res.Message);
}

// Copies the bills of marked positions into this one. The lines are counted before the search
// opens; if there are any, the user chooses: Yes appends, No copies with append off, and any other
// answer leaves the bill unchanged.
void TKalkulation::SBKopieClick() {
  if (FLogic.FModus != 0 || !FLogic.FPositionGeladen) return;
  OvcTable1->EndEdit();
  const int anzahl = TKalkStklFill::CountLines(FLogic.FStk);
  TSearchFktCall call;
  call.PositionsKopie = true;
  call.StuecklistenKopie = true;
  ShowSearchFkt(this, call);
  activateWindow();
  raise();
  if (call.Markiert.isEmpty()) {
    // Row 0 redraws the grid and returns the focus without selecting another line.
    AfterBomChange(0);
    return;
  }
  bool append = false;
  if (anzahl > 0) {
    const int answer = Messages::MessageDlg(TKalkStklFill::CopyQuestionText(), TMsgDlgType::mtWarning, mbYesNoCancel,
                                            QStringLiteral("Ihre Wahl"));
    if (answer != mrYes && answer != mrNo) {
      AfterBomChange(0);
      return;
    }
    append = answer == mrYes;
  }
  PrepareCommands();
  const TStklAddResult res = FCommands.CopyPositions(call.Markiert, append);
  AfterBomChange(std::max(1, OvcTable1->ActiveRow()));
  if (!res.Message.isEmpty()) Messages::ShowWarning(res.Message);
}

// Loads the position, fills the window and starts the project summary. It is meant to run before
// the window is shown: changing a window flag hides a visible window in Qt, and showEvent relies
// on what is loaded here. If no position is loaded, just the project description and the project
// totals are shown.
void TKalkulation::OpenCalculation(TVAccess* kopf, int32_t positionRecord, int32_t erstePos, const QString& projektKey,
                                   int modus, bool ohneEndpreis) {
  if (ohneEndpreis) PageControl1->setTabVisible(3, false);
  FLogic.SetTables(kopf, POSKLK.get(), PSTK.get());
  if (modus == 1) setWindowFlag(Qt::Tool, true);
  // Mode 0 is the full window with the bill of materials; in the other mode the grid area is
  // hidden and its model set inactive.
  GridArea->setVisible(modus == 0);
  TKalkStklSwitches sw;
  sw.StkMenge = BTRVI::StkMenge;
  sw.StkFakMat = BTRVI::StkFakMat;
  sw.StlPreisInPos = BTRVI::StlPreisInPos;
  sw.GeraetMin = GetFir_Para && GetFir_Para->GetGeraetMin();
  OvcTable1->Model()->SetSwitches(sw);
  OvcTable1->Model()->SetInactive(modus == 1);
  // Set before the window appears, so that showEvent disables the close button until
  // SummaryFinished enables it.
  FLogic.FSummeLaeuft = true;
  const bool loaded = FLogic.OpenCalculation(positionRecord, erstePos, projektKey, modus);
  // The summary walks the chain on its own position block.
  POSKLK_TTH->SetPosition(positionRecord);
  POSKLK_TTH->GetDirect();
  FSummary->Init(POSKLK_TTH.get(), erstePos);
  // The summary needs the multipliers of the header, which are copied after FLogic has opened the
  // calculation and before Start.
  for (int t = 1; t <= 7; ++t)
    for (int l = 1; l <= 3; ++l) FSummary->Multiplier[size_t(t)][size_t(l)] = FLogic.FMultKopf[t][l];
  FSummary->SetPriority(tpIdle);
  // Has to be set before Start, otherwise the summary could end with nobody told and the close
  // button would stay disabled.
  FSummary->OnTerminate = [this](TZRSummaryController*) { SummaryFinished(); };
  FSummary->Start();
  StaticPosBez1->setText(FLogic.StaticPosBez1);
  if (loaded && FLogic.FPositionGeladen) {
    // Comes before RefreshCostTypePage, because it resets the colour of the difference fields that
    // the refresh then sets by sign.
    SetPriceCaption(FLogic.FFestpreis);
    PageControl1->setCurrentWidget(TabSheet1);
    StaticPosNr->setText(FLogic.StaticPosNr);
    StaticPosEinheit->setText(FLogic.StaticPosEinheit);
    StaticPosMenge->setText(FLogic.StaticPosMenge);
    StaticPosBez2->setText(FLogic.StaticPosBez2);
    StatLabel->setText(FLogic.StatLabel);
    RefreshCostTypePage();
    OvcTable1->Model()->SetLevel(FLogic.FEbene);
    if (FLogic.FStk.ReadOnly()) Messages::ShowWarning(FLogic.FStk.LastError());
  }
  ShowProjectTotals();
}

// Restores the size and position stored for the mode, then brings tabs, flags and totals to the
// state of the loaded calculation.
void TKalkulation::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FLogic.FModus == 0) {
    FormPosition1->RestorePosition();
  } else {
    FormPosition2->RestorePosition();
    // The minimum height is 257, so a loaded position gives max(258, 257) = 258 and an empty
    // window 257.
    SetWindowHeight(FLogic.FPositionGeladen ? std::max(258, minimumHeight()) : minimumHeight());
  }
  // Remembers the height of the position page. PageControl1Change returns to it from the lower
  // final price page, and FormClose saves it.
  FHoehePos = height();
  PanelNetto->hide();
  FLogic.FDiffMalMenge = false;
  FInLevel = true;
  // Levels run from 1 to 3, tab indexes from 0 to 2. A changed index emits currentChanged and so
  // runs the level handlers.
  TabSet1->setCurrentIndex(FLogic.FEbene - 1);
  TabSet2->setCurrentIndex(FLogic.FEbene - 1);
  FInLevel = false;
  FLogic.FEbeneStart = FLogic.FEbene;
  for (int l = 1; l <= 3; ++l) FLogic.FEbeneMultGeaendert[l] = false;
  FTime->FormShow();
  ShowProjectTotals();
  ButtonESC->setEnabled(!FLogic.FSummeLaeuft);
}

// The flag marks a resize made by the program, which resizeEvent then does not pass on to FTime.
void TKalkulation::SetWindowHeight(int h) {
  FSizing = true;
  resize(width(), h);
  FSizing = false;
}

void TKalkulation::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Passes on heights set by the user while the window is visible; the program's own changes are
  // held back by FSizing.
  if (!FSizing && isVisible()) FTime->FormResize(height());
}

double TKalkulation::PositionMinutes() const {
  return FLogic.FPositionGeladen ? FLogic.ZeitMinuten() : 0.0;
}
void TKalkulation::SetPositionMinutes(double minutes) { FLogic.SetZeit(minutes); }
// Adjusts the totals for cost type 1, labour, with the current level and quantity.
void TKalkulation::AdjustProjectTotals(bool withTime, QChar sign) {
  FLogic.AdjustProjectTotals(withTime, sign, 1, FLogic.FEbene, FLogic.FMenge);
}
bool TKalkulation::PositionPageActive() const { return PageControl1->currentWidget() == TabSheet1; }

// Marks a fixed price with a bold caption and lighter figures for gross price and difference,
// since those two columns are then not the plain result of the factors. It overwrites the red of
// negative differences, so RefreshCostTypePage has to run after it.
void TKalkulation::SetPriceCaption(bool fixed) {
  Label13->setText(fixed ? QStringLiteral("Festpreis") : QStringLiteral("Brutto"));
  QFont f = Label13->font();
  f.setBold(fixed);
  Label13->setFont(f);
  const QColor c = fixed ? palette().color(QPalette::Inactive, QPalette::WindowText).lighter(160) : QColor(Qt::black);
  for (int t = 1; t <= 5; ++t) {
    KLKBrutto[t]->SetDisabledTextColor(c);
    KLKDiff[t]->SetDisabledTextColor(c);
  }
}

void TKalkulation::ColourDiff(TZRNumericEdit* e, double value) {
  // Rounds before testing the sign, so the colour matches the two decimals shown: -0.004 rounds to
  // zero and stays black, -0.006 becomes -0.01 and turns red.
  e->SetDisabledTextColor(TForm_Controll::Round2(value) < 0 ? QColor(Qt::red) : QColor(Qt::black));
}

// Redraws the position page from FLogic. Editable fields that have the focus are left alone, so a
// value being typed is not replaced under the cursor.
void TKalkulation::RefreshCostTypePage() {
  if (!FLogic.FPositionGeladen) return;
  const TCostTypeView v = FLogic.RefreshCostTypePage();
  for (int t = 1; t <= 5; ++t) {
    if (!KLKNetto[t]->hasFocus()) KLKNetto[t]->SetAsFloat(v.Netto[t]);
    if (!KLKFaktor[t]->hasFocus()) KLKFaktor[t]->SetAsFloat(v.Faktor[t]);
    KLKFaktor[t]->setToolTip(v.FaktorHint[t]);
    KlkMulti[t]->SetAsFloat(v.Multi[t]);
    KLKBrutto[t]->SetAsFloat(v.Brutto[t]);
    KLKDiff[t]->SetAsFloat(v.Diff[t]);
    // With a fixed price the lighter colour set by SetPriceCaption is kept.
    if (!FLogic.FFestpreis) ColourDiff(KLKDiff[t], v.Diff[t]);
  }
  if (!KLKMittellohn->hasFocus()) KLKMittellohn->SetAsFloat(v.Mittellohn);
  if (!KLKZeit1->hasFocus()) FTime->ShowPositionTime();
  // Values written by the program must not look typed: FieldExit stores the time only if the field
  // is marked as modified.
  for (TZRNumericEdit* e : {KLKZeit1, KLKMittellohn}) e->SetModified(false);
  KLKMinLohn->SetAsFloat(v.MinLohn);
  KLKNettoG->SetAsFloat(v.NettoG);
  KlkBruttoG->SetAsFloat(v.BruttoG);
  KLKDiffG->SetAsFloat(v.DiffG);
  ColourDiff(KLKDiffG, v.DiffG);
  KLKFaktorG->SetAsFloat(v.FaktorG);
  StaticPosEP->setText(v.EP);
  StaticPosGP->setText(v.GP);
}

// Shows the net cost of each type in two parts, one from the bill of materials and one beside it.
// Elements 1 to 5 are the cost types, as in the field arrays. The panel shares its cells with
// other fields and is raised so that it covers them.
void TKalkulation::ShowNetSplit() {
  double stk[6] = {}, rest[6] = {}, stkG = 0, restG = 0;
  FLogic.NetSplit(stk, rest, stkG, restG);
  Label11->setText(QStringLiteral("Ges.Netto"));
  for (int t = 1; t <= 5; ++t) {
    KLKStkNetto[t]->SetAsFloat(stk[t]);
    KLKGesNetto[t]->SetAsFloat(rest[t]);
  }
  KLKStkNettoGes->SetAsFloat(stkG);
  KLKGesNettoG->SetAsFloat(restG);
  PanelNetto->show();
  PanelNetto->raise();
}

// Elements 1 to 5 are the cost types and element 6 is the total. The colour of row 5 follows the
// stored difference of the current level, not the figure displayed.
void TKalkulation::ShowProjectTotals() {
  double g[7] = {}, d[7] = {};
  FLogic.ProjectColumns(g, d);
  for (int t = 1; t <= 5; ++t) {
    GGes[t]->SetAsFloat(g[t]);
    GGesDif[t]->SetAsFloat(d[t]);
    ColourDiff(GGesDif[t], t == 5 ? FLogic.FProjDiff[5][FLogic.FEbene] : d[t]);
  }
  GGesT->SetAsFloat(g[6]);
  GGesDifT->SetAsFloat(d[6]);
  ColourDiff(GGesDifT, d[6]);
  FTime->ShowTotalTime();
}

// Recalculates and redraws the final price page. A changedType of 1 to 5 names the multiplier just
// edited; 0 means that the page is shown for another reason, such as a change of level. The
// multiplier with the focus keeps its text.
void TKalkulation::ShowFinalPricePage(int changedType) {
  const TFinalPriceView v = FLogic.ShowFinalPricePage(changedType);
  for (int t = 1; t <= 5; ++t) {
    EPKNetto[t]->SetAsFloat(v.Netto[t]);
    EPKFaktor[t]->SetAsFloat(v.Faktor[t]);
    EPKBrutto[t]->SetAsFloat(v.Brutto[t]);
    EPKDiff[t]->SetAsFloat(v.Diff[t]);
    if (!EPKMult[t]->hasFocus()) EPKMult[t]->SetAsFloat(v.Mult[t]);
    EPKMult[t]->SetModified(false);
    EPKBruttoN[t]->SetAsFloat(v.BruttoNeu[t]);
    EPKDiffN[t]->SetAsFloat(v.DiffNeu[t]);
  }
  for (int t = 6; t <= 7; ++t) {
    EPKBrutto[t]->SetAsFloat(v.Brutto[t]);
    EPKBruttoN[t]->SetAsFloat(v.BruttoNeu[t]);
  }
  EPKDiff[7]->SetAsFloat(v.Diff[7]);
  EPKDiffNF->SetAsFloat(v.DiffNeu[6]);
  EPKDiffNP->SetAsFloat(v.DiffNeu[7]);
  EPKNettoG->SetAsFloat(v.NettoG);
  EPKFaktorG->SetAsFloat(v.FaktorG);
  EPKBruttoG->SetAsFloat(v.BruttoG);
  EPKDiffG->SetAsFloat(v.DiffG);
  EPKBruttoNG->SetAsFloat(v.BruttoNeuG);
  EPKDiffNG->SetAsFloat(v.DiffNeuG);
}

// Switches the level of the position page. A tab bar reports -1 when it has no current tab, which
// is ignored. The caption comes before the refresh, which sets the colours of the differences
// again.
void TKalkulation::TabSet1Change(int index) {
  if (index < 0) return;
  FLogic.ChangeLevel(index + 1);
  OvcTable1->Model()->SetLevel(FLogic.FEbene);
  SetPriceCaption(FLogic.FFestpreis);
  ShowProjectTotals();
  RefreshCostTypePage();
  if (PanelNetto->isVisible()) ShowNetSplit();
}

void TKalkulation::TabSet2Change(int index) {
  if (index < 0) return;
  FLogic.ChangeFinalPriceLevel(index + 1);
  ShowFinalPricePage(0);
}

// Completes the page being left before the new one is drawn: the field in edit is taken over,
// changed header values are written, and only then is the other page filled.
void TKalkulation::PageControl1Change(int index) {
  // A tab takes no focus: the field in edit hands its value over as leaving it would.
  if (auto* e = qobject_cast<TZRNumericEdit*>(focusWidget()); e && e != FExited) {
    FieldExit(e);
    // Marks the field as already left. Without it the later loss of focus would run FieldExit
    // again and add its share to the totals twice.
    FExited = e;
  }
  if (FLogic.FKopfGeaendert) {
    // A failed write is reported, and the change of page still goes on with the values in memory.
    if (FLogic.Update_FKT() != 0) Messages::ShowError(FLogic.LastError());
    FLogic.FStk.SumCostTypes(FLogic.FEbene);
    RefreshCostTypePage();
    ShowProjectTotals();
  }
  QWidget* page = PageControl1->widget(index);
  if (page == TabSheet1) {
    Panel1->show();
    TabSet1->setCurrentIndex(FLogic.FEbene - 1);
    // The grid needs at least 406; a window that was higher gets its old height back. A remembered
    // 600 stays 600, while 300 becomes 406.
    if (FLogic.FModus == 0) SetWindowHeight(std::max(406, FHoehePos));
  } else if (page == TabSheet5) {
    TabSet2->setCurrentIndex(FLogic.FEbene - 1);
    FLogic.FEbeneEndpreis = FLogic.FEbene;
    Panel1->hide();
    // The final price page needs less height, as the head panel is hidden. FHoehePos is not
    // touched, so the higher size is still known.
    SetWindowHeight(FLogic.FModus == 0 ? 265 : 257);
    ShowFinalPricePage(0);
  }
  FLastPage = index;
}

// Takes over the finished project sums. A window already closed ignores them. The sums are first
// copied into FLogic, because the totals, the final price page and the title are all drawn from
// there.
void TKalkulation::SummaryFinished() {
  if (FClosed) return;
  TKalkulationLogic::TSummary s;
  for (int t = 1; t <= 7; ++t)
    for (int l = 1; l <= 3; ++l) {
      s.Netto[t][l] = FSummary->NetCost[size_t(t)][size_t(l)];
      s.Brutto[t][l] = FSummary->FactorValue[size_t(t)][size_t(l)];
      s.BruttoFakt[t][l] = FSummary->Value[size_t(t)][size_t(l)];
      s.Diff[t][l] = FSummary->Margin[size_t(t)][size_t(l)];
    }
  for (int l = 1; l <= 3; ++l) {
    s.Zeit[l] = FSummary->WorkTime[size_t(l)];
    s.LosBrutto[l] = FSummary->LotValue[size_t(l)];
    s.TitelBrutto[l] = FSummary->TitleValue[size_t(l)];
  }
  FLogic.SummaryFinished(s);
  ShowProjectTotals();
  ShowFinalPricePage(0);
  setWindowTitle(FLogic.CaptionAfterSummary(s));
  ButtonESC->setEnabled(true);
  // In mode 1 the time is the first thing to enter, so it gets the focus as soon as the totals are
  // there.
  if (FLogic.FModus == 1 && KLKZeit1->isEnabled() && isVisible()) KLKZeit1->setFocus();
}

// Takes the field's share out of the project totals before it is edited; FieldExit puts the share
// of the new value back. The two have to be called in pairs with the same level and quantity, or
// the totals drift.
void TKalkulation::FieldEnter(TZRNumericEdit* e) {
  const int l = FLogic.FEbene;
  const double q = FLogic.FMenge;
  for (int t = 1; t <= 5; ++t) {
    if (e == KLKNetto[t]) {
      // The net value of type 1, labour, is tied to the working time, so the time is adjusted
      // along with it; for the other types it is not.
      FLogic.AdjustProjectTotals(t == 1, u'-', t, l, q);
      ShowNetSplit();
    } else if (e == KLKFaktor[t]) {
      FLogic.FFaktorGetippt = false;
      e->SetModified(false);
      FLogic.AdjustProjectTotals(true, u'-', t, l, q);
    }
  }
  // The flag says whether the time is adjusted too: true for the time field, false for the wage,
  // the same values FieldExit uses when it adds the share back.
  if (e == KLKZeit1) FTime->TimeFieldEntered(true);
  if (e == KLKMittellohn) FTime->TimeFieldEntered(false);
  // Cleared on entry, so that FieldExit can tell a typed value from a field that was merely
  // visited.
  e->SetModified(false);
}

// Stores the value, redraws the page and then puts the share back with '+', in this order, so that
// the totals receive the new figures. The '+' is also due when nothing was typed, because
// FieldEnter took the share out in any case.
void TKalkulation::FieldExit(TZRNumericEdit* e) {
  const int l = FLogic.FEbene;
  const double q = FLogic.FMenge;
  for (int t = 1; t <= 5; ++t) {
    if (e == KLKNetto[t]) {
      PanelNetto->hide();
      Label11->setText(QStringLiteral("Netto"));
      FLogic.SetNetto(t, e->AsFloat());
      RefreshCostTypePage();
      FLogic.AdjustProjectTotals(t == 1, u'+', t, l, q);
      ShowProjectTotals();
    } else if (e == KLKFaktor[t]) {
      // An untouched factor is not stored again; just its share returns to the totals.
      if (e->Modified()) {
        FLogic.SetFaktor(t, e->AsFloat());
        RefreshCostTypePage();
      }
      FLogic.AdjustProjectTotals(true, u'+', t, l, q);
      ShowProjectTotals();
    }
  }
  if (e == KLKZeit1) {
    if (e->Modified()) {
      FTime->StorePositionTime();
      RefreshCostTypePage();
    }
    FLogic.AdjustProjectTotals(true, u'+', 1, l, q);
    ShowProjectTotals();
  }
  if (e == KLKMittellohn) {
    FLogic.SetMittellohn(e->AsFloat());
    RefreshCostTypePage();
    FLogic.AdjustProjectTotals(false, u'+', 1, l, q);
    ShowProjectTotals();
  }
  // Multipliers have no counterpart in FieldEnter, as they take no share out of the totals. A
  // typed one is stored and the page recalculated for its cost type.
  for (int t = 1; t <= 5; ++t)
    if (e == EPKMult[t] && e->Modified()) {
      FLogic.EditMultiplier(t, e->AsFloat());
      ShowFinalPricePage(t);
    }
}

// Turns focus and key events of the editable fields into FieldEnter and FieldExit. It does nothing
// while the window is closing or when no position is loaded.
bool TKalkulation::eventFilter(QObject* watched, QEvent* event) {
  auto* e = qobject_cast<TZRNumericEdit*>(watched);
  if (e && !FClosing && FLogic.FPositionGeladen) {
    if (event->type() == QEvent::FocusIn) {
      // A new entry starts a new pair, so its exit has to count again, even for the same field.
      FExited = nullptr;
      FieldEnter(e);
    } else if (event->type() == QEvent::FocusOut) {
      if (e != FExited) FieldExit(e);
      // Set after every exit, so that a change of page or Escape does not process the same field a
      // second time.
      FExited = e;
      RedirectFocusAfterExit(e, static_cast<QFocusEvent*>(event)->reason());
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
      // The ends of the two field rings: the last net goes on to the time, the five
      // multipliers run round in both directions.
      const int key = static_cast<QKeyEvent*>(event)->key();
      const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
      TZRNumericEdit* to = nullptr;
      if (e == KLKNetto[5] && (enter || key == Qt::Key_Down)) to = KLKZeit1;
      else if (e == EPKMult[1] && key == Qt::Key_Up) to = EPKMult[5];
      else if (e == EPKMult[5] && key == Qt::Key_Down) to = EPKMult[1];
      if (to && to->isEnabled() && to->isVisible()) {
        // Moving the focus sends a focus-out event to the old field, which takes its value over.
        // Returning true keeps the key from also moving the focus in the usual way.
        to->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Escape closes with the value typed taken first.
      FieldExit(e);
      FExited = e;
      // Switches this filter off before closing starts, so that focus changes caused by question
      // boxes do not enter or leave fields.
      FClosing = true;
      TButtonESCClick();
      // A close that failed leaves the window open with the field in edit: it is entered again,
      // so that its contribution leaves the totals once more and the next exit takes its value.
      if (!FClosed && e->hasFocus()) {
        FExited = nullptr;
        FieldEnter(e);
      }
      // Consumed here, because an Escape that reached the dialog would call reject and close a
      // second time.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Closes the field rings for any other way of leaving the last field. The last net leads back to
// the time only in mode 1, where no grid follows it.
void TKalkulation::RedirectFocusAfterExit(TZRNumericEdit* e, Qt::FocusReason reason) {
  // Another window or a menu taking the focus leaves the field where it is.
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  TZRNumericEdit* to = nullptr;
  if (e == EPKMult[5]) to = EPKMult[1];
  else if (e == KLKNetto[5] && FLogic.FModus == 1) to = KLKZeit1;
  // A page being left hides the field the focus would go back to.
  if (to && to->isEnabled() && to->isVisible() && !to->hasFocus()) to->setFocus(Qt::TabFocusReason);
}

// Saves and closes. A status other than 0 from FLogic.Close means that storing failed: the error
// is shown, the field events are switched on again and the window stays open. On success the
// caller is told first, while POSKLK still exists, and then the window closes as accepted.
void TKalkulation::TButtonESCClick() {
  // A cell in edit hands its value over first.
  if (OvcTable1) OvcTable1->EndEdit();
  FClosing = true;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const int status = FLogic.Close([](const QString& q) { return Messages::AskYesNo(q); });
  QGuiApplication::restoreOverrideCursor();
  if (status != 0) {
    FClosing = false;
    Messages::ShowError(FLogic.LastError());
    return;
  }
  // The editor is told after the commit, so that it reloads what is stored.
  if (OnPositionChanged && FLogic.FPositionGeladen)
    OnPositionChanged(this, QStringLiteral("EP"), POSKLK.get(), FLogic.FGemeldetesBrutto);
  FormClose();
  accept();
}

// Leaves without saving, unless the bill was changed and the user wants it stored. Then
// TButtonESCClick takes over, and the window stays open if storing fails.
void TKalkulation::reject() {
  if (OvcTable1) OvcTable1->EndEdit();
  // The close box and Escape outside a field: a changed bill of materials is offered for saving.
  if (FLogic.FStk.FStkGeaendert && Messages::AskYesNo(TKalkulationLogic::BomChangedQuestionText())) {
    TButtonESCClick();
    return;
  }
  FormClose();
  // Calls the base class directly; this class's own reject would ask the question again.
  QDialog::reject();
}

// The event is ignored first and reject decides, because the user may choose to save and the
// saving may fail. Once FormClose has run, the close goes through without questions.
void TKalkulation::closeEvent(QCloseEvent* event) {
  if (FClosed) {
    event->accept();
    return;
  }
  event->ignore();
  reject();
}

// Stores the window position and detaches the summary. It is reached from several ways of closing
// and from the destructor, and FClosed lets it work once.
void TKalkulation::FormClose() {
  if (FClosed) return;
  FClosed = true;
  if (FLogic.FModus == 0) {
    // On another page the window may have been made lower, so the height of the position page is
    // restored before saving; otherwise the next start would open too low for the grid.
    if (PageControl1->currentWidget() != TabSheet1 && FHoehePos > 0) SetWindowHeight(FHoehePos);
    FormPosition1->SavePosition();
  }
  else FormPosition2->SavePosition();
  // A summary that ends later must not call back into a window that is closed or being destroyed.
  if (FSummary) FSummary->OnTerminate = nullptr;
  FLogic.FSummeLaeuft = false;
}

// Installs the function through which other parts open this window. The call structure carries the
// input and takes the results, which are copied after exec, while the window on the stack still
// exists. The hook returns true only if the window was accepted, that is, closed by a successful
// save.
void RegisterKalkulationWindow() {
  SetKalkulationHook([](QWidget* owner, TKalkulationCall& call) {
    TKalkulation w(owner);
    w.OnPositionChanged = call.OnPositionChanged;
    w.OpenCalculation(call.Kopf, call.PositionRecord, call.ErstePos, call.ProjektKey, call.Modus, call.OhneEndpreis);
    const bool accepted = w.exec() == QDialog::Accepted;
    call.FKopfGeschrieben = w.Logic().FKopfGeschrieben;
    call.FPositionenNeu = w.Logic().FPositionenNeu;
    return accepted;
  });
}
