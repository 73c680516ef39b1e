// The page editor's keys (the command table headless; the band navigation across the pages of
// the demo invoice R-1100), the short/long-text switch with its refocus, and the text format of
// the edited band.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "BTRVIParams.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "EditorCalls.h"
#include "EditorLogic.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "SearchWindows.h"
#include "TSystemInfo.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRCustomBand.h"
#include "ZRFrameBands.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRTextBands.h"
#include "ZRPositionController.h"
#include "ZRStream.h"
#include "ZRTitelBand.h"

namespace {

// ---- the command table ----

TEST(PageEditorKeyCommand, EachKeyRunsItsCommandOnlyWhereAndWhenItMay) {
  using A = TKeyAction;
  using B = TKeyBand;
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                              ctrl = Qt::ControlModifier;
  // Every button bit set. Rows pass `all & ~kbLos` and the like to switch off a single button, so
  // a None result there must come from that one bit and not from the other three.
  const unsigned all = kbRefresh | kbLos | kbTitel | kbPosition;
  // Input of one KeyCommand call with the expected result. Action and Consumed are checked
  // separately because a key can run a command and still be passed on, or be swallowed without
  // running one.
  struct TCase {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Shift;
    B Band;
    TDocType Doc;
    unsigned Buttons;
    A Action;
    bool Consumed;
  };
  // F3 on a position expects Kalk with Consumed false: the command runs and the key goes on. F2 on
  // the invoice text expects None with Consumed true: nothing runs, yet the key ends here. The
  // grand total depends on the document type as well: F3 gives Kalk on dtRechnung but is swallowed
  // on dtAbschlagsrechnung.
  const TCase cases[] = {
      {"Enter without page", Qt::Key_Return, none, B::NoPage, dtRechnung, 0, A::Bearbeiten, true},
      {"keypad Enter without page", Qt::Key_Enter, none, B::NoPage, dtRechnung, 0, A::Bearbeiten, true},
      {"F3 without page", Qt::Key_F3, none, B::NoPage, dtRechnung, all, A::None, false},
      {"Enter with page", Qt::Key_Return, none, B::Position, dtRechnung, all, A::None, false},
      {"F2", Qt::Key_F2, none, B::Position, dtRechnung, all, A::SearchPositions, true},
      {"Shift F2", Qt::Key_F2, shift, B::Position, dtRechnung, all, A::None, false},
      {"Alt F2", Qt::Key_F2, alt, B::Position, dtRechnung, all, A::ImportPositions, true},
      {"F3", Qt::Key_F3, none, B::Position, dtRechnung, all, A::Kalk, false},
      {"F4", Qt::Key_F4, none, B::Title, dtRechnung, all, A::Stkl, false},
      {"F6", Qt::Key_F6, none, B::Position, dtRechnung, all, A::Kre, false},
      {"F8", Qt::Key_F8, none, B::Position, dtRechnung, all, A::Aufmass, false},
      {"F5 refresh enabled and visible", Qt::Key_F5, none, B::Position, dtRechnung, kbRefresh, A::Refresh, true},
      {"F5 refresh not", Qt::Key_F5, none, B::Position, dtRechnung, all & ~kbRefresh, A::None, false},
      {"F10 lot enabled", Qt::Key_F10, none, B::Lot, dtRechnung, kbLos, A::Los, true},
      {"F10 lot disabled", Qt::Key_F10, none, B::Lot, dtRechnung, all & ~kbLos, A::None, false},
      {"F11 title enabled", Qt::Key_F11, none, B::Title, dtRechnung, kbTitel, A::Titel, true},
      {"F11 title disabled", Qt::Key_F11, none, B::Title, dtRechnung, all & ~kbTitel, A::None, false},
      {"F12 position enabled", Qt::Key_F12, none, B::Position, dtRechnung, kbPosition, A::Position, true},
      {"F12 position disabled", Qt::Key_F12, none, B::Position, dtRechnung, all & ~kbPosition, A::None, false},
      {"F7 has no command", Qt::Key_F7, none, B::Position, dtRechnung, all, A::None, false},
      {"invoice text F2", Qt::Key_F2, none, B::InvoiceText, dtRechnung, all, A::None, true},
      {"invoice text F3", Qt::Key_F3, none, B::InvoiceText, dtRechnung, all, A::None, true},
      {"invoice text F5", Qt::Key_F5, none, B::InvoiceText, dtRechnung, all, A::None, true},
      {"invoice text F12", Qt::Key_F12, none, B::InvoiceText, dtRechnung, all, A::None, true},
      {"invoice text Down still moves", Qt::Key_Down, none, B::InvoiceText, dtRechnung, all, A::MoveBandFocus, true},
      {"grand total F2", Qt::Key_F2, none, B::GrandTotal, dtRechnung, all, A::None, true},
      {"grand total F3", Qt::Key_F3, none, B::GrandTotal, dtRechnung, all, A::Kalk, false},
      {"grand total F3 down payment", Qt::Key_F3, none, B::GrandTotal, dtAbschlagsrechnung, all, A::None, true},
      {"grand total F12 down payment", Qt::Key_F12, none, B::GrandTotal, dtAbschlagsrechnung, all, A::None, true},
      {"Alt Down", Qt::Key_Down, alt, B::Title, dtRechnung, 0, A::Position, true},
      {"Alt Down on invoice text", Qt::Key_Down, alt, B::InvoiceText, dtRechnung, 0, A::Position, true},
      {"Down", Qt::Key_Down, none, B::Title, dtRechnung, 0, A::MoveBandFocus, true},
      {"Up", Qt::Key_Up, none, B::None, dtRechnung, 0, A::MoveBandFocus, true},
      {"Page Up", Qt::Key_PageUp, none, B::Position, dtRechnung, 0, A::MoveBandFocus, true},
      {"Page Down", Qt::Key_PageDown, none, B::Position, dtRechnung, 0, A::MoveBandFocus, true},
      {"Ctrl B on a position", Qt::Key_B, ctrl, B::Position, dtRechnung, 0, A::OrderOverview, true},
      {"Ctrl B on a title", Qt::Key_B, ctrl, B::Title, dtRechnung, 0, A::None, false},
      {"B alone", Qt::Key_B, none, B::Position, dtRechnung, 0, A::None, false},
  };
  for (const TCase& c : cases) {
    // Names the table row in the failure output, since all rows share the same two EXPECT lines.
    SCOPED_TRACE(c.Name);
    const TKeyCommand got = KeyCommand(c.Key, c.Shift, c.Band, c.Doc, c.Buttons);
    EXPECT_EQ(int(got.Action), int(c.Action));
    EXPECT_EQ(got.Consumed, c.Consumed);
  }
}

TEST(PageEditorKeyCommand, ArrowsMoveBandByBandAndSkipThePositionHeader) {
  // From is the active band, counted from 1, with 0 for no active band; Count is the number of
  // bands on the page. Band matters only when Kind is ToBand.
  struct TCase {
    const char* Name;
    int Key;
    int From;
    int Count;
    int Header;  // band number of the position header, 0 none
    int Kind;
    int Band;
  };
  // With the header on band 2, Up from 3 would land on it and goes on to 1, and Down from 1 goes
  // on to 3. With the header on band 3, Up from 4 yields 4 again, so the focus stays where it is.
  // Up from band 1 or from no band turns back a page, Down from band 8 of 8 turns forward.
  const TCase cases[] = {
      {"up from 1", Qt::Key_Up, 1, 8, 0, TBandMove::PrevPage, 0},
      {"up without band", Qt::Key_Up, 0, 8, 0, TBandMove::PrevPage, 0},
      {"up from 5", Qt::Key_Up, 5, 8, 0, TBandMove::ToBand, 4},
      {"up onto the header from 3", Qt::Key_Up, 3, 8, 2, TBandMove::ToBand, 1},
      {"up onto the header from 4", Qt::Key_Up, 4, 8, 3, TBandMove::ToBand, 4},
      {"down from the last", Qt::Key_Down, 8, 8, 0, TBandMove::NextPage, 0},
      {"down from 2", Qt::Key_Down, 2, 8, 0, TBandMove::ToBand, 3},
      {"down onto the header", Qt::Key_Down, 1, 8, 2, TBandMove::ToBand, 3},
      {"down without band", Qt::Key_Down, 0, 8, 0, TBandMove::ToBand, 1},
      {"page up", Qt::Key_PageUp, 4, 8, 0, TBandMove::PrevPage, 0},
      {"page down", Qt::Key_PageDown, 4, 8, 0, TBandMove::NextPage, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The predicate tells BandMove which band is the position header. Bands count from 1, so a
    // Header of 0 matches none of them.
    const TBandMove m = BandMove(c.Key, c.From, c.Count, [&](int n) { return n == c.Header; });
    EXPECT_EQ(int(m.Kind), c.Kind);
    // The page moves carry no target band, so Band is compared for ToBand alone.
    if (c.Kind == TBandMove::ToBand) {
      EXPECT_EQ(m.Band, c.Band);
    }
  }
}

// ---- the editor on the demo invoice ----

class PageEditorKeysTest : public ::testing::Test {
 protected:
  // Builds the surroundings an editor needs before one is created: the demo data, the global form
  // pointer, and hooks that answer the dialogs which would otherwise wait for a user. The editor
  // itself is made later by MakeEditor, so a test can set its command slots first.
  void SetUp() override {
    QString root;
    // A failed ASSERT inside a helper leaves only that helper; the wrapper ends SetUp too, so
    // nothing goes on with a half-written root.
    ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(FDir, &root));
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    // Records each message text and answers it without a box. A message that offers Yes gets No,
    // so questions are declined; the others get OK.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(m.Buttons & mbYes ? mrNo : mrOk);
    });
    TSystemInfo::SetBeepHandler([] {});
    // Plays the order selection: it hands over Project as the chosen number and counts the call.
    // An empty Project returns false, which leaves the editor without a document.
    SetSearchFktHook([this](QWidget*, TSearchFktCall& call) {
      call.KommNr = Project;
      ++Selections;
      return !Project.isEmpty();
    });
    // Answers the document choice with an invoice, not cancelled, so opening the order runs
    // through without a dialog.
    SetDocAuswahlHook([](QWidget*, TDocAuswahlCall& call) {
      call.DocType = dtRechnung;
      call.Cancelled = false;
      return true;
    });
    // The command slots are shared static state, not part of one editor. The copy lets a test
    // overwrite them freely, with TearDown putting them back for the next test.
    Saved = TPageEditor::Slots();
  }
  // Undoes SetUp from the inside out: the editor goes first, while the slots, hooks and global
  // form it may use still exist.
  void TearDown() override {
    // The QPointer is null if the editor was closed or went with its MDI area, and deleting null
    // does nothing.
    delete Editor.data();
    TPageEditor::Slots() = Saved;
    SetSearchFktHook({});
    SetDocAuswahlHook({});
    SetOrderOverviewHook({});
    SetPosSearchHook({});
    TSystemInfo::SetBeepHandler({});
    Messages::SetHook({});
    // Cleared before the form is destroyed, so the global pointer does not refer to a deleted
    // object.
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
  }

  // In area: as a sub-window of the main window's area, else a window of its own.
  void MakeEditor(QMdiArea* area = nullptr) {
    Editor = new TPageEditor;
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    Editor->SetWartungMode(true);
    if (area) {
      area->resize(1000, 800);
      // addSubWindow wraps the editor in a QMdiSubWindow and returns it; that frame has to be
      // shown. The area is the top-level window here, so the wait below is on the area and not on
      // the editor.
      area->addSubWindow(Editor)->show();
      area->show();
      area->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(area));
      return;
    }
    Editor->resize(900, 700);
    Editor->show();
    Editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
  }
  // Opens the demo invoice and waits for the end of its layout pass.
  void OpenDemoInvoice(QMdiArea* area = nullptr) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor(area));
    // Must be set before the click, because the selection hook reads it while the click is being
    // handled.
    Project = QStringLiteral("1100");
    QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
    ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    WaitForPass();
  }
  // The last-page button becoming enabled serves as the sign that the layout pass is over. Polls
  // up to 400 times 25 ms, about ten seconds, then fails the test instead of hanging.
  void WaitForPass() {
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
    ASSERT_TRUE(Editor->TButtonLastPage->isEnabled());
  }
  // 0 stands for no page shown, so a comparison with a page number fails cleanly instead of
  // reading a null page.
  int PageNo() const { return Editor->CurrentPage() ? Editor->CurrentPage()->PageNumber : 0; }
  // A key as the user types it, to the widget that has the focus.
  void Type(int key, Qt::KeyboardModifiers shift = Qt::NoModifier) {
    // Keys go to the focused child, so they take the same way to the editor's commands as real
    // typing. The editor itself is the fallback when nothing has the focus.
    QWidget* target = QApplication::focusWidget();
    if (!target) target = Editor;
    QTest::keyClick(target, Qt::Key(key), shift);
    // Lets queued events run, so focus and page changes set off by the key have settled before the
    // caller checks them.
    QTest::qWait(5);
  }
  // Finds the first band of type T on the current page, in the order of Bands; derived classes
  // match as well. Without a match it returns null and leaves *number untouched. The pointer is
  // good only until the page is built anew.
  template <class T>
  T* FirstBand(int* number = nullptr) {
    for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
      if (auto* t = qobject_cast<T*>(b)) {
        if (number) *number = b->BandNumber();
        return t;
      }
    return nullptr;
  }
  // The page the layout has the element on, 0 when it has none.
  int LaidOutPage(int32_t recordPos) {
    // Walks the layout entries from 1 until an entry with page 0, which marks the end. The upper
    // bound merely keeps the loop finite. During a running layout pass an element may not be
    // listed yet, so 0 is final only after WaitForPass.
    TZRStreamController* s = Editor->LayoutStream();
    for (int o = 1; o < 100000; ++o) {
      TLayoutEntry e;
      s->ReadEntry(o, e);
      if (e.Page == 0) break;
      if (e.RecordPos == recordPos) return e.Page;
    }
    return 0;
  }
  // Stands in for the position finder of the insertion commands: the record's page shown and
  // its band focused.
  void InstallGoToRecord() {
    // The order matters: the page is looked up, requested through WantedPage, checked by PageOK
    // and built by MakePage before a band on it can be activated. The call is counted before the
    // lookup, so failed attempts show in GoToCalls too.
    TPageEditor::Slots().GoToRecord = [this](TPageEditor& e, int32_t recordPos) {
      ++GoToCalls;
      const int page = LaidOutPage(recordPos);
      if (page == 0) return false;
      e.WantedPage = page;
      if (!e.PageOK()) return false;
      e.MakePage(page, false);
      e.SetActiveBandOfs(recordPos);
      return true;
    };
  }

  // Declared first and therefore destroyed last, after the form and the other members.
  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FC;
  // The slots as they were before the test, written back in TearDown.
  TPageEditor::Commands Saved;
  // Turns null by itself when the editor is deleted elsewhere, by WA_DeleteOnClose or by its
  // parent area.
  QPointer<TPageEditor> Editor;
  // Texts of the messages caught by the hook, in order; tests use it to prove that a message came
  // or that none did.
  QStringList Shown;
  // Order number the selection hook hands out; empty means the selection is cancelled.
  QString Project;
  int Selections = 0, GoToCalls = 0;
};

