#pragma once
// Shared helpers of the engine tests: a temporary directory, calls through BTRCALL, Create
// buffers from segment lists, and value encoders of the key types.

#include "Engine.h"
#include "KeyCodec.h"
#include "TestServer.h"
#include "btrapi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace enginetest {

using Bytes = std::string;

struct TSeg {
  uint16_t position;  // 1-based
  uint16_t length;
  uint16_t flags;
  uint8_t type = btrv::etString;
  uint8_t nullValue = 0;
  uint8_t acs = 0;
};

inline void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); }
inline uint32_t Get32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return v;
}

// The Create buffer: keys is a list of keys, each a list of segments (the segmented flag is
// set on all but the last segment of a key).
inline Bytes CreateBuffer(uint16_t recordLength, const std::vector<std::vector<TSeg>>& keys,
                          uint16_t fileFlags = 0, uint16_t pageSize = 1024,
                          const std::vector<Bytes>& acsBlocks = {}) {
  Bytes b(16, '\0');
  Put16(b, 0, recordLength);
  Put16(b, 2, pageSize);
  Put16(b, 4, uint16_t(keys.size()));
  Put16(b, 10, fileFlags);
  for (const auto& key : keys) {
    for (size_t i = 0; i < key.size(); ++i) {
      Bytes s(16, '\0');
      Put16(s, 0, key[i].position);
      Put16(s, 2, key[i].length);
      Put16(s, 4, uint16_t(key[i].flags | btrv::kfExtended | (i + 1 < key.size() ? btrv::kfSegmented : 0)));
      s[10] = char(key[i].type);
      s[11] = char(key[i].nullValue);
      s[15] = char(key[i].acs);
      b += s;
    }
  }
  for (const Bytes& acs : acsBlocks) b += acs;
  return b;
}

// Encoders of stored values.
inline Bytes I16(int16_t v) { Bytes b(2, '\0'); Put16(b, 0, uint16_t(v)); return b; }
inline Bytes I32(int32_t v) { Bytes b(4, '\0'); Put32(b, 0, uint32_t(v)); return b; }
inline Bytes U16(uint16_t v) { Bytes b(2, '\0'); Put16(b, 0, v); return b; }
inline Bytes F32(float v) { Bytes b(4, '\0'); std::memcpy(b.data(), &v, 4); return b; }
inline Bytes F64(double v) { Bytes b(8, '\0'); std::memcpy(b.data(), &v, 8); return b; }
inline Bytes Date(int d, int m, int y) { Bytes b(4, '\0'); b[0] = char(d); b[1] = char(m); Put16(b, 2, uint16_t(y)); return b; }
inline Bytes Time(int h, int m, int s, int hs) { Bytes b(4, '\0'); b[0] = char(hs); b[1] = char(s); b[2] = char(m); b[3] = char(h); return b; }
inline Bytes Str(const std::string& s, size_t n) { Bytes b(n, ' '); std::memcpy(b.data(), s.data(), std::min(n, s.size())); return b; }
inline Bytes ZStr(const std::string& s, size_t n) { Bytes b(n, '\0'); std::memcpy(b.data(), s.data(), std::min(n - 1, s.size())); return b; }
inline Bytes LStr(const std::string& s, size_t n) { Bytes b(n, '\0'); b[0] = char(s.size()); std::memcpy(b.data() + 1, s.data(), std::min(n - 1, s.size())); return b; }
inline Bytes Logical(bool v) { return Bytes(1, v ? '\1' : '\0'); }
// Packed decimal: digits two per byte, sign nibble last (0xF positive, 0xD negative).
inline Bytes Bcd(long long v, size_t n) {
  Bytes b(n, '\0');
  const bool negative = v < 0;
  unsigned long long a = negative ? 0ull - (unsigned long long)v : (unsigned long long)v;
  std::vector<int> nibbles(n * 2, 0);
  nibbles.back() = negative ? 0xD : 0xF;
  for (int i = int(nibbles.size()) - 2; i >= 0 && a; --i, a /= 10) nibbles[size_t(i)] = int(a % 10);
  for (size_t i = 0; i < n; ++i) b[i] = char((nibbles[2 * i] << 4) | nibbles[2 * i + 1]);
  return b;
}
// Six-byte real: exponent with bias 129 (0: zero), 39 mantissa bits, sign in the top bit.
inline Bytes Real6(double v) {
  Bytes b(6, '\0');
  if (v == 0) return b;
  int ex = 0;
  const double m = std::frexp(std::fabs(v), &ex);  // [0.5, 1)
  uint64_t f = uint64_t(std::llround((2 * m - 1) * double(1ull << 39)));
  b[0] = char(ex + 128);
  for (int i = 0; i < 5; ++i) b[1 + i] = char((f >> (8 * i)) & 0xFF);
  if (v < 0) b[5] = char(uint8_t(b[5]) | 0x80);
  return b;
}

