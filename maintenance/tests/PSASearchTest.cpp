// The search panel "Auswahl Wartungsprojekt" and the projects window's choice of a project as a
// user sees them: listings and sort choices with their layouts, a new user's defaults, the
// restricted panel of one customer, picks by clicks on rows, the direct key and the caller mode
// in which a planning window opens the projects window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "IniFile.h"
#include "MaintenanceCalls.h"
#include "MaintenanceRoot.h"
#include "PSASearch.h"
#include "TSystemInfo.h"
#include "WartProjekte.h"
#include "ZRBoundControls.h"
#include "ZRGrid.h"

// Adds the program-wide state the panel and the window read, and a fixed stock of records: three
// projects, three sites, three devices on the two sites of project 1, and two contracts on device
// 1.001.001. The tests count on these exact records, so a new one changes expected lists and
// captions in several of them.
class PSASearchTest : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    // Has to come first: it creates the data directory and sets FData, which the paths below are
    // built from.
    TMaintenanceRoot::SetUp();
    // These settings are global and outlive a test, so they are reset before the paths are set and
    // again in TearDown.
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + "/";
    BTRVI::DataDir = FData;
    BTRVI::UserDataDir = FDir.path() + "/user/";
    BTRVI::UserName = QStringLiteral("MEIER");
    QDir().mkpath(BTRVI::UserDataDir);
    for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = FData;
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    // The global module pointer is kept so TearDown can put it back; until then it points at a
    // member of this fixture.
    FOldModule = btrv::DM_Btrieve;
    btrv::DM_Btrieve = &FModule;
    // Replaces the hook of the base class. A message that offers Yes gets FAnswer, read at the
    // moment it is shown, so a test can change its answer between two clicks; any other message
    // gets OK. The base TearDown removes the hook.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      if (m.Buttons & mbYes) return FAnswer;
      return int(mrOk);
    });
    TSystemInfo::SetBeepHandler([this] { ++FBeeps; });
    // Project 1 has the same number in BetreiberNr and RechKonto. Project 2 has 10003 and 10002,
    // which lets the customer test tell the two fields apart.
    ASSERT_EQ(Insert(Projects(), {{"Konto", "1"}, {"Key", "MUSTERMANN"}, {"Bez2", "Haus Mustermann"}, {"BetreiberNr", "10001"},
                                  {"RechKonto", "10001"}}),
              0);
    ASSERT_EQ(Insert(Projects(), {{"Konto", "2"}, {"Key", "SCHULZE"}, {"BetreiberNr", "10003"}, {"RechKonto", "10002"}}), 0);
    ASSERT_EQ(Insert(Projects(), {{"Konto", "3"}, {"Key", "ANDERE"}, {"BetreiberNr", "10004"}}), 0);
    // Monteur and Etage run against the key order: site 1.001 has ZZ and 3, site 1.002 has AA and
    // 1. Sorting by either field therefore moves 1.002 to the top.
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Key", "HAUS"}, {"Monteur", "ZZ"}, {"Etage", "3"}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "002"}, {"Key", "GARAGE"}, {"Monteur", "AA"}, {"Etage", "1"}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "2"}, {"StOrtNr", "001"}, {"Key", "BUERO"}, {"Monteur", "MM"}, {"Etage", "2"}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Key", "KESSEL"}, {"Bez1", "Kessel"}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "002"}, {"Key", "SPEICHER"}, {"Bez1", "Speicher"}}),
              0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "002"}, {"AnlNr", "001"}, {"Key", "TOR"}, {"Bez1", "Tor"}}), 0);
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"}, {"Bezeichn", "WARTUNG"}}), 0);
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "002"}, {"Bezeichn", "PRUEFUNG"}}),
              0);
  }
  // Panel and window go first, while the controller, the module and the settings they may use
  // still exist. Both pointers are null if the object is already gone, and deleting null does
  // nothing. The globals are detached before the objects behind them end.
  void TearDown() override {
    delete FPanel.data();
    delete FWindow.data();
    QApplication::processEvents();
    FAccess.clear();
    FormControll = nullptr;
    FC.reset();
    btrv::DM_Btrieve = FOldModule;
    TSystemInfo::SetBeepHandler({});
    BTRVI::ResetToInitialValues();
    TMaintenanceRoot::TearDown();
  }
  // Waits until the panel is on screen, because row clicks need real row positions. Call it once
  // per test: a second call would overwrite the pointer, and TearDown could no longer delete the
  // first panel.
  TPSASearch& Panel() {
    FPanel = CreatePSASearch(nullptr);
    FPanel->OnClose = [this](TPSASearch*) { ++FClosed; };
    FPanel->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FPanel));
    QApplication::processEvents();
    return *FPanel;
  }
  // Besides being exposed the window must be active, or keyboard focus and the F5 key would not
  // reach it. A test may call this again once the earlier window has been destroyed.
  TWartProjekte& Window() {
    FWindow = new TWartProjekte;
    FWindow->resize(1100, 720);
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    FWindow->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(FWindow));
    QApplication::processEvents();
    return *FWindow;
  }
  // The texts of one column of a grid, in grid order.
  static QStringList Column(TZRGrid* g, const char* field) {
    QStringList out;
    for (const auto& [key, selected] : g->RowsInOrder()) out << g->Value(key, QString::fromLatin1(field));
    return out;
  }
  static QStringList Fields(TZRGrid* g) {
    QStringList out;
    for (const TZRGridColumn& c : g->Columns())
      if (c.Visible) out << c.Field;
    return out;
  }
  // A click on the row of that grid order, where the user sees it.
  static void ClickRow(TZRGrid* g, int order, bool twice = false) {
    // Goes from the order number to the row key, then to the model index and its rectangle, so the
    // click lands where the row is drawn. A failed assertion leaves just this helper; the test
    // itself goes on.
    const QModelIndex at = g->IndexOf(g->KeyAt(order));
    ASSERT_TRUE(at.isValid());
    const QPoint p = g->View()->visualRect(at).center();
    QTest::mouseClick(g->View()->viewport(), Qt::LeftButton, {}, p);
    // The double click follows a complete single click, so the row is already focused when it
    // arrives. Events go to the viewport, the widget that receives the mouse in an item view.
    if (twice) QTest::mouseDClick(g->View()->viewport(), Qt::LeftButton, {}, p);
    QApplication::processEvents();
  }
  // Matches the full text including the ampersand, as in "&Suchen", and skips hidden buttons.
  // Pending events run first so that visibility is up to date. The result is null when no such
  // button is visible.
  QToolButton* Button(const QString& text) {
    QApplication::processEvents();
    for (auto* b : FWindow->ToolBar->findChildren<QToolButton*>())
      if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }

  // Owns the object that the global FormControll points to.
  std::unique_ptr<TForm_Controll> FC;
  btrv::TDM_Btrieve* FOldModule = nullptr;
  // Guarded pointers: they turn null when the widget is destroyed, which is how the tests see that
  // a window has deleted itself.
  QPointer<TPSASearch> FPanel;
  QPointer<TWartProjekte> FWindow;
  // The reply to messages with a Yes button; tests set it to No or Cancel before the action that
  // asks.
  int FAnswer = mrYes;
  int FBeeps = 0;
  int FClosed = 0;
};

