// The planning window as a user works it: opened through the window opener, its commands by
// their texts per mode, the transfer through the panel, the status menu, deleting through the
// context menu, the notices, view-only when another workstation holds the plan, the refresh
// on 777 and the hand-overs to the projects window and the print dialogs.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include "BTRVIParams.h"
#include "LockHolderProcess.h"
#include "MaintenanceCalls.h"
#include "MaintenanceRoot.h"
#include "MaintenanceWindows.h"
#include "WartPlan.h"
#include "WartPlanLogic.h"
#include "WindowOpener.h"
#include "ZRInfo.h"

// Works the planning window with clicks, keys and triggered commands, and checks both what it
// shows and what ends up in the files. The fixture stores one project, site and device with two
// contracts, points the user directory and the module pointer at its own, and collects message
// texts in FMessages while answering them with FAnswer. A test adds plan rows with Entry, calls
// Open, and then finds commands by text and rows by key through FWindow. Rows or locks the window
// should meet at its start must be in place before Open. TearDown removes the window before it
// puts the globals back.
class WartPlanWindow : public TMaintenanceRoot {
 protected:
  // Both globals are saved before they are replaced, so TearDown can restore them. A failed insert
  // ends the set-up and keeps the test body from running on incomplete data.
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    FOldUserDir = BTRVI::UserDataDir;
    BTRVI::UserDataDir = FDir.path() + QStringLiteral("/");
    FOldModule = btrv::DM_Btrieve;
    btrv::DM_Btrieve = &FModule;
    // FAnswer is read when a message arrives, so a test can change the answer between two steps.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return FAnswer;
    });
    ASSERT_EQ(Insert(Projects(), {{"Konto", "1"}, {"Key", "MUSTER"}, {"Bez1", "Wohnanlage Muster"}, {"BetreiberNr", "10001"}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Strasse", "Hauptstr. 1"}, {"Ort", "70173 Stuttgart"}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Key", "KESSEL"}, {"GFormular", "GAS"}}), 0);
    // The contracts differ in their number alone. Both fall due on 15.01.2025, so a January range
    // finds two of them and a February range none.
    for (const char* nr : {"001", "002"})
      ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", nr},
                                     {"Termin", "15.01.2025"}, {"Status", "1"}, {"Intervall", "12"}, {"DebKonto", "10001"}}),
                0);
  }
  // The window goes first, while the module pointer it was built with is still in place. The empty
  // functions drop hooks that hold references to local variables of the finished test.
  void TearDown() override {
    delete FWindow;
    SetWartProjekteWindow({});
    SetWartKDSDruckWindow({});
    SetWartWordDruckWindow({});
    btrv::DM_Btrieve = FOldModule;
    BTRVI::UserDataDir = FOldUserDir;
    TMaintenanceRoot::TearDown();
  }
  // An empty contract number also empties the project number, which gives an entry that leads to
  // no project. An assertion that fails here ends just this helper; the calling test goes on.
  void Entry(const char* vertrag, const char* monteur = "1001") {
    ASSERT_EQ(Insert(Plan(), {{"ProjNr", vertrag[0] ? "1" : ""}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNR", vertrag},
                              {"Termin", "15.01.2025"}, {"vereinbarteZeit", "08:00"}, {"WartStatus", "0"},
                              {"MonteurNr", monteur}, {"FKTProjektNr", "K-77"}}),
              0);
  }
  // Waits until the window is exposed, because the later mouse clicks use its real geometry. The
  // window gets no parent, so TearDown has to delete it.
  TWartPlan* Open() {
    FAccess.clear();  // the window opens the files itself
    FWindow = new TWartPlan(nullptr, &FModule);
    FWindow->resize(900, 650);
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    return FWindow;
  }
  // Compares the whole text including its ampersand, so "&Planen" and "&Planen beenden" stay
  // apart. An unknown text records a failure and yields null.
  QAction* Command(const QString& text) {
    for (QAction* a : FWindow->ToolBar->actions())
      if (a->text() == text) return a;
    ADD_FAILURE() << "no command " << text.toStdString();
    return nullptr;
  }
  // Keeps the toolbar's order and leaves out actions without a text, so a test can compare one
  // mode's commands as a list.
  QStringList Visible() {
    QStringList out;
    for (QAction* a : FWindow->ToolBar->actions())
      if (a->isVisible() && !a->text().isEmpty()) out << a->text();
    return out;
  }
  // A click on the entry row's real rectangle (with Ctrl: added to the selection).
  void ClickRow(const QString& key, Qt::KeyboardModifiers mods = {}) {
    TZRGridView* view = FWindow->Grid->View();
    // A key that is not in the grid gives an invalid rectangle, and the assertion then stops
    // before a click lands somewhere else.
    const QRect r = view->visualRect(FWindow->Grid->IndexOf(key));
    ASSERT_TRUE(r.isValid()) << key.toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, r.center());
  }
  // Closes the notice window once it shows and keeps its text.
  void CatchInfo() {
    // Must be called before the command that brings up the notice, since the timer fires from the
    // event loop running while the notice is open. It arms itself again every 50 ms until a
    // visible notice is found.
    QTimer::singleShot(50, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* info = qobject_cast<TInfo*>(w); info && info->isVisible()) {
          // Text and size are copied before the close because the test compares them after the
          // notice has gone.
          FInfoText = info->InfoBox->toPlainText();
          FInfoSize = info->size();
          info->close();
          return;
        }
      CatchInfo();
    });
  }

  // Turns null by itself when someone else destroys the window, so the delete in TearDown never
  // hits a freed one.
  QPointer<TWartPlan> FWindow;
  btrv::TDM_Btrieve* FOldModule = nullptr;
  QString FOldUserDir;
  // The reply to every message of the test until it is set anew.
  int FAnswer = mrOk;
  QString FInfoText;
  QSize FInfoSize;
};

