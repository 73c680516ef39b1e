#pragma once
// Run-time binding of the engine's client library, loaded by name on first use.
// Every table and database component calls the engine through these wrappers.

#include <QString>

#include <cstdint>

namespace btrv {

using TBTRCALL = int16_t (*)(uint16_t op, void* posBlock, void* data, uint16_t* dataLen,
                             void* keyBuf, uint8_t keyLen, int8_t keyNum);
using TBTRCALLID = int16_t (*)(uint16_t op, void* posBlock, void* data, uint16_t* dataLen,
                               void* keyBuf, uint8_t keyLen, int8_t keyNum, void* clientId);

// Calls BTRCALL with a length copy, the key length 255 and the key number as a byte.
// Status 20 when the library cannot be loaded (tried again on the next call),
// status 1 for a null position block, data buffer or key buffer.
int16_t CallBtrieve(uint16_t operation, void* positionBlock, void* dataBuffer, int keyNumber,
                    void* keyBuffer, uint16_t& dataLength);
// The same through BTRCALLID with the client identity (16 bytes).
int16_t CallBtrieveID(uint16_t operation, void* positionBlock, void* dataBuffer,
                      void* clientIdentity, int keyNumber, void* keyBuffer, uint16_t& dataLength);

// Loads the library "WBTRV32" (libwbtrv32.so from the program's own directory, else
// from the library path); 0 when loaded, 20 when not.
int16_t LoadBtrieve();
bool BtrieveLoaded();
// Frees the library when it was loaded.
void UnloadBtrieve();

// The file the binding loads; empty means the library of the name "WBTRV32". For
// tests that need a missing or a different library.
void SetBtrieveLibraryFileName(const QString& fileName);

}  // namespace btrv
