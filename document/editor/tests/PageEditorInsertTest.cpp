// The page editor's insert, delete and new-document commands on the demo root's maintenance
// invoice R-1100 (project 1100: pre-text, lots 01 and 02 of two titles of ten positions each,
// closing text), driven as a user does: a band focused, the command's button clicked, the
// questions answered by the message hook.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <ostream>

#include "BTRVIParams.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "DocumentRecords.h"
#include "EditorCalls.h"
#include "EditorLogic.h"
#include "ElementCopier.h"
#include "FormControll.h"
#include "HelpHook.h"
#include "LockHolderProcess.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "PageEdit.h"
#include "ProjectHeadCalls.h"
#include "SearchWindows.h"
#include "TSystemInfo.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRChainOps.h"
#include "ZRFrameBands.h"
#include "ZRGSumBand.h"
#include "ZRLabel.h"
#include "ZRLosBand.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionContr.h"
#include "ZRTextBands.h"
#include "ZRTitelBand.h"
#include "ZRZwischenSumBand.h"

namespace {

// Drives the editor's insert, delete and new-document commands and checks their effect in the
// files rather than on the screen alone. A test takes the chain of elements, opens the editor,
// focuses a band, clicks a command and reads the chain again through table views of its own.
// Questions are answered from the queue Answers, which must be filled before the command runs, and
// the texts shown are gathered in Shown and Records. Some edits reach the files only when their
// band is left or the editor closes, so tests that type something close the editor before they
// read. Rules without a window are tested directly.
const QString kDemo = QStringLiteral("1100");

// One element of the chain as the test compares it.
struct TElem {
  // The record's position in the file. It identifies an element even when its numbers change, so
  // an inserted or moved element can be told from a renumbered one.
  int32_t Pos = 0;
  QString Kz, Lot, Title, Nr;
  // Compares the numbers as well as the record, so that "the chain is unchanged" also means that
  // nothing was renumbered.
  bool operator==(const TElem& o) const {
    return Pos == o.Pos && Kz == o.Kz && Lot == o.Lot && Title == o.Title && Nr == o.Nr;
  }
};

// Joins the texts to one line, so that a failed comparison shows the whole list at a glance.
std::string InsTestText(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }

// Google Test finds this function by its argument type and prints an element readably, as record,
// kind and number, instead of as raw bytes.
void PrintTo(const TElem& e, std::ostream* os) {
  *os << e.Pos << ' ' << e.Kz.toStdString() << ' ' << e.Lot.toStdString() << '.' << e.Title.toStdString() << '.'
      << e.Nr.toStdString();
}

// Each test gets a fresh copy of the demo root, so it may change the documents freely. The helpers
// fall into two groups: Open, Chain and Field read the files, while NthBand, BandOf, Focus, Click
// and Delete work on the shown page.
class PageEditorInsertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString root;
    ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(FDir, &root));
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    // The command slots are shared by all editors of the process. They are saved before the edit
    // commands are installed and put back in TearDown, so that other tests find them as they were.
    FSavedSlots = TPageEditor::Slots();
    TPageEditor::InstallEditCommands();
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      Records.push_back(m);
      // Only a message with a Yes button takes an answer from the queue. With the queue empty it
      // gets No, so a test that forgets an answer goes on instead of waiting for a user.
      if (m.Buttons & mbYes) return Answers.isEmpty() ? int(mrNo) : Answers.takeFirst();
      return int(mrOk);
    });
    TSystemInfo::SetBeepHandler([] {});
    SetSearchFktHook([this](QWidget*, TSearchFktCall& call) {
      call.KommNr = Project;
      return !Project.isEmpty();
    });
    SetDocAuswahlHook([](QWidget*, TDocAuswahlCall& call) {
      call.DocType = dtRechnung;
      call.TeilRecNr = 0;
      call.Cancelled = false;
      return true;
    });
  }
  void TearDown() override {
    // The editor goes while FormControll and the hooks are still there; a closed editor has
    // already made the pointer null.
    delete Editor.data();
    TPageEditor::Slots() = FSavedSlots;
    SetSearchFktHook({});
    SetDocAuswahlHook({});
    SetDocumentDatenHook({});
    TSystemInfo::SetBeepHandler({});
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
  }

  // Gives each caller a view with its own buffer and position, so that reading in a test does not
  // move the records the editor is working on.
  std::unique_ptr<TVAccess> Open(int number) {
    auto c = std::make_unique<TVAccess>();
    EXPECT_TRUE(FC->OpenTable(number, c.get()));
    return c;
  }
  // The project's chain along its links, from the stored head's first element.
  std::vector<TElem> Chain(const QString& project = kDemo) {
    auto head = Open(17);
    auto pos = Open(20);
    head->ClearBuffer();
    // Looks the head up by its KEY through index 6. The head is read from the file, so a first
    // element the editor has changed but not stored is not seen here.
    head->SetIndexNumber(6);
    head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    EXPECT_EQ(head->GetEqual(), 0);
    EXPECT_TRUE(CheckChain(*head, *pos, project).isEmpty()) << InsTestText(CheckChain(*head, *pos, project));
    std::vector<TElem> out;
    // An empty ERSTEPOS becomes 0 as a number, and a document without elements gives an empty
    // list.
    for (TChainWalker w(*pos, head->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt()); w.Next();) {
      TElem e;
      e.Pos = w.Position();
      e.Kz = pos->FieldValue(QStringLiteral("KZ")).trimmed();
      e.Lot = pos->FieldValue(QStringLiteral("LOSNR")).trimmed();
      e.Title = pos->FieldValue(QStringLiteral("TITELNR")).trimmed();
      e.Nr = pos->FieldValue(QStringLiteral("POSNR")).trimmed();
      out.push_back(e);
    }
    return out;
  }
  // The position numbers of one title in chain order; lots, titles, texts and the positions of
  // other titles are passed over.
  static QStringList Numbers(const std::vector<TElem>& chain, const QString& lot, const QString& title) {
    QStringList n;
    for (const TElem& e : chain)
      if (e.Kz == QLatin1String("P") && e.Lot == lot && e.Title == title) n << e.Nr;
    return n;
  }
  // Reads the record afresh on each call, so the value is the stored one and not what a band shows
  // at the moment.
  QString Field(int32_t at, const char* name) {
    auto pos = Open(20);
    pos->SetPosition(at);
    EXPECT_EQ(pos->GetDirect(), 0);
    return pos->FieldValue(QLatin1String(name)).trimmed();
  }

  // Opens R-1100 (or another document) in maintenance mode through "&Bearbeiten" and waits
  // for the first pass.
  void OpenDemo(const QString& project = kDemo) {
    Editor = new TPageEditor;
    // Closing destroys the editor and so clears the QPointer, which CloseEditor checks.
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    // Set before the document is opened, since the tests need it opened as a maintenance document.
    Editor->SetWartungMode(true);
    Editor->resize(1000, 800);
    Editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
    Project = project;
    QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
    ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    WaitForPass();
  }
  // Waits up to 400 times 25 ms, about ten seconds, for the last-page button. Until it is enabled
  // not all pages have been built, and a command for a later page could be refused.
  void WaitForPass() {
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
    ASSERT_TRUE(Editor->TButtonLastPage->isEnabled());
  }
  void CloseEditor() {
    Editor->close();
    // Gives the event loop time to carry out the deletion that closing has only requested.
    QTest::qWait(20);
    ASSERT_TRUE(Editor.isNull());
  }
  // The n-th (from 1) band of the class on the shown page.
  template <class T>
  T* NthBand(int n) {
    // The count goes down only for bands of the class T, so n = 2 gives the second position even
    // when texts or titles stand between. Null means that the page has fewer.
    for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
      if (auto* t = qobject_cast<T*>(b); t && --n == 0) return t;
    return nullptr;
  }
  // A position band whose successor is of the kind, looked for from the shown page on.
  TZRPosBand* PositionBefore(const QString& kz) {
    // Looks through up to four pages and leaves the editor on the page where the band was found,
    // so the band can be focused at once. The successor is read from the stored link, because it
    // may stand on the next page.
    for (int page = 0; page < 4; ++page) {
      for (int n = 1; auto* b = NthBand<TZRPosBand>(n); ++n) {
        const int32_t next = Field(b->RecordPosition(), "NAECHST").toInt();
        if (next != 0 && Field(next, "KZ") == kz) return b;
      }
      QTest::mouseClick(Editor->TButtonNext, Qt::LeftButton);
      QTest::qWait(10);
    }
    return nullptr;
  }
  // Searches the shown page only. Null can therefore mean that the element stands on another page,
  // and some tests turn pages until it appears.
  TZRCustomBand* BandOf(int32_t record) {
    for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
      if (b->RecordPosition() == record) return b;
    return nullptr;
  }
  void Focus(TZRCustomBand* band) {
    ASSERT_NE(band, nullptr);
    // A loaded offscreen run does not always keep the editor the active window, and focus
    // events reach only the active one.
    Editor->activateWindow();
    band->setFocus();
    // Setting the focus is not enough: the commands act on the active band, and a band is active
    // once Left() is false. The wait of up to two seconds covers the events in between.
    ASSERT_TRUE(QTest::qWaitFor([band] { return !band->Left(); }, 2000)) << "the band did not become active";
  }
  void Click(QToolButton* button) {
    // A mouse click on a disabled button would have no effect, and the test would fail later at a
    // place that says little.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(10);
  }
  // "&Löschen" of the delete menu.
  void Delete() {
    ASSERT_TRUE(Editor->TButtonDel->isEnabled()) << Editor->BandDock()->isEnabled() << Editor->TButtonDel->isEnabledTo(Editor->BandDock());
    // Triggers the menu's action directly; opening the popup would wait for a user. The action is
    // found by its caption, so a changed caption ends in the failure below.
    for (QAction* a : Editor->TPopupDel->actions())
      if (a->text() == QStringLiteral("&Löschen")) {
        a->trigger();
        QTest::qWait(10);
        return;
      }
    FAIL() << "no delete item";
  }

  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FC;
  TPageEditor::Commands FSavedSlots;
  QPointer<TPageEditor> Editor;
  QStringList Shown;
  std::vector<TMessageRecord> Records;
  // Taken from the front, one for each question, so the order must be that in which the questions
  // appear.
  QList<int> Answers;
  QString Project;
};

