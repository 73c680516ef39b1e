// The fault-service planning window as a user works it: opened by kind 21 with the caller key,
// the customer preset and its notes, a breakdown call taken through "&Störannahme" and the edit
// panel, the grid's columns, the status menu and deleting with orders held or removed at another
// workstation, the technician field, the refresh on 777 and a fault-order file of a foreign layout.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "BTRVIParams.h"
#include "FaultRoot.h"
#include "DateTimeUtil.h"
#include "HelpHook.h"
#include "KostenstellenDatei.h"
#include "LockHolderProcess.h"
#include "MaintenanceCalls.h"
#include "MaintenanceWindows.h"
#include "EditorCalls.h"
#include "OpenItemsCall.h"
#include "PlanCapture.h"
#include <QRegularExpression>
#include "PSASearch.h"
#include "SearchWindows.h"
#include "StoerPlan.h"
#include "WindowOpener.h"

// Works the TStoerPlan widget with simulated clicks and keys and checks both the screen and the
// stored orders. SetUp points the global paths and the global database module at the test's
// directory, and a message hook records texts in FMessages and answers with FAnswer. Windows the
// planning hands over to are replaced by handlers that keep the call they get. Tests usually write
// their orders, call Open, act, and then clear FAccess so that the order is read afresh.
class StoerPlanWindow : public TFaultRoot {
 protected:
  void SetUp() override {
    TFaultRoot::SetUp();
    // The old directory and module pointer are kept because both are global and outlive the test;
    // TearDown puts them back.
    FOldUserDir = BTRVI::UserDataDir;
    BTRVI::UserDataDir = FDir.path() + QStringLiteral("/");
    BTRVI::DataDir = FData;
    BTRVI::Pfad[1] = FData;
    FOldModule = btrv::DM_Btrieve;
    btrv::DM_Btrieve = &FModule;
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return FAnswer;
    });
  }
  void TearDown() override {
    // The window goes first, while the module and files it uses still exist. FWindow is a
    // QPointer, so it is null if the window has already closed itself, and deleting null does
    // nothing.
    delete FWindow;
    // The search and help handlers may refer to local variables of a test that is over, so they
    // are removed even if the test stopped early.
    SetADRSuchHook({});
    HelpHook::SetHandler({});
    btrv::DM_Btrieve = FOldModule;
    BTRVI::UserDataDir = FOldUserDir;
    TFaultRoot::TearDown();
  }
  // The customer key is set before the window is shown, as a caller would preset it. Waiting for
  // exposure matters because the clicks that follow aim at row positions on the screen.
  TStoerPlan* Open(const QString& key = {}) {
    FAccess.clear();  // the window opens the files itself
    FWindow = new TStoerPlan(nullptr, &FModule);
    if (!key.isEmpty()) FWindow->SetCustomerKey(key);
    FWindow->resize(900, 760);
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    return FWindow;
  }
  // The text must match in full, with the ampersand and, for "&Beenden  ", the two trailing
  // blanks. An unknown text is recorded as a failure.
  QAction* Command(const QString& text) {
    for (QAction* a : FWindow->ToolBar->actions())
      if (a->text() == text) return a;
    ADD_FAILURE() << "no command " << text.toStdString();
    return nullptr;
  }
  // The key is the order's record counter. A plain click selects that row alone; with the control
  // key the row joins those already selected.
  void ClickRow(const QString& key, Qt::KeyboardModifiers mods = {}) {
    TZRGridView* view = FWindow->Grid->View();
    const QRect r = view->visualRect(FWindow->Grid->IndexOf(key));
    ASSERT_TRUE(r.isValid()) << key.toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, r.center());
  }
  void DoubleClickRow(const QString& key) {
    TZRGridView* view = FWindow->Grid->View();
    const QRect r = view->visualRect(FWindow->Grid->IndexOf(key));
    ASSERT_TRUE(r.isValid());
    // A double click as the window system delivers it: a click, then the second press.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  }
  // A look at the window for the record (STOERPLAN_SHOT_DIR set).
  void Shot(const char* name) {
    if (qEnvironmentVariableIsSet("STOERPLAN_SHOT_DIR"))
      FWindow->grab().save(qEnvironmentVariable("STOERPLAN_SHOT_DIR") + QLatin1Char('/') + QString::fromLatin1(name));
  }
  QString Text(const char* field) { return FWindow->Field(QString::fromLatin1(field))->text(); }

  // Becomes null by itself when the window is destroyed, which is how the tests recognise that it
  // has closed.
  QPointer<TStoerPlan> FWindow;
  btrv::TDM_Btrieve* FOldModule = nullptr;
  QString FOldUserDir;
  // The button the message hook presses. Tests that reach a question set it to mrNo or mrYes
  // before they trigger the command.
  int FAnswer = mrOk;
};

TEST_F(StoerPlanWindow, OpenedByKind21WithTheCallerKeyAndRaisedAgain) {
  Order({{"AnlNr", "001"}, {"VertragNR", "001"}});
  QMdiArea area;
  TWindowOpener opener(&area);
  // Kind 21 is unknown to the opener until RegisterMaintenanceWindows has run.
  EXPECT_FALSE(opener.IsAvailable(21));
  RegisterMaintenanceWindows(&opener);
  EXPECT_TRUE(opener.IsAvailable(21));
  QString callerKey = QStringLiteral("D10001");
  // Captures the variable by reference, so the change to D10002 further down is seen by the
  // opener.
  opener.CallerKey = [&] { return callerKey; };
  FAccess.clear();
  ASSERT_NE(opener.OpenChildWindow(21, QStringLiteral("Störungsplanung")), nullptr);
  area.show();
  auto* w = area.findChild<TStoerPlan*>();
  ASSERT_NE(w, nullptr);
  // The window was made by the opener and not by Open, and Command and Text work on FWindow.
  FWindow = w;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Störungsplanung"));
  EXPECT_EQ(w->minimumSize(), QSize(730, 550));
  EXPECT_EQ(Text("ADR.Konto"), QStringLiteral("10001"));
  EXPECT_TRUE(Text("ADR.Konto").size() > 0 && w->Field(QStringLiteral("ADR.Konto"))->styleSheet().contains(QStringLiteral("red")));
  EXPECT_TRUE(Command("&Störannahme")->isEnabled());
  // Another caller meanwhile: opening kind 21 again only brings the window to the front.
  callerKey = QStringLiteral("D10002");
  // Null means that no new window was made. The existing one keeps customer 10001 although the
  // caller key now names 10002.
  EXPECT_EQ(opener.OpenChildWindow(21, QStringLiteral("Störungsplanung")), nullptr);
  EXPECT_EQ(area.subWindowList().size(), 1);
  EXPECT_EQ(w->Logic()->CustomerAccount, QStringLiteral("10001"));
  EXPECT_TRUE(Command("&Störannahme")->isEnabled());
  FWindow = nullptr;  // the area frees it
}