TEST_F(WartPlanWindow, OpenedByKindOnceAndItsModes) {
  // One stored row is enough to fill the entry count and the detail fields checked below.
  Entry("001");
  QMdiArea area;
  TWindowOpener opener(&area);
  EXPECT_FALSE(opener.IsAvailable(7));
  RegisterMaintenanceWindows(&opener);
  EXPECT_TRUE(opener.IsAvailable(7));
  FAccess.clear();
  QWidget* first = opener.OpenChildWindow(7, QStringLiteral("Wartungsplanung"));
  ASSERT_NE(first, nullptr);
  area.show();
  // A second call only brings the open window to the front.
  opener.OpenChildWindow(7, QStringLiteral("Wartungsplanung"));
  EXPECT_EQ(area.subWindowList().size(), 1);
  auto* w = area.findChild<TWartPlan*>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Wartungsplanung"));
  EXPECT_EQ(w->minimumSize(), QSize(660, 500));
  // Visible and Command work through FWindow, so the window made by the opener has to be stored
  // there first.
  FWindow = w;
  EXPECT_EQ(Visible(), (QStringList{"Status", "&Wartungsprojekt", "&Planen", "Erfa&ssen", "&Ausgabe", "A&usgabe Word", "&Beenden"}));
  EXPECT_FALSE(Command("Erfa&ssen")->isEnabled());
  EXPECT_EQ(w->EntriesLabel->text(), QStringLiteral("Einträge: 1"));
  // The plan row holds just the keys; this text comes from the project record and the next one
  // from the device record they lead to.
  EXPECT_EQ(w->Detail(QStringLiteral("WPJ.Bez1"))->text(), QStringLiteral("Wohnanlage Muster"));
  EXPECT_EQ(w->Detail(QStringLiteral("WAN.GFormular"))->text(), QStringLiteral("GAS"));
  EXPECT_FALSE(w->NoticePanel->isVisible());

  Command("&Planen")->trigger();
  EXPECT_EQ(Visible(), (QStringList{"&Übernahme", "&Planen beenden", "&Beenden"}));
  EXPECT_TRUE(w->PlanPanel->isVisible());
  const QDate today = QDate::currentDate();
  // The panel proposes the first of the current month up to today: on 17.03.2025 that would be
  // 01.03.2025 and 17.03.2025.
  EXPECT_EQ(w->E_Von->text(), QDate(today.year(), today.month(), 1).toString(QStringLiteral("dd.MM.yyyy")));
  EXPECT_EQ(w->E_Bis->text(), today.toString(QStringLiteral("dd.MM.yyyy")));
  EXPECT_EQ(w->E_MonteurVon->maxLength(), 10);
  Command("&Planen beenden")->trigger();
  EXPECT_EQ(Visible().size(), 7);
  EXPECT_FALSE(w->PlanPanel->isVisible());
  FWindow = nullptr;  // the area frees it
}

