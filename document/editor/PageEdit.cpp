// The page editor's window: its controls, toolbars, timers, opening of its tables, closing
// and destruction.
#include "PageEdit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "PositionTreeModel.h"
#include "RichEditMeasurer.h"
#include "TVAccess.h"
#include "ZRPages.h"
#include "ZRPositionContr.h"
#include "ZRPositionController.h"
#include "ZRStream.h"
#include "ZRWorkPage.h"

namespace {

// The scroll box around the work page. Its focus changes with every band left or entered; a
// style draws the focus only on the frame, so only the frame is repainted and not the tall
// scroll bar inside it.
class TPageScrollBox : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  // QWidget's own focus handlers update the whole widget, so neither override calls its base
  // handler.
  void focusInEvent(QFocusEvent*) override { UpdateFrame(); }
  void focusOutEvent(QFocusEvent*) override { UpdateFrame(); }

 private:
  // The widget's area minus its contents leaves the strip of the frame. Without a frame the region
  // is empty and nothing is repainted.
  void UpdateFrame() { update(QRegion(rect()).subtracted(QRegion(contentsRect()))); }
};

}  // namespace

// One command table serves all editor windows. As a local static it is built at the first call, so
// code that fills it during start-up does not depend on the order in which static objects are
// initialised. A command left empty is skipped by RunSlot.
TPageEditor::Commands& TPageEditor::Slots() {
  static Commands commands;
  return commands;
}

namespace {

// The tool tip of a hint "short|long": the short part, or the long one when there is none.
QString PageEditorTip(const QString& hint) {
  // "Seite bestätigen|Eingabe ..." gives "Seite bestätigen"; "|Endsumme" has an empty short part
  // and gives "Endsumme".
  const int bar = hint.indexOf(QLatin1Char('|'));
  if (bar < 0) return hint;
  const QString shortPart = hint.left(bar);
  return shortPart.isEmpty() ? hint.mid(bar + 1) : shortPart;
}

}  // namespace

TPageEditor::TPageEditor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PageEditor"));
  setWindowTitle(QStringLiteral("Dokumenten-Editor"));
  setMinimumSize(705, 500);
  FormCreate();
}

TPageEditor::~TPageEditor() {
  // Called here as well as in closeEvent, because a window can be deleted without being closed. It
  // must come before FormDestroy, while tables and controls are still usable.
  RunClosedCallback();
  FormDestroy();
}

QToolButton* MakePageEditorButton(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setText(caption);
  b->setProperty("Hint", hint);
  b->setToolTip(PageEditorTip(hint));
  // Without a bar indexOf returns -1, so mid(0) takes the whole hint; with one, the status line
  // gets the long part.
  b->setStatusTip(hint.mid(hint.indexOf(QLatin1Char('|')) + 1));
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setAutoRaise(true);
  return b;
}

