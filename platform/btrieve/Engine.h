#pragma once
// The call layer behind BTRCALL/BTRCALLID: position blocks, clients, transactions, record
// locks, and the operations on top of the storage backend.

#include <cstdint>
#include <string>

namespace btrv {

// clientId: 16 bytes, or null for the default client of BTRCALL.
int16_t EngineCall(uint16_t op, void* posBlock, void* data, uint16_t* dataLen, void* keyBuf,
                   uint8_t keyLen, int8_t keyNum, const void* clientId);

// BTRFILE: whole files of the current store (btrapi.h).
int16_t EngineFileCall(uint16_t op, const char* path, const char* other, char* list, uint32_t* listLength);

// How long a wait lock waits for another holder before the read fails with 84.
void SetLockWaitLimitMs(int ms);

// The store of files opened or created from now on: connection empty = local files, else a
// libpq connection string of the database server; data file names on the server are taken
// relative to dataRoot (empty: the whole path).
void SetStorage(const std::string& connection, const std::string& dataRoot);

}  // namespace btrv
