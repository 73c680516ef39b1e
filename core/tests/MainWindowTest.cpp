// The main window with its window opener, first-paint login, shut-down order, and the
// per-user presets.
#include "AppCoreFixture.h"
#include "DMGlo.h"
#include "GetFirPara.h"
#include "MemoryCompanyStore.h"
#include "IniFile.h"
#include "Login.h"
#include "MainForm.h"
#include "WindowOpener.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Drives the window opener and the main window without a user: each test plugs lambdas into the
// hooks or registers factories, constructs or shows the window, and runs the event loop until a
// flag changes. The fixture supplies the root folder FRoot, collects message texts in FMessages
// and answers questions with FAnswer. Hooks have to be in place before show(), because the login
// and the start-up checks run from the first paint. BTRVI's values and the DM_glo pointer are
// shared by all tests, so a test that points DM_glo at a local object sets it back to nullptr.
// This helper is the factory behind the registered kinds and counts the windows it makes.
QWidget* MakeWindow(const TOpenRequest& r, int* count) {
  ++*count;
  auto* w = new QWidget;
  // Keeps the request's parameter readable after the opening: kind 8 is opened below with 'f', and
  // the test finds "f" in this property.
  w->setProperty("param", QString(r.Param));
  return w;
}

}  // namespace

// The counter shows which calls reached a factory: it is 2 after the address and print windows,
// still 2 after the repeated choice, and 3 once the closed address window is opened anew.
TEST(WindowOpenerTest, OpensOncePerKindAndBringsItToTheFront) {
  QMdiArea area;
  TWindowOpener opener(&area);
  int made = 0;
  EXPECT_FALSE(opener.IsAvailable(1));
  EXPECT_EQ(opener.OpenChildWindow(1, QStringLiteral("Adressen")), nullptr);  // no subsystem: nothing
  opener.RegisterKind(1, [&](const TOpenRequest& r) { return MakeWindow(r, &made); });
  opener.RegisterKind(8, [&](const TOpenRequest& r) { return MakeWindow(r, &made); });
  opener.RegisterKind(14, [&](const TOpenRequest& r) { return MakeWindow(r, &made); });  // no kind: ignored
  EXPECT_TRUE(opener.IsAvailable(1));
  EXPECT_FALSE(opener.IsAvailable(14));

  QWidget* adr = opener.OpenChildWindow(1, QStringLiteral("Adressen"));
  ASSERT_NE(adr, nullptr);
  // The factory sets neither object name nor title, so both come from the opener: the name follows
  // from the kind, the title from the caption argument.
  EXPECT_EQ(adr->objectName(), QStringLiteral("AdressNotebook"));
  EXPECT_EQ(adr->windowTitle(), QStringLiteral("Adressen"));
  QWidget* druck = opener.OpenChildWindow(8, QStringLiteral("Wartungsdruck"), QLatin1Char('f'));
  ASSERT_NE(druck, nullptr);
  EXPECT_EQ(druck->property("param").toString(), QStringLiteral("f"));
  EXPECT_EQ(area.activeSubWindow()->widget(), druck);

  // The second choice of a kind only brings the open window to the front; its caption stays.
  EXPECT_EQ(opener.OpenChildWindow(1, QStringLiteral("Anders")), nullptr);
  // The nullptr above means "nothing new was made", not a failure; the count and the active window
  // tell the two apart.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(area.activeSubWindow()->widget(), adr);
  EXPECT_EQ(adr->windowTitle(), QStringLiteral("Adressen"));
  // A choice that opens nothing must not leave an override cursor on the application either.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(opener.OpenChildWindow(14, QStringLiteral("x")), nullptr);

  // Closed windows free themselves; the kind opens anew.
  area.activeSubWindow()->close();
  // No event loop runs here, so the deferred deletion of the closed window is delivered by hand;
  // without it the old window could still count as open.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_NE(opener.OpenChildWindow(1, QStringLiteral("Adressen")), nullptr);
  EXPECT_EQ(made, 3);
}

