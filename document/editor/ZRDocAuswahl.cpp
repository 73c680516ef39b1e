/*
 * Lets the user open a document of a project, start a new one of a chosen type or delete one.
 * FLogic keeps the node list, the pressed type and the result; the handlers pass clicks on and
 * redraw from it. Tree items stand in the order of FLogic->Nodes(), and SelectedNode turns the
 * current item back into an index of that list. Accepting, opening and ending lead to Finish,
 * which saves the window position and takes the dialog result from FLogic->Cancelled. WartungMode
 * must be set before the first show, because FormShow reads it once.
 */
#include "ZRDocAuswahl.h"

#include "BTRVIParams.h"
#include "DocChoiceCalls.h"
#include "FormPosition.h"
#include "TVAccess.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Pixel heights of the accordion. kCollapsed is both the height of a caption button and the base
// height of a closed group, so a closed group shows its caption and nothing below it.
constexpr int kCollapsed = 17;
constexpr int kOpen = 285;

QToolButton* TypeButton(const QString& text, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setCheckable(true);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setMinimumSize(120, 40);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

}  // namespace

TDocAuswahl::TDocAuswahl(QWidget* owner, TVAccess& positions, TVAccess& titles, TVAccess& lots, TVAccess& head,
                         TDocAuswahlLogic::TOpenTable open, TDocAuswahlLogic::TDrawNumber draw)
    : QDialog(owner) {
  setObjectName(QStringLiteral("DocAuswahl"));
  setWindowTitle(QStringLiteral("Auswahl Dokumente"));
  setMinimumHeight(492);
  resize(640, 492);
  FLogic = std::make_unique<TDocAuswahlLogic>(positions, titles, lots, head, std::move(open), std::move(draw));
  FFormPosition = new TFormPosition(this);
  FFormPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FFormPosition->Bereich = QStringLiteral("DocAuswahl2");

  auto* main = new QHBoxLayout(this);
  // The accordion of the type buttons.
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  const QString captions[3] = {QStringLiteral("Angebot/Auftrag"), QStringLiteral("Rechnung"), QStringLiteral("Nachtrag")};
  for (int g = 0; g < 3; ++g) {
    FGroups[g] = new QFrame(this);
    FGroups[g]->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(FGroups[g]);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    FGroupCaptions[g] = new QPushButton(captions[g], FGroups[g]);
    FGroupCaptions[g]->setFixedHeight(kCollapsed);
    FGroupCaptions[g]->setFlat(false);
    v->addWidget(FGroupCaptions[g]);
    FGroupBodies[g] = new QWidget(FGroups[g]);
    auto* b = new QVBoxLayout(FGroupBodies[g]);
    b->setContentsMargins(6, 6, 6, 6);
    v->addWidget(FGroupBodies[g]);
    FGroups[g]->setFixedWidth(150);
    left->addWidget(FGroups[g]);
    // The second caption toggles: if its group is open already, the first group opens instead. The
    // other two captions open their own group, so one group is open whatever is clicked.
    connect(FGroupCaptions[g], &QPushButton::clicked, this, [this, g] {
      if (g == 1) OpenGroup(FOpenGroup == 1 ? 0 : 1);
      else OpenGroup(g);
    });
  }
  left->addStretch(1);
  auto* g0 = static_cast<QVBoxLayout*>(FGroupBodies[0]->layout());
  FAngebot = TypeButton(QStringLiteral("Angebot"), FGroupBodies[0]);
  FAuftragLabel = new QLabel(QStringLiteral("Auftrag:"), FGroupBodies[0]);
  FAuftrag = TypeButton(QStringLiteral("Auftrag"), FGroupBodies[0]);
  FRechnung = TypeButton(QStringLiteral("Direktrechnung"), FGroupBodies[0]);
  FRepRechnung = TypeButton(QStringLiteral("Rep.-Rechnung"), FGroupBodies[0]);
  g0->addWidget(new QLabel(QStringLiteral("Angebot:"), FGroupBodies[0]));
  g0->addWidget(FAngebot);
  g0->addWidget(FAuftragLabel);
  g0->addWidget(FAuftrag);
  g0->addWidget(new QLabel(QStringLiteral("Rechnung:"), FGroupBodies[0]));
  g0->addWidget(FRechnung);
  g0->addWidget(FRepRechnung);
  g0->addStretch(1);
  auto* g1 = static_cast<QVBoxLayout*>(FGroupBodies[1]->layout());
  FTeil = TypeButton(QStringLiteral("Teilrechnung"), FGroupBodies[1]);
  FAbschlag = TypeButton(QStringLiteral("Abschlagsrechnung"), FGroupBodies[1]);
  FSchluss = TypeButton(QStringLiteral("Schlussrechnung"), FGroupBodies[1]);
  FGutschrift = TypeButton(QStringLiteral("Gutschrift"), FGroupBodies[1]);
  for (QToolButton* b : {FTeil, FAbschlag, FSchluss, FGutschrift}) g1->addWidget(b);
  g1->addStretch(1);
  auto* g2 = static_cast<QVBoxLayout*>(FGroupBodies[2]->layout());
  FNachtrag = TypeButton(QStringLiteral("Übernahme"), FGroupBodies[2]);
  // Übernahme opens a window of its own instead of choosing a document type. It must not stay
  // pressed and is therefore missing from the list wired to DocButtonClick.
  FNachtrag->setCheckable(false);
  g2->addWidget(FNachtrag);
  g2->addStretch(1);
  main->addLayout(left);
  for (QToolButton* b : {FAngebot, FAuftrag, FRechnung, FTeil, FAbschlag, FSchluss, FGutschrift})
    connect(b, &QToolButton::clicked, this, [this, b] { DocButtonClick(b); });
  // The supplement window starts its walk at the position held in the head's ERSTEPOS field; a
  // blank field gives 0.
  connect(FNachtrag, &QToolButton::clicked, this, [this] {
    ShowSetNachtrag(this, FLogic->HeadText("ERSTEPOS").toInt());
  });

  // The tree, the notes and the number panel.
  auto* right = new QVBoxLayout;
  FPages = new QTabWidget(this);
  auto* projectPage = new QWidget(FPages);
  auto* pv = new QVBoxLayout(projectPage);
  FTree = new QTreeWidget(projectPage);
  FTree->setHeaderHidden(true);
  // The node texts line up their dates and numbers by blanks.
  FTree->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Together with the filter on the number field this feeds eventFilter, which sees the keys
  // before the widgets do.
  FTree->installEventFilter(this);
  pv->addWidget(FTree, 1);
  FNotes = new QPlainTextEdit(projectPage);
  FNotes->setReadOnly(true);
  FNotes->setMaximumHeight(60);
  QPalette red = FNotes->palette();
  red.setColor(QPalette::Text, Qt::red);
  FNotes->setPalette(red);
  pv->addWidget(FNotes);
  FPages->addTab(projectPage, QStringLiteral("Projekt"));
  FPosTree = new QTreeWidget(FPages);
  FPosTree->setHeaderHidden(true);
  FPages->addTab(FPosTree, QStringLiteral("Positionen"));
  connect(FPages, &QTabWidget::currentChanged, this, [this](int tab) { ZRPageControl1Change(tab); });
  right->addWidget(FPages, 1);

  FNumberPanel = new QFrame(this);
  FNumberPanel->setFrameShape(QFrame::StyledPanel);
  auto* np = new QGridLayout(FNumberPanel);
  FPicture = new QLabel(FNumberPanel);
  FNumberLabel = new QLabel(QStringLiteral("Dokument-Nr.:"), FNumberPanel);
  FDocNr = new QLineEdit(FNumberPanel);
  FDocNr->setMaxLength(10);
  FDocNr->installEventFilter(this);
  FNaechsteNr = new QToolButton(FNumberPanel);
  FNaechsteNr->setText(QStringLiteral("Nächste Nr."));
  FNaechsteNr->setToolTip(QStringLiteral("Nächste Nummer (F7)"));
  FPartLabel = new QLabel(FNumberPanel);
  FPartNr = new QLineEdit(FNumberPanel);
  FPartNr->setReadOnly(true);
  FPartNr->setMaximumWidth(60);
  FDate = new QDateEdit(QDate::currentDate(), FNumberPanel);
  FDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  FDate->setCalendarPopup(true);
  FMengen = new QCheckBox(QStringLiteral("Auftragsmengen"), FNumberPanel);
  np->addWidget(FPicture, 0, 0, 2, 1);
  np->addWidget(FNumberLabel, 0, 1);
  np->addWidget(FDocNr, 0, 2);
  np->addWidget(FNaechsteNr, 0, 3);
  np->addWidget(FPartLabel, 1, 1);
  np->addWidget(FPartNr, 1, 2);
  np->addWidget(new QLabel(QStringLiteral("Datum:"), FNumberPanel), 2, 1);
  np->addWidget(FDate, 2, 2);
  np->addWidget(FMengen, 2, 3);
  right->addWidget(FNumberPanel);
  connect(FNaechsteNr, &QToolButton::clicked, this, [this] { NaechsteNRClick(); });
  // Fires once, a second after NaechsteNRClick has locked the button, and unlocks it.
  FTimer1 = new QTimer(this);
  FTimer1->setSingleShot(true);
  FTimer1->setInterval(1000);
  connect(FTimer1, &QTimer::timeout, this, [this] { FNaechsteNr->setEnabled(true); });

  auto* buttons = new QHBoxLayout;
  FUebernehmen = new QPushButton(QStringLiteral("&Übernehmen"), this);
  FDelete = new QPushButton(QStringLiteral("&Löschen"), this);
  FBeenden = new QPushButton(QStringLiteral("Be&enden  "), this);
  // Without autoDefault, Enter in an input field does not press one of these buttons by accident.
  FUebernehmen->setAutoDefault(false);
  FDelete->setAutoDefault(false);
  FBeenden->setAutoDefault(false);
  buttons->addWidget(FUebernehmen);
  buttons->addWidget(FDelete);
  buttons->addStretch(1);
  buttons->addWidget(FBeenden);
  right->addLayout(buttons);
  main->addLayout(right, 1);
  connect(FUebernehmen, &QPushButton::clicked, this, [this] { B_UebernahmeClick(); });
  connect(FDelete, &QPushButton::clicked, this, [this] { B_DELClick(); });
  connect(FBeenden, &QPushButton::clicked, this, [this] { SBBeendenClick(); });
  connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { ProjektTreeView1DblClick(); });

  FDeleteMenu = new QMenu(this);
  ShowNumberPanel(false);
  FRepRechnung->setVisible(false);
  FMengen->setVisible(false);
  OpenGroup(0);
}

