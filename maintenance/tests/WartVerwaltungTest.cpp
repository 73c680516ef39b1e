// The contract overview as a user works it: opened by its kind, loaded once on screen, the bands
// over their columns, the options panel and its five switches, views saved and opened, the
// status line counting groups, the exports, and a project held elsewhere.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "ContractOverviewLogic.h"
#include "DeviceRoot.h"
#include "LockHolderProcess.h"
#include "PageStore.h"
#include "MaintenanceWindows.h"
#include "WartVerwaltung.h"
#include "WindowOpener.h"
#include "ZRGrid.h"

// Fills the files with one project, site and device and two contracts, then works the overview
// window through its tool bar, menu and grid. The window gets the test's own data module, which
// also replaces the global one until TearDown. File choices go through a replaced dialog that logs
// its title and proposed name in Dialogs and returns Answer, so a test sets Answer before the
// command. Results are read as displayed text from the grid, from the written files, or from the
// pages handed to the print hook.
class WartVerwaltungTest : public TDeviceRoot {
 protected:
  void SetUp() override {
    TDeviceRoot::SetUp();
    FOldModule = btrv::DM_Btrieve;
    btrv::DM_Btrieve = &FModule;
    ASSERT_EQ(Insert(Projects(), {{"Konto", "1"}, {"RechKonto", "10002"}, {"RechName2", "Wohnbau Schäfer GmbH"}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Bez1", "Haus A"}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Bez1", "Gaskessel"}}), 0);
    // The two contracts differ in number and status. Status 4 has no name in the list, which makes
    // contract 002 the "(unbekannt)" row the tests look for.
    for (const auto& [nr, status] : {std::pair<const char*, const char*>{"001", "1"}, {"002", "4"}})
      ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"},
                                     {"StOrtNr", "001"},
                                     {"AnlNr", "001"},
                                     {"VertragNr", nr},
                                     {"Status", status},
                                     {"Intervall", "6"},
                                     {"IntervallArt", "1"},
                                     {"Preis", "1234,5"}}),
                0);
    // Releases the accessors used for filling, so the test holds none of them while the window
    // loads.
    FAccess.clear();
  }
  void TearDown() override {
    // The window was given FModule, so it goes before the old module is put back. If no window was
    // opened the pointer is null and nothing happens.
    delete FWindow;
    btrv::DM_Btrieve = FOldModule;
    TDeviceRoot::TearDown();
  }
  TWartVerwaltung* Open() {
    FWindow = new TWartVerwaltung(nullptr, &FModule);
    FWindow->FileDialog = [this](bool, const QString& title, const QString&, const QString& name, const QString&) {
      Dialogs << title + QLatin1Char('|') + name;
      return Answer;
    };
    FWindow->resize(1100, 700);
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    // Loading goes on after the window is shown and is finished when the status line no longer
    // reads "Init...". The wait ends after 100 rounds of 20 ms, about two seconds.
    for (int i = 0; i < 100 && FWindow->StatusLine->text() == QLatin1String("Init..."); ++i) QTest::qWait(20);
    return FWindow;
  }
  // Goes through the action's own button, so a hidden command fails here. A failed ASSERT leaves
  // only this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Click(QAction* a) {
    QWidget* b = FWindow->ToolBar->widgetForAction(a);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible()) << a->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Finds the column by field name and the row in the view's model, so it returns the formatted
  // text on screen, not the stored value.
  QString Shown(int row, const char* field) {
    const int c = FWindow->Grid->ColumnOf(QString::fromLatin1(field));
    return FWindow->Grid->View()->model()->index(row, c).data().toString();
  }
  // The order is fixed: filter, bands, columns, group field, automatic width. "0", "0", "1", "1",
  // "1" therefore means that filter and bands are off.
  QStringList Boxes() {
    QStringList out;
    for (QCheckBox* b : {FWindow->CB_Filter, FWindow->CB_ShowBands, FWindow->CB_ShowColumns, FWindow->CB_ShowGroupField,
                         FWindow->CB_GridAutoWidth})
      out << (b->isChecked() ? "1" : "0");
    return out;
  }

  QPointer<TWartVerwaltung> FWindow;
  btrv::TDM_Btrieve* FOldModule = nullptr;
  QStringList Dialogs;
  QString Answer;
};

