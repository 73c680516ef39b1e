// The formula evaluator: values, failures, error numbers and positions of the formulas users
// type, the events, and random formulas of the grammar against a plain recursive evaluator.
#include "MathParser.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the formula parser in three ways: tables of formulas with their expected value or error,
// tests of the events and the floating-point state, and random formulas compared with a small
// recursive evaluator. For the tables, Evaluate runs each row on a fresh parser and copies the
// results into a TOutcome, which ExpectOutcome compares with the row. A row's Error chooses
// between three expectations: 0 for a value, Fails for an arithmetic failure without an event, and
// a positive number for a syntax error with exactly one event. Results are read after Parse() has
// returned, because the error event comes before they are written.
constexpr int Fails = -1;  // marks a row whose value is a failure

// Positions count from 1. "1+" fails at 3, one past the end; "2 3" at 3, where the stray number
// starts; an unresolved name is reported behind the name, so "PI*2" without PI also gives 3.
struct TParseCase {
  const char* Formula;
  bool KnowsPi;          // an OnGetVar handler that knows PI (any case) is assigned
  long double Value;     // expected value; ignored when the row fails
  int Error;             // 0: no syntax error; Fails: an arithmetic failure without event
  int Position;          // expected Position after a syntax error (0: not checked)
};

// The last two fields are filled by the error handler, the others from the parser after the run,
// so the event can be checked against the final state.
struct TOutcome {
  long double Value = 0;
  bool Failed = false;
  int Error = 0;
  int Position = 0;
  int ErrorEvents = 0;
  int ErrorInEvent = 0;
};

TOutcome Evaluate(const QString& formula, bool knowsPi) {
  TMathParser parser;
  TOutcome outcome;
  parser.OnParseError = [&](TMathParser*, int number) {
    ++outcome.ErrorEvents;
    outcome.ErrorInEvent = number;
  };
  if (knowsPi)
    parser.OnGetVar = [](TMathParser*, const QString& name, long double& value, bool& found) {
      // Any other name leaves found as it came in, and the parser then reports it as error 3.
      if (name.toUpper() == QLatin1String("PI")) {
        value = 3.14159265358979323846264338327950288L;
        found = true;
      }
    };
  parser.ParseString = formula;
  parser.Parse();
  outcome.Value = parser.ParseValue;
  outcome.Failed = parser.ParseFailed;
  outcome.Error = parser.ParseError;
  outcome.Position = parser.Position;
  return outcome;
}

std::string Describe(const TOutcome& o) {
  return "value " + std::to_string(static_cast<double>(o.Value)) + (o.Failed ? " failed" : " ok") + ", error " +
         std::to_string(o.Error) + " at " + std::to_string(o.Position) + ", events " + std::to_string(o.ErrorEvents);
}

void ExpectOutcome(const TParseCase& c, const TOutcome& o) {
  SCOPED_TRACE(std::string("formula \"") + c.Formula + "\"" + (c.KnowsPi ? " with PI" : "") + ": " + Describe(o));
  if (c.Error == 0) {
    EXPECT_FALSE(o.Failed);
    EXPECT_EQ(o.Error, 0);
    EXPECT_EQ(o.ErrorEvents, 0);
    // Relative above 1, absolute below: an expected 1000 may be off by 1e-12, an expected 0.01 by
    // 1e-15.
    const long double tolerance = 1e-15L * std::max<long double>(1, std::fabs(c.Value));
    EXPECT_NEAR(static_cast<double>(o.Value), static_cast<double>(c.Value), static_cast<double>(tolerance));
    // The line above prints both numbers when it fails but compares them as doubles; this one
    // checks in the full long double precision.
    EXPECT_LE(std::fabs(o.Value - c.Value), tolerance);
    return;
  }
  EXPECT_TRUE(o.Failed);
  // A failed parse leaves 0 as its value, whatever had been computed up to then.
  EXPECT_EQ(o.Value, 0);
  if (c.Error == Fails) {
    EXPECT_EQ(o.Error, 0);
    EXPECT_EQ(o.ErrorEvents, 0) << "an arithmetic failure raises no event";
    return;
  }
  EXPECT_EQ(o.Error, c.Error);
  EXPECT_EQ(o.ErrorEvents, 1);
  EXPECT_EQ(o.ErrorInEvent, c.Error);
  // A row with position 0 leaves the place of the error open.
  if (c.Position != 0) {
    EXPECT_EQ(o.Position, c.Position);
  }
}