// Creates all controls and connects their clicks, but opens no table and reads no setting.
// FormCreate calls it first, since everything after it uses the pointers set here. The order of
// the band and workButton calls is the order on screen.
void TPageEditor::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Top dock: the band toolbar in rows, so that every command is on screen at the minimum size.
  FBandDock = new QWidget(this);
  FBandDock->setObjectName(QStringLiteral("BandsToolbar"));
  auto* bandGrid = new QGridLayout(FBandDock);
  bandGrid->setContentsMargins(2, 2, 2, 2);
  bandGrid->setHorizontalSpacing(1);
  bandGrid->setVerticalSpacing(1);
  int cell = 0;
  // Fills the field, puts the button into the next of 12 columns and connects it; cell 13, for
  // instance, is row 1, column 1. A null slot means that the caller connects the button itself and
  // that UpdateSlotButtons leaves it alone.
  auto band = [&](QToolButton*& field, const char* name, const QString& caption, const QString& hint,
                  Commands::TCommand Commands::*slot) {
    field = MakePageEditorButton(FBandDock, name, caption, hint);
    bandGrid->addWidget(field, cell / 12, cell % 12);
    ++cell;
    if (slot) {
      FSlotButtons.append({field, slot});
      // The click handler captures the member pointer and not the command, so a command assigned
      // after the window was built is still found at the click. The pointer is captured by value
      // because the handler outlives this function.
      connect(field, &QToolButton::clicked, this, [this, slot] { RunSlot(Slots().*slot); });
    }
  };
  band(TButtonPosition, "TButtonPosition", QStringLiteral("&Position"), QStringLiteral("Position / F12 ; Suchen = rechte Maustaste!"), &Commands::Position);
  band(TButtonTitel, "TButtonTitel", QStringLiteral("&Titel"), QStringLiteral("Titel / F11"), &Commands::Titel);
  band(TButtonLos, "TButtonLos", QStringLiteral("L&os"), QStringLiteral("Los / F10"), &Commands::Los);
  band(TButtonText, "TButtonText", QStringLiteral("Te&xt"), QStringLiteral("Texteingabe"), nullptr);
  band(TButtonPicture, "TButtonPicture", QStringLiteral("&Bild"), QStringLiteral("|Ein Bild oder eine Zeichnung einfügen"), &Commands::Picture);
  band(TButtonZWSumme, "TButtonZWSumme", QStringLiteral("Zwischensumme"), QStringLiteral("Projektübersicht und Einstellungen!"), &Commands::ZWSumme);
  band(TButtonSumme, "TButtonSumme", QStringLiteral("Summe"), QStringLiteral("|Endsumme"), &Commands::Summe);
  band(TButtonAbTextZw, "TButtonAbTextZw", QStringLiteral("Abschlußtext"), QStringLiteral("Abschlußtext aus der Zwischenablage laden"), &Commands::AbTextZw);
  band(TButtonDel, "TButtonDel", QStringLiteral("&Löschen"), QStringLiteral("Position löschen"), nullptr);
  band(TButtonCopy, "TButtonCopy", QStringLiteral("Kopiere&n"), QStringLiteral("|Kopieren aus einem anderem Dokument."), &Commands::Copy);
  band(TButtonSearch, "TButtonSearch", QStringLiteral("S&uchen F2"), QStringLiteral("Stammdaten durchsuchen und als Position übernehmen."), &Commands::Search);
  band(butPosImport, "butPosImport", QStringLiteral("Pos-Import"), QStringLiteral("Importiert Daten aus einer externen Datei in die Position."), &Commands::PosImport);
  band(TButtonKalk, "TButtonKalk", QStringLiteral("&Kalkulation"), QStringLiteral("Positionskalkulation, Endpreiskalkulation = F3"), &Commands::Kalk);
  band(TButtonStkl, "TButtonStkl", QStringLiteral("Stü&ckliste"), QStringLiteral("Positionsstückliste = F4"), &Commands::Stkl);
  band(TButtonAufmass, "TButtonAufmass", QStringLiteral("&Aufmaß"), QStringLiteral("Positionsaufmass= F8"), &Commands::Aufmass);
  band(TButtonRenumber, "TButtonRenumber", QStringLiteral("Nr. autom."), QStringLiteral("|Automatische Nummerierung der Positionsnummern Ein / Aus"), &Commands::Renumber);
  band(TButtonKalkAbgleich, "TButtonKalkAbgleich", QStringLiteral("Abgleich"), QStringLiteral("Abgleich geänderter Preise aus den Stammdaten"), &Commands::KalkAbgleich);
  band(TButtonShortLong, "TButtonShortLong", QStringLiteral("K&urztext"), QStringLiteral("|Anzeige und Bearbeitung des Dokumentes mit Langtexten"), &Commands::ShortLong);
  band(TButtonFirstPage, "TButtonFirstPage", QStringLiteral("&1. Seite"), QStringLiteral("...gehe zur ersten Seite"), nullptr);
  band(TButtonPrev, "TButtonPrev", QStringLiteral("&vorh. Seite"), QStringLiteral("...vorherige Seite"), nullptr);
  band(TButtonNext, "TButtonNext", QStringLiteral("n&ächste Seite"), QStringLiteral("...nächste Seite"), nullptr);
  band(TButtonLastPage, "TButtonLastPage", QStringLiteral("let&zte Seite"), QStringLiteral("...gehe zur letzten Seite"), nullptr);
  band(TButtonPage, "TButtonPage", QStringLiteral("Seite:"), QStringLiteral("Seite bestätigen|Eingabe der gewünschten Seite und bestätigen"), &Commands::Page);
  connect(TButtonFirstPage, &QToolButton::clicked, this, [this] { TButtonFirstPageClick(); });
  connect(TButtonPrev, &QToolButton::clicked, this, [this] { TButtonPrevClick(); });
  connect(TButtonNext, &QToolButton::clicked, this, [this] { TButtonNextClick(); });
  connect(TButtonLastPage, &QToolButton::clicked, this, [this] { TButtonLastPageClick(); });
  ActPageCount = new QSpinBox(FBandDock);
  ActPageCount->setObjectName(QStringLiteral("ActPageCount"));
  ActPageCount->setRange(1, 99999);
  // The page number box takes a grid cell by hand, right after the "Seite:" button; without the
  // step of cell the next button would land on top of it.
  bandGrid->addWidget(ActPageCount, cell / 12, cell % 12);
  ++cell;
  band(TButtonFont, "TButtonFont", QStringLiteral("Schrift"), QStringLiteral("Schriftmenü ein/ausschalten"), &Commands::Font);
  band(ZoomPageSize, "ZoomPageSize", QString(), QStringLiteral("Zoom|Zoomen auf Ganzseitenansicht"), &Commands::ZoomPageSize);
  band(ZoomBigSize, "ZoomBigSize", QString(), QStringLiteral("Zoom|Zoomen Großdarstellung"), &Commands::ZoomBigSize);
  band(ZoomWorkSize, "ZoomWorkSize", QString(), QStringLiteral("Seite aktualisieren (F5)"), &Commands::ZoomWorkSize);
  ZoomPageSize->setText(QStringLiteral("[ ]"));
  ZoomBigSize->setText(QStringLiteral("[+]"));
  ZoomWorkSize->setText(QStringLiteral("F5"));
  ZoomWorkSize->setCheckable(true);

  // The font panel (hidden until "Schrift").
  FFontPanel = new QWidget(FBandDock);
  FFontPanel->setObjectName(QStringLiteral("FontPanel"));
  auto* fontRow = new QHBoxLayout(FFontPanel);
  fontRow->setContentsMargins(0, 0, 0, 0);
  auto fontButton = [&](QToolButton*& field, const char* name, const QString& caption, const QString& hint,
                        Commands::TCommand Commands::*slot) {
    field = MakePageEditorButton(FFontPanel, name, caption, hint);
    // A checkable button toggles before clicked is emitted, so the command finds the new state in
    // isChecked.
    field->setCheckable(true);
    fontRow->addWidget(field);
    FSlotButtons.append({field, slot});
    connect(field, &QToolButton::clicked, this, [this, slot] { RunSlot(Slots().*slot); });
  };
  fontButton(BoldButton, "BoldButton", QStringLiteral("Fett"), QStringLiteral("Fettschrift"), &Commands::Bold);
  fontButton(ItalicButton, "ItalicButton", QStringLiteral("Kursiv"), QStringLiteral("Italic"), &Commands::Italic);
  fontButton(UnderlineButton, "UnderlineButton", QStringLiteral("Unterstr."), QStringLiteral("Unterstreichen"), &Commands::Underline);
  fontButton(FontButton, "FontButton", QStringLiteral("Aa"), QString(), &Commands::FontButton);
  // The 28 cells placed above fill rows 0 to 2, so row 3 is free for the panel. More than 36 cells
  // would run into it.
  bandGrid->addWidget(FFontPanel, 3, 0, 1, 12);
  outer->addWidget(FBandDock);

  // The text menu and the delete menu drop from their buttons.
  PopupText = new QMenu(this);
  PopupText->setObjectName(QStringLiteral("PopupText"));
  auto textItem = [&](QAction*& field, const char* name, const QString& caption, const QString& hint,
                      Commands::TCommand Commands::*slot) {
    field = PopupText->addAction(caption);
    field->setObjectName(QLatin1String(name));
    field->setStatusTip(hint);
    field->setToolTip(hint);
    // Menu actions do not go into FSlotButtons, which holds buttons; UpdateSlotButtons therefore
    // names these four actions itself, and a new text item has to be added there too.
    connect(field, &QAction::triggered, this, [this, slot] { RunSlot(Slots().*slot); });
  };
  textItem(miVortext, "miVortext", QStringLiteral("Vortext"), QStringLiteral("Vortext einfügen / anzeigen"), &Commands::Vortext);
  textItem(miZwischentext, "miZwischentext", QStringLiteral("Positionstext"), QStringLiteral("Positionstext einfügen / anzeigen"), &Commands::Zwischentext);
  textItem(miRechnungstext, "miRechnungstext", QStringLiteral("Rechnungstext"), QStringLiteral("Rechnungstext einfügen / anzeigen"), &Commands::Rechnungstext);
  textItem(miAbschlusstext, "miAbschlusstext", QStringLiteral("Abschlußtext"), QStringLiteral("Abschlußtext einfügen / anzeigen"), &Commands::Abschlusstext);
  // Opening a menu does not pass through RunSlot, so the busy test is repeated here and for the
  // delete menu.
  connect(TButtonText, &QToolButton::clicked, this, [this] {
    if (FBusy == 0) PopupText->popup(TButtonText->mapToGlobal(QPoint(0, TButtonText->height())));
  });
  TPopupDel = new QMenu(this);
  TPopupDel->setObjectName(QStringLiteral("TPopupDel"));
  // This entry has no handler: choosing it just closes the menu, so deleting takes a second,
  // explicit choice.
  TPopupDel->addAction(QStringLiteral("&nicht Löschen"));
  QAction* delOk = TPopupDel->addAction(QStringLiteral("&Löschen"));
  connect(delOk, &QAction::triggered, this, [this] { RunSlot(Slots().DelOK); });
  connect(TButtonDel, &QToolButton::clicked, this, [this] {
    if (FBusy == 0) TPopupDel->popup(TButtonDel->mapToGlobal(QPoint(0, TButtonDel->height())));
  });
  PopupLastDoc = new QMenu(this);
  PopupLastDoc->setObjectName(QStringLiteral("PopupLastDoc"));
  // Placeholders, as many as TLastDocuments::kCount; both numbers must change together.
  for (int i = 0; i < 4; ++i) PopupLastDoc->addAction(QStringLiteral("..."));

  // The splitter: the scroll box with the work page, and the explorer tree.
  PageSplitter = new QSplitter(Qt::Horizontal, this);
  PageSplitter->setObjectName(QStringLiteral("PageSplitter"));
  FScrollBox = new TPageScrollBox(PageSplitter);
  FScrollBox->setObjectName(QStringLiteral("ScrollBox1"));
  // The page keeps its own size and the box scrolls over it; a resizable widget would be stretched
  // to the viewport.
  FScrollBox->setWidgetResizable(false);
  FScrollBox->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Created without a parent because setWidget below hands it to the scroll area, which then owns
  // it.
  ZRWorkPage1 = new TZRWorkPage;
  ZRWorkPage1->setObjectName(QStringLiteral("ZRWorkPage1"));
  ZRWorkPage1->resize(568, 830);
  FScrollBox->setWidget(ZRWorkPage1);
  FExplorerTree = new QTreeView(PageSplitter);
  FExplorerTree->setObjectName(QStringLiteral("PosTreeList"));
  FExplorerTree->hide();
  outer->addWidget(PageSplitter, 1);

  // Bottom dock: the work toolbar "Steuerung Auftragsbearbeitung".
  FWorkDock = new QWidget(this);
  FWorkDock->setObjectName(QStringLiteral("WorkToolbar"));
  FWorkDock->setWindowTitle(QStringLiteral("Steuerung Auftragsbearbeitung"));
  auto* work = new QHBoxLayout(FWorkDock);
  work->setContentsMargins(2, 2, 2, 2);
  work->setSpacing(2);
  auto workButton = [&](QToolButton*& field, const char* name, const QString& caption, const QString& hint,
                        Commands::TCommand Commands::*slot) {
    field = MakePageEditorButton(FWorkDock, name, caption, hint);
    work->addWidget(field);
    if (slot) {
      FSlotButtons.append({field, slot});
      connect(field, &QToolButton::clicked, this, [this, slot] { RunSlot(Slots().*slot); });
    }
  };
  Panel4 = new QLabel(FWorkDock);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  Panel4->setFixedSize(25, 25);
  Panel4->setAlignment(Qt::AlignCenter);
  Panel4->setAutoFillBackground(true);
  // The right button in its top-left corner shows the document's identifiers.
  Panel4->installEventFilter(this);
  work->addWidget(Panel4);
  workButton(TButtonBearbeiten, "TButtonBearbeiten", QStringLiteral("&Bearbeiten"), QStringLiteral("|Angebote, Aufträge u. Rechnungen ändern"), nullptr);
  connect(TButtonBearbeiten, &QToolButton::clicked, this, [this] { TButtonBearbeitenClick(); });
  workButton(TButtonLastDoc, "TButtonLastDoc", QStringLiteral("..."), QStringLiteral("|Zuletzt verwendete Projekte anzeigen"), &Commands::LastDoc);
  workButton(TButtonNeuanlegen, "TButtonNeuanlegen", QStringLiteral("Ne&u"), QStringLiteral("|Neues Projekt anlegen"), &Commands::Neuanlegen);
  workButton(TButtonSpeichern, "TButtonSpeichern", QStringLiteral("&Schließen"), QStringLiteral("Linksklick = Dokument speichern; Rechtsklick = Speichern und Dokumentenliste für akt. Projekt zeigen"), nullptr);
  // This button bypasses RunSlot because it has a fallback: without a save command the document is
  // dropped. The busy test therefore stands here, and UpdateSlotButtons does not disable the
  // button.
  connect(TButtonSpeichern, &QToolButton::clicked, this, [this] {
    if (FBusy > 0) return;
    if (Slots().Speichern)
      Slots().Speichern(*this);
    else
      DropDocument();
  });
  workButton(TButtonDrucken, "TButtonDrucken", QStringLiteral("Aus&gabe"), QStringLiteral("Dieses Dokument drucken."), &Commands::Drucken);
  workButton(TButtonExplorer, "TButtonExplorer", QStringLiteral("Explo&rer"), QStringLiteral("Dokumentenexplorer anzeigen!"), &Commands::Explorer);
  workButton(TButtonExplorerWert, "TButtonExplorerWert", QStringLiteral("+Wert"), QStringLiteral("Zeigt zusätzlich Einzelpreis + Menge im Explorer an!"), &Commands::ExplorerWert);
  workButton(TButtonDoc, "TButtonDoc", QStringLiteral("Dokumente"), QStringLiteral("Projektbezogene Dokumente (Bauakte)"), &Commands::Doc);
  workButton(TButtonProjekt, "TButtonProjekt", QStringLiteral("Pro&jekt"), QStringLiteral("Projekteigenschaften und -vorgaben bearbeiten"), &Commands::Projekt);
  TButtonExplorer->setCheckable(true);
  TButtonExplorerWert->setCheckable(true);
  // The outside project import stays hidden.
  TButtonBrosk = MakePageEditorButton(FWorkDock, "TButtonBrosk", QStringLiteral("Brosk"),
                                      QStringLiteral("Projekte aus Cursor übernehmen"));
  TButtonBrosk->setVisible(false);
  connect(TButtonBrosk, &QToolButton::clicked, this, [this] { TButtonBroskClick(); });
  work->addWidget(TButtonBrosk);
  TButtonLeer = new QWidget(FWorkDock);
  TButtonLeer->setObjectName(QStringLiteral("TButtonLeer"));
  // The empty widget has the only stretch factor in the row, so it takes up spare width and pushes
  // the controls after it to the right. changeToolbar also sets its minimum width.
  work->addWidget(TButtonLeer, 1);
  SpinEdit1 = new QSpinBox(FWorkDock);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  // The range and the step of 25 give seven sizes by arrow, 200 to 350. FormCreate hands the start
  // value of 250 to the work page.
  SpinEdit1->setRange(200, 350);
  SpinEdit1->setSingleStep(25);
  SpinEdit1->setValue(250);
  SpinEdit1->setToolTip(QStringLiteral("Dieses Dokument vergrößern o. verkleinern"));
  work->addWidget(SpinEdit1);
  PaperSize = new QComboBox(FWorkDock);
  PaperSize->setObjectName(QStringLiteral("PaperSize"));
  work->addWidget(PaperSize);
  FProgress = new QProgressBar(FWorkDock);
  FProgress->setObjectName(QStringLiteral("ProgressBar1"));
  FProgress->setMaximumWidth(120);
  FProgress->setRange(0, 100);
  // Shown for every page build: its place stays, so that showing it does not lay out and repaint
  // the whole tool bar each time.
  QSizePolicy progressPolicy = FProgress->sizePolicy();
  progressPolicy.setRetainSizeWhenHidden(true);
  FProgress->setSizePolicy(progressPolicy);
  work->addWidget(FProgress);
  ProgressBarAbgleich = new QProgressBar(FWorkDock);
  ProgressBarAbgleich->setObjectName(QStringLiteral("ProgressBarAbgleich"));
  ProgressBarAbgleich->setMaximumWidth(120);
  ProgressBarAbgleich->setRange(0, 100);
  ProgressBarAbgleich->hide();
  work->addWidget(ProgressBarAbgleich);
  TButtonNichtSpeichern = MakePageEditorButton(FWorkDock, "TButtonNichtSpeichern", QStringLiteral("Nicht speichern"),
                                               QStringLiteral("Dieses Dokument nicht speichern"));
  TButtonNichtSpeichern->setVisible(false);
  TButtonNichtSpeichern->setEnabled(false);
  workButton(TButtonBeenden, "TButtonBeenden", QStringLiteral("Be&enden"), QString(), nullptr);
  connect(TButtonBeenden, &QToolButton::clicked, this, [this] { TButtonBeendenClick(); });
  outer->addWidget(FWorkDock);
}

