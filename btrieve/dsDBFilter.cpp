/*
 * Compiles a filter text such as "Status = 1 AND Name = 'M*'" into a list of comparisons and
 * operators in postfix order, and tests the current field values of a data set against it.
 * TdsFilterParser hands out one token at a time; Compile walks them by recursive descent, and
 * Evaluate runs the resulting list on a stack of booleans. Setting a text just drops the old list,
 * so syntax errors appear at Compile or at the first Evaluate. The items keep pointers to the data
 * set's fields, which must therefore outlive the compiled list.
 */
#include "dsDBFilter.h"

#include "BTRVValues.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

namespace btrv {

namespace {

// Nesting of parentheses and NOT operands; deeper texts are refused rather than
// exhausting the stack.
constexpr int kMaxNesting = 200;

bool IsIdentStart(QChar c) {
  const char16_t u = c.unicode();
  return u == '$' || u == '.' || u == '_' || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Signs and digits may continue a name, so "A-1" is one identifier and not a subtraction.
bool IsIdentChar(QChar c) {
  const char16_t u = c.unicode();
  return IsIdentStart(c) || u == '+' || u == '-' || (u >= '0' && u <= '9');
}

bool IsOperatorChar(QChar c) { return c == u'<' || c == u'=' || c == u'>'; }

// The position of each character of the Latin-1 range in the German character order;
// characters beyond it follow in code order.
const std::array<int, 256>& GermanCharRanks() {
  // Built once, on first use, because 256 characters have to be sorted with the collator.
  // Characters the collator holds equal share a rank, so the ranks can end below 255.
  static const std::array<int, 256> ranks = [] {
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::array<int, 256> order;
    std::iota(order.begin(), order.end(), 0);
    auto cmp = [&](int a, int b) {
      return collator.compare(QString(QChar(a)), QString(QChar(b))) < 0;
    };
    std::stable_sort(order.begin(), order.end(), cmp);
    std::array<int, 256> r{};
    int rank = 0;
    for (int i = 0; i < 256; ++i) {
      if (i > 0 && cmp(order[i - 1], order[i])) ++rank;
      r[order[i]] = rank;
    }
    return r;
  }();
  return ranks;
}

int CharRank(QChar c) {
  const char16_t u = c.unicode();
  // Latin-1 ranks are at most 255 and the others start at 512, so the two groups cannot mix.
  return u < 256 ? GermanCharRanks()[u] : 256 + u;
}

QString UpperChars(const QString& s) {
  // Character by character, so that no character changes the length of the text.
  QString r = s;
  // The single-character conversion leaves "ß" as it is, where QString::toUpper would make "SS" of
  // it and shift the positions after it.
  for (QChar& c : r) c = c.toUpper();
  return r;
}

int64_t ToCurrency(double v) { return RoundToInt64(v * 10000.0); }

int Cmp(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// As this does not return, a switch case can end with it and needs no break to keep out of the
// next case.
[[noreturn]] void ConvertError(const QString& from, const QString& to) {
  throw Exception(QStringLiteral("Could not convert variant of type (") + from +
                  QStringLiteral(") into type (") + to + QStringLiteral(")"));
}

}  // namespace

QChar FilterDecimalSeparator() { return QLatin1Char(','); }

double FilterTextToFloat(const QString& text, QChar decimalSeparator) {
  QString t = text.trimmed();
  // With a decimal comma, a point is refused instead of being taken for a thousands mark: "1,5"
  // gives 1.5 and "1.234" throws. The test must come before the replacement below, which itself
  // puts points into the text.
  bool ok = !t.isEmpty() && (decimalSeparator == QLatin1Char('.') || !t.contains(QLatin1Char('.')));
  if (decimalSeparator != QLatin1Char('.')) t.replace(decimalSeparator, QLatin1Char('.'));
  double v = 0;
  if (ok) v = QLocale::c().toDouble(t, &ok);
  // The conversion can also accept words for infinity and not-a-number, which no comparison here
  // could use.
  if (!ok || !std::isfinite(v))
    throw Exception(QStringLiteral("'") + text + QStringLiteral("' is not a valid floating point value"));
  return v;
}

// Gives milliseconds: the day number times MsPerDay, plus the time of day. Either part may stand
// alone, and a time alone therefore stays below one day.
double FilterTextToDateTime(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*(?:(\d{1,2})\.(\d{1,2})\.(\d{1,4}))?\s*(?:(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,](\d{1,3}))?)?)?\s*$)"));
  const QRegularExpressionMatch m = re.match(text);
  auto fail = [&]() -> double {
    throw Exception(QStringLiteral("'") + text + QStringLiteral("' is not a valid date and time"));
  };
  // Both parts are optional in the pattern, so a blank text matches it and has to be refused here.
  if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(4).isEmpty())) return fail();
  double ms = 0;
  if (!m.captured(1).isEmpty()) {
    int year = m.captured(3).toInt();
    // One or two digits mean a year from 1950 to 2049: 49 becomes 2049 and 50 becomes 1950. Three
    // or four digits are taken as written.
    if (m.captured(3).size() <= 2) year += year < 50 ? 2000 : 1900;
    const QDate d(year, m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid()) return fail();
    ms = double(DateToDayNumber(d)) * MsPerDay;
  }
  if (!m.captured(4).isEmpty()) {
    // The digits are a decimal fraction of a second, so ".5" is filled up to "500" milliseconds,
    // not read as 5. Missing seconds give an empty capture, which toInt turns into 0.
    QString frac = m.captured(7);
    while (!frac.isEmpty() && frac.size() < 3) frac += QLatin1Char('0');
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), frac.toInt());
    if (!t.isValid()) return fail();
    ms += t.msecsSinceStartOfDay();
  }
  return ms;
}