// Adds no closing brackets; a caller that wants a balanced formula appends them.
QString Nested(int brackets, const char* rest) { return QString(brackets, QLatin1Char('(')) + QLatin1String(rest); }

// The edge cases users meet, row by row.
const TParseCase WorkedTable[] = {
    {"", false, 0, 3, 1},
    {"   ", false, 0, 3, 4},
    {"1+2*3", false, 7, 0, 0},
    {"(1+2)*3", false, 9, 0, 0},
    {"2^3^2", false, 512, 0, 0},
    {"10-4-3", false, 3, 0, 0},
    {"7:2", false, 3.5L, 0, 0},
    {"-2^2", false, 0, Fails, 0},
    {"0^2", false, 0, Fails, 0},
    {"2^-1", false, 0.5L, 0, 0},
    {"7 MOD 3 * 2", false, 2, 0, 0},
    {"10 MOD 4 MOD 3", false, 2, 0, 0},
    {"5 MOD 0", false, 0, Fails, 0},
    {"5 MOD 0.4", false, 0, Fails, 0},
    {"7.5 MOD 2", false, 0, 0, 0},
    {"-7 MOD 3", false, -1, 0, 0},
    {".5*2", false, 1, 0, 0},
    {"1,5+1", false, 2.5L, 0, 0},
    {"2.", false, 2, 0, 0},
    {"1.5.3", false, 0, 4, 4},
    {"2E", false, 0, 7, 3},
    {"1E3", false, 1000, 0, 0},
    {"1e-2", false, 0.01L, 0, 0},
    {"SIN(90)", false, 1, 0, 0},
    {"ATAN(1)", false, 0.785398163397448309615660845819875721L, 0, 0},
    {"sqrt(16)", false, 4, 0, 0},
    {"SQRT 16", false, 0, 5, 6},
    {"SQRT(-1)", false, 0, Fails, 0},
    {"ROUND(2.5)", false, 2, 0, 0},
    {"ROUND(3.5)", false, 4, 0, 0},
    {"RUNDE(2.675)", false, 2.68L, 0, 0},
    {"RUNDE(2.674)", false, 2.67L, 0, 0},
    {"TRUNC(-2.7)", false, -2, 0, 0},
    {"ROUND(2E9)", false, 0, Fails, 0},
    {"(1+2", false, 0, 6, 5},
    {"1+2)", false, 0, 4, 4},
    {"2 3", false, 0, 4, 3},
    {"--2", false, 0, 3, 2},
    {"+2", false, 0, 3, 1},
    {"PI*2", true, 2 * 3.14159265358979323846264338327950288L, 0, 0},
    {"PI*2", false, 0, 3, 3},
    {"1/0+(", false, 0, 3, 6},
    {"1/0", false, 0, Fails, 0},
    {"!", false, 0, Fails, 0},
    {"2*!", false, 0, Fails, 0},
    {"2!", false, 0, 4, 2},
};

// The rows fix the bindings: 2^3^2 is 2^(3^2) = 512, and 7 MOD 3 * 2 is (7 MOD 3)*2 = 2. The minus
// binds tighter than the power, so -2^2 has the base -2, and a base that is not positive fails. An
// arithmetic failure does not end the scan: "1/0+(" still reports the syntax error 3 at position
// 6.
TEST(MathParserTest, WorkedTable) {
  // MOD rounds its operands to integers first, halves to the even neighbour: 7.5 MOD 2 becomes 8
  // MOD 2 = 0, while 5 MOD 0.4 becomes 5 MOD 0 and fails.
  for (const TParseCase& c : WorkedTable) ExpectOutcome(c, Evaluate(QString::fromLatin1(c.Formula), c.KnowsPi));

  // 49 opening brackets and the first entry fill the stack: the number finds no room, and
  // Position stays after it.
  const TOutcome deep = Evaluate(Nested(49, "1"), false);
  // The brackets take positions 1 to 49 and the digit 50, so the place after it is 51.
  ExpectOutcome({"49 x ( then 1", false, 0, 1, 51}, deep);
  // One bracket fewer fits.
  const TOutcome fits = Evaluate(Nested(48, "1") + QString(48, QLatin1Char(')')), false);
  ExpectOutcome({"48 x ( 1 48 x )", false, 0, 1, 0}, fits);
  // Of the three depths tried, 47 is the one that yields a value; the other two end in error 1.
  const TOutcome shallow = Evaluate(Nested(47, "1") + QString(47, QLatin1Char(')')), false);
  ExpectOutcome({"47 x ( 1 47 x )", false, 1, 0, 0}, shallow);
}

