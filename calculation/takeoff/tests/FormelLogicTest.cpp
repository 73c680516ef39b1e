// The formula library's conversions, composition and asking, without a window.

#include "FormelLogic.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

const QString kSqrt = QString(QChar(char16_t(0x2563)));  // byte 185 as the OEM file reads it
const QString kD = QString(QChar(char16_t(0x2559)));     // byte 211

// A user at the variable dialog: types the next value over the selected name and presses Enter
// (or Esc when the values run out), remembering what was selected.
struct TUser {
  explicit TUser(QStringList values) : Values(std::move(values)) {}
  QStringList Values;
  QStringList Asked;
  bool Memo = false;
  TFormelLogic::TAnswer operator()(const TFormelLogic::TAsk& ask) {
    Asked << ask.Text.mid(ask.SelStart, ask.SelLength);
    Memo = ask.Memo;
    TFormelLogic::TAnswer answer;
    // With no value left the user presses Esc: the text goes back unchanged and Cancelled tells
    // the logic to stop asking.
    if (Values.isEmpty()) {
      answer.Cancelled = true;
      answer.Text = ask.Text;
      return answer;
    }
    answer.Value = Values.takeFirst();
    // Only the selected range is replaced: with L selected in L*H, the value 2 gives 2*H.
    answer.Text = ask.Text.left(ask.SelStart) + answer.Value + ask.Text.mid(ask.SelStart + ask.SelLength);
    return answer;
  }
};

// With false, FilterSZ turns the stored single characters into readable names; with true it turns
// the names back into those characters.
TEST(FormelLogic, FilterSZBothWays) {
  struct Case { QString stored, shown; } cases[] = {
      {QString(QChar(char16_t(185))) + "(", "SQRT("},  // the single byte reads as well
      {kSqrt + "(", "SQRT("},
      {kSqrt + "(D1)*" + kD, "SQRT(D1)*D"},
      {QString(QChar(char16_t(0x2565))) + "*2", "Pi*2"},
  };
  for (const Case& c : cases) EXPECT_EQ(TFormelLogic::FilterSZ(c.stored, false), c.shown) << c.shown.toStdString();
  // A name is coded only where it stands alone: the last D is replaced, the D of D1 and the W of
  // W2 are not.
  EXPECT_EQ(TFormelLogic::FilterSZ("SQRT(D1)*D", true), kSqrt + "(D1)*" + kD);
  EXPECT_EQ(TFormelLogic::FilterSZ("W2+W", true), "W2+" + QString(QChar(char16_t(0x2552))));
  // The result is cut to 255 characters.
  EXPECT_EQ(TFormelLogic::FilterSZ(QString(300, u'x'), true).size(), 255);
}

TEST(FormelLogic, FilterRemovesCommentsAndBreaks) {
  TFormelLogic logic;
  const QString text = TFormelLogic::Filter(true, "2,5*2 \"Flur\"\r\n");
  EXPECT_EQ(text, "2.5*2 ");
  ASSERT_TRUE(logic.Evaluate("2,5*2 \"Flur\"\r\n"));
  EXPECT_DOUBLE_EQ(logic.Value(), 5);
  // A quote without a partner is dropped alone, and the 4 behind it still counts. With false, as
  // in the next check, only the line break goes; comma and comment stay.
  EXPECT_EQ(TFormelLogic::Filter(true, "3*\"4"), "3*4");
  EXPECT_EQ(TFormelLogic::Filter(false, "2,5\r\n\"a\""), "2,5\"a\"");
}

