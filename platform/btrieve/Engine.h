#pragma once
// The call layer behind BTRCALL/BTRCALLID: position blocks, clients, transactions, record
// locks, and the operations on top of the storage backend.

#include <cstdint>

namespace btrv {

// clientId: 16 bytes, or null for the default client of BTRCALL.
int16_t EngineCall(uint16_t op, void* posBlock, void* data, uint16_t* dataLen, void* keyBuf,
                   uint8_t keyLen, int8_t keyNum, const void* clientId);

// How long a wait lock waits for another holder before the read fails with 84.
void SetLockWaitLimitMs(int ms);

}  // namespace btrv
