#pragma once
// The byte order of the call interface's buffers (file specifications, extended-read
// descriptors): little endian, whatever the machine.

#include <cstdint>

namespace btrv {

inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace btrv
