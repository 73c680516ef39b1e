/*
 * Adds call monitoring to the main window: a status bar, two side panel buttons with menus, and a
 * tray icon. The monitor's callbacks drive it: an incoming call fills four panels and, if the
 * called number is recognised, brings the application up and may search for the caller, while a
 * state change returns the bar to a single status text and decides which entries can be used. The
 * constructor only builds and wires; StartCallMonitor has to follow before monitoring begins.
 * Reject, accept and reset choices go back to the same monitor object.
 */
#include "CallMonitorUi.h"

#include "CpDLL.h"
#include "CpMoni.h"
#include "DMGlo.h"
#include "FormControll.h"
#include "MainForm.h"
#include "Messages.h"
#include "PhoneSearchDM.h"
#include "ZRSmallControls.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>
#include <QToolBox>
#include <QVBoxLayout>

namespace {

constexpr uint32_t kLibraryNotFound = 0x9002;  // the CAPI layer's code for an unusable driver library
constexpr int kCallGroup = 3;                   // "Rufüberwachung"

}  // namespace

TCallMonitorUi::TCallMonitorUi(THauptform* mainWindow, TPhoneSearch* search)
    : QObject(mainWindow), FMain(mainWindow), FSearch(search) {
  setObjectName(QStringLiteral("CallMonitorUi"));
  // Menus open through this replaceable function, so a caller can put another one in its place and
  // see which menu would open and where.
  ShowPopup = [](QMenu* menu, const QPoint& at) { menu->popup(at); };

  CapiMonitor1 = new TCapiMonitor(this);
  CapiMonitor1->setObjectName(QStringLiteral("CapiMonitor1"));
  // The callback delivers cip before cipText, while the handler takes them the other way round.
  // The handlers use widgets created further down, so monitoring must not start inside this
  // constructor.
  CapiMonitor1->OnIncomingCall = [this](const QString& calling, const QString& called, uint16_t cip,
                                        const QString& cipText) { CapiMonitor1IncomingCall(calling, called, cipText, cip); };
  CapiMonitor1->OnStateChange = [this](bool canReject, bool canChange) { CapiMonitor1StateChange(canReject, canChange); };
  CapiMonitor1->OnDoResetCapi = [this](QObject*) { CapiMonitor1DoResetCapi(); };

  // The call status bar below the working area and the side panel.
  sbCapi = new QStatusBar;
  sbCapi->setObjectName(QStringLiteral("sbCapi"));
  sbCapi->setSizeGripEnabled(false);
  const int widths[4] = {140, 80, 150, 150};
  for (int i = 0; i < 4; ++i) {
    Panels[i] = new QLabel(sbCapi);
    Panels[i]->setObjectName(QStringLiteral("sbCapiPanel%1").arg(i));
    Panels[i]->setFixedWidth(widths[i]);
    Panels[i]->setFrameShape(QFrame::Panel);
    Panels[i]->setFrameShadow(QFrame::Sunken);
    sbCapi->addWidget(Panels[i]);
  }
  // Shares the bar with the four panels: either this label or the panels are shown, switched by
  // SetSimpleText and CapiMonitor1IncomingCall.
  SimplePanel = new QLabel(sbCapi);
  SimplePanel->setObjectName(QStringLiteral("sbCapiSimpleText"));
  sbCapi->addWidget(SimplePanel, 1);
  SimplePanel->hide();
  // setCentralWidget deletes the widget it replaces, so the old one is taken out first and then
  // placed in the new column, where it gets all the spare height.
  QWidget* old = mainWindow->takeCentralWidget();
  auto* central = new QWidget(mainWindow);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(old, 1);
  column->addWidget(sbCapi);
  mainWindow->setCentralWidget(central);
  sbCapi->hide();

  // The side panel's buttons, above " &Ausblenden".
  auto* panelLayout = qobject_cast<QVBoxLayout*>(mainWindow->HauptPanel->layout());
  TB_Verwerfen = new QPushButton(QStringLiteral("Anruf &verwerfen"), mainWindow->HauptPanel);
  TB_Verwerfen->setObjectName(QStringLiteral("TB_Verwerfen"));
  TB_Verwerfen->setToolTip(QStringLiteral("Anruf verwerfen!"));
  TB_Capi = new QPushButton(QStringLiteral("&CAPI Einstellungen"), mainWindow->HauptPanel);
  TB_Capi->setObjectName(QStringLiteral("TB_Capi"));
  TB_Capi->setToolTip(QStringLiteral("Capi Einstellungen"));
  if (panelLayout) {
    // With the side bar at index 0 the buttons land at 1 and 2. If the side bar is not in the
    // layout, indexOf gives -1 and they go to the top, at 0 and 1.
    const int at = panelLayout->indexOf(mainWindow->dxSideBar1) + 1;
    panelLayout->insertWidget(at, TB_Verwerfen);
    panelLayout->insertWidget(at + 1, TB_Capi);
  }
  TB_Verwerfen->hide();
  connect(TB_Verwerfen, &QPushButton::clicked, this, &TCallMonitorUi::FMToolbarButton976Click);
  connect(TB_Capi, &QPushButton::clicked, this, &TCallMonitorUi::TB_CapiClick);

  popupCall = new QMenu(mainWindow);
  popupCall->setObjectName(QStringLiteral("popupCall"));
  Ignoriere1 = popupCall->addAction(QStringLiteral("&Ignoriere Anruf"));
  KeineAntwort1 = popupCall->addAction(QStringLiteral("&Keine Antwort"));
  Besetzt1 = popupCall->addAction(QStringLiteral("&Anwender besetzt"));
  Inkompatibel1 = popupCall->addAction(QStringLiteral("Incompatibles &Gerät"));
  popupCall->addSeparator();
  Auflegen1 = popupCall->addAction(QStringLiteral("&Auflegen (Anruf angenommen)"));
  // All five entries share one handler, which tells them apart by the action pointer captured here
  // by value.
  for (QAction* a : {Ignoriere1, KeineAntwort1, Besetzt1, Inkompatibel1, Auflegen1})
    connect(a, &QAction::triggered, this, [this, a] { PopUpMenu1Clicked(a); });

  popupCall2 = new QMenu(mainWindow);
  popupCall2->setObjectName(QStringLiteral("popupCall2"));
  cbResetAfterCall = popupCall2->addAction(QStringLiteral("CAPI Reset nach Anruf"));
  CBablehnen = popupCall2->addAction(QStringLiteral("Anruf ablehnen"));
  CBnichtstoeren = popupCall2->addAction(QStringLiteral("Nicht stören"));
  for (QAction* a : {cbResetAfterCall, CBablehnen, CBnichtstoeren}) a->setCheckable(true);
  // Only this entry needs a handler, because its state must be passed on to the monitor. The other
  // two are simply read when a call arrives or a reset is due.
  connect(CBablehnen, &QAction::triggered, this, &TCallMonitorUi::CBablehnenClick);

  FMTrayIcon1 = new TZRTrayIcon(this);
  FMTrayIcon1->setObjectName(QStringLiteral("FMTrayIcon1"));
  FMTrayIcon1->SetHint(mainWindow->windowTitle());
  APP_PopupMenu = new QMenu(mainWindow);
  APP_PopupMenu->setObjectName(QStringLiteral("APP_PopupMenu"));
  // Qt menus do not show the tool tips of their actions unless this is switched on, and the hints
  // given to entry() would stay unseen.
  APP_PopupMenu->setToolTipsVisible(true);
  auto entry = [this](const QString& text, const QString& hint) {
    QAction* a = APP_PopupMenu->addAction(text);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    return a;
  };
  Anzeigen1 = entry(QStringLiteral("&Öffnen"), QStringLiteral("Anzeigen der Anwendung!"));
  nichtstoeren = entry(QStringLiteral("nicht stören"), QStringLiteral("Keine Reaktion auf Anruf!"));
  ablehnen = entry(QStringLiteral("Anruf ablehnen"), QStringLiteral("Lehnt den Anfuf ab (kostet dem Anrufer eine Einheit)"));
  nichtstoeren->setCheckable(true);
  ablehnen->setCheckable(true);
  APP_PopupMenu->addSeparator();
  Protokoll1 = entry(QStringLiteral("&Protokoll anzeigen"), QStringLiteral("Anruferprotokoll anzeigen!"));
  Einstellungen2 = entry(QStringLiteral("&Einstellungen"), QString());
  APP_PopupMenu->addSeparator();
  Info3 = entry(QStringLiteral("&Info"), QStringLiteral("Programminformation anzeigen!"));
  APP_PopupMenu->addSeparator();
  Schliessen1 = entry(QStringLiteral("&Beenden"), QStringLiteral("Schließt die Anwendung!"));
  FMTrayIcon1->PopupMenu = APP_PopupMenu;
  connect(Anzeigen1, &QAction::triggered, this, &TCallMonitorUi::Anzeigen1Click);
  connect(ablehnen, &QAction::triggered, this, &TCallMonitorUi::ablehnenClick);
  connect(Einstellungen2, &QAction::triggered, this, [this] {
    if (FMain) FMain->EinstellungenClick();
  });
  connect(Info3, &QAction::triggered, this, [this] {
    if (FMain) FMain->Info2Click();
  });
  connect(Schliessen1, &QAction::triggered, this, [this] {
    if (FMain) FMain->close();
  });
  FMTrayIcon1->OnDoubleClick = [this](QObject*, Qt::MouseButton button, bool& defaultAction) {
    // Other buttons leave defaultAction as it came in, so only a left double click replaces the
    // icon's own reaction.
    if (button != Qt::LeftButton) return;
    defaultAction = false;
    FMTrayIcon1DoubleClick();
  };
  mainWindow->OnHideApplication = [this] { Ausblenden1Click(); };
}

