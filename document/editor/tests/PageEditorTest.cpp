// The page editor on the demo root: opening through the selection and the document choice
// (both answered by hooks), the head lock, page 1 and paging, the head store, the invoice-number
// check and closing while a wait runs.
#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "DocumentRecords.h"
#include "EditorCalls.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "ProjectHeadCalls.h"
#include "SearchWindows.h"
#include "TSystemInfo.h"
#include "TVAccess.h"
#include "WindowOpener.h"
#include "ZRSearch.h"
#include "ZRAdressBand.h"
#include "ZRBandEdits.h"
#include "ZRCustomBand.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionController.h"
#include "ZRStream.h"

namespace {

// Drives a real TPageEditor with simulated clicks and keys on a demo root written anew into a
// temporary directory for the running test. SetUp puts hooks in place of the message boxes, the
// beep and the selection, choice and explorer windows; they take their answers from fixture
// members and record what was asked, so a test sets Project, Choice, Part, CancelChoice or Answers
// before the click. The usual order is to change records through the helpers, then MakeEditor,
// OpenThroughSelection and, before anything that depends on the page count, WaitForPass. Locks are
// checked from outside through a second engine client from OtherHead.
class PageEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString root;
    // A failed ASSERT inside WriteDemoRoot only returns from that function; the wrapper makes
    // SetUp stop too instead of going on without a complete root.
    ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(FDir, &root));
    FC = std::make_unique<TForm_Controll>();
    // FormControll is a plain global pointer to the object that FC owns. TearDown therefore sets
    // it to null before it resets FC, so that it never points to a destroyed object.
    FormControll = FC.get();
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      // A message with a Yes button is a question and uses up the next entry of Answers. With the
      // list empty it is answered No, so an unplanned question changes nothing but still shows up
      // in Shown.
      if (m.Buttons & mbYes) return Answers.isEmpty() ? int(mrNo) : Answers.takeFirst();
      return int(mrOk);
    });
    TSystemInfo::SetBeepHandler([this] { ++Beeps; });
    // An empty Project plays a selection that was left without a choice: the hook still counts the
    // call but returns false.
    SetSearchFktHook([this](QWidget*, TSearchFktCall& call) {
      call.KommNr = Project;
      ++Selections;
      return !Project.isEmpty();
    });
    // A cancelled choice is reported twice, in call.Cancelled and by the false result; type and
    // part are filled in even then.
    SetDocAuswahlHook([this](QWidget*, TDocAuswahlCall& call) {
      ++Choices;
      call.DocType = Choice;
      call.TeilRecNr = Part;
      call.Cancelled = CancelChoice;
      return !CancelChoice;
    });
    SetDocExplorerHook([this](QWidget*, TDocExplorerCall& call) { Explorer.push_back(call); });
  }
  void TearDown() override {
    // A test may already have closed its editor; the QPointer is null then and the delete does
    // nothing. The editor goes first, while the hooks and FC still exist. The hooks capture this
    // fixture and so have to be removed before it ends.
    delete Editor.data();
    SetSearchFktHook({});
    SetDocAuswahlHook({});
    SetDocExplorerHook({});
    TSystemInfo::SetBeepHandler({});
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    // The tests read static members such as BTRVI::OpenDocumentKonto and LetzteKommNr, which
    // outlive the fixture; the reset keeps one test's project from showing up in the next.
    BTRVI::ResetToInitialValues();
  }

  // A control of another workstation (its own engine client) on the head file.
  std::unique_ptr<TVAccess> OtherHead() {
    auto other = std::make_unique<TVAccess>();
    // The id makes this control a different client from the editor's, which is what lets its reads
    // collide with the editor's lock. It is set before the table is opened.
    QByteArray id(16, '\0');
    id[12] = 'T';
    id[13] = 'W';
    id[14] = 7;
    other->SetClientId(id);
    EXPECT_TRUE(FC->OpenTable(17, other.get()));
    return other;
  }
  // Reads the project's head with 200, the same value the editor has in LockBias. The tests expect
  // 0 when the head was free and 84 when the editor holds it. After a 0 the lock belongs to the
  // other control, so the caller has to unlock it before an editor can open the project.
  int LockFromOther(TVAccess& other, const QString& project) {
    other.ClearBuffer();
    other.SetIndexNumber(6);
    other.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    return other.GetEqual(200);
  }
  std::unique_ptr<TVAccess> Open(int number) {
    auto c = std::make_unique<TVAccess>();
    // EXPECT instead of ASSERT, because an ASSERT expands to a plain return and can't stand in a
    // function with a result. The caller gets the control even if the open failed.
    EXPECT_TRUE(FC->OpenTable(number, c.get()));
    return c;
  }
  // Changes the stored record, so it has to run before the editor opens the project and reads the
  // head into its own buffer. A failed ASSERT ends only this helper; the calling test goes on.
  void SetHeadField(const QString& project, const char* field, const QString& value) {
    auto h = Open(17);
    h->ClearBuffer();
    h->SetIndexNumber(6);
    h->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    ASSERT_EQ(h->GetEqual(), 0);
    ASSERT_TRUE(h->SetFieldValue(QLatin1String(field), value)) << field;
    ASSERT_EQ(h->Update(), 0);
  }
  // Reads through a fresh control and so returns what is stored, not what an open editor has in
  // its buffer. Values can come back padded with blanks, which is why callers trim them unless the
  // padding itself is checked.
  QString HeadValue(const QString& project, const char* field) {
    auto h = Open(17);
    h->ClearBuffer();
    h->SetIndexNumber(6);
    h->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    EXPECT_EQ(h->GetEqual(), 0);
    return h->FieldValue(QLatin1String(field));
  }
  // Appends n positions at the end of the project's chain.
  void AppendPositions(const QString& project, int n) {
    auto head = Open(17);
    auto pos = Open(20);
    head->ClearBuffer();
    head->SetIndexNumber(6);
    head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    ASSERT_EQ(head->GetEqual(), 0);
    int32_t last = 0;
    QString lot, title;
    // The walk ends with the position of the chain's last element in last, and with lot and title
    // of the last element of kind P, so the new positions continue the same title. The project
    // needs at least one element, since the first new record is linked behind last.
    for (TChainWalker w(*pos, FindFirstElement(*head, *pos, project)); w.Next();) {
      last = w.Position();
      if (pos->FieldValue(QStringLiteral("KZ")) == QLatin1String("P")) {
        lot = pos->FieldValue(QStringLiteral("LOSNR")).trimmed();
        title = pos->FieldValue(QStringLiteral("TITELNR")).trimmed();
      }
    }
    for (int i = 0; i < n; ++i) {
      pos->ClearBuffer();
      // The numbers run from 900 upwards; 40 positions get 900 to 939.
      SetChainKey(*pos, project, lot, title, QString::number(900 + i));
      pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
      pos->SetFieldValue(QStringLiteral("VOR"), QString::number(last));
      pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
      pos->SetFieldValue(QStringLiteral("KURZTEXT"), QStringLiteral("Zusatzposition %1").arg(i + 1));
      // A record's position is known only after its insert, so linking takes three writes. With A
      // as the last element, B is inserted with VOR = A, then updated with SELBST = B, and then A
      // gets NAECHST = B. B is the new last element for the next round.
      ASSERT_EQ(pos->Insert(), 0);
      const int32_t self = pos->Position();
      pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
      ASSERT_EQ(pos->Update(), 0);
      // GetDirect loads the predecessor into the same control and replaces the new record there,
      // so self has to be taken before this step.
      pos->SetPosition(last);
      ASSERT_EQ(pos->GetDirect(), 0);
      pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      ASSERT_EQ(pos->Update(), 0);
      last = self;
    }
    // CheckChain returns its findings as a list; an empty one means that the links set above fit
    // together. A broken chain is reported here rather than as a puzzling layout later.
    ASSERT_EQ(CheckChain(*head, *pos, project), QStringList());
  }
  // A head of its own without elements.
  void InsertEmptyHead(const QString& project) {
    auto h = Open(17);
    h->ClearBuffer();
    h->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    h->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    h->SetFieldValue(QStringLiteral("KONTO"), QStringLiteral("10001"));
    h->SetFieldValue(QStringLiteral("TRECHNR"), QStringLiteral("1"));
    ASSERT_EQ(h->Insert(), 0);
  }

  // With WA_DeleteOnClose a closed editor deletes itself and the QPointer turns null, which the
  // tests use as the sign that closing is complete. Maintenance mode is set before the window is
  // shown. A test that needs several editors deletes the old one first, because the assignment
  // only overwrites the pointer.
  TPageEditor* MakeEditor(bool wartung = false) {
    Editor = new TPageEditor;
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    if (wartung) Editor->SetWartungMode(true);
    Editor->resize(900, 700);
    Editor->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Editor));
    return Editor;
  }
  // Opens the project through "&Bearbeiten" as a user does.
  void OpenThroughSelection(const QString& project) {
    // The hook reads Project during the click, so it is set first. The click is handled before
    // mouseClick returns, so the caller can check right away whether a document was opened.
    Project = project;
    QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
  }
  // Waits for the end of the running layout pass (the last-page button comes back).
  void WaitForPass() {
    // Waits at most 400 times 25 ms, about 10 seconds. qWait keeps the event loop running, so the
    // editor can react to the end of the pass.
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
    ASSERT_TRUE(Editor->TButtonLastPage->isEnabled());
  }
  void Click(QToolButton* button) {
    // A click on a hidden or disabled button would do nothing, and the test would fail later at an
    // unrelated check; this names the button at once.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The band numbers of the shown page in list order.
  std::vector<int> BandNumbers() const {
    std::vector<int> n;
    for (TZRCustomBand* b : Editor->CurrentPage()->Bands) n.push_back(b->BandNumber());
    return n;
  }
  // The page's entries that make a band: every entry but the skipped ones.
  int BuiltEntries(int page) {
    // Counts independently of the editor what its page must contain, by the same skipping rules
    // that the test of BuiltPosition checks one by one. A rule changed in the editor has to be
    // changed here as well.
    TZRStreamController* s = Editor->LayoutStream();
    int n = 0;
    // On page 1 a grand total makes no band until an invoice text, lot, title, position or picture
    // has come before it. On later pages the guard is down from the start.
    bool guard = page == 1;
    // The loop ends at the first entry of another page. On the last page it relies on the read
    // behind the last entry giving a different Page; e is new in each round, so nothing of the
    // entry before is left in it.
    for (int o = s->FirstEntryOfPage(page);; ++o) {
      TLayoutEntry e;
      s->ReadEntry(o, e);
      if (e.Page != page) break;
      // A continuation of height 10 is skipped, one of height 11 gets its band.
      if ((e.BandKind == BandKind::PositionContinued || e.BandKind == BandKind::TextContinued) && e.Height <= 10)
        continue;
      if (e.BandKind == BandKind::GrandTotal && guard) continue;
      if (e.BandKind == BandKind::InvoiceText || e.BandKind == BandKind::Lot || e.BandKind == BandKind::Title ||
          e.BandKind == BandKind::Position || e.BandKind == BandKind::Picture)
        guard = false;
      if (e.BandKind == 6 || e.BandKind == 8 || e.BandKind == 13 || e.BandKind > 15) continue;
      ++n;
    }
    return n;
  }

  // Declared before FC and therefore destroyed after it, so the directory is removed only when the
  // form object is gone.
  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FC;
  QPointer<TPageEditor> Editor;
  QStringList Shown;
  // Taken from the front, one for each question with a Yes button; any other message leaves the
  // list alone.
  QList<int> Answers;
  // These count over the whole test, also when it makes several editors one after the other.
  int Beeps = 0, Selections = 0, Choices = 0;
  QString Project;
  TDocType Choice = dtAngebot;
  int Part = 0;
  bool CancelChoice = false;
  std::vector<TDocExplorerCall> Explorer;
};

