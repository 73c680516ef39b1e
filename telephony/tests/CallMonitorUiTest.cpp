// The main window's call part as a user sees it: the main window logs in, starts the monitor
// at its first paint and loads the phone list; the simulated peer rings; the status bar, the
// side panel's buttons and menus, the call group and the tray icon are looked at and clicked.
#include "AppCoreFixture.h"
#include "TelephonyFixture.h"

#include "CallMonitorUi.h"
#include "CpMoni.h"
#include "DMGlo.h"
#include "FormControll.h"
#include "Login.h"
#include "PhoneSearchDM.h"
#include "TelephonyStart.h"
#include "TVAccess.h"
#include "Voreinstell.h"
#include "ZRSmallControls.h"

#include "CpHand.h"
#include "CpMsg.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBox>
#include <QToolButton>

#include <memory>

using namespace telephony_test;

namespace {

class CallMonitorWindow : public AppCoreFixture {
 protected:
  void SetUp() override {
    AppCoreFixture::SetUp();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FRoot);
    ResetPeer();
    DM_glo = &FGlo;
    // Not the first run: the phone list is in use.
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\TESSAVON\\Orvilan\\Wartung"), true));
    reg.WriteBool(QStringLiteral("konvertiert"), true);
    reg.WriteBool(QStringLiteral("lesephonelist"), true);
    reg.CloseKey();
    WriteFile(QStringLiteral("Telefon_1.DAT"), QStringLiteral("07031987650;\r\n0711123456;\r\n"));
    WriteFile(QStringLiteral("Telefon_1.DNT"), QStringLiteral("D10002\r\nD10001\r\n"));
  }
  void TearDown() override {
    if (FMain) FMain->close();  // as the program ends: the working windows close first
    FMain.reset();
    PhoneSearch = nullptr;
    DM_glo = nullptr;
    TZRTrayIcon::SetShowApplication(true);
    UnloadCapiDll();
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }

  // The main window after its login, with the telephony installed as the program does.
  void Start() {
    FMain = std::make_unique<THauptform>(QStringList{});
    ASSERT_FALSE(FMain->StopRequested);
    FMain->ExecLogin = [](TPasswordDlg1* dlg) {
      dlg->show();
      dlg->Password->setText(QStringLiteral("demo93"));
      dlg->Bt_OK->click();
      return dlg->result();
    };
    FMain->Opener()->RegisterKind(1, [this](const TOpenRequest& r) {
      FOpened << QStringLiteral("1 ") + BTRVI::WindowKey + QStringLiteral(" ") + r.CallerKey;
      return new QWidget;
    });
    FMain->Opener()->RegisterKind(21, [this](const TOpenRequest& r) {
      FOpened << QStringLiteral("21 ") + r.CallerKey;
      return new QWidget;
    });
    bool ready = false;
    FMain->OnReady = [&] { ready = true; };
    CreatePhoneSearch(FMain.get());
    FUi = InstallTelephony(FMain.get());
    FUi->ShowPopup = [this](QMenu* menu, const QPoint& at) {
      FPopups << qMakePair(menu, at);
      menu->popup(at);
    };
    FMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FMain.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 8000));
    // The phone list was loaded after the start-up steps.
    ASSERT_TRUE(WaitUntil([&] { return PhoneSearch->Lists()->Lines.size() == 2; }));
  }

  static QAction* Entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
  }
  // Clicks an entry of an open pop-up menu at its place.
  static void ClickEntry(QMenu* menu, const QString& text) {
    QAction* a = Entry(menu, text);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  }
  QToolButton* SideItem(const QString& text) {
    for (QToolButton* b : FMain->dxSideBar1->findChildren<QToolButton*>())
      if (b->text() == text) return b;
    ADD_FAILURE() << "no side item " << text.toStdString();
    return nullptr;
  }
  unsigned Ring(const char* calling, unsigned type, const char* called) {
    const unsigned plci = capisim_ring(1, calling, type, called, 1);
    EXPECT_NE(plci, 0u);
    EXPECT_TRUE(WaitUntil([&] { return capisim_call_count() == 1 && CountSent(CAPI_ALERT_REQ) > FAlerts; }));
    FAlerts = CountSent(CAPI_ALERT_REQ);
    Settle(50);
    return plci;
  }
  void HangUp(unsigned plci) {
    capisim_hang_up(plci, 0x3490);
    ASSERT_TRUE(WaitUntil([&] { return capisim_call_count() == 0 && !FUi->TB_Verwerfen->isVisible(); }));
  }

  TDM_glo FGlo;
  std::unique_ptr<THauptform> FMain;
  TCallMonitorUi* FUi = nullptr;
  QString FOldDir;
  QStringList FOpened;
  QList<QPair<QMenu*, QPoint>> FPopups;
  int FAlerts = 0;
};