const QString kRenumberQuestion = QStringLiteral(
    "Nachfolgende Positionen umnummerieren?\r\n\r\nHinweis: Diese Abfrage können Sie in den Betriebsdaten\r\nunter "
    "dem Reiter \"System->System\" deaktivieren.");

TEST(PageEditorInsertRules, ABandFitsWithTheMarginOfItsKind) {
  struct TCase {
    char Kind;
    int Body, Bottom;
    bool Fits;
  };
  // The rows stand on both sides of each limit. With the bottom at 500 a lot needs a body of 546,
  // a title 521 and a position 520; one less and the band no longer fits. The margins are thus 46,
  // 21 and 20.
  const TCase cases[] = {
      {'L', 546, 500, true},  {'L', 545, 500, false}, {'T', 521, 500, true}, {'T', 520, 500, false},
      {'P', 520, 500, true},  {'P', 519, 500, false}, {'X', 520, 500, true}, {'A', 519, 500, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(BandFits(QLatin1Char(c.Kind), c.Body, c.Bottom), c.Fits) << c.Kind << " " << c.Body;
}

TEST(PageEditorInsertRules, ADeleteAsksForRenumberingOnlyBeforeAPositionOfItsTitle) {
  // The one case that asks: a position followed by a readable position of the same lot and title.
  // Each case added below changes a single field, so a failure points to the condition that is not
  // kept.
  TDeleteCase base;
  base.HasSuccessor = base.SuccessorRead = base.SameLotAndTitle = true;
  base.SuccessorKind = base.Kind = QLatin1Char('P');
  base.Kennung = QLatin1Char(' ');
  EXPECT_EQ(DeleteAsksRenumber(base), TDeleteRenumber::Ask);
  TDeleteCase silent = base;
  // With AutoUmnum the same case renumbers without a question.
  silent.AutoUmnum = true;
  EXPECT_EQ(DeleteAsksRenumber(silent), TDeleteRenumber::Silent);
  std::vector<std::pair<const char*, TDeleteCase>> keep;
  auto add = [&](const char* name, auto change) {
    TDeleteCase c = base;
    change(c);
    keep.push_back({name, c});
  };
  add("last", [](TDeleteCase& c) { c.HasSuccessor = false; });
  add("unreadable", [](TDeleteCase& c) { c.SuccessorRead = false; });
  add("closing text", [](TDeleteCase& c) { c.SuccessorKind = QLatin1Char('A'); });
  add("other title", [](TDeleteCase& c) { c.SameLotAndTitle = false; });
  add("subtotal", [](TDeleteCase& c) { c.Kennung = QLatin1Char('Z'); });
  add("text", [](TDeleteCase& c) { c.Kind = QLatin1Char('X'); });
  // With manual numbering the numbers belong to the user, so nothing is asked and nothing
  // renumbered.
  add("manual", [](TDeleteCase& c) { c.AutoNumbering = false; });
  for (const auto& [name, c] : keep) EXPECT_EQ(DeleteAsksRenumber(c), TDeleteRenumber::Keep) << name;
}

TEST(PageEditorInsertRules, EveryDocumentKindHasItsFormTypeAndTemplate) {
  struct TRow {
    int Kind, Form;
    TDocType Type;
    const char* Template;
  };
  // The number of the form is not that of the kind: kind 4 uses form 5 and kind 5 uses form 8.
  // Kinds 3 and 4 are both invoices and differ in form and template.
  const TRow rows[] = {
      {0, 0, dtProjekt, ""},
      {1, 1, dtAngebot, "_Angebot-Vortext"},
      {2, 2, dtAuftrag, "_Auftrag-Vortext"},
      {3, 3, dtRechnung, "_Rechnung-Vortext"},
      {4, 5, dtRechnung, "_Direktrechnung-Vortext"},
      {5, 8, dtGutschrift, "_Gutschrift-Vortext"},
  };
  for (const TRow& r : rows) {
    const TNewDocumentKind k = NewDocumentKind(r.Kind);
    EXPECT_TRUE(k.Valid);
    EXPECT_EQ(k.FormKind, r.Form) << r.Kind;
    EXPECT_EQ(k.Type, r.Type) << r.Kind;
    EXPECT_EQ(k.PreTextTemplate, QString::fromUtf8(r.Template)) << r.Kind;
  }
  // The first number above the table and the first below it are both reported as not valid.
  EXPECT_FALSE(NewDocumentKind(6).Valid);
  EXPECT_FALSE(NewDocumentKind(-1).Valid);
}

// The new position's quantity edit has its zero selected: what the user types replaces it.
TEST_F(PageEditorInsertTest, TheTypedQuantityOfANewPositionReplacesItsZero) {
  OpenDemo();
  Focus(NthBand<TZRPosBand>(2));
  Click(Editor->TButtonPosition);
  auto* fresh = qobject_cast<TZRPosBand*>(Editor->LastInsertedBand());
  ASSERT_NE(fresh, nullptr) << Shown.join(QStringLiteral(" | ")).toStdString();
  // Kept now, because the band goes with the editor while the record stays.
  const int32_t record = fresh->RecordPosition();
  ASSERT_NE(record, 0);
  QTest::qWait(20);
  ASSERT_EQ(QApplication::focusWidget(), fresh->QuantityEdit());
  // Typed without selecting first: had the zero not been selected, the edit would hold "07" or
  // "70".
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
  EXPECT_EQ(fresh->QuantityEdit()->text(), QStringLiteral("7"));
  // The quantity is checked after closing, when the edit has been stored in the record.
  CloseEditor();
  EXPECT_EQ(Field(record, "MENGE01").toDouble(), 7.0);
}

// Follows one insert from the click to the reopened document: link, number, the shifted followers,
// the typed quantity and the place on the page.
TEST_F(PageEditorInsertTest, APositionAfterPositionTwoIsStoredNumberedAndShiftsItsFollowers) {
  const std::vector<TElem> before = Chain();
  const QStringList numbers = Numbers(before, QStringLiteral("01"), QStringLiteral("1"));
  ASSERT_EQ(numbers.size(), 10);
  OpenDemo();
  Focus(NthBand<TZRPosBand>(2));
  Click(Editor->TButtonPosition);
  auto* fresh = qobject_cast<TZRPosBand*>(Editor->LastInsertedBand());
  ASSERT_NE(fresh, nullptr) << Shown.join(QStringLiteral(" | ")).toStdString();
  const int32_t record = fresh->RecordPosition();
  ASSERT_NE(record, 0);
  // The quantity edit has the focus: the user types the quantity.
  ASSERT_EQ(QApplication::focusWidget(), fresh->QuantityEdit());
  // Selects the old content explicitly, so this test does not depend on the selection the editor
  // makes itself.
  fresh->QuantityEdit()->selectAll();
  QTest::keyClicks(fresh->QuantityEdit(), QStringLiteral("3"));
  CloseEditor();

  const std::vector<TElem> after = Chain();
  ASSERT_EQ(after.size(), before.size() + 1);
  // Right after position 2, with position 3's old number; the followers moved up by one.
  size_t second = 0;
  // Finds position 2 by its number in the chain taken before; the chain there is unchanged, so the
  // new element must stand at the next index.
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i].Kz == QLatin1String("P") && before[i].Lot == QLatin1String("01") &&
        before[i].Title == QLatin1String("1") && before[i].Nr == numbers[1])
      second = i;
  EXPECT_EQ(after[second + 1].Pos, record);
  // With numbers 1, 2, 3 the new element becomes 3 and the old 3 becomes 4.
  EXPECT_EQ(after[second + 1].Nr, numbers[2]);
  QStringList expected = numbers;
  // Ten numbers become eleven: the first ten stay the same as a list, and the one that follows the
  // old last number is added.
  expected << TZRChainOps::NextNumber(0, numbers.last(), 1, numbers.last(), 1);
  EXPECT_EQ(Numbers(after, QStringLiteral("01"), QStringLiteral("1")), expected);
  EXPECT_EQ(Field(record, "MENGE01").toDouble(), 3.0);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();

  // Reopened, the new position stands on page 1 after position 2.
  OpenDemo();
  ASSERT_NE(BandOf(record), nullptr);
  // Third on the page, as it was inserted after the second; the order comes from the stored links
  // this time.
  EXPECT_EQ(NthBand<TZRPosBand>(3)->RecordPosition(), record);
}