// With kind 21 open, kind 11 has to be refused before its factory is called: the count stays at 1,
// and exactly one message appears.
TEST(WindowOpenerTest, FlatRateInvoicesRefusedWhilePlanningIsOpen) {
  QMdiArea area;
  TWindowOpener opener(&area);
  int made = 0;
  opener.RegisterKind(21, [&](const TOpenRequest& r) { return MakeWindow(r, &made); });
  opener.RegisterKind(11, [&](const TOpenRequest& r) { return MakeWindow(r, &made); });
  QStringList messages;
  Messages::SetHook([&](const TMessageRecord& m) { messages << m.Text; return int(mrOk); });
  ASSERT_NE(opener.OpenChildWindow(21, QStringLiteral("Störungsplanung")), nullptr);
  EXPECT_EQ(opener.OpenChildWindow(11, QStringLiteral("Pauschalrechnung"), QLatin1Char('p')), nullptr);
  EXPECT_EQ(made, 1);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Für den Druck von Pauschalrechnungen")));
  // The hook's lambda refers to the local list, so it must be gone before the list is.
  Messages::SetHook({});
}

// Makes FRoot the current directory for the length of each test. The base class is set up first
// because it provides FRoot, and the old directory is restored before the base class tears down.
class MainWindowTest : public AppCoreFixture {
 protected:
  void SetUp() override {
    AppCoreFixture::SetUp();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FRoot);
  }
  void TearDown() override {
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }
  QString FOldDir;
};

// The constructor itself finds the missing directory file, so no show() is needed. Only the last
// message is compared, since others may come before it.
TEST_F(MainWindowTest, FatalErrorWithoutDirectoryFileOutsideOwnFolder) {
  QFile::remove(FRoot + QStringLiteral("SYSTEM/DDF_DIR"));
  THauptform hf({});
  EXPECT_TRUE(hf.StopRequested);
  ASSERT_FALSE(FMessages.isEmpty());
  EXPECT_TRUE(FMessages.last().startsWith(QStringLiteral("Es ist ein schwerwiegender Fehler")));
}

TEST_F(MainWindowTest, LoginAtFirstPaintThenShutDownInOrder) {
  // Declared before the window, so it outlives it; the global pointer to it is cleared at the end
  // of the test.
  TDM_glo glo;
  DM_glo = &glo;
  THauptform hf({});
  ASSERT_FALSE(hf.StopRequested);
  // FRoot ends in a slash while the part after it keeps its backslashes, so paths have to be
  // compared in this mixed form.
  EXPECT_EQ(BTRVI::DataDir, FRoot + QStringLiteral("DATA\\BASE\\"));
  int logins = 0;
  // Takes the place of the dialog's modal run: it works the controls and hands back the dialog's
  // result, from which the main window learns how the login ended.
  hf.ExecLogin = [&](TPasswordDlg1* dlg) {
    ++logins;
    // Prefilled with the built-in user; a wrong password keeps the dialog open.
    EXPECT_EQ(dlg->Benutzer->text(), QStringLiteral("Demo"));
    dlg->show();
    dlg->Password->setText(QStringLiteral("falsch"));
    dlg->Bt_OK->click();
    EXPECT_FALSE(dlg->LoginSucceeded());
    dlg->Password->setText(QStringLiteral("demo93"));
    dlg->Bt_OK->click();
    return dlg->result();
  };
  bool ready = false;
  hf.OnReady = [&] { ready = true; };
  QStringList order;
  hf.OnSavePosition = [&] { order << QStringLiteral("position"); };
  int made = 0;
  hf.Opener()->RegisterKind(2, [&](const TOpenRequest& r) { return MakeWindow(r, &made); });
  hf.Opener()->RegisterKind(3, [&](const TOpenRequest& r) { return MakeWindow(r, &made); });
  // show() only schedules the paint; the login runs while qWaitFor processes events, for 5 seconds
  // at most.
  hf.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 5000));
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(BTRVI::UserName, QStringLiteral("Demo"));
  EXPECT_EQ(hf.StatusPanel1()->text(), QStringLiteral("Login: Demo"));
  // The first-run questions were asked once (answered OK = not Yes).
  EXPECT_TRUE(FMessages.join(QLatin1Char('|')).contains(QStringLiteral("Sollen bestehende Wartungsdaten konvertiert werden?")));

  hf.OpenChildWindow(2, QStringLiteral("Material"));
  hf.OpenChildWindow(3, QStringLiteral("Betriebsparameter"));
  ASSERT_EQ(hf.MdiArea()->subWindowList().size(), 2);
  hf.close();
  // Kind 3, opened last, is logged first, then kind 2; the position is saved only after both child
  // windows are closed.
  EXPECT_EQ(hf.ShutdownLog, (QStringList{QStringLiteral("geschlossen: Firm_MDIChild"),
                                         QStringLiteral("geschlossen: MaterialVerwaltung"),
                                         QStringLiteral("Position gespeichert")}));
  EXPECT_EQ(order, QStringList{QStringLiteral("position")});
  DM_glo = nullptr;
}

