/*
 * Derives each record from its number alone, so the engine and SQLite sides store identical bytes,
 * and drives one file through BTRCALL. Create has to come first, since its open call fills the
 * position block that the inserts, reads and Close pass on. These calls also share one record
 * buffer and one key buffer, so each may overwrite what the last one left. An unexpected status
 * ends the program.
 */
#pragma once
// The engine's side of the engine benchmarks: the records and the pieces of work through
// BTRCALL, on whichever store the engine is set to.

#include "btrapi.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace enginebench {

constexpr uint16_t kRecordLength = 64;  // number (key 0), name (key 1, duplicates), amount, filler
constexpr int32_t kFilterFrom = 900;    // amount >= 900 passes: a tenth of the records

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Number 1 gives name N000002919 and amount 37; number 27 gives amount 999, which passes the
// filter. The name's product stays within 32 bits up to number 271,181.
inline void MakeRecord(uint8_t* rec, int32_t number) {
  std::memset(rec, 0, kRecordLength);
  std::memcpy(rec, &number, 4);
  char name[11];
  std::snprintf(name, sizeof name, "N%09d", (number * 7919) % 5000);  // 20 duplicates a name
  // Copies the ten characters without the terminator, as key 1 is exactly ten bytes long.
  std::memcpy(rec + 4, name, 10);
  const int32_t amount = (number * 37) % 1000;
  std::memcpy(rec + 14, &amount, 4);
  std::memset(rec + 18, 'x', kRecordLength - 18);
}

inline void Check(int status, const char* what) {
  if (status != 0) {
    std::fprintf(stderr, "%s: status %d\n", what, status);
    std::exit(1);
  }
}

struct TEngineSide {
  std::string path;
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  char key[255] = {};
  uint8_t rec[kRecordLength] = {};

  // The file of the benchmarks: the record, key 0 the number, key 1 the name with duplicates.
  static std::string CreateBuffer() {
    std::string spec(16 + 32, '\0');
    auto put16 = [&](size_t at, uint16_t v) { spec[at] = char(v & 0xFF); spec[at + 1] = char(v >> 8); };
    put16(0, kRecordLength);
    put16(2, 4096);
    put16(4, 2);
    put16(16, 1);
    put16(18, 4);
    put16(20, 0x0100);
    spec[26] = 1;  // integer
    // Key positions count from 1, so 5 is the name's offset 4 in MakeRecord.
    put16(32, 5);
    put16(34, 10);
    put16(36, 0x0101);  // string, duplicates
    return spec;
  }
  void Create() {
    std::string spec = CreateBuffer();
    PathKey();
    uint16_t len = uint16_t(spec.size());
    uint8_t none[BTR_POS_BLOCK_SIZE] = {};
    Check(BTRCALL(B_CREATE, none, spec.data(), &len, key, 255, 0), "Create");
    char owner[9] = {};
    len = 9;
    // Length and key are set again because the create call receives both as writable buffers.
    PathKey();
    Check(BTRCALL(B_OPEN, pos, owner, &len, key, 255, 0), "Open");
  }
  // Zeroing first terminates the path, which must therefore be at most 254 bytes.
  void PathKey() {
    std::memset(key, 0, sizeof key);
    std::memcpy(key, path.data(), path.size());
  }
  void Close() {
    uint16_t len = 0;
    Check(BTRCALL(B_CLOSE, pos, rec, &len, key, 255, 0), "Close");
  }
  void Transaction(int op) {
    uint16_t len = 0;
    // An empty position block ties the transaction to no single file, so one begin and end can
    // cover inserts into two files.
    uint8_t none[BTR_POS_BLOCK_SIZE] = {};
    Check(BTRCALL(uint16_t(op), none, rec, &len, key, 255, 0), "Transaction");
  }
  void Insert(int32_t number) {
    MakeRecord(rec, number);
    uint16_t len = kRecordLength;
    Check(BTRCALL(B_INSERT, pos, rec, &len, key, 255, 0), "Insert");
  }
  void GetEqual(int32_t number) {
    std::memcpy(key, &number, 4);
    uint16_t len = kRecordLength;
    Check(BTRCALL(B_GET_EQUAL, pos, rec, &len, key, 255, 0), "Get Equal");
  }
  long Walk() {
    uint16_t len = kRecordLength;
    long n = 0;
    int status = BTRCALL(B_GET_FIRST, pos, rec, &len, key, 255, 0);
    while (status == 0) {
      ++n;
      // The call writes the returned length back, so the full buffer size is restored each time.
      len = kRecordLength;
      status = BTRCALL(B_GET_NEXT, pos, rec, &len, key, 255, 0);
    }
    if (status != B_END_OF_FILE) Check(status, "Get Next");
    return n;
  }
  long ExtendedWalk() {
    std::vector<uint8_t> buf(60000);
    uint16_t len = kRecordLength;
    Check(BTRCALL(B_GET_FIRST, pos, rec, &len, key, 255, 0), "Get First");
    long n = 0;
    const char* signature = "UC";
    for (;;) {
      // header, one term (amount >= kFilterFrom), extractor of the whole record
      uint8_t* d = buf.data();
      // The reply overwrites the request in the same buffer, so the request is rebuilt for every
      // call.
      std::memset(d, 0, 64);
      auto put16 = [&](size_t at, uint16_t v) { d[at] = uint8_t(v); d[at + 1] = uint8_t(v >> 8); };
      d[2] = uint8_t(signature[0]);
      d[3] = uint8_t(signature[1]);
      put16(4, 0);
      put16(6, 1);
      d[8] = 1;  // integer
      put16(9, 4);
      put16(11, 14);
      d[13] = 5;  // >=
      d[14] = 0;
      std::memcpy(d + 15, &kFilterFrom, 4);
      put16(19, 500);  // records per call
      put16(21, 1);
      put16(23, kRecordLength);
      put16(25, 0);
      put16(0, 27);
      // UC includes the current record, needed once after Get First; EG continues behind it, so no
      // record is counted twice.
      signature = "EG";
      len = uint16_t(buf.size());
      const int status = BTRCALL(B_GET_NEXT_EXTENDED, pos, d, &len, key, 255, 0);
      // Counted before the status is examined, because the call that reaches the end of the file
      // can still deliver records.
      n += d[0] | (d[1] << 8);
      if (status == B_END_OF_FILE) break;
      if (status != 0 && status != B_REJECT_COUNT_REACHED) Check(status, "Get Next Extended");
    }
    return n;
  }
};

}  // namespace enginebench