TEST_F(StoerPlanWindow, EveryCommandOnScreenAtTheMinimumSizeAndTheHelp) {
  TStoerPlan* w = Open();
  w->resize(w->minimumSize());
  QApplication::processEvents();
  w->grab().save(FDir.filePath(QStringLiteral("min.png")));
  if (qEnvironmentVariableIsSet("STOERPLAN_SHOT")) w->grab().save(qEnvironmentVariable("STOERPLAN_SHOT"));
  // The grid keeps room for rows at the minimum size.
  EXPECT_GE(w->Grid->View()->viewport()->height(), 90);
  const QStringList texts{"&Störannahme", "&Ausgabe", "A&usgabe Word", "&Wartungsprojekt", "Erfa&ssen", "Status", "&Beenden  "};
  // Each button must start to the right of the one before, which checks both their order and that
  // none overlaps. The first needs to lie beyond -1.
  int lastRight = -1;
  for (const QString& t : texts) {
    QWidget* b = w->ToolBar->widgetForAction(Command(t));
    ASSERT_NE(b, nullptr) << t.toStdString();
    EXPECT_TRUE(b->isVisible()) << t.toStdString();
    EXPECT_LE(b->geometry().right(), w->ToolBar->width()) << t.toStdString();
    EXPECT_GT(b->geometry().left(), lastRight) << t.toStdString();
    lastRight = b->geometry().right();
  }
  // "Beenden" at the right end.
  EXPECT_GT(w->ToolBar->widgetForAction(Command("&Beenden  "))->geometry().left(), w->ToolBar->width() / 2);
  for (QWidget* c : std::initializer_list<QWidget*>{w->B_Refresh, w->CB_EintragLoeschen, w->CB_Preview, w->B_Kunde})
    EXPECT_TRUE(c->isVisible());
  EXPECT_TRUE(w->CB_EintragLoeschen->isChecked());
  // The empty file: no rows, count 0, the full-head lock panel, no selection commands.
  EXPECT_EQ(w->CountLabel->text(), QStringLiteral("0"));
  EXPECT_TRUE(w->HeadLockPanel->isVisible());
  EXPECT_EQ(w->HeadLockNote->text(), QStringLiteral("Es ist kein Eintrag markiert."));
  // The customer button sits inside the panel that covers the head, so a customer can be chosen
  // although no order is there.
  EXPECT_EQ(w->B_Kunde->parentWidget()->parentWidget(), w->HeadLockPanel);
  EXPECT_FALSE(Command("Status")->isEnabled());
  // The window was opened without a caller key. With no customer preset there is nobody to take a
  // call for.
  EXPECT_FALSE(Command("&Störannahme")->isEnabled());
  EXPECT_FALSE(Command("Erfa&ssen")->isEnabled());
  int help = 0;
  // Returning true tells the hook that the help request was dealt with.
  HelpHook::SetHandler([&](int context) {
    help = context;
    return true;
  });
  QTest::keyClick(w->Grid->View(), Qt::Key_F1);
  EXPECT_EQ(help, 10230);
}

TEST_F(StoerPlanWindow, ThePresetAndItsNotes) {
  // An order of another customer is present, so the note below comes from the preset customer
  // having none and not from an empty file.
  Order({{"Kunde", "10002"}, {"StOrtNr", ""}});
  TStoerPlan* w = Open(QStringLiteral("D99999"));
  EXPECT_TRUE(w->NoDataPanel->isVisible());
  EXPECT_EQ(w->NoDataPanel->text(), QStringLiteral("Keine Daten für Kunde 99999"));
  Shot("nodata.png");
  EXPECT_TRUE(Command("&Störannahme")->isEnabled());
  // A caller who is no customer: the new order is refused and nothing appended.
  w->SetCustomerKey(QStringLiteral("K70001"));
  Command("&Störannahme")->trigger();
  EXPECT_EQ(FMessages.value(0), QStringLiteral("Zur Störung wurde kein Kunde zugeordnet. Datensatz wird nicht gespeichert!"));
  // Still the one order written at the start; the refusal added no row.
  EXPECT_EQ(w->Grid->RowCount(), 1);
  EXPECT_FALSE(w->Panel_WST_Edit->isVisible());
  // The customer search presets the window with the chosen customer and its search term.
  SetADRSuchHook([](QWidget*, TADRSuchCall& call) {
    call.ChosenPosition = 1;
    call.ChosenKonto = QStringLiteral("10001");
    call.ChosenKey = QStringLiteral("MUSTERMANN");
    return true;
  });
  QTest::mouseClick(w->B_Kunde, Qt::LeftButton);
  EXPECT_EQ(w->Logic()->CustomerAccount, QStringLiteral("10001"));
  EXPECT_EQ(w->Logic()->CustomerSearchTerm, QStringLiteral("MUSTERMANN"));
  EXPECT_FALSE(w->NoDataPanel->isVisible());
  EXPECT_EQ(Text("ADR.Bezeichn"), QStringLiteral("Firma MUSTERMANN"));
  EXPECT_TRUE(w->LockPanel->isVisible());
  // The label joins the two detail notes of an order without a site with a line break.
  EXPECT_EQ(w->LockNote->text(), QStringLiteral("Es sind keine Projektdaten\nfür diesen Eintrag vorhanden."));
}

TEST_F(StoerPlanWindow, ABreakdownCallTakenAndSavedThroughTheEditPanel) {
  // The part after the tab is the search term, which the new order has to carry into the grid.
  TStoerPlan* w = Open(QStringLiteral("D10001\tMUSTERMANN"));
  Command("&Störannahme")->trigger();
  ASSERT_TRUE(w->Panel_WST_Edit->isVisible());
  EXPECT_FALSE(w->Grid->isVisible());
  EXPECT_FALSE(w->InfoPanel->isVisible());
  EXPECT_FALSE(w->ToolBar->isEnabled());
  EXPECT_TRUE(w->Field(QStringLiteral("Edit.Anrufer"))->hasFocus());
  EXPECT_EQ(w->Grid->RowCount(), 1);
  // The new order is the current row at once, and its key is the record counter under which
  // OrderValue finds it later.
  const QString key = w->Grid->CurrentKey();
  QTest::keyClicks(w->Field(QStringLiteral("Edit.Anrufer")), QStringLiteral("Herr Muster"));
  // The list position is the status itself: index 2 is stored as "2".
  w->EditStatus->setCurrentIndex(2);
  QTest::mouseClick(w->B_Speichern, Qt::LeftButton);
  EXPECT_FALSE(w->Panel_WST_Edit->isVisible());
  EXPECT_TRUE(w->Grid->isVisible());
  EXPECT_TRUE(w->ToolBar->isEnabled());
  EXPECT_EQ(w->Grid->Value(key, QStringLiteral("Suchbegriff")), QStringLiteral("MUSTERMANN"));
  EXPECT_EQ(w->Grid->Value(key, QStringLiteral("Status")), QStringLiteral("2"));
  EXPECT_EQ(Text("Info.Anrufer"), QStringLiteral("Herr Muster"));
  EXPECT_EQ(w->CountLabel->text(), QStringLiteral("1"));
  // Status 2 and one row: "Erfassen" available, and the job number shown.
  ClickRow(key);
  EXPECT_TRUE(Command("Erfa&ssen")->isEnabled());
  // The scheduling library's values: the order's technician is none yet.
  EXPECT_TRUE(BTRVI::SelectedMonteur.isEmpty());
  EXPECT_TRUE(w->L_FKTProjektNr->isVisible());
  FAccess.clear();
  EXPECT_EQ(OrderValue(key, "Anrufer"), QStringLiteral("Herr Muster"));
  EXPECT_EQ(OrderValue(key, "Kunde"), QStringLiteral("10001"));
}