TDocAuswahl::~TDocAuswahl() = default;

void TDocAuswahl::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later shows keep the tree and its selection; the build runs on the first one.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TDocAuswahl::FormShow() {
  FFormPosition->RestorePosition();
  // The logic is given the mode before BuildTree asks it for the nodes.
  FLogic->WartungMode = WartungMode;
  if (WartungMode) {
    FGroups[1]->setVisible(false);
    FGroups[2]->setVisible(false);
    FAuftrag->setVisible(false);
    FAuftragLabel->setVisible(false);
    FGroupCaptions[0]->setText(QStringLiteral("Angebot/Rechn."));
    FGroupCaptions[0]->setToolTip(QStringLiteral("Angebot/Rechnung"));
  }
  BuildTree();
  FTree->setFocus();
}

// The open group gets a fixed 285 pixels; a closed one gets its caption plus the frame on both
// edges, which is 19 with a frame one pixel wide. FOpenGroup has to match what is shown, since the
// caption clicks and BuildTree decide from it which group comes next.
void TDocAuswahl::OpenGroup(int group) {
  FOpenGroup = group;
  for (int g = 0; g < 3; ++g) {
    FGroupBodies[g]->setVisible(g == group);
    FGroups[g]->setFixedHeight(g == group ? kOpen : kCollapsed + 2 * FGroups[g]->frameWidth());
  }
}