// Further rows: operators and bindings the table leaves out, scanner limits, functions and
// their ranges, and the positions of every error kind.
const TParseCase MoreCases[] = {
    // MOD binds tighter than * and / also on their right side.
    {"2*7 MOD 3", false, 2, 0, 0},
    {"12/7 MOD 4", false, 4, 0, 0},
    {"2*2^3 MOD 5", false, 6, 0, 0},
    {"7 MOD 2^3", false, 7, 0, 0},
    {"2^3 MOD 5", false, 3, 0, 0},
    {"1+7 MOD 4*2", false, 7, 0, 0},
    {"7.6 MOD 3", false, 2, 0, 0},
    {"6.5 MOD 4", false, 2, 0, 0},
    {"7 MOD -3", false, 1, 0, 0},
    {"-2147483648 MOD -1", false, 0, 0, 0},
    {"2147483647.4 MOD 2", false, 1, 0, 0},
    {"2147483647.5 MOD 2", false, 0, Fails, 0},
    {"1E12 MOD 7", false, 0, Fails, 0},
    {"7 mod 3", false, 1, 0, 0},
    {"2*-3", false, -6, 0, 0},
    {"4--1", false, 5, 0, 0},
    {"-(2+3)*2", false, -10, 0, 0},
    {"-SQR(3)", false, -9, 0, 0},
    {"2^2^-1", false, 1.41421356237309504880168872420969808L, 0, 0},
    {"(-2)^2", false, 0, Fails, 0},
    // Scanner: separators, exponents, blanks.
    {"1,", false, 1, 0, 0},
    {",25", false, 0.25L, 0, 0},
    {"5.E1", false, 50, 0, 0},
    {"1E+2", false, 100, 0, 0},
    {"1E0004", false, 10000, 0, 0},
    {"1E00004", false, 0, 4, 7},
    {"1E9999", false, 0, Fails, 0},
    {"1E-9999", false, 0, 0, 0},
    {"2E+", false, 0, 7, 4},
    {"2e-x", false, 0, 7, 4},
    {"1.5,3", false, 0, 4, 4},
    {".", false, 0, 3, 1},
    {"1+.", false, 0, 3, 3},
    {"0.1", false, 0.1L, 0, 0},
    {"123456789012345678901234567890", false, 123456789012345678901234567890.0L, 0, 0},
    {"0.000000000000000000000000000001", false, 1e-30L, 0, 0},
    {"  1 +  2  ", false, 3, 0, 0},
    {"1\t+2", false, 0, 4, 2},
    {"\t1", false, 0, 3, 1},
    {"1_2", false, 0, 4, 2},
    {"3ü", false, 0, 4, 2},
    // Functions, names in any case, their ranges.
    {"Abs(-3)", false, 3, 0, 0},
    {"COS(60)", false, 0.5L, 0, 0},
    {"TAN(45)", false, 1, 0, 0},
    {"SIN(1E19)", false, 0, Fails, 0},
    {"EXP(1)", false, 2.71828182845904523536028747135266250L, 0, 0},
    {"EXP(11357)", false, 0, Fails, 0},
    {"LN(0)", false, 0, Fails, 0},
    {"LN(EXP(2))", false, 2, 0, 0},
    {"SQR(-3)", false, 9, 0, 0},
    {"SQR(1E2467)", false, 0, Fails, 0},
    {"ROUND(-2.5)", false, -2, 0, 0},
    {"ROUND(-3.5)", false, -4, 0, 0},
    {"RUNDE(-2.675)", false, -2.68L, 0, 0},
    {"RUNDE(2.67496)", false, 2.68L, 0, 0},
    {"RUNDE(2E9)", false, 0, Fails, 0},
    {"TRUNC(1E10)", false, 0, Fails, 0},
    {"ABS1", false, 0, 3, 5},
    {"SQR_2", false, 0, 3, 6},
    {"SQRT(", false, 0, 3, 6},
    {"SQRT(4", false, 0, 6, 7},
    {"SQRT(4 5)", false, 0, 6, 8},
    {"SQRT", false, 0, 5, 5},
    {"SIN(90", false, 0, 6, 7},
    // Errors and their positions.
    {"1+", false, 0, 3, 3},
    {"1*)", false, 0, 3, 3},
    {"()", false, 0, 3, 2},
    {"(1))", false, 0, 4, 4},
    {"(1 2)", false, 0, 6, 4},
    {"2(3)", false, 0, 4, 2},
    {"2 MOD", false, 0, 3, 6},
    {"MOD 2", false, 0, 3, 1},
    {"2 PI", true, 0, 4, 3},
    {"-+2", false, 0, 3, 2},
    {"-!", false, 0, 3, 2},
    {"(2!)", false, 0, 6, 3},
    {"1/0+2 3", false, 0, 4, 7},
    {"1/0!", false, 0, 4, 4},
    // Overflow is a failure, never an infinity.
    {"1E4000*1E4000", false, 0, Fails, 0},
    {"1E4000/1E-4000", false, 0, Fails, 0},
    {"-1E4932-1E4932", false, 0, Fails, 0},
    {"10^5000", false, 0, Fails, 0},
    {"0.5^-20000", false, 0, Fails, 0},
};

