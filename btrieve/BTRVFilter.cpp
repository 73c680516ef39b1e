/*
 * Turns a filter text into the binary descriptor with which the engine selects records itself, and
 * uses the same terms to narrow a walk along a key. ParseTerms makes a flat list of comparisons
 * from the text and BuildDescriptor writes them as bytes; setting the text drops both, and they
 * are compiled again when next asked for. AnalyzeFilter works towards that text: it walks the
 * client's filter expression and writes the parts the engine can decide no more strictly than the
 * client. RangeStart and RangeCheck give up when terms are joined by OR, as an alternative could
 * leave the key unbounded.
 */
#include "BTRVFilter.h"

#include "BTRVTables.h"
#include "BTRVValues.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <optional>

namespace btrv {

namespace {

constexpr int kMaxAnalysisDepth = 1000;

const QString& UnknownOperatorText() {
  static const QString t = QStringLiteral("TExtendedFilter.AnalyzeFilter Unknown operator in AnalyzeFilter.");
  return t;
}

// The engine's data type of a field in a filter term.
uint8_t EngineType(TBTRVDataType t) {
  switch (t) {
    case btTinyInt:
    case btSmallInt:
    case btInteger: return 1;
    case btWord:
    case btCardinal:
    case btInt64: return 14;
    case btSingle:
    case btDouble: return 2;
    case btReal48: return 255;
    case btString: return 0;
    case btLString: return 10;
    case btZString: return 11;
    case btDate: return 3;
    case btTime: return 4;
    case btTimeStamp: return 20;
    case btAutoInc:
    case btAutoIncSmall: return 15;
    case btCurrency: return 19;
    case btBit: return 16;
    case btBLOB:
    case btMemo: return 21;
    case btByte: return 0;
    case btBCD: return 5;
    case btLVAR: return 13;
    case btNOTE: return 12;
    case btSmallBool:
    case btLongBool: return 7;
  }
  return 0;
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t(v >> 8);
}

// Writes the low n bytes, lowest first, and leaves bytes past the eighth as they are. A negative
// value keeps its two's complement form: -2 in two bytes is FE FF.
void PutInt(uint8_t* p, int64_t v, int n) {
  for (int i = 0; i < n && i < 8; ++i) p[i] = uint8_t((uint64_t(v) >> (8 * i)) & 0xFF);
}

const char* OperatorText(uint8_t code) {
  switch (code) {
    case fcEqual: return " = ";
    case fcGreater: return " > ";
    case fcLess: return " < ";
    case fcNotEqual: return " <> ";
    case fcGreaterEqual: return " >= ";
    case fcLessEqual: return " <= ";
    default: return nullptr;
  }
}

// A quote inside is doubled so that the parser does not end the string there: O'Neil becomes
// 'O''Neil'.
QString Quoted(const QString& s, QChar quote) {
  QString r = s;
  r.replace(quote, QString(2, quote));
  return quote + r + quote;
}

bool IsOrdering(uint8_t code) { return code != fcEqual && code != fcNotEqual; }

// The text of a term's constant (strings as written, numbers and dates as the parser
// reads them back).
QString TermText(const TBTRVExpression& e) {
  switch (e.ConstKind) {
    case fkNumber: return FilterFloatToText(e.Value.toDouble(), FilterDecimalSeparator());
    case fkDateTime: return FilterDateTimeToText(e.Value.toDouble());
    default: return e.Value.toString();
  }
}

double TermNumber(const TBTRVExpression& e) {
  if (e.ConstKind == fkString) return FilterTextToFloat(e.Value.toString(), FilterDecimalSeparator());
  return e.Value.toDouble();
}

double TermDateTime(const TBTRVExpression& e) {
  switch (e.ConstKind) {
    case fkDateTime: return e.Value.toDouble();
    case fkString: return FilterTextToDateTime(e.Value.toString());
    // A plain number is no date; the exception ends Compile, while RangeCheck catches it and lets
    // the term bound nothing.
    default:
      throw Exception(QStringLiteral("Could not convert variant of type (Double) into type (Date)"));
  }
}

// A string constant up to its first wildcard.
QString WildcardPrefix(const QString& s) {
  int cut = s.size();
  const int q = s.indexOf(QLatin1Char('?')), a = s.indexOf(QLatin1Char('*'));
  if (q >= 0) cut = std::min(cut, q);
  if (a >= 0) cut = std::min(cut, a);
  return s.left(cut);
}

// What Analyse reports about one subexpression. Start is the index of its first item; as the items
// are in postfix order, the left operand of an operator ends just before the Start of the right
// one. NotExpressible means that no text can be written for it, and Terms counts the comparisons
// that are or would be written.
struct TAnalysis {
  bool NotExpressible = false;
  bool Mixed = false;  // holds a conjunction analysed inside a disjunction
  int Terms = 0;
  bool Emitted = false;
  int Start = 0;
  enum { akComparison, akOr, akAnd, akNot } Kind = akComparison;
};

}  // namespace

TExtendedFilter::TExtendedFilter(TBTRVTable* table) : FTable(table) {}

TExtendedFilter::~TExtendedFilter() = default;

// Nothing is parsed here, so a faulty text raises its error at the first use of the terms or the
// descriptor.
void TExtendedFilter::SetText(const QString& text) {
  FText = text;
  Clear();
}

void TExtendedFilter::Clear() {
  FDescriptor.clear();
  FTerms.clear();
}

void TExtendedFilter::SetMaxRecords(int count) {
  FMaxRecords = std::clamp(count, 1, 0xFFFF);
  // The record limit is the first word of the 8-byte trailer, so it can be patched without
  // building the terms again. The clamp keeps it within 1 to 65535, which the word can hold.
  if (FDescriptor.size() >= 8) Put16(FDescriptor.data() + FDescriptor.size() - 8, uint16_t(FMaxRecords));
}

void TExtendedFilter::Error(const QString& message) const {
  throw Exception((FTable ? FTable->Name() : QString()) + QStringLiteral(": ") + message);
}

// Reads field, operator and constant, joined by AND or OR, with no brackets. Link belongs to the
// term before the joining word: A = 1 OR B > 2 gives A with elOr and B with elNone. A blank text
// gives no terms; anything else gives at least one or throws, which CompileIfNeeded relies on.
std::vector<TBTRVExpression> TExtendedFilter::ParseTerms(const QString& text) const {
  std::vector<TBTRVExpression> terms;
  if (text.trimmed().isEmpty()) return terms;
  TdsFilterParser p(text);
  p.NextToken();
  for (;;) {
    if (p.Token() != tkIdentifier) Error(QStringLiteral("Unexpected token '") + p.TokenText() + QStringLiteral("'"));
    if (!FTable || !FTable->FindField(p.TokenText()))
      Error(QStringLiteral("Field '") + p.TokenText() + QStringLiteral("' not found."));
    TBTRVExpression e;
    e.FieldName = p.TokenText();
    // Only the six comparisons are known to the engine.
    if (p.NextToken() != tkOperator || p.OperatorCode() < fcEqual || p.OperatorCode() > fcLessEqual)
      Error(QStringLiteral("Compare operator expected but '") + p.TokenText() + QStringLiteral("' found."));
    e.Code = p.OperatorCode();
    switch (p.NextToken()) {
      case tkString:
        e.ConstKind = fkString;
        e.Value = p.TokenValue();
        break;
      case tkNumber:
        e.ConstKind = fkNumber;
        e.Value = FilterTextToFloat(p.TokenText(), p.DecimalSeparator());
        break;
      case tkDate:
        e.ConstKind = fkDateTime;
        e.Value = FilterTextToDateTime(p.TokenValue());
        break;
      default:
        Error(QStringLiteral("String, number, date, time or bool expected but '") + p.TokenText() +
              QStringLiteral("' found."));
    }
    terms.push_back(std::move(e));
    p.NextToken();
    if (p.Token() == tkEnd) break;
    if (p.Token() != tkKeyword) Error(QStringLiteral("Unexpected token '") + p.TokenText() + QStringLiteral("'"));
    terms.back().Link = p.TokenValue() == QLatin1String("OR") ? elOr : elAnd;
    p.NextToken();
  }
  terms.back().Link = elNone;
  return terms;
}

void TExtendedFilter::Compile() {
  Clear();
  if (FText.trimmed().isEmpty()) return;
  FTerms = ParseTerms(FText);
  // A half-built state must not remain: with the terms cleared, CompileIfNeeded tries again and
  // the caller gets the error again instead of terms without a descriptor.
  try {
    BuildDescriptor();
  } catch (...) {
    Clear();
    throw;
  }
}

void TExtendedFilter::CompileIfNeeded() {
  if (FTerms.empty() && !FText.trimmed().isEmpty()) Compile();
}

// Returns null when there is no filter. The pointer leads into FDescriptor and holds until the
// text is set or compiled again.
const uint8_t* TExtendedFilter::Descriptor() {
  CompileIfNeeded();
  if (FDescriptor.empty()) return nullptr;
  SetMaxRecords(FMaxRecords);
  return FDescriptor.data();
}

uint16_t TExtendedFilter::DescriptorLength() {
  CompileIfNeeded();
  return uint16_t(FDescriptor.size());
}

bool TExtendedFilter::HasOr() {
  CompileIfNeeded();
  for (const auto& t : FTerms)
    if (t.Link == elOr) return true;
  return false;
}

bool TExtendedFilter::IsAlternateSegment(const QString& fieldName) const {
  TBTRVIndexes& indexes = FTable->IndexDefs();
  for (int i = 0; i < indexes.Count(); ++i) {
    const TBTRVSegments& segs = indexes[i].Segments();
    for (int s = 0; s < segs.Count(); ++s)
      if (segs[s].Field() == fieldName && segs[s].Flags().Contains(BAlternate)) return true;
  }
  return false;
}

// The layout is 8 bytes of header, then for a term 7 bytes and its constant, then an 8-byte
// trailer. A single comparison on a 4-byte integer thus takes 8 + 11 + 8 = 27 bytes. The constant
// is written in the stored form of the field, because the engine compares it with the bytes of the
// record.
void TExtendedFilter::BuildDescriptor() {
  FDescriptor.clear();
  std::vector<std::vector<uint8_t>> built;
  for (const TBTRVExpression& e : FTerms) {
    const TBTRVField* bf = FTable->BTRVFields().FindField(e.FieldName);
    if (!bf) continue;  // calculated and lookup fields are not in the record
    const TBTRVDataType dt = bf->DataType();
    uint8_t type = EngineType(dt);
    int length = bf->Size();
    int offset = bf->Offset();
    uint8_t code = e.Code;
    // Flags share the byte with the comparison: 0x80 ignores case, 0x20 marks a field with an
    // alternate sequence. The comparison itself stays in the low five bits, as the mask 0x1F
    // further down expects.
    if (IsTextType(dt) && FCaseInsensitive) code |= 0x80;
    if (IsAlternateSegment(bf->FieldName())) code |= 0x20;
    std::vector<uint8_t> value(std::max(length, 0), 0);

    if (IsIntegerType(dt)) PutInt(value.data(), RoundToInt64(TermNumber(e)), length);
    else switch (dt) {
      case btSingle: {
        const float f = float(TermNumber(e));
        std::memcpy(value.data(), &f, std::min<size_t>(4, value.size()));
        break;
      }
      case btDouble: {
        const double d = TermNumber(e);
        std::memcpy(value.data(), &d, std::min<size_t>(8, value.size()));
        break;
      }
      case btDate:
        if (value.size() >= 4) EncodeBTRVDate(int32_t(std::floor(TermDateTime(e) / MsPerDay)), value.data());
        break;
      case btTime:
        if (value.size() >= 4) {
          // floor rather than a cast keeps the rest of the day non-negative for moments before day
          // 0. 90000000 ms is day 1 plus 3600000 ms, so one o'clock is stored.
          const double ms = TermDateTime(e);
          EncodeBTRVTime(int32_t(ms - std::floor(ms / MsPerDay) * MsPerDay), value.data());
        }
        break;
      // Counted from TimeStampBaseMs in units of 1/10000 millisecond, so one second after it is
      // 10000000.
      case btTimeStamp:
        // The stored form of the table's own date-time values, so that a term meets
        // the records written through the table.
        PutInt(value.data(), RoundToInt64(TermDateTime(e) - TimeStampBaseMs) * 10000, length);
        break;
      case btCurrency: PutInt(value.data(), RoundToInt64(TermNumber(e) * 10000.0), length); break;
      case btBCD: EncodeBCD(RoundToInt64(TermNumber(e) * 10000.0), value.data(), length, bf->Decimals()); break;
      case btSmallBool:
      case btLongBool: {
        bool b;
        if (e.ConstKind == fkString) {
          // The word FALSE is tested by name before TermNumber is tried; other text counts as a
          // number, so '0' is false and '1' is true.
          const QString t = e.Value.toString().trimmed();
          b = t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
              (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0 && TermNumber(e) != 0);
        } else {
          b = e.Value.toDouble() != 0;
        }
        PutInt(value.data(), b ? 1 : 0, length);
        break;
      }
      case btString:
      case btLString:
      case btZString: {
        QByteArray v = FTable->EncodeText(TermText(e));
        if (OnConvertString) v = OnConvertString(v);
        int n = length;
        if (dt == btLString) {
          // Without a wildcard the length byte takes part: AB in a field of size 11 is 02 41 42 in
          // hex, then zeroes. With one, the length of a matching record is unknown, so the
          // comparison starts behind the length byte as a plain string.
          const bool wild = v.contains('*') || v.contains('?');
          if (!wild || FNoPartialCompare) {
            const int len = std::min<int>(v.size(), n - 1);
            value.assign(n, 0);
            value[0] = uint8_t(len);
            std::memcpy(value.data() + 1, v.constData(), len);
            break;
          }
          offset += 1;
          type = 0;
          n -= 1;
        }
        if (v.size() > n) v.truncate(n);
        bool prefix = false;
        if (!FNoPartialCompare) {
          while (v.startsWith('?')) {
            ++offset;
            v.remove(0, 1);
            --n;
            type = 0;
          }
          int cut = -1;
          // The nearer of the two wildcards ends the comparison; what follows it in the pattern
          // takes no part.
          const int a = v.indexOf('*'), q = v.indexOf('?');
          if (a >= 0) cut = a;
          if (q >= 0 && (cut < 0 || q < cut)) cut = q;
          if (cut >= 0) {
            n = std::min(n, cut);
            prefix = true;
          }
        }
        if (n <= 0 || v.isEmpty()) {
          // Nothing left to compare: a term that every record passes.
          type = 0;
          length = 1;
          offset = bf->Offset();
          code = fcGreaterEqual;
          value.assign(1, 0);
          break;
        }
        // Fewer bytes than the field holds are compared as a plain string, because the part cut
        // out has no terminator or length byte of its own.
        if (n != length) type = 0;
        length = n;
        // A btString is padded with blanks in the record, so the constant is too; the other text
        // types are filled with zeroes.
        value.assign(n, dt == btString ? ' ' : 0);
        std::memcpy(value.data(), v.constData(), std::min<int>(v.size(), n));
        // A comparison on the first characters only: the records that share them lie
        // on both sides of the pattern, so the bound must include them.
        if (prefix && (code & 0x1F) == fcLess) code = uint8_t((code & ~0x1F) | fcLessEqual);
        if (prefix && (code & 0x1F) == fcGreater) code = uint8_t((code & ~0x1F) | fcGreaterEqual);
        break;
      }
      default: throw Exception(QStringLiteral("Cannot filter by Real48, Bit, BLOB or Memo"));
    }

    // Type in byte 0, length in 1 and 2, offset in 3 and 4, comparison in 5, link to the next term
    // in 6, then the constant.
    std::vector<uint8_t> term(7 + value.size());
    term[0] = type;
    Put16(term.data() + 1, uint16_t(length));
    Put16(term.data() + 3, uint16_t(offset));
    term[5] = code;
    term[6] = e.Link;
    std::memcpy(term.data() + 7, value.data(), value.size());
    built.push_back(std::move(term));
  }
  // A skipped field may have been the last term, so the last one written must end the chain
  // itself.
  if (!built.empty()) built.back()[6] = elNone;

  size_t total = 8 + 8;
  for (const auto& t : built) total += t.size();
  if (total > size_t(TBTRVTable::ExtendedBufferSize) || built.size() > 0xFFFF)
    Error(QStringLiteral("Extended filter too long."));
  FDescriptor.assign(total, 0);
  uint8_t* p = FDescriptor.data();
  Put16(p, uint16_t(total));
  p[2] = 'E';
  p[3] = 'G';
  Put16(p + 4, 0);
  Put16(p + 6, uint16_t(built.size()));
  size_t pos = 8;
  for (const auto& t : built) {
    std::memcpy(p + pos, t.data(), t.size());
    pos += t.size();
  }
  // The trailer gives the record limit and asks for one part of a matching record, RecordSize
  // bytes from offset 0, which is the whole record.
  Put16(p + pos, uint16_t(FMaxRecords));
  Put16(p + pos + 2, 1);
  Put16(p + pos + 4, FTable->RecordSize());
  Put16(p + pos + 6, 0);
}

// ---- deriving the text from the client filter ----

namespace {

// Holds references into the client filter, which must stay compiled and alive while the analysis
// runs. Words collects the text in the order of writing, and EmittedTerms counts the comparisons
// in it for the check in AnalyzeFilter.
class TAnalyzer {
 public:
  TAnalyzer(TBTRVTable* table, const TdsDBFilter& client) : FTable(table), FClient(client), FItems(client.Items()) {}