TEST(PageEditorRules, EveryDocumentTypeHasItsPrintFormKind) {
  // The kinds are written out because they follow no order: Abschlagsrechnung has 6, Teilrechnung
  // 4, Rechnung 3. For dtDirektrechnung -1 is expected, and the choice test below shows that this
  // type opens no document. A type added later is not noticed here until it gets its own row.
  const std::pair<TDocType, int> table[] = {
      {dtProjekt, 0},           {dtAngebot, 1},         {dtAuftrag, 2},
      {dtAbschlagsrechnung, 6}, {dtTeilRechnung, 4},    {dtRechnung, 3},
      {dtSchlussrechnung, 7},   {dtDirektrechnung, -1}, {dtGutschrift, 8},
  };
  for (const auto& [type, kind] : table) EXPECT_EQ(DocTypeFormKind(type), kind) << int(type);
}

TEST_F(PageEditorTest, KindNineOpensTheEditorInMaintenanceModeWithTheStartToolbar) {
  QMdiArea area;
  TWindowOpener opener(&area);
  EXPECT_FALSE(opener.IsAvailable(9));
  // The slots are shared by all editors and RegisterEditorWindows fills them. They are put back at
  // the end, otherwise "Ne&u" would stay enabled for the editors of later tests.
  const TPageEditor::Commands saved = TPageEditor::Slots();
  RegisterEditorWindows(&opener);
  ASSERT_TRUE(opener.IsAvailable(9));
  area.resize(1000, 800);
  area.show();
  QWidget* w = opener.OpenChildWindow(9, QStringLiteral("Wartungsrechnung"));
  ASSERT_NE(w, nullptr);
  auto* editor = qobject_cast<TPageEditor*>(w);
  ASSERT_NE(editor, nullptr);
  // This editor was made by the opener, not by MakeEditor. Handing it to the QPointer lets the
  // test see below that it was deleted.
  Editor = editor;
  EXPECT_EQ(editor->objectName(), QStringLiteral("PageEditor"));
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("Wartungsrechnung"));
  EXPECT_TRUE(editor->WartungMode());
  EXPECT_FALSE(editor->CloseWhenCancelled);
  EXPECT_EQ(editor->ToolbarKind(), 1);
  QTest::qWait(20);
  for (QToolButton* b : {editor->TButtonBearbeiten, editor->TButtonLastDoc, editor->TButtonNeuanlegen,
                         editor->TButtonBeenden})
    EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
  for (QToolButton* b : {editor->TButtonSpeichern, editor->TButtonDrucken, editor->TButtonExplorer,
                         editor->TButtonDoc, editor->TButtonExplorerWert, editor->TButtonProjekt})
    EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
  EXPECT_TRUE(editor->TButtonBearbeiten->isEnabled());
  EXPECT_FALSE(editor->TButtonNext->isEnabled());
  // Registering filled the slot of "Ne&u".
  EXPECT_TRUE(editor->TButtonNeuanlegen->isEnabled());
  EXPECT_EQ(editor->LockBias, 200);
  // The editor sits in a window of the MDI area, and it is that window which gets closed. The
  // deletion takes place in a later round of the event loop, for which the wait gives time.
  editor->parentWidget()->close();
  QTest::qWait(20);
  EXPECT_TRUE(Editor.isNull());
  TPageEditor::Slots() = saved;
}

