#include "ExtendedRead.h"
#include "LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace btrv {

namespace {

constexpr int kStatusIncorrectDescriptor = 62;
constexpr int kStatusFieldOffset = 65;

constexpr uint8_t kOpMask = 0x1F;
constexpr uint8_t kOpAcs = 0x20;
constexpr uint8_t kOpFieldToField = 0x40;
constexpr uint8_t kOpCaseInsensitive = 0x80;

constexpr uint8_t kLinkEnd = 0;
constexpr uint8_t kLinkAnd = 1;
constexpr uint8_t kLinkOr = 2;

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool FitsRecord(uint16_t offset, uint16_t length, uint16_t recordLength) {
  return static_cast<size_t>(offset) + length <= recordLength;
}

// Whether a filter field of this type may have this length: what a key of that type may
// have, and any length for the long-field types, which are compared but never keys.
bool TermLengthValid(uint8_t type, uint16_t length) {
  if (length == 0) return false;
  if (type == etNote || type == etLVar || type == etBlob) return true;
  return ValidateTypeLength(type, length) == 0;
}

// The bytes of a field, zero-filled where a (variable-length) record is shorter than the
// field reaches.
const uint8_t* FieldBytes(const uint8_t* record, size_t recordLength, size_t offset,
                          size_t length, std::string& scratch) {
  if (record && offset + length <= recordLength) return record + offset;
  scratch.assign(length, '\0');
  if (record && offset < recordLength)
    std::memcpy(scratch.data(), record + offset, recordLength - offset);
  return reinterpret_cast<const uint8_t*>(scratch.data());
}

bool TermHolds(const ExtTerm& t, const uint8_t* record, size_t recordLength, const Acs* acs) {
  std::string scratchA, scratchB;
  const uint8_t* a = FieldBytes(record, recordLength, t.offset, t.length, scratchA);
  const uint8_t* b;
  if (t.op & kOpFieldToField) {
    const uint16_t other = GetLE16(reinterpret_cast<const uint8_t*>(t.value.data()));
    b = FieldBytes(record, recordLength, other, t.length, scratchB);
  } else {
    b = reinterpret_cast<const uint8_t*>(t.value.data());
  }
  const int c = CompareValues(t.type, a, b, t.length, (t.op & kOpCaseInsensitive) != 0,
                              (t.op & kOpAcs) ? acs : nullptr);
  switch (t.op & kOpMask) {
    case 1: return c == 0;
    case 2: return c > 0;
    case 3: return c < 0;
    case 4: return c != 0;
    case 5: return c >= 0;
    case 6: return c <= 0;
    default: return false;
  }
}

}  // namespace

