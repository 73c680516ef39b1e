#pragma once
// Whole-table walks that read their records many at a time: the engine's extended read along
// the table's current key (in physical order when it has none), from the first record on, so
// that a walk over every record costs a few engine calls instead of one per record. With an
// engine filter (a filter text of the table layer, such as "Status = 1") the engine passes only
// the records that meet it. The records come as stored bytes; the field readers below decode
// single fields from them exactly as the table's own fields would.
//
// The walk moves the table's engine position, not its dataset cursor: a caller that walks this
// way puts the cursor where it wants it afterwards.

#include <QString>

#include <cstdint>
#include <vector>

namespace btrv {
class TBTRVTable;
class TBTRVField;
class TField;
}  // namespace btrv

// Writes the descriptor of an extended read that returns whole records into the first 16
// bytes of a data buffer: up to count records of size bytes, starting with the current record
// (withCurrent) or after it, with no reject limit and no filter terms.
void PutWholeRecordDescriptor(uint8_t* buffer, bool withCurrent, uint16_t count, uint16_t size);

class TTableBlocks {
 public:
  struct TRecord {
    uint32_t Position = 0;
    const uint8_t* Data = nullptr;  // RecordSize bytes (shorter stored records are padded with zeroes)
  };

  // EngineFilter empty: every record. Otherwise the engine tests each record against it, the
  // first one included.
  explicit TTableBlocks(btrv::TBTRVTable& table, const QString& engineFilter = QString());

  // Whether the table can be walked this way: open, no range, no master link, no record chain,
  // no code-page hook, records of one fixed length without blobs. The blocks are read without locks whatever the table's lock flags; a
  // caller that must lock a record reads it again by its position.
  static bool Suitable(btrv::TBTRVTable& table);

  // The next block of records (the first block on the first call). False at the end of the
  // table or when the read failed; Status() tells them apart (9 at the end; a filter the
  // engine cannot take gives the table layer's status of a bad filter).
  bool Next(std::vector<TRecord>& records);
  int Status() const { return FStatus; }

 private:
  // Reads the block that starts after the engine's position (or with it: withCurrent).
  bool ReadBlock(std::vector<TRecord>& records, bool withCurrent);

  btrv::TBTRVTable& FTable;
  QString FFilter;
  std::vector<uint8_t> FDescriptor;  // the filter's terms and extractor, when there is a filter
  int FStatus = 0;
  bool FStarted = false;
  bool FEnded = false;
  bool FReadCurrent = false;  // the engine stands on the first record, not returned yet
  uint32_t FLast = 0;         // position of the last record returned
  std::vector<uint8_t> FWork;
  std::vector<uint8_t> FPadded;
};

// A field of the table read from stored record bytes as the table's field reads it from its
// record buffer.
class TStoredField {
 public:
  // Empty (Valid() false) when the table has no such field or it is a calculated one.
  TStoredField(btrv::TBTRVTable& table, const QString& name);
  bool Valid() const { return FField != nullptr; }

  // AsString of the field.
  QString Text(const uint8_t* record) const;
  // AsFloat of a floating-point field (0 for a null value).
  double Number(const uint8_t* record) const;
  // The stored bytes of a fixed-width text field as its reader takes them (cut at the first
  // zero byte, trailing blanks and control bytes dropped), when the field is one and its text
  // is printable ASCII, so that the bytes are the characters of Text(). False otherwise: the caller
  // takes Text().
  bool AsciiText(const uint8_t* record, const uint8_t*& begin, int& length) const;
  // A floating-point field that the dataset writes as it stands (no change handler, not read-only),
  // so that SetNumber writes what SetAsFloat would.
  bool PlainNumber() const;
  // Writes a floating-point value into the record bytes as SetAsFloat writes it into the buffer.
  void SetNumber(uint8_t* record, double value) const;

 private:
  btrv::TBTRVTable& FTable;
  const btrv::TField* FField = nullptr;
  const btrv::TBTRVField* FStored = nullptr;
  bool FPlainText = false;
};
