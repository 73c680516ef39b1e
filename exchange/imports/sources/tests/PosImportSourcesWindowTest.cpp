// The position import's further sources as a user works them, from the real page editor on the
// demo offer A-1001 with the demo's data-exchange folder: the wholesaler's offer as positions and
// into a position's parts list, the roofing XML and the lot/title list.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTextEdit>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <memory>

#include "BTRVIParams.h"
#include "PosImportWindow.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PosImport.h"
#include "RegisterPosImportSources.h"
#include "UGLImport.h"
#include "ZRInfo.h"
#include "SearchWindows.h"
#include "TSystemInfo.h"
#include "VAccessCompanyStore.h"
#include "ZRBandEdits.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionController.h"

namespace {

// The fixture gives a test its own demo folder and an editor already open on the offer. Message
// boxes, searches and file dialogs are answered through hooks. Modal windows are worked from
// timers, because a modal window runs its own event loop and the code that opened it waits until
// it closes.
class PosImportSourcesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPosImportWindow();  // as the program does at its start
    QString root;
    // A fatal failure inside the helper would only leave the helper. The wrapper makes it end
    // SetUp too, so nothing below works on a half-written demo.
    ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(FDir, &root));
    FC = std::make_unique<TForm_Controll>();
    // The global only borrows the object that FC owns, which is why TearDown sets it to null
    // before it resets FC.
    FormControll = FC.get();
    // The company's directories as the start-up reads them.
    TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(*FC));
    ASSERT_TRUE(para.ReadPaths());
    // The closing slash lets the tests append a bare file name.
    Exchange = root + QStringLiteral("/AUSTAUSCH/");
    // The hook records each text before answering. A message that offers Yes gets the current
    // value of Answer, read when the message comes, so a test may change Answer after SetUp. Other
    // messages get Ok.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return (m.Buttons & mbYes) ? Answer : int(mrOk);
    });
    TSystemInfo::SetBeepHandler([] {});
    // This answer and the document choice below stand in for the two dialogs that the click on
    // TButtonBearbeiten would bring up. They have to be set before that click.
    SetSearchFktHook([](QWidget*, TSearchFktCall& call) {
      call.KommNr = QStringLiteral("1001");
      return true;
    });
    SetDocAuswahlHook([](QWidget*, TDocAuswahlCall& call) {
      call.DocType = dtAngebot;
      call.TeilRecNr = 0;
      call.Cancelled = false;
      return true;
    });
    TPageEditor::RegisterPageViewCommands();
    RegisterPosImportSources();
    Editor = new TPageEditor;
    // Qt deletes the editor when it closes. Editor is a QPointer and then turns null, so the
    // delete in TearDown cannot hit a dead object.
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    Editor->resize(1000, 760);
    Editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
    QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
    // The messages recorded so far are printed on failure, as they may hold the reason why no
    // document opened.
    ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    WaitForPass();
  }
  // The order matters: the editor goes first, while the hooks and FormControll are still there.
  // The hooks come next because some of them capture this fixture, and the controller goes after
  // the global pointer is cleared. GoogleTest runs TearDown after a failed SetUp as well, so
  // Editor may still be null here.
  void TearDown() override {
    delete Editor.data();
    TPosImpForm::SetFileDialogHook({});
    TUGLImport::SetSearchHook({});
    SetPosImportSources({});
    SetSearchFktHook({});
    SetDocAuswahlHook({});
    TSystemInfo::SetBeepHandler({});
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
  }
  // Waits up to 10 seconds (400 times 25 ms) for the last-page button to become enabled, which
  // serves as the sign that the layout is finished. A timeout is not reported here; it shows in
  // the check that follows.
  void WaitForPass() {
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
  }
  // The positions the layout pass has laid out (once it has laid out any).
  int Positions() {
    // This waits only until there are lines at all, 5 seconds at most. After an import, call
    // WaitForPass first, or the count may still come from the layout before it.
    for (int i = 0; i < 200 && Editor->LayoutThread()->NavigationLines().isEmpty(); ++i) QTest::qWait(25);
    int n = 0;
    for (const QString& line : Editor->LayoutThread()->NavigationLines())
      if (line.startsWith(QLatin1Char('P'))) ++n;
    return n;
  }
  // Opens the window with Open and runs Body inside it once it is shown; a window Body leaves
  // open is closed with "&Beenden".
  void InWindow(const std::function<void()>& open, const std::function<void(TPosImpForm*)>& body) {
    // The body has to run from a timer, because open may not return until the window has closed.
    // The flag makes sure that it runs once.
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // qobject_cast gives null both for no modal window and for one of another class, so the poll
      // simply tries again at the next tick.
      auto* w = qobject_cast<TPosImpForm*>(QApplication::activeModalWidget());
      if (ran || !w || !w->isVisible()) return;
      // The flag is set and the timer stopped before the body starts, since clicks in the body can
      // run nested event loops in which this timer would fire again.
      ran = true;
      poll.stop();
      body(w);
      // Without this, a body that leaves the window open would keep open from returning and the
      // test would hang.
      if (w->isVisible()) w->Beenden();
    });
    poll.start(20);
    open();
    // A key's command runs once its event has returned.
    for (int i = 0; i < 150 && !ran; ++i) QTest::qWait(20);
    poll.stop();
    // When the window does not appear within the extra 3 seconds (150 times 20 ms), the test fails
    // here and the body has not run.
    EXPECT_TRUE(ran) << "the window did not open";
  }
  void OpenByButton(const std::function<void(TPosImpForm*)>& body) {
    // A failed ASSERT leaves only this helper and the calling test goes on. That is why the tests
    // preset their results with values such as -1 that a real run would not give.
    ASSERT_TRUE(Editor->butPosImport->isVisible() && Editor->butPosImport->isEnabled());
    InWindow([this] { QTest::mouseClick(Editor->butPosImport, Qt::LeftButton); }, body);
  }
  // The text is compared as it is set on the button, with its ampersand, so "&Übernahme" has to be
  // passed in that form. Hidden buttons are passed over, and null means no match.
  static QPushButton* ButtonByText(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
  static void Click(QWidget* w, const QString& text) {
    QPushButton* b = ButtonByText(w, text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    // Qt drops a click on a disabled button without a word, so the state is checked first to get a
    // clear failure.
    ASSERT_TRUE(b->isEnabled()) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  static void ClickItem(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    list->scrollToItem(items[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
  }
  // Opens the preset menu with "Funktionen" and clicks the entry Text.
  static void ChooseInMenu(TPosImpForm* w, const QString& text) {
    Click(w, QStringLiteral("Funktionen"));
    QMenu* menu = w->PresetMenu();
    ASSERT_NE(menu, nullptr);
    // The entry is clicked by its position in the menu, which needs the menu to be on the screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == text) chosen = a;
    ASSERT_NE(chosen, nullptr) << text.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    // The short wait lets events run that the click has queued before the caller looks at the
    // result.
    QTest::qWait(20);
  }
  static QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }

  // Answers the file dialogs with File, the options dialog through Options (then "&Ok") and
  // closes the notice window, keeping its text in Notice.
  void Answering(const QString& file, const std::function<void(TUGLImport*)>& options = {}) {
    // The flag and the folder the window proposes are ignored; the file is always taken from the
    // exchange folder. An empty file name returns an empty path, as a cancelled dialog would.
    TPosImpForm::SetFileDialogHook([this, file](bool, const QString& folder, const QString& filter) {
      Filters << filter;
      return file.isEmpty() ? QString() : Exchange + file;
    });
    // Drops the connection of an earlier call, so that only the latest options function answers
    // the dialog.
    FModal.disconnect();
    QObject::connect(&FModal, &QTimer::timeout, [this, options] {
      if (auto* d = qobject_cast<TUGLImport*>(QApplication::activeModalWidget()); d && d->isVisible()) {
        OptionsCaption = d->windowTitle();
        if (options) options(d);
        // The options function may have closed the dialog itself, as the cancelling test does with
        // Button3. Button2 is pressed only if it is still open.
        if (d->isVisible()) QTest::mouseClick(d->Button2, Qt::LeftButton);
        return;
      }
      // The notice is looked for among all top-level widgets, so it is found even when it is not
      // the active modal window.
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* info = qobject_cast<TInfo*>(top); info && info->isVisible()) {
          // The text is copied before the close, as the window may not outlive it.
          Notice = info->InfoBox->toPlainText();
          info->close();
        }
    });
    FModal.start(20);
  }

  QTimer FModal;
  QStringList Filters;
  QString OptionsCaption, Notice;
  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FC;
  // A guarded pointer, because closing the editor deletes it.
  QPointer<TPageEditor> Editor;
  QStringList Shown;
  int Answer = mrYes;
  QString Exchange;
};

// Clearing cbxinStueckliste is what turns the articles into positions of their own. Compare the
// test for the parts list, which leaves the box as it comes.
TEST_F(PosImportSourcesWindowTest, TheWholesalersOfferGoesOverAsPositions) {
  const int before = Positions();
  Answering(QStringLiteral("ANGEBOT.UGL"), [](TUGLImport* d) {
    EXPECT_TRUE(d->cbxMitKurztext->isEnabled() && d->cbxMitKurztext->isChecked());
    // The hook hands over the name in capitals and the dialog shows it in lower case.
    EXPECT_EQ(d->labDateiname->text(), QStringLiteral("angebot.ugl"));
    d->cbxinStueckliste->setChecked(false);
  });
  int inserted = -1;
  bool open = false;
  OpenByButton([&](TPosImpForm* w) {
    for (const char* b : {"UGL-Import", "UGS-Import", "Vorlek-Import", "LTZ-Import"})
      EXPECT_TRUE(ButtonByText(w, QString::fromLatin1(b))->isEnabled()) << b;
    Click(w, QStringLiteral("UGL-Import"));
    // The options dialog and the notice are both worked by the FModal timer during the click, so
    // the count is final once Click returns.
    inserted = w->Call().InsertedCount;
    open = w->isVisible();
    EXPECT_EQ(w->Memo1->toPlainText().count(QLatin1Char('\n')), 2);  // three preview lines
  });
  EXPECT_EQ(OptionsCaption, QStringLiteral("UGL Import Optionen"));
  // value(0) yields an empty string if no file dialog was asked for, which fails the check instead
  // of reading past the list.
  EXPECT_TRUE(Filters.value(0).startsWith(QStringLiteral("UGL-Datei (*.ugl")));
  EXPECT_EQ(inserted, 3);
  EXPECT_TRUE(open);  // the window stays open
  EXPECT_TRUE(Shown.contains(QStringLiteral(
      "Die UGL-Artikel werden als Positionen eingefügt.\r\nWollen Sie wirklich alle nachfolgenden Positionen umnummerieren?")));
  EXPECT_TRUE(Notice.contains(QStringLiteral("- Artikel ok: 1000, Menge: 12,000, Material: 6,86, UGL-Kurztext übernommen")))
      << Notice.toStdString();
  EXPECT_TRUE(Notice.contains(QStringLiteral("UGL-Import beendet, es wurde(n) 3 von 3 Artikel übernommen.")));
  WaitForPass();
  // The count is compared with the one taken before, so the test does not depend on how many
  // positions the demo offer has.
  EXPECT_EQ(Positions(), before + 3);
}

// With the UGS file the short-text option is off and locked and the parts-list box is hidden.
// Button3 then ends the dialog.
TEST_F(PosImportSourcesWindowTest, CancelledOptionsHandNothingOverAndShowNoReport) {
  Answering(QStringLiteral("BESTELL.UGS"), [](TUGLImport* d) {
    EXPECT_FALSE(d->cbxMitKurztext->isEnabled() || d->cbxMitKurztext->isChecked());
    EXPECT_FALSE(d->cbxinStueckliste->isVisible());
    QTest::mouseClick(d->Button3, Qt::LeftButton);
  });
  int inserted = -1;
  OpenByButton([&](TPosImpForm* w) {
    Click(w, QStringLiteral("UGS-Import"));
    inserted = w->Call().InsertedCount;
  });
  EXPECT_EQ(OptionsCaption, QStringLiteral("UGS Import Optionen"));
  // Zero differs from the preset -1: the body did run, and the import inserted nothing.
  EXPECT_EQ(inserted, 0);
  EXPECT_TRUE(Notice.isEmpty());
}

// The dialog is built directly and is not shown, so the radio buttons are driven by click() and
// the search is answered by the hook.
TEST_F(PosImportSourcesWindowTest, TheSupplierRadioWithoutSupplierOpensTheSearch) {
  int searches = 0;
  TUGLImport::SetSearchHook([&](QWidget*, TSearchDialogCall& call) {
    ++searches;
    EXPECT_EQ(call.SuchKZ, QLatin1Char('K'));
    // The trailing blank is deliberate: the label below shows "70001 (H)" with a single blank, so
    // the number has to be trimmed.
    call.ResultNumber = QStringLiteral("70001 ");
    call.ResultKey = QStringLiteral("k");
    call.ResultKennung = QStringLiteral("H");
    call.ResultText[2] = QStringLiteral("Großhandel Demo");
    return true;
  });
  TUGLImport d(nullptr, false, QStringLiteral("A.UGL"));
  EXPECT_EQ(d.labLiefInfo->text(), QStringLiteral("(ohne Kennzeichen)"));
  EXPECT_FALSE(d.butLiefSuchen->isEnabled());
  d.RadioButton2->click();
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(d.SupplierMark, QLatin1Char('H'));
  EXPECT_EQ(d.labLiefInfo->text(), QStringLiteral("70001 (H) Großhandel Demo"));
  EXPECT_TRUE(d.RadioButton2->isChecked() && d.butLiefSuchen->isEnabled());
  // Going back to the first radio restores the label for no mark and must not search again, so the
  // counter stays at 1.
  d.RadioButton1->click();
  EXPECT_EQ(d.labLiefInfo->text(), QStringLiteral("(ohne Kennzeichen)"));
  EXPECT_EQ(searches, 1);
}

TEST_F(PosImportSourcesWindowTest, TheRoofingFileGivesAPositionWithItsPartsList) {
  const int before = Positions();
  Answering(QStringLiteral("DACH.XML"));
  std::vector<int> kinds;
  bool closed = false;
  OpenByButton([&](TPosImpForm* w) {
    // Unlike the UGL button, this one only reads the file and fills the preview. The positions go
    // over with the separate "&Übernahme" click, which leaves room to wrap the callback in
    // between.
    Click(w, QStringLiteral("Vorlek-Import"));
    EXPECT_TRUE(w->Memo1->toPlainText().startsWith(QStringLiteral("S  DA-100")));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("DACH.XML)")));
    // The editor's own callback is copied before it is replaced, and the wrapper passes every call
    // on to it. Without that the calls would be recorded but no position would be inserted.
    auto editorCall = w->Call().OnFoundArticle;
    w->Call().OnFoundArticle = [&, editorCall](QObject* s, int kind, const QString& a, QChar b, const QString& c,
                                               const QString& d, const QString& e, const QString& f, const QString& g,
                                               const QString& h, double i, double j, double k, double l, int m, bool n,
                                               bool o) {
      kinds.push_back(kind);
      editorCall(s, kind, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o);
    };
    Click(w, QStringLiteral("&Übernahme"));
    closed = !w->isVisible();
  });
  // The sequence for one position with two items: 0 brings the position, 1 opens its parts list, 2
  // comes once per item and 3 closes the list.
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2, 2, 3}));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(Shown.contains(QStringLiteral("Übernahme beendet.")));
  WaitForPass();
  EXPECT_EQ(Positions(), before + 1);
}

