// The window "Rechnungsjournal" as a user sees it: the commands of each mode, the client choice
// through the fake accounting driver, the delete selection with its deletions, the context menu's
// resets and corrections, the old-layout warning and the list's preview.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "../tests/JournalRoot.h"
#include "FakeOfckControl.h"
#include "InstallationSettings.h"
#include "JournalLayout.h"
#include "JournalRun.h"
#include "QuickRep.h"
#include "RECJournal.h"
#include "RecJourList1.h"
#include "TRegistry.h"
#include "WindowOpener.h"
#include "ZR_OFCK.h"

namespace {

// Packs the date so that later dates give larger numbers: 10 February 2026 is 2026 * 65536 + 2 *
// 256 + 10 = 132776458.
constexpr int32_t JournalDate(int y, int m, int d) { return y * 65536 + m * 256 + d; }

// One entry for the window tests, written as a positional list: after the date come cost centre,
// FMerk and OPUebernahme, each 0 when left out. The amounts are the same for every entry and are
// set in Seed.
struct TJournalSeed {
  const char* konto;
  const char* nummer;
  int32_t date;
  int kostenstelle = 0;
  int fmerk = 0;
  int op = 0;
};

// Drives the real window with mouse and keys and checks results twice: in the table's model, which
// is what the user sees, and in the file, through separate controls.
class RECJournalWindow : public TJournalRoot {
 protected:
  void SetUp() override {
    TJournalRoot::SetUp();
    TRegistry::SetStoreFolders(BTRVI::UserDataDir, BTRVI::RootPath);
    // Answers message boxes without showing them and collects their texts in Shown, in order. A
    // box offering Yes gets the answer in the member Yes, any other gets OK, so a test can read
    // questions and reports as one sequence.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      if (m.Buttons & mbYes) return Yes ? int(mrYes) : int(mrNo);
      return int(mrOk);
    });
  }
  void TearDown() override {
    // The window goes first, while the root and its files are still there.
    Window.reset();
    TJournalRoot::TearDown();
  }
  void Seed(std::initializer_list<TJournalSeed> seeds) {
    // The control is local and released on return. It must not stay open, because the window's
    // deletion of the whole journal needs the file exclusively. FileNumbers and Entry open their
    // own for the same reason.
    auto j = Open(37);
    for (const TJournalSeed& s : seeds) {
      j->ClearBuffer();
      const QString n = QString::fromLatin1(s.nummer);
      Put(*j, "DebKonto", QString::fromLatin1(s.konto));
      Put(*j, "DebName", QStringLiteral("Kunde ") + QString::fromLatin1(s.konto));
      Put(*j, "Drucknummer", n);
      Put(*j, "NrKey", n);
      Put(*j, "DruckNr", n.left(8));
      Put(*j, "DruckDatum", QString::number(s.date));
      Put(*j, "DatumKey", QString::number(s.date));
      Put(*j, "Kostenstelle", QString::number(s.kostenstelle));
      Put(*j, "FMerk", QString::number(s.fmerk));
      Put(*j, "OPUebernahme", QString::number(s.op));
      // All entries have a net of 1000, tax of 190 at 19 percent and a gross of 1190, so the
      // amounts fit together when the list is printed.
      Put(*j, "Warenwert", 1000.0);
      Put(*j, "Gesamtpreis", 1190.0);
      Put(*j, "MwStProzent1", 19.0);
      Put(*j, "MwstWert1", 190.0);
      ASSERT_EQ(j->Insert(), 0) << s.nummer;
    }
  }
  // The three entries differ in what the tests filter by: cost centres 10, 20 and none, and FMerk
  // 255, 1 and 0. Customer, number and date all rise together, so every sort order lists them
  // alike.
  void SeedThree() {
    Seed({{"10001", "2100001", JournalDate(2026, 1, 15), 10, 255},
          {"10002", "2100002", JournalDate(2026, 2, 10), 20, 1, 1},
          {"10003", "2100003", JournalDate(2026, 3, 2), 0}});
  }
  void ShowWindow() {
    Window = std::make_unique<TREC_Journal>();
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QApplication::processEvents();
    // The second round handles events that were posted while the first was being processed.
    QApplication::processEvents();
  }
  // The caption must include its ampersand, wherever the shortcut sits. A missing button is
  // recorded here and returned as null, which Click turns into a failure instead of a crash.
  QPushButton* Command(const char* caption) const {
    for (QPushButton* b : Window->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8(caption)) return b;
    ADD_FAILURE() << "no command " << caption;
    return nullptr;
  }
  void Click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    // Qt passes over clicks on a disabled widget without a word, so the state is checked first;
    // otherwise a test would fail later and far from the cause.
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
    // Clicks near the left edge, since a check box or radio button reacts only on its indicator
    // and text, and the middle of a wide one may lie beyond both.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    QApplication::processEvents();
  }
  void ClickRow(int row) {
    QTableView* t = Window->OvcTable1;
    // visualRect is given in viewport coordinates, so the click has to go to the viewport and not
    // to the table itself.
    const QRect r = t->visualRect(t->model()->index(row, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
  }
  void Key(Qt::Key key) { QTest::keyClick(Window->OvcTable1, key); }
  QStringList TableNumbers() const {
    QStringList r;
    auto* m = Window->OvcTable1->model();
    for (int i = 0; i < m->rowCount(); ++i) r << m->index(i, TRECJournalModel::cNummer).data().toString();
    return r;
  }
  QStringList FileNumbers() {
    auto j = Open(37);
    QStringList r;
    j->ClearBuffer();
    j->SetIndexNumber(3);
    for (int s = j->GetFirst(); s == 0; s = j->GetNext()) r << Text(*j, "Drucknummer");
    return r;
  }
  TJournalRecord Entry(const char* number) {
    auto j = Open(37);
    j->ClearBuffer();
    j->SetIndexNumber(3);
    j->SetFieldValue(QStringLiteral("Drucknummer"), QString::fromLatin1(number));
    EXPECT_EQ(j->GetEqual(), 0) << number;
    return ReadJournalRecord(*j);
  }
  // Right click at the row and the menu entry of that caption chosen.
  void ContextMenu(int row, const char* caption) {
    QTableView* t = Window->OvcTable1;
    const QRect r = t->visualRect(t->model()->index(row, 1));
    bool chosen = false;
    QStringList entries;
    // The timer is started before the menu is opened, because a popup menu can run its own event
    // loop and keep control until it closes. The callback then works from inside that loop.
    QTimer::singleShot(50, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions()) {
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->text() == QString::fromUtf8(caption)) {
          menu->setActiveAction(a);
          chosen = true;
        }
      }
      // One of the two keys is always sent, so the menu closes even when the caption is not found;
      // the test then fails on the missing entry instead of hanging.
      QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    QTest::mouseClick(t->viewport(), Qt::RightButton, {}, r.center());
    // QTest sends press and release only, not the context menu event that the platform would add,
    // so that event is sent by hand.
    QContextMenuEvent e(QContextMenuEvent::Mouse, r.center(), t->viewport()->mapToGlobal(r.center()));
    QApplication::sendEvent(t->viewport(), &e);
    EXPECT_TRUE(chosen) << caption;
    // The separator is counted: six entries stand before it at index 0 to 5, and three after it.
    EXPECT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.value(6), "-");
    QApplication::processEvents();
  }
  // The driver path is stored before the window is created, so that the window finds the fake one.
  // Reset removes what an earlier test has configured, hence it comes before Configure.
  void UseFakeDriver(const QString& ini) {
    ASSERT_TRUE(InstallationSettings::WriteAccountingDriverPath(QStringLiteral(FAKE_OFCK_PATH)));
    ASSERT_TRUE(FFake.Ready());
    FFake.Reset();
    FFake.Configure(ini);
  }

  bool Yes = true;
  // Created only by ShowWindow, so a test can seed the journal and set up the driver before the
  // window first reads them.
  std::unique_ptr<TREC_Journal> Window;
  TFakeOfckControl FFake{QStringLiteral(FAKE_OFCK_PATH)};
};

