/*
 * Turns a formula text that still holds names into plain arithmetic and evaluates it with
 * TMathParser. ResolveFormula settles the sub-formulas first, puts their results into the memo
 * text, settles the memo and then evaluates it once more for the status line. The two parser
 * callbacks leave the unresolved name, error number and position in fields of the object;
 * ResolveLoop and CalculateMemo read them before the next evaluation overwrites them. TakeOverText
 * and TakeOverValue report on whatever was evaluated last, so they belong directly after an
 * evaluation.
 */
#include "FormelLogic.h"

#include "MathParser.h"

#include <algorithm>

#include <numbers>

namespace {

constexpr int kMaxText = 255;

// The code of each name, as the OEM data file's byte reads back and as the single byte.
struct TSymbol {
  const char* Name;
  int Code;
  char16_t Oem;
};
constexpr TSymbol kSymbols[] = {
    {"SQRT", TFormelLogic::kCodeSqrt, 0x2563},
    {"Pi", TFormelLogic::kCodePi, 0x2565},
    {"D", TFormelLogic::kCodeD, 0x2559},
    {"W", TFormelLogic::kCodeW, 0x2552},
};

// Plain ASCII on purpose: the symbol characters FilterSZ puts in do not count as letters, so a
// coded SQRT or D can never be part of an identifier in ReplaceIdentifier.
bool IsLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsIdentChar(QChar c) { return IsLetter(c) || IsDigit(c) || c == u'_'; }

QString ErrorText(int number) {
  switch (number) {
    case 1: case 2: return QStringLiteral("Eingabe noch nicht vollständig!");
    case 3: return QStringLiteral("Variable durch Wert ersetzen und mit RETURN bestätigen, Ende = ESC!");
    case 4: return QStringLiteral("Falscher Rechenbefehl!");
    case 5: case 6: return QStringLiteral("Offene Klammer!");
    case 7: return QStringLiteral("Falscher numerischer Ausdruck!");
    default: return QStringLiteral("beenden = ESC");
  }
}

}  // namespace

TFormelLogic::TFormelLogic() : FParser(std::make_unique<TMathParser>()) {
  FParser->OnGetVar = [this](TMathParser*, const QString& name, long double& value, bool& found) {
    if (name.toUpper() == QLatin1String("PI")) {
      value = std::numbers::pi_v<long double>;
      found = true;
      return;
    }
    // found stays untouched here, so the name remains unresolved; ResolveLoop takes it from
    // LastName to ask for its value.
    LastName = name;
  };
  FParser->OnParseError = [this](TMathParser* parser, int number) {
    LastError = number;
    LastErrorPosition = parser->Position - 1;
    StatusText = ErrorText(number);
  };
}

TFormelLogic::~TFormelLogic() = default;

QString TFormelLogic::FilterSZ(const QString& text, bool toCodes) {
  QString s = text.left(kMaxText);
  if (toCodes) {
    for (const TSymbol& symbol : kSymbols) {
      const QString name = QLatin1String(symbol.Name);
      for (int i = 0; (i = s.indexOf(name, i)) >= 0;) {
        const int after = i + name.size();
        // "D1" is a variable of its own: in "D*D1" the first D becomes its code and the second is
        // skipped.
        if (after < s.size() && IsDigit(s[after])) {
          i = after;
          continue;
        }
        // Writes the OEM character, not Code; the way back below accepts either.
        s.replace(i, name.size(), QChar(symbol.Oem));
        ++i;
      }
    }
    return s;
  }
  QString out;
  out.reserve(s.size() + 8);
  for (const QChar c : s) {
    const TSymbol* hit = nullptr;
    for (const TSymbol& symbol : kSymbols)
      if (c.unicode() == symbol.Code || c.unicode() == symbol.Oem) hit = &symbol;
    if (hit) out += QLatin1String(hit->Name);
    else out += c;
  }
  // Cut a second time, because a single code can grow to four characters (SQRT) and push the text
  // past the limit again.
  return out.left(kMaxText);
}