// Brings the window up in dependent steps: controls, tables, the layout and position objects that
// borrow those tables, timers, stored settings and finally the handlers. Moving a step forward can
// hand out pointers that are not set yet.
void TPageEditor::FormCreate() {
  BuildControls();
  FormPosition1 = new TFormPosition(this);
  FormPosition1->Bereich = QStringLiteral("PageEditor");
  FormPosition1->SaveNewKey = true;
  FormPosition1->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Wartung.ini");

  // Stands for "no toolbar chosen": resizeEvent lays nothing out until changeToolbar has stored a
  // positive kind.
  FToolbarKind = -1;
  CloseWhenCancelled = true;
  // Sets the table pointers that Bind and the Set...Base calls below pass on, so it has to run
  // before them.
  OpenTables();
  TOpenDocument::SetHeadAusgeschrieben(0);
  PaperSize->addItems(PaperSizeTexts());
  // Preselected before the signal is connected, so this does not call SetPageFormat. The handler
  // casts the index to TZRPaperSize, hence the texts must stand in the order of that enumeration.
  PaperSize->setCurrentIndex(1);
  connect(PaperSize, &QComboBox::currentIndexChanged, this,
          [this](int index) { ZRWorkPage1->SetPageFormat(TZRPaperSize(index)); });

  FLayoutStream = std::make_unique<TZRStreamController>();
  FLayoutThread = std::make_unique<TZRPositionController>();
  FLayoutThread->ChainLetter = QLatin1Char('N');
  // Both callbacks capture this window; FormDestroy clears them before it stops the layout object.
  FLayoutThread->OnLayoutFinished = [this](TZRPositionController*) { LayoutFinished(); };
  FLayoutThread->OnPageBegun = [this](TZRPositionController*) { emit LayoutProgressed(); };
  // The thread's own controls are opened with the window's, not while a document opens.
  FLayoutThread->Bind(ThreadPIC, ThreadRTF, ThreadPTX, ThreadPOS, ThreadTTL, ThreadLOS);
  FPositionContr = std::make_unique<TZRPositionContr>();
  FPositionContr->SetFKTBase(FKT_Erf);
  FPositionContr->SetPositionBase(POS_Erf);
  FPositionContr->SetLangtextBase(PTX_ERF);
  FPositionContr->SetRTFBase(POSTXTRTF);
  FPositionContr->SetPartsBase(PMA_Erf);
  FPositionContr->SetMassenBase(POSMAS_Erf);

  Closing = RelayoutPending = false;
  FTextForm = new TTextForm(this);
  FTextForm->OnFontChanged = [this](TTextForm*) {
    if (Slots().SetRTTextFont) Slots().SetRTTextFont(*this);
  };
  // No document is open yet, so the band commands start disabled.
  EnableLeftToolbar(false);
  FFontPanel->hide();
  PartNumber = 0;
  ExplorerShown = ExplorerValues = false;
  FirstWidth = SplitterPos = 0;
  FGrandTotalFlag = true;
  LockBias = BTRVI::MultiUser ? 200 : 0;

  // The timers are created stopped: setInterval does not start them, and whoever needs one has to
  // call start.
  auto timer = [this](QTimer*& field, const char* name, int interval) {
    field = new QTimer(this);
    field->setObjectName(QLatin1String(name));
    field->setInterval(interval);
  };
  timer(Timer_PageOK, "Timer_PageOK", 250);
  timer(TimerLoopTerminate, "TimerLoopTerminate", 250);
  timer(LastPageTimer, "LastPageTimer", 500);
  timer(Timer_PosButton, "Timer_PosButton", 250);
  timer(TimerKTLT, "TimerKTLT", 500);
  timer(TimerWheel, "TimerWheel", 70);
  connect(LastPageTimer, &QTimer::timeout, this, [this] { LastPageTimerTimer(); });
  // Stops itself at its first timeout, so each start enables the position button once, about 250
  // ms later, and only if a Position command is assigned.
  connect(Timer_PosButton, &QTimer::timeout, this, [this] {
    TButtonPosition->setEnabled(bool(Slots().Position));
    Timer_PosButton->stop();
  });

  ZRWorkPage1->SetZoom(SpinEdit1->value());
  ZRWorkPage1->resize(568, 830);
  FormPosition1->RestorePosition();
  // One value stands for the whole section. If it is missing, the widths keep the 0 set above,
  // which showEvent reads as "not stored" and replaces by computed values.
  if (FormPosition1->ValueExists(QStringLiteral("PageExplorer"), QStringLiteral("Anz"))) {
    ExplorerShown = FormPosition1->ReadBool(QStringLiteral("PageExplorer"), QStringLiteral("Anz"), false);
    ExplorerValues = FormPosition1->ReadBool(QStringLiteral("PageExplorer"), QStringLiteral("Preis"), false);
    FirstWidth = FormPosition1->ReadInteger(QStringLiteral("PageExplorer"), QStringLiteral("FirstWidth"), 707);
    // FirstWidth must be read first because the default depends on it: 707 gives 704.
    SplitterPos = FormPosition1->ReadInteger(QStringLiteral("PageExplorer"), QStringLiteral("SplitterPos"), FirstWidth - 3);
    TButtonExplorer->setChecked(ExplorerShown);
    TButtonExplorerWert->setChecked(ExplorerValues);
  }
  // Keys, short and long text, text format: PageEditorKeys.cpp.
  InstallKeys();
  UpdateSlotButtons();
  // The page view's wheel, activation and pass-end handlers.
  InstallViewHandlers();
  // Saving, closing, the last documents and the project tree.
  InstallSaveHandlers();
  InstallTree();
  // Set last, because resize events can arrive while the window is still being built, and
  // changeToolbar needs the finished controls.
  FCreated = true;
}

