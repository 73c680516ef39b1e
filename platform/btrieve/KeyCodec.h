#pragma once
// Key specifications of a data file and the normalised, memcmp-ordered form of key values.
// Every key of a file is kept in its own index table as normalised bytes, so that the order
// the engine promises for a key (types, descending, case, collating sequence) is plain byte
// order and every Get is one indexed step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace btrv {

// Key flag bits of a key segment specification.
enum KeyFlag : uint16_t {
  kfDuplicates = 0x0001,
  kfModifiable = 0x0002,
  kfBinary = 0x0004,
  kfNull = 0x0008,            // record left out when every segment holds the null value
  kfSegmented = 0x0010,       // another segment of the same key follows
  kfAlternate = 0x0020,       // alternate collating sequence
  kfDescending = 0x0040,
  kfRepeatDuplicates = 0x0080,
  kfExtended = 0x0100,        // the type byte of the key segment is valid
  kfNullAnySegment = 0x0200,  // record left out when any segment holds the null value
  kfCaseInsensitive = 0x0400,
  kfNamedAcs = 0x0800,
};

// Extended key types.
enum ExtType : uint8_t {
  etString = 0,
  etInteger = 1,
  etFloat = 2,
  etDate = 3,
  etTime = 4,
  etDecimal = 5,
  etMoney = 6,
  etLogical = 7,
  etNumeric = 8,
  etBFloat = 9,
  etLString = 10,
  etZString = 11,
  etNote = 12,
  etLVar = 13,
  etUnsigned = 14,
  etAutoInc = 15,
  etBit = 16,
  etNumericSTS = 17,
  etNumericSA = 18,
  etCurrency = 19,
  etTimestamp = 20,
  etBlob = 21,
  etReal6 = 255,
};

struct KeySegment {
  uint16_t position = 1;  // 1-based offset of the segment in the record
  uint16_t length = 0;
  uint16_t flags = 0;     // KeyFlag bits as given in the file specification
  uint8_t type = etString;  // meaningful with kfExtended; otherwise string (binary with kfBinary)
  uint8_t nullValue = 0;
  uint8_t acs = 0;        // number of the file's alternate collating sequence
};

// One alternate collating sequence: the 265-byte block of the file specification
// (signature byte 0xAC, 8-byte name, 256-byte map).
struct Acs {
  std::array<char, 8> name{};
  std::array<uint8_t, 256> map{};
  static bool FromBlock(const uint8_t* block265, Acs& out);  // false: not an ACS block
  void ToBlock(uint8_t* block265) const;
};

struct KeyDef {
  std::vector<KeySegment> segments;
  uint16_t Flags() const { return segments.empty() ? 0 : segments.front().flags; }
  uint16_t Length() const;  // sum of the segment lengths: the key buffer's length
  bool Duplicates() const { return Flags() & kfDuplicates; }
  bool Modifiable() const { return Flags() & kfModifiable; }
  bool IsAutoInc() const;   // single segment of type autoincrement
};

// The key value as the caller sees it in a key buffer: the segments' bytes, concatenated.
std::string ExtractKeyValue(const KeyDef& key, const uint8_t* record, size_t recordLength);
void ExtractKeyValueInto(const KeyDef& key, const uint8_t* record, size_t recordLength, std::string& out);

// Memcmp-ordered form of a key value given in key-buffer form (keyLength bytes; a shorter
// buffer is treated as zero-filled). Equal normalised bytes mean equal keys for the engine.
std::string NormalizeKey(const KeyDef& key, const uint8_t* keyValue, size_t keyLength,
                         const std::vector<Acs>& acsTable);
// The same, into out: a string kept from call to call keeps its capacity.
void NormalizeKeyInto(const KeyDef& key, const uint8_t* keyValue, size_t keyLength,
                      const std::vector<Acs>& acsTable, std::string& out);
// The normalised form of the record's key value, the bytes of
// NormalizeKey(ExtractKeyValue(record)), read straight from the record.
void NormalizeRecordKey(const KeyDef& key, const uint8_t* record, size_t recordLength,
                        const std::vector<Acs>& acsTable, std::string& out);

// Whether the record is left out of the key because of its null flags.
bool IsExcludedNull(const KeyDef& key, const uint8_t* record, size_t recordLength);

// Checks a key specification the way Create does; returns an engine status (0 valid,
// 27 invalid key position, 29 invalid key length, 45 inconsistent key flags, 48 invalid ACS...).
int ValidateKey(const KeyDef& key, uint16_t recordLength, size_t acsCount);

// Status for an extended type and length: 0, 29 (the length does not suit the type) or 49
// (the type cannot be a key: note, lvar, blob, unknown codes).
int ValidateTypeLength(uint8_t type, uint16_t length);

// Compares two values of one field type (as extended reads compare a field with a constant
// or with another field). Returns <0, 0 or >0.
int CompareValues(uint8_t type, const uint8_t* a, const uint8_t* b, uint16_t length,
                  bool caseInsensitive, const Acs* acs);

}  // namespace btrv