// As a child object the monitor would otherwise be deleted by the QObject destructor, which runs
// after this body and so after the library has been unloaded.
TCallMonitorUi::~TCallMonitorUi() {
  // The main window's members are gone by now (it deletes its children last): touch none.
  delete CapiMonitor1;  // releases the application before the library goes
  CapiMonitor1 = nullptr;
  UnloadCapiDll();
}

// An index outside 0 to 3 gives an empty string. The text of the last call is still returned while
// the panels are hidden.
QString TCallMonitorUi::PanelText(int index) const { return index >= 0 && index < 4 ? Panels[index]->text() : QString(); }

// isHidden looks at the label's own flag, so the text is returned even while the whole bar or the
// window is not on screen.
QString TCallMonitorUi::SimpleText() const { return SimplePanel->isHidden() ? QString() : SimplePanel->text(); }

void TCallMonitorUi::SetSimpleText(const QString& text) {
  for (QLabel* p : Panels) p->hide();
  SimplePanel->setText(text);
  SimplePanel->show();
}

void TCallMonitorUi::StartCallMonitor() {
  // Kept in members because CapiMonitor1DoResetCapi restarts the monitor with the same two values.
  MonitorController = 1;
  MonitorRejectTimeOut = 10;
  CapiMonitor1->StartMonitor(MonitorController, MonitorRejectTimeOut);
  // Only an unusable library keeps the bar hidden and the settings disabled. Any other result,
  // errors included, shows the bar with the monitor's own text.
  if (CapiMonitor1->Error() == kLibraryNotFound) {
    for (QAction* a : {cbResetAfterCall, CBablehnen, CBnichtstoeren}) a->setEnabled(false);
    TB_Capi->setEnabled(false);
  } else {
    FStatusShown = true;
    sbCapi->show();
    SetSimpleText(QStringLiteral(" Status: ") + CapiMonitor1->ErrorString());
  }
  TB_Capi->setEnabled(FStatusShown);
}