TEST_F(PageEditorTest, OpeningShowsPageOneBandByBandAndPagesThroughTheDocument) {
  // The extra positions bring the document to at least three pages, so that page 2 is neither the
  // first nor the last.
  AppendPositions(QStringLiteral("1001"), 40);
  MakeEditor();
  OpenThroughSelection(QStringLiteral("1001"));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Selections, 1);
  EXPECT_EQ(Choices, 1);
  EXPECT_EQ(Editor->ToolbarKind(), 2);
  EXPECT_TRUE(Editor->TButtonSpeichern->isVisible());
  EXPECT_FALSE(Editor->TButtonBearbeiten->isVisible());
  ASSERT_NE(Editor->CurrentPage(), nullptr);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 1);
  EXPECT_EQ(Editor->ProjectKey.trimmed(), QStringLiteral("1001"));
  EXPECT_EQ(BTRVI::OpenDocumentKonto, QStringLiteral("10001"));
  WaitForPass();
  // The page count is final only when the layout pass has ended, hence the wait before it.
  const int pages = Editor->LastPage();
  ASSERT_GE(pages, 3);
  EXPECT_EQ(Editor->TButtonLastPage->toolTip(), QStringLiteral("Seiten gesamt: %1").arg(pages));
  // A band per entry of page 1, numbered 1..n in order.
  Click(Editor->TButtonFirstPage);
  EXPECT_EQ(int(Editor->BandCount), BuiltEntries(1));
  // The expected numbers are built from BandCount itself, which the line before has compared with
  // the layout. Together the two checks find a missing band as well as a gap or a double in the
  // numbering.
  std::vector<int> expected(size_t(Editor->BandCount));
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = int(i) + 1;
  EXPECT_EQ(BandNumbers(), expected);

  Click(Editor->TButtonNext);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 2);
  EXPECT_EQ(int(Editor->BandCount), BuiltEntries(2));
  EXPECT_EQ(Editor->GetActiveBandNr(), 1);
  Click(Editor->TButtonPrev);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 1);
  Click(Editor->TButtonLastPage);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, pages);
  EXPECT_EQ(int(Editor->BandCount), BuiltEntries(pages));
  // "next" on the last page rebuilds the last page.
  QPointer<TZRCustomPage> last = Editor->CurrentPage();
  Click(Editor->TButtonNext);
  ASSERT_NE(Editor->CurrentPage(), nullptr);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, pages);
  EXPECT_TRUE(last.isNull());
  EXPECT_EQ(Editor->WantedPage, pages);
  Click(Editor->TButtonFirstPage);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 1);
  // Even "next" on the last page counts as a valid command; beeps belong to a document without
  // pages to turn, as the next test shows.
  EXPECT_EQ(Beeps, 0);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PageEditorTest, AnEmptyDocumentFocusesTheAddressBandAndPagingBeeps) {
  InsertEmptyHead(QStringLiteral("1999"));
  MakeEditor();
  OpenThroughSelection(QStringLiteral("1999"));
  ASSERT_TRUE(Editor->DocumentOpen());
  auto* first = qobject_cast<TZRFirstPage*>(Editor->CurrentPage());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->AddressBand, nullptr);
  QTest::qWait(20);
  QWidget* focus = QApplication::focusWidget();
  // The focus may be on the band itself or on one of the edits inside it; both count.
  EXPECT_TRUE(focus == first->AddressBand || first->AddressBand->isAncestorOf(focus));
  // A QPointer rather than a plain pointer: a new page could be given the address of a deleted one
  // and would then look like the old.
  QPointer<TZRCustomPage> page = Editor->CurrentPage();
  for (QToolButton* b : {Editor->TButtonNext, Editor->TButtonPrev, Editor->TButtonFirstPage}) Click(b);
  EXPECT_EQ(Beeps, 3);
  EXPECT_EQ(Editor->CurrentPage(), page.data());  // nothing was rebuilt
}