// Needs no files or windows. The sort position is not the key number: for sites, positions 4, 5
// and 6 stand for keys 5, 7 and 8. A position the listing does not have gives -1.
TEST(PSASearchLogic, SortChoicesKeysAndPickTexts) {
  struct TCase {
    int Listing, Sort, Key;
  } cases[] = {{0, 0, 0}, {0, 6, 6}, {0, 7, -1}, {1, 3, 3}, {1, 4, 5}, {1, 5, 7}, {1, 6, 8}, {2, 2, 2}, {2, 3, -1}};
  for (const TCase& c : cases) EXPECT_EQ(PSAKeyOfSort(c.Listing, c.Sort), c.Key) << c.Listing << "/" << c.Sort;
  EXPECT_EQ(PSAKindText(1), "Standorte  ");
  EXPECT_EQ(PSAProjectNumber("12"), 12);
  EXPECT_EQ(PSAProjectNumber("abc"), -1);
  // The deepest part that is filled decides the label: with a device it names the device, with a
  // site alone the site. A project text that is not a number makes the pick empty, and the label
  // then stays that of a project.
  struct TPick {
    QString P, S, A, Key, Label;
    bool Empty;
  } picks[] = {{"1", "001", "002", "1.001.002", "-> Gewählte Anlage:", false},
               {"1", "001", "", "1.001", "-> Gewählter Standort:", false},
               {"1", "", "", "1", "-> Gewähltes Projekt:", false},
               {"Konto : 1 (2)", "", "", "Nichts ausgewählt.", "-> Gewähltes Projekt:", true},
               {" ", "", "", "Nichts ausgewählt.", "-> Gewähltes Projekt:", true}};
  for (const TPick& p : picks) {
    const TPSAPick pick = PSAPickOf(p.P, p.S, p.A);
    EXPECT_EQ(pick.Empty(), p.Empty) << p.P.toStdString();
    EXPECT_EQ(PSAPickKeyText(pick), p.Key);
    EXPECT_EQ(PSAPickLabel(pick), p.Label);
  }
}