TEST_F(StoerPlanWindow, TheInfoPanelsCostCentreAndTheSchedulingValues) {
  {
    // The file is written before the window opens, because the window fills its list from it. A7
    // is there as the entry that is no whole number.
    TKostenstellenDatei file;
    ASSERT_TRUE(file.Load(FData + QStringLiteral("KZ_KST_1.Dat")));
    for (const char* nr : {"100", "200", "A7"}) file.Store({QString::fromLatin1(nr), QStringLiteral("KST"), {}, {}}, true);
    ASSERT_EQ(file.WriteBack(), TKostenstellenDatei::TWriteResult::Written);
  }
  const QString key = Order({{"MonteurNr", "1001"}, {"vereinbarteZeit", "14:30"}});
  // Emptied first, so the number expected below must have been set by the window.
  BTRVI::SelectedMonteur.clear();
  TStoerPlan* w = Open();
  EXPECT_EQ(w->InfoKostenstelle->count(), 3);
  // No row has been clicked yet: opening the window on an order is enough to set the technician
  // and the time for the scheduling.
  EXPECT_EQ(BTRVI::SelectedMonteur, QStringLiteral("1001"));
  EXPECT_EQ(DateTimeUtil::ToQDateTime(BTRVI::SelectedTermin).time(), QTime(14, 30));
  QTest::mouseClick(w->Grid->View()->viewport(), Qt::LeftButton, {}, w->Grid->View()->visualRect(w->Grid->IndexOf(key)).center());
  ASSERT_TRUE(w->InfoKostenstelle->isEnabled());
  w->InfoKostenstelle->setCurrentIndex(1);
  // Setting the index from code does not send textActivated, which Qt emits for a choice by the
  // user, so the test sends it itself.
  emit w->InfoKostenstelle->textActivated(w->InfoKostenstelle->currentText());
  FAccess.clear();
  EXPECT_EQ(OrderValue(key, "Kostenstelle"), QStringLiteral("200"));
  // A text that is no whole number changes nothing.
  w->InfoKostenstelle->setCurrentIndex(2);
  emit w->InfoKostenstelle->textActivated(w->InfoKostenstelle->currentText());
  EXPECT_EQ(OrderValue(key, "Kostenstelle"), QStringLiteral("200"));
}

TEST_F(StoerPlanWindow, TheGridColumnsAndTheDetailTabs) {
  // Order a has the whole chain and order b lacks the site, so moving between them switches from
  // the tabs to the lock panel.
  const QString a = Order({{"vereinbarteZeit", "14:30"}, {"VorgabeZeit", "45"}, {"AnlNr", "001"}, {"VertragNR", "001"},
                           {"FKTProjektNr", "K-77"}, {"Status", "3"}});
  const QString b = Order({{"StOrtNr", ""}});
  TStoerPlan* w = Open();
  const TZRGrid* g = w->Grid;
  EXPECT_EQ(g->Columns()[1].Caption, QStringLiteral("Zeit"));
  EXPECT_EQ(g->Columns()[1].Display(g->Value(a, QStringLiteral("vereinbarteZeit"))), QStringLiteral("14:30"));
  EXPECT_EQ(g->Columns()[10].Display(g->Value(a, QStringLiteral("VorgabeZeit"))), QStringLiteral("45"));
  EXPECT_FALSE(g->Columns()[9].Visible);
  ClickRow(a);
  EXPECT_TRUE(w->Pages->isVisible());
  // Tabs 2 and 3 belong to the device and the contract, and this order names both.
  EXPECT_TRUE(w->Pages->isTabVisible(2));
  EXPECT_TRUE(w->Pages->isTabVisible(3));
  EXPECT_EQ(Text("WPJ.Bez1"), QStringLiteral("Haus Muster"));
  EXPECT_FALSE(Command("Erfa&ssen")->isEnabled());  // status 3
  QTest::mouseClick(w->CB_Preview, Qt::LeftButton);
  // The preview line under the row shows the order's FKTProjektNr.
  EXPECT_EQ(w->Grid->PreviewText(w->Grid->IndexOf(a)), QStringLiteral("K-77"));
  ClickRow(b);
  EXPECT_FALSE(w->Pages->isVisible());
  EXPECT_TRUE(w->LockPanel->isVisible());
  EXPECT_EQ(w->LockNote->text(), QStringLiteral("Es sind keine Projektdaten\nfür diesen Eintrag vorhanden."));
  // The button for choosing a project is moved onto the lock panel, where an order without project
  // data needs it.
  EXPECT_EQ(w->B_Projektnr->parentWidget()->parentWidget(), w->LockPanel);
  // Two rows selected: the project command off, the status on.
  ClickRow(a, Qt::ControlModifier);
  EXPECT_EQ(w->Grid->SelectedCount(), 2);
  EXPECT_FALSE(Command("&Wartungsprojekt")->isEnabled());
  EXPECT_TRUE(Command("Status")->isEnabled());
  // The info panel belongs to a single order, so it is switched off while two are selected.
  EXPECT_FALSE(w->InfoPanel->isEnabled());
}

