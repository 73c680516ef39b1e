/*
 * Shows the window in which the data files are reorganised, from the hints and their
 * acknowledgement through the choice of files to progress and log. ActivationCheck must first get
 * the company file open exclusively; until then the only button merely closes the window. After
 * that the toolbar handlers pass the choice to RunReorganisation, and the overrides of TReorgRun
 * put its state on the labels and bars. SetButtonLayout decides which buttons each stage offers,
 * and FRunning keeps the window from closing. The main window stays disabled from the constructor
 * to the destructor, which may also end the program.
 */
#include "Reorg.h"

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "MainForm.h"
#include "Messages.h"
#include "ReorgSteps.h"
#include "ZRInfo.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The colour goes into the label's own palette, so it affects this label alone; the parent owns
// the label.
QLabel* RedLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  l->setPalette(p);
  return l;
}

// Kept as a constant because ActivationCheck has to put this text back after a refused check has
// turned the button into "Fenster schließen".
const QString kAcknowledge =
    QStringLiteral("Ich habe die Hinweise gelesen, beachtet und möchte nun reorganisieren.");

}  // namespace

TReorgForm::TReorgForm(THauptform* mainForm) : QMainWindow(nullptr), FMain(mainForm) {
  setObjectName(QStringLiteral("ReorgForm"));
  setWindowTitle(QStringLiteral("Reorganisation"));
  // An accepted close deletes the object, and the destructor then gives the main window back. The
  // form must therefore be created with new, and nobody may use the pointer after closing.
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(400, 320);
  DataDir = BTRVI::DataDir;
  RootPath = BTRVI::RootPath;

  // FormCreate: the main window waits while this window holds the data set.
  if (FMain) {
    // Undone only in the destructor, so the main window takes no input for as long as this object
    // exists.
    FMain->setEnabled(false);
    FMain->setCursor(Qt::WaitCursor);
  }
  FPosition = new TFormPosition(this);
  // The file name has to be set before showEvent calls RestorePosition; closeEvent saves through
  // the same object.
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");

  auto* central = new QWidget(this);
  auto* root = new QVBoxLayout(central);

  auto* head = new QHBoxLayout;
  Image1 = new QLabel(central);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
  Image1->installEventFilter(this);
  head->addWidget(Image1);
  auto* titles = new QVBoxLayout;
  StaticText1 = new QLabel(QStringLiteral("Datenreorganisation"), central);
  StaticText1->setObjectName(QStringLiteral("StaticText1"));
  QFont big = StaticText1->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  StaticText1->setFont(big);
  StaticText1->installEventFilter(this);
  titles->addWidget(StaticText1);
  Reminder = RedLabel(QStringLiteral("Denken Sie an die Datensicherung!"), central);
  titles->addWidget(Reminder);
  head->addLayout(titles, 1);
  LabelProz = RedLabel(QStringLiteral("Prozentkorrektur "), central);
  LabelProz->setObjectName(QStringLiteral("LabelProz"));
  head->addWidget(LabelProz, 0, Qt::AlignTop);
  root->addLayout(head);
  for (QWidget* w : {static_cast<QWidget*>(Image1), static_cast<QWidget*>(StaticText1), static_cast<QWidget*>(Reminder)})
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  // the hints with their acknowledgement
  panSicherheit = new QWidget(central);
  auto* sl = new QVBoxLayout(panSicherheit);
  Memo1 = new QPlainTextEdit(panSicherheit);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  sl->addWidget(Memo1, 1);
  SB1 = new QPushButton(kAcknowledge, panSicherheit);
  SB1->setObjectName(QStringLiteral("SB1"));
  connect(SB1, &QPushButton::clicked, this, [this] { SB1Click(); });
  sl->addWidget(SB1);
  // The stretch of 100 here and at the file list stands against 1 for the empty space at the end
  // of the layout. Whichever of the two is visible takes nearly all the spare height, and when
  // both are hidden the end space takes it.
  root->addWidget(panSicherheit, 100);

  ChoiceLine = new QLabel(QStringLiteral("Bitte wählen Sie aus, ob Sie eine Auswahl- oder eine Gesamt-Reorganisation "
                                         "durchführen möchten."),
                          central);
  ChoiceLine->setWordWrap(true);
  ChoiceLine->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  root->addWidget(ChoiceLine);

  CLB = new QListWidget(central);
  CLB->setObjectName(QStringLiteral("CLB"));
  CLB->setToolTip(QStringLiteral("Kennzeichnen Sie, welche Dateien reorganisiert werden sollen!"));
  root->addWidget(CLB, 100);

  panVorgang = new QGroupBox(central);
  auto* vg = new QGridLayout(panVorgang);
  Label3 = new QLabel(panVorgang);
  Verzeichnis = new QLabel(panVorgang);
  Dateiname = new QLabel(panVorgang);
  Konto = new QLabel(panVorgang);
  const std::pair<const char*, QLabel*> rows[] = {
      {"Art:", Label3}, {"Verzeichnis:", Verzeichnis}, {"Datei:", Dateiname}, {"Datensatz:", Konto}};
  int r = 0;
  for (const auto& [caption, label] : rows) {
    vg->addWidget(new QLabel(QString::fromUtf8(caption), panVorgang), r, 0);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    vg->addWidget(label, r++, 1);
  }
  vg->setColumnStretch(1, 1);
  root->addWidget(panVorgang);

  panFortschritt = new QGroupBox(QStringLiteral("Fortschritt:"), central);
  auto* fg = new QGridLayout(panFortschritt);
  dxpbDatei = new QProgressBar(panFortschritt);
  dxpbGesamt = new QProgressBar(panFortschritt);
  for (QProgressBar* bar : {dxpbDatei, dxpbGesamt}) {
    bar->setRange(0, 1);
    bar->setValue(0);
  }
  labAbgelaufen = new QLabel(QStringLiteral("00:00:00"), panFortschritt);
  fg->addWidget(new QLabel(QStringLiteral("Datei:"), panFortschritt), 0, 0);
  fg->addWidget(dxpbDatei, 0, 1);
  fg->addWidget(new QLabel(QStringLiteral("Gesamt:"), panFortschritt), 1, 0);
  fg->addWidget(dxpbGesamt, 1, 1);
  fg->addWidget(new QLabel(QStringLiteral("Dauer:"), panFortschritt), 2, 0);
  fg->addWidget(labAbgelaufen, 2, 1);
  root->addWidget(panFortschritt);
  // what the shown parts leave stays below them
  root->addStretch(1);
  setCentralWidget(central);

  Toolbar971 = new QToolBar(QStringLiteral("Steuerung"), this);
  Toolbar971->setObjectName(QStringLiteral("Toolbar971"));
  Toolbar971->setMovable(false);
  Toolbar971->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addToolBar(Qt::BottomToolBarArea, Toolbar971);
  // Creates the action and binds it to a member function of this form. The order of these calls is
  // the order of the buttons on the toolbar.
  auto button = [this](const QString& text, const QString& hint, void (TReorgForm::*slot)()) {
    QAction* a = Toolbar971->addAction(text, this, [this, slot] { (this->*slot)(); });
    a->setToolTip(hint);
    a->setStatusTip(hint);
    return a;
  };
  B_GReorg = button(QStringLiteral("&Gesamtreorg"), QStringLiteral("Die Gesamtreorganisation überprüft alle Dateien!"),
                    &TReorgForm::B_GReorgClick);
  B_AReorg = button(QStringLiteral("&Auswahlreorg"), QStringLiteral("Auswahl der zu reorganisierenden Dateien!"),
                    &TReorgForm::B_AReorgClick);
  B_ARStart = button(QStringLiteral("&Reorg starten"), QStringLiteral("Reorganisation starten!"), &TReorgForm::B_ARStartClick);
  B_ARStop = button(QStringLiteral("&Stop"), QStringLiteral("Auswahlreorg abbrechen"), &TReorgForm::B_ARStopClick);
  // An empty spacer in front of "Beenden"; SetButtonLayout sets its width so that this button ends
  // up at the right edge.
  LeerWidget = new QWidget(Toolbar971);
  LeerWidget->setObjectName(QStringLiteral("B_Leer"));
  B_Leer = Toolbar971->addWidget(LeerWidget);
  B_Beenden = button(QStringLiteral("Be&enden"), QStringLiteral("Reorg beenden!"), &TReorgForm::B_BeendenClick);
  B_Beenden->setIcon(QIcon(QStringLiteral(":/BTN_BEENDEN")));
  // The tool buttons exist only once their actions are on the toolbar, so the filters can't be
  // installed earlier. eventFilter needs them for the mouse modifiers, which a triggered action
  // doesn't report.
  if (QWidget* w = ButtonWidget(B_AReorg)) w->installEventFilter(this);
  if (QWidget* w = ButtonWidget(B_ARStart)) w->installEventFilter(this);

  // the hints fill the window until they are acknowledged
  panVorgang->hide();
  panFortschritt->hide();
  ChoiceLine->hide();
  Toolbar971->hide();
  // Created without a parent, so the destructor has to delete it. The same window serves the log
  // of every run.
  Info = new TInfo(nullptr);
  Info->setWindowTitle(QStringLiteral("Protokoll der Reorganisation"));

  // Runs only between RunStarted and RunEnded and renews the elapsed time once a second.
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Tick(); });

  // the typed "stop" is seen wherever the focus is while the window lives
  qApp->installEventFilter(this);
  // Without a main window this yields false, and the check goes on as if no program part were
  // open.
  WorkingWindowsOpen = [main = FMain] { return main && main->MdiArea() && !main->MdiArea()->subWindowList().isEmpty(); };
  // runs after the window is gone: it holds the main window by its own guard
  EndProgram = [main = FMain] {
    if (main) main->close();
  };
}