// Looks for the fewest decimals that read back as exactly the same double. For 2.75, one decimal
// does not read back as the value, two do, and the result is "2,75" with a decimal comma. A value
// that 20 decimals cannot reproduce gives the empty text.
QString FilterFloatToText(double value, QChar decimalSeparator) {
  if (!std::isfinite(value)) return {};
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return QString::number(int64_t(value));
  for (int precision = 1; precision <= 20; ++precision) {
    QString t = QString::number(value, 'f', precision);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    // Whole numbers from 1e15 on also come through here; once their zero decimals are gone the
    // bare point has to go too.
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    bool ok = false;
    if (QLocale::c().toDouble(t, &ok) == value && ok) {
      t.replace(QLatin1Char('.'), decimalSeparator);
      return t;
    }
  }
  return {};
}

QString FilterDateTimeToText(double ms) {
  if (!std::isfinite(ms) || ms < 0) return {};
  const double days = std::floor(ms / MsPerDay);
  const int msOfDay = int(ms - days * MsPerDay);
  QString time;
  // Zero days means a pure time, so 0 is written as "00:00:00". A later day at midnight is written
  // as the date alone, the way FilterTextToDateTime reads it back.
  if (msOfDay != 0 || days == 0) {
    const QTime t = QTime::fromMSecsSinceStartOfDay(msOfDay);
    time = t.toString(t.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
  }
  if (days == 0) return time;
  // Keeps the cast to int32_t below within its range.
  if (days > 1e8) return {};
  const QDate d = DayNumberToDate(int32_t(days));
  if (!d.isValid() || d.year() < 1 || d.year() > 9999) return {};
  QString date = QStringLiteral("%1.%2.%3")
                     .arg(d.day(), 2, 10, QLatin1Char('0'))
                     .arg(d.month(), 2, 10, QLatin1Char('0'))
                     .arg(d.year(), 4, 10, QLatin1Char('0'));
  return time.isEmpty() ? date : date + QLatin1Char(' ') + time;
}

// ---- TdsFilterParser ----

TdsFilterParser::TdsFilterParser(const QString& text, QChar decimalSeparator)
    : FText(text), FDecimalSeparator(decimalSeparator) {}

// Skips blanks, then consumes one token and leaves its kind, text, value and operator code in the
// members. At the end of the text it gives tkEnd however often it is called. The first character
// alone decides the kind, and the identifier test comes first, so a leading point starts a name
// and not a number.
uint8_t TdsFilterParser::NextToken() {
  const int n = FText.size();
  while (FPos < n && FText[FPos].unicode() >= 1 && FText[FPos].unicode() <= 32) ++FPos;
  FTokenText.clear();
  FTokenValue.clear();
  FOperator = fcUndefined;
  if (FPos >= n) return FToken = tkEnd;
  const int start = FPos;
  const QChar c = FText[FPos];
  if (IsIdentStart(c)) {
    while (FPos < n && IsIdentChar(FText[FPos])) ++FPos;
    FTokenText = FText.mid(start, FPos - start);
    // Keywords and boolean words are passed on in upper case, so the parsing code can compare them
    // exactly whatever the spelling. Field names get their own spelling back below.
    const QString upper = FTokenText.toUpper();
    FTokenValue = upper;
    if (upper == QLatin1String("AND") || upper == QLatin1String("OR") || upper == QLatin1String("NOT"))
      return FToken = tkKeyword;
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) return FToken = tkBoolean;
    FTokenValue = FTokenText;
    return FToken = tkIdentifier;
  }
  // Single quotes enclose a string and double quotes a date; the two share the same scanning.
  if (c == u'\'' || c == u'"') {
    // A doubled quote inside the constant stands for one quote character, so that
    // any text can be written as one constant.
    ++FPos;
    QString value;
    for (;;) {
      if (FPos >= n)
        throw Exception(c == u'\'' ? QStringLiteral("String not terminated.")
                                   : QStringLiteral("Date not terminated."));
      if (FText[FPos] == c) {
        if (FPos + 1 < n && FText[FPos + 1] == c) {
          value += c;
          FPos += 2;
          continue;
        }
        ++FPos;
        break;
      }
      value += FText[FPos++];
    }
    FTokenText = value;
    FTokenValue = value;
    return FToken = c == u'\'' ? tkString : tkDate;
  }
  if (c == u'(') {
    ++FPos;
    FTokenText = FTokenValue = c;
    return FToken = tkOpenParen;
  }
  if (c == u')') {
    ++FPos;
    FTokenText = FTokenValue = c;
    return FToken = tkCloseParen;
  }
  if (c == u'+' || c == u'-' || (c >= u'0' && c <= u'9')) {
    // Signs are taken anywhere in the run, so "5-3" arrives as one token and is refused later by
    // FilterTextToFloat. Exponents are not part of a number.
    while (FPos < n && (FText[FPos] == u'+' || FText[FPos] == u'-' || FText[FPos] == FDecimalSeparator ||
                        (FText[FPos] >= u'0' && FText[FPos] <= u'9')))
      ++FPos;
    FTokenText = FTokenValue = FText.mid(start, FPos - start);
    return FToken = tkNumber;
  }
  if (IsOperatorChar(c)) {
    while (FPos < n && IsOperatorChar(FText[FPos])) ++FPos;
    FTokenText = FTokenValue = FText.mid(start, FPos - start);
    static const struct {
      const char* Text;
      uint8_t Code;
    } codes[] = {{"=", fcEqual}, {">", fcGreater}, {"<", fcLess}, {"<>", fcNotEqual}, {">=", fcGreaterEqual},
                 {"<=", fcLessEqual}};
    // A run that is not in the table, such as "=>", is still an operator token, but its code stays
    // fcUndefined.
    for (const auto& op : codes)
      if (FTokenText == QLatin1String(op.Text)) FOperator = op.Code;
    return FToken = tkOperator;
  }
  if (c == u'&' && BtrvLibrariesRevision() && FPos + 1 < n && FText[FPos + 1] == u'&') {
    FPos += 2;
    FTokenText = FTokenValue = QStringLiteral("&&");
    FOperator = fcBitsSet;
    return FToken = tkOperator;
  }
  ++FPos;
  FTokenText = FTokenValue = c;
  return FToken = tkOther;
}