TEST_F(PageEditorKeysTest, EnterWithoutAPageOpensTheSelection) {
  ASSERT_NO_FATAL_FAILURE(MakeEditor());
  Editor->setFocus();
  // Project is still empty, so the hook counts the selection and then cancels it: one selection,
  // no document.
  QTest::keyClick(Editor, Qt::Key_Return);
  EXPECT_EQ(Selections, 1);
  EXPECT_FALSE(Editor->DocumentOpen());
}

TEST_F(PageEditorKeysTest, ArrowAndPageKeysMoveTheFocusAcrossPages) {
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  ASSERT_GE(Editor->LastPage(), 3);
  Type(Qt::Key_PageDown);
  ASSERT_EQ(PageNo(), 2);
  ASSERT_EQ(Editor->GetActiveBandNr(), 1);
  // Up on band 1 of page 2: the last band of page 1.
  Type(Qt::Key_Up);
  ASSERT_EQ(PageNo(), 1);
  // Page 1 is current again, so BandCount is that page's count and equals the number of its last
  // band.
  EXPECT_EQ(Editor->GetActiveBandNr(), int(Editor->BandCount));
  // Down on the last band: band 1 of page 2.
  Type(Qt::Key_Down);
  ASSERT_EQ(PageNo(), 2);
  EXPECT_EQ(Editor->GetActiveBandNr(), 1);
  Type(Qt::Key_Down);
  EXPECT_EQ(Editor->GetActiveBandNr(), 2);
  Type(Qt::Key_PageUp);
  EXPECT_EQ(PageNo(), 1);

  // Page 1: the position header lies between the pre-text and the first element; Up from the
  // band below it goes past it.
  int header = 0;
  ASSERT_NE(FirstBand<TZRPosHeadBand>(&header), nullptr);
  ASSERT_GT(header, 0);
  // Starts directly below the header, the one place from which Up would land on it.
  Editor->SetActiveBand(header + 1);
  QTest::qWait(5);
  ASSERT_EQ(Editor->GetActiveBandNr(), header + 1);
  Type(Qt::Key_Up);
  EXPECT_EQ(PageNo(), 1);
  // The same rule as in the BandMove table: a header on band 2 sends Up from 3 to band 1, while a
  // header further down leaves the focus on header + 1.
  EXPECT_EQ(Editor->GetActiveBandNr(), header + 1 == 3 ? 1 : header + 1);
  EXPECT_NE(Editor->GetActiveBandNr(), header);
}

