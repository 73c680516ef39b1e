#pragma once
// The data buffer of the extended Get and Step operations (36-39): a filter descriptor
// followed by an extractor, and the result buffer the engine returns.

#include "KeyCodec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace btrv {

struct ExtTerm {
  uint8_t type = etString;
  uint16_t length = 0;
  uint16_t offset = 0;   // 0-based offset of the field in the record
  uint8_t op = 1;        // 1 =, 2 >, 3 <, 4 <>, 5 >=, 6 <=; +32 ACS, +64 field-to-field, +128 case-insensitive
  uint8_t link = 0;      // 0 last term, 1 AND, 2 OR
  std::string value;     // constant (length bytes), or for field-to-field the other field's offset (2 bytes)
};

struct ExtField {
  uint16_t length = 0;
  uint16_t offset = 0;
};

struct ExtDescriptor {
  uint16_t totalLength = 0;
  bool currentRecordFirst = false;  // "UC": the current record is examined too; "EG": start after it
  uint16_t maxRejects = 0;          // 0: the engine's default limit
  std::vector<ExtTerm> terms;
  uint16_t maxRecords = 1;
  std::vector<ExtField> fields;
};

// Parses the caller's data buffer. Returns 0, or the engine status for a malformed
// descriptor (62 incorrect descriptor, 65 field offset incorrect, ...).
int ParseExtended(const uint8_t* buffer, uint16_t bufferLength, uint16_t recordLength,
                  ExtDescriptor& out);

// Whether the record passes the descriptor's terms.
bool MatchRecord(const ExtDescriptor& d, const uint8_t* record, size_t recordLength,
                 const std::vector<Acs>& acsTable);

// The terms of a Get Next/Previous Extended call that bound its walk along the current key:
// terms every matching record must satisfy (joined by AND from the first term on) whose field
// is the key's first segment and compare in the key's own order. Once the walk meets a
// record beyond such a bound, no later record of the key path can match: the filter limit.
struct ExtBound {
  const ExtTerm* term = nullptr;
  bool upper = false;  // the walk meets ever larger values of the term's field
};
std::vector<ExtBound> KeyPathBounds(const ExtDescriptor& d, const KeySegment& first, bool forward);

// Whether the record lies beyond one of the bounds.
bool BeyondBounds(const std::vector<ExtBound>& bounds, const uint8_t* record, size_t recordLength);

// Length of one extracted record in the result buffer, without its 2-byte length and
// 4-byte position prefix.
size_t ExtractedLength(const ExtDescriptor& d);

// Collects the result buffer: a 2-byte record count, then per record a 2-byte length,
// the 4-byte physical position and the extracted fields.
class ExtResult {
 public:
  explicit ExtResult(const ExtDescriptor& d) : d_(d), bytes_(own_) { bytes_.assign(2, '\0'); }
  // The result built in store, which keeps its memory from one call to the next.
  ExtResult(const ExtDescriptor& d, std::string& store) : d_(d), bytes_(store) { bytes_.assign(2, '\0'); }
  ExtResult(const ExtResult&) = delete;
  ExtResult& operator=(const ExtResult&) = delete;
  // Appends a record; false when it would not fit in capacity bytes.
  bool Add(uint32_t position, const uint8_t* record, size_t recordLength, size_t capacity);
  // Appends as much of a record as still fits (its length field gives the bytes actually
  // returned): the incomplete last record of a block ended with status 22, which the caller
  // drops and reads again. False when not even its 6-byte prefix fits.
  bool AddPartial(uint32_t position, const uint8_t* record, size_t recordLength,
                  size_t capacity);
  uint16_t Count() const { return count_; }
  const std::string& Bytes() const;  // with the record count filled in
 private:
  const ExtDescriptor& d_;
  uint16_t count_ = 0;
  std::string own_;
  std::string& bytes_;
};

}  // namespace btrv