TEST_F(WartVerwaltungTest, OpensByKindAndListsEveryContractUnderItsBands) {
  QMdiArea area;
  TWindowOpener opener(&area);
  RegisterMaintenanceWindows(&opener);
  ASSERT_TRUE(opener.IsAvailable(12));
  QWidget* w = opener.OpenChildWindow(12, QStringLiteral("Vertragsübersicht"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->objectName(), QStringLiteral("WartVerwaltung"));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Verwaltung für Wartungsverträge"));
  // Choosing the same kind again must not add a second subwindow.
  opener.OpenChildWindow(12, QStringLiteral("Vertragsübersicht"));
  EXPECT_EQ(area.subWindowList().size(), 1);
  area.close();

  TWartVerwaltung* v = Open();
  QStringList commands;
  // Separators have no text and are left out, as are hidden actions; the rest must appear in this
  // order.
  for (QAction* a : v->ToolBar->actions())
    if (a->isVisible() && !a->text().isEmpty()) commands << a->text();
  EXPECT_EQ(commands, (QStringList{"Aktualisieren", "Einstellungen", "Spalteneditor", "Öffnen", "Speichern", "Ausgabe", "Be&enden"}));
  EXPECT_EQ(v->A_Beenden->toolTip(), QStringLiteral("Projektverwaltung beenden!"));
  EXPECT_EQ(v->TitleLabel->text(), QStringLiteral("Übersicht Wartungsverträge"));
  EXPECT_EQ(v->ViewName->text(), QStringLiteral("standard.vwv"));
  ASSERT_EQ(v->Grid->RowCount(), 2);
  EXPECT_EQ(Shown(0, "Wartungsschluessel"), QStringLiteral("1.001.001.001"));
  EXPECT_EQ(Shown(0, "Ver_Status"), QStringLiteral("Status: 1 - Festbetr. + Aufwand"));
  EXPECT_EQ(Shown(1, "Ver_Status"), QStringLiteral("Status: 4 - (unbekannt)"));
  EXPECT_EQ(Shown(1, "Ver_IntervallArt"), QStringLiteral("Intervallart: Wochen"));
  EXPECT_EQ(Shown(1, "Ver_Intervall"), QStringLiteral("Intervall Zeit: 6"));
  // Stored as "1234,5" and shown with a thousands point and two decimals.
  EXPECT_EQ(Shown(0, "Ver_Preis"), QStringLiteral("1.234,50"));
  EXPECT_EQ(Shown(0, "RechName2"), QStringLiteral("Wohnbau Schäfer GmbH"));
  // The shown bands over their columns; the mask bands and the outside columns hidden.
  QStringList bands;
  for (const auto& [caption, rect] : v->Grid->BandSpans()) bands << caption;
  EXPECT_EQ(bands, (QStringList{"Rechn.-Empfänger RE", "Betreiber BT", "Standort STO", "Anlage ANL", "Vertrag VER"}));
  EXPECT_TRUE(v->Grid->BandHeader()->isVisible());
  for (const char* hidden : {"GerMsk01", "MessMsk70", "Konto", "VFormular", "Sto_TelAnsprechpartner"})
    EXPECT_TRUE(v->Grid->View()->isColumnHidden(v->Grid->ColumnOf(QString::fromLatin1(hidden)))) << hidden;
  EXPECT_TRUE(v->StatusLine->text().startsWith(QStringLiteral("Stand: "))) << v->StatusLine->text().toStdString();
  // Rows shown over rows loaded.
  EXPECT_TRUE(v->StatusLine->text().endsWith(QStringLiteral(" / Ansicht: 2/2"))) << v->StatusLine->text().toStdString();
  // Grouped by the recipient: the one group counts as the shown row.
  v->Grid->GroupBy(v->Grid->ColumnOf(QStringLiteral("RechKonto")));
  // Grouping from code is followed by an explicit update. Both contracts have recipient 10002, so
  // they form one group and the line reads 1/2.
  v->UpdateStatusLine();
  EXPECT_TRUE(v->StatusLine->text().endsWith(QStringLiteral(" / Ansicht: 1/2"))) << v->StatusLine->text().toStdString();
  // The filter row narrows the list and the status line follows.
  v->Grid->GroupBy(-1);
  // -1 above has removed the grouping, so rows count again. Only contract 002 contains the text,
  // and here the status line follows without a call.
  v->Grid->SetFilterText(QStringLiteral("unbekannt"));
  EXPECT_TRUE(v->StatusLine->text().endsWith(QStringLiteral(" / Ansicht: 1/2"))) << v->StatusLine->text().toStdString();
}

TEST_F(WartVerwaltungTest, TheOptionsPanelAndViewsKeepTheFiveSwitches) {
  TWartVerwaltung* v = Open();
  // A missing view file: all five on.
  EXPECT_EQ(Boxes(), QStringList(5, "1"));
  EXPECT_FALSE(v->OptionsPanel->isVisible());
  ASSERT_NO_FATAL_FAILURE(Click(v->A_Einstellungen));
  EXPECT_TRUE(v->OptionsPanel->isVisible());
  EXPECT_EQ(v->OptionsPanel->title(), QStringLiteral("Ansichtseinstellungen für Wartungsverträge"));
  // Panel and grid take turns: while the options are open the list is hidden.
  EXPECT_FALSE(v->Grid->isVisible());
  // Clicks near the left edge, on the box itself, because the widget can be wider than its box and
  // caption.
  QTest::mouseClick(v->CB_ShowBands, Qt::LeftButton, {}, QPoint(6, v->CB_ShowBands->height() / 2));
  QTest::mouseClick(v->CB_Filter, Qt::LeftButton, {}, QPoint(6, v->CB_Filter->height() / 2));
  // The same command closes the panel, and the grid then shows the two switches turned off.
  ASSERT_NO_FATAL_FAILURE(Click(v->A_Einstellungen));
  EXPECT_FALSE(v->OptionsPanel->isVisible());
  EXPECT_TRUE(v->Grid->isVisible());
  EXPECT_FALSE(v->Grid->BandHeader()->isVisible());
  EXPECT_FALSE(v->Grid->FilterShown());

  const QString file = FDir.path() + QStringLiteral("/eigene.vwv");
  Answer = file;
  // Saving writes the current switches, with bands and filter off, and makes the chosen file the
  // current view.
  ASSERT_NO_FATAL_FAILURE(Click(v->A_Speichern));
  EXPECT_EQ(Dialogs.last(), QStringLiteral("Vorlagendatei speichern|standard.vwv"));
  EXPECT_EQ(v->ViewName->text(), QStringLiteral("eigene.vwv"));
  EXPECT_EQ(v->ViewFile(), file);

  // Back to the standard view (missing: all on), with the options panel open; the file's
  // switches then show in the panel and stay when it closes.
  v->LoadView(FDir.path() + QStringLiteral("/fehlt.vwv"));
  EXPECT_EQ(Boxes(), QStringList(5, "1"));
  EXPECT_TRUE(v->Grid->BandHeader()->isVisible());
  ASSERT_NO_FATAL_FAILURE(Click(v->A_Einstellungen));
  // Answer still names the file saved above, so opening brings back its two switched-off settings
  // while the panel stays open.
  ASSERT_NO_FATAL_FAILURE(Click(v->A_Oeffnen));
  EXPECT_EQ(Dialogs.last(), QStringLiteral("Vorlagendatei öffnen|"));
  EXPECT_TRUE(v->OptionsPanel->isVisible());
  EXPECT_EQ(Boxes(), (QStringList{"0", "0", "1", "1", "1"}));
  ASSERT_NO_FATAL_FAILURE(Click(v->A_Einstellungen));
  EXPECT_FALSE(v->Grid->BandHeader()->isVisible());
  EXPECT_FALSE(v->Grid->FilterShown());
}

TEST_F(WartVerwaltungTest, TheTextExportQuotesEveryValue) {
  TWartVerwaltung* v = Open();
  // Given without an ending; each export adds its own, so one name serves for all three files.
  const QString file = FDir.path() + QStringLiteral("/liste");
  Answer = file;
  v->Export(QStringLiteral("text"));
  EXPECT_EQ(Dialogs.last(), QStringLiteral("Als Textdatei speichern|Vertragsliste.txt"));
  QFile f(file + QStringLiteral(".txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
  // One header line and two contracts make at least three lines.
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\"RE Konto\",\"RE Name 1\",\"RE Name 2\","))) << lines[0].toStdString();
  // The first recipient name was never filled in, yet it keeps its place as an empty pair of
  // quotes, so the columns stay aligned.
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"10002\",\"\",\"Wohnbau Schäfer GmbH\","))) << lines[1].toStdString();
  v->Export(QStringLiteral("xlsx"));
  EXPECT_EQ(Dialogs.last(), QStringLiteral("Als Exceltabelle speichern|Vertragsliste.xlsx"));
  EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".xlsx")));
  v->Export(QStringLiteral("xml"));
  QFile x(file + QStringLiteral(".xml"));
  ASSERT_TRUE(x.open(QIODevice::ReadOnly));
  // One element for each contract.
  EXPECT_EQ(QString::fromUtf8(x.readAll()).count(QStringLiteral("<Zeile>")), 2);
}