int ParseExtended(const uint8_t* buffer, uint16_t bufferLength, uint16_t recordLength,
                  ExtDescriptor& out) {
  out = ExtDescriptor{};
  if (!buffer || bufferLength < 8) return kStatusIncorrectDescriptor;
  const uint16_t total = GetLE16(buffer);
  // The header, at least the extractor's two counts, and all of it inside the caller's buffer.
  if (total < 12 || total > bufferLength) return kStatusIncorrectDescriptor;
  if (buffer[2] == 'E' && buffer[3] == 'G')
    out.currentRecordFirst = false;
  else if (buffer[2] == 'U' && buffer[3] == 'C')
    out.currentRecordFirst = true;
  else
    return kStatusIncorrectDescriptor;
  out.totalLength = total;
  out.maxRejects = GetLE16(buffer + 4);
  const uint16_t termCount = GetLE16(buffer + 6);

  size_t pos = 8;
  out.terms.reserve(std::min<size_t>(termCount, total / 7));
  for (uint16_t i = 0; i < termCount; ++i) {
    if (pos + 7 > total) return kStatusIncorrectDescriptor;
    ExtTerm t;
    t.type = buffer[pos];
    t.length = GetLE16(buffer + pos + 1);
    t.offset = GetLE16(buffer + pos + 3);
    t.op = buffer[pos + 5];
    t.link = buffer[pos + 6];
    pos += 7;
    const uint8_t base = t.op & kOpMask;
    if (base < 1 || base > 6) return kStatusIncorrectDescriptor;
    if (!TermLengthValid(t.type, t.length)) return kStatusIncorrectDescriptor;
    // The last term's link is not looked at: nothing follows it. Before that a term must say
    // how it joins the next one.
    const bool last = i + 1 == termCount;
    if (t.link > kLinkOr || (!last && t.link == kLinkEnd)) return kStatusIncorrectDescriptor;
    if (last) t.link = kLinkEnd;
    if (!FitsRecord(t.offset, t.length, recordLength)) return kStatusFieldOffset;
    const size_t valueLength = (t.op & kOpFieldToField) ? 2 : t.length;
    if (pos + valueLength > total) return kStatusIncorrectDescriptor;
    t.value.assign(reinterpret_cast<const char*>(buffer + pos), valueLength);
    pos += valueLength;
    if (t.op & kOpFieldToField) {
      const uint16_t other = GetLE16(buffer + pos - 2);
      if (!FitsRecord(other, t.length, recordLength)) return kStatusFieldOffset;
    }
    out.terms.push_back(std::move(t));
  }

  if (pos + 4 > total) return kStatusIncorrectDescriptor;
  out.maxRecords = GetLE16(buffer + pos);
  const uint16_t fieldCount = GetLE16(buffer + pos + 2);
  pos += 4;
  if (out.maxRecords == 0 || fieldCount == 0) return kStatusIncorrectDescriptor;
  if (pos + 4u * fieldCount > total) return kStatusIncorrectDescriptor;
  out.fields.reserve(fieldCount);
  for (uint16_t i = 0; i < fieldCount; ++i) {
    ExtField f;
    f.length = GetLE16(buffer + pos);
    f.offset = GetLE16(buffer + pos + 2);
    pos += 4;
    if (f.length == 0) return kStatusIncorrectDescriptor;
    if (!FitsRecord(f.offset, f.length, recordLength)) return kStatusFieldOffset;
    out.fields.push_back(f);
  }
  // The stated length must be the descriptor's own: a mismatch means the caller and the engine
  // read the buffer differently, and guessing would filter by the wrong terms.
  if (pos != total) return kStatusIncorrectDescriptor;
  return 0;
}

// The terms are evaluated strictly from left to right, without precedence of AND over OR:
// a false term joined to the next one by AND rejects the record, a true term joined by OR
// accepts it, otherwise the next term decides; the last term decides when reached. This is
// how the classic call interface evaluates its filters, so "A AND B OR C" means
// A AND (B OR C) and "A OR B AND C" means A OR (B AND C). Callers that translate a filter
// with mixed links (the table layer) rely on exactly this reading.
bool MatchRecord(const ExtDescriptor& d, const uint8_t* record, size_t recordLength,
                 const std::vector<Acs>& acsTable) {
  if (d.terms.empty()) return true;
  // A term's ACS flag names no sequence of its own; the file's first one applies.
  const Acs* acs = acsTable.empty() ? nullptr : &acsTable.front();
  for (size_t i = 0; i < d.terms.size(); ++i) {
    const ExtTerm& t = d.terms[i];
    const bool holds = TermHolds(t, record, recordLength, acs);
    if (i + 1 == d.terms.size() || t.link == kLinkEnd) return holds;
    if (t.link == kLinkAnd && !holds) return false;
    if (t.link == kLinkOr && holds) return true;
  }
  return false;
}

namespace {

// Types whose filter comparison is the key codec's own and totally ordered (no floats: their
// NaNs order nowhere).
bool BoundType(uint8_t type) {
  switch (type) {
    case etString:
    case etLString:
    case etZString:
    case etInteger:
    case etUnsigned:
    case etAutoInc:
    case etDate:
    case etTime:
    case etTimestamp:
    case etCurrency:
      return true;
    default:
      return false;
  }
}

bool TextType(uint8_t type) { return type == etString || type == etLString || type == etZString; }

}  // namespace