  TAnalysis Analyse(int i, bool insideOr, bool mask, bool doEmit, int depth);
  QStringList Words;
  int EmittedTerms = 0;

 private:
  bool ComparisonText(const TFilterItem& item, QString& text) const;
  bool StringConstant(const TFilterItem& item, const TBTRVField& bf, QString& text) const;
  bool NumberConstant(const TFilterItem& item, const TBTRVField& bf, QString& text) const;

  TBTRVTable* FTable;
  const TdsDBFilter& FClient;
  const std::vector<TFilterItem>& FItems;
};

// Works in two passes: with doEmit false it only measures an operand, with doEmit true it also
// writes. AND and OR measure both operands first, since the order of writing and the side to leave
// out depend on both. For the items A, B, AND the call for index 2 finds B at 1 and A at 0.
// insideOr says that a disjunction lies above; mask says that only one side of a conjunction may
// be written.
TAnalysis TAnalyzer::Analyse(int i, bool insideOr, bool mask, bool doEmit, int depth) {
  if (i < 0 || i >= int(FItems.size()) || depth > kMaxAnalysisDepth) throw Exception(UnknownOperatorText());
  const TFilterItem& item = FItems[i];
  TAnalysis r;
  r.Start = i;
  if (item.Kind == TFilterItem::ikComparison) {
    if (item.Code < fcEqual || item.Code > fcNot) throw Exception(UnknownOperatorText());
    r.Terms = 1;
    QString text;
    r.NotExpressible = !ComparisonText(item, text);
    if (doEmit && !r.NotExpressible) {
      Words << text;
      ++EmittedTerms;
      r.Emitted = true;
    }
    return r;
  }
  switch (item.Code) {
    case fcNot: {
      // The operand is measured just for its Start, without which the operator above could not
      // find its own left operand.
      const TAnalysis a = Analyse(i - 1, insideOr, mask, false, depth + 1);
      r.Start = a.Start;
      r.Kind = TAnalysis::akNot;
      r.NotExpressible = true;
      return r;
    }
    case fcOr: {
      const TAnalysis right = Analyse(i - 1, true, mask, false, depth + 1);
      const TAnalysis left = Analyse(right.Start - 1, true, mask, false, depth + 1);
      r.Start = left.Start;
      r.Kind = TAnalysis::akOr;
      r.Mixed = left.Mixed || right.Mixed;
      // A side cannot be left out of an OR: the records which only that side accepts would be
      // lost.
      if (left.NotExpressible || right.NotExpressible) {
        r.NotExpressible = true;
        return r;
      }
      r.Terms = left.Terms + right.Terms;
      if (doEmit) {
        // The first part of "X OR Y" must be a plain disjunction under the engine's
        // left-to-right reading: a mixed first part is written under the mask.
        const bool leftFirst = left.Kind == TAnalysis::akOr;
        // A disjunction on the left goes first. (A OR B) OR C is written as B OR A OR C, because
        // the inner OR joins two plain comparisons and so begins with its right one.
        const TAnalysis& first = leftFirst ? left : right;
        const int firstIndex = leftFirst ? right.Start - 1 : i - 1;
        const int secondIndex = leftFirst ? i - 1 : right.Start - 1;
        const TAnalysis f = Analyse(firstIndex, true, mask || first.Mixed, true, depth + 1);
        if (f.Emitted) Words << QStringLiteral("OR");
        const TAnalysis s = Analyse(secondIndex, true, mask, true, depth + 1);
        r.Emitted = f.Emitted || s.Emitted;
        r.Terms = f.Terms + s.Terms;
      }
      return r;
    }
    case fcAnd: {
      const TAnalysis right = Analyse(i - 1, insideOr, mask, false, depth + 1);
      const TAnalysis left = Analyse(right.Start - 1, insideOr, mask, false, depth + 1);
      r.Start = left.Start;
      r.Kind = TAnalysis::akAnd;
      // A conjunction can do without one side, since the remaining one lets through at least the
      // same records. It fails only when neither can be written.
      if (left.NotExpressible && right.NotExpressible) {
        r.NotExpressible = true;
        return r;
      }
      int drop = -1;  // 0 left, 1 right
      if (left.NotExpressible)
        drop = 0;
      else if (right.NotExpressible)
        drop = 1;
      else if (mask) {
        // Under the mask a side that alone is mixed goes; otherwise the one with more terms goes,
        // and the right one on a tie.
        if (left.Mixed != right.Mixed)
          drop = left.Mixed ? 0 : 1;
        else
          drop = left.Terms > right.Terms ? 0 : 1;
      }
      if (drop >= 0) {
        const TAnalysis& keep = drop == 0 ? right : left;
        const int keepIndex = drop == 0 ? i - 1 : right.Start - 1;
        r.Mixed = keep.Mixed;
        r.Terms = keep.Terms;
        if (doEmit) {
          const TAnalysis k = Analyse(keepIndex, insideOr, mask, true, depth + 1);
          r.Emitted = k.Emitted;
          r.Terms = k.Terms;
        }
        return r;
      }
      r.Terms = left.Terms + right.Terms;
      r.Mixed = insideOr || left.Mixed || right.Mixed;
      if (doEmit) {
        // The right side is written first unless it alone is mixed. C AND (A OR B) becomes B OR A
        // AND C, which read from left to right still applies C to both alternatives.
        const bool rightFirst = !(right.Mixed && !left.Mixed);
        const TAnalysis& first = rightFirst ? right : left;
        const int firstIndex = rightFirst ? i - 1 : right.Start - 1;
        const int secondIndex = rightFirst ? right.Start - 1 : i - 1;
        const TAnalysis f = Analyse(firstIndex, insideOr, mask || first.Mixed, true, depth + 1);
        if (f.Emitted) Words << QStringLiteral("AND");
        const TAnalysis s = Analyse(secondIndex, insideOr, mask, true, depth + 1);
        r.Emitted = f.Emitted || s.Emitted;
        r.Terms = f.Terms + s.Terms;
      }
      return r;
    }
    default: throw Exception(UnknownOperatorText());
  }
}

bool TAnalyzer::ComparisonText(const TFilterItem& item, QString& text) const {
  const TField* f = item.Field;
  // A comparison of two fields has no constant to put in a term, and calculated values or fields
  // of another dataset are not in this record.
  if (!f || f->Calculated() || f->DataSet() != FTable || item.ConstKind == fkField) return false;
  const char* op = OperatorText(item.Code);
  if (!op) return false;
  const int index = f->FieldNo() - 1;
  if (index < 0 || index >= FTable->BTRVFields().Count()) return false;
  const TBTRVField& bf = FTable->BTRVFields()[index];
  // The null indicator is not part of the compared bytes.
  if (bf.TrueNull()) return false;
  // The name must read back as this field's identifier.
  static const QRegularExpression ident(QStringLiteral(R"(^[$._A-Za-z][$+\-.0-9A-Z_a-z]*$)"));
  // A field called AND or TRUE would be read back as a keyword, and the lookup by name must lead
  // to this very field again.
  const QString name = f->FieldName();
  const QString upper = name.toUpper();
  if (!ident.match(name).hasMatch() || upper == QLatin1String("AND") || upper == QLatin1String("OR") ||
      upper == QLatin1String("NOT") || upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE") ||
      FTable->FindField(name) != f)
    return false;
  QString constant;
  const bool usable = IsTextType(bf.DataType()) ? StringConstant(item, bf, constant)
                                                  : NumberConstant(item, bf, constant);
  if (!usable) return false;
  text = name + QLatin1String(op) + constant;
  return true;
}

// A text comparison the engine decides the same way or more loosely.
bool TAnalyzer::StringConstant(const TFilterItem& item, const TBTRVField& bf, QString& text) const {
  const bool ci = FClient.CaseInsensitive(), noPartial = FClient.NoPartialCompare();
  QString s;
  try {
    s = FilterConstantText(item);
  } catch (...) {
    return false;
  }
  if (s.isEmpty()) return false;
  // The engine orders by the bytes of the file, the client filter by the German
  // character order: only (in)equality and patterns mean the same on both sides.
  if (IsOrdering(item.Code)) return false;
  const bool wild = s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
  // With NAME <> 'A*B' the engine would compare just the A and refuse AX, which the client filter
  // accepts.
  if (item.Code == fcNotEqual && wild) return false;
  if (!noPartial && item.Code == fcEqual) {
    int k = 0;
    while (k < s.size() && s[k] == u'?') ++k;
    if (k >= s.size() || s[k] == u'*' || s[k] == u'?') return false;
  }
  for (QChar c : s) {
    if (c.unicode() < 32) return false;
    // The engine folds the case of ASCII letters (and the umlauts of the OEM set) only.
    if (ci && c.unicode() > 127) return false;
  }
  if (bf.DataType() == btString && s.endsWith(QLatin1Char(' '))) return false;  // stored blanks are padding
  // A character the file's set cannot hold comes back changed from this round trip, and the engine
  // would compare another text than the client filter.
  const QByteArray bytes = FTable->ConvertText(true, FTable->EncodeText(s));
  if (FTable->DecodeText(FTable->ConvertText(false, bytes)) != s) return false;
  // The length byte takes one byte of a btLString. A longer constant after <> would be cut by
  // BuildDescriptor, and a record equal to the cut text would be refused although the client
  // accepts it.
  const int capacity = bf.DataType() == btLString ? bf.Size() - 1 : bf.Size();
  if (item.Code == fcNotEqual && bytes.size() > capacity) return false;
  text = Quoted(s, QLatin1Char('\''));
  return true;
}

// A comparison on a numeric, date or time field: the constant must have the same value
// in the stored form, the engine's order must be the client filter's, and a null value
// (which the client filter reads as 0) must pass the engine wherever it passes the
// client filter.
bool TAnalyzer::NumberConstant(const TFilterItem& item, const TBTRVField& bf, QString& text) const {
  const TBTRVDataType dt = bf.DataType();
  const bool dateType = dt == btDate || dt == btTime || dt == btTimeStamp;
  double c;
  try {
    c = dateType ? FilterConstantDateTime(item) : FilterConstantNumber(item);
  } catch (...) {
    return false;
  }
  if (!std::isfinite(c)) return false;
  if (item.ConstKind == fkBoolean) return false;
  bool ordered = true;
  std::optional<double> nullValue;  // the stored null marker, in the client filter's terms
  // A fraction is refused, because BuildDescriptor rounds it and the engine would then compare
  // another number.
  auto integral = [&](double lo, double hi) { return c == std::trunc(c) && c >= lo && c <= hi; };
  switch (dt) {
    case btTinyInt:  // read unsigned, compared signed by the engine
      if (!integral(0, 255)) return false;
      ordered = false;
      break;
    case btSmallInt:
    case btAutoIncSmall:
      if (!integral(-32768, 32767)) return false;
      break;
    case btWord:
      if (!integral(0, 65535)) return false;
      break;
    case btByte:
      if (!integral(0, 255)) return false;
      break;
    case btInteger:
    case btAutoInc:
      if (!integral(-2147483648.0, 2147483647.0) || bf.Size() != 4) return false;
      nullValue = double(IntegerNullMarker);
      break;
    case btCardinal:  // read signed, compared unsigned by the engine
      if (!integral(-2147483648.0, 2147483647.0)) return false;
      ordered = false;
      nullValue = double(IntegerNullMarker);
      break;
    case btInt64:  // compared unsigned by the engine
      // Up to 2^53 a double holds whole numbers exactly; past it the constant could already differ
      // from the one written.
      if (!integral(-9007199254740992.0, 9007199254740992.0)) return false;
      ordered = false;
      break;
    case btSingle: {
      if (double(float(c)) != c) return false;
      float marker;
      const uint32_t bits = SingleNullBits;
      std::memcpy(&marker, &bits, 4);
      nullValue = double(marker);
      break;
    }
    case btDouble: nullValue = DoubleNullMarker; break;
    case btCurrency:
      // Scaled by 10000 the limit is 9.0e18, just inside the range of a signed 64-bit integer.
      if (std::fabs(c) > 9.0e14) return false;
      c = double(RoundToInt64(c * 10000.0)) / 10000.0;  // the client filter compares currencies
      nullValue = double(CurrencyNullMarker) / 10000.0;
      if (FilterTextToFloat(FilterFloatToText(c, FilterDecimalSeparator()), FilterDecimalSeparator()) != c)
        return false;
      break;
    case btBCD: {
      if (std::fabs(c) > 9.0e14 || bf.Size() == 0) return false;
      std::vector<uint8_t> b(bf.Size(), 0);
      EncodeBCD(RoundToInt64(c * 10000.0), b.data(), bf.Size(), bf.Decimals());
      if (double(DecodeBCD(b.data(), bf.Size(), bf.Decimals())) * 0.0001 != c) return false;
      break;
    }
    case btDate: {
      const double days = c / MsPerDay;
      if (days != std::trunc(days) || days < 1 || days > 3.0e6) return false;
      uint8_t b[4];
      int32_t back = 0;
      EncodeBTRVDate(int32_t(days), b);
      if (!DecodeBTRVDate(b, back) || back != int32_t(days)) return false;
      break;  // all zeroes sort first and fail "<" and "<=" on both sides
    }
    case btTime: {
      // Times are kept in hundredths of a second, so 12:00:00.005 has no stored form.
      if (c < 0 || c >= MsPerDay || std::fmod(c, 10) != 0) return false;
      uint8_t b[4];
      int32_t back = 0;
      EncodeBTRVTime(int32_t(c), b);
      // Where the bytes do not decode to a time, only midnight is let through, the value the
      // client filter reads for a null.
      if (DecodeBTRVTime(b, back) ? back != int32_t(c) : c != 0) return false;
      nullValue = 86399990.0;  // 23:59:59.99
      break;
    }
    case btTimeStamp: {
      const int64_t stored = RoundToInt64(c - TimeStampBaseMs) * 10000;
      if (stored <= 0 || double(stored) * 0.0001 + TimeStampBaseMs != c) return false;
      nullValue = TimeStampBaseMs;  // all zeroes
      break;
    }
    default: return false;  // Booleans, bits, 6-byte reals and blobs
  }
  if (!ordered && IsOrdering(item.Code)) return false;
  if (nullValue) {
    auto cmp = [](double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); };
    // With F < 5 on a btInteger the client reads a null as 0 and accepts it, so IntegerNullMarker
    // must lie below 5 as well or the comparison is refused. When the client refuses the null
    // there is nothing to protect.
    const bool clientPasses =
        dateType && (item.Code == fcLess || item.Code == fcLessEqual) ? false : FilterHolds(item.Code, cmp(0, c));
    if (clientPasses && !FilterHolds(item.Code, cmp(*nullValue, c))) return false;
  }
  if (dateType) {
    const QString t = FilterDateTimeToText(c);
    // Writing and reading the text may round, so the value must come back exactly before the text
    // is used.
    if (t.isEmpty() || FilterTextToDateTime(t) != c) return false;
    text = Quoted(t, QLatin1Char('"'));
  } else {
    const QString t = FilterFloatToText(c, FilterDecimalSeparator());
    if (t.isEmpty() || FilterTextToFloat(t, FilterDecimalSeparator()) != c) return false;
    text = t;
  }
  return true;
}

}  // namespace