// Alt+F2 in a position's short text runs the position import; it opened the long-text editor
// before, whose modal box then took every click.
TEST_F(PageEditorKeysTest, AltF2InAPositionsTextRunsTheImportNotTheLongTextEditor) {
  int import = 0;
  // Replaces the real import by a counter, so the test sees that the command ran without needing
  // an import.
  TPageEditor::Slots().PosImport = [&](TPageEditor&) { ++import; };
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  int posNumber = 0;
  TZRPosBand* pos = FirstBand<TZRPosBand>(&posNumber);
  ASSERT_NE(pos, nullptr);
  Editor->SetActiveBand(posNumber);
  QTest::qWait(5);
  ASSERT_TRUE(pos->ShortMode());
  ASSERT_NE(pos->TextEdit(), nullptr);
  // The key has to start in the text editor itself, since that widget gets to see Alt+F2 before
  // the page editor does.
  pos->TextEdit()->setFocus();
  QTest::qWait(5);
  ASSERT_EQ(QApplication::focusWidget(), pos->TextEdit());
  // A modal window opened by the key is noted and closed, so that the test goes on.
  QStringList modal;
  // A modal box runs its own event loop inside the key click, so the code after Type would not be
  // reached. The timer keeps firing in that nested loop and can close the box from there.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      modal << QString::fromLatin1(w->metaObject()->className());
      w->close();
    }
  });
  closer.start(50);
  Type(Qt::Key_F2, Qt::AltModifier);
  // Leaves time for about two ticks of the 50 ms timer, so a box opened with a delay is noticed as
  // well.
  QTest::qWait(100);
  closer.stop();
  EXPECT_EQ(import, 1);
  EXPECT_TRUE(modal.isEmpty()) << modal.join(QStringLiteral(", ")).toStdString();
}