TEST_F(CallMonitorWindow, ARecognisedCallShowsItsNumbersAndTheCallersAccount) {
  Start();
  FGlo.alleAnrufe = true;
  FGlo.AnrufProtokoll = true;
  FGlo.Protokolldatei = FRoot + QStringLiteral("anrufe.txt");
  // Listening: the status bar and the settings button, no reject button.
  EXPECT_TRUE(FUi->sbCapi->isVisible());
  EXPECT_EQ(FUi->SimpleText(), QStringLiteral(" Status: OK"));
  EXPECT_TRUE(FUi->TB_Capi->isVisible());
  EXPECT_TRUE(FUi->TB_Capi->isEnabled());
  EXPECT_FALSE(FUi->TB_Verwerfen->isVisible());
  const int widths[4] = {140, 80, 150, 150};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FUi->Panels[i]->width(), widths[i]);

  const unsigned plci = Ring("711123456", 0x21, "4711");
  EXPECT_EQ(FUi->PanelText(0), QStringLiteral(" Status: eingehender Anruf!"));
  EXPECT_TRUE(FUi->PanelText(1).startsWith(QStringLiteral(" Zeit: ")));
  EXPECT_EQ(FUi->PanelText(2), QStringLiteral(" gerufene Nummer: 4711"));
  EXPECT_EQ(FUi->PanelText(3), QStringLiteral(" Anrufer: 0711123456  Dienst: speech (1)"));
  EXPECT_TRUE(FUi->Panels[0]->isVisible()) << "the panels, not the simple text";
  EXPECT_FALSE(FUi->SimplePanel->isVisible());
  EXPECT_TRUE(FUi->TB_Verwerfen->isVisible());
  EXPECT_TRUE(FUi->TB_Verwerfen->isEnabled());
  EXPECT_FALSE(FUi->TB_Capi->isVisible());
  EXPECT_EQ(FMain->dxSideBar1->currentIndex(), 3);
  EXPECT_EQ(FMain->dxSideBar1->itemText(3), QStringLiteral("Rufüberwachung"));
  ASSERT_TRUE(WaitUntil([&] { return FMain->CallerKey == QLatin1String("D10001"); }));
  QFile log(FGlo.Protokolldatei);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().trimmed().endsWith(" D10001"));

  // The user answers "busy" through the reject button's menu.
  QTest::mouseClick(FUi->TB_Verwerfen, Qt::LeftButton);
  ASSERT_EQ(FPopups.size(), 1);
  EXPECT_EQ(FPopups[0].first, FUi->popupCall);
  EXPECT_EQ(FPopups[0].second, FUi->TB_Verwerfen->mapToGlobal(FUi->TB_Verwerfen->rect().topRight()));
  for (QAction* a : FUi->popupCall->actions()) EXPECT_TRUE(a->isSeparator() || a->isEnabled()) << a->text().toStdString();
  ClickEntry(FUi->popupCall, QStringLiteral("&Anwender besetzt"));
  ASSERT_EQ(CountSent(CAPI_CONNECT_RESP), 1);
  const TBytes resp = LastSent(CAPI_CONNECT_RESP);
  EXPECT_EQ(Dword(resp, 8), plci);
  EXPECT_EQ(Word(resp, 12), CapiRejectUserBusy);
  ASSERT_TRUE(WaitUntil([&] { return capisim_call_count() == 0; }));
  Settle(50);
  EXPECT_FALSE(FUi->TB_Verwerfen->isVisible());
  EXPECT_TRUE(FUi->TB_Capi->isVisible());
  EXPECT_EQ(FUi->SimpleText(), QStringLiteral(" Status: OK"));
  EXPECT_TRUE(FUi->SimplePanel->isVisible());
  EXPECT_FALSE(FUi->Panels[0]->isVisible()) << "the simple text, not the panels";
  for (QAction* a : FUi->popupCall->actions()) EXPECT_TRUE(a->isSeparator() || !a->isEnabled());

  // The call group opens the fault planning and the address window on the caller.
  QTest::mouseClick(SideItem(QStringLiteral("Störung")), Qt::LeftButton);
  QTest::mouseClick(SideItem(QStringLiteral("Adresse ")), Qt::LeftButton);
  EXPECT_EQ(FOpened, (QStringList{QStringLiteral("21 D10001"), QStringLiteral("1 D10001 D10001")}));
}