// nodes[0] becomes the root and the rest its direct children in list order; SelectedNode counts on
// exactly this layout. An empty list leaves the tree empty and the notes and the accordion
// untouched.
void TDocAuswahl::BuildTree() {
  FLogic->BuildTree();
  FTree->clear();
  const auto& nodes = FLogic->Nodes();
  if (nodes.isEmpty()) return;
  auto* root = new QTreeWidgetItem(FTree, {nodes[0].Text});
  for (int i = 1; i < nodes.size(); ++i) new QTreeWidgetItem(root, {nodes[i].Text});
  FTree->expandAll();
  FTree->setCurrentItem(root);
  FNotes->setPlainText(FLogic->Notes().join(QLatin1Char('\n')));
  // On the first show FOpenGroup is still 0 from the constructor, so a project with an order opens
  // the second group, Rechnung. WartungMode is excepted because it hides that group.
  if (FLogic->HasOrder() && !WartungMode) OpenGroup(FOpenGroup == 1 ? 0 : 1);
}

// Gives the index in FLogic->Nodes(): -1 without a current item, 0 for the root, else the child's
// place plus one. The third child has place 2 under the root and yields 3, the node it was made
// from.
int TDocAuswahl::SelectedNode() const {
  QTreeWidgetItem* item = FTree->currentItem();
  if (!item) return -1;
  if (!item->parent()) return 0;
  return item->parent()->indexOfChild(item) + 1;
}