// MOD also goes before a division on its left: 12/7 MOD 4 is 12/(7 MOD 4) = 12/3 = 4. Its operands
// must fit 32 bits after rounding: 2147483647.4 rounds down and gives 1, 2147483647.5 rounds up to
// 2147483648 and fails. An exponent has at most four digits, so the fifth in "1E00004" is a stray
// character at position 7. Too large a number fails, while 1E-9999 simply becomes 0.
TEST(MathParserTest, OperatorsScannerFunctionsAndErrorPositions) {
  // Read as UTF-8, unlike the first table, because one row contains an umlaut that has to count as
  // a single character.
  for (const TParseCase& c : MoreCases) ExpectOutcome(c, Evaluate(QString::fromUtf8(c.Formula), c.KnowsPi));
}

TEST(MathParserTest, VariablesAreAskedWithTheirCaseInTextOrder) {
  TMathParser parser;
  std::vector<QString> asked;
  parser.OnGetVar = [&](TMathParser* sender, const QString& name, long double& value, bool& found) {
    EXPECT_EQ(sender, &parser);
    // The handler gets found as false and the value as 0, so a handler that does nothing leaves
    // the name unresolved.
    EXPECT_FALSE(found);
    EXPECT_EQ(value, 0);
    asked.push_back(name);
    if (name == QLatin1String("Breite")) {
      value = 2.5L;
      found = true;
    } else if (name == QLatin1String("hoehe_2")) {
      value = 4;
      found = true;
    }
  };
  // "mod1" is a name, not the operator followed by 1. It is the one name this handler does not
  // know, so it causes the error.
  parser.ParseString = QStringLiteral("Breite*hoehe_2 + sqrt(Breite) - mod1*0");
  parser.Parse();
  // Breite is asked for at each occurrence; its first value is not kept for the second.
  EXPECT_EQ(asked, (std::vector<QString>{"Breite", "hoehe_2", "Breite", "mod1"}));
  EXPECT_TRUE(parser.ParseFailed);
  EXPECT_EQ(parser.ParseError, 3);
  EXPECT_EQ(parser.Position, 37) << "just after the unresolved name";

  asked.clear();
  parser.ParseString = QStringLiteral("Breite*hoehe_2 - BREITE");
  parser.Parse();
  EXPECT_EQ(asked, (std::vector<QString>{"Breite", "hoehe_2", "BREITE"})) << "names keep their case";
  EXPECT_EQ(parser.ParseError, 3);

  // Function names and MOD are never asked for; a name is asked even where the parse then fails.
  asked.clear();
  // The name stands where only an operator could follow. It is asked for and resolved, yet the
  // parse ends in error 4 at 14, the start of the name.
  parser.ParseString = QStringLiteral("Abs(1) Mod 2 Breite");
  parser.Parse();
  EXPECT_EQ(asked, (std::vector<QString>{"Breite"}));
  EXPECT_EQ(parser.ParseError, 4);
  EXPECT_EQ(parser.Position, 14);

  // A value the handler gives that no extended float can hold is a failure.
  parser.OnGetVar = [](TMathParser*, const QString&, long double& value, bool& found) {
    value = std::numeric_limits<long double>::infinity();
    found = true;
  };
  // Infinity times 0 would be a NaN. The name was found, so the failure counts as arithmetic and
  // ParseError stays 0.
  parser.ParseString = QStringLiteral("x*0");
  parser.Parse();
  EXPECT_TRUE(parser.ParseFailed);
  EXPECT_EQ(parser.ParseError, 0);
  EXPECT_EQ(parser.ParseValue, 0);
}