// A client filter that does not compile leaves the present text as it was; an empty one, or one
// the engine cannot take over, clears it.
void TExtendedFilter::AnalyzeFilter(TdsDBFilter& clientFilter) {
  try {
    clientFilter.Compile();
  } catch (...) {
    return;  // the client filter reports its own error when it is evaluated
  }
  if (clientFilter.Items().empty()) {
    SetText(QString());
    return;
  }
  QString text;
  try {
    TAnalyzer analyzer(FTable, clientFilter);
    const TAnalysis root = analyzer.Analyse(int(clientFilter.Items().size()) - 1, false, false, true, 0);
    if (!root.NotExpressible) {
      text = analyzer.Words.join(QLatin1Char(' '));
      // The text must read back as exactly the terms written, whatever the constants hold.
      if (int(ParseTerms(text).size()) != analyzer.EmittedTerms) text.clear();
    }
  } catch (...) {
    text.clear();
  }
  SetText(text);
}

// ---- ranges ----

QString TExtendedFilter::RangeStart(const QString& keyFields) {
  // HasOr must come first: it compiles the terms that the second test looks at.
  if (HasOr() || FTerms.empty()) return {};
  // The segments of the current index.
  const TBTRVIndex* index = nullptr;
  TBTRVIndexes& defs = FTable->IndexDefs();
  for (int i = 0; i < defs.Count(); ++i)
    if (defs[i].Name().compare(FTable->IndexName(), Qt::CaseInsensitive) == 0) index = &defs[i];
  auto segmentFlags = [&](const QString& field) {
    if (index)
      for (int s = 0; s < index->Segments().Count(); ++s)
        if (index->Segments()[s].Field().compare(field, Qt::CaseInsensitive) == 0)
          return index->Segments()[s].Flags();
    return TBTIIndexFlags();
  };
  QString result;
  bool stopped = false;
  const QStringList keys = keyFields.split(QLatin1Char(';'));
  // Builds one value per key field, closed by ';'. For CITY;NAME with the one term CITY = 'Ulm*'
  // the result is Ulm;; because the first field without a bound ends the search and leaves the
  // later ones empty.
  for (const QString& rawKey : keys) {
    const QString key = rawKey.trimmed();
    if (stopped) {
      result += QLatin1Char(';');
      continue;
    }
    const TBTIIndexFlags flags = segmentFlags(key);
    const bool desc = flags.Contains(Descending);
    // A start value is only sound where the key orders as the terms compare: a
    // descending segment walks from the upper bounds (the libraries' revision uses
    // them; otherwise the walk starts at the beginning), and a text start must be
    // ordered with the terms' case rule and without an alternate sequence.
    const bool usable = BtrvLibrariesRevision() || !desc;
    const TField* keyField = FTable->FindField(key);
    const bool isText = keyField && keyField->DataType() == ftString;
    const bool textUsable = !flags.Contains(BAlternate) &&
                            (!FCaseInsensitive || flags.Contains(btrv::CaseInsensitive));
    std::optional<TBTRVExpression> best;
    QString bestText;
    for (const TBTRVExpression& e : FTerms) {
      if (e.FieldName.compare(key, Qt::CaseInsensitive) != 0) continue;
      // Only a term that bounds the side the walk starts from helps: an ascending segment needs a
      // lower bound, a descending one an upper bound.
      const bool supplies = desc ? (e.Code == fcEqual || e.Code == fcLess || e.Code == fcLessEqual)
                                 : (e.Code == fcEqual || e.Code == fcGreater || e.Code == fcGreaterEqual);
      if (!supplies || !usable || (isText && !textUsable)) continue;
      QString t = e.ConstKind == fkString ? WildcardPrefix(e.Value.toString()) : TermText(e);
      if (t.isEmpty()) continue;
      bool smaller;
      // The terms are joined by AND, so a single bound is valid on its own; the smallest is taken,
      // for example 3 from A >= 5 AND A > 3.
      if (!best) {
        smaller = true;
      } else if (e.ConstKind != fkString && best->ConstKind != fkString) {
        smaller = e.Value.toDouble() < best->Value.toDouble();
      } else {
        smaller = QString::compare(t, bestText) < 0;
      }
      if (smaller) {
        best = e;
        bestText = t;
      }
    }
    if (best) {
      result += bestText + QLatin1Char(';');
    } else {
      result += QLatin1Char(';');
      stopped = true;
    }
  }
  if (result.startsWith(QLatin1Char(';'))) return {};
  return result;
}