void TDocAuswahl::ShowNumberPanel(bool on) { FNumberPanel->setVisible(on); }

// Pressing a type button a second time releases it and hides the number panel; pressing another
// switches to that type. The panel is first put into its plain state with number field and
// next-number button, then adjusted to what FLogic reports after PressType.
void TDocAuswahl::DocButtonClick(QToolButton* button) {
  const TDocAuswahlLogic::TTypeButton kind = button == FAngebot     ? TDocAuswahlLogic::tbAngebot
                                             : button == FAuftrag   ? TDocAuswahlLogic::tbAuftrag
                                             : button == FRechnung  ? TDocAuswahlLogic::tbRechnung
                                             : button == FTeil      ? TDocAuswahlLogic::tbTeilRechnung
                                             : button == FAbschlag  ? TDocAuswahlLogic::tbAbschlag
                                             : button == FSchluss   ? TDocAuswahlLogic::tbSchluss
                                                                    : TDocAuswahlLogic::tbGutschrift;
  // Has to be read before PressType, which changes the pressed type.
  const bool wasPressed = FLogic->Pressed() == kind;
  // One group: every other button comes up.
  for (QToolButton* b : {FAngebot, FAuftrag, FRechnung, FTeil, FAbschlag, FSchluss, FGutschrift})
    if (b != button) b->setChecked(false);
  ShowNumberPanel(true);
  FNumberLabel->setVisible(true);
  FDocNr->setVisible(true);
  FNaechsteNr->setVisible(true);
  FMengen->setVisible(false);
  FPicture->clear();
  FPartLabel->setVisible(false);
  FPartNr->setVisible(false);
  const bool ok = FLogic->PressType(wasPressed ? TDocAuswahlLogic::tbNone : kind);
  // Qt has already flipped the checkable button when the click arrives, so its state is set again
  // from the outcome: a refused press or a second press leaves the button up.
  button->setChecked(ok && !wasPressed);
  FNumberLabel->setText(FLogic->NumberLabel());
  if (FLogic->Pressed() == TDocAuswahlLogic::tbNone) {
    ShowNumberPanel(false);
  } else {
    FDate->setDate(QDate::currentDate());
    FPicture->setText(button->text());
    // In part mode the user enters no document number. The field is hidden and emptied, and the
    // read-only FPartNr shows TeilRecNr in its place.
    if (FLogic->PartMode()) {
      FNumberLabel->setVisible(false);
      FDocNr->setVisible(false);
      FNaechsteNr->setVisible(false);
      FDocNr->clear();
      FPartLabel->setText(FLogic->PartLabel());
      FPartLabel->setVisible(true);
      FPartNr->setVisible(true);
      FPartNr->setText(QString::number(FLogic->TeilRecNr));
    }
    FMengen->setVisible(FLogic->QuantitiesShown());
    if (FDocNr->isVisible()) FDocNr->setFocus();
  }
  // Deleting is offered only while no type button is pressed.
  FDelete->setEnabled(FLogic->Pressed() == TDocAuswahlLogic::tbNone);
}