// The start-up checks at the first paint: the call monitor, the fault data's check, the project
// numbers; a declined fault-data conversion ends the program before the others run.
TEST_F(MainWindowTest, FaultDataCheckRunsAfterTheCallMonitorAndADeclineEndsTheStart) {
  // Each pass builds its own presets and window, so nothing of the accepted start carries over
  // into the declined one.
  for (const bool accepted : {true, false}) {
    TDM_glo glo;
    DM_glo = &glo;
    THauptform hf({});
    ASSERT_FALSE(hf.StopRequested);
    hf.ExecLogin = [](TPasswordDlg1* dlg) {
      dlg->Password->setText(QStringLiteral("demo93"));
      dlg->Bt_OK->click();
      return dlg->result();
    };
    QStringList steps;
    hf.OnStartCallMonitor = [&] { steps << QStringLiteral("Rufmonitor"); };
    hf.RegisterFaultDataCheck([&] {
      steps << QStringLiteral("Datenprüfung");
      return accepted;
    });
    hf.RegisterProjectNumberCheck([&] { steps << QStringLiteral("Projektnummern"); });
    bool ready = false;
    hf.OnReady = [&] { ready = true; };
    hf.show();
    // Either flag ends the wait, because a declined start never reports ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready || hf.StopRequested; }, 5000)) << accepted;
    if (accepted) {
      EXPECT_EQ(steps, (QStringList{"Rufmonitor", "Datenprüfung", "Projektnummern"}));
      EXPECT_FALSE(hf.StopRequested);
    } else {
      EXPECT_EQ(steps, (QStringList{"Rufmonitor", "Datenprüfung"}));
      // The stop flag can be seen before the window has gone, so its hiding is waited for
      // separately.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !hf.isVisible(); }, 2000));
      EXPECT_FALSE(ready);
    }
    DM_glo = nullptr;
  }
}