TEST_F(PageEditorKeysTest, FunctionKeysRunTheirCommandsOnce) {
  int search = 0, import = 0, kalk = 0, position = 0;
  // Each slot only counts, so the totals below show both that a key reached its command and that
  // it did so once, not again through a second handler.
  TPageEditor::Slots().Search = [&](TPageEditor&) { ++search; };
  TPageEditor::Slots().PosImport = [&](TPageEditor&) { ++import; };
  TPageEditor::Slots().Kalk = [&](TPageEditor&) { ++kalk; };
  TPageEditor::Slots().Position = [&](TPageEditor&) { ++position; };
  std::vector<TBesUebCall> overviews;
  SetOrderOverviewHook([&](QWidget*, const TBesUebCall& call) { overviews.push_back(call); });
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  int posNumber = 0;
  TZRPosBand* pos = FirstBand<TZRPosBand>(&posNumber);
  ASSERT_NE(pos, nullptr);
  Editor->SetActiveBand(posNumber);
  QTest::qWait(5);
  ASSERT_EQ(Editor->GetActiveBand(false), pos);
  pos->NumberEdit()->setFocus();
  Type(Qt::Key_F2);
  // Shift+F2 has no command. If it were taken for plain F2, search would end at 2 instead of 1.
  Type(Qt::Key_F2, Qt::ShiftModifier);
  Type(Qt::Key_F2, Qt::AltModifier);
  Type(Qt::Key_F3);
  Type(Qt::Key_F12);
  EXPECT_EQ(search, 1);
  EXPECT_EQ(import, 1);
  EXPECT_EQ(kalk, 1);
  EXPECT_EQ(position, 1);
  pos->QuantityEdit()->setFocus();
  Type(Qt::Key_B, Qt::ControlModifier);
  // Fatal on purpose: the lines below read overviews[0], which must exist.
  ASSERT_EQ(overviews.size(), 1u);
  EXPECT_EQ(overviews[0].KommNr.trimmed(), QStringLiteral("1100"));
  EXPECT_EQ(overviews[0].PosNr, pos->PosNr());
  EXPECT_EQ(overviews[0].TitelNr, pos->TitleNr());
  // On a title Ctrl+B opens nothing.
  int titleNumber = 0;
  ASSERT_NE(FirstBand<TZRTitelBand>(&titleNumber), nullptr);
  Editor->SetActiveBand(titleNumber);
  QTest::qWait(5);
  Type(Qt::Key_B, Qt::ControlModifier);
  // The count is still 1 from the position, so the key on the title added no call.
  EXPECT_EQ(overviews.size(), 1u);
}