TEST_F(PSASearchTest, ListingsSortsAndANewUsersDefaults) {
  TPSASearch& p = Panel();
  EXPECT_EQ(p.windowTitle(), "Auswahl Wartungsprojekt");
  // A new user gets the default layouts written.
  TIniFile ini(BTRVI::UserDataDir + "_KZWartV.INI");
  // The entry holds the highest column index, not the count, so 3 means four columns. Its name
  // ends in listing and sort, "00", and the column entries append their index: "000" is the first
  // column.
  EXPECT_EQ(ini.ReadInteger("MEIER Tree", "Anzahl 00", -1), 3);
  EXPECT_EQ(ini.ReadString("MEIER Tree", "000", ""), "Konto");
  EXPECT_EQ(ini.ReadInteger("MEIER COL", "000", -1), 36);
  EXPECT_EQ(p.dxDBGrid1->View()->columnWidth(0), 36);
  EXPECT_EQ(Fields(p.dxDBGrid1), QStringList({"Konto", "Bez2", "BetreiberNr", "RechKonto"}));
  EXPECT_EQ(Column(p.dxDBGrid1, "Konto"), QStringList({"1", "2", "3"}));
  EXPECT_EQ(p.labMain->text(), "Projekte - Gelistete Einträge: 3");
  EXPECT_TRUE(p.dxDBGrid1->Columns()[0].Bold);
  EXPECT_FALSE(p.dxDBGrid1->Columns()[1].Bold);
  // The first project is focused: its sites above, its devices below.
  EXPECT_EQ(p.labUpper->text(), "Standorte  ");
  EXPECT_EQ(Column(p.dxDBGrid2, "StOrtNr"), QStringList({"001", "002"}));
  // The lower grid covers both sites of the project: devices 001 and 002 of site 001, then 001 of
  // site 002.
  EXPECT_EQ(Column(p.dxDBGrid3, "AnlNr"), QStringList({"001", "002", "001"}));
  EXPECT_EQ(p.labPSAKey->text(), "1");

  p.CB1->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(p.CB2->count(), 7);
  p.CB2->setCurrentIndex(4);  // "Monteur"
  QApplication::processEvents();
  // Layouts go by key number: sort position 4 of the sites is key 5.
  EXPECT_EQ(p.ShownLayout(), 5);
  EXPECT_EQ(Fields(p.dxDBGrid1).first(), "Monteur");
  // The order AA, MM, ZZ puts site 1.002 first. It gets the focus, so the small grids and the key
  // label below must follow it.
  EXPECT_EQ(Column(p.dxDBGrid1, "Monteur"), QStringList({"AA", "MM", "ZZ"}));
  EXPECT_EQ(p.labUpper->text(), "Anlagen  ");
  EXPECT_EQ(p.labLower->text(), "Projekte  ");
  EXPECT_EQ(Column(p.dxDBGrid2, "AnlNr"), QStringList({"001"}));  // site 1.002's device
  EXPECT_EQ(Column(p.dxDBGrid3, "Konto"), QStringList({"1"}));
  EXPECT_EQ(p.labPSAKey->text(), "1.002");
  p.CB2->setCurrentIndex(6);  // "Etage"
  QApplication::processEvents();
  EXPECT_EQ(p.ShownLayout(), 8);
  EXPECT_EQ(Fields(p.dxDBGrid1).first(), "Etage");
  EXPECT_EQ(Column(p.dxDBGrid1, "Etage"), QStringList({"1", "2", "3"}));

  // The panel hidden remembers listing and sort; devices have no sort 6: the first one.
  p.SBOK->click();
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(FClosed, 1);
  // Listing and sort are kept in the global settings, as positions in the two boxes and not as key
  // numbers: 6 here, although layout 8 was shown.
  EXPECT_EQ(BTRVI::LastPSAListing, 1);
  EXPECT_EQ(BTRVI::LastPSASort, 6);
  p.show();
  QApplication::processEvents();
  p.CB1->setCurrentIndex(2);
  QApplication::processEvents();
  EXPECT_EQ(p.CB2->currentIndex(), 0);
  EXPECT_EQ(p.labMain->text(), "Anlagen - Gelistete Einträge: 3");
  EXPECT_EQ(Column(p.dxDBGrid1, "AnlNr"), QStringList({"001", "002", "001"}));
}