// Deleting the new position: Yes renumbers, No keeps the numbers (and the numbering stays
// automatic afterwards), Cancel deletes nothing.
TEST_F(PageEditorInsertTest, DeletingAPositionAsksWhetherItsFollowersAreRenumbered) {
  OpenDemo();
  Focus(NthBand<TZRPosBand>(2));
  Click(Editor->TButtonPosition);
  ASSERT_NE(Editor->LastInsertedBand(), nullptr);
  const int32_t record = Editor->LastInsertedBand()->RecordPosition();
  // Leaves the new position and comes back, so that whatever leaving it stores is already in the
  // chain taken as the reference.
  Focus(NthBand<TZRPosBand>(4));
  Focus(Editor->LastInsertedBand());
  const std::vector<TElem> withNew = Chain();
  const QStringList withNumbers = Numbers(withNew, QStringLiteral("01"), QStringLiteral("1"));
  ASSERT_EQ(withNumbers.size(), 11);

  Answers = {int(mrCancel)};
  Records.clear();
  Delete();
  ASSERT_EQ(Records.size(), 1u);
  EXPECT_EQ(Records.back().Text, kRenumberQuestion);
  // The question must offer Cancel as well: No deletes without renumbering, while only Cancel
  // leaves the position in place.
  EXPECT_EQ(Records.back().Buttons, TMsgDlgButtons(mbYes | mbNo | mbCancel | mbHelp));
  EXPECT_EQ(Records.back().HelpContext, 6);
  // Compares the whole chain, so a renumbering that ran before the cancelled delete would show
  // too.
  EXPECT_EQ(Chain(), withNew);
  ASSERT_NE(BandOf(record), nullptr);

  Answers = {int(mrNo)};
  // Focused again before the second try, since the delete works on the active band.
  Focus(BandOf(record));
  Delete();
  std::vector<TElem> after = Chain();
  ASSERT_EQ(after.size(), withNew.size() - 1);
  QStringList kept = withNumbers;
  // The new position was the third, index 2. Without renumbering its number is missing from the
  // row: 1, 2, 4 and so on.
  kept.removeAt(2);
  EXPECT_EQ(Numbers(after, QStringLiteral("01"), QStringLiteral("1")), kept);
  // No holds for this one delete; a later insert must number automatically again.
  EXPECT_TRUE(Editor->PageSizeController()->AutoNumbering);
  EXPECT_EQ(BandOf(record), nullptr);
}

TEST_F(PageEditorInsertTest, DeletingWithYesRenumbersAndWithAutoUmnumDoesNotAsk) {
  // Both rounds insert a position and delete it again, once with the question and once without.
  // The result must be the same, and only the number of messages differs.
  for (bool autoUmnum : {false, true}) {
    SCOPED_TRACE(autoUmnum ? "AutoUmnum" : "asked");
    BTRVI::AutoUmnum = autoUmnum;
    const QStringList numbers = Numbers(Chain(), QStringLiteral("01"), QStringLiteral("1"));
    OpenDemo();
    Focus(NthBand<TZRPosBand>(2));
    Click(Editor->TButtonPosition);
    ASSERT_NE(Editor->LastInsertedBand(), nullptr);
    Records.clear();
    // In the round with AutoUmnum no question is asked, so this answer stays unused.
    Answers = {int(mrYes)};
    Delete();
    EXPECT_EQ(Records.size(), autoUmnum ? 0u : 1u);
    // The followers moved down again: the same numbers as before the insert.
    const QStringList after = Numbers(Chain(), QStringLiteral("01"), QStringLiteral("1"));
    ASSERT_EQ(after.size(), numbers.size());
    // Compared as numbers, so a different way of writing the same value does not count as a
    // change.
    for (int i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].toInt(), numbers[i].toInt()) << i;
    CloseEditor();
  }
}

TEST_F(PageEditorInsertTest, DeletingTheLastPositionOfATitleDoesNotAsk) {
  OpenDemo();
  const std::vector<TElem> before = Chain();
  // The position before a title is the last one of its own title, so no follower would have to be
  // renumbered.
  TZRPosBand* last = PositionBefore(QStringLiteral("T"));
  ASSERT_NE(last, nullptr);
  Records.clear();
  Focus(last);
  Delete();
  EXPECT_TRUE(Records.empty()) << Shown.join(QStringLiteral(" | ")).toStdString();
  // One element fewer shows that the delete took place and was not just passed over without a
  // message.
  EXPECT_EQ(Chain().size(), before.size() - 1);
}