TEST_F(PageEditorKeysTest, LongTextRefocusesTheTitleWhereverItLandsAndCaptionsFollow) {
  InstallGoToRecord();
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  QToolButton* button = Editor->TButtonShortLong;
  ASSERT_TRUE(button->isVisible() && button->isEnabled());
  // A document opens in the short-text view (the button down).
  ASSERT_TRUE(button->isChecked());

  // The last title of the document in the short view.
  TZRTitelBand* title = nullptr;
  int titleNumber = 0;
  // Goes back from the last page and stops at the first page with a title. The inner loop has no
  // break, so the last title on that page wins. The last one is a demanding choice, as all the
  // text before it can shift its page.
  for (int page = Editor->LastPage(); page >= 1 && !title; --page) {
    Editor->WantedPage = page;
    ASSERT_TRUE(Editor->PageOK());
    Editor->MakePage(page, false);
    for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
      if (auto* t = qobject_cast<TZRTitelBand*>(b)) {
        title = t;
        titleNumber = b->BandNumber();
      }
  }
  ASSERT_NE(title, nullptr);
  // The record position identifies the title across layouts. The band pointer and band number do
  // not, because switching the text view rebuilds the page and its bands.
  const int32_t record = title->RecordPosition();

  // A move with no button pressed, sent directly to the button in both steps to bring up the hints
  // it shows under the mouse.
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), button->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  struct TStep {
    bool Down;
    const char* Caption;
    const char* Hint;
    const char* MoveTip;
    const char* MoveStatus;
  };
  // The caption names the view the next click brings, not the one shown. The document opens with
  // the button down in the short view; the first click releases it, shows the long texts and
  // captions it "Kurztext". The second click reverses this.
  const TStep steps[] = {
      {false, "Kurztext", "Kurztext anzeigen = Klick", "Kurztext = Klick", "Anzeige Kurztext = Klick"},
      {true, "Langtext", "Langtext anzeigen = Klick", "Langtext = Klick", "Anzeige Langtext = Klick"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Caption);
    GoToCalls = 0;
    Editor->SetActiveBandOfs(record);
    // Watches the old band object, so that it turning null proves the page was rebuilt and the
    // focus was not simply left in place.
    QPointer<TZRCustomBand> before = Editor->GetActiveBand(false);
    QTest::qWait(5);
    ASSERT_NE(Editor->GetActiveBand(false), nullptr);
    ASSERT_EQ(Editor->GetActiveBand(false)->RecordPosition(), record);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // The refocus runs from this timer after the click. It stops once the title is found or given
    // up, so the checks wait for it, at most about ten seconds.
    for (int i = 0; i < 400 && Editor->TimerKTLT->isActive(); ++i) QTest::qWait(25);
    EXPECT_FALSE(Editor->TimerKTLT->isActive());
    EXPECT_EQ(Editor->ReturnRecord, 0);
    // LaidOutPage below needs the complete layout, which can end later than the refocus.
    ASSERT_NO_FATAL_FAILURE(WaitForPass());
    EXPECT_EQ(button->isChecked(), step.Down);
    EXPECT_EQ(button->text().trimmed().toStdString(), step.Caption);
    EXPECT_EQ(button->toolTip().toStdString(), step.Hint);
    EXPECT_EQ(button->statusTip().toStdString(), step.Hint);
    QApplication::sendEvent(button, &move);
    EXPECT_EQ(button->toolTip().toStdString(), step.MoveTip);
    EXPECT_EQ(button->statusTip().toStdString(), step.MoveStatus);
    // The title has the focus on the page the new layout put it on.
    const int page = LaidOutPage(record);
    EXPECT_EQ(PageNo(), page);
    EXPECT_TRUE(before.isNull());  // the page was built anew
    TZRCustomBand* active = Editor->GetActiveBand(false);
    ASSERT_NE(active, nullptr);
    EXPECT_NE(qobject_cast<TZRTitelBand*>(active), nullptr);
    EXPECT_EQ(active->RecordPosition(), record);
    // At least one, not exactly one: the refocus may have to try again while the layout has not
    // yet reached the title.
    EXPECT_GE(GoToCalls, 1);
  }
  Q_UNUSED(titleNumber);
}