void TCallMonitorUi::CapiMonitor1IncomingCall(const QString& calling, const QString& called, const QString& cipText,
                                              uint16_t cip) {
  // Either of the two entries, side panel or tray, is enough. The call is not rejected here: it
  // just leaves the display untouched and starts no search.
  if (CBnichtstoeren->isChecked() || nichtstoeren->isChecked()) return;
  if (DM_glo && DM_glo->BSSchoner && TForm_Controll::GetScreenSaverActive()) TForm_Controll::DisableScreenSaver();
  if (FMain && FMain->isMinimized() && !calling.isEmpty()) QApplication::setApplicationDisplayName(calling);
  SimplePanel->hide();
  for (QLabel* p : Panels) p->show();
  Panels[0]->setText(QStringLiteral(" Status: eingehender Anruf!"));
  Panels[1]->setText(QStringLiteral(" Zeit: ") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
  Panels[2]->setText(QStringLiteral(" gerufene Nummer: ") + called);
  Panels[3]->setText(QStringLiteral(" Anrufer: ") + calling + QStringLiteral(" ") + QStringLiteral(" Dienst: ") + cipText +
                     QStringLiteral(" (") + QString::number(cip) + QStringLiteral(")"));
  // The panels have fixed widths and can cut off long numbers, so the tool tip carries the full
  // text.
  for (QLabel* p : Panels) p->setToolTip(p->text());

  // With alleAnrufe set, every called number counts. Otherwise it must equal one of MSN[1] to
  // MSN[100] exactly; slot 0 is not compared, and the loop ends at the first match.
  bool recognised = DM_glo && DM_glo->alleAnrufe;
  if (!recognised && DM_glo) {
    for (int n = 1; n <= 100 && !recognised; ++n) recognised = DM_glo->MSN[size_t(n)] == called;
  }
  if (recognised) {
    // Must come before the ShowApplication() test below, which decides whether the caller is
    // looked up.
    TZRTrayIcon::SetShowApplication(true);
    if (FMain && FMain->dxSideBar1->currentIndex() != kCallGroup) FMain->dxSideBar1->setCurrentIndex(kCallGroup);
  }
  if (recognised && FMain && FMain->ReadPhoneList && TZRTrayIcon::ShowApplication() && FSearch) {
    FSearch->SuchWort = calling.trimmed();
    FSearch->GrossKlein = false;
    // Set before StartSearch so that no hit is missed. It replaces the handler of the previous
    // call.
    FSearch->OnRecFound = [this](QObject*, const QString& key) { ShowCallerContext(key); };
    FSearch->StartSearch();
  }
}

// Receives the key of a record found by the caller search. A further hit overwrites CallerKey and
// is logged again, and without a main window nothing is logged.
void TCallMonitorUi::ShowCallerContext(const QString& key) {
  if (!FMain) return;
  FMain->CallerKey = key;
  // Checked again because another page may have been chosen since the call was recognised.
  // CallerKey is already set, so code reacting to the page change finds the new key.
  if (FMain->dxSideBar1->currentIndex() != kCallGroup) FMain->dxSideBar1->setCurrentIndex(kCallGroup);
  if (DM_glo) DM_glo->LogCall(key);
}

// canReject swaps the two side panel buttons: while a call can be rejected only TB_Verwerfen
// shows, otherwise only TB_Capi. The same flag enables the whole call menu, including the entry
// that accepts the call.
void TCallMonitorUi::CapiMonitor1StateChange(bool canReject, bool canChangeNoDisturb) {
  TB_Verwerfen->setEnabled(canReject);
  TB_Verwerfen->setVisible(canReject);
  TB_Capi->setVisible(!canReject);
  CBablehnen->setEnabled(canChangeNoDisturb);
  for (QAction* a : popupCall->actions())
    if (!a->isSeparator()) a->setEnabled(canReject);
  // This also hides the four call panels, so details of a call stay visible only until the next
  // state change.
  SetSimpleText(QStringLiteral(" Status: ") + CapiMonitor1->ErrorString());
}

void TCallMonitorUi::CapiMonitor1DoResetCapi() {
  if (!cbResetAfterCall->isChecked()) return;
  // The monitor is started again only after a successful reset. On failure the status text stays
  // as it was and a message appears.
  if (CapiMonitor1->ResetCapi()) {
    CapiMonitor1->StartMonitor(MonitorController, MonitorRejectTimeOut);
    SetSimpleText(QStringLiteral(" Status: ") + CapiMonitor1->ErrorString());
  } else {
    Messages::ShowError(QStringLiteral("Error während Rücksetzung."));
  }
}

void TCallMonitorUi::PopUpMenu1Clicked(QAction* entry) {
  // The call can end while the menu is still open. The button's enabled state holds the last
  // canReject value, so a late click does nothing.
  if (!TB_Verwerfen->isEnabled()) return;
  if (entry == Ignoriere1) CapiMonitor1->RejectCall(CapiRejectIgnore);
  else if (entry == KeineAntwort1) CapiMonitor1->RejectCall(CapiRejectNormalClearing);
  else if (entry == Besetzt1) CapiMonitor1->RejectCall(CapiRejectUserBusy);
  else if (entry == Inkompatibel1) CapiMonitor1->RejectCall(CapiRejectIncompatible);
  else if (entry == Auflegen1) CapiMonitor1->AcceptCall();
}

void TCallMonitorUi::PopupAtTopRight(QMenu* menu, QPushButton* button) {
  // The button's corner is converted to screen coordinates: a button 120 wide at screen position
  // (500, 300) opens its menu at (619, 300), since a QRect's right edge is left + width - 1.
  if (ShowPopup) ShowPopup(menu, button->mapToGlobal(button->rect().topRight()));
}

void TCallMonitorUi::FMToolbarButton976Click() { PopupAtTopRight(popupCall, TB_Verwerfen); }

void TCallMonitorUi::TB_CapiClick() { PopupAtTopRight(popupCall2, TB_Capi); }

// The side panel and tray entries are not kept in step, so both are read: with the tray entry
// checked, unchecking the other leaves NoDisturbMode on.
void TCallMonitorUi::CBablehnenClick() { CapiMonitor1->NoDisturbMode = CBablehnen->isChecked() || ablehnen->isChecked(); }

void TCallMonitorUi::ablehnenClick() { CBablehnenClick(); }

void TCallMonitorUi::Anzeigen1Click() {
  TZRTrayIcon::SetShowApplication(true);
  FMTrayIcon1->SetVisible(false);
}

void TCallMonitorUi::FMTrayIcon1DoubleClick() { Anzeigen1Click(); }

// Reverse of Anzeigen1Click. The icon appears before the application is hidden, and there the
// application returns before the icon goes, so the user always has one of them to reach the
// program.
void TCallMonitorUi::Ausblenden1Click() {
  FMTrayIcon1->SetVisible(true);
  TZRTrayIcon::SetShowApplication(false);
}
