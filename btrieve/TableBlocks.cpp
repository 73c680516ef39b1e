#include "TableBlocks.h"

#include "BTRVFilter.h"
#include "BTRVTables.h"
#include "BTRVValues.h"

#include <algorithm>
#include <cstring>

using namespace btrv;

namespace {

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t(v >> 8);
}

// The largest data buffer one engine call takes.
constexpr size_t kBlockBytes = 65535;
constexpr int kRejectLimit = 60;  // the engine's status when an extended read rejected its limit
constexpr int kFilterLimit = 64;  // ... and when the filter's bound on the key was passed

}  // namespace

void PutWholeRecordDescriptor(uint8_t* buffer, bool withCurrent, uint16_t count, uint16_t size) {
  // Its length, where to start ("UC" with the current record, "EG" after it), no reject limit,
  // no filter terms, the record count, one extracted field: the whole record.
  Put16(&buffer[0], 16);
  buffer[2] = withCurrent ? 'U' : 'E';
  buffer[3] = withCurrent ? 'C' : 'G';
  Put16(&buffer[4], 0);
  Put16(&buffer[6], 0);
  Put16(&buffer[8], count);
  Put16(&buffer[10], 1);
  Put16(&buffer[12], size);
  Put16(&buffer[14], 0);
}

TTableBlocks::TTableBlocks(TBTRVTable& table, const QString& engineFilter) : FTable(table), FFilter(engineFilter) {}

bool TTableBlocks::Suitable(TBTRVTable& table) {
  // Records of one fixed length: a block holds each whole, and a record written back is all of it.
  if (table.FileFlags().Contains(VarRecs)) return false;
  for (int i = 0; i < table.BTRVFields().Count(); ++i)
    if (IsBlobType(table.BTRVFields()[i].DataType())) return false;
  return table.Active() && !table.RangeActive() && !table.MasterSource() && !table.Kettung() &&
         !table.OnConvertCP && table.RecordSize() > 0 &&
         6 + size_t(table.RecordSize()) <= kBlockBytes - 2;
}