TEST_F(PageEditorKeysTest, TheRefocusStopsOnceAFinishedPassLacksTheRecord) {
  InstallGoToRecord();
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  Editor->ReturnRecord = 987654;  // no element of the document
  Editor->TimerKTLT->start();
  // Waits at most two seconds. The layout is already complete, so no later attempt could find the
  // record.
  for (int i = 0; i < 80 && Editor->TimerKTLT->isActive(); ++i) QTest::qWait(25);
  EXPECT_FALSE(Editor->TimerKTLT->isActive());
  // GoToRecord returned false with the pass finished, so the first failure is final and the timer
  // does not repeat it.
  EXPECT_EQ(GoToCalls, 1);
  EXPECT_EQ(Editor->ReturnRecord, 0);
}

TEST_F(PageEditorKeysTest, TextFormatActsOnTheActiveBandsEditor) {
  int fontChanges = 0;
  TPageEditor::Slots().SetRTTextFont = [&](TPageEditor&) { ++fontChanges; };
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  ASSERT_TRUE(Editor->TButtonFont->isVisible());
  ASSERT_TRUE(Editor->TButtonFont->isEnabled());
  QTest::mouseClick(Editor->TButtonFont, Qt::LeftButton);
  ASSERT_TRUE(Editor->BoldButton->isVisible());
  // Starts from a released button, so that the later click presses it and opens the font window.
  Editor->FontButton->setChecked(false);

  // No band active: nothing happens.
  Editor->ScrollBox()->setFocus();
  QTest::qWait(5);
  ASSERT_EQ(Editor->GetActiveBand(false), nullptr);
  QTest::mouseClick(Editor->BoldButton, Qt::LeftButton);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
  // The click above toggled the button although no band took the format, so its state is put back.
  Editor->BoldButton->setChecked(false);

  // A title's text takes no format: its band turns the font buttons off while it is active.
  int titleNumber = 0;
  TZRTitelBand* title = FirstBand<TZRTitelBand>(&titleNumber);
  ASSERT_NE(title, nullptr);
  TZRRichEdit* edit = title->TextEdit();
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(TPageEditor::BandTextEditor(title), edit);
  edit->setFocus();
  QTest::qWait(5);
  ASSERT_EQ(Editor->GetActiveBand(false), title);
  EXPECT_FALSE(Editor->BoldButton->isEnabled());
  // Taking the focus out of the title deactivates its band, which must turn the font buttons on
  // again.
  Editor->ScrollBox()->setFocus();
  QTest::qWait(5);
  EXPECT_TRUE(Editor->BoldButton->isEnabled());

  // The pre-text of page 1: bold on the selection, the band keeping the focus.
  Editor->BoldButton->setChecked(false);
  TZRTextBand* text = FirstBand<TZRTextBand>();
  ASSERT_NE(text, nullptr);
  TZRRichEdit* textEdit = text->Edit();
  ASSERT_NE(textEdit, nullptr);
  Editor->activateWindow();
  textEdit->setFocus();
  QTest::qWait(5);
  ASSERT_EQ(Editor->GetActiveBand(false), text);
  ASSERT_FALSE(textEdit->toPlainText().isEmpty());
  // Gives the bold click a range to act on; the check below then reads a character from inside it.
  textEdit->selectAll();
  QTest::mouseClick(Editor->BoldButton, Qt::LeftButton);
  EXPECT_TRUE(Editor->BoldButton->isChecked());
  EXPECT_TRUE(textEdit->hasFocus());
  EXPECT_EQ(Editor->GetActiveBand(false), text);
  QTextCursor c = textEdit->textCursor();
  // charFormat describes the character before the cursor, so position 1 reads the first character
  // of the text.
  c.setPosition(1);
  EXPECT_GE(c.charFormat().fontWeight(), int(QFont::Bold));
  // Moving the selection shows its attributes and font without a font change.
  Editor->BoldButton->setChecked(false);
  Editor->ItalicButton->setChecked(true);
  c.setPosition(2);
  textEdit->setTextCursor(c);
  EXPECT_TRUE(Editor->BoldButton->isChecked());
  EXPECT_FALSE(Editor->ItalicButton->isChecked());
  const QFont shownFont = textEdit->currentCharFormat().font();
  // pointSize is -1 for a font sized in pixels, and then there is no point value to compare with
  // the size field.
  if (shownFont.pointSize() > 0) {
    EXPECT_EQ(Editor->TextForm()->SizeEdit->value(), shownFont.pointSize());
  }
  EXPECT_FALSE(Editor->TextForm()->EventsDetached());
  // Filling the font fields from the selection must not count as the user choosing a font, so the
  // slot has not been called.
  EXPECT_EQ(fontChanges, 0);
  // The font tool window opens beside "Schrift".
  QTest::mouseClick(Editor->FontButton, Qt::LeftButton);
  EXPECT_TRUE(Editor->TextForm()->isVisible());
  // Global position 5 pixels right of the button's edge and 10 below its top.
  EXPECT_EQ(Editor->TextForm()->pos(),
            Editor->TButtonFont->mapToGlobal(QPoint(Editor->TButtonFont->width() + 5, 10)));
  QTest::mouseClick(Editor->FontButton, Qt::LeftButton);
  EXPECT_FALSE(Editor->TextForm()->isVisible());

  // A position band whose form has no text field: no editor yet.
  Shown.clear();
  // Built with null arguments and added to the page by hand, so this band has no text editor and
  // BandTextEditor returns null for it.
  auto* orphan = new TZRPosBand(Editor->CurrentPage(), nullptr, nullptr);
  Editor->CurrentPage()->AddBand(orphan);
  orphan->show();
  Editor->ScrollBox()->setFocus();
  QTest::qWait(5);
  orphan->Activate(orphan);  // its edits have no place to take the focus in
  ASSERT_EQ(Editor->GetActiveBand(false), orphan);
  EXPECT_EQ(TPageEditor::BandTextEditor(orphan), nullptr);
  QTest::mouseClick(Editor->BoldButton, Qt::LeftButton);
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Es ist noch keine Textänderung möglich!")});
}