TReorgForm::~TReorgForm() {
  // Comes first so that events arriving during the teardown, including those of the message
  // further down, no longer reach this form's eventFilter.
  qApp->removeEventFilter(this);
  // FormDestroy
  delete Info;
  Info = nullptr;
  if (FMain) {
    FMain->unsetCursor();
    FMain->setEnabled(true);
    FMain->raise();
    FMain->activateWindow();
  }
  // Set as soon as ActivationCheck has tried the exclusive open, even when that failed. The
  // company file is closed before the message, so it isn't held while the message waits for the
  // user.
  if (FRestartNeeded) {
    if (FCompany.IsOpen()) FCompany.Close();
    Messages::ShowInformation(
        QStringLiteral("Damit andere Anwender weiterhin auf das Programm zugreifen können,\r\nist es erforderlich die "
                       "Anwendung neu zu starten. Klicken Sie auf \"Ok\"."));
    // The call is queued with qApp as its context, because a timer bound to this form would be
    // dropped along with it.
    if (EndProgram) QTimer::singleShot(0, qApp, EndProgram);
  }
}

// Gives null for an action that isn't on the toolbar, which is why callers test the result before
// using it.
QWidget* TReorgForm::ButtonWidget(QAction* action) const { return Toolbar971->widgetForAction(action); }

void TReorgForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The set-up below belongs to the first showing only; a later show event must not reset the
  // position, the layout or the percent correction.
  if (FSized) return;
  FSized = true;
  // FormShow
  FPosition->RestorePosition();
  LabelProz->hide();
  SetButtonLayout(1);
  CLB->hide();
  ShowFileLocation(QString());
  SetRecordText(QString());
  FPercentCorrection = false;
  FJournalNewLayout = true;
  if (isActiveWindow()) ActivationCheck();
  // Catches the case where the window isn't active yet at this point and no activation change
  // follows. With this form as context, the call is dropped if the window is deleted first.
  QTimer::singleShot(0, this, [this] {
    if (FFirstActivation) ActivationCheck();
  });
}

void TReorgForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && FFirstActivation) ActivationCheck();
}

void TReorgForm::ShowHints(const QStringList& lines) { Memo1->setPlainText(lines.join(QLatin1Char('\n'))); }

// Reached from showEvent, its queued call and each activation. A refusal leaves FFirstActivation
// true, so the next activation tries again; success clears it and the check is over for this
// window.
void TReorgForm::ActivationCheck() {
  if (!FFirstActivation || FRunning) return;
  // Takes back what an earlier refusal left behind, otherwise the button would still close the
  // window after a successful check.
  FCloseMark = false;
  SB1->setText(kAcknowledge);
  Memo1->clear();
  const QString head = QStringLiteral("Die Reorganisation kann nicht gestartet werden:");
  bool refused = false;
  if (WorkingWindowsOpen && WorkingWindowsOpen()) {
    ShowHints({head, QString(), QStringLiteral("- Sie müssen alle Programmteile schließen,"),
               QStringLiteral("  um eine Reorganisation durchzuführen"), QStringLiteral("  zu können.")});
    refused = true;
  } else {
    if (!FCompany.IsOpen()) {
      // The main window's callback runs before the open, since an exclusive open can't succeed
      // while the file is still in use elsewhere.
      if (FMain && FMain->OnFreeCompanyParameters) FMain->OnFreeCompanyParameters();
      FRestartNeeded = true;
      FCompany.SetOpenMode(omExclusive);
      if (FormControll) FormControll->OpenTable(0, &FCompany);
    }
    // Success is judged by the state of the table after the attempt. A missing FormControll
    // therefore ends in the same refusal as a file that is in use.
    if (!FCompany.IsOpen()) {
      ShowHints({head, QString(), QStringLiteral("- Auf die Datenbank wird noch zugegriffen."),
                 QStringLiteral("- Alle Anwender müssen Orvilan® Wartung"),
                 QStringLiteral("  beenden, damit Sie eine Reorganisation"), QStringLiteral("  durchführen können."),
                 QStringLiteral("- Falls diese Meldung erscheint, obwohl"),
                 QStringLiteral("  kein Anwender auf das Programm zugreift,"),
                 QStringLiteral("  starten Sie bitte den Rechner neu.")});
      refused = true;
    }
  }
  if (refused) {
    SB1->setText(QStringLiteral("Fenster schließen"));
    // From here on SB1Click closes the window instead of leading to the choice.
    FCloseMark = true;
    return;
  }
  QStringList hints{QStringLiteral("Bitte beachten Sie folgende Hinweise:"), QString()};
  if (BTRVI::MultiUser) hints << QStringLiteral("- Alle Anwender müssen Orvilan® Wartung beenden.");
  hints << QStringLiteral("- Schließen Sie alle anderen Anwendungen.") << QStringLiteral("- Führen Sie vor der Reorganisation")
        << QStringLiteral("  eine Datensicherung durch.") << QString()
        << QStringLiteral("- Bei der Reorganisation der Planungsdaten dürfen")
        << QStringLiteral("  Sie nach dem Start der Wartung nicht in die")
        << QStringLiteral("  Zeitplanung wechseln und dann reorganisieren.")
        << QStringLiteral("  In diesem Fall reorganisieren Sie bitte direkt nach")
        << QStringLiteral("  dem Start der Wartung, da es sonst zu Problemen")
        << QStringLiteral("  bei der Datenprüfung kommen kann.");
  ShowHints(hints);
  FFirstActivation = false;
}