// Every way the choice ends without a document leaves the head unlocked for other workstations.
TEST_F(PageEditorTest, AChoiceThatOpensNothingUnlocksTheHead) {
  struct TCase {
    const char* Name;
    bool Cancel;
    TDocType Type;
    int Part;
  };
  // Part 41 is refused here, while the part invoice test opens parts 2 and 3.
  const TCase cases[] = {
      {"cancelled", true, dtAngebot, 0},
      {"Direktrechnung", false, dtDirektrechnung, 0},
      {"part 41", false, dtTeilRechnung, 41},
  };
  auto other = OtherHead();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeEditor();
    CancelChoice = c.Cancel;
    Choice = c.Type;
    Part = c.Part;
    OpenThroughSelection(QStringLiteral("1001"));
    EXPECT_FALSE(Editor->DocumentOpen());
    EXPECT_EQ(Editor->CurrentPage(), nullptr);
    EXPECT_EQ(Editor->ToolbarKind(), 1);
    // The editor still exists at this point, so the free head is the result of the ended choice
    // and not of the editor's destruction.
    EXPECT_EQ(LockFromOther(*other, QStringLiteral("1001")), 0);
    // Gives back the lock that the check has just taken; otherwise the next case would find the
    // head held by another workstation.
    other->Unlock(0);
    delete Editor.data();
  }
}

TEST_F(PageEditorTest, OpenedHeadIsLockedUntilTheDocumentIsDropped) {
  MakeEditor();
  OpenThroughSelection(QStringLiteral("1001"));
  ASSERT_TRUE(Editor->DocumentOpen());
  auto other = OtherHead();
  // 84 is the engine's status for a record locked by another client.
  EXPECT_EQ(LockFromOther(*other, QStringLiteral("1001")), 84);
  // A close while the pages are still prepared goes on when the preparation has ended.
  Editor->close();
  // The editor may outlive close() by the rest of the preparation, so its end is waited for, up to
  // about 10 seconds. Asking for the lock earlier could still meet the editor's own.
  for (int i = 0; i < 400 && Editor; ++i) QTest::qWait(25);
  EXPECT_TRUE(Editor.isNull());
  EXPECT_EQ(LockFromOther(*other, QStringLiteral("1001")), 0);
}

TEST_F(PageEditorTest, AHeadHeldElsewhereAsksForTheExplorerAndOpensNothing) {
  auto other = OtherHead();
  // The other workstation keeps this lock through both rounds, so the Yes and the No answer meet
  // the same situation.
  ASSERT_EQ(LockFromOther(*other, QStringLiteral("1001")), 0);
  const int32_t headPos = other->Position();
  const QString text = QStringLiteral(
      "Das Projekt \"1001\" kann nicht geöffnet werden,\r\nweil es von einem anderen Benutzer/Arbeitsplatz "
      "bearbeitet wird.\r\n\r\nSie haben die Möglichkeit die Projekteigenschaften aufzurufen.\r\nMöchten Sie dies "
      "jetzt tun?");
  for (int answer : {int(mrNo), int(mrYes)}) {
    SCOPED_TRACE(answer);
    MakeEditor();
    Shown.clear();
    Explorer.clear();
    Answers = {answer};
    OpenThroughSelection(QStringLiteral("1001"));
    EXPECT_EQ(Shown, QStringList({text}));
    EXPECT_FALSE(Editor->DocumentOpen());
    EXPECT_EQ(Editor->ToolbarKind(), 1);
    // The counter is not reset between the rounds: neither answer may lead to the document choice,
    // because the lock is tried before it.
    EXPECT_EQ(Choices, 0);
    if (answer == mrYes) {
      ASSERT_EQ(Explorer.size(), 1u);
      EXPECT_TRUE(Explorer[0].ReadOnly);
      // The explorer is pointed at the very record that is locked elsewhere, and read-only, since
      // the lock was not obtained.
      EXPECT_EQ(Explorer[0].HeadPosition, headPos);
    } else {
      EXPECT_TRUE(Explorer.empty());
    }
    // The head control was reopened and reads again.
    EXPECT_TRUE(Editor->FKT_Erf->IsOpen());
    delete Editor.data();
  }
}