TEST_F(PSASearchTest, RowsOfOneLineShareOneHeightAndALineBreakKeepsItsRowsHeight) {
  // Project 4's name runs over two lines: that listing keeps each row's own height, so the
  // second line is not cut off; the sites listing has single lines only and one row height.
  ASSERT_EQ(Insert(Projects(), {{"Konto", "4"}, {"Key", "ZWEIZEILIG"}, {"Bez2", "Haus Nord\r\nHinterhaus"}}), 0);
  // The panel is opened after the insert so that its first listing already contains project 4.
  TPSASearch& p = Panel();
  TZRGrid* g = p.dxDBGrid1;
  ASSERT_EQ(Column(g, "Konto"), QStringList({"1", "2", "3", "4"}));
  EXPECT_TRUE(Column(g, "Bez2")[3].contains(QLatin1Char('\n')));
  // Takes the height from the drawn rectangle, so it tells what the user sees and not what the
  // view was told.
  auto height = [g](int order) { return g->View()->visualRect(g->IndexOf(g->KeyAt(order))).height(); };
  EXPECT_FALSE(g->View()->uniformRowHeights());
  EXPECT_GT(height(3), height(0));
  EXPECT_TRUE(p.dxDBGrid2->View()->uniformRowHeights());  // project 1's sites

  p.CB1->setCurrentIndex(1);
  QApplication::processEvents();
  ASSERT_EQ(g->RowCount(), 3);
  // The same grid has just shown rows of different heights, so the setting must be worked out anew
  // for each listing.
  EXPECT_TRUE(g->View()->uniformRowHeights());
  EXPECT_EQ(height(2), height(0));
}

