/*
 * Builds, copies and searches a table's key definitions. AddSegment grows an index one segment at
 * a time, finding it by name or creating it. FindIndex leads from a name to an index,
 * IndexNameByNumber from a key number to a name, with a map of remembered names behind it for
 * numbers that have no index.
 */
#include "BTRVIndex.h"

namespace btrv {

void TBTRVSegment::SetFlags(TBTIIndexFlags flags) {
  // The index's flags are merged in as they are at this moment; a later change to them does not
  // reach the segment.
  FFlags = FIndex ? flags + FIndex->IndexFlags() : flags;
}

void TBTRVSegments::Assign(const TBTRVSegments& s) {
  Clear();
  for (const auto& item : s.FItems) Add().Assign(*item);
}

TBTRVIndex::TBTRVIndex(TBTRVIndexes* collection) : FCollection(collection), FSegments(this) {}

void TBTRVIndex::SetName(const QString& name) {
  if (FCollection) {
    // Names are compared with case here. The index itself is skipped, so setting its present name
    // again is allowed.
    for (const auto& other : FCollection->FItems)
      if (other.get() != this && other->FName == name)
        throw Exception(QStringLiteral("Index with name ") + name + QStringLiteral(" already exists."));
  }
  FName = name;
}

void TBTRVIndex::SetIndexFlags(TBTIIndexFlags flags) {
  // 0x028B has bits 0, 1, 3, 7 and 9 set; other bits are dropped from the index.
  FIndexFlags = TBTIIndexFlags::FromBits(flags.Bits() & IndexFlagsMask);
}

void TBTRVIndex::UpdateFields() {
  QStringList names;
  for (int i = 0; i < FSegments.Count(); ++i) names << FSegments[i].Field();
  FFields = names.join(QLatin1Char(';'));
}

void TBTRVIndex::Assign(const TBTRVIndex& s) {
  FName = s.FName;
  FIndexFlags = s.FIndexFlags;
  FACS = s.FACS;
  FNumber = s.FNumber;
  FSegments.Assign(s.FSegments);
  UpdateFields();
}

TBTRVIndex& TBTRVIndexes::Add() {
  FItems.push_back(std::make_unique<TBTRVIndex>(this));
  return *FItems.back();
}

void TBTRVIndexes::Assign(const TBTRVIndexes& s) {
  // Without this, Clear would destroy the source before it is copied.
  if (&s == this) return;
  Clear();
  for (const auto& item : s.FItems) Add().Assign(*item);
  FNumberNames = s.FNumberNames;
}

TBTRVIndex* TBTRVIndexes::FindIndex(const QString& name) {
  for (const auto& i : FItems)
    if (i->Name().compare(name, Qt::CaseInsensitive) == 0) return i.get();
  bool doRaise = true;
  // The handler is passed over when BtrvLibrariesRevision returns nonzero, and a miss then throws.
  if (OnIndexNotFound && !BtrvLibrariesRevision()) OnIndexNotFound(this, name, doRaise);
  if (doRaise)
    throw Exception(QStringLiteral("Can't find index with name ") + name + QStringLiteral(" on table ") +
                    (FTableName ? FTableName() : QString()));
  return nullptr;
}

TBTRVIndex& TBTRVIndexes::AddSegment(const QString& name, int number, TBTIIndexFlags flags,
                                     const QString& fieldName, uint8_t nullValue, uint8_t acs) {
  if (fieldName.isEmpty()) throw Exception(QStringLiteral("AField is empty string"));
  TBTRVIndex* index = nullptr;
  for (const auto& i : FItems)
    if (i->Name() == name) index = i.get();
  if (!index) index = &Add();
  index->SetName(name);
  index->SetNumber(number);
  // Must come before the segment's SetFlags, which reads these flags. When several calls name one
  // index, the last decides its number, flags and ACS.
  index->SetIndexFlags(flags);
  index->SetACS(acs);
  TBTRVSegment& seg = index->Segments().Add();
  seg.SetField(fieldName);
  seg.SetFlags(flags);
  seg.SetNullValue(nullValue);
  index->UpdateFields();
  return *index;
}

QString TBTRVIndexes::IndexNameByNumber(int number) const {
  for (const auto& i : FItems)
    if (i->Number() == number) return i->Name();
  // With no index and no remembered name for number 3, the result is the text "3".
  auto it = FNumberNames.find(number);
  if (it != FNumberNames.end()) return it->second;
  return QString::number(number);
}

void TBTRVIndexes::SetIndexNameByNumber(int number, const QString& name) {
  for (const auto& i : FItems) {
    if (i->Number() == number) {
      // A duplicate name throws here, before the remembered name is changed.
      i->SetName(name);
      break;
    }
  }
  FNumberNames[number] = name;
}

void TBTRVIndexes::RememberNames() {
  for (const auto& i : FItems)
    if (!i->Name().isEmpty()) FNumberNames.try_emplace(i->Number(), i->Name());
}

int TBTRVIndexes::SegmentCount() const {
  int n = 0;
  for (const auto& i : FItems) n += i->Segments().Count();
  return n;
}

}  // namespace btrv