TEST_F(PosImportSourcesWindowTest, TheLotListBringsALotATitleAndPositions) {
  const int before = Positions();
  // This answers every message that offers Yes, including the question at the end whether to
  // delete the file.
  Answer = mrNo;  // the file stays
  Answering(QStringLiteral("LOSE.TXT"));
  std::vector<QString> texts;
  OpenByButton([&](TPosImpForm* w) {
    auto editorCall = w->Call().OnLtzLine;
    w->Call().OnLtzLine = [&, editorCall](QObject* s, int v, const QString& k, const QString& n, const QString& t,
                                          double q, double z) {
      texts.push_back(k + QLatin1Char('|') + n + QLatin1Char('|') + t);
      editorCall(s, v, k, n, t, q, z);
    };
    // One click reads the file and hands it over, so the callback has to be wrapped before it.
    Click(w, QStringLiteral("LTZ-Import"));
  });
  // An ASSERT, because the checks below index into the vector.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], QStringLiteral("L||Heizung"));
  EXPECT_EQ(texts[1], QStringLiteral("T||Kesseltausch"));
  // An unknown material is not dropped: its line goes over with a text saying that it was not
  // found.
  EXPECT_EQ(texts[4], QStringLiteral("M|4711|4711 nicht gefunden"));
  EXPECT_TRUE(Shown.contains(QStringLiteral("Datei ") + QDir::toNativeSeparators(Exchange + QStringLiteral("LOSE.TXT")) +
                             QStringLiteral(" löschen?")))
      << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(QFile::exists(Exchange + QStringLiteral("LOSE.TXT")));
  WaitForPass();
  // Five lines come in, but the lot and the title are not counted as positions, which leaves
  // three.
  EXPECT_EQ(Positions(), before + 3);
}