TEST_F(PSASearchTest, LayoutsKeptPerUserAndReset) {
  {
    // The inner block ends this ini object before the panel reads the same file.
    TIniFile ini(BTRVI::UserDataDir + "_KZWartV.INI");
    ini.WriteInteger("MEIER Tree", "Anzahl 00", 0);  // a layout of one column
    ini.WriteString("MEIER Tree", "000", "Key");
    ini.WriteInteger("MEIER COL", "000", 90);
    ini.WriteInteger("MEIER Tree", "Anzahl 20", 30);  // past 25 entries
    // Writes 31 entries, 0 to 30, alternating AnlNr and Bez1. The layout read back must stop at
    // 25.
    for (int c = 0; c <= 30; ++c) ini.WriteString("MEIER Tree", "20" + QString::number(c), c % 2 ? "Bez1" : "AnlNr");
  }
  TPSASearch& p = Panel();
  EXPECT_EQ(Fields(p.dxDBGrid1), QStringList({"Key"}));
  EXPECT_EQ(p.dxDBGrid1->View()->columnWidth(0), 90);
  EXPECT_EQ(p.Layouts()->Layout(2, 0).size(), 25);
  // A width changed by the user is written when the grid loses the focus.
  p.dxDBGrid1->View()->setColumnWidth(0, 120);
  // Called directly in place of a real loss of focus. The check then reads through a new ini
  // object, so it sees the file and not a value held by the panel.
  p.MainGridExit();
  EXPECT_EQ(TIniFile(BTRVI::UserDataDir + "_KZWartV.INI").ReadInteger("MEIER COL", "000", -1), 120);

  // The answer No must leave the user's column in the file. The same click answered with Yes
  // brings back the defaults checked at the end.
  FAnswer = mrNo;
  p.SpeedButton2->click();
  EXPECT_EQ(FMessages.last(), "Ansicht auf Grundeinstellung zurücksetzen?\r\nStarten Sie anschließend das Programm neu.");
  EXPECT_EQ(TIniFile(BTRVI::UserDataDir + "_KZWartV.INI").ReadString("MEIER Tree", "000", ""), "Key");
  FAnswer = mrYes;
  p.SpeedButton2->click();
  // Destroys the panel, so a save at its end would show in the reads below. FPanel becomes null,
  // and p must not be used from here on.
  delete FPanel.data();  // saves nothing after the reset
  TIniFile ini(BTRVI::UserDataDir + "_KZWartV.INI");
  EXPECT_EQ(ini.ReadInteger("MEIER Tree", "Anzahl 00", -1), 3);
  EXPECT_EQ(ini.ReadString("MEIER Tree", "000", ""), "Konto");
  EXPECT_EQ(ini.ReadInteger("MEIER COL", "000", -1), 36);
}

TEST_F(PSASearchTest, RestrictedToOneCustomer) {
  // Account 10002 is found through RechKonto, as project 2 has 10003 in BetreiberNr. The quote in
  // "10'01" must not break the selection, and "1000", the start of three numbers in use, must find
  // nothing: the whole account has to match.
  struct TCase {
    QString Account;
    QStringList Projects;
  } cases[] = {{"10002", {"2"}}, {"10001", {"1"}}, {"10'01", {}}, {"1000", {}}};
  // Not made through Panel(), which would show it at once; the restriction has to be set before
  // the panel appears.
  FPanel = CreatePSASearch(nullptr);
  for (const TCase& c : cases) {
    FPanel->CustomerOnly = true;
    FPanel->CustomerAccount = c.Account;
    // One panel serves all the cases, so it has to be told to build its list again for each
    // account.
    FPanel->RebuildOnShow = true;
    FPanel->show();
    QApplication::processEvents();
    EXPECT_EQ(Column(FPanel->dxDBGrid1, "Konto"), c.Projects) << c.Account.toStdString();
    EXPECT_FALSE(FPanel->CB1->isEnabled());
    EXPECT_FALSE(FPanel->CB2->isEnabled());
    EXPECT_FALSE(FPanel->SpeedButton1->isVisible());
    EXPECT_EQ(FPanel->labMain->text(), QStringLiteral("Projekte - Gelistete Einträge: %1").arg(c.Projects.size()));
    // Leaving by this button picks nothing, so the kind stays the null character.
    FPanel->SBEnde->click();
    EXPECT_EQ(FPanel->PickedKind, QChar());
  }
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join("|").toStdString();
}