// A root copied as a whole (a restored backup, a test copy) starts, logs in and writes its own
// files, not the original's.
TEST_F(MainWindowTest, CopiedRootWorksOnItsOwnFiles) {
  // The fixture's file is replaced by the one the program writes, so that the copy carries the
  // program's own form of it.
  QFile::remove(FRoot + QStringLiteral("SYSTEM/DDF_DIR"));
  ASSERT_TRUE(DatabaseDirectory::ReadDatabaseDirectory(QString(), FRoot));  // the program writes it
  QTemporaryDir other;
  const QString copy = other.path() + QStringLiteral("/copy/");
  // The target does not exist yet, so cp creates it with the root's contents directly inside, not
  // in a subfolder.
  ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), FRoot, copy}), 0);
  QDir::setCurrent(copy);
  // The root path and the registry folders are process-wide and still point at the original, so
  // they are moved along with the current directory.
  BTRVI::RootPath = copy;
  TRegistry::SetStoreFolders(copy + QStringLiteral("user/"), copy);
  TDM_glo glo;
  DM_glo = &glo;
  {
    // The inner block destroys the window before DM_glo is cleared and the files are looked at.
    THauptform hf({});
    ASSERT_FALSE(hf.StopRequested);
    EXPECT_EQ(BTRVI::DataDir, copy + QStringLiteral("DATA\\BASE\\"));
    hf.ExecLogin = [&](TPasswordDlg1* dlg) {
      dlg->show();
      dlg->Password->setText(QStringLiteral("demo93"));
      dlg->Bt_OK->click();
      return dlg->result();
    };
    bool ready = false;
    hf.OnReady = [&] { ready = true; };
    hf.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 5000));
    EXPECT_EQ(BTRVI::UserName, QStringLiteral("Demo"));
    hf.close();
  }
  DM_glo = nullptr;
  // The login's record went into the copy's users file; the original has none.
  EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("DATA/BASE/KZ_BEN_1.DAT")));
  EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("DATA/BASE/KZ_BEN_1.DAT")));
  for (const QString& m : FMessages) EXPECT_FALSE(m.startsWith(QStringLiteral("Die Datenbank liegt")));
}

// A copy whose older directory file still names the original's data directory: the start asks
// before it opens files outside the root, and ends on No.
TEST_F(MainWindowTest, DataDirectoryOutsideTheRootIsOpenedOnlyWhenConfirmed) {
  QTemporaryDir other;
  const QString copy = other.path() + QStringLiteral("/copy/");
  ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), FRoot, copy}), 0);
  QDir::setCurrent(copy);
  const QString question = QStringLiteral("Die Datenbank liegt außerhalb des Datenverzeichnisses: ") + FRoot +
                           QStringLiteral("DATA/BASE/. Trotzdem öffnen?");
  // No sets both StopRequested and StartFailed, Yes neither. In both passes the question comes
  // exactly once and DataDir already names the original's directory.
  for (const int answer : {int(mrNo), int(mrYes)}) {
    SCOPED_TRACE(answer);
    FMessages.clear();
    FAnswer = answer;
    THauptform hf({});
    EXPECT_EQ(FMessages, QStringList{question});
    EXPECT_EQ(hf.StopRequested, answer == mrNo);
    EXPECT_EQ(hf.StartFailed, answer == mrNo);
    EXPECT_EQ(BTRVI::DataDir, FRoot + QStringLiteral("DATA\\BASE\\"));
  }
}

TEST_F(MainWindowTest, MenuEntriesStayDisabledUntilTheirSubsystemRegisters) {
  THauptform hf({});
  ASSERT_FALSE(hf.StopRequested);
  // Finds an action by its exact text, the mnemonic's ampersand included; nullptr if there is
  // none.
  auto entry = [&](const QString& text) -> QAction* {
    for (QAction* a : hf.findChildren<QAction*>())
      if (a->text() == text) return a;
    return nullptr;
  };
  QAction* check = entry(QStringLiteral("Datenbanküberprüfung"));
  QAction* addresses = entry(QStringLiteral("&Adressen"));
  ASSERT_TRUE(check && addresses);
  ASSERT_EQ(check, hf.DatabaseCheckAction());
  EXPECT_FALSE(check->isEnabled());
  EXPECT_FALSE(addresses->isEnabled());

  QList<bool> runs;
  hf.RegisterDatabaseCheck([&](bool forced) { runs << forced; });
  int made = 0;
  hf.Opener()->RegisterKind(1, [&](const TOpenRequest& r) { return MakeWindow(r, &made); });
  EXPECT_TRUE(check->isEnabled());
  EXPECT_TRUE(addresses->isEnabled());
  // Qt ignores trigger() on a disabled action, so the recorded run also depends on the
  // registration having enabled it. The menu passes true for forced.
  check->trigger();
  EXPECT_EQ(runs, QList<bool>{true});

  // Registering an empty function takes the check away again and disables its entry.
  hf.RegisterDatabaseCheck({});
  EXPECT_FALSE(check->isEnabled());
}