TEST_F(PageEditorTest, AnUnknownProjectShowsItsStatus) {
  MakeEditor();
  // The selection hook accepts any project that isn't empty, so the failure comes from reading the
  // head. Status 4 is the engine's "key not found".
  OpenThroughSelection(QStringLiteral("4711"));
  EXPECT_EQ(Shown, QStringList({QStringLiteral("Projekt kann nicht geöffnet werden.\r\n\r\nProjekt: 4711\r\nStatus: 4")}));
  EXPECT_FALSE(Editor->DocumentOpen());
  EXPECT_EQ(Choices, 0);
}

TEST_F(PageEditorTest, MaintenanceModeOpensAHeadWithInvoiceNumberAsInvoiceUnasked) {
  SetHeadField(QStringLiteral("1001"), "RECHNNR", QStringLiteral("R-77"));
  MakeEditor(true);
  OpenThroughSelection(QStringLiteral("1001"));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Choices, 0);
  // The hook would have answered dtAngebot, the default of Choice; the invoice type therefore
  // comes from the head's number alone.
  EXPECT_EQ(Editor->DocType, dtRechnung);
  EXPECT_EQ(Editor->PartNumber, 0);
}

TEST_F(PageEditorTest, APartInvoiceTakesNumberAndDateOfItsPartPayment) {
  {
    auto z = Open(25);
    z->ClearBuffer();
    z->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    // The part number goes into the lot place of the chain key, with "T" as the last key part.
    // Only part 2 gets such a record; part 3 is the case without one, where the head's own number
    // stays and the date is today's.
    SetChainKey(*z, QStringLiteral("1001"), QStringLiteral("2"), QString(), QStringLiteral("T"));
    z->SetFieldValue(QStringLiteral("RECHNNR"), QStringLiteral("TR-2"));
    z->SetFieldValue(QStringLiteral("REDATUM"), QStringLiteral("15.03.24"));
    ASSERT_EQ(z->Insert(), 0);
  }
  // Dates are compared as days since 30.12.1899, the zero day of Delphi's TDateTime; 15.03.2024 is
  // day 45366.
  const int today = int(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
  struct TCase {
    int Part;
    QString Number;
    int Day;
  };
  const QString before = HeadValue(QStringLiteral("1001"), "RECHNNR").trimmed();
  for (const TCase& c : {TCase{2, QStringLiteral("TR-2"), int(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 15)))},
                         TCase{3, before, today}}) {
    SCOPED_TRACE(c.Part);
    MakeEditor();
    Choice = dtTeilRechnung;
    Part = c.Part;
    OpenThroughSelection(QStringLiteral("1001"));
    ASSERT_TRUE(Editor->DocumentOpen());
    EXPECT_EQ(Editor->FKT_Erf->FieldValue(QStringLiteral("RECHNNR")).trimmed(), c.Number);
    const double day = Editor->FKT_Erf->FieldValue(QStringLiteral("RechDate")).replace(',', '.').toDouble();
    EXPECT_EQ(int(day), c.Day);
    delete Editor.data();
  }
}

TEST_F(PageEditorTest, StoreHeadWritesTheKeyJustifiedAndReportsAFailedInsert) {
  MakeEditor();
  OpenThroughSelection(QStringLiteral("1001"));
  ASSERT_TRUE(Editor->DocumentOpen());
  TVAccess& head = *Editor->FKT_Erf;
  // A new head "12" from the buffer of the open one.
  Editor->NewDocument = true;
  head.SetFieldValue(QStringLiteral("KEY"), QStringLiteral("12"));
  // The copied numbers are emptied so that the new head doesn't carry those of 1001 a second time.
  head.SetFieldValue(QStringLiteral("RECHNNR"), QString());
  head.SetFieldValue(QStringLiteral("ANGEBOTSNR"), QString());
  head.SetFieldValue(QStringLiteral("AUFTRAGSNR"), QString());
  EXPECT_EQ(Editor->StoreHead(), 0) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_FALSE(Editor->NewDocument);
  // The typed "12" is stored left-justified and filled with blanks to ten characters.
  EXPECT_EQ(HeadValue(QStringLiteral("12"), "KEY"), QStringLiteral("12        "));
  auto other = OtherHead();
  EXPECT_EQ(LockFromOther(*other, QStringLiteral("12")), 84);  // re-read with the lock
  // The same key again: the insert fails, the message says so, the document stays new.
  Shown.clear();
  Editor->NewDocument = true;
  // Status 5 is the engine's "duplicate key": head 12 exists since the first store. Because
  // NewDocument stays set, another attempt would again be an insert.
  EXPECT_EQ(Editor->StoreHead(), 5);
  EXPECT_EQ(Shown, QStringList({QStringLiteral("Das neue Projekt konnte nicht gespeichert werden.\r\n\r\nStatus: 5")}));
  EXPECT_TRUE(Editor->NewDocument);
}

// Storing the open head fails when its key is taken by another project: the update's message
// names the status, the head keeps its number as it was.
TEST_F(PageEditorTest, StoreHeadReportsAFailedUpdate) {
  InsertEmptyHead(QStringLiteral("2000"));
  MakeEditor();
  OpenThroughSelection(QStringLiteral("1001"));
  ASSERT_TRUE(Editor->DocumentOpen());
  ASSERT_FALSE(Editor->NewDocument);
  // This changes only the editor's buffer. The stored head keeps the key 1001, which is why
  // HeadValue can still find it under that key after the failed update.
  Editor->FKT_Erf->SetFieldValue(QStringLiteral("KEY"), QStringLiteral("2000"));
  Shown.clear();
  EXPECT_EQ(Editor->StoreHead(), 5);
  EXPECT_EQ(Shown, QStringList({QStringLiteral("Das Projekt konnte nicht gespeichert werden.\r\n\r\nStatus: 5")}));
  EXPECT_FALSE(Editor->NewDocument);
  EXPECT_EQ(HeadValue(QStringLiteral("1001"), "KEY").trimmed(), QStringLiteral("1001"));
}