// ---- TdsBooleanStack ----

void TdsBooleanStack::SetSize(int size) {
  // Evaluate asks for one place per item, and since each item pushes at most one value, Push does
  // not have to grow the buffer then.
  FBuffer.assign(std::max(size, 1), 0);
  FCount = 0;
}

void TdsBooleanStack::Push(bool value) {
  // The added 1 lets the buffer grow even from size 0.
  if (FCount >= int(FBuffer.size())) FBuffer.resize(FBuffer.size() * 2 + 1);
  FBuffer[FCount++] = value ? 1 : 0;
}

bool TdsBooleanStack::Pop() {
  if (FCount == 0) return false;
  return FBuffer[--FCount] != 0;
}

// ---- comparison helpers ----

bool FilterHolds(uint8_t code, int c) {
  // Here c is the sign of left minus right. The bit test fcBitsSet has no such sign and throws
  // here, so callers deal with it beforehand.
  switch (code) {
    case fcEqual: return c == 0;
    case fcGreater: return c > 0;
    case fcLess: return c < 0;
    case fcNotEqual: return c != 0;
    case fcGreaterEqual: return c >= 0;
    case fcLessEqual: return c <= 0;
    default: throw Exception(QStringLiteral("Undefined operator."));
  }
}

bool FilterMatchPattern(const QString& text, const QString& pattern) {
  // Greedy with one backtracking point: linear in practice, never exponential.
  int i = 0, j = 0, star = -1, mark = 0;
  const int n = text.size(), m = pattern.size();
  while (i < n) {
    // The star is tested before equality, so a star in the pattern acts as a wildcard even where
    // the text has one too.
    if (j < m && pattern[j] == u'*') {
      star = j++;
      mark = i;
    } else if (j < m && (pattern[j] == u'?' || pattern[j] == text[i])) {
      ++i;
      ++j;
    } else if (star >= 0) {
      // Lets the last star swallow one more character and tries again behind it. With "abcb"
      // against "a*b", the first "b" matches but leaves "cb" over; mark moves from 1 to 2 and then
      // to 3, where the final "b" fits.
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < m && pattern[j] == u'*') ++j;
  // The text is used up, so what is left of the pattern may consist of stars alone.
  return j == m;
}

// Compares in one of three ways. Without partial compare, the texts are compared by character code
// and wildcards count as plain characters. Otherwise equal and not equal use the wildcard match,
// and the ordering operators walk both texts in German character order up to the first star.
bool FilterCompareText(const QString& fieldText, const QString& constant, uint8_t code,
                       bool caseInsensitive, bool noPartialCompare) {
  const QString field = caseInsensitive ? UpperChars(fieldText) : fieldText;
  const QString pattern = caseInsensitive ? UpperChars(constant) : constant;
  if (code < fcEqual || code > fcLessEqual) throw Exception(QStringLiteral("Undefined operator."));
  if (noPartialCompare) return FilterHolds(code, QString::compare(field, pattern, Qt::CaseSensitive));
  if (code == fcEqual) return FilterMatchPattern(field, pattern);
  if (code == fcNotEqual) return !FilterMatchPattern(field, pattern);
  for (int i = 0;; ++i) {
    // A star ends the pattern for ordering, so the characters before it form a prefix.
    const bool patternEnded = i >= pattern.size() || pattern[i] == u'*';
    const bool fieldEnded = i >= field.size();
    if (patternEnded && fieldEnded) {
      // Both ended together: the field equals the prefix, which satisfies <= and >=. The test on i
      // keeps an empty field out of <=.
      if (code == fcLessEqual) return i > 0;
      return code == fcGreaterEqual;
    }
    // The field goes on behind the prefix and counts as greater: "Max" meets >= 'M*' but not <=
    // 'M*'.
    if (patternEnded) return code == fcGreater || code == fcGreaterEqual;
    if (fieldEnded) return code == fcLess || (code == fcLessEqual && i > 0);
    // A question mark fits any character, so this position cannot decide the order.
    if (pattern[i] == u'?') continue;
    const int a = CharRank(field[i]), b = CharRank(pattern[i]);
    // Different characters can share a rank; the walk then goes on to the next position.
    if (a != b) return FilterHolds(code, a < b ? -1 : 1);
  }
}

QString FilterConstantText(const TFilterItem& item) {
  switch (item.ConstKind) {
    case fkString: return item.Value.toString();
    // The number is written anew, not as typed: 2,50 is compared with a text field as "2,5".
    case fkNumber: return FilterFloatToText(item.Value.toDouble(), FilterDecimalSeparator());
    case fkDateTime: return FilterDateTimeToText(item.Value.toDouble());
    case fkBoolean: return item.Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case fkField: return item.OtherField ? item.OtherField->AsString() : QString();
  }
  return {};
}

// String constants are converted on each evaluation, so a text that is no number throws there and
// not while compiling.
double FilterConstantNumber(const TFilterItem& item) {
  switch (item.ConstKind) {
    case fkString: return FilterTextToFloat(item.Value.toString(), FilterDecimalSeparator());
    case fkNumber:
    case fkDateTime: return item.Value.toDouble();
    // True counts as -1, which as a bit mask has every bit set.
    case fkBoolean: return item.Value.toBool() ? -1 : 0;
    case fkField: return item.OtherField ? item.OtherField->AsFloat() : 0;
  }
  return 0;
}

// Brings the three date and time types onto one scale of milliseconds so they can be compared with
// each other: a date holds days and is multiplied, a time and a date-time already hold
// milliseconds. A field without a value gives 0.
double FilterFieldDateTime(const TField* f) {
  uint8_t b[8] = {};
  if (!f->GetData(b)) return 0;
  switch (f->DataType()) {
    case ftDate: {
      int32_t v;
      std::memcpy(&v, b, 4);
      return double(v) * MsPerDay;
    }
    case ftTime: {
      int32_t v;
      std::memcpy(&v, b, 4);
      return v;
    }
    case ftDateTime: {
      double v;
      std::memcpy(&v, b, 8);
      return v;
    }
    default: return 0;
  }
}

double FilterConstantDateTime(const TFilterItem& item) {
  switch (item.ConstKind) {
    case fkDateTime: return item.Value.toDouble();
    case fkString: return FilterTextToDateTime(item.Value.toString());
    case fkField:
      if (!item.OtherField) return 0;
      switch (item.OtherField->DataType()) {
        case ftDate:
        case ftTime:
        case ftDateTime: return FilterFieldDateTime(item.OtherField);
        // A field of another type takes part through its text, which must then read as a date or
        // time; otherwise the conversion throws.
        default: return FilterTextToDateTime(item.OtherField->AsString());
      }
    case fkNumber: ConvertError(QStringLiteral("Double"), QStringLiteral("Date"));
    case fkBoolean: ConvertError(QStringLiteral("Boolean"), QStringLiteral("Date"));
  }
  return 0;
}

namespace {

bool ConstantBoolean(const TFilterItem& item) {
  switch (item.ConstKind) {
    case fkBoolean: return item.Value.toBool();
    // Any number except 0 counts as true, whereas a string must spell TRUE or FALSE, in either
    // case and with blanks around it allowed.
    case fkNumber: return item.Value.toDouble() != 0;
    case fkField: return item.OtherField && item.OtherField->AsBoolean();
    case fkString: {
      const QString t = item.Value.toString().trimmed();
      if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) return true;
      if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) return false;
      ConvertError(QStringLiteral("String"), QStringLiteral("Boolean"));
    }
    case fkDateTime: ConvertError(QStringLiteral("Date"), QStringLiteral("Boolean"));
  }
  return false;
}

}  // namespace