QString TFormelLogic::Filter(bool flag, const QString& text) {
  QString s;
  s.reserve(text.size());
  if (flag) {
    for (int i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (c == u'"') {
        const int close = text.indexOf(u'"', i + 1);
        // Lands on the closing quote, and the loop's ++i steps over it: "Wand, 2" in quotes
        // followed by 3,5 leaves 3.5.
        if (close >= 0) i = close;  // a lone quote goes alone
        continue;
      }
      s += c == u',' ? QChar(u'.') : c;
    }
  } else {
    s = text;
  }
  s.remove(u'\r');
  s.remove(u'\n');
  return s;
}

// Walks Text by the same skipping rules as Filter(true, ...), so a change to one needs the same
// change in the other. With "ab" in quotes followed by 3+x, filtered position 2 is the x at index
// 6. A position past the end gives the text's length.
int TFormelLogic::SourcePosition(const QString& text, int filteredPosition) {
  int kept = 0;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'"') {
      const int close = int(text.indexOf(u'"', i + 1));
      if (close >= 0) i = close;
      continue;
    }
    if (c == u'\r' || c == u'\n') continue;
    if (kept == filteredPosition) return i;
    ++kept;
  }
  return int(text.size());
}

QString TFormelLogic::ProposedNumber(const QString& highest, bool found) {
  if (!found) return QStringLiteral("1");
  const QString number = highest.trimmed();
  if (number.isEmpty()) return {};
  for (const QChar c : number)
    if (!IsDigit(c)) return {};
  bool ok = false;
  const qlonglong n = number.toLongLong(&ok);
  // A digit string too long for qlonglong gives no proposal.
  return ok ? QString::number(n + 1) : QString();
}

QString TFormelLogic::ReplaceIdentifier(const QString& text, const QString& name, const QString& replacement) {
  if (name.isEmpty()) return text;
  QString out;
  out.reserve(text.size() + replacement.size());
  int i = 0;
  while (i < text.size()) {
    if (!IsLetter(text[i])) {
      // A digit run with letters after it ("2E3") is a number, not a name.
      if (IsDigit(text[i]) || text[i] == u'_') {
        while (i < text.size() && IsIdentChar(text[i])) out += text[i++];
        continue;
      }
      out += text[i++];
      continue;
    }
    int end = i;
    while (end < text.size() && IsIdentChar(text[end])) ++end;
    const QStringView word = QStringView(text).mid(i, end - i);
    // The replacement goes to the output and is not scanned again, so replacing A by A+1 ends. In
    // "2E3+E" with E = 5 the number is kept and the result is "2E3+5".
    if (word == name) out += replacement;
    else out += word;
    i = end;
  }
  return out;
}

QString TFormelLogic::RightJustify(const QString& text, int width) {
  const QString t = text.trimmed();
  // Longer text is returned whole, never cut: "7" to width 5 gets four blanks in front, "123456"
  // stays.
  return t.size() >= width ? t : QString(width - t.size(), u' ') + t;
}

// Does not reset LastError, and a successful parse leaves the old number standing; callers that
// test it set it to 0 first.
bool TFormelLogic::Evaluate(const QString& text) {
  LastName.clear();  // a name from an earlier text must not be marked in this one
  FParser->ParseString = Filter(true, text);
  FParser->Parse();
  return !FParser->ParseFailed;
}

bool TFormelLogic::Failed() const { return FParser->ParseFailed; }
double TFormelLogic::Value() const { return static_cast<double>(FParser->ParseValue); }
QString TFormelLogic::ParsedText() const { return FParser->ParseString; }

QString TFormelLogic::CheckMoreVar(const QString& text, const QString& value) const {
  const QString v = value.trimmed();
  QString s = FilterSZ(text, true);
  // An empty value leaves the names as they are, so ResolveLoop asks again unless the dialog was
  // cancelled.
  if (!s.isEmpty() && !LastName.isEmpty() && !v.isEmpty()) s = ReplaceIdentifier(s, LastName, v);
  return FilterSZ(s, false);
}