TEST_F(WartPlanWindow, TransferThroughThePanel) {
  // No Entry was made, so the plan starts empty and every row seen later comes from the transfer.
  TWartPlan* w = Open();
  EXPECT_TRUE(w->NoticePanel->isVisible());
  EXPECT_EQ(w->NoticePanel->text(), QStringLiteral("Es ist kein Eintrag markiert."));
  // An invalid date runs nothing.
  Command("&Planen")->trigger();
  w->E_Von->setText(QStringLiteral("32.01.2025"));
  Command("&Übernahme")->trigger();
  // value(0) gives an empty string when no message came, so the comparison fails instead of
  // reading past the list.
  EXPECT_EQ(FMessages.value(0), QStringLiteral("Bitte geben Sie einen gültigen Wartungszeitraum an."));
  EXPECT_EQ(w->Grid->RowCount(), 0);
  // After a rejected date the window stays in planning mode, so the user can correct the range at
  // once.
  EXPECT_EQ(w->ToolbarMode(), 3);
  // An empty range: nothing, no notice window.
  w->E_Von->setText(QStringLiteral("01.02.2025"));
  w->E_Bis->setText(QStringLiteral("28.02.2025"));
  Command("&Übernahme")->trigger();
  EXPECT_EQ(w->Grid->RowCount(), 0);
  // A valid range ends planning mode even if it finds nothing, which is why "&Planen" is triggered
  // again before each further transfer.
  EXPECT_EQ(w->ToolbarMode(), 1);
  // The range with both contracts, then again: both listed as taken.
  Command("&Planen")->trigger();
  w->E_Von->setText(QStringLiteral("01.01.2025"));
  w->E_Bis->setText(QStringLiteral("31.01.2025"));
  Command("&Übernahme")->trigger();
  // Both contracts are due on 15.01.2025, inside 01.01. to 31.01., so two rows appear.
  EXPECT_EQ(w->Grid->RowCount(), 2);
  EXPECT_EQ(w->EntriesLabel->text(), QStringLiteral("Einträge: 2"));
  EXPECT_FALSE(w->Progress->isVisible());
  Command("&Planen")->trigger();
  w->E_Von->setText(QStringLiteral("01.01.2025"));
  w->E_Bis->setText(QStringLiteral("31.01.2025"));
  // Armed before the trigger, since the notice has to be read and closed before the next line can
  // go on.
  CatchInfo();
  Command("&Übernahme")->trigger();
  EXPECT_EQ(FInfoText.count(QStringLiteral("Status bereits übernommen")), 2) << FInfoText.toStdString();
  EXPECT_EQ(FInfoSize, QSize(700, 250));
  // The second transfer adds no duplicates; the count stays at two.
  EXPECT_EQ(w->Grid->RowCount(), 2);
}