// ---- TdsDBFilter ----

TdsDBFilter::TdsDBFilter(TDataSet* dataSet) : FDataSet(dataSet) {}

TdsDBFilter::~TdsDBFilter() { Clear(); }

void TdsDBFilter::SetText(const QString& text) {
  FText = text;
  // Without this, the next Evaluate would go on using the list compiled from the previous text.
  Clear();
}

void TdsDBFilter::Clear() { FItems.clear(); }

void TdsDBFilter::Error(const QString& message) const {
  throw Exception((FDataSet ? FDataSet->Name() : QString()) + QStringLiteral(": ") + message);
}

void TdsDBFilter::Compile() {
  Clear();
  if (FText.trimmed().isEmpty()) return;
  TdsFilterParser parser(FText);
  // The parser lives on this function's stack, so FParser must be reset on both ways out or it
  // would point at a dead object.
  FParser = &parser;
  try {
    ParseExpression(0);
  } catch (...) {
    FParser = nullptr;
    Clear();  // a partial list would accept the wrong records
    throw;
  }
  FParser = nullptr;
}

void TdsDBFilter::ParseExpression(int depth) {
  // Reads its own first token, so the caller must still stand on what precedes it: the start of
  // the text, an opening parenthesis or NOT. On return the current token is the first one not
  // used.
  FParser->NextToken();
  ParseTerm(depth);
  while (FParser->Token() == tkKeyword) {
    if (FParser->TokenValue() != QLatin1String("OR"))
      Error(QStringLiteral("Unexpected token '") + FParser->TokenText() + QStringLiteral("'"));
    FParser->NextToken();
    ParseTerm(depth);
    // Operators go in after both operands: "A = 1 OR B = 2 AND C = 3" is stored as A, B, C, AND,
    // OR. ParseTerm has by then taken every AND of its own, which makes AND bind tighter.
    TFilterItem op;
    op.Kind = TFilterItem::ikOperator;
    op.Code = fcOr;
    FItems.push_back(op);
  }
}