TEST_F(MainWindowTest, CancelledLoginEndsTheProgram) {
  THauptform hf({});
  hf.ExecLogin = [](TPasswordDlg1* dlg) { dlg->Bt_Abbruch->click(); return dlg->result(); };
  hf.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return hf.StopRequested; }, 5000));
  EXPECT_FALSE(hf.StartupStepsDone);
  EXPECT_TRUE(BTRVI::UserName.isEmpty());
}

// A company file that cannot be read (damaged, cut short, a folder) stops the start: its message,
// no login, the window closes, and the start counts as failed.
TEST_F(MainWindowTest, UnreadableCompanyFileEndsTheStartWithoutLogin) {
  auto file = std::make_shared<TMemoryCompanyFile>();  // no company record: the read fails
  TGetFir_Para para(std::make_shared<TMemoryCompanyStore>(file, 1));
  THauptform hf({});
  ASSERT_FALSE(hf.StopRequested);
  // The reader stops the program through this hook, and its false result reaches the window
  // through the next one.
  para.OnStopProgram = [&] { hf.StopRequested = true; };
  hf.OnReadCompanyParameters = [&](bool*) { return para.ReadCompanyParameters(); };
  int logins = 0;
  hf.ExecLogin = [&](TPasswordDlg1*) {
    ++logins;
    return 0;
  };
  // A static flag shared by the whole process, so it is taken back after the wait.
  TGetFir_Para::SetMainWindowCreated(true);
  hf.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hf.isVisible(); }, 5000));
  // Gives events still pending the chance to run, so that a login started late would be counted.
  QTest::qWait(50);
  TGetFir_Para::SetMainWindowCreated(false);
  EXPECT_TRUE(hf.StopRequested);
  EXPECT_TRUE(hf.StartFailed);
  EXPECT_EQ(logins, 0);
  EXPECT_FALSE(hf.StartupStepsDone);
  EXPECT_FALSE(FMessages.isEmpty());
}

TEST_F(MainWindowTest, PresetsAreKeptPerLogin) {
  TDM_glo glo;
  BTRVI::UserName = QStringLiteral("meier");
  glo.Menue = 2;
  glo.EigeneMSN = QStringLiteral("12345678901234567890");
  glo.MSN[1] = QStringLiteral("111");
  glo.MSN[3] = QStringLiteral("333");
  ASSERT_TRUE(glo.SavePresets());
  TIniFile ini(glo.IniFileName);
  // MSN[2] is empty, so the first save wrote no MSN02. The old key is planted by hand to show that
  // saving removes an empty slot's key and does not merely skip it.
  ini.WriteString(QStringLiteral("meier"), QStringLiteral("MSN02"), QStringLiteral("alt"));
  ASSERT_TRUE(glo.SavePresets());  // an earlier MSN02 goes
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("meier"), QStringLiteral("MSN02")));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("meier"), QStringLiteral("MSN03")));

  // Another login has its own (none): the values stay.
  TDM_glo other;
  BTRVI::UserName = QStringLiteral("schulz");
  other.Menue = 1;
  EXPECT_FALSE(other.LoadPresets());
  EXPECT_EQ(other.Menue, 1);
  BTRVI::UserName = QStringLiteral("meier");
  ASSERT_TRUE(other.LoadPresets());
  EXPECT_EQ(other.Menue, 2);
  EXPECT_EQ(other.EigeneMSN, QStringLiteral("123456789012345"));  // 15 characters
  EXPECT_EQ(other.MSN[3], QStringLiteral("333"));
  EXPECT_TRUE(other.MSN[2].isEmpty());
  // Slot numbers are padded to two digits but not cut: 7 gives "07", 100 stays "100".
  EXPECT_EQ(TDM_glo::MsnKeyName(7), QStringLiteral("07"));
  EXPECT_EQ(TDM_glo::MsnKeyName(100), QStringLiteral("100"));
}
