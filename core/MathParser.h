#pragma once
// TMathParser: the one formula evaluator of the program. Quantity take-off lines, the formula
// library, calculated fields of print forms and bill-of-materials quantities all evaluate
// through it, so its results, error numbers and error positions are what users see.
//
// Use: set ParseString, call Parse, read ParseFailed and ParseValue (ParseValue is 0 after a
// failure, which the print-form finder relies on). Each owner keeps its own instance.
//
// What it evaluates:
//   - numbers with "." or "," as the one decimal separator (".5" and "2." are numbers), an
//     optional exponent "E"/"e" with a sign and at most four digits;
//   - + - * / ":" (= /) ^ MOD, parentheses, and the one-argument functions ABS ATAN TAN COS
//     EXP LN ROUND RUNDE SIN SQRT SQR TRUNC (names in any letter case; the brackets are
//     mandatory; TAN, COS and SIN take degrees, ATAN answers in radians);
//   - any other identifier (letters, digits, "_", starting with a letter) is a variable whose
//     value OnGetVar supplies; function names and MOD win over variables of the same name.
//   Lower binds tighter: + and -; * and /; MOD (left-associative); ^ (right-associative); a
//   prefix minus, which takes one operand (-2^2 is (-2)^2). A prefix plus and "--2" are errors,
//   "2*-3" and "2^-1" are allowed. Only the blank (32) is skipped; a tab is a bad character.
//
// Failures:
//   - Syntax errors end the parse at once and are reported, at the end of Parse, through
//     OnParseError with their number (also left in ParseError), Position marking them:
//       1  the parse stack of 50 entries is full (nested too deeply); Position after the last
//          token read
//       3  an operand was expected; Position at the offending token, or just after a name
//          that OnGetVar did not resolve
//       4  a complete formula is followed by something other than +, - or the end
//       5  a function name without "("
//       6  an open bracket: inside brackets something other than +, - or ")" follows
//       7  a number that does not convert (an exponent mark without digits); Position where
//          the exponent digits should stand
//   - Arithmetic failures raise no event and do not stop the scan, so a later syntax error is
//     still reported: division or MOD by zero, a power of a base not above 0, a function
//     argument outside its range, MOD operands beyond 32-bit integers, any result or number
//     beyond the range of the extended float (never an infinity or NaN), and the error mark
//     "!" where an operand is expected (this one ends the parse, accepted as failed).
//   ArithmeticError names the first of them (none when a syntax error was reported).
//   Either way ParseFailed is true and ParseValue 0. OnParseError runs before they are written,
//   so inside the handler they still hold their values from before this parse.
//
// Guarantees: no input throws, traps or loops. When the caller has unmasked floating-point
// traps, Parse masks them while it runs and gives the caller's environment back unchanged.
// Exceptions thrown by the owner's handlers pass through.
// Parse is not re-entrant: a handler must not call Parse on the same instance (such a call
// returns at once and changes nothing).

#include <QString>

#include <cstdint>
#include <functional>

class TMathParser;

// VarName is the identifier exactly as written; Found arrives false and Value 0. The handler
// sets Found and Value when it knows the name.
using TGetVarEvent = std::function<void(TMathParser* sender, const QString& varName, long double& value, bool& found)>;
using TParseErrorEvent = std::function<void(TMathParser* sender, int parseError)>;

class TMathParser {
 public:
  // The formula; read and written directly.
  QString ParseString;
  // Asked once for every identifier occurrence that is neither a function nor MOD, in text
  // order, while Parse reads the formula.
  TGetVarEvent OnGetVar;
  // Told the number of a syntax error, at most once per Parse, at its end.
  TParseErrorEvent OnParseError;

  // Results of the last Parse.
  long double ParseValue = 0;  // extended float; 0 after a failed parse
  bool ParseFailed = false;
  int ParseError = 0;          // number of the syntax error, 0 when there was none
  int Position = 1;            // 1-based index into ParseString; marks a syntax error
  // The first arithmetic failure of the last Parse (none after a syntax error or a clean parse).
  enum TArithmeticError : uint8_t {
    aeNone,
    aeDivisionByZero,  // "/", ":" or MOD by 0
    aeArgument,        // a function argument outside its range (SQRT(-1), LN(0), ...)
    aePowerBase,       // a power of a base not above 0
    aeRange,           // a number or result beyond the extended float, MOD beyond 32 bits
    aeErrorMark,       // the error mark "!" where an operand is expected
  };
  TArithmeticError ArithmeticError = aeNone;

  TMathParser() = default;
  TMathParser(const TMathParser&) = delete;
  TMathParser& operator=(const TMathParser&) = delete;

  void Parse();

  // The stack size that error 1 guards, the first entry included.
  static constexpr int ParserStackSize = 50;

 private:
  enum TTokenKind : uint8_t { PLUS, MINUS, TIMES, DIVIDE, EXPO, OPAREN, CPAREN, NUM, FUNC, MODU, EOL, BAD, ERR };
  enum TFunction : uint8_t { fnNone, fnAbs, fnAtan, fnTan, fnCos, fnExp, fnLn, fnRound, fnRunde, fnSin, fnSqrt, fnSqr, fnTrunc };

  struct TTokenEntry {
    uint8_t State = 0;
    TFunction Function = fnNone;  // FUNC: which function
    long double Value = 0;        // NUM and reduced symbols
  };

  void NextToken();
  void ScanNumber(int start);
  void ScanIdentifier(int start);
  void Shift(uint8_t state);
  void Reduce(int pop, char symbol, long double value);
  // The top entry becomes Symbol with the goto state of the entry below it; a production of
  // one symbol so keeps its value where it is.
  void Relabel(char symbol);
  long double Arithmetic(long double value);
  long double Power(long double base, long double exponent);
  long double Modulo(long double left, long double right);
  long double CallFunction(TFunction function, long double x);
  // Marks the parse as failed by arithmetic; the first kind met is kept.
  void Fail(TArithmeticError kind);

  TTokenEntry FCurrent;          // the current token's payload
  bool FArithmeticFailure = false;
  TTokenEntry FStack[ParserStackSize + 1];  // entries 1..50
  int FStackTop = 0;
  int FTokenLength = 0;
  TTokenKind FTokenKind = EOL;
  bool FParsing = false;
  QString FVarName;              // reused for every variable, so that asking costs no allocation
};