TEST_F(PageEditorInsertTest, RefusalsShowTheirTextAndChangeNothing) {
  OpenDemo();
  const std::vector<TElem> before = Chain();
  // Runs one refused command and expects exactly the given text and an unchanged chain. The cases
  // run one after another in the same editor and share the chain taken at the start, so each of
  // them must leave the document as it found it.
  auto refused = [&](const char* name, const std::function<void()>& act, const QString& text) {
    SCOPED_TRACE(name);
    Shown.clear();
    Records.clear();
    act();
    EXPECT_EQ(InsTestText(Shown), InsTestText({text}));
    EXPECT_EQ(Chain(), before);
  };
  // A lot between the two titles of lot 01, cancelled.
  refused(
      "lot cancelled",
      [&] {
        Answers = {int(mrCancel)};
        // Behind the second position of lot 01 there are further elements that the new lot would
        // take over, hence the question.
        Focus(NthBand<TZRPosBand>(2));
        Click(Editor->TButtonLos);
      },
      QStringLiteral("Neues Los erstellen\r\n\r\nAlle nachfolgenden Titel und Positionen werden dem neuen Los "
                     "zugeordnet.\r\nMöchten Sie den Vorgang fortsetzen?"));
  refused(
      "title cancelled",
      [&] {
        Answers = {int(mrCancel)};
        Focus(NthBand<TZRPosBand>(1));
        Click(Editor->TButtonTitel);
      },
      QStringLiteral("Neuen Titel erstellen\r\n\r\nAlle nachfolgenden Positionen werden dem neuen Titel "
                     "zugeordnet.\r\nMöchten Sie den Vorgang fortsetzen?"));
  refused(
      "lot with positions", [&] {
        // The lot still has titles and positions, so the delete ends with a message and no answer
        // is needed.
        Focus(NthBand<TZRLosBand>(1));
        Delete();
      },
      QStringLiteral("Los kann nur gelöscht werden, wenn keine weiteren\rTitel oder Positionen diesem Los "
                     "zugeordnet sind!"));
  refused(
      "sum without invoice text", [&] { Editor->TButtonSummeClick(true); },
      QStringLiteral("Bitte erstellen Sie zuerst einen Rechnungstext."));
  // Title 01.2's positions 1..10 would collide with those of title 01.1.
  refused(
      "title No with collisions",
      [&] {
        // No means that the positions are kept and pass to the title before, where the numbers 1
        // to 10 already exist.
        Answers = {int(mrNo)};
        int32_t title = 0;
        for (const TElem& e : before)
          if (e.Kz == QLatin1String("T") && e.Lot == QLatin1String("01") && e.Title == QLatin1String("2"))
            title = e.Pos;
        // Leaves only this function when it fails; the checks after act() still run.
        ASSERT_NE(title, 0);
        // The title may stand on a later page. On a loaded machine a page whose pass has not
        // come so far is refused and asked for again.
        if (!BandOf(title)) Click(Editor->TButtonFirstPage);
        // Up to 40 tries with a wait of up to 100 ms each. The loop ends as soon as the title's
        // band is on the shown page.
        for (int turn = 0; turn < 40 && !BandOf(title); ++turn) {
          if (Editor->TButtonNext->isEnabled()) QTest::mouseClick(Editor->TButtonNext, Qt::LeftButton);
          (void)QTest::qWaitFor([&] { return BandOf(title) != nullptr; }, 100);
        }
        Focus(BandOf(title));
        Delete();
        ASSERT_FALSE(Shown.isEmpty()) << "no question was asked";
        // The question comes first and the refusal second; with the question taken out, the common
        // check sees the refusal alone.
        Shown.removeFirst();  // the question
      },
      QStringLiteral("Titellöschung nicht möglich! Doppelte Positionsnummern!\rÄndern Sie zuvor die "
                     "nachfolgenden Positionsnummern!"));
}

// A number that renumbering could not give ("?") must be mended before a new position.
TEST_F(PageEditorInsertTest, APositionIsRefusedWhileANumberHoldsAQuestionMark) {
  std::vector<TElem> chain = Chain();
  int32_t third = 0;
  for (const TElem& e : chain)
    if (e.Kz == QLatin1String("P") && e.Lot == QLatin1String("01") && e.Title == QLatin1String("1") &&
        e.Nr == QLatin1String("3"))
      third = e.Pos;
  ASSERT_NE(third, 0);
  {
    // The block closes this view before the editor opens the document.
    auto pos = Open(20);
    pos->SetPosition(third);
    ASSERT_EQ(pos->GetDirect(), 0);
    // Key fields are stored justified to their width, here ten characters, so the changed number
    // is brought into the same form.
    pos->SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QStringLiteral("?3"), 10));
    ASSERT_EQ(pos->Update(), 0);
  }
  // Taken after the change, as the reference for "nothing was inserted"; it contains the number
  // with the question mark.
  const std::vector<TElem> before = Chain();
  OpenDemo();
  Focus(BandOf(third));
  Shown.clear();
  Editor->TButtonPositionClick();
  EXPECT_EQ(Shown, QStringList{QStringLiteral(
                       "Bitte ändern Sie zuerst die Position(en), die ein\r\nFragezeichen in der Nummer enthalten, da "
                       "die Anlage\r\neiner neuen Position sonst nicht möglich ist.")});
  // Besides the message, no band may have been made, not even one that is not stored.
  EXPECT_EQ(Editor->LastInsertedBand(), nullptr);
  EXPECT_EQ(Chain(), before);
}

TEST_F(PageEditorInsertTest, NoPositionGoesAfterTheGrandTotal) {
  OpenDemo();
  Click(Editor->TButtonLastPage);
  auto* total = NthBand<TZRGSumBand>(1);
  ASSERT_NE(total, nullptr);
  const std::vector<TElem> before = Chain();
  Focus(total);
  // Called directly, because the button is disabled on the grand total and a click would not reach
  // the handler. The handler must refuse by itself.
  Editor->TButtonPositionClick();
  EXPECT_FALSE(Editor->TButtonPosition->isEnabled());
  EXPECT_EQ(Editor->LastInsertedBand(), nullptr);
  EXPECT_EQ(Chain(), before);
}

// Two places are refused with two different texts: the position that already has a subtotal behind
// it, and the subtotal itself.
TEST_F(PageEditorInsertTest, ASubtotalIsRefusedOnAndBeforeASubtotal) {
  OpenDemo();
  TZRPosBand* second = NthBand<TZRPosBand>(2);
  Focus(second);
  Click(Editor->TButtonZWSumme);
  auto* sub = qobject_cast<TZRZwischenSumBand*>(Editor->LastInsertedBand());
  ASSERT_NE(sub, nullptr);
  Focus(second);  // leaving the subtotal stores it
  ASSERT_NE(sub->RecordPosition(), 0);
  // The position's stored link must lead to the subtotal; the refusals below depend on it.
  EXPECT_EQ(Field(second->RecordPosition(), "NAECHST").toInt(), sub->RecordPosition());
  const std::vector<TElem> before = Chain();
  Shown.clear();
  Click(Editor->TButtonZWSumme);
  Focus(sub);
  Click(Editor->TButtonZWSumme);
  // The order of the texts shows which place gave which message: first the position, then the
  // subtotal.
  EXPECT_EQ(InsTestText(Shown), InsTestText({QStringLiteral("An dieser Stelle befindet sich bereits eine Zwischensumme."),
                                QStringLiteral("An dieser Stelle gibt es bereits eine Zwischensumme.")}));
  EXPECT_EQ(Chain(), before);
}