TEST_F(PSASearchTest, PicksByRowClicks) {
  TPSASearch& p = Panel();
  // A device row in the lower small grid, double clicked.
  ClickRow(p.dxDBGrid3, 1, true);
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(p.PickedKind, QLatin1Char('A'));
  EXPECT_EQ(p.PickedProject, 1);
  EXPECT_EQ(p.PickedSite, "001");
  EXPECT_EQ(p.PickedDevice, "002");
  // Reads the same device through the record-access control to learn its position in the file.
  // Devices() returns the same open control on each call, so buffer, index and position belong
  // together.
  Devices().ClearBuffer();
  Devices().SetFieldValue("Konto", "1");
  Devices().SetFieldValue("StOrtNr", "001");
  Devices().SetFieldValue("AnlNr", "002");
  Devices().SetIndexNumber(0);
  ASSERT_EQ(Devices().GetEqual(), 0);
  EXPECT_EQ(p.PickedPosition, int32_t(Devices().Position()));

  // A site of the upper grid by Enter; then a group row picks nothing and beeps.
  p.show();
  QApplication::processEvents();
  // Showing the panel again clears the previous pick; otherwise a caller could take the old device
  // for a new choice.
  EXPECT_EQ(p.PickedKind, QChar());
  ClickRow(p.dxDBGrid2, 1);
  EXPECT_EQ(p.labPSAKey->text(), "1.002");
  EXPECT_EQ(p.labPSA->text(), "-> Gewählter Standort:");
  QTest::keyClick(p.dxDBGrid2->View(), Qt::Key_Return);
  EXPECT_EQ(p.PickedKind, QLatin1Char('S'));
  EXPECT_EQ(p.PickedSite, "002");
  EXPECT_TRUE(p.PickedDevice.isEmpty());
  p.show();
  QApplication::processEvents();
  p.SpeedButton1->click();
  EXPECT_TRUE(p.dxDBGrid1->GroupPanel()->isVisible());
  // Column 2 of the default layout is BetreiberNr. Grouping puts group rows at the top level of
  // the model, so the clicks below address row 0 there and not through ClickRow, which goes by
  // record keys.
  p.dxDBGrid1->GroupBy(2);
  QApplication::processEvents();
  const QModelIndex group = p.dxDBGrid1->View()->model()->index(0, 0);
  QTest::mouseClick(p.dxDBGrid1->View()->viewport(), Qt::LeftButton, {}, p.dxDBGrid1->View()->visualRect(group).center());
  QTest::mouseDClick(p.dxDBGrid1->View()->viewport(), Qt::LeftButton, {}, p.dxDBGrid1->View()->visualRect(group).center());
  QApplication::processEvents();
  EXPECT_TRUE(p.isVisible());
  // One beep for the click and double click together: focusing a group row is silent, trying to
  // pick it is not.
  EXPECT_EQ(FBeeps, 1);
  EXPECT_FALSE(p.SBOK->isEnabled());
  p.SpeedButton1->click();
  EXPECT_FALSE(p.dxDBGrid1->GroupPanel()->isVisible());
  // Hiding the group panel also ends the grouping, so the rows become ordinary records again.
  EXPECT_EQ(p.dxDBGrid1->GroupColumn(), -1);
}