void TdsDBFilter::ParseTerm(int depth) {
  ParseFactor(depth);
  while (FParser->Token() == tkKeyword && FParser->TokenValue() == QLatin1String("AND")) {
    FParser->NextToken();
    ParseFactor(depth);
    TFilterItem op;
    op.Kind = TFilterItem::ikOperator;
    op.Code = fcAnd;
    FItems.push_back(op);
  }
}

void TdsDBFilter::ParseFactor(int depth) {
  if (depth > kMaxNesting) Error(QStringLiteral("Filter expression nested too deeply."));
  TdsFilterParser& p = *FParser;
  switch (p.Token()) {
    case tkKeyword: {
      if (p.TokenValue() != QLatin1String("NOT"))
        Error(QStringLiteral("NOT operator expected but '") + p.TokenText() + QStringLiteral(" ' found."));
      // NOT applies to the whole expression that follows, up to the closing parenthesis or the
      // end: NOT A = 1 OR B = 2 is evaluated as NOT (A = 1 OR B = 2).
      ParseExpression(depth + 1);
      TFilterItem op;
      op.Kind = TFilterItem::ikOperator;
      op.Code = fcNot;
      FItems.push_back(op);
      return;
    }
    case tkOpenParen:
      ParseExpression(depth + 1);
      if (p.Token() != tkCloseParen)
        Error(QStringLiteral(") expected but '") + p.TokenText() + QStringLiteral(" ' found."));
      p.NextToken();
      return;
    case tkIdentifier: {
      TFilterItem item;
      item.Kind = TFilterItem::ikComparison;
      // The name is resolved once, while compiling, so evaluating a record needs no lookup by
      // name.
      item.Field = FDataSet ? FDataSet->FindField(p.TokenText()) : nullptr;
      if (!item.Field) Error(QStringLiteral("Field '") + p.TokenText() + QStringLiteral("' not found."));
      if (p.NextToken() != tkOperator)
        Error(QStringLiteral("Compare operator expected but '") + p.TokenText() + QStringLiteral("' found."));
      item.Code = p.OperatorCode();
      switch (p.NextToken()) {
        case tkString:
          item.ConstKind = fkString;
          item.Value = p.TokenValue();
          break;
        case tkNumber:
          item.ConstKind = fkNumber;
          // Numbers and dates are converted now, so a malformed one fails while compiling and
          // costs nothing per record.
          item.Value = FilterTextToFloat(p.TokenText(), p.DecimalSeparator());
          break;
        case tkDate:
          item.ConstKind = fkDateTime;
          item.Value = FilterTextToDateTime(p.TokenValue());
          break;
        case tkBoolean:
          item.ConstKind = fkBoolean;
          item.Value = p.TokenValue() == QLatin1String("TRUE");
          break;
        case tkIdentifier:
          // Comparing one field with another depends on the library revision; without it a name on
          // this side ends in the error below.
          if (BtrvLibrariesRevision()) {
            item.ConstKind = fkField;
            item.OtherField = FDataSet->FindField(p.TokenText());
            if (!item.OtherField)
              Error(QStringLiteral("Field '") + p.TokenText() + QStringLiteral("' not found."));
            break;
          }
          [[fallthrough]];
        default:
          Error((BtrvLibrariesRevision() ? QStringLiteral("FieldName, string") : QStringLiteral("String")) +
                QStringLiteral(", number, date, time or bool expected but '") + p.TokenText() +
                QStringLiteral("' found."));
      }
      p.NextToken();
      FItems.push_back(std::move(item));
      return;
    }
    default: Error(QStringLiteral("Unexpected token '") + p.TokenText() + QStringLiteral("'"));
  }
}