// The demo's maintenance invoice: opened unasked in maintenance mode, paged to its end, and its
// invoice number changed only after the check.
TEST_F(PageEditorTest, TheDemoInvoiceOpensAtPageOneAndGuardsItsInvoiceNumber) {
  InsertEmptyHead(QStringLiteral("2000"));
  // This is the number that the "used elsewhere" case runs into below; the message names 2000 as
  // its project.
  SetHeadField(QStringLiteral("2000"), "RECHNNR", QStringLiteral("R-2000"));
  MakeEditor(true);
  OpenThroughSelection(QStringLiteral("1100"));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Choices, 0);
  EXPECT_EQ(Editor->DocType, dtRechnung);
  WaitForPass();
  const int pages = Editor->LastPage();
  EXPECT_GE(pages, 3);
  for (int p = 2; p <= pages; ++p) {
    Click(Editor->TButtonNext);
    EXPECT_EQ(Editor->CurrentPage()->PageNumber, p);
  }
  Click(Editor->TButtonFirstPage);
  auto* first = qobject_cast<TZRFirstPage*>(Editor->CurrentPage());
  ASSERT_NE(first, nullptr);
  TZREdit* edit = first->AddressBand->RechnungsNr;
  ASSERT_NE(edit, nullptr);
  const QString old = edit->text().trimmed();
  ASSERT_FALSE(old.isEmpty());
  const QString confirm = QStringLiteral("Achtung: Möchten Sie die Rechnungsnummer wirklich ändern?\r\n\r\nAlte Rechnungsnr.: ") +
                          old + QStringLiteral("\r\nNeue Rechnungsnr.: ");
  struct TCase {
    const char* Name;
    int Answer;
    QString Typed;
    QString Kept;
    QStringList Messages;
  };
  const QString notChanged = QStringLiteral("Die Rechnungsnummer wurde NICHT geändert.");
  // The order matters: the first two cases leave the old number in place, so the question text
  // built from it fits all three. The accepted case changes the number and has to come last. The
  // blanks typed around R-2000 must be gone in the message.
  const TCase cases[] = {
      {"cancelled", mrCancel, QStringLiteral("R-5555"), old, {confirm + QStringLiteral("R-5555"), notChanged}},
      {"used elsewhere", mrYes, QStringLiteral(" R-2000 "), old,
       {confirm + QStringLiteral("R-2000"), QStringLiteral("Die Rechnungsnummer ist bereits im Projekt \"2000\" vergeben!"),
        notChanged}},
      {"accepted", mrYes, QStringLiteral("R-5555"), QStringLiteral("R-5555"),
       {confirm + QStringLiteral("R-5555"), QStringLiteral("Die Rechnungsnummer wurde geändert.")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Shown.clear();
    Answers = {c.Answer};
    QTest::mouseClick(edit, Qt::LeftButton);
    // Typing replaces the whole old number instead of being inserted into it.
    edit->selectAll();
    QTest::keyClicks(edit, c.Typed);
    Editor->ScrollBox()->setFocus();  // leaving the edit ends the entry
    QTest::qWait(10);
    EXPECT_EQ(edit->text(), c.Kept);
    EXPECT_FALSE(edit->isModified());
    EXPECT_EQ(Shown, c.Messages);
  }
}

// The form's fields reach its right-hand margin: the work page must hold them whole, and where
// the window is narrower the scroll area brings the right edge into view.
TEST_F(PageEditorTest, TheWorkPageHoldsEveryBandControlAndScrollsToItsRightEdge) {
  MakeEditor(true);
  OpenThroughSelection(QStringLiteral("1100"));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  WaitForPass();
  TZRWorkPage* work = Editor->WorkPage();
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    if (page == 2) Click(Editor->TButtonNext);
    ASSERT_EQ(Editor->CurrentPage()->PageNumber, page);
    TZRCustomPage* shown = Editor->CurrentPage();
    int rightMost = 0;
    QString rightMostName;
    for (QWidget* w : shown->findChildren<QWidget*>()) {
      // The bands themselves are left out, since only the controls on them are to be measured.
      // isVisibleTo asks for visibility relative to the work page, so controls scrolled out of
      // view are measured too.
      if (!w->isVisibleTo(work) || qobject_cast<TZRCustomBand*>(w)) continue;
      const int right = w->mapTo(shown, QPoint(w->width(), 0)).x();
      if (right > rightMost) {
        rightMost = right;
        rightMostName = w->objectName();
      }
    }
    // The demo form's value column ends at its printable width of 190 mm (718 pixels).
    EXPECT_GE(rightMost, 700) << rightMostName.toStdString();
    EXPECT_LE(rightMost, shown->width()) << rightMostName.toStdString();
    // The page lies on the work page left of its shadow.
    EXPECT_LE(shown->geometry().right(), work->width() - kWorkPageFrame);
  }
  Editor->resize(Editor->minimumSize());
  QTest::qWait(20);
  QScrollBar* bar = Editor->ScrollBox()->horizontalScrollBar();
  // The scrolling check means something only if the smallest window really is narrower than the
  // work page.
  ASSERT_LT(Editor->ScrollBox()->viewport()->width(), work->width());
  bar->setValue(bar->maximum());
  QTest::qWait(20);
  // The right edge is measured in viewport coordinates; with the bar at its maximum it must not
  // lie beyond the viewport's width.
  const QPoint right = work->mapTo(Editor->ScrollBox()->viewport(), QPoint(work->width(), 0));
  EXPECT_LE(right.x(), Editor->ScrollBox()->viewport()->width());
}