TEST_F(PageEditorInsertTest, ATitleAskesOnlyBeforePositionsAndTakesTheFollowingOnes) {
  OpenDemo();
  // After the last position of lot 02 nothing follows but the closing text: no question. The last
  // page may hold only the grand total (active there) and the closing text: the position is on
  // the page before, and leaving the grand total turns the insert commands on again.
  Click(Editor->TButtonLastPage);
  // Goes back one page when the last one holds no position.
  if (!NthBand<TZRPosBand>(1)) Click(Editor->TButtonPrev);
  TZRPosBand* last = nullptr;
  for (int n = 1; auto* b = NthBand<TZRPosBand>(n); ++n) last = b;
  ASSERT_NE(last, nullptr);
  Focus(last);
  Shown.clear();
  Click(Editor->TButtonTitel);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
  auto* title = qobject_cast<TZRTitelBand*>(Editor->LastInsertedBand());
  ASSERT_NE(title, nullptr);
  // The focus may be on the title band or on an edit inside it; both mean that the user can type
  // the title at once.
  EXPECT_EQ(QApplication::focusWidget() == title || title->isAncestorOf(QApplication::focusWidget()), true);
  // Left, the title is stored after the position.
  const int32_t anchor = last->RecordPosition();
  // Moving the focus away stores the title, so its record position and the link to it are read
  // only afterwards.
  Focus(NthBand<TZRPosBand>(1));
  ASSERT_NE(title->RecordPosition(), 0);
  EXPECT_EQ(Field(anchor, "NAECHST").toInt(), title->RecordPosition());
  EXPECT_EQ(Field(title->RecordPosition(), "KZ"), QStringLiteral("T"));
}

// A document has one closing text. The first half asks for a second one and is led to the existing
// one; the second half deletes that and makes a new one from page 1, far from where it has to go.
TEST_F(PageEditorInsertTest, ASecondClosingTextShowsTheFirstAndANewOneFollowsTheGrandTotal) {
  OpenDemo();
  const std::vector<TElem> before = Chain();
  int32_t closing = 0;
  for (const TElem& e : before)
    if (e.Kz == QLatin1String("A")) closing = e.Pos;
  ASSERT_NE(closing, 0);
  Focus(NthBand<TZRPosBand>(2));
  Editor->TButtonTextClick(QLatin1Char('A'));
  EXPECT_EQ(Chain(), before);
  // Called on page 1, the command turns to the last page, where the closing text stands, and makes
  // it the active band.
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, Editor->LastPage());
  TZRCustomBand* shown = BandOf(closing);
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->Left());

  // Without it, the new closing text goes after the grand total: the chain's end.
  Answers = {};
  Focus(shown);
  Delete();
  ASSERT_EQ(Chain().size(), before.size() - 1);
  // After the delete the pages are built again; turning pages before that is finished could be
  // refused.
  WaitForPass();
  Click(Editor->TButtonFirstPage);
  Focus(NthBand<TZRPosBand>(2));
  Editor->TButtonTextClick(QLatin1Char('A'));
  auto* text = qobject_cast<TZRTextBand*>(Editor->LastInsertedBand());
  ASSERT_NE(text, nullptr) << Shown.join(QStringLiteral(" | ")).toStdString();
  ASSERT_NE(text->RecordPosition(), 0);
  const std::vector<TElem> after = Chain();
  // One text deleted and one added give the old length, and as the last element the new one must
  // stand behind all positions.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.back().Pos, text->RecordPosition());
  EXPECT_EQ(after.back().Kz, QStringLiteral("A"));
}

TEST_F(PageEditorInsertTest, DeletingTheFirstRecordMovesTheHeadsFirstElement) {
  OpenDemo();
  const std::vector<TElem> before = Chain();
  // The demo document begins with its pre-text; the test needs the first element because the head
  // points to it.
  ASSERT_EQ(before.front().Kz, QStringLiteral("V"));
  Click(Editor->TButtonFirstPage);
  TZRCustomBand* pre = BandOf(before.front().Pos);
  Focus(pre);
  Delete();
  // Closed before the chain is read, since Chain starts from the stored head and not from the one
  // in the editor.
  CloseEditor();
  const std::vector<TElem> after = Chain();
  ASSERT_EQ(after.size(), before.size() - 1);
  // The head must now point to the former second element. If it still named the deleted one, the
  // walk could not start properly.
  EXPECT_EQ(after.front().Pos, before[1].Pos);
}

// ---- new document ----

class PageEditorNewTest : public PageEditorInsertTest {
 protected:
  // "Ne&u" with the head dialog answered: a new head of the kind with the number.
  void New(int docKind, const QString& number, bool wartung = false, bool cancel = false,
           const QString& invoiceNumber = QString()) {
    // The arguments are captured by value, because the hook stays installed after this function
    // has returned.
    SetDocumentDatenHook([=, this](QWidget*, TDocumentDatenCall& call) {
      if (cancel) {
        call.Cancelled = true;
        return false;
      }
      // Fills in what the user would enter in the head dialog. The head belongs to the editor,
      // which stores it later together with the first element.
      call.Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(number));
      call.Head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
      call.Head->SetFieldValue(QStringLiteral("KONTO"), QStringLiteral("10001"));
      if (!invoiceNumber.isEmpty()) call.Head->SetFieldValue(QStringLiteral("RechnNr"), invoiceNumber);
      // The head dialog leaves the window inactive, as it can be without a window manager.
      if (DropActivation) QApplication::setActiveWindow(nullptr);
      call.Head->SetFieldValue(QStringLiteral("PosAbStand"), QStringLiteral("1"));
      call.Cancelled = false;
      call.DocKind = docKind;
      return true;
    });
    Editor = new TPageEditor;
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    if (wartung) Editor->SetWartungMode(true);
    Editor->resize(1000, 800);
    Editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
    // Runs with the editor shown but before the click, the last moment at which a test can set the
    // planning data or change the files.
    Configure(*Editor);
    Click(Editor->TButtonNeuanlegen);
  }
  // Writes a small RTF file into the document folder of the data root, where the editor looks for
  // it by its name without the ending. The text is stored as Latin-1, so it must not hold other
  // characters.
  void WriteTemplate(const QString& name, const QString& text) {
    const QString folder = BTRVI::RootPath + QStringLiteral("DATA/DOC/");
    QDir().mkpath(folder);
    QFile f(folder + name + QStringLiteral(".RTF"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + text.toLatin1() + "\\par}").data());
  }
  std::function<void(TPageEditor&)> Configure = [](TPageEditor&) {};
  bool DropActivation = false;
  // The plain text of the pre-text band on the shown page ("none" without one).
  QString PreText() {
    if (!Editor->CurrentPage()) return QStringLiteral("none");
    for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
      if (auto* t = qobject_cast<TZRTextBand*>(b); t && t->TextKind() == QLatin1Char('V') && t->Edit())
        return t->Edit()->toPlainText();
    return QStringLiteral("none");
  }
};

TEST_F(PageEditorNewTest, AnOfferGetsItsPreTextTemplate) {
  // With a text directory of its own the company would take its templates from there, and the file
  // written below would not be found.
  if (!TForm_Controll::GetPfad(5).trimmed().isEmpty() && TForm_Controll::GetPfad(5) != BTRVI::RootPath)
    GTEST_SKIP() << "the demo company names a text directory of its own";
  WriteTemplate(QStringLiteral("_Angebot-Vortext"), QStringLiteral("Wir bieten Ihnen an:"));
  New(1, QStringLiteral("7001"));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Editor->DocType, dtAngebot);
  const std::vector<TElem> chain = Chain(QStringLiteral("7001"));
  // The pre-text is stored at once, as the only element, without the user touching the band.
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain.front().Kz, QStringLiteral("V"));
  EXPECT_FALSE(Editor->NewDocument);  // the first stored band stored the head
}