bool TdsDBFilter::Evaluate() {
  if (FText.trimmed().isEmpty()) return true;
  if (!IsCompiled()) Compile();
  FStack.SetSize(int(FItems.size()));
  for (const TFilterItem& item : FItems) {
    if (item.Kind == TFilterItem::ikComparison) {
      FStack.Push(EvaluateComparison(item));
      continue;
    }
    switch (item.Code) {
      case fcAnd: {
        // The right operand was pushed last and comes off first. Both sides have already been
        // evaluated, so a conversion error on the right is thrown even when the left alone would
        // decide.
        const bool b = FStack.Pop(), a = FStack.Pop();
        FStack.Push(a && b);
        break;
      }
      case fcOr: {
        const bool b = FStack.Pop(), a = FStack.Pop();
        FStack.Push(a || b);
        break;
      }
      case fcNot: FStack.Push(!FStack.Pop()); break;
      default: throw Exception(QStringLiteral("Undefined operator."));
    }
  }
  return FStack.Pop();
}

// The field's type chooses the kind of comparison and the constant is converted to it, whatever
// form it was written in.
bool TdsDBFilter::EvaluateComparison(const TFilterItem& item) const {
  const TField* f = item.Field;
  const uint8_t code = item.Code;
  const bool bits = code == fcBitsSet && BtrvLibrariesRevision();
  if (!bits && (code < fcEqual || code > fcLessEqual)) throw Exception(QStringLiteral("Undefined operator."));
  switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
      const int64_t v = f->AsInteger();
      const double c = FilterConstantNumber(item);
      if (bits) {
        const int64_t mask = RoundToInt64(c);
        // All bits of the mask must be set: 6 && 2 holds, while 5 && 6 does not, because just bit
        // 4 is common to both.
        return (v & mask) == mask;
      }
      // Compared as floating point so that a fraction in the constant counts: 3 is less than 3,5.
      return FilterHolds(code, Cmp(double(v), c));
    }
    case ftBoolean: {
      if (bits) throw Exception(QStringLiteral("Undefined operator."));
      return FilterHolds(code, int(f->AsBoolean()) - int(ConstantBoolean(item)));
    }
    case ftFloat:
      if (bits) throw Exception(QStringLiteral("Undefined operator."));
      return FilterHolds(code, Cmp(f->AsFloat(), FilterConstantNumber(item)));
    case ftCurrency: {
      if (bits) throw Exception(QStringLiteral("Undefined operator."));
      // Both sides are scaled to whole ten-thousandths, so a sum stored as 0.30000000000000004
      // equals 0,3: both become 3000.
      const int64_t a = ToCurrency(f->AsFloat()), b = ToCurrency(FilterConstantNumber(item));
      return FilterHolds(code, a < b ? -1 : (a > b ? 1 : 0));
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      if (bits) throw Exception(QStringLiteral("Undefined operator."));
      const double v = FilterFieldDateTime(f);
      const double c = FilterConstantDateTime(item);
      // A missing date reads as 0 and would otherwise come before every later date, so it is kept
      // out of "earlier than" filters.
      if (v == 0 && (code == fcLess || code == fcLessEqual)) return false;
      return FilterHolds(code, Cmp(v, c));
    }
    default:
      if (bits) throw Exception(QStringLiteral("Undefined operator."));
      // All remaining types are compared as text, with the filter's options deciding on case and
      // wildcards.
      return FilterCompareText(f->AsString(), FilterConstantText(item), code, CaseInsensitive(),
                               NoPartialCompare());
  }
}

}  // namespace btrv