// Every suite runs on both stores: the parameter is true for the database server.
class EngineFixture : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/enginetestXXXXXX";
    dir_ = mkdtemp(tmpl);
    if (Server()) {
      const TTestServer& server = TTestServer::Get();
      if (server.Connection().empty()) GTEST_SKIP() << server.Reason();
      btrv::SetStorage(server.Connection(), "");
    }
  }
  void TearDown() override {
    BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
    btrv::SetStorage("", "");
    std::filesystem::remove_all(dir_);
  }

  bool Server() const { return GetParam(); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  struct TPos {
    uint8_t block[BTR_POS_BLOCK_SIZE] = {};
    uint32_t Physical() const {
      uint32_t v;
      std::memcpy(&v, block + BTR_POS_OFFSET, 4);
      return v;
    }
  };

  // A call with a data buffer of the given capacity; data and key come back in the strings.
  int Call(int op, TPos& pos, Bytes& data, Bytes& key, int keyNum, size_t capacity = 0,
           const void* client = nullptr) {
    if (capacity == 0) capacity = std::max<size_t>(data.size(), 1);
    data.resize(std::max(capacity, data.size()));
    key.resize(255);
    uint16_t len = uint16_t(capacity);
    const int status = client ? BTRCALLID(uint16_t(op), pos.block, data.data(), &len, key.data(), 255,
                                          int8_t(keyNum), const_cast<void*>(client))
                              : BTRCALL(uint16_t(op), pos.block, data.data(), &len, key.data(), 255, int8_t(keyNum));
    data.resize(len);
    return status;
  }

  int Create(const std::string& name, const Bytes& spec, int keyNum = 0) {
    TPos pos;
    Bytes data = spec, key = PathKey(name);
    return Call(B_CREATE, pos, data, key, keyNum);
  }

  Bytes PathKey(const std::string& name) const {
    Bytes key = name.find('/') == 0 ? name : Path(name);
    key.resize(255, '\0');
    return key;
  }

  int Open(TPos& pos, const std::string& name, int mode = 0, const void* client = nullptr) {
    Bytes data(1, '\0'), key = PathKey(name);
    return Call(B_OPEN, pos, data, key, mode, 1, client);
  }

  int Close(TPos& pos) {
    Bytes data, key;
    return Call(B_CLOSE, pos, data, key, 0, 1);
  }

  int Insert(TPos& pos, const Bytes& record, int keyNum = 0) {
    Bytes data = record, key;
    return Call(B_INSERT, pos, data, key, keyNum, record.size());
  }

  // A read: returns the status, the record in rec and the key buffer in key.
  int Read(int op, TPos& pos, int keyNum, Bytes& rec, const Bytes& keyIn = Bytes(), size_t capacity = 4096) {
    Bytes key = keyIn;
    rec.assign(capacity, '\0');
    const int status = Call(op, pos, rec, key, keyNum, capacity);
    lastKey_ = key;
    return status;
  }

  std::string dir_;
  Bytes lastKey_;
};

}  // namespace enginetest

// Runs the fixture's tests on the local files and on the database server.
#define ENGINE_ON_BOTH_STORES(Fixture)                                                  \
  INSTANTIATE_TEST_SUITE_P(Stores, Fixture, ::testing::Values(false, true),            \
                           [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Server" : "Local"; })
// Tests of what only the local files have (their bytes on the disk, their commit records).
#define LOCAL_FILES_ONLY()                                                                \
  if (Server()) GTEST_SKIP() << "local files only"