TEST(MathParserTest, ParseErrorFiresOnceAtTheEndBeforeTheResultsAreWritten) {
  TMathParser parser;
  int events = 0;
  // The start values are the opposite of what is expected later, so the checks also fail if the
  // handler never ran.
  bool failedInEvent = true;
  long double valueInEvent = 0;
  int positionInEvent = 0;
  parser.OnParseError = [&](TMathParser*, int) {
    ++events;
    failedInEvent = parser.ParseFailed;
    valueInEvent = parser.ParseValue;
    positionInEvent = parser.Position;
  };
  parser.ParseString = QStringLiteral("6*7");
  parser.Parse();
  EXPECT_EQ(parser.ParseValue, 42);
  EXPECT_EQ(events, 0);

  // Three things are wrong after the division, but only the first is reported: the 3 at position
  // 9. The division by zero raises no event of its own.
  parser.ParseString = QStringLiteral("1/0 + 2 3 4 (");
  parser.Parse();
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(failedInEvent) << "the results of the parse are written after the event";
  // Inside the event the parser still shows the 42 of "6*7", while Position already belongs to the
  // new formula; a handler can rely on the number and the position only.
  EXPECT_EQ(valueInEvent, 42) << "the last value stays until the end";
  EXPECT_EQ(positionInEvent, 9);
  EXPECT_TRUE(parser.ParseFailed);
  EXPECT_EQ(parser.ParseValue, 0);

  // A new parse starts from scratch.
  parser.ParseString = QStringLiteral("2^10");
  parser.Parse();
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(parser.ParseFailed);
  EXPECT_EQ(parser.ParseError, 0);
  EXPECT_NEAR(static_cast<double>(parser.ParseValue), 1024, 1e-12);

  // A handler that evaluates on the same instance changes nothing of the running parse.
  parser.OnGetVar = [&](TMathParser* sender, const QString&, long double& value, bool& found) {
    // The nested call has to return without evaluating: it would otherwise ask for x again and
    // call itself without end. The outer parse goes on to (5+1)*2 = 12.
    sender->Parse();
    value = 5;
    found = true;
  };
  parser.ParseString = QStringLiteral("(x+1)*2");
  parser.Parse();
  EXPECT_FALSE(parser.ParseFailed);
  EXPECT_EQ(parser.ParseValue, 12);
}

TEST(MathParserTest, UnmaskedTrapsAreMaskedWhileParsingAndRestoredAfter) {
  TMathParser parser;
  // Old flags are cleared before the traps are enabled, so that none of them can trap and the
  // flags read later come from the parse alone.
  std::feclearexcept(FE_ALL_EXCEPT);
  ASSERT_NE(feenableexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID), -1);
  // Both products exceed the largest 80-bit extended number, about 1.19E4932. With the traps still
  // active, the first would end the test process with SIGFPE.
  parser.ParseString = QStringLiteral("1E4000*1E4000 + EXP(11356)*1E10");
  parser.Parse();
  // The enabled traps and the raised flags are read before the traps are switched off, and the
  // checks follow only then, so that they run with the traps masked.
  const int enabled = fegetexcept();
  const int raised = std::fetestexcept(FE_ALL_EXCEPT);
  fedisableexcept(FE_ALL_EXCEPT);
  EXPECT_TRUE(parser.ParseFailed);
  EXPECT_EQ(enabled, FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
  EXPECT_EQ(raised, 0) << "no flag of the parse is left for the caller";
}

// --- Random formulas of the grammar against a plain recursive evaluator -----------------------
//
// The reference follows the grammar word for word: E = T {(+|-) T}; T = F {(*|/) F};
// F = P {MOD P}, P = S [^ P]; S = [-] U; U = number | (E) | SQRT(E). Only formulas that the
// reference evaluates without any failure are compared, by value.

class TReference {
 public:
  // Failure has two forms here: nullopt means the text does not fit the grammar and ends the parse
  // at once, while FFailed records an arithmetic failure and lets the parse run on with a leftover
  // value.
  explicit TReference(const std::string& text) : FText(text) {}
  std::optional<long double> Evaluate() {
    const auto value = Expression();
    // Text left over after a complete expression also counts as no result.
    if (!value || FPos != FText.size() || FFailed) return std::nullopt;
    return value;
  }