bool TTableBlocks::Next(std::vector<TRecord>& records) {
  records.clear();
  if (FEnded) return false;
  const bool physical = FTable.KeyNumber() < 0;
  const int key = FTable.KeyNumber();
  const size_t size = FTable.RecordSize();
  if (!FStarted) {
    FStarted = true;
    if (!FFilter.isEmpty()) {
      TExtendedFilter filter(&FTable);
      filter.SetText(FFilter);
      filter.SetMaxRecords(int(std::min<size_t>((kBlockBytes - 2) / (6 + size), 0xFFFF)));
      const uint8_t* descriptor = filter.Descriptor();
      if (!descriptor || filter.DescriptorLength() < 16) {
        FStatus = 62;  // the engine's status of a descriptor it cannot take
        FEnded = true;
        return false;
      }
      FDescriptor.assign(descriptor, descriptor + filter.DescriptorLength());
    }
    // The first record of the key; the block read then starts with it (and tests it too).
    FWork.assign(size, 0);
    uint16_t len = uint16_t(size);
    FStatus = FTable.EngineCall(physical ? bStepFirst : bGetFirst, FWork.data(), len, key);
    if (FStatus == 22) FStatus = 0;  // a longer stored record: the position is what counts
    if (FStatus != 0) {
      FEnded = true;
      return false;
    }
    FReadCurrent = true;
  } else if (!FReadCurrent) {
    // Back onto the last record returned: the caller's own calls on the table (a record read
    // again, a write) move the engine's position.
    FWork.assign(size, 0);
    for (int i = 0; i < 4; ++i) FWork[size_t(i)] = uint8_t(FLast >> (8 * i));
    uint16_t len = uint16_t(size);
    FStatus = FTable.EngineCall(bGetDirect, FWork.data(), len, key);
    if (FStatus == 22) FStatus = 0;
    if (FStatus != 0) {
      FEnded = true;
      return false;
    }
  }
  const size_t perRecord = 6 + size;
  const uint16_t count = uint16_t(std::min<size_t>((kBlockBytes - 2) / perRecord, 0xFFFF));
  uint16_t len = 0;
  for (bool withCurrent = FReadCurrent;; withCurrent = false) {
    FWork.assign(std::max<size_t>(2 + perRecord * count, std::max<size_t>(16, FDescriptor.size())), 0);
    if (FDescriptor.empty()) {
      PutWholeRecordDescriptor(FWork.data(), withCurrent, count, uint16_t(size));
    } else {
      std::copy(FDescriptor.begin(), FDescriptor.end(), FWork.begin());
      FWork[2] = withCurrent ? 'U' : 'E';
      FWork[3] = withCurrent ? 'C' : 'G';
    }
    len = uint16_t(FWork.size());
    FStatus = FTable.EngineCall(physical ? bStepNextExtended : bGetNextExtended, FWork.data(), len, key);
    // So many records rejected that the engine stopped, standing on the last one it tested:
    // on from there until a block holds a record.
    if (FStatus == kRejectLimit && (len < 2 || Get16(FWork.data()) == 0)) continue;
    break;
  }
  // A filter bounding the key told the engine that no record further on can meet it: the end.
  if (FStatus == kFilterLimit) FStatus = 9;
  if (FStatus != 0 && FStatus != 9 && FStatus != 22 && FStatus != kRejectLimit) {
    FEnded = true;
    return false;
  }
  const int returned = len >= 2 ? Get16(FWork.data()) : 0;
  size_t at = 2;
  FPadded.clear();
  std::vector<uint32_t> shortOnes;  // records shorter than the record size, padded in FPadded
  for (int i = 0; i < returned; ++i) {
    if (at + 6 > len) break;
    const size_t length = Get16(&FWork[at]);
    if (at + 6 + length > len) break;
    if (length < size && FStatus == 22 && i == returned - 1) break;  // the record that did not fit
    TRecord r;
    r.Position = Get32(&FWork[at + 2]);
    r.Data = &FWork[at + 6];
    if (length < size) {
      shortOnes.push_back(uint32_t(records.size()));
      FPadded.resize(FPadded.size() + size, 0);
      std::memcpy(FPadded.data() + FPadded.size() - size, &FWork[at + 6], length);
    }
    records.push_back(r);
    at += 6 + length;
  }
  for (size_t i = 0; i < shortOnes.size(); ++i) records[shortOnes[i]].Data = FPadded.data() + i * size;
  if (FStatus == 9) {
    FEnded = true;
  } else if (FStatus == 22 || FStatus == kRejectLimit) {
    // A record that did not fit whole, or the engine stopped among rejected ones: the next
    // block starts after the last one returned.
    if (records.empty()) {
      FEnded = true;
      return false;
    }
    FStatus = 0;
  }
  FReadCurrent = false;
  if (!records.empty()) FLast = records.back().Position;
  if (records.empty()) {
    if (FStatus == 0) FStatus = 9;
    FEnded = true;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

TStoredField::TStoredField(TBTRVTable& table, const QString& name) : FTable(table) {
  const TField* field = table.FindField(name);
  if (!field || field->Calculated()) return;
  const int index = field->FieldNo() - 1;
  if (index < 0 || index >= table.BTRVFields().Count()) return;
  FField = field;
  FStored = &table.BTRVFields()[index];
  FPlainText = FStored->DataType() == btString && !FStored->TrueNull() && !table.OnConvertCP &&
               FStored->Offset() + FStored->Size() <= table.RecordSize();
}

QString TStoredField::Text(const uint8_t* record) const {
  if (!FField || FField->DataType() != ftString) return {};
  QByteArray value(FField->DataSize() + 1, '\0');
  const TTextConverter convert = [this](bool toData, const QByteArray& t) { return FTable.ConvertText(toData, t); };
  if (!ReadFieldValue(*FStored, record, FTable.RecordSize(), value.data(), FField->DataSize(), convert)) return {};
  return FTable.DecodeText(QByteArray(value.constData()));
}

double TStoredField::Number(const uint8_t* record) const {
  if (!FField) return 0;
  switch (FField->DataType()) {
    case ftFloat:
    case ftCurrency:
    case ftDateTime: break;
    default: return 0;
  }
  if (FField->DataSize() <= 0 || FField->DataSize() > 8) return 0;
  uint8_t value[16] = {};
  if (!ReadFieldValue(*FStored, record, FTable.RecordSize(), value, FField->DataSize(), {})) return 0;
  double v;
  std::memcpy(&v, value, 8);
  return v;
}

bool TStoredField::AsciiText(const uint8_t* record, const uint8_t*& begin, int& length) const {
  if (!FPlainText) return false;
  const uint8_t* p = record + FStored->Offset();
  int n = 0;
  while (n < FStored->Size() && p[n]) ++n;
  while (n > 0 && p[n - 1] <= 32) --n;
  // Control bytes and the upper half may read as other characters in the table's code page.
  for (int i = 0; i < n; ++i)
    if (p[i] < 0x20 || p[i] >= 0x80) return false;
  begin = p;
  length = n;
  return true;
}

bool TStoredField::PlainNumber() const {
  if (!FField || FField->OnChange || FField->ReadOnly()) return false;
  const TFieldType type = FField->DataType();
  return (type == ftFloat || type == ftCurrency || type == ftDateTime) && FField->DataSize() == 8;
}

void TStoredField::SetNumber(uint8_t* record, double value) const {
  if (!FField) return;
  WriteFieldValue(*FStored, record, FTable.RecordSize(), &value, FField->DataSize(), {});
}
