#include "KeyCodec.h"

#include <algorithm>
#include <cstring>

namespace btrv {

namespace {

// Key-level flags: every segment of one key must carry the same set.
constexpr uint16_t kKeyLevelFlags =
    kfDuplicates | kfModifiable | kfNull | kfRepeatDuplicates | kfNullAnySegment;

constexpr size_t kMaxKeyLength = 255;

// Upper-case folding for case-insensitive keys: ASCII letters and the German umlauts of the
// OEM code pages 437/850, the character set the data files hold their texts in.
struct FoldTable {
  std::array<uint8_t, 256> map{};
  FoldTable() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i);
    for (int c = 'a'; c <= 'z'; ++c) map[c] = static_cast<uint8_t>(c - 'a' + 'A');
    map[0x84] = 0x8E;  // ä -> Ä
    map[0x94] = 0x99;  // ö -> Ö
    map[0x81] = 0x9A;  // ü -> Ü
  }
};

const uint8_t* FoldMap() {
  static const FoldTable table;
  return table.map.data();
}

// The byte map a text comparison goes through, or nullptr for plain bytes. An alternate
// collating sequence replaces the case folding: it defines the whole order itself.
const uint8_t* TextMap(bool caseInsensitive, const Acs* acs) {
  if (acs) return acs->map.data();
  if (caseInsensitive) return FoldMap();
  return nullptr;
}

bool IsTextType(uint8_t type) {
  return type == etString || type == etLString || type == etZString;
}

// The encoders write at p and return the end of what they wrote; a value of n bytes takes at
// most 2n + 2 (a variable-length text whose every byte is zero). Every key read and write
// normalises its key, so the bytes are placed directly rather than appended one at a time.
constexpr size_t EncodedBound(size_t n) { return 2 * n + 2; }

// Fixed-length text: every byte over the whole length counts (blank padding included).
uint8_t* PutFixedText(uint8_t* p, const uint8_t* v, size_t n, const uint8_t* map) {
  if (!map) {
    std::memcpy(p, v, n);
    return p + n;
  }
  for (size_t i = 0; i < n; ++i) p[i] = map[v[i]];
  return p + n;
}

// Variable-length text, terminated so that the encoding of one value is never a prefix of
// another's: a zero byte becomes 00 FF, the end is 00 00. A shorter text thus sorts before
// every longer text it is a prefix of, the following segment of a key cannot influence the
// order of this one, and inverting all bytes (descending) reverses the order exactly.
uint8_t* PutVarText(uint8_t* p, const uint8_t* v, size_t n, const uint8_t* map) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = map ? map[v[i]] : v[i];
    *p++ = c;
    if (c == 0) *p++ = 0xFF;
  }
  *p++ = 0;
  *p++ = 0;
  return p;
}

// Little-endian integer as big-endian bytes; signed values get their sign bit flipped so that
// negative numbers sort first.
uint8_t* PutInteger(uint8_t* p, const uint8_t* v, size_t n, bool isSigned) {
  for (size_t i = 0; i < n; ++i) p[i] = v[n - 1 - i];
  if (isSigned && n) p[0] ^= 0x80;
  return p + n;
}

uint8_t* PutRaw(uint8_t* p, const uint8_t* v, size_t n) {
  std::memcpy(p, v, n);
  return p + n;
}

// IEEE 754 float of 4 or 8 bytes in total order: positive values with the sign bit set,
// negative values inverted. -0 is folded onto +0 so that both compare equal.
uint8_t* PutIeee(uint8_t* p, const uint8_t* v, size_t n) {
  uint64_t bits = 0;
  for (size_t i = 0; i < n; ++i) bits |= static_cast<uint64_t>(v[i]) << (8 * i);
  const uint64_t sign = uint64_t(1) << (8 * n - 1);
  const uint64_t all = n == 8 ? ~uint64_t(0) : (sign << 1) - 1;
  if ((bits & ~sign) == 0) bits = 0;
  if (bits & sign)
    bits = ~bits & all;
  else
    bits |= sign;
  for (size_t i = 0; i < n; ++i) p[i] = uint8_t(bits >> (8 * (n - 1 - i)));
  return p + n;
}