// An empty text returns false without parsing and leaves value alone. Otherwise value is set even
// on failure, so it counts only when the result is true.
bool TFormelLogic::ResolveLoop(QString& text, QString* memo, bool memoMode, double& value) {
  LastName.clear();
  if (text.isEmpty()) return false;
  LastError = 0;
  Evaluate(text);
  while (FParser->ParseFailed && LastError == 3 && Ask) {
    TAsk ask;
    ask.Text = text;
    ask.Memo = memoMode;
    if (LastErrorPosition > 0) {
      ask.SelLength = static_cast<int>(LastName.size());
      // The position is taken as the end of the name: position 4 and a name of two characters
      // select from 2.
      ask.SelStart = std::max(0, LastErrorPosition - ask.SelLength);
    }
    const TAnswer answer = Ask(ask);
    // Must run before the next Evaluate, which clears LastName. "A*2" answered with 3,5 becomes
    // "3,5*2"; Evaluate turns the comma into a point and gets 7.
    text = CheckMoreVar(answer.Text, answer.Value);
    // The memo gets the same value, so a name used in both sub-formula and memo is not asked for
    // twice.
    if (memo) *memo = CheckMoreVar(*memo, answer.Value);
    // Checked after the replacements, so edits made before Esc are kept, though not evaluated
    // here.
    if (answer.Cancelled) break;
    LastError = 0;
    Evaluate(text);
  }
  value = Value();
  return !FParser->ParseFailed;
}

bool TFormelLogic::ResolveSubFormula(QString& subFormula, QString& memo, double& value) {
  return ResolveLoop(subFormula, &memo, false, value);
}

bool TFormelLogic::ResolveMemo(QString& memo, double& value) { return ResolveLoop(memo, nullptr, true, value); }

QString TFormelLogic::ValueText(double value) {
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 goes into the memo as 0.3.
  return QString::number(value, 'g', 15).replace(u',', u'.');
}

QString TFormelLogic::InsertIntoMemo(const QString& memo, const QString& variable, const QString& subFormula,
                                     double value, bool asText) {
  const QString name = variable.trimmed();
  if (name.isEmpty()) return memo;
  const QString coded = FilterSZ(memo, true);
  const QString with = asText ? FilterSZ(subFormula, true) : ValueText(value);
  return FilterSZ(ReplaceIdentifier(coded, FilterSZ(name, true), with), false);
}

QString TFormelLogic::ResolveFormula(const TFormula& formula) {
  QString memo = formula.Formula.trimmed();
  // RIPPEN is an ordinary unresolved name to the parser, so ResolveMemo asks for it.
  if (formula.Kind == QLatin1String("H")) memo += QStringLiteral("*RIPPEN");
  memo = memo.trimmed();
  if (formula.Kind != QLatin1String("H")) {
    for (int i = 0; i < 5; ++i) {
      QString sub = formula.SubFormulas[i];
      double v = 0;
      // An empty or failing sub-formula leaves its letter in the memo, to be asked for below. With
      // memo "A*B", A = "2+1" and B empty, the memo becomes "3*B" when values are inserted.
      if (ResolveSubFormula(sub, memo, v)) memo = InsertIntoMemo(memo, formula.Variables[i], sub, v, formula.AsText);
    }
  }
  LastError = 0;
  double v = 0;
  ResolveMemo(memo, v);
  // Evaluates again even after ResolveMemo succeeded: this sets the status text and also covers an
  // empty memo, which ResolveMemo does not parse.
  CalculateMemo(memo);
  return memo;
}

std::pair<int, int> TFormelLogic::CalculateMemo(const QString& memo) {
  LastError = 0;
  if (Evaluate(memo)) {
    StatusText = QStringLiteral("Berechnung OK!  Ergebnis: ") + ValueText(Value());
    return {-1, 0};
  }
  // LastErrorPosition may be left over from an earlier text; LastError, reset above, shows whether
  // this evaluation reported an error.
  if (LastErrorPosition > 0 && LastError != 0) {
    const int length = static_cast<int>(LastName.size());
    return {SourcePosition(memo, std::max(0, LastErrorPosition - length)), length};
  }
  // The same pair as on success, so callers tell the two apart with Failed().
  return {-1, 0};
}

QString TFormelLogic::TakeOverText(const TFormula& formula) const {
  if (FParser->ParseFailed) return {};
  QString text = FParser->ParseString;
  // The quotes let Filter drop the description when the line is evaluated again.
  if (formula.Kind == QLatin1String("H") && !formula.Description.isEmpty())
    text = QLatin1Char('"') + formula.Description + QStringLiteral("\"  ") + text;
  return text;
}

double TFormelLogic::TakeOverValue() const { return FParser->ParseFailed ? 0 : Value(); }
