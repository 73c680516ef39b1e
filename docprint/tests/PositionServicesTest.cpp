// The services the band engine asks for while it prints a position: part quantities, the print
// range of "Positionsbaum" (and its button), and the long texts of assigned articles.
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <vector>

#include "DocPrintRoot.h"
#include "LongTextStore.h"
#include "PositionServices.h"
#include "SearchWindows.h"

namespace {

// Exercises what is needed while a position prints: its quantity for one part, whether it lies in
// the chosen print range, and the long texts of its assigned articles. The helpers stand in for
// the surroundings. One plays a list of lines as a callback source, another answers the project
// selection through a global hook and records each call. The tests can thus check both what was
// asked for and what the answer did to the range, the button or the text.
class TPositionServicesTest : public TDocPrintRoot {
 protected:
  void TearDown() override {
    // The hook is global and its lambda holds this fixture's pointer, so it has to be removed
    // before the fixture is destroyed.
    SetSearchFktHook({});
    TDocPrintRoot::TearDown();
  }
  static TPrintBOMLineSource Lines(std::vector<TPrintBOMLine> lines) {
    // The lambda owns its copy of the lines and its read position, hence mutable. A call with
    // first set starts over, and at the end it returns false and leaves the caller's line
    // untouched.
    return [lines, at = size_t(0)](bool first, TPrintBOMLine& line) mutable {
      if (first) at = 0;
      if (at >= lines.size()) return false;
      line = lines[at++];
      return true;
    };
  }
  static TPrintBOMLine Line(const char* art, const char* konto) {
    TPrintBOMLine l;
    l.Art1 = QLatin1String(art);
    l.Konto = QLatin1String(konto);
    return l;
  }
  // Chooses what the project selection hands back, and records its call.
  void Choose(QStringList markiert) {
    // The call is recorded before the answer is written into it, so Calls shows the request as it
    // came in. An empty choice returns false, like a selection closed without a result.
    SetSearchFktHook([this, markiert](QWidget*, TSearchFktCall& call) {
      Calls.push_back(call);
      call.Markiert = markiert;
      return !markiert.isEmpty();
    });
  }
  std::vector<TSearchFktCall> Calls;
};

TEST_F(TPositionServicesTest, PartQuantityReadsThePartsColumnRoundedByUnit) {
  // The index starts at 0 while the columns start at 01, so n = 3 reads MENGE04 and n = 40 reads
  // MENGE41. Indexes -1 and 41 have no column and give 0. Units m and St round to two decimals
  // (12,3456 becomes 12.35), T and an empty unit to three (12.346).
  auto pos = Open(20);
  struct TCase {
    int n;
    const char* unit;
    const char* field;
    const char* value;
    double expected;
  } cases[] = {
      {0, "m", "MENGE01", "12,3456", 12.35},  {0, "St", "MENGE01", "12,3456", 12.35},
      {0, "T", "MENGE01", "12,3456", 12.346}, {0, "", "MENGE01", "12,3456", 12.346},
      {3, "m", "MENGE04", "7,125", 7.13},     {40, "kg", "MENGE41", "1,5", 1.5},
      {3, "m", "MENGE04", "", 0},             {41, "m", "MENGE41", "9", 0},
      {-1, "m", "MENGE01", "9", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.unit + " n=" + std::to_string(c.n));
    pos->ClearBuffer();
    // Every column is filled with 99 first, so reading a neighbouring column gives a wrong number
    // instead of an empty one.
    for (int i = 1; i <= 41; ++i) Put(*pos, QStringLiteral("MENGE%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData(), QStringLiteral("99"));
    Put(*pos, c.field, QLatin1String(c.value));
    Put(*pos, "EM", QLatin1String(c.unit));
    EXPECT_DOUBLE_EQ(PartQuantity(*pos, c.n), c.expected);
  }
}

TEST_F(TPositionServicesTest, PositionTreeNarrowsThePrintRangeToTheChosenElements) {
  TDocPositionTree tree;
  // Never opened: everything prints.
  EXPECT_TRUE(tree.IsPositionSelected(QLatin1Char('P'), 1000123));
  // Opened, nothing chosen: everything prints.
  Choose({});
  tree.Bt_PosBaumClick(nullptr, 1000001);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Auswahl, QLatin1Char('P'));
  EXPECT_EQ(Calls[0].StartFKTPos, 1000001);
  EXPECT_FALSE(Calls[0].PositionsKopie);
  // An empty choice must not be taken as an empty range, or nothing would print.
  EXPECT_FALSE(tree.Narrowed());
  EXPECT_TRUE(tree.IsPositionSelected(QLatin1Char('T'), 5));
  // One position chosen: that element only, by kind and position.
  Choose({QStringLiteral("P;1000123")});
  tree.Bt_PosBaumClick(nullptr, 1000001);
  EXPECT_TRUE(tree.Narrowed());
  EXPECT_TRUE(tree.IsPositionSelected(QLatin1Char('P'), 1000123));
  // 100012 is the beginning of the chosen number and 10001230 extends it. Both must fail, so the
  // number is compared as a whole, and so is the kind in the T case below.
  EXPECT_FALSE(tree.IsPositionSelected(QLatin1Char('P'), 100012));
  EXPECT_FALSE(tree.IsPositionSelected(QLatin1Char('P'), 10001230));
  EXPECT_FALSE(tree.IsPositionSelected(QLatin1Char('T'), 1000123));
  // Closing it later with nothing chosen gives the whole document back.
  Choose({});
  tree.Bt_PosBaumClick(nullptr, 1000001);
  EXPECT_TRUE(tree.IsPositionSelected(QLatin1Char('P'), 42));
}

TEST_F(TPositionServicesTest, PositionTreeButtonTurnsGreenAndBoldWhenNarrowed) {
  QWidget dialog;
  auto* button = new QPushButton(&dialog);
  button->setGeometry(10, 10, 140, 28);
  TDocPositionTree tree;
  // Attach also gives the button its caption and hint. The number from the callback has to arrive
  // as StartFKTPos in the recorded call.
  tree.Attach(button, [] { return int32_t(1000007); });
  dialog.resize(200, 60);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(button->text(), QStringLiteral("Positionsbaum"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Druckbereich eingrenzen & Positionsbaum anzeigen!?"));
  // The normal colour is remembered before the click, because it depends on the platform style and
  // has to come back exactly when the range is cleared.
  const QColor plain = button->palette().color(QPalette::ButtonText);
  EXPECT_FALSE(button->font().bold());

  Choose({QStringLiteral("P;1000123"), QStringLiteral("T;1000100")});
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].StartFKTPos, 1000007);
  EXPECT_TRUE(button->font().bold());
  EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(0, 128, 0));

  Choose({});
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  EXPECT_FALSE(button->font().bold());
  EXPECT_EQ(button->palette().color(QPalette::ButtonText), plain);
}

TEST_F(TPositionServicesTest, LongTextsOfAssignedArticlesAreAppended) {
  {
    // The block ends the life of the store and both tables before the texts are read, so the
    // reading below does not depend on these handles.
    auto lines = Open(10);
    auto rich = Open(11);
    TLongTextStore store(lines.get(), rich.get());
    ASSERT_EQ(store.SaveRich(TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("1000")),
                             QByteArray("{\\rtf1\\ansi {\\b Formatierter} Langtext\\par}")),
              0);
    // The control characters and the empty middle line are there to be dropped: the expected
    // output has just the two cleaned lines.
    ASSERT_EQ(store.SaveLines(TLongTextKey::Owner(QLatin1Char('M'), QStringLiteral("2000")),
                              {QStringLiteral("Erste\x1f Zeile\x06"), QString(), QStringLiteral("Zweite Zeile")}),
              0);
  }
  struct TCase {
    const char* name;
    std::vector<TPrintBOMLine> lines;
    QString expected;
  } cases[] = {
      {"formatted text after a blank line", {Line("M", "1000")}, QStringLiteral("Position\n \nFormatierter Langtext")},
      {"lines without the control characters", {Line("M", "2000")},
       QStringLiteral("Position\nErste Zeile\nZweite Zeile")},
      {"both, in line order", {Line("M", "2000"), Line("M", "1000")},
       QStringLiteral("Position\nErste Zeile\nZweite Zeile\n \nFormatierter Langtext")},
      {"no long text", {Line("M", "3000")}, QStringLiteral("Position")},
      {"blank Art1", {Line(" ", "1000")}, QStringLiteral("Position")},
      {"no lines", {}, QStringLiteral("Position")},
  };
  // One object serves all cases in turn, so anything it kept from an earlier position would show
  // up in a later one.
  TAssignedLongTexts texts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTextEdit position;
    position.setPlainText(QStringLiteral("Position"));
    // Texts are appended behind the existing "Position" in the order of the lines. A line with a
    // blank Art1 adds nothing, even though article 1000 has a text.
    texts.FillAssignedLongTexts(&position, Lines(c.lines));
    EXPECT_EQ(position.toPlainText(), c.expected);
  }
  QTextEdit position;
  position.setPlainText(QStringLiteral("Position"));
  texts.FillAssignedLongTexts(&position, Lines({Line("M", "1000")}));
  // The formatting comes along.
  QTextCursor bold(position.document());
  // A cursor reports the format of the character before it, so it is placed one past the start of
  // the word to read its first letter.
  bold.setPosition(position.toPlainText().indexOf(QStringLiteral("Formatierter")) + 1);
  EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
}

}  // namespace