TEST_F(StoerPlanWindow, ProjektnrPicksFromTheCustomersProjectsInTheSearchPanel) {
  // The panel keeps its layouts under the user's name.
  struct TUser {
    // Member initialisers run before the constructor's body, so the old name is saved before it is
    // replaced. The destructor restores it even when an ASSERT leaves the test early.
    QString Old = BTRVI::UserName;
    TUser() { BTRVI::UserName = QStringLiteral("MEIER"); }
    ~TUser() { BTRVI::UserName = Old; }
  } user;
  const QString key = Order({{"ProjNr", "0"}, {"StOrtNr", ""}});
  TStoerPlan* w = Open(QStringLiteral("D10001"));
  ClickRow(key);
  ASSERT_TRUE(w->LockPanel->isVisible());
  QTest::mouseClick(w->B_Projektnr, Qt::LeftButton);
  QApplication::processEvents();
  TPSASearch* panel = w->PSASearch;
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Auswahl Wartungsprojekt"));
  // Only the projects the caller operates, with the listing locked.
  QStringList projects;
  for (const auto& [row, selected] : panel->dxDBGrid1->RowsInOrder()) projects << panel->dxDBGrid1->Value(row, QStringLiteral("Konto"));
  // Project 2 is left out, since customer 10001 does not operate it.
  EXPECT_EQ(projects, (QStringList{"1", "3"}));
  EXPECT_FALSE(panel->CB1->isEnabled());
  // Ended without a pick: the order stays as it was.
  QTest::mouseClick(panel->SBEnde, Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());
  FAccess.clear();
  // The key was 0 before, and closing the panel without a pick must not write to the order.
  EXPECT_EQ(OrderValue(key, "ProjNr").trimmed(), QStringLiteral("0"));
  // Project 1 double clicked: its first site, device and contract go into the order.
  QTest::mouseClick(w->B_Projektnr, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(panel->isVisible());
  TZRGridView* view = panel->dxDBGrid1->View();
  // Row 0 is project 1, the first of the two listed.
  const QRect r = view->visualRect(panel->dxDBGrid1->IndexOf(panel->dxDBGrid1->KeyAt(0)));
  ASSERT_TRUE(r.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
  EXPECT_FALSE(panel->isVisible());
  // P is the letter for a choice at project level. Site, device and contract are therefore looked
  // up as the first ones below the project.
  EXPECT_EQ(panel->PickedKind, QLatin1Char('P'));
  FAccess.clear();
  EXPECT_EQ(OrderValue(key, "ProjNr").trimmed(), QStringLiteral("1"));
  EXPECT_EQ(OrderValue(key, "StOrtNr").trimmed(), QStringLiteral("001"));
  EXPECT_EQ(OrderValue(key, "AnlNr").trimmed(), QStringLiteral("001"));
  EXPECT_EQ(OrderValue(key, "VertragNR").trimmed(), QStringLiteral("001"));
  EXPECT_FALSE(w->LockPanel->isVisible());
  EXPECT_TRUE(w->Pages->isVisible());
  EXPECT_EQ(Text("WPJ.Bez1"), QStringLiteral("Haus Muster"));
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
}

TEST_F(StoerPlanWindow, StatusMenuAndDeletingAgainstOtherWorkstations) {
  QStringList keys;
  for (const char* status : {"0", "2", "1", "2", "3"}) keys << Order({{"Status", status}});
  TStoerPlan* w = Open();
  ClickRow(keys[0]);
  // The first row was clicked without a modifier, which drops earlier selections; these four are
  // added to it.
  for (int i = 1; i < 5; ++i) ClickRow(keys[i], Qt::ControlModifier);
  ASSERT_EQ(w->Grid->SelectedCount(), 5);
  // The menu entry's position is the status it sets, here 2. Two of the five orders have it
  // already, so three change.
  w->StatusMenu->actions()[2]->trigger();  // "Erfassen"
  EXPECT_EQ(FMessages.last(), QStringLiteral("Der Status wurde geändert.\r\nGeänderte Einträge: 3"));
  EXPECT_EQ(w->Grid->Value(keys[4], QStringLiteral("Status")), QStringLiteral("2"));
  for (int i = 0; i < 5; ++i) ClickRow(keys[i], i ? Qt::ControlModifier : Qt::NoModifier);
  w->StatusMenu->actions()[2]->trigger();
  EXPECT_EQ(FMessages.last(), QStringLiteral("Der Status wurde geändert.\r\nGeänderte Einträge: 0"));

  // Another workstation removes one of three selected orders meanwhile.
  ClickRow(keys[0]);
  ClickRow(keys[1], Qt::ControlModifier);
  ClickRow(keys[2], Qt::ControlModifier);
  {
    // The order is removed through the test's own access, so the window knows nothing of it and
    // still shows the row.
    TVAccess& orders = Orders();
    orders.SetIndexNumber(8);
    orders.SetFieldValue(QStringLiteral("SatzZaehler"), keys[1]);
    ASSERT_EQ(orders.GetEqual(), 0);
    ASSERT_EQ(orders.Delete(), 0);
    FAccess.clear();
  }
  FAnswer = mrNo;
  w->A_Loeschen->trigger();
  EXPECT_EQ(FMessages.last(), QStringLiteral("Wollen Sie wirklich die markierten Datensätze löschen?"));
  // All five rows are still there, even the one already removed from the file, since "no" neither
  // deletes nor reads again.
  EXPECT_EQ(w->Grid->RowCount(), 5);
  FAnswer = mrYes;
  w->A_Loeschen->trigger();
  EXPECT_EQ(FMessages.last(), QStringLiteral("Löschvorgang beendet, 1 Einträge konnten nicht gelöscht werden."));
  // Three of the five rows are gone: the two deleted here and the one that another workstation had
  // removed, which is reported as the failure.
  EXPECT_EQ(w->Grid->RowCount(), 2);
  EXPECT_EQ(w->CountLabel->text(), QStringLiteral("2"));
}

TEST_F(StoerPlanWindow, AnOrderHeldElsewhereIsNeitherEditedNorSetInStatus) {
  const QString free = Order({}), held = Order({});
  // Read before the lock holder starts, because it needs the record's position.
  const int32_t position = OrderPosition(held);
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_WST"), FData + QStringLiteral("KZ_WST_1.DAT"), position)));
  TStoerPlan* w = Open();
  DoubleClickRow(held);
  EXPECT_EQ(FMessages.value(0), QStringLiteral(
      "Der Datensatz kann nicht bearbeitet werden,\r\nweil er von einem anderen Benutzer/Arbeitsplatz bearbeitet wird."));
  EXPECT_FALSE(w->Panel_WST_Edit->isVisible());
  ClickRow(free);
  ClickRow(held, Qt::ControlModifier);
  // The free order could have taken the status on its own; the held one selected with it stops the
  // change for both.
  w->StatusMenu->actions()[1]->trigger();
  EXPECT_EQ(FMessages.last(), QStringLiteral("Die Daten können nicht geändert werden,\r\nweil ein ausgewählter Datensatz von einem\r\n"
                                             "anderen Benutzer/Arbeitsplatz bearbeitet wird."));
  EXPECT_EQ(w->Grid->Value(free, QStringLiteral("Status")), QStringLiteral("0"));
  // The lock is given up before the file is read back through the test's own access.
  other.Release();
  FAccess.clear();
  EXPECT_EQ(OrderValue(free, "Status"), QStringLiteral("0"));
}

TEST_F(StoerPlanWindow, TheTechnicianFieldRefusesTypingAndAbbruchWritesNothing) {
  const QString key = Order({{"MonteurNr", "1001"}, {"MonteurName", "Keller"}, {"Anrufer", "vorher"}});
  TStoerPlan* w = Open();
  DoubleClickRow(key);
  ASSERT_TRUE(w->Panel_WST_Edit->isVisible());
  QLineEdit* monteur = w->EditMonteur->lineEdit();
  monteur->setFocus();
  QApplication::processEvents();
  // Sent to the combo box and then to its line edit below, because the refusal must work whichever
  // of the two receives the key.
  QTest::keyClick(w->EditMonteur, Qt::Key_X);  // where the keyboard focus is
  EXPECT_EQ(FMessages.last(), QStringLiteral("Auswahl über Combobox möglich!\rZuordnung über Schalter löschen!"));
  QTest::keyClick(monteur, Qt::Key_Y);
  EXPECT_EQ(FMessages.last(), QStringLiteral("Auswahl über Combobox möglich!\rZuordnung über Schalter löschen!"));
  EXPECT_EQ(monteur->text(), QStringLiteral("1001"));
  // Changed in the field but not saved, so B_Abbruch has something to discard.
  w->Field(QStringLiteral("Edit.Anrufer"))->setText(QStringLiteral("nachher"));
  QTest::mouseClick(w->B_Abbruch, Qt::LeftButton);
  EXPECT_FALSE(w->Panel_WST_Edit->isVisible());
  FAccess.clear();
  EXPECT_EQ(OrderValue(key, "Anrufer"), QStringLiteral("vorher"));
  EXPECT_EQ(OrderValue(key, "MonteurNr"), QStringLiteral("1001"));
  FAccess.clear();
  // "Monteur löschen" empties it at once; the lock is gone after "Speichern".
  DoubleClickRow(key);
  // The field is emptied at once, but the order itself loses number and name with the save that
  // follows.
  QTest::mouseClick(w->B_MonteurLoeschen, Qt::LeftButton);
  EXPECT_EQ(w->EditMonteur->currentText(), QString());
  QTest::mouseClick(w->B_Speichern, Qt::LeftButton);
  EXPECT_EQ(OrderValue(key, "MonteurNr"), QString());
  EXPECT_EQ(OrderValue(key, "MonteurName"), QString());
  TVAccess& orders = Orders();
  orders.SetIndexNumber(8);
  orders.SetFieldValue(QStringLiteral("SatzZaehler"), key);
  ASSERT_EQ(orders.GetEqual(), 0);
  orders.SetFieldValue(QStringLiteral("Anrufer"), QStringLiteral("frei"));
  // Status 0 here shows that the window no longer holds the order; with the lock in place the
  // update would return 84.
  EXPECT_EQ(orders.Update(), 0);
}

TEST_F(StoerPlanWindow, TheRefreshOn777AndAFileOfAForeignLayout) {
  Order({});
  TStoerPlan* w = Open();
  EXPECT_EQ(w->Grid->RowCount(), 1);
  Order({{"Kunde", "10002"}});
  FAccess.clear();
  // Called by its name through the meta object, so the method must stay invokable under exactly
  // this name. The order written just before appears with it.
  ASSERT_TRUE(QMetaObject::invokeMethod(w, "RefreshGrid"));
  EXPECT_EQ(w->Grid->RowCount(), 2);
  EXPECT_EQ(w->CountLabel->text(), QStringLiteral("2"));
  // F5 reads again and keeps the focused order.
  ClickRow(w->Grid->KeyAt(1));
  // Kept to compare after F5: one more row comes in, and the focus has to follow the order and not
  // the row number.
  const QString focused = w->Grid->CurrentKey();
  Order({{"Kunde", "10002"}});
  FAccess.clear();
  QTest::keyClick(w->Grid->View(), Qt::Key_F5);
  EXPECT_EQ(w->Grid->RowCount(), 3);
  EXPECT_EQ(w->Grid->CurrentKey(), focused);
  // "Beenden" closes the window a moment later.
  Command("&Beenden  ")->trigger();
  // Waits up to 50 times 20 ms, one second in all, and stops as soon as the QPointer turns null.
  for (int i = 0; i < 50 && FWindow; ++i) QTest::qWait(20);
  EXPECT_TRUE(FWindow.isNull());
  delete FWindow;

  // A fault-order file of another layout: the message, and the window closes itself.
  QFile::remove(FData + QStringLiteral("KZ_WST_1.DAT"));
  // Puts a file with the layout of WN_WSA under the name of the fault-order file, so it opens but
  // does not have the expected fields.
  File("WN_WSA", "KZ_WST_1.DAT");
  FAccess.clear();
  FMessages.clear();
  // Built by hand and not through Open, which waits for the window to be exposed, while this one
  // is about to close itself.
  FWindow = new TStoerPlan(nullptr, &FModule);
  FWindow->show();
  // Compares the opening sentence, which is 47 characters long; what follows it is left open.
  EXPECT_EQ(FMessages.value(0).left(47), QStringLiteral("Die Datenbankdatei hat ein unerwartetes Format."));
  EXPECT_FALSE(FWindow->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(FWindow.isNull(), 2000);
}

TEST_F(StoerPlanWindow, TheDeviceDataOpenTheDeviceDataWindow) {
  const QString a = Order({{"AnlNr", "001"}, {"VertragNR", "001"}});
  QStringList calls;
  SetWFormGERWindow([&](QWidget*, TWFormGERCall& c) {
    calls << c.KZ + QLatin1Char('|') + c.Konto + QLatin1Char('|') + c.StOrtNr + QLatin1Char('|') + c.AnlNr + QLatin1Char('|') + c.FormFile;
    return true;
  });
  TStoerPlan* w = Open();
  ClickRow(a);
  // Page 2 is the device tab, and its buttons are visible only while it is shown.
  w->Pages->setCurrentIndex(2);
  QApplication::processEvents();
  ASSERT_TRUE(w->B_Geraetedaten->isVisible());
  QTest::mouseClick(w->B_Geraetedaten, Qt::LeftButton);
  // The device has no measurement mask: nothing opens.
  QTest::mouseClick(w->B_Messdaten, Qt::LeftButton);
  // The handler refers to the local list, so it is taken out before the test ends.
  SetWFormGERWindow({});
  // A single entry for two clicks: the device data opened with the mask file made from GAS, and
  // the measurement button opened nothing.
  EXPECT_EQ(calls, QStringList{QStringLiteral("G|1|001|001|GAS.MSK")});
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
}

TEST_F(StoerPlanWindow, WordLettersGetTheOrderAndItsProjectRecords) {
  const QString a = Order({{"AnlNr", "001"}, {"VertragNR", "001"}});
  TWartWordDruckCall seen;
  int calls = 0;
  SetWartWordDruckWindow([&](QWidget*, TWartWordDruckCall& c) {
    // The call belongs to the window and is copied here, so it can be examined after the command
    // has returned.
    seen = c;
    ++calls;
    return true;
  });
  TStoerPlan* w = Open();
  ClickRow(a);
  Command("A&usgabe Word")->trigger();
  SetWartWordDruckWindow({});
  ASSERT_EQ(calls, 1);
  // These fields hold record positions. Zero or more means that a record was found, and -1, as for
  // the plan below, that none is handed over.
  EXPECT_GE(seen.Stoerung, 0);
  EXPECT_GE(seen.Projekt, 0);
  EXPECT_GE(seen.Standort, 0);
  EXPECT_GE(seen.Anlage, 0);
  EXPECT_GE(seen.Vertrag, 0);
  EXPECT_EQ(seen.Plan, -1);
  EXPECT_EQ(seen.GFormular, QStringLiteral("GAS"));
  EXPECT_EQ(seen.GFormular, w->Field(QStringLiteral("WAN.GFormular"))->text().trimmed());
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
}

// ---- the hand-overs ----

TEST_F(StoerPlanWindow, TheInvoicePresetsOfAFaultOrder) {
  // Builds a source in which all records are found. The two arguments, operator and invoice
  // account, decide whose address is used.
  auto project = [](const char* betreiber, const char* rech) {
    TCaptureSource s;
    s.ProjectFound = s.SiteFound = s.DeviceFound = s.ContractFound = true;
    s.Konto = 2;
    s.SiteStOrtNr = QStringLiteral("002");
    s.DeviceAnlNr = QStringLiteral("001");
    s.VertragNr = QStringLiteral("003");
    s.Wartbericht = QStringLiteral("WBERICHT");
    s.Schlusstext = QStringLiteral("SCHLUSS");
    // Price and closing text are filled in so that the checks below can show a fault order does
    // not take them over.
    s.Preis = 99;
    s.BetreiberNr = QString::fromLatin1(betreiber);
    s.RechKonto = QString::fromLatin1(rech);
    s.BetreiberName1 = QStringLiteral("Betreiber 1");
    s.BetreiberName2 = QStringLiteral("Betreiber 2");
    s.RechName1 = QStringLiteral("Empfänger 1");
    s.RechName2 = QStringLiteral("Empfänger 2");
    s.RechName3 = QStringLiteral("Empfänger 3");
    s.RechName4 = QStringLiteral("Empfänger 4");
    // Sixty characters, longer than the 50 that the invoice data keep of it.
    s.SiteBez1 = QString(60, QLatin1Char('B'));
    return s;
  };
  struct TCase {
    const char* Name;
    TCaptureSource Source;
    bool LockShown;
    const char* Invoice;
    const char* Kind;
    QStringList Names;
    int32_t Project, PlanEntry;
    const char* Contract;
  };
  // When operator 10003 and payer 10002 differ, the address is made of two lines of each; when
  // they are the same, the payer's four lines are used. The third case has full data but a visible
  // lock panel, which counts as having none.
  const TCase cases[] = {
      {"operator differs", project("10003", "10002"), false, "10002", "CREATE",
       {"Betreiber 1", "Betreiber 2", "Empfänger 1", "Empfänger 2"}, 2, -1, "003"},
      {"operator equal", project("10002", "10002"), false, "10002", "CREATE",
       {"Empfänger 1", "Empfänger 2", "Empfänger 3", "Empfänger 4"}, 2, -1, "003"},
      // Without project data: the head's customer, no extended address, no numbers.
      {"no project data", project("10003", "10002"), true, "10001", "", {"", "", "", ""}, 0, -1, ""},
      {"nothing found", TCaptureSource(), false, "10001", "", {"", "", "", ""}, 0, -1, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMaintenanceInvoiceData data;
    // Must come out as -1, because a fault order has no plan entry and an old counter would tie
    // the invoice to the wrong one.
    data.PlanEntryCounter = 55;  // a leftover of an earlier capture
    TStoerPlan::FillFaultPresets(c.Source, 17, c.LockShown, QStringLiteral("10001"), true, data);
    EXPECT_TRUE(data.FromFaultService);
    EXPECT_EQ(data.InvoiceAccount, QString::fromUtf8(c.Invoice));
    EXPECT_EQ(data.NewAddressKind, QString::fromLatin1(c.Kind));
    EXPECT_EQ((QStringList{data.NewAddress.Name1, data.NewAddress.Name2, data.NewAddress.Name3, data.NewAddress.Name4}), c.Names);
    EXPECT_EQ(data.MaintProject, c.Project);
    EXPECT_EQ(data.MaintContract, QString::fromLatin1(c.Contract));
    EXPECT_EQ(data.FaultOrderCounter, 17);
    EXPECT_EQ(data.PlanEntryCounter, c.PlanEntry);
    EXPECT_EQ(data.FlatPrice, 0.0);
    EXPECT_TRUE(data.ClosingTextTemplate.isEmpty());
    // The cases without project data have an empty kind, and there is no report template to
    // compare for them.
    if (*c.Kind) {
      EXPECT_EQ(data.ReportTemplate, QStringLiteral("WBERICHT"));
      EXPECT_EQ(data.PlanBetr.value(0), QString(50, QLatin1Char('B')));
    }
  }
}

TEST_F(StoerPlanWindow, TheEditorsEndActsOnItsOwnOrder) {
  // Four orders, since each ending of the editor leaves its order in a different state: a and c
  // are deleted in the end, b and d remain.
  const QString a = Order({{"Status", "2"}}), b = Order({{"Status", "2"}}), c = Order({{"Status", "2"}}),
                d = Order({{"Status", "2"}, {"FKTProjektNr", "900"}});
  TStoerPlan* w = Open();
  // Not booked: the key goes into the order the editor was opened for, though another row is current.
  ClickRow(b);
  // The arguments after the module are the order's counter, the document key, whether it was
  // booked, and whether the order should be deleted then. The blanks around 1100 are removed
  // before it is stored.
  TStoerPlan::PageEditorClosed(w, &FModule, a.toInt(), QStringLiteral(" 1100 "), false, true);
  EXPECT_EQ(OrderValue(a, "FKTProjektNr"), QStringLiteral("1100"));
  EXPECT_EQ(OrderValue(b, "FKTProjektNr"), QString());
  // An order that names a document keeps it.
  TStoerPlan::PageEditorClosed(w, &FModule, d.toInt(), QStringLiteral("1200"), false, true);
  EXPECT_EQ(OrderValue(d, "FKTProjektNr"), QStringLiteral("900"));
  // Booked with "Eintrag löschen": the order goes, from the file and the grid.
  TStoerPlan::PageEditorClosed(w, &FModule, a.toInt(), QStringLiteral("1100"), true, true);
  // OrderValue gives "<fehlt>" when the order itself is gone, as opposed to an empty field.
  EXPECT_EQ(OrderValue(a, "FKTProjektNr"), QStringLiteral("<fehlt>"));
  EXPECT_LT(w->Grid->OrderOf(a), 0);
  EXPECT_EQ(w->Grid->CurrentKey(), b);
  // Booked without the box: the key is stored; an empty key changes nothing.
  TStoerPlan::PageEditorClosed(w, &FModule, b.toInt(), QStringLiteral("1300"), true, false);
  EXPECT_EQ(OrderValue(b, "FKTProjektNr"), QStringLiteral("1300"));
  // The blank key weighs more than the two flags: although booked with deletion, the order stays.
  TStoerPlan::PageEditorClosed(w, &FModule, c.toInt(), QStringLiteral("   "), true, true);
  EXPECT_EQ(OrderValue(c, "FKTProjektNr"), QString());
  // The window closed first: the editor's end still reaches its order.
  w->close();
  delete FWindow;
  // Without a window there is no grid to update, but the module and the counter are enough to
  // delete the order in the file.
  TStoerPlan::PageEditorClosed(nullptr, &FModule, c.toInt(), QStringLiteral("1400"), true, true);
  EXPECT_EQ(OrderValue(c, "FKTProjektNr"), QStringLiteral("<fehlt>"));
  EXPECT_EQ(OrderCount(), 2);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
}

TEST_F(StoerPlanWindow, AnOrderHeldElsewhereKeepsItsStateWhenTheEditorGoes) {
  const QString a = Order({{"Status", "2"}});
  const int32_t position = OrderPosition(a);
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_WST"), FData + QStringLiteral("KZ_WST_1.DAT"), position)));
  TStoerPlan* w = Open();
  TStoerPlan::PageEditorClosed(w, &FModule, a.toInt(), QStringLiteral("1100"), false, true);
  // The first call tries to store the key and the second to delete the order. Both run into the
  // lock, and each gives one message.
  TStoerPlan::PageEditorClosed(w, &FModule, a.toInt(), QStringLiteral("1100"), true, true);
  other.Release();
  FAccess.clear();
  EXPECT_EQ(OrderValue(a, "FKTProjektNr"), QString());
  EXPECT_EQ(FMessages, QStringList(2, TStoerPlanLogic::LockedEditText()));
}

TEST_F(StoerPlanWindow, AusgabeHandsTheGridsSelectionToThePrint) {
  QStringList orders;
  for (int i = 0; i < 10; ++i) orders << Order({});
  QList<TWartKDSDruckCall> seen;
  bool fail = false;
  SetWartKDSDruckWindow([&](QWidget*, TWartKDSDruckCall& c) {
    // Lets the print window fail, to see that the command catches the exception and turns it into
    // a message.
    if (fail) throw std::runtime_error("print");
    seen << TWartKDSDruckCall(c);
    return true;
  });
  TStoerPlan* w = Open();
  ClickRow(orders[1]);
  ClickRow(orders[4], Qt::ControlModifier);
  ClickRow(orders[7], Qt::ControlModifier);
  ASSERT_EQ(w->Grid->SelectedCount(), 3);
  QTest::mouseClick(w->ToolBar->widgetForAction(Command("&Ausgabe")), Qt::LeftButton);
  // With nothing selected, the second call must offer the print for all orders with the choice
  // "selected only" both off and disabled.
  w->Grid->View()->clearSelection();
  Command("&Ausgabe")->trigger();
  fail = true;
  Command("&Ausgabe")->trigger();
  SetWartKDSDruckWindow({});
  // Three commands but two records: the third call threw before it was stored.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].PrintKind, QLatin1Char('S'));
  EXPECT_EQ(seen[0].Info, QStringLiteral("Selektierte Einträge: 3, Einträge gesamt: 10"));
  // Each order is one entry of a mark and its counter in five digits, S when selected and a minus
  // when not. Three and seven make up the ten orders.
  EXPECT_EQ(seen[0].Selection.filter(QRegularExpression(QStringLiteral("^S\\d{5}$"))).size(), 3);
  EXPECT_EQ(seen[0].Selection.filter(QRegularExpression(QStringLiteral("^-\\d{5}$"))).size(), 7);
  EXPECT_TRUE(seen[0].Selection.contains(QStringLiteral("S%1").arg(orders[4].toInt(), 5, 10, QLatin1Char('0'))));
  EXPECT_TRUE(seen[0].NurSelektierte && seen[0].NurSelektierteEnabled);
  EXPECT_FALSE(seen[1].NurSelektierte || seen[1].NurSelektierteEnabled);
  EXPECT_EQ(seen[1].Info, QStringLiteral("Selektierte Einträge: 0, Einträge gesamt: 10"));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Fehler in der Funktion \"Ausgabe\" aufgetreten!")});
}

TEST_F(StoerPlanWindow, TheOpenItemsOfTheHeadsCustomer) {
  const QString a = Order({});
  QStringList calls;
  SetOpenItemsHook([&](QWidget*, QChar kind, int client, const QString& account) {
    calls << QStringLiteral("%1|%2|%3").arg(kind).arg(client).arg(account);
    return true;
  });
  // A value other than the 1 set again below, so the 7 in the call must have come from this
  // global.
  BTRVI::FibuMandant = 7;
  TStoerPlan* w = Open();
  ClickRow(a);
  ASSERT_TRUE(w->B_OffenePosten->isVisible());
  QTest::mouseClick(w->B_OffenePosten, Qt::LeftButton);
  // With the account field empty the button must not call the handler, so one entry is expected
  // for two clicks.
  w->Field(QStringLiteral("ADR.Konto"))->clear();
  QTest::mouseClick(w->B_OffenePosten, Qt::LeftButton);
  SetOpenItemsHook({});
  BTRVI::FibuMandant = 1;
  EXPECT_EQ(calls, QStringList{QStringLiteral("D|7|10001")});
}

TEST_F(StoerPlanWindow, WartungsprojektOpensTheProjectsWindowOnTheTabsKey) {
  const QString a = Order({{"AnlNr", "001"}, {"VertragNR", "001"}}), none = Order({{"ProjNr", ""}, {"StOrtNr", ""}});
  TStoerPlan* w = Open();
  // The key from the tab texts.
  struct TKey {
    const char *Project, *Site, *Device, *Contract, *Key;
  };
  // A key goes only as far as the levels are filled without a gap: a missing site ends it at 12
  // although device 3 is set, and a missing device ends it at 12.1 although contract 1 is set.
  for (const TKey& k : {TKey{"12", "1", "3", "", "12.1.3"}, TKey{"12", "", "3", "", "12"}, TKey{"12", "1", "3", "1", "12.1.3.1"},
                        TKey{"12", "1", "", "1", "12.1"}}) {
    w->Field(QStringLiteral("WPJ.Konto"))->setText(QString::fromLatin1(k.Project));
    w->Field(QStringLiteral("WSO.StOrtNr"))->setText(QString::fromLatin1(k.Site));
    w->Field(QStringLiteral("WAN.AnlNr"))->setText(QString::fromLatin1(k.Device));
    w->Field(QStringLiteral("WVE.VertragNr"))->setText(QString::fromLatin1(k.Contract));
    EXPECT_EQ(w->ProjectsKey(), QString::fromLatin1(k.Key));
  }
  TWartProjekteCall seen;
  int calls = 0;
  SetWartProjekteWindow([&](QWidget*, TWartProjekteCall& c) {
    seen = c;
    ++calls;
    return true;
  });
  // No project shown: refused.
  ClickRow(none);
  QTest::mouseClick(w->ToolBar->widgetForAction(Command("&Wartungsprojekt")), Qt::LeftButton);
  EXPECT_EQ(FMessages.value(0), QStringLiteral("Zu diesem Kunden existiert kein Projekt. Bitte legen Sie ein\r\nneues Projekt über "
                                               "\"Daten verwalten, Wartungsprojekte\" an."));
  // A projects window open already: refused.
  ClickRow(a);
  QWidget other;
  // The open projects window is recognised by its object name, so any widget with this name
  // serves. Hiding it further down is enough to free the command.
  other.setObjectName(QStringLiteral("WartProjekte"));
  other.show();
  Command("&Wartungsprojekt")->trigger();
  EXPECT_EQ(FMessages.value(1), QStringLiteral("Diese Funktion steht nur zur Verfügung, wenn das\r\nFenster \"Wartungsprojekte\" geschlossen ist."));
  other.hide();
  EXPECT_EQ(calls, 0);
  QTest::mouseClick(w->ToolBar->widgetForAction(Command("&Wartungsprojekt")), Qt::LeftButton);
  ASSERT_EQ(calls, 1);
  // The key comes from the clicked order's tabs again and not from the texts set by hand above.
  EXPECT_EQ(seen.Key, QStringLiteral("1.001.001.001"));
  EXPECT_EQ(seen.Caller, w);
  // The planning is locked while the projects window works on the same records, until that window
  // calls OnCallerClose.
  EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(w->LockPanel->isVisible());
  EXPECT_TRUE(w->LockNote->text().contains(QStringLiteral("im Modul \"Wartungsprojekte\" geöffnet!")));
  Shot("projects-open.png");
  ASSERT_TRUE(seen.OnCallerClose);
  // What the projects window does when it closes. The planning then unlocks itself and loads the
  // project data again.
  seen.OnCallerClose(nullptr);
  SetWartProjekteWindow({});
  EXPECT_TRUE(w->isEnabled());
  EXPECT_FALSE(w->LockPanel->isVisible());
  EXPECT_TRUE(w->Pages->isVisible());
  EXPECT_EQ(w->Field(QStringLiteral("WPJ.Konto"))->text().trimmed(), QStringLiteral("1"));
  // No wait cursor may be left behind by the hand-over.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(FMessages.size(), 2);
}

TEST_F(StoerPlanWindow, TheGridMenuExportsTheOrdersAsHtmlOrText) {
  const QString a = Order({{"Anrufer", "Max"}}), b = Order({{"Kunde", "10002"}});
  TStoerPlan* w = Open();
  QStringList asked;
  // Replaces the save dialog, keeps the title and name it would have shown, and sends the file to
  // the test's directory.
  w->SaveTarget = [&](const QString& title, const QString& name, const QString&) {
    asked << title + QLatin1Char('|') + name;
    return FDir.filePath(name);
  };
  for (const char* text : {"Ansicht &öffnen", "Ansicht &schliessen", "&Spalteneditor", "Automatische Tabellenbreite ein/aus",
                           "&Löschen ", "Speichern als", "HTML selektiert", "HTML alle", "Text"})
    EXPECT_NE(w->Grid->MenuAction(QString::fromUtf8(text)), nullptr) << text;
  EXPECT_EQ(w->Grid->MenuAction(QStringLiteral("Excel")), nullptr);
  ClickRow(b);
  FAnswer = mrNo;  // not on the desktop: the save dialog
  w->Grid->MenuAction(QStringLiteral("HTML selektiert"))->trigger();
  QFile html(FDir.filePath(QStringLiteral("WartPlan.htm")));
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(html.readAll());
  EXPECT_TRUE(page.contains(QStringLiteral("10002")));
  // Order a belongs to 10001 and was not selected, so its customer must not appear in this page.
  EXPECT_FALSE(page.contains(QStringLiteral("10001")));
  // Closed because the next export writes the same file again, and it is then opened anew.
  html.close();
  w->Grid->MenuAction(QStringLiteral("HTML alle"))->trigger();
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(html.readAll()).contains(QStringLiteral("10001")));
  const int questions = FMessages.size();
  w->Grid->MenuAction(QStringLiteral("Text"))->trigger();
  EXPECT_EQ(FMessages.size(), questions);  // no desktop question for the text
  // One question for each of the two HTML exports; both were answered with no and so went on to
  // the save dialog.
  EXPECT_EQ(FMessages, QStringList(2, QStringLiteral("Datei: WartPlan.htm auf dem Desktop ablegen?")));
  EXPECT_EQ(asked, (QStringList{QStringLiteral("|WartPlan.htm"), QStringLiteral("|WartPlan.htm"),
                                QStringLiteral("Sichert selektierte Daten als Textdatei|WartPlan.txt")}));
  QFile txt(FDir.filePath(QStringLiteral("WartPlan.txt")));
  ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(txt.readAll()).count(QStringLiteral("\r\n")), 2);  // captions and the selected row
}