// A value given as sign and a big-endian magnitude of fixed width: a marker byte (negative,
// zero, positive) followed by the magnitude, inverted for negative values.
uint8_t* PutSignMagnitude(uint8_t* p, bool negative, bool zero, const uint8_t* mag, size_t n) {
  if (zero) {
    p[0] = 0x01;
    std::memset(p + 1, 0, n);
    return p + 1 + n;
  }
  p[0] = negative ? 0x00 : 0x02;
  for (size_t i = 0; i < n; ++i) p[1 + i] = negative ? static_cast<uint8_t>(~mag[i]) : mag[i];
  return p + 1 + n;
}

// 6-byte real: byte 0 the exponent (biased, 0 means the value 0), bytes 1-5 the mantissa from
// its low byte upwards, the sign in the top bit of byte 5. The magnitude orders by exponent,
// then by mantissa from its high end.
uint8_t* PutReal6(uint8_t* p, const uint8_t* v) {
  const uint8_t mag[6] = {v[0], static_cast<uint8_t>(v[5] & 0x7F), v[4], v[3], v[2], v[1]};
  return PutSignMagnitude(p, (v[5] & 0x80) != 0, v[0] == 0, mag, 6);
}

// Microsoft binary float of 4 or 8 bytes: the exponent in the last byte (0 means 0), the sign
// in the top bit of the byte before it, the mantissa below.
uint8_t* PutBFloat(uint8_t* p, const uint8_t* v, size_t n) {
  uint8_t mag[8];
  mag[0] = v[n - 1];
  mag[1] = static_cast<uint8_t>(v[n - 2] & 0x7F);
  for (size_t i = 2; i < n; ++i) mag[i] = v[n - 1 - i];
  return PutSignMagnitude(p, (v[n - 2] & 0x80) != 0, v[n - 1] == 0, mag, n);
}

// Packed decimal: two digits a byte, most significant first, the sign in the last half-byte
// (0xD and 0xB negative, anything else positive). All values of one field have the same
// number of digits and decimals, so the digit bytes order the magnitude directly.
uint8_t* PutDecimal(uint8_t* p, const uint8_t* v, size_t n) {
  uint8_t digits[kMaxKeyLength];
  n = std::min(n, kMaxKeyLength);
  std::memcpy(digits, v, n);
  const uint8_t signNibble = digits[n - 1] & 0x0F;
  digits[n - 1] &= 0xF0;
  bool zero = std::all_of(digits, digits + n, [](uint8_t c) { return c == 0; });
  return PutSignMagnitude(p, signNibble == 0x0D || signNibble == 0x0B, zero, digits, n);
}