TEST_F(WartPlanWindow, StatusMenuDeletingAndTheNotices) {
  Entry("001");
  Entry("002");
  Entry("");  // no keys
  TWartPlan* w = Open();
  // The keys are taken once at the start, as rows are changed and deleted later. The test relies
  // on the order of entry: keys[2] is the row without a project.
  const QStringList keys{w->Grid->KeyAt(0), w->Grid->KeyAt(1), w->Grid->KeyAt(2)};
  ClickRow(keys[0]);
  ClickRow(keys[1], Qt::ControlModifier);
  EXPECT_EQ(w->Grid->SelectedCount(), 2);
  // A project can be opened for one row at a time, while the status may be changed for several.
  EXPECT_FALSE(Command("&Wartungsprojekt")->isEnabled());
  EXPECT_TRUE(Command("Status")->isEnabled());
  w->StatusMenu->actions()[2]->trigger();  // "Erfassen"
  EXPECT_EQ(FMessages.last(), QStringLiteral("Der Status wurde geändert.\r\nGeänderte Einträge: 2"));
  // The third menu item stores "2" in each selected row; Entry had written "0".
  EXPECT_EQ(w->Grid->Value(keys[1], QStringLiteral("WartStatus")), QStringLiteral("2"));
  // The first selected row is current again afterwards, although the second was clicked last.
  EXPECT_EQ(w->Grid->CurrentKey(), keys[0]);
  ClickRow(keys[0]);
  ClickRow(keys[1], Qt::ControlModifier);
  w->StatusMenu->actions()[2]->trigger();
  // Rows that already hold the chosen status are not counted, so repeating the same change reports
  // 0.
  EXPECT_EQ(FMessages.last(), QStringLiteral("Der Status wurde geändert.\r\nGeänderte Einträge: 0"));

  ClickRow(keys[2]);
  EXPECT_EQ(w->NoticePanel->text(), QStringLiteral("Es sind keine Projektdaten für diesen Eintrag vorhanden."));
  EXPECT_TRUE(w->NoticePanel->isVisible());
  // F12 removes the technician.
  ClickRow(keys[1]);
  EXPECT_FALSE(w->NoticePanel->isVisible());
  QTest::keyClick(w->Grid->View(), Qt::Key_F12);
  EXPECT_EQ(w->Grid->Value(keys[1], QStringLiteral("MonteurNr")), QString());
  // Deleting through the context menu, answered No and then Yes.
  FAnswer = mrNo;
  // Works on keys[1], the row clicked last. No leaves three rows, Yes leaves two, and keys[0]
  // remains for the preview check.
  w->A_Loeschen->trigger();
  EXPECT_EQ(w->Grid->RowCount(), 3);
  FAnswer = mrYes;
  w->A_Loeschen->trigger();
  EXPECT_EQ(w->Grid->RowCount(), 2);
  EXPECT_EQ(w->EntriesLabel->text(), QStringLiteral("Einträge: 2"));
  // The preview line shows the job number.
  QTest::mouseClick(w->CB_Preview, Qt::LeftButton);
  EXPECT_EQ(w->Grid->PreviewText(w->Grid->IndexOf(keys[0])), QStringLiteral("K-77"));
}