TEST_F(StoerPlanWindow, WordLettersGetTheOrdersOwnTechnician) {
  // A second staff record with the same number but extension 1. The letter must take the record
  // with extension 0, so the two need to be told apart by position.
  ASSERT_EQ(Insert(Staff(), {{"KZ", "P"}, {"Konto", "1001"}, {"Extension", "1"}, {"Bezeichn", "Keller Zweitadresse"}}), 0);
  TVAccess& staff = Staff();
  staff.SetIndexNumber(0);
  // Clears what an earlier access left in the buffer, so that the key consists of the three fields
  // set here.
  staff.ClearBuffer();
  staff.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  staff.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1001"));
  staff.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  ASSERT_EQ(staff.GetEqual(), 0);
  const int32_t keller = staff.Position();
  const QString with = Order({{"MonteurNr", "1001"}}), without = Order({});
  QList<int32_t> seen;
  SetWartWordDruckWindow([&](QWidget*, TWartWordDruckCall& c) {
    seen << c.Monteur;
    return true;
  });
  TStoerPlan* w = Open();
  ClickRow(with);
  Command("A&usgabe Word")->trigger();
  ClickRow(without);
  Command("A&usgabe Word")->trigger();
  SetWartWordDruckWindow({});
  Q_UNUSED(w);
  // The order without a technician hands over -1 and not the position left from the order before
  // it.
  EXPECT_EQ(seen, (QList<int32_t>{keller, -1}));
}
