/*
 * Converts a file specification between its little-endian byte layout and TFileSpec. ParseFileSpec
 * walks the header, the key segments and the collating sequences in that order, and checks the
 * keys once all are read. FileSpecBytes writes the same order back, so its output can be parsed
 * again, except that header bytes 6-9 then hold a record count instead of a first record id.
 */
#include "FileSpec.h"
#include "LittleEndian.h"

#include <cstring>

namespace btrv {
namespace {

void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

int ParseFileSpec(const uint8_t* buffer, size_t length, TFileSpec& spec) {
  // Cleared first, so nothing of an earlier use survives; after a non-zero status spec may be
  // partly filled.
  spec = TFileSpec{};
  if (!buffer || length < kFileHeaderSize) return 22;
  spec.recordLength = GetLE16(buffer);
  spec.pageSize = GetLE16(buffer + 2);
  const uint16_t keyCount = GetLE16(buffer + 4);
  spec.fileFlags = GetLE16(buffer + 10);
  const uint32_t first = uint32_t(buffer[6]) | uint32_t(buffer[7]) << 8 | uint32_t(buffer[8]) << 16 |
                         uint32_t(buffer[9]) << 24;
  // Positions are handed out upward within 32 bits; a file must leave room for its records.
  if (first > 0x7FFFFFFFu) return 22;
  // Zero means the default start of 1, which is also what the stored form, written with a count of
  // 0, yields.
  spec.firstRecordId = first == 0 ? 1 : first;
  if (spec.recordLength == 0) return 28;
  if (spec.pageSize < 512 || spec.pageSize > 4096 || spec.pageSize % 512 != 0) return 24;
  if (keyCount > kMaxKeys) return 26;

  size_t offset = kFileHeaderSize;
  for (uint16_t k = 0; k < keyCount; ++k) {
    KeyDef key;
    for (;;) {
      if (offset + kKeySpecSize > length) return 22;
      const uint8_t* s = buffer + offset;
      offset += kKeySpecSize;
      KeySegment seg;
      seg.position = GetLE16(s);
      seg.length = GetLE16(s + 2);
      seg.flags = GetLE16(s + 4);
      seg.type = s[10];
      seg.nullValue = s[11];
      seg.acs = s[15];
      key.segments.push_back(seg);
      // The flag alone chains segments into a key: flags set, set, clear give one key of three
      // segments.
      if (!(seg.flags & kfSegmented)) break;
      if (key.segments.size() > 255) return 29;
    }
    spec.keys.push_back(std::move(key));
  }
  // A tail shorter than a whole block is ignored.
  while (offset + kAcsBlockSize <= length) {
    Acs acs;
    if (!Acs::FromBlock(buffer + offset, acs)) return 48;
    spec.acs.push_back(acs);
    offset += kAcsBlockSize;
  }
  // Must follow the block loop, as segments' sequence indexes are checked against the number read.
  for (const KeyDef& key : spec.keys) {
    const int status = ValidateKey(key, spec.recordLength, spec.acs.size());
    if (status != 0) return status;
  }
  return 0;
}

std::string FileSpecBytes(const TFileSpec& spec, uint64_t records) {
  size_t segments = 0;
  for (const KeyDef& key : spec.keys) segments += key.segments.size();
  // Zero-filled, so bytes not written below stay 0; two segments and one sequence take 16 + 32 +
  // 265 = 313 bytes.
  std::string out(kFileHeaderSize + kKeySpecSize * segments + kAcsBlockSize * spec.acs.size(), '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  Put16(p, spec.recordLength);
  Put16(p + 2, spec.pageSize);
  Put16(p + 4, uint16_t(spec.keys.size()));
  Put32(p + 6, records > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(records));
  Put16(p + 10, spec.fileFlags);
  p += kFileHeaderSize;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    const KeyDef& key = spec.keys[k];
    const bool oneValuePerRecord = !(key.Flags() & (kfDuplicates | kfNull | kfNullAnySegment));
    for (const KeySegment& seg : key.segments) {
      Put16(p, seg.position);
      Put16(p + 2, seg.length);
      Put16(p + 4, seg.flags);
      // 0 stands for a distinct count that is unknown or exceeds 32 bits.
      Put32(p + 6, oneValuePerRecord && records <= 0xFFFFFFFFull ? uint32_t(records) : 0);
      p[10] = seg.type;
      p[11] = seg.nullValue;
      p[14] = uint8_t(k);
      p[15] = seg.acs;
      p += kKeySpecSize;
    }
  }
  for (const Acs& acs : spec.acs) {
    acs.ToBlock(p);
    p += kAcsBlockSize;
  }
  return out;
}

}  // namespace btrv