// Creates one access control per row of the table below, opens it through FormControll and stores
// it in the named member. A new table needs a row here and its member; closing it is then covered
// by CloseTables.
void TPageEditor::OpenTables() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TTableSlot {
    TVAccess** Field;
    int File;
    const char* Name;
  };
  // Several controls share a file number, such as POS_Erf and ThreadPOS with 20: the layout object
  // gets controls of its own through Bind, apart from those the window works with.
  const TTableSlot tables[] = {
      {&FKT_Erf, 17, "FKT_Erf"},       {&POSLOS_Erf, 18, "POSLOS_Erf"}, {&POSTITEL, 19, "POSTITEL"},
      {&Ttl_Erf, 19, "Ttl_Erf"},       {&POS_Erf, 20, "POS_Erf"},       {&POSTXT_Erf, 21, "POSTXT_Erf"},
      {&Zahl_Erf, 25, "Zahl_Erf"},     {&ThreadPOS, 20, "ThreadPOS"},   {&ThreadTTL, 19, "ThreadTTL"},
      {&ThreadLOS, 18, "ThreadLOS"},   {&ThreadPIC, 21, "ThreadPIC"},   {&ThreadPTX, 23, "ThreadPTX"},
      {&ThreadRTF, 24, "ThreadRTF"},   {&PTX_ERF, 23, "PTX_ERF"},       {&POSTXTRTF, 24, "POSTXTRTF"},
      {&LTXT_Erf, 10, "LTXT_Erf"},     {&LTXTN_Erf, 11, "LTXTN_Erf"},   {&DTX_MPos, 16, "DTX_MPos"},
      {&PMA_Erf, 22, "PMA_Erf"},       {&POSMAS_Erf, 26, "POSMAS_Erf"}, {&KRE_Erf, 4, "KRE_Erf"},
      {&rADR, 92, "rADR"},             {&TMP_ERF, 17, "TMP_ERF"},
  };
  // The test in the loop singles out TMP_ERF by its file number and first letter. FKT_Erf has
  // number 17 too but begins with "F" and is opened; another name with "T" under 17 would be
  // skipped as well.
  for (const TTableSlot& t : tables) {
    auto control = std::make_unique<TVAccess>();
    control->setObjectName(QLatin1String(t.Name));
    // The invoice-number check opens its control on demand.
    if (t.File != 17 || *t.Name != 'T')
      if (FormControll) FormControll->OpenTable(t.File, control.get());
    *t.Field = control.get();
    // FTables owns the control and the member is a plain pointer to it. The pointer is set even if
    // the table was not opened, so users have to ask IsOpen and not test for null.
    FTables.push_back(std::move(control));
  }
  QApplication::restoreOverrideCursor();
}