// In the main window a click on a tool button gives the focus to the sub-window: bold still
// reaches the title being edited, which is active again afterwards.
TEST_F(PageEditorKeysTest, BoldInASubWindowReachesTheBandTheClickLeft) {
  // Lives for this test only. The editor becomes its child and is deleted with it, before TearDown
  // runs.
  QMdiArea area;
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice(&area));
  QTest::mouseClick(Editor->TButtonFont, Qt::LeftButton);
  ASSERT_TRUE(Editor->BoldButton->isVisible());
  TZRTitelBand* title = FirstBand<TZRTitelBand>();
  ASSERT_NE(title, nullptr);
  TZRRichEdit* edit = title->TextEdit();
  edit->setFocus();
  QTest::qWait(5);
  ASSERT_EQ(Editor->GetActiveBand(false), title);
  edit->selectAll();
  QTest::mouseClick(Editor->BoldButton, Qt::LeftButton);
  QTest::qWait(5);
  QTextCursor c = edit->textCursor();
  c.setPosition(1);
  EXPECT_GE(c.charFormat().fontWeight(), int(QFont::Bold));
  // The click moved the focus away to the sub-window, so finding it in the title's editor again
  // shows that the band was reactivated.
  EXPECT_EQ(QApplication::focusWidget(), edit);
  EXPECT_EQ(Editor->GetActiveBand(false), title);
  // The format change counts as an edit of the title, just as typed text would.
  EXPECT_TRUE(title->Modified());
  // A click into the page's free area forgets the band: bold then changes nothing.
  Editor->ScrollBox()->setFocus();
  QTest::qWait(5);
  ASSERT_EQ(Editor->GetActiveBand(false), nullptr);
  Editor->ItalicButton->setChecked(false);
  QTest::mouseClick(Editor->ItalicButton, Qt::LeftButton);
  // The cursor still stands at position 1 of the title's text, so this reads the character that
  // was made bold before and finds no italic on it.
  EXPECT_FALSE(c.charFormat().fontItalic());
  EXPECT_EQ(Editor->GetActiveBand(false), nullptr);
}