 private:
  // The zero at the end of the text matches no digit, so callers need no length check.
  char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }
  // Moves on only after a full match. The comparison is literal, so MOD has to appear in capitals
  // with a blank on both sides, as RandomFormula writes it.
  bool Take(const char* word) {
    const std::string w(word);
    if (FText.compare(FPos, w.size(), w) != 0) return false;
    FPos += w.size();
    return true;
  }
  // The loop folds from the left: 10-4-3 becomes 6-3 = 3. Term and Factor work the same way one
  // level further down.
  std::optional<long double> Expression() {
    auto left = Term();
    while (left) {
      if (Take("+")) {
        const auto right = Term();
        if (!right) return std::nullopt;
        left = Checked(*left + *right);
      } else if (Take("-")) {
        const auto right = Term();
        if (!right) return std::nullopt;
        left = Checked(*left - *right);
      } else {
        break;
      }
    }
    return left;
  }
  std::optional<long double> Term() {
    auto left = Factor();
    while (left) {
      if (Take("*")) {
        const auto right = Factor();
        if (!right) return std::nullopt;
        left = Checked(*left * *right);
      } else if (Take("/")) {
        const auto right = Factor();
        if (!right) return std::nullopt;
        // The quotient is not computed; left keeps its old value, and the flag makes Evaluate
        // reject the formula.
        if (*right == 0) FFailed = true;
        else left = Checked(*left / *right);
      } else {
        break;
      }
    }
    return left;
  }
  std::optional<long double> Factor() {
    auto left = PowerTerm();
    while (left && Take(" MOD ")) {
      const auto right = PowerTerm();
      if (!right) return std::nullopt;
      // In the default rounding mode halves go to the even neighbour, 7.5 to 8 and 6.5 to 6, as
      // the tables expect of the parser.
      const long double l = std::nearbyint(*left), r = std::nearbyint(*right);
      // The bound lies somewhat inside the 32-bit range, so operands near its edge drop the
      // formula from the comparison; the tables cover that edge.
      if (r == 0 || std::fabs(l) > 2e9L || std::fabs(r) > 2e9L) {
        FFailed = true;
      } else {
        // The remainder takes the sign of the left operand: -7 MOD 3 is -1, as in the first table.
        left = static_cast<long double>(static_cast<int64_t>(l) % static_cast<int64_t>(r));
      }
    }
    return left;
  }
  std::optional<long double> PowerTerm() {
    const auto base = Signed();
    if (!base || !Take("^")) return base;
    // Calling itself for the exponent makes the power group from the right: 2^3^2 is 2^9 = 512. A
    // loop as in Term would give 8^2 = 64.
    const auto exponent = PowerTerm();
    if (!exponent) return std::nullopt;
    // The power is computed through the logarithm, which needs a positive base.
    if (*base <= 0) {
      FFailed = true;
      return base;
    }
    const long double t = *exponent * std::log(*base);
    // Written as a negation so that a NaN fails too. 11356 is the largest whole number whose
    // exponential an 80-bit extended float can hold; 0.5^-20000 gives about 13863 and fails.
    if (!(std::fabs(t) <= 11356)) FFailed = true;
    return std::exp(t);
  }
  std::optional<long double> Signed() {
    // Takes one minus at most, so "--2" does not fit the grammar. Being called for the base, it
    // binds the sign before the power is applied.
    if (Take("-")) {
      const auto operand = Operand();
      if (!operand) return std::nullopt;
      return -*operand;
    }
    return Operand();
  }
  std::optional<long double> Operand() {
    const bool root = Take("SQRT(");
    // Once SQRT( has matched, the second Take is not tried, so a bracket right behind it is left
    // for the inner expression.
    if (root || Take("(")) {
      const auto inner = Expression();
      if (!inner || !Take(")")) return std::nullopt;
      if (root && *inner < 0) FFailed = true;
      // A negative root operand is passed on unchanged; the flag has already ruled the formula
      // out.
      return root && *inner >= 0 ? std::sqrt(*inner) : *inner;
    }
    if (Peek() < '0' || Peek() > '9') return std::nullopt;
    long double value = 0;
    while (Peek() >= '0' && Peek() <= '9') value = value * 10 + (FText[FPos++] - '0');
    return value;
  }
  // Any result beyond the extended float fails the whole formula, as in the evaluator.
  long double Checked(long double value) {
    if (!std::isfinite(value)) FFailed = true;
    return value;
  }

  std::string FText;
  size_t FPos = 0;
  bool FFailed = false;
};

