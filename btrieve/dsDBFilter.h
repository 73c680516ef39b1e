#pragma once
// The client filter of a dataset (its Filter text): a tokenizer for filter texts, a
// compiler to a postfix list and the evaluation of that list against the record the
// dataset is filtering. The extended filter of a table uses the same tokenizer and
// comparison codes.
//
// A filter text only ever yields comparisons of fields with constants (or, in the
// libraries' revision, with other fields): the constants are kept as values and never
// change the structure of the expression.

#include "DataSet.h"

#include <QChar>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace btrv {

// Token kinds of the tokenizer.
enum : uint8_t {
  tkOther = 0, tkEnd = 1, tkKeyword = 2, tkOperator = 3, tkOpenParen = 4, tkCloseParen = 5,
  tkIdentifier = 6, tkString = 7, tkNumber = 8, tkDate = 9, tkBoolean = 10
};

// Comparison codes (the engine's) and logical operator codes.
enum : uint8_t {
  fcUndefined = 0, fcEqual = 1, fcGreater = 2, fcLess = 3, fcNotEqual = 4, fcGreaterEqual = 5,
  fcLessEqual = 6, fcAnd = 7, fcOr = 8, fcNot = 9,
  fcBitsSet = 10  // "&&", libraries' revision
};

// The decimal separator of number constants: the program's (German) one.
QChar FilterDecimalSeparator();

// Conversions of constant texts as the filters read them; they raise the conversion
// errors for texts that do not convert.
double FilterTextToFloat(const QString& text, QChar decimalSeparator);
// A date with optional time, or a time alone; milliseconds counted from day 1 (a time
// alone: milliseconds of the day).
double FilterTextToDateTime(const QString& text);
// The texts the filters read back exactly.
QString FilterFloatToText(double value, QChar decimalSeparator);
QString FilterDateTimeToText(double ms);

class TdsFilterParser {
 public:
  explicit TdsFilterParser(const QString& text, QChar decimalSeparator = FilterDecimalSeparator());

  // Reads the next token and returns its kind.
  uint8_t NextToken();
  uint8_t Token() const { return FToken; }
  // The token as written (for messages and names).
  QString TokenText() const { return FTokenText; }
  // Keywords upper-cased, string and date constants without their quotes, TRUE/FALSE.
  QString TokenValue() const { return FTokenValue; }
  // The operator code of a comparison operator token (fcUndefined for other runs).
  uint8_t OperatorCode() const { return FOperator; }
  QChar DecimalSeparator() const { return FDecimalSeparator; }

 private:
  QString FText;
  int FPos = 0;
  uint8_t FToken = tkEnd;
  QString FTokenText;
  QString FTokenValue;
  uint8_t FOperator = fcUndefined;
  QChar FDecimalSeparator;
};

// The kind of constant of a comparison.
enum TFilterConstKind : uint8_t { fkString, fkNumber, fkDateTime, fkBoolean, fkField };

// One compiled item, in postfix order.
struct TFilterItem {
  enum : uint8_t { ikComparison = 1, ikOperator = 2 };
  uint8_t Kind = ikComparison;
  uint8_t Code = fcUndefined;  // comparison code or logical operator code
  TField* Field = nullptr;
  TFilterConstKind ConstKind = fkString;
  // Text, floating-point number, date-time (milliseconds as fkDateTime) or Boolean.
  QVariant Value;
  TField* OtherField = nullptr;  // fkField: compared with this field of the same record
};

class TdsBooleanStack {
 public:
  void SetSize(int size);
  void Push(bool value);
  bool Pop();
  int Count() const { return FCount; }

 private:
  std::vector<uint8_t> FBuffer;
  int FCount = 0;
};

class TdsDBFilter {
 public:
  explicit TdsDBFilter(TDataSet* dataSet);
  virtual ~TdsDBFilter();

  QString Text() const { return FText; }
  virtual void SetText(const QString& text);
  void SetOptions(TFilterOptions options) { FOptions = options; }
  TFilterOptions Options() const { return FOptions; }
  bool CaseInsensitive() const { return FOptions.Contains(foCaseInsensitive); }
  bool NoPartialCompare() const { return FOptions.Contains(foNoPartialCompare); }
  TDataSet* DataSet() const { return FDataSet; }

  void Clear();
  bool IsCompiled() const { return !FItems.empty(); }
  void Compile();
  // Whether the record in the dataset's filter state passes.
  virtual bool Evaluate();

  const std::vector<TFilterItem>& Items() const { return FItems; }

 protected:
  TDataSet* FDataSet;
  QString FText;
  TFilterOptions FOptions;

 private:
  void Error(const QString& message) const;
  void ParseExpression(int depth);
  void ParseTerm(int depth);
  void ParseFactor(int depth);
  bool EvaluateComparison(const TFilterItem& item) const;

  std::vector<TFilterItem> FItems;
  TdsFilterParser* FParser = nullptr;
  TdsBooleanStack FStack;
};

// ---- comparison helpers shared with the extended filter ----

// Compares a field text with a constant text under the filter options (pattern rules).
bool FilterCompareText(const QString& field, const QString& constant, uint8_t code,
                       bool caseInsensitive, bool noPartialCompare);
// Whether text matches the pattern ("*" any sequence, "?" any one character).
bool FilterMatchPattern(const QString& text, const QString& pattern);
// The constant of a comparison as text / number as the comparisons read it.
QString FilterConstantText(const TFilterItem& item);
double FilterConstantNumber(const TFilterItem& item);
// The constant of a comparison on a date, time or date-time field, in milliseconds.
double FilterConstantDateTime(const TFilterItem& item);
// The value of a date, time or date-time field in milliseconds (0: no value).
double FilterFieldDateTime(const TField* field);
// A comparison result for a three-way result c (negative, zero, positive).
bool FilterHolds(uint8_t code, int c);

}  // namespace btrv