TEST_F(PosImportSourcesWindowTest, ALotListWithABadNumberInsertsNothing) {
  QFile f(Exchange + QStringLiteral("BAD.TXT"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The second line has one semicolon too many. The last field takes the whole rest, so the time
  // reads "1;2" and is no number.
  f.write("L;Heizung;;\r\nS;100;1;1;2\r\n");
  f.close();
  Answering(QStringLiteral("BAD.TXT"));
  int inserted = -1;
  OpenByButton([&](TPosImpForm* w) {
    Click(w, QStringLiteral("LTZ-Import"));
    inserted = w->Call().InsertedCount;
  });
  // The first line is valid and still nothing goes over, so the file is checked as a whole before
  // any line is handed on.
  EXPECT_EQ(inserted, 0);
  EXPECT_TRUE(Shown.contains(QStringLiteral("Zeile 2: „1;2“ ist keine gültige Zahl.")));
  EXPECT_FALSE(Shown.join(QString()).contains(QStringLiteral("löschen?")));
}

TEST_F(PosImportSourcesWindowTest, TheWholesalersOfferGoesIntoTheFirstPositionsPartsList) {
  const int before = Positions();

  // No options function is given, so the dialog is confirmed with its defaults and
  // cbxinStueckliste keeps its setting.
  Answering(QStringLiteral("ANGEBOT.UGL"));
  std::vector<int> kinds;
  OpenByButton([&](TPosImpForm* w) {
    auto editorCall = w->Call().OnFoundArticle;
    w->Call().OnFoundArticle = [&, editorCall](QObject* s, int kind, const QString& a, QChar b, const QString& c,
                                               const QString& d, const QString& e, const QString& f, const QString& g,
                                               const QString& h, double i, double j, double k, double l, int m, bool n,
                                               bool o) {
      kinds.push_back(kind);
      editorCall(s, kind, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o);
    };
    Click(w, QStringLiteral("UGL-Import"));
    EXPECT_TRUE(w->Call().PartsListChanged);
  });
  // There is no 0 in the sequence, since no position is created: 1 opens the parts list, the three
  // articles follow as 2, and 3 closes it.
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 2, 2, 3}));
  EXPECT_TRUE(Shown.contains(
      QStringLiteral("Die UGL-Artikel werden in die Stücklisten der Position eingefügt.\r\nWollen Sie fortfahren?")));
  EXPECT_TRUE(Notice.contains(QStringLiteral("- Artikel ok: 1000, Menge: 12,000, Material: 6,86, UGL-Kurztext übernommen")))
      << Notice.toStdString();
  EXPECT_FALSE(Notice.contains(QStringLiteral("Position nicht gefunden"))) << Notice.toStdString();
  WaitForPass();
  EXPECT_EQ(Positions(), before);  // lines of a position, no new ones
}