// Builds a formula by the same grammar. Each nested call gets a smaller depth, and at 0 only a
// single digit from 1 to 9 remains, so the recursion ends. A plain 0 can come only from the
// default case, which yields 0 to 19.
std::string RandomFormula(std::mt19937& random, int depth) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string operand;
  switch (depth <= 0 ? 0 : pick(4)) {
    case 0: operand = std::to_string(pick(9) + 1); break;
    case 1: operand = "(" + RandomFormula(random, depth - 1) + ")"; break;
    case 2: operand = "SQRT(" + RandomFormula(random, depth - 1) + ")"; break;
    default: operand = std::to_string(pick(20)); break;
  }
  // One operand in five gets a minus. The text before it starts with a digit, a bracket or SQRT,
  // so two signs never meet.
  if (pick(5) == 0) operand = "-" + operand;
  if (depth <= 0 || pick(3) == 0) return operand;
  static const char* const operators[] = {"+", "-", "*", "/", " MOD ", "^"};
  return operand + operators[pick(6)] + RandomFormula(random, depth - 1);
}

TEST(MathParserTest, RandomFormulasFollowTheGrammar) {
  // The seed is fixed and the numbers are taken from the generator by remainder, so a failing
  // formula turns up again in the next run.
  std::mt19937 random(20261215);
  // One instance serves all the formulas, so anything a failed parse left behind would show in the
  // next comparison.
  TMathParser parser;
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    // The depth runs from 1 to 6 in turn, mixing short and deeply nested formulas.
    const std::string formula = RandomFormula(random, 1 + i % 6);
    TReference reference(formula);
    const auto expected = reference.Evaluate();
    parser.ParseString = QString::fromStdString(formula);
    parser.Parse();
    // Skipped only after the parser has run on it, so formulas that fail still exercise the
    // parser.
    if (!expected || !std::isfinite(*expected) || std::fabs(*expected) > 1e300L) continue;
    ++compared;
    ASSERT_FALSE(parser.ParseFailed) << formula << " error " << parser.ParseError << " at " << parser.Position;
    // Wider than in the tables, since the rounding errors of many nested operations add up.
    const long double tolerance = 1e-12L * std::max<long double>(1, std::fabs(*expected));
    ASSERT_LE(std::fabs(parser.ParseValue - *expected), tolerance)
        << formula << " = " << static_cast<double>(parser.ParseValue) << ", grammar " << static_cast<double>(*expected);
  }
  // Guards against a test that passes because nearly every formula was skipped: more than a
  // quarter of the 20000 must have been compared.
  EXPECT_GT(compared, 5000);
}

}  // namespace

// An arithmetic failure names its kind, the first met; a syntax error leaves none.
TEST(MathParserTest, ArithmeticFailuresNameTheirKind) {
  // "1/0+LN(0)" keeps the division, the first failure met, while the missing operand in "1/0+" is
  // a syntax error and resets the kind to aeNone.
  const std::pair<const char*, TMathParser::TArithmeticError> cases[] = {
      {"1/0", TMathParser::aeDivisionByZero},     {"5:0", TMathParser::aeDivisionByZero},
      {"7 MOD 0", TMathParser::aeDivisionByZero}, {"SQRT(-1)", TMathParser::aeArgument},
      {"LN(0)", TMathParser::aeArgument},         {"2^99999", TMathParser::aeRange},
      {"1e4000*1e4000", TMathParser::aeRange},    {"(-2)^0.5", TMathParser::aePowerBase},
      {"1/0+LN(0)", TMathParser::aeDivisionByZero}, {"1/0+", TMathParser::aeNone},
      {"2*3", TMathParser::aeNone},
  };
  TMathParser parser;
  for (const auto& [formula, kind] : cases) {
    SCOPED_TRACE(formula);
    parser.ParseString = QString::fromLatin1(formula);
    parser.Parse();
    EXPECT_EQ(parser.ArithmeticError, kind);
    // aeNone alone does not mean success, as "1/0+" shows, so the failed flag is checked as well;
    // "2*3" is the one row that succeeds. The std::string makes this compare the text and not the
    // pointers.
    EXPECT_EQ(parser.ParseFailed, std::string(formula) != "2*3");
  }
}