// A new document's first element and its head are one write: with the head's number taken by
// another workstation meanwhile, the head cannot be stored and the element is not stored either,
// so that no chain is left without a head.
TEST_F(PageEditorNewTest, TheFirstElementIsStoredWithItsHeadOrNotAtAll) {
  if (!TForm_Controll::GetPfad(5).trimmed().isEmpty() && TForm_Controll::GetPfad(5) != BTRVI::RootPath)
    GTEST_SKIP() << "the demo company names a text directory of its own";
  WriteTemplate(QStringLiteral("_Angebot-Vortext"), QStringLiteral("Wir bieten Ihnen an:"));
  // Puts a head with the same number into the file after the editor is open and before "Ne&u"
  // runs, as a second workstation could.
  Configure = [this](TPageEditor&) {
    auto head = Open(17);
    head->ClearBuffer();
    head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("7012")));
    ASSERT_EQ(head->Insert(), 0);
  };
  New(1, QStringLiteral("7012"));
  // The document still counts as new, because its head was never stored.
  EXPECT_TRUE(Editor->NewDocument);
  EXPECT_FALSE(Shown.isEmpty());
  auto pos = Open(20);
  pos->ClearBuffer();
  pos->SetIndexNumber(0);
  pos->SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(QStringLiteral("7012")));
  int elements = 0;
  // Searches by project key and not along the chain: an element left behind without a head would
  // hang on no chain and so stay unseen. The search starts at the first key of the project and
  // stops at the first other one.
  for (int s = pos->GetGreaterOrEqual();
       s == 0 && pos->FieldValue(QStringLiteral("KOMMNR")).trimmed() == QLatin1String("7012"); s = pos->GetNext())
    ++elements;
  EXPECT_EQ(elements, 0);
}

// The demo root itself ships the offer's template: "Ne&u" there gives an offer with its pre-text.
TEST_F(PageEditorNewTest, AnOfferInTheDemoRootGetsTheShippedPreText) {
  if (!TForm_Controll::GetPfad(5).trimmed().isEmpty() && TForm_Controll::GetPfad(5) != BTRVI::RootPath)
    GTEST_SKIP() << "the demo company names a text directory of its own";
  // No template is written here, so the text found below can only come from the demo root.
  New(1, QStringLiteral("7004"));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Editor->DocType, dtAngebot);
  const std::vector<TElem> chain = Chain(QStringLiteral("7004"));
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain.front().Kz, QStringLiteral("V"));
  EXPECT_TRUE(PreText().contains(QStringLiteral("wir danken für Ihre Anfrage"))) << PreText().toStdString();
}

// In the maintenance program "Ne&u" with an invoice number makes a direct invoice: the demo root
// ships its pre-text too. The template is stored though the window is not active (its band never
// got the focus that stored it, and the text was gone with the next page build).
TEST_F(PageEditorNewTest, AMaintenanceInvoiceInTheDemoRootGetsTheShippedPreText) {
  if (!TForm_Controll::GetPfad(5).trimmed().isEmpty() && TForm_Controll::GetPfad(5) != BTRVI::RootPath)
    GTEST_SKIP() << "the demo company names a text directory of its own";
  // No planned installation, so no articles come in and the pre-text stays the only element.
  Configure = [](TPageEditor& e) { e.Plan.PlanProjNr = 0; };
  DropActivation = true;
  // Kind 4 is the direct invoice. It has the document type of an ordinary invoice and differs from
  // it in its template.
  New(4, QStringLiteral("7005"), true, false, QStringLiteral("7005"));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Editor->DocType, dtRechnung);
  // Seen once the editor has settled, as the user sees it.
  for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
  // Half a second more for work that is still pending, since a later page build could replace a
  // band that was not stored.
  QTest::qWait(500);
  const std::vector<TElem> chain = Chain(QStringLiteral("7005"));
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain.front().Kz, QStringLiteral("V"));
  EXPECT_TRUE(PreText().contains(QStringLiteral("für die ausgeführten Arbeiten"))) << PreText().toStdString();
  // Stored: the document opened again shows it.
  CloseEditor();
  // Opened anew, the text can only come from the file.
  OpenDemo(QStringLiteral("7005"));
  EXPECT_TRUE(PreText().contains(QStringLiteral("für die ausgeführten Arbeiten"))) << PreText().toStdString();
}

TEST_F(PageEditorNewTest, AMissingOrEscapingTemplateGivesNoPreText) {
  // One name has no file, the other leads out of the template folder. Both give a document without
  // a pre-text, and the creation itself goes on.
  for (const char* name : {"missing", "../x"}) {
    SCOPED_TRACE(name);
    Configure = [name](TPageEditor& e) {
      e.Plan.PlanPreText = QString::fromLatin1(name);
      e.Plan.PlanProjNr = 0;
    };
    New(0, QStringLiteral("7002"), true);
    ASSERT_TRUE(Editor->DocumentOpen());
    EXPECT_EQ(Editor->DocType, dtProjekt);
    // Not even an empty text element may be stored.
    EXPECT_TRUE(Chain(QStringLiteral("7002")).empty());
    CloseEditor();
  }
}

TEST_F(PageEditorNewTest, CancelInMaintenanceModeClosesOnlyWhenOpenedFromPlanning) {
  for (bool fromPlanning : {true, false}) {
    SCOPED_TRACE(fromPlanning);
    // CloseWhenCancelled stands for an editor that the planning opened for this one document.
    Configure = [fromPlanning](TPageEditor& e) { e.CloseWhenCancelled = fromPlanning; };
    New(1, QStringLiteral("7003"), true, true);
    QTest::qWait(30);
    // Opened from planning the editor is gone after a cancel; otherwise it stays open without a
    // document.
    EXPECT_EQ(Editor.isNull(), fromPlanning);
    if (Editor) {
      EXPECT_EQ(Editor->ToolbarKind(), 1);
      EXPECT_FALSE(Editor->DocumentOpen());
      // Deleted by hand, since the editor did not close by itself.
      delete Editor.data();
    }
  }
}

TEST_F(PageEditorNewTest, AMaintenanceInvoiceGetsItsFlatRateAndExtendedAddress) {
  struct TCase {
    double Rate;
    const char* WartRechText;
    const char* Expected;  // the flat-rate text, null: none
  };
  // A rate of 0 gives no position. With a rate of 80 the text is "Wartungspauschale" unless
  // WartRechText holds one of its own.
  const TCase cases[] = {{0, "", nullptr}, {80, "", "Wartungspauschale"}, {80, "Wartung laut Vertrag", "Wartung laut Vertrag"}};
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Rate);
    // The rounds use 711, 712 and 713, so each creates a document of its own in the same data
    // root.
    const QString number = QStringLiteral("71%1").arg(++n);
    BTRVI::WartRechText = QString::fromUtf8(c.WartRechText);
    // Only the third round finds an address with the same key. The others must create the record;
    // this one must change "alt" to the new name and not insert it a second time.
    if (n == 3) {
      // An extended address the project already has is updated.
      auto adl = Open(92);
      adl->ClearBuffer();
      adl->SetFieldValue(QStringLiteral("Konto"), number);
      adl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
      adl->SetFieldValue(QStringLiteral("Index"), QStringLiteral("0"));
      adl->SetFieldValue(QStringLiteral("Name2"), QStringLiteral("alt"));
      ASSERT_EQ(adl->Insert(), 0);
    }
    // The case is captured by reference; that works because New runs the function within the same
    // round.
    Configure = [&c](TPageEditor& e) {
      e.Plan.PlanFlatRate = c.Rate;
      e.Plan.PlanAddressMode = QStringLiteral("CREATE");
      e.Plan.PlanAddress.Name1 = QStringLiteral("Firma");
      e.Plan.PlanAddress.Name2 = QStringLiteral("Muster GmbH");
      e.Plan.PlanAddress.Ort = QStringLiteral("12345 Musterstadt");
      e.Plan.PlanBetr[0] = QStringLiteral("Wartung Heizung");
    };
    New(0, number, true);
    ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    const std::vector<TElem> chain = Chain(number);
    if (!c.Expected) {
      EXPECT_TRUE(chain.empty());
    } else {
      ASSERT_EQ(chain.size(), 1u);
      EXPECT_EQ(Field(chain[0].Pos, "POSBEZ1"), QString::fromUtf8(c.Expected));
      EXPECT_EQ(Field(chain[0].Pos, "EM"), QStringLiteral("paus"));
      // A flat rate is one unit at the full price: 1 times 80 gives the total of 80.
      EXPECT_EQ(Field(chain[0].Pos, "MENGE01").toDouble(), 1.0);
      EXPECT_EQ(Field(chain[0].Pos, "PREIS1").toDouble(), 80.0);
      EXPECT_EQ(Field(chain[0].Pos, "GESAMT").toDouble(), 80.0);
    }
    auto adl = Open(92);
    adl->ClearBuffer();
    adl->SetIndexNumber(0);
    // Account, kind "P" and index 0 together form the key of the project's address, the same one
    // the third round inserts beforehand.
    adl->SetFieldValue(QStringLiteral("Konto"), number);
    adl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    adl->SetFieldValue(QStringLiteral("Index"), QStringLiteral("0"));
    ASSERT_EQ(adl->GetEqual(), 0);
    EXPECT_EQ(adl->FieldValue(QStringLiteral("Name2")).trimmed(), QStringLiteral("Muster GmbH"));
    CloseEditor();
  }
}

}  // namespace