TEST_F(WartPlanWindow, ViewOnlyWhenAnotherWorkstationHoldsThePlan) {
  Entry("001");
  TVAccess& plan = Plan();
  plan.SetIndexNumber(8);
  plan.ClearBuffer();
  ASSERT_EQ(plan.GetFirst(), 0);
  // The position identifies the record to lock. It has to be read before FAccess is cleared, after
  // which the plan reference is not used again.
  const int32_t position = plan.Position();
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(
      TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_WPL"), FData + QStringLiteral("KZ_WPL_1.DAT"), position)));
  // The other process must already hold its lock here, since the window settles on view-only while
  // it opens.
  TWartPlan* w = Open();
  EXPECT_TRUE(w->ViewOnly());
  EXPECT_TRUE(FMessages.contains(QStringLiteral(
      "Achtung: Auf die Daten der Wartungsplanung wird bereits zugegriffen.\r\nDie Daten stehen nur zur Ansicht zur Verfügung.")));
  EXPECT_EQ(w->Grid->View()->palette().color(QPalette::Base), QColor(223, 244, 228));
  for (const char* text : {"&Wartungsprojekt", "&Planen", "Erfa&ssen", "Status"}) EXPECT_FALSE(Command(text)->isEnabled()) << text;
  EXPECT_FALSE(w->A_Loeschen->isEnabled());
  EXPECT_FALSE(w->A_Buchen->isEnabled());
  for (const char* name : {"WPJ.Bez1", "WSO.Strasse", "WVE.Bezeichn", "WPL.FKTProjektNr"})
    EXPECT_TRUE(w->Detail(QString::fromLatin1(name))->isReadOnly()) << name;
  ClickRow(w->Grid->KeyAt(0));
  EXPECT_FALSE(Command("&Wartungsprojekt")->isEnabled());
  EXPECT_FALSE(Command("Status")->isEnabled());
  // Should a key still raise the delete question, it would be answered Yes. The surviving row thus
  // shows that the keys do nothing, not that a question was declined.
  FAnswer = mrYes;
  QTest::keyClick(w->Grid->View(), Qt::Key_F12);
  QTest::keyClick(w->Grid->View(), Qt::Key_Delete);
  other.Release();
  EXPECT_EQ(w->Grid->RowCount(), 1);
  // Reads the rows again, so the technician 1001 is checked against the file and not against what
  // the grid still displayed.
  w->RefreshGrid();
  EXPECT_EQ(w->Grid->Value(w->Grid->KeyAt(0), QStringLiteral("MonteurNr")), QStringLiteral("1001"));
}

// The detail fields are bound to the entry's records: a changed value is written when the user
// leaves the field (here with Return), the keys and the project's addresses stay read-only, a
// value the field cannot take and a record held elsewhere change nothing.
TEST_F(WartPlanWindow, DetailFieldsWriteTheirRecordWhenLeft) {
  Entry("001");
  TWartPlan* w = Open();
  ClickRow(w->Grid->KeyAt(0));
  for (const char* name : {"WPJ.Konto", "WPJ.BetreiberNr", "WPJ.RechName2", "WSO.StOrtNr", "WAN.AnlNr", "WVE.VertragNr"})
    EXPECT_TRUE(w->Detail(QString::fromLatin1(name))->isReadOnly()) << name;
  for (const char* name : {"WPJ.Bez1", "WSO.Strasse", "WAN.Baujahr", "WVE.Bezeichn", "WVE.Preis", "WPL.FKTProjektNr"})
    EXPECT_FALSE(w->Detail(QString::fromLatin1(name))->isReadOnly()) << name;
  // Ctrl+A selects the old value so that the typed text replaces it. Return then counts as leaving
  // the field and starts the write.
  auto type = [&](const char* name, const QString& text) {
    QLineEdit* e = w->Detail(QString::fromLatin1(name));
    e->setFocus();
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  };
  // Reads the record afresh through the test's own file access, using index 0 and the full key.
  // The access stays on that record, which the lock step further down depends on.
  auto stored = [&](TVAccess& a, std::initializer_list<std::pair<const char*, const char*>> key, const char* field) {
    a.SetIndexNumber(0);
    a.ClearBuffer();
    for (const auto& [f, v] : key) a.SetFieldValue(QString::fromLatin1(f), QString::fromLatin1(v));
    EXPECT_EQ(a.GetEqual(), 0);
    return a.FieldValue(QString::fromLatin1(field)).trimmed();
  };
  // Accepts a comma or a point as decimal sign, so "199,50" and "199.50" both compare as 199.5.
  auto amount = [](QString text) { return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
  const std::initializer_list<std::pair<const char*, const char*>> contract = {
      {"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"}};
  type("WSO.Strasse", QStringLiteral("Neue Strasse 5"));
  EXPECT_EQ(stored(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}}, "Strasse"), QStringLiteral("Neue Strasse 5"));
  type("WPJ.Bez1", QStringLiteral("Wohnanlage Sued"));
  EXPECT_EQ(stored(Projects(), {{"Konto", "1"}}, "Bez1"), QStringLiteral("Wohnanlage Sued"));
  type("WVE.Preis", QStringLiteral("199,50"));
  EXPECT_DOUBLE_EQ(amount(stored(Contracts(), contract, "Preis")), 199.5);
  EXPECT_EQ(w->Detail(QStringLiteral("WVE.Preis"))->text(), QStringLiteral("199,50"));
  type("WPL.FKTProjektNr", QStringLiteral("K-78"));
  EXPECT_EQ(w->Grid->Value(w->Grid->KeyAt(0), QStringLiteral("FKTProjektNr")).trimmed(), QStringLiteral("K-78"));
  // None of the valid changes raised a message. The empty list also lets the next step compare
  // FMessages as a whole.
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QStringLiteral(" | ")).toStdString();

  // A price that is no amount: the user is told, the record and the field keep 199,50.
  type("WVE.Preis", QStringLiteral("viel"));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("\"viel\" ist kein gültiger Betrag.")});
  EXPECT_DOUBLE_EQ(amount(stored(Contracts(), contract, "Preis")), 199.5);
  EXPECT_EQ(w->Detail(QStringLiteral("WVE.Preis"))->text(), QStringLiteral("199,50"));

  // A number field given letters: the same.
  FMessages.clear();
  type("WVE.Intervall", QStringLiteral("zwoelf"));
  EXPECT_EQ(FMessages.size(), 1);
  EXPECT_EQ(stored(Contracts(), contract, "Intervall"), QStringLiteral("12"));
  EXPECT_EQ(w->Detail(QStringLiteral("WVE.Intervall"))->text(), QStringLiteral("12"));

  // A contract another workstation holds: the lock text, nothing written.
  FMessages.clear();
  TVAccess& contracts = Contracts();
  // Called to place the access on the contract; the returned text is not needed.
  stored(contracts, contract, "Bezeichn");
  const int32_t position = contracts.Position();
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(
      TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_VER"), FData + QStringLiteral("KZ_WVE_1.DAT"), position)));
  type("WVE.Bezeichn", QStringLiteral("Nie gespeichert"));
  EXPECT_EQ(FMessages, QStringList{TWartPlanLogic::LockedEditText()});
  other.Release();
  // SetUp gave this contract no description, so an empty value shows that nothing was written
  // while the lock was held.
  EXPECT_EQ(stored(Contracts(), contract, "Bezeichn"), QString());
  EXPECT_EQ(w->Detail(QStringLiteral("WVE.Bezeichn"))->text(), QString());
}