// Follows the accounting switch from off to on and off again, with one driver failure in between.
// The client command depends on the switch, while the list and print commands stay available
// throughout.
TEST_F(RECJournalWindow, NormalModeAndTheClientFromTheDriver) {
  SeedThree();
  UseFakeDriver(QStringLiteral("[Treiber]\nStatus=1\nMandant=1\n[Mandanten]\n1=Demo GmbH\n"));
  ShowWindow();
  EXPECT_EQ(Window->windowTitle(), "Rechnungsjournal");
  EXPECT_GE(Window->width(), 500);
  EXPECT_GE(Window->height(), 450);
  EXPECT_FALSE(Window->OvcTable1->isVisible());
  for (const char* c : {"&Löschen", "Löschaus&wahl", "&Anzeigen", "&Drucken", "B&eenden"})
    EXPECT_TRUE(Command(c)->isVisible() && Command(c)->isEnabled()) << c;
  EXPECT_TRUE(Command("&Mandant")->isVisible());
  // Visible but disabled: a client can be chosen only once the accounting switch is on.
  EXPECT_FALSE(Command("&Mandant")->isEnabled());
  EXPECT_EQ(Window->Label7->text(), "(nicht ausgewählt)");
  EXPECT_FALSE(Window->Label9->isVisible());
  // Every command lies inside the window at its minimum size.
  Window->resize(Window->minimumSize());
  QApplication::processEvents();
  for (QPushButton* b : Window->findChildren<QPushButton*>())
    EXPECT_TRUE(Window->rect().contains(QRect(b->mapTo(Window.get(), QPoint(0, 0)), b->size()))) << b->text().toStdString();

  Click(Window->FibuButton);
  EXPECT_TRUE(Window->FibuButton->isChecked());
  EXPECT_EQ(Window->Label6->text(), "1");
  EXPECT_EQ(Window->Label7->text(), "Demo GmbH");
  EXPECT_TRUE(Window->Label9->isVisible());
  EXPECT_EQ(Window->Label9->text(), "98");
  EXPECT_EQ(BTRVI::FibuMandant, 1);
  for (const char* c : {"&Anzeigen", "&Drucken", "&Mandant"}) EXPECT_TRUE(Command(c)->isEnabled()) << c;
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();

  // The driver is reconfigured while the window is open, so the next client choice meets a
  // failure. The window must report it and leave its selection panel usable.
  FFake.Configure(QStringLiteral("[Treiber]\nStatus=-36\n"));
  Click(Command("&Mandant"));
  EXPECT_EQ(Shown, QStringList{"Diese Funktion kann nur genutzt werden\rwenn die Balvoren installiert ist!"});
  EXPECT_TRUE(Window->PanelAuswahl->isEnabled());

  Click(Window->FibuButton);
  EXPECT_FALSE(Window->FibuButton->isChecked());
  EXPECT_FALSE(Command("&Mandant")->isEnabled());
  EXPECT_TRUE(Command("&Anzeigen")->isEnabled());
}