namespace {

// The installation's article list: each article of the planned installation becomes a position;
// a site or installation left empty brings none.
TEST_F(PageEditorNewTest, TheInstallationsArticlesBecomePositions) {
  {
    auto wal = Open(85);
    struct TArticle {
      const char* Site;
      const char* Device;
      const char* Idx;
      const char* Bez;
    };
    // Two of the four articles belong to the planned installation. The one with idx -1 is left out
    // and so is the one of device B2. The apostrophe in A'1 checks that such a number is still
    // found as it is written.
    const TArticle articles[] = {{"S1", "A'1", "0", "Brennerdüse"},
                                 {"S1", "A'1", "1", "Zündelektrode"},
                                 {"S1", "A'1", "-1", "gelöscht"},
                                 {"S1", "B2", "0", "andere Anlage"}};
    for (const TArticle& a : articles) {
      wal->ClearBuffer();
      wal->SetFieldValue(QStringLiteral("ProjNr"), QStringLiteral("5"));
      wal->SetFieldValue(QStringLiteral("StOrtNr"), QString::fromUtf8(a.Site));
      wal->SetFieldValue(QStringLiteral("AnlNr"), QString::fromUtf8(a.Device));
      wal->SetFieldValue(QStringLiteral("idx"), QString::fromUtf8(a.Idx));
      wal->SetFieldValue(QStringLiteral("Bez1"), QString::fromUtf8(a.Bez));
      wal->SetFieldValue(QStringLiteral("Einheit"), QStringLiteral("Stk"));
      wal->SetFieldValue(QStringLiteral("Menge"), QStringLiteral("2"));
      wal->SetFieldValue(QStringLiteral("EP"), QStringLiteral("12.5"));
      ASSERT_EQ(wal->Insert(), 0);
    }
  }
  for (const char* site : {"S1", ""}) {
    SCOPED_TRACE(site);
    // Gives 7201 for the site S1 and 7202 for the empty site.
    const QString number = QStringLiteral("720") + QString::number(*site ? 1 : 2);
    Configure = [site](TPageEditor& e) {
      e.Plan.PlanProjNr = 5;
      e.Plan.PlanStOrtNr = QString::fromUtf8(site);
      e.Plan.PlanAnlNr = QStringLiteral("A'1");
    };
    New(0, number, true);
    ASSERT_TRUE(Editor->DocumentOpen()) << InsTestText(Shown);
    QStringList texts;
    for (const TElem& e : Chain(number)) texts << Field(e.Pos, "POSBEZ1");
    // The order counts as well: the positions follow the idx of the articles, 0 before 1.
    EXPECT_EQ(texts, *site ? QStringList({QStringLiteral("Brennerdüse"), QStringLiteral("Zündelektrode")})
                           : QStringList())
        << InsTestText(texts);
    CloseEditor();
  }
}

}  // namespace

namespace {

// Title 02.1 follows its lot: kept, its positions take the lot's blank title number.
TEST_F(PageEditorInsertTest, DeletingATitleWithNoKeepsItsPositionsUnderThePreviousNumber) {
  const std::vector<TElem> before = Chain();
  int32_t title = 0;
  QList<int32_t> positions;
  for (const TElem& e : before) {
    if (e.Kz == QLatin1String("T") && e.Lot == QLatin1String("02") && e.Title == QLatin1String("1")) title = e.Pos;
    // The records are remembered, not the numbers, because the title number of these positions is
    // what changes.
    if (e.Kz == QLatin1String("P") && e.Lot == QLatin1String("02") && e.Title == QLatin1String("1")) positions << e.Pos;
  }
  ASSERT_NE(title, 0);
  ASSERT_EQ(positions.size(), 10);
  OpenDemo();
  TZRCustomBand* band = nullptr;
  // Turns at most four pages. The band is looked up before each turn, so the loop stops on the
  // page that shows it.
  for (int page = 0; page < 4 && !(band = BandOf(title)); ++page) Click(Editor->TButtonNext);
  ASSERT_NE(band, nullptr);
  Focus(band);
  Answers = {int(mrNo)};
  Delete();
  const std::vector<TElem> after = Chain();
  ASSERT_EQ(after.size(), before.size() - 1) << InsTestText(Shown);
  for (const TElem& e : after) {
    EXPECT_NE(e.Pos, title);
    if (positions.contains(e.Pos)) {
      // The title stood directly behind its lot, so there is no earlier title to take the
      // positions over and their title number becomes blank.
      EXPECT_EQ(e.Title, QString()) << e.Pos;
    }
  }
}

// Deleting a title with its positions is one transaction: when another workstation holds the
// element after them, the relink fails and the positions already deleted come back.
TEST_F(PageEditorInsertTest, ADeleteWhoseRelinkIsRefusedLeavesTheDocumentAsItWas) {
  const std::vector<TElem> before = Chain();
  int32_t title = 0, end = 0;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i].Kz == QLatin1String("T") && before[i].Lot == QLatin1String("01") && before[i].Title == QLatin1String("1")) {
      title = before[i].Pos;
      // The first element after the title that is not a position. The delete must link it to the
      // element before the title, so it is the record to be locked.
      for (size_t j = i + 1; j < before.size() && !end; ++j)
        if (before[j].Kz != QLatin1String("P")) end = before[j].Pos;
    }
  ASSERT_NE(title, 0);
  ASSERT_NE(end, 0);
  auto probe = Open(20);
  // The other process opens the table by itself and needs its names; the view that supplied them
  // is closed again.
  const QString ddf = probe->DdfPath(), location = probe->Location(), table = probe->TableName();
  probe.reset();
  TLockHolderProcess other;
  // The lock is held by a separate process, as by another workstation. It must be in place before
  // the delete starts.
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(ddf, table, location, end)));
  OpenDemo();
  TZRCustomBand* band = nullptr;
  for (int page = 0; page < 4 && !(band = BandOf(title)); ++page) Click(Editor->TButtonNext);
  ASSERT_NE(band, nullptr);
  Focus(band);
  // Two answers lie ready so that the delete does not stop at a second question with the default
  // No.
  Answers = {int(mrYes), int(mrYes)};
  Shown.clear();
  Delete();
  // The lock is given back before the chain is read, so that the check itself does not meet it.
  other.Release();
  EXPECT_TRUE(Shown.contains(QStringLiteral("Das Element konnte nicht gelöscht werden.\r\n\r\nStatus: 84")))
      << InsTestText(Shown);
  // The positions were deleted before the relink failed. An equal chain shows that they have come
  // back with their links and numbers.
  EXPECT_EQ(Chain(), before);
  // A transaction left open would enclose the writes that follow, so the depth must be 0 after a
  // failure too.
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
}