TEST_F(CallMonitorWindow, OnlyTheUsersNumbersBringTheProgramUp) {
  Start();
  FGlo.alleAnrufe = false;
  for (auto& msn : FGlo.MSN) msn.clear();
  FMain->dxSideBar1->setCurrentIndex(1);
  // Another number: shown, but neither the call group nor a lookup.
  unsigned plci = Ring("711123456", 0x21, "4711");
  EXPECT_EQ(FUi->PanelText(2), QStringLiteral(" gerufene Nummer: 4711"));
  Settle(100);
  EXPECT_EQ(FMain->dxSideBar1->currentIndex(), 1);
  EXPECT_TRUE(FMain->CallerKey.isEmpty());
  HangUp(plci);
  // One of the user's numbers.
  FGlo.MSN[1] = QStringLiteral("4712");
  FGlo.MSN[2] = QStringLiteral("4711");
  plci = Ring("7031987650", 0x21, "4711");
  EXPECT_EQ(FMain->dxSideBar1->currentIndex(), 3);
  ASSERT_TRUE(WaitUntil([&] { return FMain->CallerKey == QLatin1String("D10002"); }));
  HangUp(plci);
  // "nicht stören" in the tray menu: nothing changes, not even the status bar.
  FMain->CallerKey.clear();
  FMain->dxSideBar1->setCurrentIndex(1);
  FUi->nichtstoeren->trigger();
  ASSERT_TRUE(FUi->nichtstoeren->isChecked());
  const QString before = FUi->PanelText(3);
  plci = Ring("711123456", 0x21, "4711");
  Settle(100);
  EXPECT_EQ(FUi->PanelText(3), before);
  EXPECT_EQ(FMain->dxSideBar1->currentIndex(), 1);
  EXPECT_TRUE(FMain->CallerKey.isEmpty());
  HangUp(plci);
}

TEST_F(CallMonitorWindow, WithoutTheLibraryTheCallEntriesAreDisabled) {
  UseCapiLibrary(FRoot + QStringLiteral("missing/libcapi20.so.3"));
  Start();
  EXPECT_FALSE(FUi->sbCapi->isVisible());
  EXPECT_TRUE(FUi->TB_Capi->isVisible());
  EXPECT_FALSE(FUi->TB_Capi->isEnabled());
  EXPECT_FALSE(FUi->TB_Verwerfen->isVisible());
  for (const char* text : {"CAPI Reset nach Anruf", "Anruf ablehnen", "Nicht stören"})
    EXPECT_FALSE(Entry(FUi->popupCall2, QString::fromUtf8(text))->isEnabled()) << text;
  EXPECT_EQ(FUi->CapiMonitor1->Error(), 0x9002u);
}

TEST_F(CallMonitorWindow, TheSettingsMenuSetsDoNotDisturbAndTheResetAfterACall) {
  Start();
  QTest::mouseClick(FUi->TB_Capi, Qt::LeftButton);
  ASSERT_EQ(FPopups.size(), 1);
  EXPECT_EQ(FPopups[0].first, FUi->popupCall2);
  EXPECT_EQ(FPopups[0].second, FUi->TB_Capi->mapToGlobal(FUi->TB_Capi->rect().topRight()));
  ClickEntry(FUi->popupCall2, QStringLiteral("CAPI Reset nach Anruf"));
  EXPECT_TRUE(FUi->cbResetAfterCall->isChecked());
  const uint32_t applId = FUi->CapiMonitor1->Capi()->ApplId();
  // A call ignored by the user: afterwards the application is registered anew and listens.
  const unsigned plci = Ring("301", 0x21, "4711");
  QTest::mouseClick(FUi->TB_Verwerfen, Qt::LeftButton);
  ClickEntry(FUi->popupCall, QStringLiteral("&Ignoriere Anruf"));
  EXPECT_EQ(Word(LastSent(CAPI_CONNECT_RESP), 12), CapiRejectIgnore);
  ASSERT_TRUE(WaitUntil([&] { return FUi->CapiMonitor1->Capi() && FUi->CapiMonitor1->Capi()->ApplId() != applId; }));
  EXPECT_EQ(capisim_registered_count(), 1u);
  EXPECT_EQ(FUi->CapiMonitor1->RejectTimeOut(), 10);
  (void)plci;
  // A reset the driver refuses leaves the monitor stopped and says so.
  capisim_set_register_result(0x1001);
  Ring("301", 0x21, "4711");
  QTest::mouseClick(FUi->TB_Verwerfen, Qt::LeftButton);
  ClickEntry(FUi->popupCall, QStringLiteral("&Keine Antwort"));
  EXPECT_EQ(Word(LastSent(CAPI_CONNECT_RESP), 12), CapiRejectNormalClearing);
  ASSERT_TRUE(WaitUntil([&] { return FMessages.contains(QStringLiteral("Error während Rücksetzung.")); }));
  capisim_set_register_result(0);
  // "Anruf ablehnen" in the tray menu alone switches the monitor's do-not-disturb mode on.
  EXPECT_FALSE(FUi->CapiMonitor1->NoDisturbMode);
  FUi->ablehnen->trigger();
  EXPECT_TRUE(FUi->CapiMonitor1->NoDisturbMode);
  FUi->ablehnen->trigger();
  EXPECT_FALSE(FUi->CapiMonitor1->NoDisturbMode);
}

