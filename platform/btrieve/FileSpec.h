#pragma once
// The file specification in the byte layout Create receives and Stat returns: a 16-byte file
// header, 16 bytes per key segment, then the 265-byte alternate collating sequences.

#include "Backend.h"

#include <cstdint>
#include <string>

namespace btrv {

constexpr size_t kFileHeaderSize = 16;
constexpr size_t kKeySpecSize = 16;
constexpr size_t kAcsBlockSize = 265;
constexpr size_t kMaxKeys = 119;

// Reads a Create data buffer. Returns 0 or the status Create reports for it.
int ParseFileSpec(const uint8_t* buffer, size_t length, TFileSpec& spec);

// The Stat layout: record count in bytes 6-9 of the header, the key number of every segment in
// its byte 14, the number of distinct values of a key in bytes 6-9 of its segments where it is
// known without a scan (a key without duplicates and null flags holds one value per record).
std::string FileSpecBytes(const TFileSpec& spec, uint64_t records);

// The form kept inside a data file (Stat's layout without counts).
inline std::string StoredSpecBytes(const TFileSpec& spec) { return FileSpecBytes(spec, 0); }

}  // namespace btrv