TEST_F(PageEditorKeysTest, TheRightClickOnPositionSearchesAndGoesToTheResult) {
  TPageEditor::Slots().Position = [](TPageEditor&) {};
  std::vector<int32_t> goneTo;
  // Notes the target and reports success without moving, which keeps the test on what is passed
  // on, not on the page change.
  TPageEditor::Slots().GoToRecord = [&](TPageEditor&, int32_t at) {
    goneTo.push_back(at);
    return true;
  };
  std::vector<TPosSearchCall> calls;
  // Captured by reference, so changing it later changes what the hook answers on the next click.
  int32_t answer = 4711;
  SetPosSearchHook([&](TPosSearchCall& call) {
    calls.push_back(call);
    call.ResultPosition = answer;
  });
  ASSERT_NO_FATAL_FAILURE(OpenDemoInvoice());
  ASSERT_TRUE(Editor->TButtonPosition->isEnabled());
  QTest::mouseClick(Editor->TButtonPosition, Qt::RightButton);
  ASSERT_EQ(calls.size(), 1u);
  // The order number is padded with blanks to ten characters: "1100" plus six.
  EXPECT_EQ(calls[0].SearchKey, QStringLiteral("1100      "));
  EXPECT_EQ(calls[0].StartPosition, Editor->FKT_Erf->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt());
  EXPECT_GT(calls[0].StartPosition, 0);
  EXPECT_EQ(goneTo, std::vector<int32_t>{4711});
  // A result of 0 means nothing was found: the second click searches again, so calls grows to 2,
  // but goneTo stays at one entry.
  answer = 0;
  QTest::mouseClick(Editor->TButtonPosition, Qt::RightButton);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(goneTo.size(), 1u);
}

}  // namespace