TEST_F(PSASearchTest, ProjectsWindowLoadsThePickAndADirectKey) {
  TWartProjekte& w = Window();
  ASSERT_TRUE(w.PSASearch);
  QTest::mouseClick(Button("&Suchen"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(w.PSASearch->isVisible());
  ClickRow(w.PSASearch->dxDBGrid3, 0, true);  // device 1.001.001
  EXPECT_FALSE(w.PSASearch->isVisible());
  // Here 13 is the state with a project loaded; the cases below expect 11 when nothing was opened.
  EXPECT_EQ(w.State(), 13);
  EXPECT_EQ(w.panDaten->text(), "Wartungsprojekt: 1.001.001.001");
  EXPECT_TRUE(w.findChild<QToolButton*>("aBtnArtikel")->isEnabled());

  // Direct keys by F5.
  struct TCase {
    // A short key is completed with the first entries below it: "1.001" ends at device 001 and
    // contract 001. An unknown contract such as 999 also falls back to the first. Site 1.002 has a
    // device but no contract, so its caption stops after three parts and the contract field is
    // empty. A key that is no number opens nothing.
    QString Key;
    bool Opened;
    QString Caption, Contract;
  } cases[] = {{"1.001", true, "Wartungsprojekt: 1.001.001.001", "WARTUNG"},
               {"1.001.001.999", true, "Wartungsprojekt: 1.001.001.001", "WARTUNG"},
               {"1.002", true, "Wartungsprojekt: 1.002.001", ""},
               {"abc", false, "", ""}};
  for (const TCase& c : cases) {
    // Closes the project left open by the step before. Without this the last case would still find
    // state 13 and not 11.
    w.T_Button_NSpeichernClick();
    QString asked;
    // Stands in for the input dialog: it records title and prompt, then returns the key as if the
    // user had confirmed it.
    w.InputBox = [&](const QString& title, const QString& prompt, bool& ok) {
      asked = title + "|" + prompt;
      ok = true;
      return c.Key;
    };
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.T_Button_Bearbeiten->setFocus();  // where the discarding leaves the focus
    // Sent to the widget that has the focus, as the keyboard would do. There is one only while the
    // window is active, hence the wait before it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QApplication::processEvents();
    EXPECT_EQ(asked, "Direktsuche|Wartungsschlüssel: Projekt.Standort.Anlage");
    EXPECT_EQ(w.State(), c.Opened ? 13 : 11) << c.Key.toStdString();
    if (c.Opened) {
      EXPECT_EQ(w.panDaten->text(), c.Caption) << c.Key.toStdString();
      EXPECT_EQ(w.vEdit1->text(), c.Contract);
    }
  }
}

TEST_F(PSASearchTest, CallerModeClosesAndCallsBackOnce) {
  TWartProjekte& w = Window();
  int calls = 0;
  // Held by a pointer of its own so that the test can destroy the caller while the projects window
  // is still open.
  auto caller = std::make_unique<QWidget>();
  w.CallerKey = "1.001.001.002";
  ASSERT_TRUE(w.OpenByKey(w.CallerKey, [&](QWidget*) { ++calls; }, caller.get()));
  EXPECT_EQ(w.State(), 13);
  EXPECT_EQ(w.vEdit1->text(), "WARTUNG");  // the first contract, not the key's
  // With a caller waiting, the buttons for a new project, searching, leaving and deleting are
  // locked, so the window stays on the project it was opened for.
  for (QToolButton* b : {w.T_Button_Neuanlegen, w.T_Button_Suchen, w.T_Button_Beenden, w.T_Button_Loeschen})
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  bool asked = false;
  w.InputBox = [&](const QString&, const QString&, bool& ok) {
    asked = true;
    ok = false;
    return QString();
  };
  // F5 from an edit field must not bring up the direct key either, since it would lead away from
  // the caller's project.
  w.sEdit1->setFocus();
  QTest::keyClick(w.sEdit1, Qt::Key_F5);
  EXPECT_FALSE(asked);

  // Pending changes and the close box: Cancel stays, No closes.
  QTest::keyClicks(w.sEdit1, "X");
  FAnswer = mrCancel;
  w.close();
  QApplication::processEvents();
  // After Cancel the window must still exist and the caller must not have been told. This has to
  // be an assertion, because w is used again below.
  ASSERT_TRUE(FWindow);
  EXPECT_EQ(calls, 0);
  FAnswer = mrNo;
  w.close();
  QApplication::processEvents();
  // The window destroys itself on closing, which the guarded pointer shows. The reference w is
  // dead from here, so the next part opens a new window.
  EXPECT_FALSE(FWindow);
  EXPECT_EQ(calls, 1);

  // "&Speichern" saves and closes; a caller gone meanwhile is not called.
  TWartProjekte& again = Window();
  again.CallerKey = "1.001";
  ASSERT_TRUE(again.OpenByKey(again.CallerKey, [&](QWidget*) { ++calls; }, caller.get()));
  QTest::mouseClick(Button("&Speichern"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(FWindow);
  // The counter runs on through the whole test: one call from closing with No, one from saving.
  EXPECT_EQ(calls, 2);
  TWartProjekte& third = Window();
  third.CallerKey = "1.001";
  ASSERT_TRUE(third.OpenByKey(third.CallerKey, [&](QWidget*) { ++calls; }, caller.get()));
  // The caller ends before the window does. Closing must notice this and leave out the callback,
  // so the count stays at 2.
  caller.reset();
  third.close();
  QApplication::processEvents();
  EXPECT_EQ(calls, 2);
}