void TReorgForm::SB1Click() {
  if (FCloseMark) {
    close();
    return;
  }
  panSicherheit->hide();
  Toolbar971->show();
  ChoiceLine->show();
  // Applies the current layout again now that the toolbar is showing, so that the spacer matches
  // the window's width.
  SetButtonLayout(FLayout);
}

// Builds the list afresh, so marks from an earlier selection are lost. Rows follow the order of
// ItemCaptions, and B_ARStartClick hands the marks on by row number, so the list must not be
// sorted.
void TReorgForm::FillFileList(bool checked) {
  CLB->clear();
  for (const QString& caption : TReorgSteps::ItemCaptions()) {
    auto* item = new QListWidgetItem(caption, CLB);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
}

// Layout 1 offers the two kinds of reorganisation, 3 the start and stop of a selection, and 2
// hides all buttons during a run. The number is remembered because resizeEvent applies it again.
void TReorgForm::SetButtonLayout(int layout) {
  FLayout = layout;
  B_GReorg->setVisible(layout == 1);
  B_AReorg->setVisible(layout == 1);
  B_ARStart->setVisible(layout == 3);
  B_ARStop->setVisible(layout == 3);
  B_Beenden->setVisible(layout != 2);
  int used = 0;
  if (layout != 2)
    for (QAction* a : {B_GReorg, B_AReorg, B_ARStart, B_ARStop, B_Beenden})
      if (a->isVisible())
        if (QWidget* w = ButtonWidget(a)) used += w->sizeHint().width();
  // With a width of 400 and buttons needing 250, the spacer gets 400 - 250 - 28 = 122. If the
  // buttons need 390, the result of -18 is raised to 0.
  LeerWidget->setFixedWidth(qMax(0, width() - used - 28));
}

void TReorgForm::B_GReorgClick() {
  FillFileList(true);
  // The complete run passes no marks; its first argument tells it apart from a selection.
  RunReorganisation(true, {});
}

void TReorgForm::B_AReorgClick() {
  FillFileList(false);
  CLB->show();
  SetButtonLayout(3);
}

void TReorgForm::B_ARStartClick() {
  std::vector<bool> checked;
  // One entry per row, unchecked ones included, so that position i in the vector stays row i of
  // the list. With nothing checked the run still gets a full vector of false values.
  for (int i = 0; i < CLB->count(); ++i) checked.push_back(CLB->item(i)->checkState() == Qt::Checked);
  RunReorganisation(false, checked);
}

// Only leaves the selection and returns to the two choices; it doesn't touch a reorganisation in
// progress.
void TReorgForm::B_ARStopClick() {
  CLB->hide();
  SetButtonLayout(1);
}

void TReorgForm::B_BeendenClick() {
  if (FRunning) {
    Messages::MessageDlg(QStringLiteral("ACHTUNG!\r\rDie Reorganisation ist noch nicht abgeschlossen!\rVorzeitiger "
                                        "Abbruch nicht möglich!"),
                         TMsgDlgType::mtWarning, mbOK);
    return;
  }
  close();
}

// The flag and the red label change together, so the label shows whether the correction is on.
void TReorgForm::TogglePercentCorrection() {
  FPercentCorrection = !FPercentCorrection;
  LabelProz->setVisible(FPercentCorrection);
}

// Also covers the close box and close() calls from elsewhere, which don't pass through
// B_BeendenClick. The position is saved only when the close is really going ahead.
void TReorgForm::closeEvent(QCloseEvent* event) {
  if (FRunning) {
    event->ignore();
    return;
  }
  FPosition->SavePosition();
  QMainWindow::closeEvent(event);
}

// The spacer has a fixed width, so it must be worked out again for each new window width.
void TReorgForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  SetButtonLayout(FLayout);
}