TEST_F(CallMonitorWindow, TheProgramHidesIntoTheTrayAndComesBack) {
  Start();
  QPushButton* hide = nullptr;
  for (QPushButton* b : FMain->HauptPanel->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral(" &Ausblenden")) hide = b;
  ASSERT_NE(hide, nullptr);
  EXPECT_EQ(hide->toolTip(), QStringLiteral("Programm ausblenden und auf Aktion warten!"));
  QTest::mouseClick(hide, Qt::LeftButton);
  EXPECT_FALSE(FMain->isVisible());
  EXPECT_TRUE(FUi->FMTrayIcon1->Visible());
  EXPECT_FALSE(TZRTrayIcon::ShowApplication());
  // The tray's menu with its entries in order.
  QStringList texts;
  for (QAction* a : FUi->APP_PopupMenu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(texts, (QStringList{"&Öffnen", "nicht stören", "Anruf ablehnen", "-", "&Protokoll anzeigen", "&Einstellungen",
                                "-", "&Info", "-", "&Beenden"}));
  EXPECT_EQ(Entry(FUi->APP_PopupMenu, QStringLiteral("&Beenden"))->toolTip(), QStringLiteral("Schließt die Anwendung!"));
  QMenu* shown = nullptr;
  FUi->FMTrayIcon1->ShowPopup = [&](QMenu* m) { shown = m; };
  FUi->FMTrayIcon1->ButtonUp(Qt::RightButton);
  EXPECT_EQ(shown, FUi->APP_PopupMenu);
  Entry(FUi->APP_PopupMenu, QStringLiteral("&Öffnen"))->trigger();
  EXPECT_TRUE(FMain->isVisible());
  EXPECT_FALSE(FUi->FMTrayIcon1->Visible());
  // Ctrl+F12 of the menu, then a double-click on the icon.
  QAction* menuEntry = nullptr;
  for (QAction* m : FMain->menuBar()->actions())
    if (m->menu())
      for (QAction* a : m->menu()->actions())
        if (a->text() == QStringLiteral("&Ausblenden")) menuEntry = a;
  ASSERT_NE(menuEntry, nullptr);
  EXPECT_EQ(menuEntry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F12));
  menuEntry->trigger();
  EXPECT_FALSE(FMain->isVisible());
  EXPECT_TRUE(FUi->FMTrayIcon1->Visible());
  FUi->FMTrayIcon1->DoubleClick(Qt::LeftButton);
  EXPECT_TRUE(FMain->isVisible());
  EXPECT_FALSE(FUi->FMTrayIcon1->Visible());
  // "&Einstellungen" opens the settings window, "&Protokoll anzeigen" does nothing, "&Beenden"
  // closes the main window.
  int settings = 0;
  FMain->ExecSettings = [&](TVorEinForm*) { return ++settings, 0; };
  Entry(FUi->APP_PopupMenu, QStringLiteral("&Einstellungen"))->trigger();
  EXPECT_EQ(settings, 1);
  Entry(FUi->APP_PopupMenu, QStringLiteral("&Protokoll anzeigen"))->trigger();
  EXPECT_TRUE(FMain->isVisible());
  Entry(FUi->APP_PopupMenu, QStringLiteral("&Beenden"))->trigger();
  EXPECT_FALSE(FMain->isVisible());
  EXPECT_TRUE(FMain->ShutdownLog.contains(QStringLiteral("Position gespeichert")));
}

}  // namespace

