#pragma once
// The extended filter of a table: a flat filter text (conditions joined by AND and OR)
// that the engine applies in its extended reads, compiled into the engine's data buffer
// (a filter descriptor followed by an extractor), and the key range it implies.
//
// When the table has a client filter and no extended filter text of its own, the text
// is derived from the client filter (AnalyzeFilter) so that the engine pre-selects a
// superset of the records the client filter then checks exactly. The engine reads the
// terms strictly from left to right ("A AND B OR C" is A AND (B OR C)); the derivation
// writes its terms in an order that keeps the superset under that reading.

#include "dsDBFilter.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

namespace btrv {

class TBTRVTable;
class TBTRVField;

// Links of a term to the next one.
enum : uint8_t { elNone = 0, elAnd = 1, elOr = 2 };

// One term of the extended filter.
struct TBTRVExpression {
  QString FieldName;
  uint8_t Code = fcEqual;               // comparison code 1-6
  TFilterConstKind ConstKind = fkString;  // fkString, fkNumber or fkDateTime (milliseconds)
  QVariant Value;
  uint8_t Link = elNone;
};

class TExtendedFilter {
 public:
  explicit TExtendedFilter(TBTRVTable* table);
  virtual ~TExtendedFilter();
  TExtendedFilter(const TExtendedFilter&) = delete;
  TExtendedFilter& operator=(const TExtendedFilter&) = delete;

  QString Text() const { return FText; }
  virtual void SetText(const QString& text);
  virtual void Clear();
  virtual bool IsEmpty() const { return FTerms.empty(); }
  void Compile();

  void SetCaseInsensitive(bool on) { FCaseInsensitive = on; }
  void SetNoPartialCompare(bool on) { FNoPartialCompare = on; }
  bool CaseInsensitive() const { return FCaseInsensitive; }
  bool NoPartialCompare() const { return FNoPartialCompare; }
  void SetMaxRecords(int count);
  int MaxRecords() const { return FMaxRecords; }

  // The engine's data buffer: filter descriptor and extractor (compiled when needed).
  virtual const uint8_t* Descriptor();
  virtual uint16_t DescriptorLength();
  bool HasOr();
  // Derives the text from the client filter (the table's Filter).
  virtual void AnalyzeFilter(TdsDBFilter& clientFilter);
  // Start values for the key fields (";"-separated), or empty.
  virtual QString RangeStart(const QString& keyFields);
  // Whether the current record lies below / above the range the filter sets on the
  // first key field.
  virtual bool BelowRange(const QString& keyFields);
  virtual bool AboveRange(const QString& keyFields);

  const std::vector<TBTRVExpression>& Terms() const { return FTerms; }

  // Converts a constant from the program's character set into the file's.
  std::function<QByteArray(const QByteArray&)> OnConvertString;

 protected:
  TBTRVTable* FTable;
  QString FText;
  bool FCaseInsensitive = false;
  bool FNoPartialCompare = false;
  int FMaxRecords = 1;

 private:
  void Error(const QString& message) const;
  std::vector<TBTRVExpression> ParseTerms(const QString& text) const;
  void BuildDescriptor();
  void CompileIfNeeded();
  bool IsAlternateSegment(const QString& fieldName) const;
  bool RangeCheck(const QString& keyFields, bool below);

  std::vector<TBTRVExpression> FTerms;
  std::vector<uint8_t> FDescriptor;
};

}  // namespace btrv