void TDocAuswahl::NaechsteNRClick() {
  // F7 comes here through eventFilter and not through the button, so the lock has to be checked by
  // hand. Without it a held key would ask FLogic for number after number; with it there is at most
  // one request per second.
  if (!FNaechsteNr->isEnabled()) return;
  FNaechsteNr->setEnabled(false);
  FTimer1->start();
  FDocNr->setText(FLogic->NextNumber());
}

void TDocAuswahl::B_UebernahmeClick() {
  // A hidden FMengen keeps its tick from an earlier type, so it counts only while it is visible.
  // If Accept returns false the window stays open, and a refused number gets the focus back.
  if (FLogic->Accept(FDocNr->text(), FDate->date(), FMengen->isVisible() && FMengen->isChecked(), SelectedNode())) {
    Finish();
    return;
  }
  if (FLogic->NumberRefused()) FDocNr->setFocus();
}

void TDocAuswahl::B_DELClick() {
  const int index = SelectedNode();
  if (!FLogic->CanDelete(index)) return;
  // Clearing deletes the old actions and with them the connection that holds an earlier index.
  FDeleteMenu->clear();
  const QString text = FLogic->Nodes()[index].Text;
  QAction* yes = FDeleteMenu->addAction(text + QStringLiteral(" löschen"));
  FDeleteMenu->addAction(QStringLiteral("Nicht löschen"));
  connect(yes, &QAction::triggered, this, [this, index] {
    // popup returns at once, so this runs later with the index noted at the click. The tree is
    // refilled from the list as Delete left it; BuildTree would also run the logic's own build and
    // could switch the accordion group.
    if (FLogic->Delete(index)) {
      FTree->clear();
      const auto& nodes = FLogic->Nodes();
      auto* root = new QTreeWidgetItem(FTree, {nodes[0].Text});
      for (int i = 1; i < nodes.size(); ++i) new QTreeWidgetItem(root, {nodes[i].Text});
      FTree->expandAll();
      FTree->setCurrentItem(root);
    }
  });
  FDeleteMenu->popup(QCursor::pos());
}

void TDocAuswahl::SBBeendenClick() {
  FLogic->End();
  Finish();
}

// Escape and the title bar's close button end in reject, so they run FLogic->End() just as Beenden
// does.
void TDocAuswahl::reject() { SBBeendenClick(); }

void TDocAuswahl::Finish() {
  FFormPosition->SavePosition();
  done(FLogic->Cancelled ? QDialog::Rejected : QDialog::Accepted);
}

void TDocAuswahl::closeEvent(QCloseEvent* event) {
  FFormPosition->SavePosition();
  QDialog::closeEvent(event);
}

void TDocAuswahl::ProjektTreeView1DblClick() {
  if (FLogic->OpenNode(SelectedNode())) Finish();
}

void TDocAuswahl::ZRPageControl1Change(int tab) {
  // The position tree is read anew each time its tab is chosen.
  if (tab != 1) return;
  FPosTree->clear();
  const auto nodes = FLogic->PositionTree();
  QVector<QTreeWidgetItem*> items;
  // Parent is an index into the same list, and a negative one marks a top-level node. A parent
  // must come before its children, because its item is looked up among those already made: with
  // the parents -1, 0 and 1 the third node hangs below the second.
  for (const auto& n : nodes) {
    QTreeWidgetItem* item = n.Parent < 0 ? new QTreeWidgetItem(FPosTree, {n.Text})
                                         : new QTreeWidgetItem(items[n.Parent], {n.Text});
    items.push_back(item);
  }
  FPosTree->expandAll();
}

// Returning true swallows the key. For Escape this matters, since the key would otherwise travel
// on to QDialog and end the window a second time.
bool TDocAuswahl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == FTree) {
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        ProjektTreeView1DblClick();
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        SBBeendenClick();
        return true;
      }
      if (key->key() == Qt::Key_L && key->modifiers() == Qt::AltModifier) {
        B_DELClick();
        return true;
      }
    } else if (watched == FDocNr && key->key() == Qt::Key_F7) {
      NaechsteNRClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
