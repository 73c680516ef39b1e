/*
 * Models the keys of a table as an owning tree: TBTRVIndexes holds indexes, an index holds
 * segments, and a segment names one field. Back pointers run upward, so that a segment can merge
 * in its index's flags and an index can check its name against its siblings. Indexes and segments
 * sit behind unique_ptr, which keeps their addresses, and so the back pointers and the references
 * returned by Add, valid while the collections grow.
 */
#pragma once
// Key definitions of a table: one index per engine key with its segments, and the
// table's alternate collating sequence files.

#include "BTRVTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace btrv {

enum TBTIIndexFlag {
  Duplicates, Modifiable, BBinary, BNull, Segmented, BAlternate, Descending, RepeatDuplicates,
  BExtended, BNullAnySegment, CaseInsensitive, ForNamedACS, AutoIncrement, None2, KeyOnly, PendingKey
};
using TBTIIndexFlags = TSet<TBTIIndexFlag>;

class TBTRVIndex;
class TBTRVIndexes;

class TACSItem {
 public:
  QString FileName;
};

class TACS {
 public:
  int Count() const { return int(FItems.size()); }
  TACSItem& Items(int i) { return FItems.at(i); }
  // The items lie directly in the vector, so a later Add can invalidate this reference.
  TACSItem& Add() { return FItems.emplace_back(); }
  void Clear() { FItems.clear(); }
  void Assign(const TACS& s) { FItems = s.FItems; }

 private:
  std::vector<TACSItem> FItems;
};

class TBTRVSegment {
 public:
  explicit TBTRVSegment(TBTRVIndex* index) : FIndex(index) {}
  QString Field() const { return FField; }
  void SetField(const QString& f) { FField = f; }
  QString DisplayName() const { return FField.isEmpty() ? QStringLiteral("TBTRVSegment") : FField; }
  TBTIIndexFlags Flags() const { return FFlags; }
  void SetFlags(TBTIIndexFlags flags);
  uint8_t NullValue() const { return FNullValue; }
  void SetNullValue(uint8_t v) { FNullValue = v; }
  // Copies the flags as they stand, without merging again, and leaves FIndex on the segment's own
  // index.
  void Assign(const TBTRVSegment& s) {
    FField = s.FField;
    FFlags = s.FFlags;
    FNullValue = s.FNullValue;
  }

 private:
  // Not owned; when null, SetFlags stores the flags unmerged.
  TBTRVIndex* FIndex;
  QString FField;
  TBTIIndexFlags FFlags;
  uint8_t FNullValue = 0;
};

class TBTRVSegments {
 public:
  explicit TBTRVSegments(TBTRVIndex* owner) : FOwner(owner) {}
  int Count() const { return int(FItems.size()); }
  TBTRVSegment& Items(int i) const { return *FItems.at(i); }
  TBTRVSegment& operator[](int i) const { return *FItems.at(i); }
  TBTRVSegment& Add() { return *FItems.emplace_back(std::make_unique<TBTRVSegment>(FOwner)); }
  void Clear() { FItems.clear(); }
  void Assign(const TBTRVSegments& s);

 private:
  TBTRVIndex* FOwner;
  std::vector<std::unique_ptr<TBTRVSegment>> FItems;
};

class TBTRVIndex {
 public:
  explicit TBTRVIndex(TBTRVIndexes* collection);
  QString Name() const { return FName; }
  void SetName(const QString& name);
  QString DisplayName() const { return FName; }
  QString Fields() const { return FFields; }
  TBTIIndexFlags IndexFlags() const { return FIndexFlags; }
  void SetIndexFlags(TBTIIndexFlags flags);
  TBTRVSegments& Segments() { return FSegments; }
  const TBTRVSegments& Segments() const { return FSegments; }
  uint8_t ACS() const { return FACS; }
  void SetACS(uint8_t v) { FACS = v; }
  int Number() const { return FNumber; }
  void SetNumber(int n) { FNumber = n; }
  void Assign(const TBTRVIndex& s);
  void UpdateFields();

 private:
  // Not owned; null turns off the duplicate name check in SetName.
  TBTRVIndexes* FCollection;
  QString FName;
  // Joined from the segments' fields by UpdateFields, for example "City;Name". Adding or changing
  // a segment directly leaves this text as it was until UpdateFields runs.
  QString FFields;
  TBTIIndexFlags FIndexFlags;
  TBTRVSegments FSegments;
  uint8_t FACS = 0;
  int FNumber = 0;
};

// Handler of a missing index name (Sender, name looked for, var DoRaise).
using TIndexNotFoundEvent = std::function<void(TBTRVIndexes* sender, const QString& name, bool& doRaise)>;

class TBTRVIndexes {
 public:
  // tableName gives the owning table's name for the not-found message.
  explicit TBTRVIndexes(std::function<QString()> tableName = {}) : FTableName(std::move(tableName)) {}
  int Count() const { return int(FItems.size()); }
  TBTRVIndex& Items(int i) const { return *FItems.at(i); }
  TBTRVIndex& operator[](int i) const { return *FItems.at(i); }
  // The new index has an empty name, number 0 and no segments until the caller fills it in.
  TBTRVIndex& Add();
  // Leaves FNumberNames alone, so names kept by RememberNames are still there for the indexes
  // added next.
  void Clear() { FItems.clear(); }
  void Assign(const TBTRVIndexes& s);

  // Ignores case and returns the first match. Nullptr comes back only when OnIndexNotFound has
  // cleared doRaise; otherwise a miss throws.
  TBTRVIndex* FindIndex(const QString& name);
  TBTRVIndex& AddSegment(const QString& name, int number, TBTIIndexFlags flags, const QString& fieldName,
                         uint8_t nullValue, uint8_t acs);
  QString IndexNameByNumber(int number) const;
  void SetIndexNameByNumber(int number, const QString& name);
  // Remembers the name of every index for its key number (unless a name is remembered
  // already), so that the names survive a rebuild from the file's keys.
  void RememberNames();
  int SegmentCount() const;

  TIndexNotFoundEvent OnIndexNotFound;

 private:
  friend class TBTRVIndex;
  // May be empty; the not-found message then ends without a table name.
  std::function<QString()> FTableName;
  std::vector<std::unique_ptr<TBTRVIndex>> FItems;
  std::map<int, QString> FNumberNames;
};

// The key-level flags kept on an index.
constexpr uint32_t IndexFlagsMask = 0x028B;

}  // namespace btrv