// A position inserted after the last band of a full page goes to the next page, stored after
// that band and active there. Page 1 is filled by positions inserted after its last one.
TEST_F(PageEditorInsertTest, APositionThatDoesNotFitGoesToTheNextPage) {
  OpenDemo();
  TZRPosBand* last = nullptr;
  std::vector<int> bottoms;
  // Adds positions after the last one until the next would not fit. The loop leaves with last set
  // when the page is full; after eight rounds without that, last is null and the check below
  // reports the measured values.
  for (int round = 0; round < 8; ++round) {
    ASSERT_EQ(Editor->CurrentPage()->PageNumber, 1);
    last = nullptr;
    for (int n = 1; auto* b = NthBand<TZRPosBand>(n); ++n) last = b;
    ASSERT_NE(last, nullptr);
    Focus(last);
    // Brings the page position up to the focused band, so that the body height read next belongs
    // to this place and not to an earlier one.
    last->UpdatePagePosition();
    const int bottom = Editor->CurrentPage()->BandAreaTop + Editor->CurrentPage()->BandAreaHeight;
    bottoms.push_back(bottom);
    // Uses the same rule as the editor: at least 20 must be left between the bottom of the bands
    // and that of the body.
    if (!BandFits(QLatin1Char('P'), PageSize::BodyHeight(Editor->PageSizeController()), bottom)) break;
    last = nullptr;
    Click(Editor->TButtonPosition);
    // The button is enabled again when the insert is finished; the wait ends after 80 times 25 ms,
    // two seconds.
    for (int i = 0; i < 80 && !Editor->TButtonPosition->isEnabled(); ++i) QTest::qWait(25);
    ASSERT_TRUE(Shown.isEmpty()) << InsTestText(Shown);
  }
  ASSERT_NE(last, nullptr) << "page 1 never filled: body " << PageSize::BodyHeight(Editor->PageSizeController())
                           << " bottoms " << ::testing::PrintToString(bottoms);
  const int page = Editor->CurrentPage()->PageNumber;
  const int32_t anchor = last->RecordPosition();
  // The old successor is kept, to check that the new record is linked between the two and that
  // nothing is cut off.
  const int32_t follower = Field(anchor, "NAECHST").toInt();
  Click(Editor->TButtonPosition);
  for (int i = 0; i < 80 && !Editor->TButtonPosition->isEnabled(); ++i) QTest::qWait(25);
  EXPECT_TRUE(Shown.isEmpty()) << InsTestText(Shown);
  // The band made on the full page is gone with it; its record follows the anchor.
  const int32_t record = Field(anchor, "NAECHST").toInt();
  ASSERT_NE(record, follower);
  ASSERT_NE(record, 0);
  EXPECT_EQ(Field(record, "KZ"), QStringLiteral("P"));
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, page + 1);
  EXPECT_NE(BandOf(record), nullptr);
  // The active band must be the new one on the next page, so that the user can go on typing there.
  EXPECT_EQ(Editor->GetActiveBand(false), BandOf(record));
  EXPECT_EQ(Field(anchor, "NAECHST").toInt(), record);
  EXPECT_EQ(Field(record, "NAECHST").toInt(), follower);
  EXPECT_TRUE(Editor->TButtonSpeichern->isEnabled());
  EXPECT_TRUE(Editor->TButtonBeenden->isEnabled());
}

// Two workstations insert at once, each into its own document: this window positions into
// R-1100, another process copies the positions of project 1001 into it after its first one (sets
// aside the run after it, links, renumbers). Afterwards both chains are whole and hold what each inserted.
TEST_F(PageEditorInsertTest, TwoProcessesInsertingIntoTwoDocumentsLeaveBothChainsWhole) {
  const std::vector<TElem> before = Chain();
  const std::vector<TElem> otherBefore = Chain(QStringLiteral("1001"));
  int32_t after = 0;
  QStringList copyList;
  for (const TElem& e : otherBefore)
    if (e.Kz == QLatin1String("P") && Field(e.Pos, "KENNUNG") != QLatin1String("Z")) {
      // The copy goes in after the first position that is not a subtotal, and all such positions
      // are copied, that one included.
      if (!after) after = e.Pos;
      copyList << QStringLiteral("P;") + QString::number(e.Pos);
    }
  ASSERT_NE(after, 0);
  ASSERT_GE(copyList.size(), 3);
  const int copies = int(copyList.size());
  OpenDemo();
  Focus(NthBand<TZRPosBand>(2));
  // Both start on the same signal, the other workstation with its files open: an open that
  // met this window's write transactions would end the run before it began.
  int go[2] = {-1, -1}, ready[2] = {-1, -1};
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit in each branch. An ordinary return would run the rest of the
  // test and the clean-up of the fixture a second time, on files the parent still uses.
  if (child == 0) {
    char c = 0;
    // The other workstation: its own files, no window.
    TVAccess chain, lookup, head, pma, mas;
    bool open = FC->OpenTable(20, &chain) && FC->OpenTable(20, &lookup) && FC->OpenTable(17, &head) &&
                FC->OpenTable(22, &pma) && FC->OpenTable(26, &mas);
    // Reported even when an open has failed, so that the parent does not wait forever; the failure
    // is told by the exit status.
    if (write(ready[1], "r", 1) != 1) _exit(4);
    if (read(go[0], &c, 1) != 1) _exit(2);
    TZRPositionContr contr;
    // The child works with its own position, parts and measurement tables, not with those of the
    // editor it inherited.
    contr.SetPositionBase(&chain);
    contr.SetPartsBase(&pma);
    contr.SetMassenBase(&mas);
    TElementCopier copier(chain, lookup, head, contr);
    TCopyPlace place;
    place.Project = QStringLiteral("1001");
    place.InsertAfter = after;
    TCopyOptions options;
    options.SourceProject = QStringLiteral("1001");
    const TElementCopier::TResult r = open ? copier.Run(copyList, place, options) : TElementCopier::TResult{};
    // Status 0 needs all three: the files open, the copy without an error and every listed
    // position copied. Otherwise it is 1; 2 and 4 stand for a failed pipe.
    _exit(open && r.Status == 0 && r.Copied == copies ? 0 : 1);
  }
  char r = 0;
  // Blocks until the child is ready, so that both start inserting at about the same time.
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  for (int i = 0; i < 3; ++i) {
    Click(Editor->TButtonPosition);
    // Each insert is awaited before the next click, because a click on the disabled button would
    // fail the check in Click.
    for (int w = 0; w < 80 && !Editor->TButtonPosition->isEnabled(); ++w) QTest::qWait(25);
    EXPECT_NE(Editor->GetActiveBand(false), nullptr);
  }
  for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
  int status = 0;
  // Waits for the child to end before the chains are read; its inserts are complete only then.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  CloseEditor();
  EXPECT_TRUE(Shown.isEmpty()) << InsTestText(Shown);
  // Chain() checks each chain along its links from the head.
  EXPECT_EQ(Chain().size(), before.size() + 3);
  EXPECT_EQ(Chain(QStringLiteral("1001")).size(), otherBefore.size() + size_t(copies));
}

}  // namespace
