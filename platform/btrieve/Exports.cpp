// The three entries of libwbtrv32.so; everything else in the library is hidden.

#include "Engine.h"
#include "btrapi.h"

extern "C" {

int16_t BTRCALL(uint16_t op, void* posBlock, void* data, uint16_t* dataLen, void* keyBuf,
                uint8_t keyLen, int8_t keyNum) {
  return btrv::EngineCall(op, posBlock, data, dataLen, keyBuf, keyLen, keyNum, nullptr);
}

int16_t BTRCALLID(uint16_t op, void* posBlock, void* data, uint16_t* dataLen, void* keyBuf,
                  uint8_t keyLen, int8_t keyNum, void* clientId) {
  return btrv::EngineCall(op, posBlock, data, dataLen, keyBuf, keyLen, keyNum, clientId);
}

int16_t BTRCALLBACK(uint16_t, uint16_t, void*, void** previous, void*, void** previousUserData, void*) {
  if (previous) *previous = nullptr;
  if (previousUserData) *previousUserData = nullptr;
  return 0;
}

}
