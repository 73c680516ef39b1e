#pragma once
// What every store keeps with a record: the sequence numbers as bytes and the record's 64-bit
// checksum (version, sequence numbers and bytes), verified on every read.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace btrv {

// The sequence numbers as bytes (eight a number, least significant first) into out, whose
// buffer a caller writing record after record keeps.
inline void SeqsToBlobInto(const std::vector<int64_t>& seqs, std::string& out) {
  out.resize(seqs.size() * 8);
  for (size_t k = 0; k < seqs.size(); ++k)
    for (int i = 0; i < 8; ++i) out[k * 8 + size_t(i)] = char(uint8_t(uint64_t(seqs[k]) >> (8 * i)));
}

inline std::string SeqsToBlob(const std::vector<int64_t>& seqs) {
  std::string out;
  SeqsToBlobInto(seqs, out);
  return out;
}

inline void BlobToSeqs(const void* p, int n, std::vector<int64_t>& seqs) {
  seqs.clear();
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (int off = 0; off + 8 <= n; off += 8) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(b[off + i]) << (8 * i);
    seqs.push_back(int64_t(v));
  }
}

// 64-bit checksum of a stored record: eight bytes a step, each mixed in by multiply and shift.
inline uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

inline uint64_t SumBytes(uint64_t h, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  h = Mix(h, n);
  size_t i = 0;
  // Four words a turn while they last (every record read pays for this loop); the words go
  // in one by one all the same, so the sum is the one the single steps give.
  for (; i + 32 <= n; i += 32) {
    uint64_t v[4];
    std::memcpy(v, b + i, 32);
    h = Mix(h, v[0]);
    h = Mix(h, v[1]);
    h = Mix(h, v[2]);
    h = Mix(h, v[3]);
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, b + i, 8);
    h = Mix(h, v);
  }
  uint64_t tail = 0;
  for (size_t j = 0; i + j < n; ++j) tail |= uint64_t(b[i + j]) << (8 * j);
  return Mix(h, tail);
}

inline int64_t RecordSum(int64_t version, const void* seqs, size_t seqLength, const void* data, size_t length) {
  uint64_t h = Mix(0x5356425453554D31ull, uint64_t(version));
  h = SumBytes(h, seqs, seqLength);
  h = SumBytes(h, data, length);
  return int64_t(h);
}

// A record id as the engine hands it out: a 32-bit position, never 0.
inline bool ValidId(int64_t id) { return id > 0 && id <= int64_t(0xFFFFFFFFu); }

}  // namespace btrv