// "&Bearbeiten" with the real project selection (no hook), as the main window's editor opens it:
// the list shows the demo's maintenance documents, finds 1100 as it is typed, and Return in the
// list opens its invoice.
TEST_F(PageEditorTest, TheSelectionListsTheDemoProjectsAndOpensTheTakenOne) {
  // Takes away the fixture's answer, so that the real search window opens.
  SetSearchFktHook({});
  MakeEditor(true);
  QStringList atShow, typed;
  bool overlap = false;
  // The search window is modal, so the click further down returns only after it has closed. The
  // timer runs in the window's own event loop and works it from there.
  QTimer driver;
  driver.setInterval(50);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* w = qobject_cast<TSearchFkt*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    // Stopped before anything is typed: processEvents and the simulated keys could otherwise let
    // the timer fire again and start the lambda a second time inside itself.
    driver.stop();
    QApplication::processEvents();
    atShow = w->List->LinesShown();
    // No label of the key panel lies over a field.
    const QList<QLabel*> labels = w->EditKommNr->parentWidget()->findChildren<QLabel*>();
    for (QLabel* l : labels)
      for (QLineEdit* e : {w->EditKommNr, w->EditKundenKey, w->EditBaustelle})
        if (l->isVisible() && l->geometry().intersects(e->geometry())) overlap = true;
    w->EditKommNr->setFocus();
    w->EditKommNr->selectAll();
    QTest::keyClicks(w->EditKommNr, QStringLiteral("1100"));
    typed = w->List->LinesShown();
    if (typed.isEmpty() || !typed.first().startsWith(QStringLiteral("1100"))) {
      w->BtnBeenden->click();  // nothing to take: leave the window instead of waiting forever
      return;
    }
    QTest::keyClick(w->EditKommNr, Qt::Key_Return);  // to the list
    // The first Return has moved the focus into the list, so this one goes to whichever widget has
    // the focus now and takes the marked line.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  driver.start();
  QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
  // Needed if the window never appeared; the timer would then still be running and could act on a
  // later window.
  driver.stop();
  EXPECT_FALSE(atShow.isEmpty());
  EXPECT_FALSE(overlap);
  ASSERT_FALSE(typed.isEmpty());
  EXPECT_TRUE(typed.first().startsWith(QStringLiteral("1100"))) << typed.first().toStdString();
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Editor->DocType, dtRechnung);
  EXPECT_EQ(Editor->SelectedKey.trimmed(), QStringLiteral("1100"));
  EXPECT_EQ(BTRVI::LetzteKommNr.trimmed(), QStringLiteral("1100"));
  WaitForPass();
  EXPECT_GE(Editor->LastPage(), 3);
}

// How one layout entry becomes a band: skipped entries give their band number back.
TEST_F(PageEditorTest, SkippedEntriesUseNoBandNumber) {
  MakeEditor();
  OpenThroughSelection(QStringLiteral("1001"));
  ASSERT_TRUE(Editor->DocumentOpen());
  WaitForPass();
  struct TCase {
    const char* Name;
    uint8_t Kind;
    int Height;
    bool Guard;
    bool Built;
  };
  const TCase cases[] = {
      {"continuation of 10", BandKind::PositionContinued, 10, false, false},
      {"text continuation of 4", BandKind::TextContinued, 4, false, false},
      {"grand total after pre-texts only", BandKind::GrandTotal, 60, true, false},
      {"grand total after a position", BandKind::GrandTotal, 60, false, true},
      {"unknown kind", 13, 30, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLayoutEntry e;
    e.Page = 1;
    e.BandKind = c.Kind;
    e.Height = c.Height;
    // The guard is set by hand, so the same grand total can be tried before and after the first
    // real element without a document for each case.
    Editor->FirstPageGuard = c.Guard;
    const int before = int(Editor->CurrentPage()->Bands.size());
    // The caller passes the number the next band would get. With 5 bands on the page that is 6: a
    // built band keeps it, a skipped entry sets it back to 5, so the following entry gets 6 again.
    int bandNo = before + 1;
    Editor->BuiltPosition(e, bandNo);
    EXPECT_EQ(bandNo, c.Built ? before + 1 : before);
    ASSERT_EQ(int(Editor->CurrentPage()->Bands.size()), c.Built ? before + 1 : before);
    if (c.Built) {
      EXPECT_EQ(Editor->CurrentPage()->Bands.last()->BandNumber(), before + 1);
    }
  }
}

TEST_F(PageEditorTest, ClosingDuringASlowedPageWaitEndsTheThreadAndUnlocks) {
  // With 150 ms for each text, 40 added positions would take about 6 seconds to measure, far
  // longer than the user needs to close the window.
  AppendPositions(QStringLiteral("1001"), 40);
  // Every text measured takes a while, so the wait for page 1 is still running when the user
  // closes the window.
  struct TSlowMeasurer : TElementTextMeasurer {
    // Atomic because the layout's thread counts while the test reads.
    std::atomic<int> Calls{0};
    int MeasureText(QChar, const QString&, const QString&, const QString&, const QString&, int32_t, int, TVAccess*,
                    TVAccess*) override {
      ++Calls;
      QThread::msleep(150);
      return 0;
    }
  } slow;
  MakeEditor();
  Editor->MeasurerOverride = &slow;
  int ticks = 0;
  int busyOnClose = 0;
  Editor->OnWaitTick = [this, &ticks, &busyOnClose] {
    // Only the first tick acts; the later ones are just counted, so the window is closed once.
    if (++ticks != 1) return;
    // A command started during the wait does nothing; closing hides the window at once.
    Editor->TButtonBearbeitenClick();
    Editor->TButtonNextClick();
    // A depth of 1 is the opening itself. If one of the two commands had been let in, it would
    // have shown here or in the Selections counter checked below.
    busyOnClose = Editor->BusyDepth();
    Editor->close();
    EXPECT_TRUE(Editor->isHidden());
  };
  OpenThroughSelection(QStringLiteral("1001"));
  for (int i = 0; i < 200 && !Editor.isNull(); ++i) QTest::qWait(10);
  EXPECT_TRUE(Editor.isNull());
  EXPECT_GE(ticks, 1);
  EXPECT_GE(slow.Calls.load(), 1);
  EXPECT_EQ(busyOnClose, 1);
  EXPECT_EQ(Selections, 1);
  EXPECT_EQ(Choices, 1);
  auto other = OtherHead();
  EXPECT_EQ(LockFromOther(*other, QStringLiteral("1001")), 0);
}

// The layout counts each position as high as its band shows it, so that a page ends where its
// last band ends: page 1 of the demo invoice is filled to its foot, and no page leaves room below
// its last band for the next page's first position.
TEST_F(PageEditorTest, EveryPageEndsWhereItsLastBandEnds) {
  MakeEditor(true);
  OpenThroughSelection(QStringLiteral("1100"));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  WaitForPass();
  const int pages = Editor->LastPage();
  ASSERT_GE(pages, 3);
  TZRStreamController* s = Editor->LayoutStream();
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE(p);
    if (p > 1) Click(Editor->TButtonNext);
    TZRCustomPage* page = Editor->CurrentPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->PageNumber, p);
    // The layout's height of each position on this page, by record position, to be compared with
    // the band that shows the same record.
    std::map<int32_t, int> entryHeight;
    for (int o = s->FirstEntryOfPage(p);; ++o) {
      TLayoutEntry e;
      s->ReadEntry(o, e);
      if (e.Page != p) break;
      if (e.BandKind == BandKind::Position) entryHeight[e.RecordPos] = e.Height;
    }
    // The foot starts as the page's lower edge and moves up to the highest band aligned to the
    // bottom; lastBottom is the lowest edge of the remaining bands. The space between the two is
    // the room left on the page.
    int positions = 0, lastBottom = 0, foot = page->height();
    for (QObject* o : page->children()) {
      auto* b = qobject_cast<TZRCustomBand*>(o);
      if (!b || !b->isVisible()) continue;
      if (b->Align() == TBandAlign::Bottom) foot = std::min(foot, b->y());
      else lastBottom = std::max(lastBottom, b->y() + b->height());
      if (!qobject_cast<TZRPosBand*>(b)) continue;
      ++positions;
      // This has to come before the lookup, because operator[] would add a missing record with
      // height 0 and spoil the count compared after the loop.
      ASSERT_TRUE(entryHeight.count(b->RecordPosition()));
      EXPECT_EQ(b->height(), entryHeight[b->RecordPosition()]) << b->RecordPosition();
    }
    EXPECT_EQ(positions, int(entryHeight.size()));
    if (p == pages) break;
    TLayoutEntry next;
    s->ReadFirstEntryOfPage(p + 1, next);
    // With 40 pixels left, the next page's first position must be higher than 40, otherwise it
    // would have fitted here. A page that begins with another kind of entry says nothing about
    // this, and the last page may end anywhere.
    if (next.BandKind == BandKind::Position) {
      EXPECT_LT(foot - lastBottom, next.Height);
    }
  }
}