// The evaluator counts in the filtered text; the memo's mark needs the place in the memo.
TEST(FormelLogic, SourcePositionSkipsWhatFilterRemoves) {
  // In the second case X is at 4 in the filtered 2*3+X, and the two characters of the line break
  // move it to 6. In the third the six characters of the quoted comment turn 3 into 9. A place
  // past the end, as in the last case, gives the length of the text.
  struct TCase {
    const char* Text;
    int Filtered, Source;
  } cases[] = {{"2*X", 2, 2}, {"2*3\r\n+X", 4, 6}, {"\"Flur\" 2*X", 3, 9}, {"\"2*X", 2, 3}, {"2*3", 5, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(TFormelLogic::SourcePosition(QString::fromUtf8(c.Text), c.Filtered), c.Source) << c.Text;
}

TEST(FormelLogic, ProposedNumber) {
  EXPECT_EQ(TFormelLogic::ProposedNumber("    7", true), "8");
  EXPECT_EQ(TFormelLogic::ProposedNumber("", false), "1");
  // A last number that is not numeric has no successor, so nothing is proposed.
  EXPECT_EQ(TFormelLogic::ProposedNumber("  A12", true), "");
  EXPECT_EQ(TFormelLogic::RightJustify("7", 5), "    7");
}

TEST(FormelLogic, ReplaceIdentifierWholeNamesOnly) {
  EXPECT_EQ(TFormelLogic::ReplaceIdentifier("E*RIPPEN", "E", "4"), "4*RIPPEN");
  EXPECT_EQ(TFormelLogic::ReplaceIdentifier("ABS(A)*A2+A", "A", "3"), "ABS(3)*A2+3");
  // The E inside 2E3 is the exponent of a number and not a name, so only the E standing alone is
  // replaced.
  EXPECT_EQ(TFormelLogic::ReplaceIdentifier("2E3+E", "E", "1"), "2E3+1");
}

// A*2 with sub-formula 3+4 on letter A: as text or as its value.
TEST(FormelLogic, SubFormulaAsTextOrValue) {
  for (const bool asText : {true, false}) {
    TFormelLogic logic;
    TFormelLogic::TFormula f;
    f.Formula = "A*2";
    f.AsText = asText;
    f.Variables[0] = "A";
    f.SubFormulas[0] = "3+4";
    const QString memo = logic.ResolveFormula(f);
    // Text goes in without brackets, so the multiplication binds first: 3+4*2 is 11. Worked out
    // beforehand, the sub-formula is 7 and 7*2 is 14.
    EXPECT_EQ(memo, asText ? "3+4*2" : "7*2");
    EXPECT_FALSE(logic.Failed());
    EXPECT_DOUBLE_EQ(logic.TakeOverValue(), asText ? 11 : 14);
    EXPECT_EQ(logic.StatusText, QString("Berechnung OK!  Ergebnis: ") + (asText ? "11" : "14"));
  }
}

TEST(FormelLogic, SubFormulaLetterDoesNotHitLongerNames) {
  TFormelLogic logic;
  TUser user{QStringList{"10"}};
  logic.Ask = std::ref(user);
  TFormelLogic::TFormula f;
  f.Formula = "E*RIPPEN";
  f.Variables[0] = "E";
  f.SubFormulas[0] = "4";
  // Letter E also occurs in RIPPEN, which must stay whole. Only E becomes 4, RIPPEN is the one
  // name left to ask for, and the answer 10 completes 4*10.
  EXPECT_EQ(logic.ResolveFormula(f), "4*10");
  EXPECT_EQ(user.Asked, QStringList{"RIPPEN"});
  EXPECT_TRUE(user.Memo);
}

TEST(FormelLogic, RadiatorFormulaAsksEveryName) {
  TFormelLogic logic;
  TUser user{QStringList{"2", "3", "10"}};
  logic.Ask = std::ref(user);
  TFormelLogic::TFormula f;
  f.Kind = "H";
  f.Formula = "L*H";
  f.Description = "Typ 22";
  // For kind "H" the logic appends *RIPPEN to the formula, hence three questions for L*H and
  // 2*3*10 = 60.
  EXPECT_EQ(logic.ResolveFormula(f), "2*3*10");
  EXPECT_EQ(user.Asked, (QStringList{"L", "H", "RIPPEN"}));
  // The description is taken over in quotes, which makes it a comment that the evaluation leaves
  // out.
  EXPECT_EQ(logic.TakeOverText(f), "\"Typ 22\"  2*3*10");
  EXPECT_DOUBLE_EQ(logic.TakeOverValue(), 60);
}

TEST(FormelLogic, EscapeLeavesNamesAndTakesNothing) {
  TFormelLogic logic;
  // One value for three names: L gets 2, and the question for H already meets Esc. The names left
  // over make the calculation fail, so neither text nor value is taken over.
  TUser user{QStringList{"2"}};
  logic.Ask = std::ref(user);
  TFormelLogic::TFormula f;
  f.Kind = "H";
  f.Formula = "L*H";
  EXPECT_EQ(logic.ResolveFormula(f), "2*H*RIPPEN");
  EXPECT_TRUE(logic.Failed());
  EXPECT_EQ(logic.TakeOverText(f), "");
  EXPECT_EQ(logic.TakeOverValue(), 0);
  // The memo marks the name the evaluator stopped at.
  const auto [start, length] = logic.CalculateMemo("2*H*RIPPEN");
  EXPECT_EQ(QString("2*H*RIPPEN").mid(start, length), "H");
  EXPECT_EQ(logic.StatusText, "Variable durch Wert ersetzen und mit RETURN bestätigen, Ende = ESC!");
}

TEST(FormelLogic, PiIsKnownAndNeverTheLastName) {
  TFormelLogic logic;
  TUser user{QStringList{"2"}};
  logic.Ask = std::ref(user);
  // PI stands first and last, so the search for the next unknown name has to pass over it at both
  // ends and stop at R alone.
  QString memo = "PI*R*PI";
  double v = 0;
  ASSERT_TRUE(logic.ResolveMemo(memo, v));
  EXPECT_EQ(user.Asked, QStringList{"R"});
  EXPECT_EQ(memo, "PI*2*PI");
  EXPECT_NEAR(v, 2 * 3.14159265358979 * 3.14159265358979, 1e-9);
}

TEST(FormelLogic, SubFormulaNamesAskedInTheLineEdit) {
  TFormelLogic logic;
  TUser user{QStringList{"5"}};
  logic.Ask = std::ref(user);
  QString sub = "X+1";
  QString memo = "A*X";
  double v = 0;
  ASSERT_TRUE(logic.ResolveSubFormula(sub, memo, v));
  EXPECT_FALSE(user.Memo);
  EXPECT_EQ(sub, "5+1");
  EXPECT_EQ(memo, "A*5");  // the same name in the memo gets the same value
  EXPECT_DOUBLE_EQ(v, 6);
}

TEST(FormelLogic, ErrorTexts) {
  TFormelLogic logic;
  // In turn: a bracket that is never closed, two numbers with no operator between them, and an
  // exponent without digits.
  struct Case { QString text, status; } cases[] = {
      {"2*(3", "Offene Klammer!"},
      {"2 3", "Falscher Rechenbefehl!"},
      {"2E", "Falscher numerischer Ausdruck!"},
  };
  for (const Case& c : cases) {
    logic.CalculateMemo(c.text);
    EXPECT_TRUE(logic.Failed());
    EXPECT_EQ(logic.StatusText, c.status) << c.text.toStdString();
  }
}

}  // namespace