TEST_F(WartPlanWindow, AProjectHeldElsewhereAndTheRefreshOn777) {
  Entry("001");
  TVAccess& projects = Projects();
  projects.SetIndexNumber(0);
  projects.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  ASSERT_EQ(projects.GetEqual(), 0);
  const int32_t position = projects.Position();
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(
      TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_PROJ"), FData + QStringLiteral("KZ_WPJ_1.DAT"), position)));
  TWartPlan* w = Open();
  // The notice appears straight after opening, without a click, because the first row's project is
  // the locked one.
  EXPECT_EQ(w->NoticePanel->text(), QStringLiteral("Auf das Projekt \"1\" wird bereits zugegriffen."));
  other.Release();
  // Another process adds an entry; the main window's 777 has the window read again.
  Entry("002");
  FAccess.clear();
  // Invoking by name succeeds just as long as the method is known to Qt's meta-object system under
  // this name; otherwise the call returns false and the test stops.
  ASSERT_TRUE(QMetaObject::invokeMethod(w, "RefreshGrid"));
  EXPECT_EQ(w->Grid->RowCount(), 2);
}

TEST_F(WartPlanWindow, HandOversToTheProjectsWindowAndThePrints) {
  Entry("001");
  Entry("002");
  TWartProjekteCall projects;
  bool disabledWhileOpen = false;
  SetWartProjekteWindow([&](QWidget*, TWartProjekteCall& call) {
    projects = call;
    // Recorded inside the hook, because the planning window must be disabled before the projects
    // window is handed control, not merely afterwards.
    disabledWhileOpen = !FWindow->isEnabled();
    return true;
  });
  TWartKDSDruckCall print;
  SetWartKDSDruckWindow([&](QWidget*, TWartKDSDruckCall& call) {
    print = call;
    return true;
  });
  TWartWordDruckCall word;
  SetWartWordDruckWindow([&](QWidget*, TWartWordDruckCall& call) {
    word = call;
    return true;
  });
  TWartPlan* w = Open();
  ClickRow(w->Grid->KeyAt(0));
  Command("&Wartungsprojekt")->trigger();
  // Project, site, device and contract number of the clicked row, joined by points.
  EXPECT_EQ(projects.Key, QStringLiteral("1.001.001.001"));
  EXPECT_TRUE(disabledWhileOpen);
  EXPECT_FALSE(w->isEnabled());
  EXPECT_EQ(w->NoticePanel->text(), QStringLiteral("Projekt ist zur Bearbeitung im Modul \"Wartungsprojekte\" geöffnet."));
  ASSERT_TRUE(projects.OnCallerClose);
  // Plays the closing of the projects window; this callback is what enables the planning window
  // again.
  projects.OnCallerClose(nullptr);
  EXPECT_TRUE(w->isEnabled());

  Command("&Ausgabe")->trigger();
  EXPECT_EQ(print.PrintKind, QLatin1Char('K'));
  // One item per grid row: the selected row carries "S" before its number, the other "-".
  EXPECT_EQ(print.Selection, (QStringList{"S00001", "-00002"}));
  EXPECT_TRUE(print.NurSelektierte);
  EXPECT_TRUE(print.NurSelektierteEnabled);
  EXPECT_EQ(print.Info, QStringLiteral("Selektierte Einträge: 1, Einträge gesamt: 2"));
  Command("A&usgabe Word")->trigger();
  EXPECT_GE(word.Projekt, 0);
  EXPECT_GE(word.Plan, 0);
  EXPECT_EQ(word.GFormular, QStringLiteral("GAS"));

  // Exports of the selected and of all rows.
  QString target = FDir.filePath(QStringLiteral("sel.htm"));
  // Takes the place of the file dialog. It holds target by reference, so each new value of target
  // directs the next export.
  w->SaveTarget = [&](const QString&, const QString& name, const QString&) {
    EXPECT_TRUE(name == QStringLiteral("WartPlan.htm") || name == QStringLiteral("WartPlan.txt"));
    return target;
  };
  w->Grid->MenuAction(QStringLiteral("HTML selektiert"))->trigger();
  target = FDir.filePath(QStringLiteral("alle.htm"));
  w->Grid->MenuAction(QStringLiteral("HTML alle"))->trigger();
  target = FDir.filePath(QStringLiteral("sel.txt"));
  w->Grid->MenuAction(QStringLiteral("Text"))->trigger();
  auto read = [&](const char* name) {
    QFile f(FDir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
  };
  EXPECT_EQ(read("sel.htm").count(QStringLiteral("<tr>")), 2);  // header and one row
  // The header and both entries make three table rows, against two when one entry is selected.
  EXPECT_EQ(read("alle.htm").count(QStringLiteral("<tr>")), 3);
  EXPECT_EQ(read("sel.txt").count(QStringLiteral("\r\n")), 2);
}