TEST_F(WartVerwaltungTest, AProjectHeldElsewhereShowsNothingUntilRefreshed) {
  TVAccess& p = Projects();
  p.ClearBuffer();
  p.SetIndexNumber(0);
  p.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  ASSERT_EQ(p.GetEqual(), 0);
  // The position is read while the project is the current record; then the accessors are released,
  // so only the other process holds the record.
  const int32_t position = p.Position();
  FAccess.clear();
  auto other = std::make_unique<TLockHolderProcess>();
  ASSERT_TRUE(other->Start(
      TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_PROJ"), FData + QStringLiteral("KZ_WPJ_1.DAT"), position)));
  // Emptied so that the first two entries below come from loading the window.
  FMessages.clear();
  TWartVerwaltung* v = Open();
  // A single held project stops the whole load: no partial list appears, and the message about the
  // project is followed by the one about the abort.
  EXPECT_EQ(v->Grid->RowCount(), 0);
  ASSERT_EQ(FMessages.size(), 2) << FMessages.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Wartungsprojekt im Zugriff.")));
  EXPECT_EQ(FMessages[1], TContractOverviewLogic::AbortedText());
  // Destroying the holder gives the record free, so refreshing now lists both contracts.
  other.reset();
  ASSERT_NO_FATAL_FAILURE(Click(v->A_Aktualisieren));
  EXPECT_EQ(v->Grid->RowCount(), 2);
}

TEST_F(WartVerwaltungTest, ThePrintedListHasTitleHeaderAndPageCount) {
  // Enough contracts for a second landscape page.
  for (int i = 3; i <= 60; ++i)
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"},
                                   {"VertragNr", QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'))}, {"Status", "2"}}),
              0);
  FAccess.clear();
  TWartVerwaltung* v = Open();
  ASSERT_EQ(v->Grid->RowCount(), 60);
  QVector<QStringList> pages;
  // Takes the finished pages in place of a printer and copies their texts, since they are checked
  // after the call.
  v->OnPrintPages = [&pages](const report::TPageStore& store) {
    for (int p = 0; p < store.PageCount(); ++p) {
      pages << store.Texts(p);
      // A4 landscape in tenths of a millimetre: 297.0 by 210.0.
      EXPECT_DOUBLE_EQ(store.Page(p).Width, 2970);
      EXPECT_DOUBLE_EQ(store.Page(p).Length, 2100);
    }
  };
  v->OutputMenu->actions().at(0)->trigger();
  EXPECT_EQ(v->OutputMenu->actions().at(0)->text(), QStringLiteral("Drucken"));
  ASSERT_EQ(pages.size(), 2);
  // The large title stands on the first page only, while the list name, the bands and the column
  // headers are repeated on both.
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Wartungsvertrags-Übersicht")));
  EXPECT_FALSE(pages[1].contains(QStringLiteral("Wartungsvertrags-Übersicht")));
  for (int p = 0; p < 2; ++p) {
    EXPECT_TRUE(pages[p].contains(QStringLiteral("Vertragsübersicht")));
    EXPECT_TRUE(pages[p].contains(QStringLiteral("Vertrag VER")));
    EXPECT_TRUE(pages[p].contains(QStringLiteral("RE Konto")));
    // Every page names the total, so the page count must be known before the first page is
    // complete. Only the start of the text is compared, as more follows the line break.
    const QString head = QStringLiteral("Seite %1 von 2\n").arg(p + 1);
    EXPECT_TRUE(std::any_of(pages[p].begin(), pages[p].end(), [&](const QString& t) { return t.startsWith(head); }))
        << pages[p].join(QLatin1Char('|')).left(400).toStdString();
  }
  // The first contract is on page one and the last, 060, on page two, so the list continues across
  // the break to its end.
  EXPECT_TRUE(pages[0].contains(QStringLiteral("1.001.001.001")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("1.001.001.060")));
}