namespace {

// "Telefonliste erstellen" of the settings window builds the list from the address file it
// opened, shows the count, the meter and the status texts, loads the list at the end and
// notes that the list is in use; closing the window takes its handlers away.
TEST_F(CallMonitorWindow, TheSettingsWindowBuildsAndLoadsThePhoneList) {
  BTRVI::Pfad[1] = FRoot + QStringLiteral("DATA/BASE/");
  {
    TVAccess adr;
    adr.SetRefreshLocations(false);
    adr.SetDdfPath(BTRVI::Pfad[1]);
    adr.SetTableName(QStringLiteral("DEB_Table"));
    adr.SetLocation(BTRVI::Pfad[1] + QStringLiteral("KZ_ADR_1.DAT"));
    adr.SetPageSize(1536);
    ASSERT_EQ(adr.Create(0), 0);
    ASSERT_EQ(adr.Open(), 0);
    adr.ClearBuffer();
    adr.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    adr.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10007"));
    adr.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    adr.SetFieldValue(QStringLiteral("Telefax"), QStringLiteral("+49 711 999"));
    ASSERT_EQ(adr.Insert(), 0);
  }
  TForm_Controll fc;
  FormControll = &fc;
  Start();
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\TESSAVON\\Orvilan\\Wartung"), false));
  reg.WriteBool(QStringLiteral("lesephonelist"), false);
  reg.CloseKey();
  FAnswer = mrYes;  // "... besteht schon! Soll die Datei neu erstellt werden?"
  QString count, meter, status;
  FMain->ExecSettings = [&](TVorEinForm* form) {
    form->show();
    EXPECT_TRUE(form->SBTelefonliste->isEnabled());
    QTest::mouseClick(form->SBTelefonliste, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return PhoneSearch->Lists()->Keys == QStringList{QStringLiteral("D10007")}; }));
    count = form->StatusPanel0->text();
    status = form->StatusText->text();
    meter = QString::number(form->Meter->value());
    form->close();
    return 0;
  };
  FMain->EinstellungenClick();
  FormControll = nullptr;
  EXPECT_TRUE(FMessages.join(QLatin1Char('|')).contains(QStringLiteral("Telefon_1.DAT besteht schon!")));
  EXPECT_EQ(count, QStringLiteral("Dateieinträge: 0")) << "the load's count: lines less one";
  EXPECT_EQ(status, QStringLiteral("Status: geladen"));
  EXPECT_EQ(meter, QStringLiteral("0"));
  EXPECT_EQ(ReadFile(QStringLiteral("Telefon_1.DNT")), QStringLiteral("D10007\r\n"));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\TESSAVON\\Orvilan\\Wartung"), false));
  EXPECT_TRUE(reg.ReadBool(QStringLiteral("lesephonelist")));
  EXPECT_FALSE(PhoneSearch->OnStatus || PhoneSearch->OnRecAnz || PhoneSearch->OnRecProz || PhoneSearch->OnMakeEnde);
}

}  // namespace

namespace {

// A call for the minimised program names the caller in the program's title (a call without
// number does not), and with the preset "BSSchoner" it switches an active screen saver off.
TEST_F(CallMonitorWindow, ACallNamesTheCallerInTheTitleAndStopsTheScreenSaver) {
  Start();
  FGlo.alleAnrufe = true;
  FGlo.BSSchoner = true;
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Control Panel\\Desktop"), true));
  reg.WriteString(QStringLiteral("ScreenSaveActive"), QStringLiteral("1"));
  reg.CloseKey();
  QApplication::setApplicationDisplayName(QStringLiteral("vorher"));
  FMain->setWindowState(Qt::WindowMinimized);
  FUi->CapiMonitor1IncomingCall(QString(), QStringLiteral("4711"), QStringLiteral("speech"), 1);
  EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("vorher")) << "no number, no title";
  EXPECT_FALSE(TForm_Controll::GetScreenSaverActive());
  FMain->setWindowState(Qt::WindowMinimized);
  const unsigned plci = Ring("711123456", 0x21, "4711");
  EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("0711123456"));
  HangUp(plci);
  QApplication::setApplicationDisplayName(QString());
}

}  // namespace