uint8_t AsciiDigit(uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Numeric ASCII with the sign over-punched into the last digit ('{', 'A'-'I' positive,
// '}', 'J'-'R' negative, and the ASCII form 'p'-'y' negative); separate sign variants carry
// '+'/'-' as their last byte. Leading blanks count as zeros.
uint8_t* PutNumeric(uint8_t* p, const uint8_t* v, size_t n, bool trailingSign) {
  uint8_t digits[kMaxKeyLength];
  n = std::min(n, kMaxKeyLength);
  bool negative = false;
  size_t count = n;
  if (trailingSign) {
    negative = v[n - 1] == '-';
    count = n - 1;
    for (size_t i = 0; i < count; ++i) digits[i] = AsciiDigit(v[i]);
  } else {
    for (size_t i = 0; i + 1 < n; ++i) digits[i] = AsciiDigit(v[i]);
    const uint8_t last = v[n - 1];
    uint8_t d = 0;
    if (last >= '0' && last <= '9') {
      d = last - '0';
    } else if (last == '{') {
      d = 0;
    } else if (last >= 'A' && last <= 'I') {
      d = last - 'A' + 1;
    } else if (last == '}') {
      negative = true;
    } else if (last >= 'J' && last <= 'R') {
      d = last - 'J' + 1;
      negative = true;
    } else if (last >= 'p' && last <= 'y') {
      d = last - 'p';
      negative = true;
    }
    digits[n - 1] = d;
  }
  bool zero = std::all_of(digits, digits + count, [](uint8_t c) { return c == 0; });
  return PutSignMagnitude(p, negative, zero, digits, count);
}

// Writes the ascending, order-preserving encoding of one value of the given type.
// `extended` false means a classic segment: text, or plain bytes with `binary`.
uint8_t* PutValue(uint8_t* p, bool extended, uint8_t type, bool binary, const uint8_t* v, size_t n,
                  const uint8_t* textMap) {
  if (n == 0) return p;
  if (!extended) return binary ? PutRaw(p, v, n) : PutFixedText(p, v, n, textMap);
  switch (type) {
    case etString:
      return PutFixedText(p, v, n, textMap);
    case etLString: {
      size_t len = std::min<size_t>(v[0], n - 1);
      return PutVarText(p, v + 1, len, textMap);
    }
    case etZString: {
      const void* zero = std::memchr(v, 0, n);
      size_t len = zero ? static_cast<const uint8_t*>(zero) - v : n;
      return PutVarText(p, v, len, textMap);
    }
    case etInteger:
    case etAutoInc:
    case etCurrency:
      return PutInteger(p, v, n, true);
    case etUnsigned:
    case etDate:       // day, month, year: little-endian order is year, month, day
    case etTime:       // hundredths, seconds, minutes, hours
    case etTimestamp:
    case etLogical:
      return PutInteger(p, v, n, false);
    case etFloat:
      return n == 4 || n == 8 ? PutIeee(p, v, n) : PutRaw(p, v, n);
    case etBFloat:
      return n == 4 || n == 8 ? PutBFloat(p, v, n) : PutRaw(p, v, n);
    case etReal6:
      return n == 6 ? PutReal6(p, v) : PutRaw(p, v, n);
    case etDecimal:
    case etMoney:
      return PutDecimal(p, v, n);
    case etNumeric:
    case etNumericSA:
      return PutNumeric(p, v, n, false);
    case etNumericSTS:
      return PutNumeric(p, v, n, true);
    default:  // bit, note, lvar, blob and unknown types: plain bytes
      return PutRaw(p, v, n);
  }
}

const Acs* SegmentAcs(const KeySegment& seg, const std::vector<Acs>& acsTable) {
  if (!(seg.flags & kfAlternate) || seg.acs >= acsTable.size()) return nullptr;
  return &acsTable[seg.acs];
}

// One segment's value v (seg.length bytes) at p, at most EncodedBound(seg.length) bytes.
uint8_t* PutSegment(uint8_t* p, const KeySegment& seg, const uint8_t* v, const std::vector<Acs>& acsTable) {
  const bool extended = (seg.flags & kfExtended) != 0;
  const bool text = extended ? IsTextType(seg.type) : !(seg.flags & kfBinary);
  const uint8_t* map =
      text ? TextMap((seg.flags & kfCaseInsensitive) != 0, SegmentAcs(seg, acsTable)) : nullptr;
  uint8_t* const start = p;
  p = PutValue(p, extended, seg.type, (seg.flags & kfBinary) != 0, v, seg.length, map);
  if (seg.flags & kfDescending) {
    for (uint8_t* q = start; q < p; ++q) *q = static_cast<uint8_t>(~*q);
  }
  return p;
}

// The room a key's normalised form can take at most.
size_t KeyBound(const KeyDef& key) {
  size_t bound = 0;
  for (const auto& seg : key.segments) bound += EncodedBound(seg.length);
  return bound;
}

// Copies n bytes from src (srcLength available) at offset, zero-filling what lies beyond.
void CopyZeroFilled(uint8_t* dst, const uint8_t* src, size_t srcLength, size_t offset,
                    size_t n) {
  size_t avail = offset < srcLength ? std::min(n, srcLength - offset) : 0;
  if (avail) std::memcpy(dst, src + offset, avail);
  if (avail < n) std::memset(dst + avail, 0, n - avail);
}

}  // namespace

// Status for a segment's extended type and length: 0, 29 (length does not suit the type) or
// 49 (no key type).
int ValidateTypeLength(uint8_t type, uint16_t length) {
  auto oneOf = [length](std::initializer_list<uint16_t> allowed) {
    return std::find(allowed.begin(), allowed.end(), length) != allowed.end() ? 0 : 29;
  };
  switch (type) {
    case etString:
    case etLString:
    case etZString:
    case etDecimal:
    case etMoney:
    case etNumeric:
    case etNumericSA:
    case etBit:
      return 0;
    case etNumericSTS:
      return length >= 2 ? 0 : 29;
    case etInteger:
    case etUnsigned:
      return oneOf({1, 2, 4, 8});
    case etFloat:
    case etBFloat:
      return oneOf({4, 8});
    case etDate:
    case etTime:
      return oneOf({4});
    case etTimestamp:
    case etCurrency:
      return oneOf({8});
    case etAutoInc:
      return oneOf({2, 4});
    case etLogical:
      return oneOf({1, 2});
    case etReal6:
      return oneOf({6});
    default:  // note, lvar, blob and unknown codes cannot be keys
      return 49;
  }
}

bool Acs::FromBlock(const uint8_t* block265, Acs& out) {
  if (!block265 || block265[0] != 0xAC) return false;
  std::memcpy(out.name.data(), block265 + 1, out.name.size());
  std::memcpy(out.map.data(), block265 + 9, out.map.size());
  return true;
}

void Acs::ToBlock(uint8_t* block265) const {
  block265[0] = 0xAC;
  std::memcpy(block265 + 1, name.data(), name.size());
  std::memcpy(block265 + 9, map.data(), map.size());
}

uint16_t KeyDef::Length() const {
  size_t total = 0;
  for (const auto& s : segments) total += s.length;
  return static_cast<uint16_t>(std::min<size_t>(total, 0xFFFF));
}

bool KeyDef::IsAutoInc() const {
  return segments.size() == 1 && (segments[0].flags & kfExtended) &&
         segments[0].type == etAutoInc;
}

std::string ExtractKeyValue(const KeyDef& key, const uint8_t* record, size_t recordLength) {
  std::string out;
  ExtractKeyValueInto(key, record, recordLength, out);
  return out;
}

void ExtractKeyValueInto(const KeyDef& key, const uint8_t* record, size_t recordLength, std::string& out) {
  out.assign(key.Length(), '\0');
  size_t at = 0;
  for (const auto& seg : key.segments) {
    if (at + seg.length > out.size()) break;
    if (seg.position >= 1 && record)
      CopyZeroFilled(reinterpret_cast<uint8_t*>(out.data()) + at, record, recordLength,
                     seg.position - 1u, seg.length);
    at += seg.length;
  }
}

std::string NormalizeKey(const KeyDef& key, const uint8_t* keyValue, size_t keyLength,
                         const std::vector<Acs>& acsTable) {
  std::string out;
  out.reserve(key.Length() + 8);
  NormalizeKeyInto(key, keyValue, keyLength, acsTable, out);
  return out;
}

void NormalizeKeyInto(const KeyDef& key, const uint8_t* keyValue, size_t keyLength,
                      const std::vector<Acs>& acsTable, std::string& out) {
  out.resize(KeyBound(key));
  uint8_t* const first = reinterpret_cast<uint8_t*>(out.data());
  uint8_t* p = first;
  std::vector<uint8_t> segmentBytes;
  size_t at = 0;
  for (const auto& seg : key.segments) {
    if (seg.length == 0) continue;
    const uint8_t* v;
    if (keyValue && at + seg.length <= keyLength) {
      v = keyValue + at;
    } else {
      segmentBytes.resize(seg.length);
      CopyZeroFilled(segmentBytes.data(), keyValue ? keyValue : segmentBytes.data(),
                     keyValue ? keyLength : 0, at, seg.length);
      v = segmentBytes.data();
    }
    p = PutSegment(p, seg, v, acsTable);
    at += seg.length;
  }
  out.resize(size_t(p - first));
}

void NormalizeRecordKey(const KeyDef& key, const uint8_t* record, size_t recordLength,
                        const std::vector<Acs>& acsTable, std::string& out) {
  size_t total = 0;
  for (const auto& seg : key.segments) total += seg.length;
  if (total > 0xFFFF) {  // a key value longer than its length field: the long way, as it cuts
    const std::string value = ExtractKeyValue(key, record, recordLength);
    NormalizeKeyInto(key, reinterpret_cast<const uint8_t*>(value.data()), value.size(), acsTable, out);
    return;
  }
  out.resize(KeyBound(key));
  uint8_t* const first = reinterpret_cast<uint8_t*>(out.data());
  uint8_t* p = first;
  std::vector<uint8_t> segmentBytes;  // only for a segment that lies (partly) beyond the record
  for (const auto& seg : key.segments) {
    if (seg.length == 0) continue;
    const size_t offset = seg.position >= 1 ? seg.position - 1u : 0;
    const uint8_t* v;
    if (seg.position >= 1 && record && offset + seg.length <= recordLength) {
      v = record + offset;
    } else {
      segmentBytes.assign(seg.length, 0);
      if (seg.position >= 1 && record) CopyZeroFilled(segmentBytes.data(), record, recordLength, offset, seg.length);
      v = segmentBytes.data();
    }
    p = PutSegment(p, seg, v, acsTable);
  }
  out.resize(size_t(p - first));
}

bool IsExcludedNull(const KeyDef& key, const uint8_t* record, size_t recordLength) {
  const uint16_t flags = key.Flags();
  if (!(flags & (kfNull | kfNullAnySegment)) || key.segments.empty()) return false;
  const bool any = (flags & kfNullAnySegment) != 0;
  for (const auto& seg : key.segments) {
    bool allNull = true;
    for (size_t i = 0; i < seg.length && allNull; ++i) {
      size_t at = static_cast<size_t>(seg.position) - 1 + i;
      uint8_t c = (seg.position >= 1 && record && at < recordLength) ? record[at] : 0;
      allNull = c == seg.nullValue;
    }
    if (any && allNull) return true;
    if (!any && !allNull) return false;
  }
  return !any;
}

int ValidateKey(const KeyDef& key, uint16_t recordLength, size_t acsCount) {
  if (key.segments.empty()) return 29;
  const uint16_t keyLevel = key.segments.front().flags & kKeyLevelFlags;
  size_t total = 0;
  for (const auto& seg : key.segments) {
    if (seg.position == 0 || seg.position > recordLength) return 27;
    if (seg.length == 0) return 29;
    if (static_cast<size_t>(seg.position) - 1 + seg.length > recordLength) return 27;
    total += seg.length;
    if (total > kMaxKeyLength) return 29;
    if ((seg.flags & kKeyLevelFlags) != keyLevel) return 45;
    if (seg.flags & kfExtended) {
      if (int status = ValidateTypeLength(seg.type, seg.length)) return status;
    }
    if ((seg.flags & kfAlternate) && seg.acs >= acsCount) return 48;
  }
  return 0;
}

int CompareValues(uint8_t type, const uint8_t* a, const uint8_t* b, uint16_t length,
                  bool caseInsensitive, const Acs* acs) {
  if (length == 0) return 0;
  const uint8_t* map = IsTextType(type) ? TextMap(caseInsensitive, acs) : nullptr;
  if (type == etString || type == etBit || type == etNote || type == etLVar ||
      type == etBlob) {
    // Fixed-length bytes: compared in place, the common case of filters on text fields.
    for (size_t i = 0; i < length; ++i) {
      uint8_t x = map ? map[a[i]] : a[i];
      uint8_t y = map ? map[b[i]] : b[i];
      if (x != y) return x < y ? -1 : 1;
    }
    return 0;
  }
  std::string ka(EncodedBound(length), '\0'), kb(EncodedBound(length), '\0');
  ka.resize(size_t(PutValue(reinterpret_cast<uint8_t*>(ka.data()), true, type, false, a, length, map) -
                   reinterpret_cast<uint8_t*>(ka.data())));
  kb.resize(size_t(PutValue(reinterpret_cast<uint8_t*>(kb.data()), true, type, false, b, length, map) -
                   reinterpret_cast<uint8_t*>(kb.data())));
  int c = ka.compare(kb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace btrv