// Tells whether the current record lies outside a bound on the first key field, before it when
// below is true and behind it otherwise. One broken term is enough, as the terms are joined by
// AND.
bool TExtendedFilter::RangeCheck(const QString& keyFields, bool below) {
  if (HasOr() || FTerms.empty()) return false;
  const QString key = keyFields.section(QLatin1Char(';'), 0, 0).trimmed();
  if (key.isEmpty()) return false;
  const TField* f = FTable->FindField(key);
  if (!f) return false;
  for (const TBTRVExpression& e : FTerms) {
    if (e.FieldName.compare(key, Qt::CaseInsensitive) != 0) continue;
    const bool relevant = below ? (e.Code == fcEqual || e.Code == fcGreater || e.Code == fcGreaterEqual)
                                : (e.Code == fcEqual || e.Code == fcLess || e.Code == fcLessEqual);
    if (!relevant) continue;
    int c = 0;
    try {
      switch (f->DataType()) {
        case ftString: {
          // Only the characters before a wildcard bound the range; compared in the
          // file's bytes, the order of the key.
          QString prefix = WildcardPrefix(TermText(e));
          if (prefix.isEmpty()) continue;
          // Cut to the length of the prefix, Maier equals Ma and lies inside; Mb is above, and the
          // shorter M is below through the length test.
          QString value = f->AsString().left(prefix.size());
          if (FCaseInsensitive) {
            prefix = prefix.toUpper();
            value = value.toUpper();
          }
          const QByteArray a = FTable->ConvertText(true, FTable->EncodeText(value));
          const QByteArray b = FTable->ConvertText(true, FTable->EncodeText(prefix));
          c = std::memcmp(a.constData(), b.constData(), std::min(a.size(), b.size()));
          if (c == 0) c = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
          break;
        }
        case ftDate:
        case ftTime:
        case ftDateTime: {
          const double v = FilterFieldDateTime(f), k = TermDateTime(e);
          c = v < k ? -1 : (v > k ? 1 : 0);
          break;
        }
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftFloat:
        case ftCurrency: {
          const double v = f->AsFloat(), k = TermNumber(e);
          c = v < k ? -1 : (v > k ? 1 : 0);
          break;
        }
        default: continue;
      }
    } catch (const Exception&) {
      continue;  // a constant that does not convert bounds nothing
    }
    // A value equal to the bound is not outside, even under a strict >, so such a record is left
    // to the filter itself.
    if (below ? c < 0 : c > 0) return true;
  }
  return false;
}

bool TExtendedFilter::BelowRange(const QString& keyFields) { return RangeCheck(keyFields, true); }

bool TExtendedFilter::AboveRange(const QString& keyFields) { return RangeCheck(keyFields, false); }

}  // namespace btrv