TEST_F(PosImportSourcesWindowTest, AWholesalerFileWithABadNumberListsItAndHandsNothingOver) {
  // The line is built by hand with 0-based indexes: 23 is column 24 (the number) and 38 to 48 are
  // columns 39 to 49 (the quantity, here with a letter in it).
  QString line = QString(152, QLatin1Char(' '));
  line.replace(0, 3, QStringLiteral("POA"));
  line.replace(23, 4, QStringLiteral("1000"));
  line.replace(38, 11, QStringLiteral("0000012a000"));
  QFile f(Exchange + QStringLiteral("BAD.UGL"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("POB\r\n" + line.toLatin1() + "\r\n");
  f.close();
  Answering(QStringLiteral("BAD.UGL"));
  int calls = 0;
  OpenByButton([&](TPosImpForm* w) {
    auto editorCall = w->Call().OnFoundArticle;
    // This callback does not pass anything on to the editor; it only counts, and the expected
    // count is zero.
    w->Call().OnFoundArticle = [&](QObject*, int, const QString&, QChar, const QString&, const QString&,
                                   const QString&, const QString&, const QString&, const QString&, double, double,
                                   double, double, int, bool, bool) { ++calls; };
    Click(w, QStringLiteral("UGL-Import"));
  });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(Notice.contains(QStringLiteral("Zeile 2, Spalten 39-49: „0000012a000“ ist keine Zahl."))) << Notice.toStdString();
}

// No file dialog is answered here: the preset has to find its file by itself. The takeover is not
// started, and InWindow closes the window afterwards.
TEST_F(PosImportSourcesWindowTest, TheRoofingPresetReadsItsFileFromTheExchangeFolder) {
  OpenByButton([&](TPosImpForm* w) {
    ChooseInMenu(w, QStringLiteral("VORLEK.PIM"));
    EXPECT_TRUE(w->Memo1->toPlainText().startsWith(QStringLiteral("S  DA-100"))) << w->Memo1->toPlainText().toStdString();
    EXPECT_TRUE(w->SBUeb->isEnabled());
  });
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PosImportSourcesWindowTest, TwoRoofingPositionsWithoutItemsAndAFailureOnTheSecond) {
  QFile f(Exchange + QStringLiteral("ZWEI.XML"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The second position has neither fields nor items, which checks that a bare element still gives
  // its full set of calls.
  f.write("<?xml version=\"1.0\"?><Dach><Position Name=\"Erste\"><VKPreis>1,5</VKPreis></Position>"
          "<Position Name=\"Zweite\"/></Dach>");
  f.close();
  Answering(QStringLiteral("ZWEI.XML"));
  for (const bool fail : {false, true}) {
    std::vector<int> kinds;
    bool open = false;
    // The last check compares the whole list, so messages of the first round must not remain in
    // it.
    Shown.clear();
    OpenByButton([&](TPosImpForm* w) {
      Click(w, QStringLiteral("Vorlek-Import"));
      auto editorCall = w->Call().OnFoundArticle;
      w->Call().OnFoundArticle = [&, editorCall](QObject* s, int kind, const QString& a, QChar b, const QString& c,
                                                 const QString& d, const QString& e, const QString& f2,
                                                 const QString& g, const QString& h, double i, double j, double k,
                                                 double l, int m, bool n, bool o) {
        kinds.push_back(kind);
        // The fourth call is the 0 of the second position. The kind is recorded before the throw,
        // so it still appears in the expected sequence.
        if (fail && kinds.size() == 4) throw std::runtime_error("Satz gesperrt");
        editorCall(s, kind, a, b, c, d, e, f2, g, h, i, j, k, l, m, n, o);
      };
      Click(w, QStringLiteral("&Übernahme"));
      open = w->isVisible();
    });
    if (!fail) {
      // A position without items still gets its 1 and 3, with no 2 between them.
      EXPECT_EQ(kinds, (std::vector<int>{0, 1, 3, 0, 1, 3}));
      EXPECT_FALSE(open);
    } else {
      EXPECT_EQ(kinds, (std::vector<int>{0, 1, 3, 0}));
      EXPECT_TRUE(open);
      // Comparing the whole list also proves that "Übernahme beendet." is not shown after a
      // failure. The first position had its 0, 1 and 3 and counts as done, hence 1 of 2.
      EXPECT_EQ(Shown, QStringList({QStringLiteral("Die Übernahme wurde nach 1 von 2 Positionen abgebrochen.")}));
    }
  }
}

}  // namespace