std::vector<ExtBound> KeyPathBounds(const ExtDescriptor& d, const KeySegment& first, bool forward) {
  std::vector<ExtBound> out;
  // Without the extended type byte the segment's order is not the one a term names.
  if (!(first.flags & kfExtended)) return out;
  // A term with an alternate collating sequence uses the file's first one, the segment its
  // own: their orders may differ.
  if (first.flags & (kfAlternate | kfNamedAcs)) return out;
  const bool descending = (first.flags & kfDescending) != 0;
  const bool segmentCi = (first.flags & kfCaseInsensitive) != 0;
  // Forward along an ascending segment (or backward along a descending one) the values grow.
  const bool upper = forward != descending;
  for (size_t i = 0; i < d.terms.size(); ++i) {
    const ExtTerm& t = d.terms[i];
    // Only the terms before the first OR (and the last one, reached only through ANDs) must
    // hold for every match under the left-to-right reading of the links.
    const bool required = t.link == kLinkAnd || i + 1 == d.terms.size();
    if (required && !(t.op & (kOpFieldToField | kOpAcs)) && t.type == first.type && BoundType(t.type) &&
        t.offset + 1 == first.position &&
        (t.length == first.length || (t.type == etString && t.length < first.length)) &&
        (!TextType(t.type) || ((t.op & kOpCaseInsensitive) != 0) == segmentCi)) {
      const uint8_t base = t.op & kOpMask;
      // =, and the bound on the side the walk moves to: < and <= growing, > and >= falling.
      if (base == 1 || (upper && (base == 3 || base == 6)) || (!upper && (base == 2 || base == 5)))
        out.push_back(ExtBound{&t, upper});
    }
    if (t.link != kLinkAnd) break;
  }
  return out;
}

bool BeyondBounds(const std::vector<ExtBound>& bounds, const uint8_t* record, size_t recordLength) {
  // Bounds never use a collating sequence (KeyPathBounds leaves such terms out).
  std::string scratch;
  for (const ExtBound& b : bounds) {
    const ExtTerm& t = *b.term;
    const uint8_t* a = FieldBytes(record, recordLength, t.offset, t.length, scratch);
    const int c = CompareValues(t.type, a, reinterpret_cast<const uint8_t*>(t.value.data()), t.length,
                                (t.op & kOpCaseInsensitive) != 0, nullptr);
    const uint8_t base = t.op & kOpMask;
    // Strict bounds (<, >) are passed once the value reaches them.
    const bool strict = base == 2 || base == 3;
    if (b.upper ? (strict ? c >= 0 : c > 0) : (strict ? c <= 0 : c < 0)) return true;
  }
  return false;
}

size_t ExtractedLength(const ExtDescriptor& d) {
  size_t n = 0;
  for (const auto& f : d.fields) n += f.length;
  return n;
}

namespace {

void AppendExtracted(std::string& out, const ExtDescriptor& d, const uint8_t* record,
                     size_t recordLength, size_t limit) {
  std::string scratch;
  for (const auto& f : d.fields) {
    if (limit == 0) break;
    const size_t n = std::min<size_t>(f.length, limit);
    out.append(reinterpret_cast<const char*>(
                   FieldBytes(record, recordLength, f.offset, f.length, scratch)),
               n);
    limit -= n;
  }
}

}  // namespace

bool ExtResult::Add(uint32_t position, const uint8_t* record, size_t recordLength,
                    size_t capacity) {
  const size_t n = ExtractedLength(d_);
  if (count_ == 0xFFFF || n > 0xFFFF) return false;
  if (bytes_.size() + 6 + n > capacity) return false;
  // room for the whole block at once rather than growing step by step
  if (count_ == 0) bytes_.reserve(std::min(capacity, 2 + size_t(std::max<uint16_t>(d_.maxRecords, 1)) * (6 + n)));
  Put16(bytes_, static_cast<uint16_t>(n));
  Put32(bytes_, position);
  AppendExtracted(bytes_, d_, record, recordLength, n);
  ++count_;
  return true;
}

bool ExtResult::AddPartial(uint32_t position, const uint8_t* record, size_t recordLength,
                           size_t capacity) {
  if (count_ == 0xFFFF || bytes_.size() + 6 > capacity) return false;
  const size_t n = std::min({ExtractedLength(d_), capacity - bytes_.size() - 6, size_t(0xFFFF)});
  Put16(bytes_, static_cast<uint16_t>(n));
  Put32(bytes_, position);
  AppendExtracted(bytes_, d_, record, recordLength, n);
  ++count_;
  return true;
}

const std::string& ExtResult::Bytes() const {
  bytes_[0] = static_cast<char>(count_ & 0xFF);
  bytes_[1] = static_cast<char>(count_ >> 8);
  return bytes_;
}

}  // namespace btrv