// Closes the files but keeps the objects, so the member pointers stay valid until FTables itself
// is destroyed.
void TPageEditor::CloseTables() {
  for (auto& t : FTables)
    if (t->IsOpen()) t->Close();
}

void TPageEditor::RunSlot(const Commands::TCommand& slot) {
  // A click that arrives while the window is busy is dropped, not queued. An empty command does
  // nothing, so callers need not test for it.
  if (FBusy > 0 || !slot) return;
  slot(*this);
}

void TPageEditor::UpdateSlotButtons() {
  // This loop disables buttons without a command but never enables one. Code that enables a group
  // of buttons must call this afterwards, or buttons without a command would become clickable.
  for (const auto& [button, slot] : FSlotButtons)
    if (!(Slots().*slot)) button->setEnabled(false);
  // The actions are set both ways, so unlike the buttons they become enabled again once a command
  // is assigned.
  for (auto [action, slot] : {std::pair{miVortext, &Commands::Vortext}, {miZwischentext, &Commands::Zwischentext},
                              {miRechnungstext, &Commands::Rechnungstext}, {miAbschlusstext, &Commands::Abschlusstext}})
    action->setEnabled(bool(Slots().*slot));
}

void TPageEditor::SetWartungMode(bool on) {
  // Events still waiting are handled under the old mode before the flag changes.
  QApplication::processEvents();
  FWartungMode = on;
  changeToolbar(1);
  // The two modes keep their lists under different registry keys, so the list is loaded again
  // after the switch.
  LoadLastDocuments();
}