// Paint events a widget receives, with the union of their regions.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget* w) { w->installEventFilter(this); }
  int Count = 0;
  QRegion Painted;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++Count;
      Painted += static_cast<QPaintEvent*>(e)->region();
    }
    // False passes the event on, so the watched widget still paints itself. The filter ends with
    // the watch object, as QObject removes it on destruction.
    return false;
  }
};

// Every band left or entered moves the focus through the scroll box. Only its frame (where a
// style draws a focus) is repainted, never the tall scroll bar inside it, and what is on screen
// there stays what a fresh rendering shows.
TEST_F(PageEditorTest, AFocusChangeOfTheScrollBoxRepaintsItsFrameButNotItsScrollBar) {
  MakeEditor(true);
  OpenThroughSelection(QStringLiteral("1100"));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  WaitForPass();
  QScrollArea* box = Editor->ScrollBox();
  QScrollBar* bar = box->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  // Lets paint events left from opening run out before the first watch is set up.
  QTest::qWait(20);
  const QRegion frame = QRegion(box->rect()).subtracted(QRegion(box->contentsRect()));
  // With a style that draws no frame the region would be empty, and the check of the repainted
  // frame would pass without proving anything.
  ASSERT_FALSE(frame.isEmpty());
  struct TStep {
    const char* What;
    std::function<void()> Do;
  };
  // The steps build on each other: the focus first goes into the box, then back to a band, and the
  // page changes start from there.
  const TStep steps[] = {
      {"focus into the scroll box", [&] { box->setFocus(); }},
      {"focus back to a band", [&] { Editor->SetActiveBand(1); }},
      {"TButtonLastPage", [&] { Click(Editor->TButtonLastPage); }},
      {"TButtonFirstPage", [&] { Click(Editor->TButtonFirstPage); }},
      {"TButtonNext", [&] { Click(Editor->TButtonNext); }},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.What);
    const bool hadFocus = box->hasFocus();
    // New watches for each step, so the counts start at zero and belong to this step alone.
    TPaintWatch barWatch(bar), boxWatch(box);
    step.Do();
    QTest::qWait(20);
    EXPECT_EQ(barWatch.Count, 0);
    // The frame has to be painted completely, but only if the step left the box with a different
    // focus state than before.
    if (box->hasFocus() != hadFocus) {
      EXPECT_EQ(boxWatch.Painted.intersected(frame), frame);
    }
    // The screen shows the frame and the scroll bar as a fresh rendering of the box does.
    const QImage shown = box->screen()->grabWindow(Editor->winId()).toImage();
    const QImage fresh = Editor->grab().toImage();
    ASSERT_EQ(shown.size(), fresh.size());
    const QPoint at = box->mapTo(Editor, QPoint(0, 0));
    // Frame and scroll bar are brought to the box's coordinates and then moved by at into those of
    // the editor, which both pictures cover. Both are converted to RGB32 so that only colours are
    // compared, not pixel formats.
    for (const QRect& r : frame + QRegion(bar->geometry().translated(bar->parentWidget()->mapTo(box, QPoint(0, 0)))))
      EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32).copy(r.translated(at)) ==
                  fresh.convertToFormat(QImage::Format_RGB32).copy(r.translated(at)))
          << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  }
}

}  // namespace
