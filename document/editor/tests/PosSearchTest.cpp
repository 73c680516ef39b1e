// The position search and the supplement release on a small document: fragments, numbers, an
// interrupted walk, and the release of ticked supplement positions.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "EditorCalls.h"
#include "EditorFixture.h"
#include "EditorLogic.h"
#include "PosSearchDlg.h"
#include "SetNachtrag.h"
#include "TSystemInfo.h"
#include "btrapi.h"

namespace {

// The caption is compared whole, so a caller writes the mnemonic ampersand where it stands, as in
// "Über&nahme". Hidden buttons are skipped, so the dialog has to be shown before a button is
// looked up; with no match the result is nullptr.
QPushButton* ButtonByText(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

// Builds position chains behind a head record, opens the search dialog on them and counts the
// beeps. Append writes the records, Start reads the chain's first position back from the head, and
// Dialog hands it to the window, so a test appends its records before it calls Dialog.
class TPosSearchTest : public TEditorFixture {
 public:
  void SetUp() override {
    TEditorFixture::SetUp();
    InsertHead({});
    // The handler captures this fixture, so it must not outlive it; TearDown takes it out again.
    TSystemInfo::SetBeepHandler([this] { ++Beeps; });
  }
  void TearDown() override {
    // The handler goes first, so that no beep reaches the fixture while the base class is tearing
    // down.
    TSystemInfo::SetBeepHandler(nullptr);
    TEditorFixture::TearDown();
  }
  // A position of the given title appended to the chain.
  int32_t Append(const QString& title, const QString& number, const QString& bez1, const QString& bez2 = QString(),
                 const QString& nachtrag = QStringLiteral("False")) {
    // The value returned is the physical record position. The tests compare it with ResultPosition
    // and use it to read the record again later.
    const int32_t at = AppendPosition(number, {{"POSBEZ1", bez1}, {"POSBEZ2", bez2}, {"EM", QStringLiteral("Stk")},
                                               {"NACHTRAG", nachtrag}, {"EPREIS", QStringLiteral("12,5")}});
    // AppendPosition has no title argument, so a position of title "1" stays as it was written.
    // For another title the record is fetched by its position and its key rewritten in place,
    // which leaves the address in at valid. The fetch has to succeed first, because Update works
    // on the current record.
    if (title != QLatin1String("1")) {
      Pos->SetPosition(at);
      EXPECT_EQ(Pos->GetDirect(), 0);
      SetChainKey(*Pos, QStringLiteral("1001"), QStringLiteral("01"), title, number);
      EXPECT_EQ(Pos->Update(), 0);
    }
    return at;
  }
  // toInt gives 0 for a blank or non-numeric field, so a head without a first position yields 0.
  int32_t Start() { return Head->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt(); }
  // The key and the start position are set before the window is shown. Waiting for exposure
  // matters because the tests send real key and mouse events and ButtonByText accepts visible
  // buttons only.
  std::unique_ptr<TPosSearchDlg> Dialog() {
    auto d = std::make_unique<TPosSearchDlg>();
    d->SearchKey = ProjectKey(QStringLiteral("1001"));
    d->StartPosition = Start();
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    return d;
  }
  // Runs on for the whole test, so a test that loops over cases has to reset it for each one.
  int Beeps = 0;
};

// Exercises the matching functions alone, without a dialog or a file. The fragments may stand in
// any order and inside a word: "ventil kugel" matches "Kugelventil DN 20" because both pieces
// occur in it once case is ignored.
TEST(FragmentLogicTest, PreparesAndMatchesFragments) {
  struct Case {
    const char* search;
    bool ignoreCase;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"ventil kugel", true, "Kugelventil DN 20", true},
      {"  ventil   kugel ", true, "Kugelventil DN 20", true},  // runs of blanks yield no empty fragment
      {"ventil messing", true, "Kugelventil DN 20", false},   // every fragment is needed
      {"ventil kugel", false, "Kugelventil DN 20", false},    // case counts without CB_gk
      {"ventil Kugel", false, "Kugelventil DN 20", true},
      {"", true, "Kugelventil DN 20", false},                 // no fragment finds nothing
      {"   ", true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    const QStringList f = PrepareFragments(QString::fromUtf8(c.search), c.ignoreCase);
    // An empty piece is contained in every text, so one slipping through would count as found
    // everywhere.
    for (const QString& piece : f) EXPECT_FALSE(piece.isEmpty());
    // The text gets the same case flag as the fragments. With the flag off, "kugel" is not found
    // in "Kugelventil" although "ventil" is, and the pair fails.
    const QString text = PrepareFragmentText(QString::fromUtf8(c.text), QString(), c.ignoreCase);
    EXPECT_EQ(MatchAllFragments(f, text), c.match);
  }
}

// Drives the same matching through the dialog and reads the hits from the grid, where column 1
// shows the position number and column 3 the first description.
TEST_F(TPosSearchTest, FragmentSearchFindsOnlyPositionsWithEveryFragment) {
  Append(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Kugelventil DN 20"), QStringLiteral("Messing vernickelt"));
  const int32_t plain = Append(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Ventil DN 15"));
  Append(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("Rohr Kupfer"));
  struct Case {
    const char* text;
    bool ignoreCase;
    QStringList posNrs;
    const char* finished;
  };
  const Case cases[] = {
      {"ventil kugel", true, {QStringLiteral("1")}, "beendet: 1"},
      {"ventil dn", true, {QStringLiteral("1"), QStringLiteral("2")}, "beendet: 2"},
      {"ventil kugel", false, {}, "beendet: 0"},
      {"", true, {}, "beendet: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh dialog for each case keeps hits and status text of the previous search out of the
    // comparison.
    auto d = Dialog();
    EXPECT_TRUE(d->CB_gk->isChecked());  // on by default
    d->CB_gk->setChecked(c.ignoreCase);
    QTest::keyClicks(d->FragSuch, QString::fromUtf8(c.text));
    // Return starts the walk, and it runs to its end inside this call, so the grid and the status
    // can be read right after it.
    QTest::keyClick(d->FragSuch, Qt::Key_Return);
    QStringList found;
    for (int r = 0; r < d->HitCount(); ++r) found << d->GridPosFrag->model()->index(r, 1).data().toString();
    EXPECT_EQ(found, c.posNrs);
    // The number in the status text is the count of hits, not of positions walked: three positions
    // are in the chain, yet "ventil dn" ends with 2.
    EXPECT_EQ(d->StatusText(2), QString::fromUtf8(c.finished));
    // A finished search leaves the window open, with or without hits; it closes when a hit is
    // taken over, as shown further down.
    EXPECT_TRUE(d->isVisible());
  }
  // The messing position's text holds only "ventil": the pair finds nothing, and the plain valve
  // is never taken for it.
  auto d = Dialog();
  // "ventil" comes from POSBEZ1 and "messing" from POSBEZ2 of the first position, so one hit is
  // expected: the fragments may be spread over the two description fields.
  QTest::keyClicks(d->FragSuch, QStringLiteral("ventil messing"));
  QTest::keyClick(d->FragSuch, Qt::Key_Return);
  ASSERT_EQ(d->HitCount(), 1);
  EXPECT_EQ(d->GridPosFrag->model()->index(0, 3).data().toString(), QStringLiteral("Kugelventil DN 20"));
  EXPECT_NE(d->ResultPosition, plain);
  EXPECT_TRUE(d->InfoEdit->toPlainText().contains(QStringLiteral("Einheit: Stk")));
  QTest::mouseClick(ButtonByText(d.get(), QStringLiteral("Über&nahme")), Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
  // The hit is the first record of the chain, so the position handed back equals the head's first
  // position.
  EXPECT_EQ(d->ResultPosition, Start());
}

// Looks a position up by lot, title and number together. Each missing case differs from a stored
// position in just one of the three parts, which shows that no part is ignored.
TEST_F(TPosSearchTest, NumberSearchTakesOnlyTheExactPosition) {
  const int32_t first = Append(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Pumpe"));
  const int32_t other = Append(QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("Ventil"));
  struct Case {
    const char* los;
    const char* titel;
    const char* pos;
    int32_t result;  // -1: unchanged
    int beeps;
    bool closes;
  };
  const Case cases[] = {
      {"", "", "", -1, 0, false},           // nothing typed: nothing happens
      {"01", "1", "1", first, 0, true},
      {"01", "2", "3", other, 0, true},
      {"01", "1", "7", -1, 3, true},        // missing: three beeps
      {"01", "1", "3", -1, 3, true},        // position 3 lives in title 2 only
      {"02", "2", "3", -1, 3, true},        // and in lot 01 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.los) + "/" + c.titel + "/" + c.pos);
    // Without the reset the three beeps of the first missing case would still be counted in the
    // next one, which would then see 6.
    Beeps = 0;
    auto d = Dialog();
    // A value the search would not produce by itself stands for what the caller had before. It
    // tells "left unchanged" apart from "set to 0".
    d->ResultPosition = 4711;
    QTest::keyClicks(d->EE_Los, QString::fromUtf8(c.los));
    QTest::keyClicks(d->EE_Titel, QString::fromUtf8(c.titel));
    QTest::keyClicks(d->EE_Position, QString::fromUtf8(c.pos));
    QTest::mouseClick(ButtonByText(d.get(), QStringLiteral("&Suchen")), Qt::LeftButton);
    EXPECT_EQ(d->ResultPosition, c.result < 0 ? 4711 : c.result);
    EXPECT_EQ(Beeps, c.beeps);
    // Only a found position closes the window; after a miss or an empty entry the user can go on
    // typing.
    EXPECT_EQ(d->isVisible(), !c.closes);
  }
}

// Checks that Esc ends the walk first and closes the window afterwards, and that no hit is handed
// back although each record here contains the fragment.
TEST_F(TPosSearchTest, EscDuringALongWalkStopsAndClosesWithoutResult) {
  // The chain must be long enough for the key posted at step 50 to be handled well before the last
  // record.
  for (int i = 1; i <= 2000; ++i)
    AppendPosition(QString::number(i), {{"POSBEZ1", QStringLiteral("Kugelventil %1").arg(i)}});
  auto d = Dialog();
  int walked = 0;
  bool closedInside = false;
  // The callback has to be set before Return is sent, because the walk runs inside that key click.
  // It also looks whether the window is already hidden while steps are still being reported.
  d->OnWalkStep = [&](int n) {
    walked = n;
    if (!d->isVisible()) closedInside = true;
    // The key arrives as a user's would: queued, delivered by the walk's own event pumping.
    if (n == 50) QApplication::postEvent(d->FragSuch, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  };
  QTest::keyClicks(d->FragSuch, QStringLiteral("ventil"));
  QTest::keyClick(d->FragSuch, Qt::Key_Return);
  // The key is queued, so some steps may pass between posting and delivery. Therefore a range from
  // 50 to 1999 is accepted instead of an exact step.
  EXPECT_LT(walked, 2000);
  EXPECT_GE(walked, 50);
  EXPECT_FALSE(closedInside);
  EXPECT_EQ(d->StatusText(2), QStringLiteral("abgebrochen!"));
  EXPECT_EQ(d->ResultPosition, 0);
  EXPECT_FALSE(d->isVisible());
}

// The last record is linked back to the first, so following NAECHST alone would go round for ever.
// Each position has to be listed once, and the walk ends as finished, not as interrupted.
TEST_F(TPosSearchTest, TheWalkEndsOnACycle) {
  const int32_t a = Append(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Kugelventil"));
  const int32_t b = Append(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Kugelventil"));
  Pos->SetPosition(b);
  // Makes the second record current, so that the changed NAECHST is written to that record.
  ASSERT_EQ(Pos->GetDirect(), 0);
  Pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(a));
  ASSERT_EQ(Pos->Update(), 0);
  auto d = Dialog();
  QTest::keyClicks(d->FragSuch, QStringLiteral("kugel"));
  QTest::keyClick(d->FragSuch, Qt::Key_Return);
  EXPECT_EQ(d->HitCount(), 2);
  EXPECT_EQ(d->StatusText(2), QStringLiteral("beendet: 2"));
}

// Hooks stand in for both windows. The search call carries its input and its result in one object:
// 17 goes in as StartPosition and 18 comes back as ResultPosition.
TEST_F(TPosSearchTest, CallHookServesTheCaller) {
  TPosSearchCall call;
  call.SearchKey = QStringLiteral("1001");
  call.StartPosition = 17;
  SetPosSearchHook([](TPosSearchCall& c) { c.ResultPosition = c.StartPosition + 1; });
  ShowPosSearch(nullptr, call);
  // The hook is set through a free function and not tied to this test, so it is cleared to keep
  // later calls from reaching it.
  SetPosSearchHook(nullptr);
  EXPECT_EQ(call.ResultPosition, 18);
  int32_t seen = 0;
  SetSetNachtragWindow([&](QWidget*, int32_t start) { seen = start; });
  ShowSetNachtrag(nullptr, 42);
  // This hook holds a reference to the local variable seen and must be gone before the test
  // returns.
  SetSetNachtragWindow(nullptr);
  EXPECT_EQ(seen, 42);
}

// ---- the supplement release ----

class TSetNachtragTest : public TPosSearchTest {
 public:
  // Hides the search dialog's function of the same name. The supplement window needs the start
  // position only, and the chain must be complete before the call.
  std::unique_ptr<TSetNachtrag> Dialog() {
    auto d = std::make_unique<TSetNachtrag>();
    d->StartPosition = Start();
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    return d;
  }
  // A table view takes its mouse events in the viewport, and visualRect gives coordinates relative
  // to it. The row must be scrolled into view for the click to hit the check box in column 0.
  void Tick(TSetNachtrag& d, int row) {
    QTableView* t = d.OvcTable1;
    const QRect cell = t->visualRect(t->model()->index(row, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }
};

// A position with NACHTRAG "False" is not listed, so the table stays empty, and closing neither
// changes the record nor shows a message.
TEST_F(TSetNachtragTest, NoneListedChangesNothing) {
  const int32_t a = Append(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Pumpe"));
  auto d = Dialog();
  EXPECT_EQ(d->Model()->rowCount(), 0);
  QTest::mouseClick(ButtonByText(d.get(), QStringLiteral("Be&enden")), Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(PositionField(a, "NACHTRAG"), QStringLiteral("False"));
  EXPECT_TRUE(Messages().empty());
}

// Runs once with a single ticked row and once with the button that ticks all rows. An ordinary
// position stands among the supplements to show that it is neither listed nor changed.
TEST_F(TSetNachtragTest, ReleasesTickedRowsOrAll) {
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "all" : "one");
    FLast = 0;  // each round a chain of its own, ERSTEPOS moved to its start
    // The second round numbers its positions 11 to 14, since the records of the first round are
    // still in the file with 1 to 4.
    const int32_t n1 = Append(QStringLiteral("1"), QString::fromLatin1(all ? "11" : "1"), QStringLiteral("Ventil"), QString(),
                              QStringLiteral("True"));
    const int32_t plain = Append(QStringLiteral("1"), QString::fromLatin1(all ? "12" : "2"), QStringLiteral("Rohr"));
    const int32_t n2 = Append(QStringLiteral("1"), QString::fromLatin1(all ? "13" : "3"), QStringLiteral("Pumpe"), QString(),
                              QStringLiteral("True"));
    const int32_t n3 = Append(QStringLiteral("1"), QString::fromLatin1(all ? "14" : "4"), QStringLiteral("Bogen"), QString(),
                              QStringLiteral("True"));
    auto d = Dialog();
    // Four positions are in the chain but the ordinary one is left out, so row 1 is the third
    // position, "Pumpe".
    ASSERT_EQ(d->Model()->rowCount(), 3);
    EXPECT_EQ(d->Model()->index(1, 4).data().toString(), QStringLiteral("Pumpe "));
    if (all)
      QTest::mouseClick(ButtonByText(d.get(), QStringLiteral("Alle übernehmen")), Qt::LeftButton);
    else
      Tick(*d, 1);
    EXPECT_EQ(d->Model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QTest::mouseClick(ButtonByText(d.get(), QStringLiteral("Be&enden")), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    // The value expected for the two rows that were not clicked singly: still "True" in the first
    // round, released to "False" in the second. The clicked row is "False" in both.
    const QString kept = all ? QStringLiteral("False") : QStringLiteral("True");
    EXPECT_EQ(PositionField(n1, "NACHTRAG"), kept);
    EXPECT_EQ(PositionField(n2, "NACHTRAG"), QStringLiteral("False"));
    EXPECT_EQ(PositionField(n3, "NACHTRAG"), kept);
    EXPECT_EQ(PositionField(plain, "NACHTRAG"), QStringLiteral("False"));
  }
}

// The list has to grow with the chain and keep its order: row 599, counted from 0, shows position
// 600.
TEST_F(TSetNachtragTest, ListsMoreThanFiveHundredRows) {
  for (int i = 1; i <= 600; ++i) Append(QStringLiteral("1"), QString::number(i), QStringLiteral("Ventil"), QString(), QStringLiteral("True"));
  auto d = Dialog();
  EXPECT_EQ(d->Model()->rowCount(), 600);
  EXPECT_EQ(d->Model()->index(599, 1).data().toString(), QStringLiteral("600"));
}

// One record cannot be written while its neighbours can. The failure is reported with the
// position's number and the status, and the loop goes on, so the positions before and after the
// locked one are still released.
TEST_F(TSetNachtragTest, ALockedRowIsReportedAndTheOthersReleased) {
  const int32_t a = Append(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Ventil"), QString(), QStringLiteral("True"));
  const int32_t b = Append(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Pumpe"), QString(), QStringLiteral("True"));
  const int32_t c = Append(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("Rohr"), QString(), QStringLiteral("True"));
  auto other = OpenFile(20);  // another user holding position 2
  other->SetPosition(b);
  // The no-wait lock returns at once instead of waiting for the record. The access object must
  // live until the checks are done, because it holds the lock.
  ASSERT_EQ(other->GetDirect(B_SINGLE_NOWAIT_LOCK), 0);
  auto d = Dialog();
  QTest::mouseClick(ButtonByText(d.get(), QStringLiteral("Alle übernehmen")), Qt::LeftButton);
  QTest::mouseClick(ButtonByText(d.get(), QStringLiteral("Be&enden")), Qt::LeftButton);
  EXPECT_TRUE(Shown(TNachtragRelease::FailureText(QStringLiteral("2"), B_RECORD_IN_USE)));
  EXPECT_EQ(PositionField(a, "NACHTRAG"), QStringLiteral("False"));
  EXPECT_EQ(PositionField(b, "NACHTRAG"), QStringLiteral("True"));
  EXPECT_EQ(PositionField(c, "NACHTRAG"), QStringLiteral("False"));
}

}  // namespace