// Installed on the application as well as on single widgets, so it sees events of other windows
// too. Each mouse branch therefore compares the watched object first.
bool TReorgForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress) {
    // a key is counted once, at the widget that received it first (it travels on to the parents)
    QWidget* focus = QApplication::focusWidget();
    // The key also passes through objects that aren't widgets, and these are left out. When
    // nothing has the focus, the window itself counts as the receiver.
    const bool first = watched->isWidgetType() &&
                       (watched == focus || (!focus && static_cast<QWidget*>(watched)->isWindow()));
    if (first) {
      auto* key = static_cast<QKeyEvent*>(event);
      KeyTyped(key->text(), key->key() == Qt::Key_Escape);
    }
    // The key is only listened to; returning false lets it go on to the widget it was meant for.
    return false;
  }
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool shiftRight = mouse->button() == Qt::RightButton && (mouse->modifiers() & Qt::ShiftModifier);
    if (watched == Image1 && type == QEvent::MouseButtonPress && shiftRight) {
      if (OpenChainViewer) OpenChainViewer(this);
      return true;
    }
    if (watched == ButtonWidget(B_AReorg) && type == QEvent::MouseButtonPress && shiftRight) {
      TogglePercentCorrection();
      // Returning true ends the event here. Passed on, it would reach the filter on the button
      // itself and the toggle would be undone at once.
      return true;
    }
    // The filter sees the release before the button does, and the button triggers its action on
    // that release. FTypeReset is thus already set when B_ARStartClick runs: true with Alt held,
    // false without.
    if (watched == ButtonWidget(B_ARStart) && type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
      FTypeReset = (mouse->modifiers() & Qt::AltModifier) != 0;
    if (watched == StaticText1 && type == QEvent::MouseButtonDblClick) {
      if (OpenRecordCheck) OpenRecordCheck(this);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- the run on screen ----

void TReorgForm::SetArt(const QString& text) {
  TReorgRun::SetArt(text);
  Label3->setText(text);
}

void TReorgForm::ShowFileLocation(const QString& path) {
  // The base call comes first because FileName() and Directory() are read right after it.
  TReorgRun::ShowFileLocation(path);
  Dateiname->setText(FileName());
  Verzeichnis->setText(Directory());
}

// Limits a display to one update per 25 ms and restarts the clock when it allows one. Calls at 0,
// 10, 24 and 30 ms show the first and the last, and the next is due from 55 ms. Each display needs
// its own timer, or one would hold back the other.
bool TReorgForm::Throttled(QElapsedTimer& shown) {
  if (shown.isValid() && shown.elapsed() < 25) return true;
  shown.start();
  return false;
}

void TReorgForm::SetRecordText(const QString& text) {
  TReorgRun::SetRecordText(text);
  // An empty text is shown at once, so clearing is never skipped. A skipped text isn't made up for
  // later; the label waits for the next call that gets through.
  if (text.isEmpty() || !Throttled(FRecordShown)) Konto->setText(text);
}

void TReorgForm::SetFileProgress(int position, int maximum) {
  TReorgRun::SetFileProgress(position, maximum);
  // A range of 0 to 0 would turn the bar into a busy indicator, so an empty file gets 0 to 1. The
  // position is capped because the bar ignores values beyond its range: 7 of 5 is shown as 5.
  dxpbDatei->setRange(0, qMax(1, maximum));
  dxpbDatei->setValue(qMin(position, qMax(1, maximum)));
}

void TReorgForm::StepFileProgress() {
  TReorgRun::StepFileProgress();
  // The last step goes past the time limit, so the bar reaches its end even when the steps come
  // quickly.
  if (FilePosition() >= FileMaximum() || !Throttled(FBarShown)) dxpbDatei->setValue(qMin(FilePosition(), dxpbDatei->maximum()));
}

void TReorgForm::SetTotalProgress(int position, int maximum) {
  dxpbGesamt->setRange(0, qMax(1, maximum));
  dxpbGesamt->setValue(qMin(position, qMax(1, maximum)));
}

void TReorgForm::RunStarted() {
  Timer1->start();
  panSicherheit->hide();
  panVorgang->show();
  panFortschritt->show();
  // Must come before processEvents, which would otherwise deliver a waiting click and could start
  // a second run. The toolbar stays disabled until ShowLog turns it on again.
  Toolbar971->setEnabled(false);
  // Lets the panels just shown be painted before the work goes on.
  QCoreApplication::processEvents();
  SetButtonLayout(2);
  CLB->hide();
  ChoiceLine->hide();
}

void TReorgForm::Tick() {
  labAbgelaufen->setText(ElapsedText(QDateTime::currentDateTime()));
  // Runs inside the timer's own event and lets repaints and other waiting events through, so
  // handlers may be entered from here in the middle of a run.
  QCoreApplication::processEvents();
}

// Returns to the two choices and empties the bars for the next run. The file list stays hidden,
// and the buttons don't respond until the log has been shown.
void TReorgForm::RunEnded() {
  Timer1->stop();
  SetButtonLayout(1);
  panVorgang->hide();
  panFortschritt->hide();
  ChoiceLine->show();
  dxpbDatei->setValue(0);
  dxpbGesamt->setValue(0);
}

void TReorgForm::ShowLog(const QStringList& lines) {
  // The log window is reused, so the lines of an earlier run have to go first.
  Info->InfoBox->clear();
  for (const QString& line : lines) Info->AddLine(line);
  Info->ShowModal();
  // Comes after ShowModal, so a new run can't be started from the toolbar before the log has been
  // dealt with.
  Toolbar971->setEnabled(true);
}
