// The evaluator is a shift/reduce automaton over a fixed stack of token entries: each entry
// holds the parser state it was pushed with and the value of the symbol it stands for. There
// is no syntax tree; a reduction computes its value at once.
//
// States (the state on top of the stack decides):
//   0 9 12 13 14 15 16 20 40  an operand is expected (start, "(", after + - * / ^, in a call,
//                             after MOD)
//   1 complete formula   2 term   3 factor   4 signed operand   5 prefix minus
//   6 operand   8 number, bracket or call   10 number   11 function name
//   17 "-" operand   19 formula in "("   21 E+T   22 E-T   23 T*F   24 T/F   25 S^F
//   27 "(" E ")"   28 function argument   29 function "(" E ")"   80 F MOD F
// Symbols: E formula, T term, F factor, S signed operand, U operand, K number, bracket or call.
#include "MathParser.h"

#include "DecimalRounding.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

namespace {

constexpr long double Pi = 3.14159265358979323846264338327950288L;
// The exponent range of the extended float: e^11356 is still below its largest value.
constexpr long double ExpLimit = 11356;

// Powers of ten that the extended float holds exactly (5^27 < 2^64).
constexpr long double Pow10[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                 1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
constexpr int MaxExactPow10 = 27;

// The state pushed after a reduction, by the symbol produced and the state uncovered.
constexpr uint8_t NoState = 255;
constexpr int GotoStates = 41;
struct TGotoTable {
  uint8_t E[GotoStates], T[GotoStates], F[GotoStates], S[GotoStates], U[GotoStates], K[GotoStates];
};
constexpr TGotoTable MakeGotoTable() {
  TGotoTable t{};
  for (int i = 0; i < GotoStates; ++i) t.E[i] = t.T[i] = t.F[i] = t.S[i] = t.U[i] = t.K[i] = NoState;
  t.E[0] = 1, t.E[9] = 19, t.E[20] = 28;
  t.T[0] = t.T[9] = t.T[20] = 2, t.T[12] = 21, t.T[13] = 22;
  t.F[0] = t.F[9] = t.F[12] = t.F[13] = t.F[20] = 3, t.F[14] = 23, t.F[15] = 24, t.F[16] = 25, t.F[40] = 80;
  for (const int operand : {0, 9, 12, 13, 14, 15, 16, 20, 40}) t.S[operand] = 4, t.U[operand] = 6, t.K[operand] = 8;
  t.U[5] = 17, t.K[5] = 8;
  return t;
}
constexpr TGotoTable GotoTable = MakeGotoTable();

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Formulas are read the same whatever locale the program runs in.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Nearest integer, halves to the even neighbour, independent of the FPU rounding mode.
long double RoundHalfEven(long double x) {
  const long double floor = std::floor(x);
  const long double rest = x - floor;
  if (rest > 0.5L) return floor + 1;
  if (rest < 0.5L) return floor;
  return std::fmod(floor, 2.0L) == 0 ? floor : floor + 1;
}

// Traps the caller may have unmasked are masked while a formula is evaluated, so that an
// overflow becomes a checked result instead of a signal; the caller's flags and masks return.
class TTrapGuard {
 public:
  TTrapGuard() : FActive(fegetexcept() != 0) {
    if (FActive) feholdexcept(&FEnvironment);
  }
  ~TTrapGuard() {
    if (FActive) fesetenv(&FEnvironment);
  }
  TTrapGuard(const TTrapGuard&) = delete;
  TTrapGuard& operator=(const TTrapGuard&) = delete;

 private:
  bool FActive;
  fenv_t FEnvironment;
};

struct TParsingFlag {
  explicit TParsingFlag(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TParsingFlag() { FFlag = false; }
  bool& FFlag;
};

}  // namespace

void TMathParser::Parse() {
  // A handler that evaluates on this same instance would pull the stack from under the
  // running parse: such a call does nothing.
  if (FParsing) return;
  const TParsingFlag parsing(FParsing);
  TTrapGuard trapGuard;
  Position = 1;
  FStackTop = 0;
  ParseError = 0;
  FArithmeticFailure = false;
  ArithmeticError = aeNone;
  ParseFailed = false;
  FStack[++FStackTop] = TTokenEntry{};
  NextToken();

  bool accepted = false;
  const auto syntaxError = [this](int number) {
    ParseError = number;
    Position -= FTokenLength;  // back to the start of the offending token
  };
  while (!accepted && ParseError == 0) {
    const TTokenEntry* top = &FStack[FStackTop];
    switch (top->State) {
      case 0: case 9: case 12: case 13: case 14: case 15: case 16: case 20: case 40:
        switch (FTokenKind) {
          case NUM: Shift(10); break;
          case FUNC: Shift(11); break;
          case MINUS: Shift(5); break;
          case OPAREN: Shift(9); break;
          case ERR:
            Fail(aeErrorMark);
            accepted = true;
            break;
          default: syntaxError(3);
        }
        break;
      case 1:
        if (FTokenKind == EOL) accepted = true;
        else if (FTokenKind == PLUS) Shift(12);
        else if (FTokenKind == MINUS) Shift(13);
        else syntaxError(4);
        break;
      case 2:
        if (FTokenKind == TIMES) Shift(14);
        else if (FTokenKind == DIVIDE) Shift(15);
        else Relabel('E');
        break;
      case 3:
        if (FTokenKind == MODU) Shift(40);
        else Relabel('T');
        break;
      case 4:
        if (FTokenKind == EXPO) Shift(16);
        else Relabel('F');
        break;
      case 5:
        if (FTokenKind == NUM) Shift(10);
        else if (FTokenKind == FUNC) Shift(11);
        else if (FTokenKind == OPAREN) Shift(9);
        else syntaxError(3);
        break;
      case 6: Relabel('S'); break;
      case 8: Relabel('U'); break;
      case 10: Relabel('K'); break;
      case 11:
        if (FTokenKind == OPAREN) Shift(20);
        else syntaxError(5);
        break;
      case 17: Reduce(2, 'S', -top->Value); break;
      case 19:
      case 28:
        if (FTokenKind == PLUS) Shift(12);
        else if (FTokenKind == MINUS) Shift(13);
        else if (FTokenKind == CPAREN) Shift(top->State == 19 ? 27 : 29);
        else syntaxError(6);
        break;
      case 21:
      case 22:
        if (FTokenKind == TIMES) Shift(14);
        else if (FTokenKind == DIVIDE) Shift(15);
        else if (top->State == 21) Reduce(3, 'E', Arithmetic(top[-2].Value + top->Value));
        else Reduce(3, 'E', Arithmetic(top[-2].Value - top->Value));
        break;
      case 23:
      case 24:
        // MOD binds tighter than * and /: in 2*7 MOD 3 the factor 7 takes the MOD first.
        if (FTokenKind == MODU) Shift(40);
        else if (top->State == 23) Reduce(3, 'T', Arithmetic(top[-2].Value * top->Value));
        else if (top->Value == 0) {
          Fail(aeDivisionByZero);
          Reduce(3, 'T', 0);
        } else {
          Reduce(3, 'T', Arithmetic(top[-2].Value / top->Value));
        }
        break;
      case 25: Reduce(3, 'F', Power(top[-2].Value, top->Value)); break;
      case 27: Reduce(3, 'K', top[-1].Value); break;
      case 29: Reduce(4, 'K', CallFunction(top[-3].Function, top[-1].Value)); break;
      case 80: Reduce(3, 'F', Modulo(top[-2].Value, top->Value)); break;
      default:
        // Unreachable: every state pushed is one of the above. The fuzz target stops here.
#ifdef MATHPARSER_TRAP_UNREACHABLE
        __builtin_trap();
#endif
        Fail(aeRange);
        accepted = true;
    }
  }

  if (ParseError != 0 && OnParseError) OnParseError(this, ParseError);
  if (ParseError != 0) ArithmeticError = aeNone;
  if (FArithmeticFailure || ParseError != 0) {
    ParseFailed = true;
    ParseValue = 0;
  } else {
    ParseFailed = false;
    ParseValue = FStack[FStackTop].Value + 0.0L;  // no negative zero
  }
}

void TMathParser::Shift(uint8_t state) {
  if (FStackTop >= ParserStackSize) {
    ParseError = 1;
    return;
  }
  TTokenEntry& entry = FStack[++FStackTop];
  entry = FCurrent;
  entry.State = state;
  NextToken();
}

void TMathParser::Reduce(int pop, char symbol, long double value) {
  FStackTop -= pop - 1;  // the production's first entry becomes the result
  FStack[FStackTop].Value = value;
  Relabel(symbol);
}


void TMathParser::Relabel(char symbol) {
  const uint8_t uncovered = FStack[FStackTop - 1].State;
  uint8_t next = NoState;
  if (uncovered < GotoStates) {
    switch (symbol) {
      case 'E': next = GotoTable.E[uncovered]; break;
      case 'T': next = GotoTable.T[uncovered]; break;
      case 'F': next = GotoTable.F[uncovered]; break;
      case 'S': next = GotoTable.S[uncovered]; break;
      case 'U': next = GotoTable.U[uncovered]; break;
      case 'K': next = GotoTable.K[uncovered]; break;
      default: break;
    }
  }
  FStack[FStackTop].State = next;
  FStack[FStackTop].Function = fnNone;
}

void TMathParser::Fail(TArithmeticError kind) {
  if (!FArithmeticFailure) ArithmeticError = kind;
  FArithmeticFailure = true;
}

long double TMathParser::Arithmetic(long double value) {
  if (std::fabs(value) <= std::numeric_limits<long double>::max()) return value;  // neither infinite nor NaN
  Fail(aeRange);
  return 0;
}

long double TMathParser::Power(long double base, long double exponent) {
  if (!(base > 0)) {
    Fail(aePowerBase);
    return 0;
  }
  const long double t = exponent * std::log(base);
  if (!(t >= -ExpLimit && t <= ExpLimit)) {
    Fail(aeRange);
    return 0;
  }
  return std::exp(t);
}

long double TMathParser::Modulo(long double left, long double right) {
  constexpr long double Int32Min = std::numeric_limits<int32_t>::min();
  constexpr long double Int32Max = std::numeric_limits<int32_t>::max();
  if (right == 0 || !(std::fabs(left) < 4e9L) || !(std::fabs(right) < 4e9L)) {
    Fail(right == 0 ? aeDivisionByZero : aeRange);
    return 0;
  }
  const long double l = RoundHalfEven(left);
  const long double r = RoundHalfEven(right);
  if (r == 0 || l < Int32Min || l > Int32Max || r < Int32Min || r > Int32Max) {
    Fail(r == 0 ? aeDivisionByZero : aeRange);
    return 0;
  }
  const int64_t li = static_cast<int64_t>(l);
  const int64_t ri = static_cast<int64_t>(r);
  return static_cast<long double>(li % ri) + 0.0L;
}

long double TMathParser::CallFunction(TFunction function, long double x) {
  const auto inRange = [this](bool ok) {
    if (!ok) Fail(aeArgument);
    return ok;
  };
  switch (function) {
    case fnAbs: return std::fabs(x);
    case fnAtan: return std::atan(x);
    case fnTan: return inRange(x >= -9e18L && x <= 9e18L) ? Arithmetic(std::tan(x * Pi / 180)) : 0;
    case fnCos: return inRange(x >= -9e18L && x <= 9e18L) ? std::cos(x * Pi / 180) : 0;
    case fnSin: return inRange(x >= -9e18L && x <= 9e18L) ? std::sin(x * Pi / 180) : 0;
    case fnExp: return inRange(x >= -ExpLimit && x <= ExpLimit) ? std::exp(x) : 0;
    case fnLn: return inRange(x > 0) ? std::log(x) : 0;
    case fnRound: return inRange(x >= -1e9L && x <= 1e9L) ? RoundHalfEven(x) + 0.0L : 0;
    case fnRunde:
      return inRange(x >= -1e9L && x <= 1e9L) ? DecimalRounding::RoundReal(2, static_cast<double>(x)) + 0.0L : 0;
    case fnSqrt: return inRange(x >= 0) ? std::sqrt(x) : 0;
    case fnSqr: return inRange(x >= -1e2466L && x <= 1e2466L) ? x * x : 0;
    case fnTrunc: return inRange(x >= -1e9L && x <= 1e9L) ? std::trunc(x) + 0.0L : 0;
    case fnNone: break;
  }
  Fail(aeArgument);
  return 0;
}

void TMathParser::NextToken() {
  const QChar* text = ParseString.constData();
  const int length = static_cast<int>(ParseString.size());
  while (Position <= length && text[Position - 1].unicode() == u' ') ++Position;
  FCurrent = TTokenEntry{};
  FTokenLength = 0;
  if (Position > length) {
    FTokenKind = EOL;
    return;
  }
  const char16_t c = text[Position - 1].unicode();
  const auto single = [this](TTokenKind kind) {
    FTokenKind = kind;
    ++Position;
    FTokenLength = 1;
  };
  switch (c) {
    case u'!': FTokenKind = ERR; break;
    case u'+': single(PLUS); break;
    case u'-': single(MINUS); break;
    case u'*': single(TIMES); break;
    case u'/':
    case u':': single(DIVIDE); break;
    case u'^': single(EXPO); break;
    case u'(': single(OPAREN); break;
    case u')': single(CPAREN); break;
    default:
      if (IsDigit(c) || c == u'.' || c == u',') ScanNumber(Position);
      else if (IsLetter(c)) ScanIdentifier(Position);
      else FTokenKind = BAD;
  }
}

void TMathParser::ScanNumber(int start) {
  const QChar* text = ParseString.constData();
  const int length = static_cast<int>(ParseString.size());
  const auto at = [&](int i) { return i <= length ? text[i - 1].unicode() : char16_t(0); };

  int i = start;
  int intDigits = 0;
  int fracDigits = 0;
  bool separator = false;
  for (;; ++i) {
    const char16_t c = at(i);
    if (IsDigit(c)) {
      (separator ? fracDigits : intDigits)++;
    } else if ((c == u'.' || c == u',') && !separator) {
      separator = true;
    } else {
      break;
    }
  }
  if (intDigits == 0 && fracDigits == 0) {  // a separator on its own
    FTokenKind = BAD;
    return;
  }
  const int mantissaEnd = i;

  int exponent = 0;
  if (at(i) == u'E' || at(i) == u'e') {
    ++i;
    bool negative = false;
    if (at(i) == u'+' || at(i) == u'-') negative = at(i++) == u'-';
    int digits = 0;
    for (; digits < 4 && IsDigit(at(i)); ++digits, ++i) exponent = exponent * 10 + (at(i) - u'0');
    if (digits == 0) {
      ParseError = 7;
      Position = i;  // where the exponent digits should stand
      return;
    }
    if (negative) exponent = -exponent;
  }

  // The significant digits without leading and trailing zeros, and their decimal scale.
  std::string digits;
  int scale = exponent - fracDigits;
  for (int k = start; k < mantissaEnd; ++k) {
    const char16_t c = at(k);
    if (!IsDigit(c) || (c == u'0' && digits.empty())) continue;
    digits.push_back(static_cast<char>(c));
  }
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++scale;
  }

  long double value = 0;
  if (!digits.empty()) {
    if (digits.size() <= 19 && scale >= -MaxExactPow10 && scale <= MaxExactPow10) {
      // Both operands exact: one correctly rounded operation, as the full conversion would give.
      uint64_t mantissa = 0;
      for (const char d : digits) mantissa = mantissa * 10 + static_cast<uint64_t>(d - '0');
      value = scale >= 0 ? static_cast<long double>(mantissa) * Pow10[scale]
                         : static_cast<long double>(mantissa) / Pow10[-scale];
    } else {
      const std::string literal = digits + "e" + std::to_string(scale);
      value = strtold_l(literal.c_str(), nullptr, CLocale());
    }
  }
  FTokenKind = NUM;
  FCurrent.Value = Arithmetic(value);
  FTokenLength = i - start;
  Position = i;
}

void TMathParser::ScanIdentifier(int start) {
  const QChar* text = ParseString.constData();
  const int length = static_cast<int>(ParseString.size());
  int end = start;
  while (end <= length) {
    const char16_t c = text[end - 1].unicode();
    if (!IsLetter(c) && !IsDigit(c) && c != u'_') break;
    ++end;
  }
  const int runLength = end - start;
  Position = end;

  if (runLength <= 5) {
    char upper[6] = {};
    for (int k = 0; k < runLength; ++k) {
      const char16_t c = text[start - 1 + k].unicode();
      upper[k] = static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c);
    }
    static constexpr struct {
      char Name[6];
      int Length;
      TFunction Function;
    } functions[] = {{"ABS", 3, fnAbs},     {"ATAN", 4, fnAtan}, {"TAN", 3, fnTan},     {"COS", 3, fnCos},
                     {"EXP", 3, fnExp},     {"LN", 2, fnLn},     {"ROUND", 5, fnRound}, {"RUNDE", 5, fnRunde},
                     {"SIN", 3, fnSin},     {"SQRT", 4, fnSqrt}, {"SQR", 3, fnSqr},     {"TRUNC", 5, fnTrunc}};
    for (const auto& f : functions) {
      if (f.Length == runLength && std::memcmp(upper, f.Name, static_cast<size_t>(runLength)) == 0) {
        FTokenKind = FUNC;
        FCurrent.Function = f.Function;
        FTokenLength = runLength;
        return;
      }
    }
    if (runLength == 3 && upper[0] == 'M' && upper[1] == 'O' && upper[2] == 'D') {
      FTokenKind = MODU;
      FTokenLength = runLength;
      return;
    }
  }

  FTokenKind = BAD;  // until the owner knows the name
  if (!OnGetVar) return;
  FVarName.resize(0);
  FVarName.append(text + (start - 1), runLength);
  long double value = 0;
  bool found = false;
  OnGetVar(this, FVarName, value, found);
  if (!found) return;
  FTokenKind = NUM;
  FCurrent.Value = Arithmetic(value);
  FTokenLength = runLength;
}