// ---- toolbars ----

void TPageEditor::changeToolbar(int kind) {
  // Kind 1 shows the buttons for choosing or creating a document, kind 2 those for working on one.
  // The kind is remembered so that resizeEvent can run the same layout again, which makes repeated
  // calls with one kind normal.
  FToolbarKind = kind;
  int summed = 0;
  // isVisibleTo also counts a control that would appear with the window, so the sum is right
  // before the window is first shown.
  for (QWidget* w : std::initializer_list<QWidget*>{ZoomBigSize, ZoomWorkSize, ZoomPageSize, SpinEdit1, PaperSize})
    if (w->isVisibleTo(this)) summed += w->width();
  // Size hints are used because buttons just made visible may not have been laid out, and their
  // current width would then be stale.
  auto hintWidth = [](QWidget* w) { return w->sizeHint().width(); };
  if (kind == 1) {
    Panel4->setText(QString());
    ZoomWorkSize->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{TButtonSpeichern, TButtonDrucken, TButtonExplorer, TButtonDoc,
                                                      TButtonExplorerWert, TButtonProjekt})
      w->setVisible(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{TButtonBearbeiten, TButtonLastDoc, TButtonNeuanlegen, TButtonBeenden})
      w->setVisible(true);
    // A quarter of the remaining width becomes the gap. With a width of 1000, 200 already summed
    // and four hints of 80, 425 remain and the gap is 106. In a narrow window the remainder would
    // be negative, so it is held at 0.
    TButtonLeer->setMinimumWidth(std::max(0, width() - summed - hintWidth(TButtonBearbeiten) - hintWidth(TButtonLastDoc) -
                                                 hintWidth(TButtonNeuanlegen) - hintWidth(TButtonBeenden) - 55) /
                                 4);
  } else if (kind == 2) {
    for (QWidget* w : std::initializer_list<QWidget*>{TButtonSpeichern, TButtonDrucken, TButtonExplorer,
                                                      TButtonExplorerWert, TButtonDoc, TButtonProjekt})
      w->setVisible(true);
    // Kind 1 disabled this button. UpdateSlotButtons cannot enable it again, so it is done here,
    // depending on the command.
    ZoomWorkSize->setEnabled(bool(Slots().ZoomWorkSize));
    for (QWidget* w : std::initializer_list<QWidget*>{TButtonBearbeiten, TButtonLastDoc, TButtonNeuanlegen})
      w->setVisible(false);
    TButtonBeenden->setVisible(true);
    TButtonLeer->setMinimumWidth(0);
  }
  UpdateSlotButtons();
}

