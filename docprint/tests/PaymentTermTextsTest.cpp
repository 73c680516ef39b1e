// The payment-term texts with their selection mask, the edit of one text, and the grid of the
// project's payment terms per part invoice (KZ_ZBD_1.DAT).
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "DocPrintFixture.h"
#include "PaymentTermTexts.h"

namespace {

using docprint::SkontoSelectionBits;
using docprint::SkontoSelectionOf;
using docprint::TPaymentTermTexts;
using docprint::TProjectTerms;

// Pins down how payment-term texts are selected and edited, and how a project's terms per part
// invoice are stored. The mask cases convert between selected lines and a bit mask, and the text
// tests apply such a mask to loaded lines and edit one of them. The project tests write rows
// through their own handle on table 59, let the terms object or the panel work on them, and read
// the result back through that handle, so what they check there is the stored record and not just
// the screen state.
struct TMaskCase {
  int Lines;
  std::vector<int> Selected;
  int32_t Bits;
};

class SkontoMaskTest : public ::testing::TestWithParam<TMaskCase> {};

// Converts lines to bits and back, so both directions must agree on the bit order. The way back
// also gets the line count, because the mask alone can't tell 3 unselected lines from 10.
TEST_P(SkontoMaskTest, GoesBothWays) {
  const TMaskCase& c = GetParam();
  std::vector<bool> selected(size_t(c.Lines), false);
  for (int i : c.Selected) selected[size_t(i)] = true;
  EXPECT_EQ(SkontoSelectionBits(selected), c.Bits);
  std::vector<bool> back = SkontoSelectionOf(c.Bits, c.Lines);
  // Lines past the sixteenth are never held by the mask.
  for (size_t i = 16; i < selected.size(); ++i) selected[i] = false;
  EXPECT_EQ(back, selected);
}

// The first line is the highest of 16 bits, so line i has the value 2^(15-i): index 2 gives 8192,
// index 9 gives 64, and indexes 0 and 15 give 32768 + 1 = 32769. In the case of 18 lines, index 17
// has no bit, which leaves 16384 from index 1.
INSTANTIATE_TEST_SUITE_P(Cases, SkontoMaskTest,
                         ::testing::Values(TMaskCase{3, {2}, 8192}, TMaskCase{10, {9}, 64}, TMaskCase{3, {}, 0},
                                           TMaskCase{1, {0}, 32768}, TMaskCase{16, {0, 15}, 32769},
                                           TMaskCase{18, {1, 17}, 16384}));

TEST(PaymentTermTextsTest, TheEditorsLinesWinAndTheEditUsesTheFirstSelectedLine) {
  TPaymentTermTexts texts;
  // The first list is empty, so the second one is used. The mask has its two bits at indexes 0 and
  // 2 (32768 + 8192).
  texts.Load({}, {QStringLiteral("netto"), QStringLiteral("2 % Skonto"), QStringLiteral("3 % Skonto")}, 0b1010000000000000);
  EXPECT_EQ(texts.Lines.size(), 3);
  EXPECT_EQ(texts.Selected, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(texts.EditText(), QStringLiteral("netto"));
  EXPECT_EQ(texts.LastSelectedText(), QStringLiteral("3 % Skonto"));
  // Saving replaces the first selected line and leaves the other selected line, index 2, as it
  // was.
  EXPECT_TRUE(texts.SaveText(QStringLiteral("sofort netto")));
  EXPECT_EQ(texts.Lines, (QStringList{QStringLiteral("sofort netto"), QStringLiteral("2 % Skonto"),
                                      QStringLiteral("3 % Skonto")}));
  // Loading again drops the earlier lines and selection. A filled first list wins over the second,
  // and mask 0 selects nothing.
  texts.Load({QStringLiteral("eigener Text")}, {QStringLiteral("netto")}, 0);
  EXPECT_EQ(texts.Lines, QStringList{QStringLiteral("eigener Text")});
  EXPECT_FALSE(texts.SaveText(QStringLiteral("x")));  // nothing selected: nothing changes
  EXPECT_EQ(texts.Lines, QStringList{QStringLiteral("eigener Text")});
}

class ProjectTermsTest : public TDocPrintFixture {
 public:
  void SetUp() override {
    TDocPrintFixture::SetUp();
    Zbd = std::make_unique<TVAccess>();
    ASSERT_TRUE(FC.OpenTable(59, Zbd.get()));
  }
  void TearDown() override {
    // The table handle goes before the base fixture is torn down, the reverse of the order in
    // SetUp.
    Zbd.reset();
    TDocPrintFixture::TearDown();
  }
  void AddTerms(const QString& project, int part, const QString& percent = QStringLiteral("2")) {
    // Clearing first keeps values of the previous record out of fields that are not set here.
    Zbd->ClearBuffer();
    Zbd->SetFieldValue(QStringLiteral("KommNr"), project);
    Zbd->SetFieldValue(QStringLiteral("TRNummer"), QString::number(part));
    Zbd->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10001"));
    Zbd->SetFieldValue(QStringLiteral("SkontoProz"), percent);
    ASSERT_EQ(Zbd->Insert(), 0) << part;
  }
  std::unique_ptr<TVAccess> Zbd;
};

TEST_F(ProjectTermsTest, TheNextPartNumberStaysInsideTheProject) {
  AddTerms(QStringLiteral("12"), 1);
  AddTerms(QStringLiteral("12"), 2);
  AddTerms(QStringLiteral("12"), 7);
  // The apostrophe belongs to the key. Project 12'3 has to be found as it is written and must not
  // mix with project 12.
  AddTerms(QStringLiteral("12'3"), 1);
  AddTerms(QStringLiteral("12'3"), 5);
  TProjectTerms terms;
  ASSERT_TRUE(terms.Open(QStringLiteral("13"), QStringLiteral("10001")));
  EXPECT_TRUE(terms.Rows().empty());
  // An empty project reports -1, so the next number, last plus one, starts at part 0.
  EXPECT_EQ(terms.LastPartNo(), -1);
  ASSERT_TRUE(terms.NewRow());
  EXPECT_EQ(terms.Rows().front().PartNo, 0);
  terms.Close();
  ASSERT_TRUE(terms.Open(QStringLiteral("12'3"), QStringLiteral("10001")));
  EXPECT_EQ(terms.Rows().size(), 2u);
  EXPECT_EQ(terms.LastPartNo(), 5);
  // Opening again without Close switches the project. The trailing blank still finds project 12,
  // and its three rows appear although they were stored with another Konto than the one passed
  // here, so Konto does not filter.
  ASSERT_TRUE(terms.Open(QStringLiteral("12 "), QStringLiteral("4711")));
  EXPECT_EQ(terms.Rows().size(), 3u);
  EXPECT_EQ(terms.LastPartNo(), 7);
  // The new number follows the highest part, 7 + 1 = 8, and does not fill the gap between 2 and 7.
  ASSERT_TRUE(terms.NewRow());
  EXPECT_EQ(terms.LastPartNo(), 8);
  // Reads the new record by project and part through the test's own handle. It must carry the
  // Konto given to Open, not the 10001 of the older rows.
  Zbd->ClearBuffer();
  Zbd->SetFieldValue(QStringLiteral("KommNr"), QStringLiteral("12"));
  Zbd->SetFieldValue(QStringLiteral("TRNummer"), QStringLiteral("8"));
  ASSERT_EQ(Zbd->GetEqual(0), 0);
  EXPECT_EQ(Zbd->FieldValue(QStringLiteral("Konto")).trimmed(), QStringLiteral("4711"));
  terms.Close();
  EXPECT_EQ(terms.LastPartNo(), -1);
  EXPECT_FALSE(terms.IsOpen());
}

TEST_F(ProjectTermsTest, FortyPartsAreTheMostAndEditsAreChecked) {
  // Fills the project exactly to the limit, so the very next NewRow has to be refused with the
  // message and must not add a row.
  for (int part = 1; part <= 40; ++part) AddTerms(QStringLiteral("1100"), part);
  TProjectTerms terms;
  ASSERT_TRUE(terms.Open(QStringLiteral("1100"), QStringLiteral("10001")));
  EXPECT_EQ(terms.Rows().size(), 40u);
  EXPECT_FALSE(terms.NewRow());
  EXPECT_TRUE(WasShown(QStringLiteral("Maximal 40 Teilrechnungen möglich!")));
  EXPECT_EQ(terms.Rows().size(), 40u);
  // Input uses the decimal comma: "3,5" is stored as 3.5.
  ASSERT_TRUE(terms.SetValue(0, TProjectTerms::colPercent, QStringLiteral("3,5")));
  EXPECT_DOUBLE_EQ(terms.Rows()[0].Percent, 3.5);
  ASSERT_TRUE(terms.SetValue(0, TProjectTerms::colDueDays, QStringLiteral("30")));
  EXPECT_EQ(terms.Rows()[0].DueDays, 30);
  // Emptied so that the message about the 40 parts can't satisfy the check that follows.
  Shown.clear();
  EXPECT_FALSE(terms.SetValue(0, TProjectTerms::colDiscountDays, QStringLiteral("zehn")));
  EXPECT_FALSE(Shown.empty());
  // A part number twice is refused by the unique key; the rows stay as stored.
  Shown.clear();
  EXPECT_FALSE(terms.SetValue(0, TProjectTerms::colPart, QStringLiteral("2")));
  EXPECT_TRUE(WasShown(QStringLiteral("Diese Teilrechnung hat bereits Skontowerte.")));
  EXPECT_EQ(terms.Rows()[0].PartNo, 1);
  // Row indexes start at 0, so index 39 is part 40. Once it is gone the highest part is 39.
  ASSERT_TRUE(terms.DeleteRow(39));
  EXPECT_EQ(terms.LastPartNo(), 39);
  EXPECT_EQ(docprint::ProjectTermPercentText(2), QStringLiteral("2,00"));
  EXPECT_EQ(docprint::ProjectTermPercentText(-1.5), QStringLiteral("-1,50"));
}

// The list, its menu, F2, the memo and the grid as a user works them.
TEST_F(ProjectTermsTest, ThePanelAsAUserWorksIt) {
  AddTerms(QStringLiteral("1100"), 1);
  AddTerms(QStringLiteral("1100"), 2);
  TSkontoPanel panel;
  panel.resize(400, 500);
  // Project, Konto and part number are set before the menu opens the terms. Part 2 decides which
  // grid row is marked later.
  panel.ProjectKey = QStringLiteral("1100");
  panel.Konto = QStringLiteral("10001");
  panel.SetPartNumber(2);
  panel.Load({}, {QStringLiteral("netto"), QStringLiteral("2 % Skonto"), QStringLiteral("3 % Skonto")}, 0);
  panel.show();
  // The clicks below aim at item rectangles, which need a window that is shown and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  QListWidget* list = panel.List();
  EXPECT_EQ(list->toolTip(), QStringLiteral("rechte Maustaste = Skontotexte oder Skontowerte ändern"));
  // Two plain clicks without a modifier key must leave both lines selected, so a click adds to the
  // selection. Indexes 0 and 2 give the mask 32768 + 8192.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
  EXPECT_EQ(panel.Selection(), 0b1010000000000000);
  // F2 shows the last selected line; saving changes the first.
  QTest::keyClick(list, Qt::Key_F2);
  ASSERT_TRUE(panel.EditPanel()->isVisible());
  EXPECT_EQ(panel.Memo()->toPlainText(), QStringLiteral("3 % Skonto"));
  // Selecting everything makes the typed word replace the shown text instead of being inserted
  // into it. Return then saves and hides the editor.
  panel.Memo()->selectAll();
  QTest::keyClicks(panel.Memo(), QStringLiteral("sofort"));
  QTest::keyClick(panel.Memo(), Qt::Key_Return);
  EXPECT_FALSE(panel.EditPanel()->isVisible());
  EXPECT_EQ(panel.Lines(), (QStringList{QStringLiteral("sofort"), QStringLiteral("2 % Skonto"), QStringLiteral("3 % Skonto")}));

  QStringList items, hints;
  for (QAction* a : panel.Menu()->actions()) {
    items << a->text();
    hints << a->toolTip();
  }
  EXPECT_EQ(items, (QStringList{QStringLiteral("Skontotexte ändern"), QStringLiteral("Projektbezogene Skontowerte")}));
  EXPECT_EQ(hints, (QStringList{QStringLiteral("Individuelle Skontotexte pro Rechnung!"),
                                QStringLiteral("Individuelle Skontowerte pro Rechnung!")}));
  bool shown = false;
  QObject::connect(&panel, &TSkontoPanel::TermsShown, [&](bool on) { shown = on; });
  // The second menu entry opens the project terms and reports it by TermsShown(true). The end
  // button below must send the matching false.
  panel.Menu()->actions()[1]->trigger();
  ASSERT_TRUE(panel.TermsPanel()->isVisible());
  EXPECT_TRUE(shown);
  QTableView* grid = panel.Grid();
  EXPECT_EQ(grid->model()->rowCount(), 2);
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Skonto %"));
  EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("2,00"));
  // The current part invoice's row is marked.
  EXPECT_TRUE(grid->model()->index(1, 0).data(Qt::BackgroundRole).isValid());
  EXPECT_FALSE(grid->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
  QToolButton* insert = panel.NavigatorButton(QStringLiteral("Datensatz einfügen"));
  ASSERT_NE(insert, nullptr);
  // Inserting continues after part 2 with part 3 and makes the new row current, which the edit
  // below relies on.
  QTest::mouseClick(insert, Qt::LeftButton, {}, insert->rect().center());
  ASSERT_EQ(grid->model()->rowCount(), 3);
  EXPECT_EQ(panel.Terms().LastPartNo(), 3);
  EXPECT_EQ(grid->currentIndex().sibling(grid->currentIndex().row(), 0).data().toInt(), 3);
  // Typing into the grid writes the file.
  grid->model()->setData(grid->currentIndex().sibling(grid->currentIndex().row(), 3), QStringLiteral("14"));
  // Column 3 of the grid holds the due days. Reading the record through the separate handle shows
  // that the edit has reached the table.
  Zbd->ClearBuffer();
  Zbd->SetFieldValue(QStringLiteral("KommNr"), QStringLiteral("1100"));
  Zbd->SetFieldValue(QStringLiteral("TRNummer"), QStringLiteral("3"));
  ASSERT_EQ(Zbd->GetEqual(0), 0);
  EXPECT_EQ(Zbd->FieldValue(QStringLiteral("FaelligTage")).trimmed(), QStringLiteral("14"));
  QTest::mouseClick(panel.EndTermsButton(), Qt::LeftButton, {}, panel.EndTermsButton()->rect().center());
  EXPECT_FALSE(panel.TermsPanel()->isVisible());
  EXPECT_FALSE(shown);
  // Leaving the grid also closes the terms, hence -1 as for a project that is not open.
  EXPECT_EQ(panel.Terms().LastPartNo(), -1);
}

}  // namespace