// No fake driver is set up here. Switching accounting on reports that and names no client, but the
// delete selection works without a driver and lists all three entries.
TEST_F(RECJournalWindow, WithoutDriverListAndDeletionStillWork) {
  SeedThree();
  ShowWindow();
  Click(Window->FibuButton);
  EXPECT_EQ(Shown, QStringList{TZR_OFCK::NoDriverText()});
  EXPECT_EQ(Window->Label7->text(), "(nicht ausgewählt)");
  Click(Window->FibuButton);
  Click(Command("Löschaus&wahl"));
  EXPECT_EQ(TableNumbers().size(), 3);
}

// Goes through the delete mode in one run: entering it, the cell texts, leaving with Escape, a
// filtered list, and the deletion of one row with two presses of Del.
TEST_F(RECJournalWindow, DeleteModeListsTheSelectionAndDeletesWithTwoDels) {
  SeedThree();
  ShowWindow();
  Click(Command("Löschaus&wahl"));
  EXPECT_TRUE(Window->OvcTable1->isVisible());
  for (const char* c : {"&Anzeigen", "&Drucken", "Löschaus&wahl", "&Mandant"}) EXPECT_FALSE(Command(c)->isVisible()) << c;
  EXPECT_TRUE(Command("&Löschen")->isVisible());
  EXPECT_EQ(TableNumbers(), (QStringList{"2100001", "2100002", "2100003"}));
  auto* m = Window->OvcTable1->model();
  EXPECT_EQ(m->index(0, TRECJournalModel::cNetto).data().toString(), "1000,00");
  EXPECT_EQ(m->index(0, TRECJournalModel::cBrutto).data().toString(), "1190,00");
  EXPECT_EQ(m->index(0, TRECJournalModel::cDatum).data().toString(), "15.01.2026");
  // The box shows FMerk above 0, so 255 is checked and the third entry's 0 is not.
  EXPECT_EQ(m->index(0, TRECJournalModel::cCheck).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  EXPECT_EQ(m->index(2, TRECJournalModel::cCheck).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Fibu-Nr");
  Key(Qt::Key_Escape);
  EXPECT_FALSE(Window->OvcTable1->isVisible());
  EXPECT_TRUE(Command("Löschaus&wahl")->isVisible());

  // The filter takes several cost centres separated by semicolons; the third entry has none and
  // drops out.
  QTest::keyClicks(Window->edFiltrerKostenstelle, QStringLiteral("10;20"));
  Click(Command("Löschaus&wahl"));
  EXPECT_EQ(TableNumbers(), (QStringList{"2100001", "2100002"}));

  // One Del arms the row; leaving it and coming back needs two again.
  ClickRow(1);
  Key(Qt::Key_Delete);
  // The armed state shows in two places, the hint and the red row, and both are set by the first
  // Del without any question.
  EXPECT_EQ(Window->OvcTable1->property("Hint").toString(), "|ACHTUNG!!! Entf = Journaleintrag löschen!");
  EXPECT_EQ(m->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
  ClickRow(0);
  EXPECT_TRUE(Window->OvcTable1->property("Hint").toString().isEmpty());
  ClickRow(1);
  // Moving away has disarmed the row, so this press only arms it again. Had the earlier press
  // still counted, a question would appear here and the row would be gone.
  Key(Qt::Key_Delete);
  EXPECT_EQ(TableNumbers().size(), 2);
  EXPECT_TRUE(Shown.isEmpty());
  Key(Qt::Key_Delete);
  EXPECT_EQ(Shown, QStringList{"Journaleintrag löschen!?"});
  EXPECT_EQ(TableNumbers(), QStringList{"2100001"});
  // 2100003 was not listed because of the filter and is still in the file.
  EXPECT_EQ(FileNumbers(), (QStringList{"2100001", "2100003"}));
  Click(Command("B&eenden"));
  // In delete mode the close command leads back to the normal mode and doesn't close the window.
  EXPECT_FALSE(Window->DeleteMode());
  EXPECT_TRUE(Window->isVisible());
}

// The same command takes two ways. With the cost centre filter it deletes only what that filter
// lists, after two questions; with nothing given it deletes the whole journal, again after two
// questions but with different texts.
TEST_F(RECJournalWindow, FilterOnlyDeletesTheListedRowsAndNoRangeTheWholeJournal) {
  SeedThree();
  BTRVI::MultiUser = false;
  ShowWindow();
  QTest::keyClicks(Window->edFiltrerKostenstelle, QStringLiteral("20"));
  Click(Command("&Löschen"));
  ASSERT_EQ(Shown.size(), 3) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Shown[0].endsWith(QStringLiteral("Angezeigte Rechnungen löschen!?")));
  EXPECT_TRUE(Shown[1].startsWith(QStringLiteral("ACHTUNG\rIn dieser Löschung")));
  EXPECT_EQ(Shown[2], "Rechnungsjournal selektiert gelöscht!");
  // Only 2100002 has cost centre 20.
  EXPECT_EQ(FileNumbers(), (QStringList{"2100001", "2100003"}));
  EXPECT_FALSE(Window->DeleteMode());

  Shown.clear();
  // With the filter cleared and no range given there is no selection left, so the next click means
  // the whole journal.
  Window->edFiltrerKostenstelle->clear();
  BTRVI::MultiUser = true;
  Click(Command("&Löschen"));
  EXPECT_EQ(Shown, (QStringList{"Kein anderer Arbeitsplatz darf das Programm nutzen!\r\rRechnungsjournal löschen!?",
                                "ACHTUNG\rRechnungsjournal gesamt löschen?", "Rechnungsjournal gelöscht!"}));
  EXPECT_TRUE(FileNumbers().isEmpty());
}

// Resets and corrections are chosen from the menu and then checked in the file. The two entries
// carry FMerk 255 and 1, which separates a reset of the "set" value from one of any value.
TEST_F(RECJournalWindow, ContextMenuResetsFlagsAndCorrectsTheCostCentre) {
  Seed({{"10001", "2100001", JournalDate(2026, 1, 15), 10, 255, 1},
        {"10002", "2100002", JournalDate(2026, 2, 10), 20, 1, 1}});
  ShowWindow();
  Click(Command("Löschaus&wahl"));
  ContextMenu(0, "Alle Kennzeichen \"Fibuübergabe verbucht\" zurücksetzen");
  EXPECT_EQ(Shown, QStringList{"Alle Kennzeichen \"Fibu verbucht\" zurücksetzen?"});
  EXPECT_EQ(Entry("2100001").FMerk, 0);
  EXPECT_EQ(Entry("2100002").FMerk, 1);
  auto* m = Window->OvcTable1->model();
  EXPECT_EQ(m->index(0, TRECJournalModel::cCheck).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  // FMerk 1 is not the value the reset looks for, so this entry keeps its mark.
  EXPECT_EQ(m->index(1, TRECJournalModel::cCheck).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

  ContextMenu(1, "Aktuelles Kennzeichen \"OP-Übergabe erfolgt\" zurücksetzen");
  // Only the clicked row's flag is cleared; the other entry still has its 1.
  EXPECT_EQ(Entry("2100002").OPUebernahme, 0);
  EXPECT_EQ(Entry("2100001").OPUebernahme, 1);

  Shown.clear();
  QString caption, prompt, shownValue;
  // Stands in for the input dialog: it notes what the window passes in, puts the typed text into
  // the same variable and returns true for OK.
  Window->InputQuery = [&](const QString& c, const QString& p, QString& v) {
    caption = c;
    prompt = p;
    shownValue = v;
    v = QStringLiteral("123456789");
    return true;
  };
  ContextMenu(0, "Kostenstelle bearbeiten");
  EXPECT_EQ(caption, "Kostenstelle bearbeiten");
  EXPECT_EQ(prompt, "Geben Sie den neuen Wert ein.");
  EXPECT_EQ(shownValue, "10");
  // Nine digits were typed and eight are stored, and the message below names the stored value, not
  // the typed one.
  EXPECT_EQ(Entry("2100001").Kostenstelle, 12345678);
  EXPECT_EQ(Shown, QStringList{"Änderung wurde gespeichert.\r\nNeuer Wert: 12345678"});
}

TEST_F(RECJournalWindow, OldLayoutWarnsOnceAndTurnsTheBookingsOff) {
  // An old text date read as a packed one: a year far beyond any current entry's.
  Seed({{"10001", "2100001", 0x2E33302E}});
  ShowWindow();
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Im Journal wurde ein falsches (altes) Datumformat gefunden!")));
  for (QCheckBox* c : {Window->UmsatzButton, Window->FibuButton, Window->CBinDatei}) {
    EXPECT_FALSE(c->isChecked()) << c->text().toStdString();
    EXPECT_FALSE(c->isEnabled()) << c->text().toStdString();
  }
  // Showing the window a second time must not repeat the warning, so the count stays at one.
  Window->hide();
  Window->show();
  QApplication::processEvents();
  EXPECT_EQ(Shown.size(), 1);
}

// Checks that a sort button changes the key of the window's own control, then reads the preview's
// text to see which entries the list contains.
TEST_F(RECJournalWindow, SortAndPreviewOfTheList) {
  SeedThree();
  ShowWindow();
  Click(Window->SortDatum);
  EXPECT_EQ(Window->Journal()->IndexNumber(), 2);
  QStringList page;
  // Takes the first page's texts from the report instead of opening a preview. The page variable
  // is overwritten by each run, so the checks below see the latest one.
  Window->List()->Rechnungsjournal()->OnPreview = [&page](report::TQRPrinter* printer) {
    if (printer->PageCount() > 0) page = printer->Pages().Texts(0);
  };
  Window->UmsatzButton->setChecked(false);
  Click(Command("&Anzeigen"));
  EXPECT_TRUE(page.contains(QStringLiteral("Rechnungsjournal"))) << page.join(QLatin1Char('|')).toStdString();
  // 2100002 is listed although its FMerk is 1; only the entry with 255 is left out as transferred.
  for (const char* n : {"2100002", "2100003"}) EXPECT_TRUE(page.contains(QString::fromLatin1(n))) << n;
  EXPECT_FALSE(page.contains(QStringLiteral("2100001")));  // transferred, and "Verbuchte ausgeben" is off
  Click(Window->AllesAnzeigen);
  Click(Command("&Anzeigen"));
  EXPECT_TRUE(page.contains(QStringLiteral("2100001")));

  // "Ausgabe in Datei": the booking file through the list's file hook.
  const QString book = DataDir() + QStringLiteral("BUBE.TXT");
  // Returns a fixed path in place of the file dialog. The hook is static and would outlive this
  // test, so it is cleared after use.
  TJournalRun::SetSaveDialogHook([book](QWidget*, const QString&) { return book; });
  Click(Window->CBinDatei);
  Click(Command("&Anzeigen"));
  TJournalRun::SetSaveDialogHook({});
  EXPECT_TRUE(QFile::exists(book));
}

// The side bar's "Journal" on the demo root: kind 20 is available and opens the window, whose
// delete selection lists the demo's entries.
TEST(RECJournalDemo, KindTwentyOpensTheWindowWithTheDemoEntries) {
  // Uses a root of its own, built by the data program in a temporary folder, instead of the
  // fixture's. Global paths and hooks therefore have to be set here and put back at the end.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess p;
  p.start(QStringLiteral(MKDATAROOT_PROGRAM), {dir.path()});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = dir.path() + QLatin1Char('/');
  BTRVI::DataDir = dir.path() + QStringLiteral("/DATA/BASE/");
  BTRVI::UserDataDir = BTRVI::RootPath;
  TRegistry::SetStoreFolders(BTRVI::UserDataDir, BTRVI::RootPath);
  QStringList shown;
  Messages::SetHook([&shown](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrOk);
  });
  {
    TForm_Controll fc;
    FormControll = &fc;
    QMdiArea area;
    TWindowOpener opener(&area);
    EXPECT_FALSE(opener.IsAvailable(20));
    // Before the registration the opener must report kind 20 as unavailable, so the check above
    // shows that this call is what makes the window available.
    RegisterJournalWindows(&opener);
    EXPECT_TRUE(opener.IsAvailable(20));
    area.resize(900, 700);
    area.show();
    auto* w = qobject_cast<TREC_Journal*>(opener.OpenChildWindow(20, QStringLiteral("Rechnungsjournal")));
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(w->objectName(), "REC_Journal");
    EXPECT_TRUE(w->isVisible());
    // Sorting by number makes the number range follow the key, and the rows come in that order.
    w->SortNummer->setChecked(true);
    QTest::keyClicks(w->vonRecNr, QStringLiteral("2100031"));
    QTest::keyClicks(w->bisRecNr, QStringLiteral("2100035"));
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Löschaus&wahl")) QTest::mouseClick(b, Qt::LeftButton);
    auto* m = w->OvcTable1->model();
    QStringList numbers;
    for (int i = 0; i < m->rowCount(); ++i) numbers << m->index(i, TRECJournalModel::cNummer).data().toString();
    EXPECT_EQ(numbers, (QStringList{"2100031", "2100032", "2100033", "2100034", "2100035"}));
    ASSERT_EQ(m->rowCount(), 5);
    // A negative amount keeps its sign and the decimal comma in the table.
    EXPECT_EQ(m->index(1, TRECJournalModel::cBrutto).data().toString(), "-119,00");
    EXPECT_EQ(m->index(3, TRECJournalModel::cCheck).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(m->index(4, TRECJournalModel::cBrutto).data().toString(), "297,50");
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    // The windows are closed while the form control still exists, and the global pointer is
    // cleared before that local object goes out of scope.
    area.closeAllSubWindows();
    QApplication::processEvents();
    FormControll = nullptr;
  }
  // The hook refers to the local list of messages, so it must be removed before the test returns.
  Messages::SetHook({});
  BTRVI::ResetToInitialValues();
}

}  // namespace