void TPageEditor::EnableLeftToolbar(bool enabled) {
  // Hidden whichever value is passed: the total button and the invoice text appear only through
  // ReduceLeftToolbar, which therefore has to be called after this method and not before it.
  TButtonSumme->setVisible(false);
  miRechnungstext->setVisible(false);
  for (QWidget* w : std::initializer_list<QWidget*>{
           TButtonZWSumme, TButtonPosition, TButtonText, TButtonTitel, TButtonLos, TButtonPicture, TButtonCopy,
           TButtonDel, TButtonFirstPage, TButtonNext, TButtonPrev, TButtonLastPage, TButtonShortLong, TButtonSearch,
           butPosImport, TButtonKalk, TButtonStkl, TButtonAufmass, TButtonRenumber, TButtonKalkAbgleich,
           ActPageCount, ZoomPageSize, ZoomBigSize, ZoomWorkSize, TButtonAbTextZw, TButtonPage})
    w->setEnabled(enabled);
  // The loop above also enabled buttons that have no command; this takes them back.
  UpdateSlotButtons();
}

void TPageEditor::ReduceLeftToolbar() {
  // Changes the band to its reduced form: the total replaces the subtotal, the invoice text
  // replaces the two other texts, and the position commands disappear. Paging, zoom and deleting
  // stay and are enabled.
  TButtonZWSumme->setVisible(false);
  TButtonSumme->setVisible(true);
  miRechnungstext->setVisible(true);
  miVortext->setVisible(false);
  miZwischentext->setVisible(false);
  for (QWidget* w : std::initializer_list<QWidget*>{TButtonPosition, TButtonTitel, TButtonLos, TButtonPicture,
                                                    TButtonCopy, TButtonShortLong, TButtonSearch, butPosImport,
                                                    TButtonKalk, TButtonKalkAbgleich, TButtonStkl, TButtonAufmass})
    w->setVisible(false);
  for (QWidget* w : std::initializer_list<QWidget*>{TButtonDel, TButtonFirstPage, TButtonNext, TButtonPrev,
                                                    TButtonLastPage, ActPageCount, ZoomPageSize, ZoomBigSize,
                                                    ZoomWorkSize})
    w->setEnabled(true);
  UpdateSlotButtons();
}

void TPageEditor::EnlageLeftToolbar() {
  // Undoes ReduceLeftToolbar. Both methods must name the same controls, since a button hidden
  // there and missing here would stay hidden.
  TButtonZWSumme->setVisible(true);
  TButtonSumme->setVisible(false);
  miRechnungstext->setVisible(false);
  miVortext->setVisible(true);
  miZwischentext->setVisible(true);
  for (QWidget* w : std::initializer_list<QWidget*>{TButtonPosition, TButtonTitel, TButtonLos, TButtonPicture,
                                                    TButtonCopy, TButtonShortLong, TButtonSearch, butPosImport,
                                                    TButtonKalk, TButtonKalkAbgleich, TButtonStkl, TButtonAufmass})
    w->setVisible(true);
  for (QWidget* w : std::initializer_list<QWidget*>{TButtonDel, TButtonFirstPage, TButtonNext, TButtonPrev,
                                                    TButtonLastPage, ActPageCount, ZoomPageSize, ZoomBigSize,
                                                    ZoomWorkSize})
    w->setEnabled(true);
  UpdateSlotButtons();
}

void TPageEditor::EnableFontButtons(bool enabled) {
  // The font buttons are switched apart from the rest of the band; EnableLeftToolbar does not
  // touch them.
  for (QWidget* w : std::initializer_list<QWidget*>{TButtonFont, UnderlineButton, BoldButton, ItalicButton, FontButton})
    w->setEnabled(enabled);
  UpdateSlotButtons();
}

void TPageEditor::SetBandControlsEnabled(bool enabled) {
  // Disabling the container blocks all its buttons without changing their own settings. When it is
  // enabled again, a button that was disabled individually stays disabled, so no call of
  // UpdateSlotButtons is needed for the band.
  FBandDock->setEnabled(enabled);
  TButtonBeenden->setEnabled(enabled);
  TButtonSpeichern->setEnabled(enabled);
  // This button is set directly, so the test for a command must be repeated here.
  TButtonDrucken->setEnabled(enabled && bool(Slots().Drucken));
}

// ---- window events ----

void TPageEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events also come when a window is hidden and shown again. The property limits the set-up
  // below to the first one, so later ones do not reset the toolbar or the closing flags.
  if (property("ShownOnce").toBool()) return;
  setProperty("ShownOnce", true);
  WindowClosing = false;
  Closing = false;
  SpinEdit1->hide();
  PaperSize->hide();
  FTextForm->hide();
  FProgress->hide();
  // setChecked does not emit clicked, so the button looks pressed without its command running.
  ZoomWorkSize->setChecked(true);
  // Inside an MDI area the parent is the frame window, and that one has to be maximised. It
  // happens before changeToolbar, which calculates with the window's width.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMaximized();
  changeToolbar(1);
  // 0 means that no position was stored. A page 568 wide gives 578.
  if (SplitterPos == 0) SplitterPos = ZRWorkPage1->width() + 10;
  // Without the explorer the current width counts. With it, a stored width is kept and a missing
  // one is computed from the page, the band and a margin of 35.
  if (!ExplorerShown)
    FirstWidth = width();
  else if (FirstWidth == 0)
    FirstWidth = ZRWorkPage1->width() + FBandDock->width() + 35;
  FExplorerTree->setVisible(ExplorerShown);
  TButtonExplorerWert->setEnabled(ExplorerShown && bool(Slots().ExplorerWert));
  TButtonAbTextZw->show();
  LoadLastDocuments();
}

void TPageEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Three cases are skipped: a window still being built, one that is closing, and one without a
  // chosen toolbar.
  if (FCreated && !WindowClosing && FToolbarKind > 0) changeToolbar(FToolbarKind);
}

void TPageEditor::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  // The handler gets the local variable, and a key that is 0 afterwards counts as used up. The
  // event then ends here; QWidget would ignore it and so pass it on to the parent.
  FormKeyDown(this, key, event->modifiers());
  if (key == 0) return;
  QWidget::keyPressEvent(event);
}

bool TPageEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Panel4 && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    // The sensitive corner covers the pixels 0 to 9 in both directions. The filter returns false
    // in either case, so the label still receives the press.
    if (mouse->buttons().testFlag(Qt::RightButton) && at.x() < 10 && at.y() < 10) ShowProjectInfo();
    return false;
  }
  // The invoice-number edit of page 1 remembers its number when it is entered.
  if (event->type() == QEvent::FocusIn && FPage && watched->metaObject()->className() == QByteArray("TZREdit"))
    InvoiceNumberEnter();
  // Events that matched above also go on to their target; the filter watches and does not consume
  // them itself.
  return QWidget::eventFilter(watched, event);
}

// Closing has three outcomes: postponed while a wait runs, refused by FormCloseQuery or by a
// document that stays open, or carried out. The flags are set along the way so that an early exit
// leaves a window that can still be used or closed later.
void TPageEditor::closeEvent(QCloseEvent* event) {
  if (FBusy > 0) {
    // A wait is running: hide, stop the pass, and close for real once the wait has returned.
    event->ignore();
    WindowClosing = true;
    // FinishDeferredClose looks at this flag; without it the window would stay hidden and never be
    // closed.
    FCloseDeferred = true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
      sub->hide();
    else
      hide();
    if (FLayoutThread) FLayoutThread->SetFinished();
    // Otherwise this signal comes with a page that has begun. It is raised by hand because a
    // stopped pass may not begin another one.
    emit LayoutProgressed();
    return;
  }
  // Asked before a flag or the focus changes, so a refusal leaves the window as it was.
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // Taking the focus away from the field being edited runs its leave handling, and processEvents
  // delivers what that has queued. Both must happen before the document is closed.
  setFocus();
  FWorkDock->setFocus();
  QApplication::processEvents();
  WindowClosing = true;
  // FDocumentOpen is tested again after the call and is the sole sign of success: a CloseDocument
  // command must clear it, or the window will refuse to close.
  if (FDocumentOpen) {
    if (Slots().CloseDocument)
      Slots().CloseDocument(*this);
    else
      DropDocument();
  }
  if (FDocumentOpen) {
    // The document could not be stored (its message was shown): the window stays for it.
    WindowClosing = false;
    event->ignore();
    return;
  }
  // Set only here, behind the last point at which closing can still be called off.
  Closing = true;
  TimerWheel->stop();
  event->accept();
  // The planning window learns of the end while the window still stands.
  RunClosedCallback();
}

void TPageEditor::FinishDeferredClose() {
  // With nested waits the inner one returns while FBusy is still above 0; the request then stays
  // pending for the outer one.
  if (!FCloseDeferred || FBusy > 0) return;
  // Cleared before the timer is set, so one request leads to one close.
  FCloseDeferred = false;
  // The close runs from the event loop, after the functions that called this have returned, and so
  // cannot delete the window beneath them. With this window as context, the timer is dropped if
  // the window is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // In an MDI area the frame has to be closed; it passes the request to the editor, and
    // closeEvent runs again, now without a wait.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
      sub->close();
    else
      close();
  });
}

// Saves the settings first, while the window still has its size, then stops the layout work, and
// only then releases the objects and tables that work may be using.
void TPageEditor::FormDestroy() {
  FormPosition1->SavePosition();
  FormPosition1->WriteBool(QStringLiteral("PageExplorer"), QStringLiteral("Anz"), ExplorerShown);
  FormPosition1->WriteBool(QStringLiteral("PageExplorer"), QStringLiteral("Preis"), ExplorerValues);
  FormPosition1->WriteInteger(QStringLiteral("PageExplorer"), QStringLiteral("FirstWidth"), FirstWidth);
  FormPosition1->WriteInteger(QStringLiteral("PageExplorer"), QStringLiteral("SplitterPos"), SplitterPos);
  try {
    if (FLayoutThread) {
      // The callbacks are cleared before the stop, since a late call would emit a signal from a
      // window that is being destroyed.
      FLayoutThread->OnLayoutFinished = nullptr;
      FLayoutThread->OnPageBegun = nullptr;
      FLayoutThread->SetFinished();
      // Comes before the page is deleted and the tables are closed, because the layout object was
      // bound to the Thread... controls.
      FLayoutThread->Shutdown();
    }
    // Deleting a null pointer does nothing, so a window without a page needs no test.
    delete FPage.data();
    FLayoutThread.reset();
    FLayoutStream.reset();
    FMeasurer.reset();
    delete FFormHolder;
    FFormHolder = nullptr;
  } catch (const std::exception&) {
    // The release goes on whatever one object reports.
  }
  // Applies when the window is destroyed with a document still open. The unlock needs an open
  // table, so it has to come before CloseTables.
  if (FDocumentOpen && FKT_Erf && FKT_Erf->IsOpen()) FKT_Erf->Unlock(0);
  CloseTreeTables();
  CloseTables();
}
