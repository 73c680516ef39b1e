// A stand-in engine library for the binding tests: records the arguments of the last
// call and answers with a chosen status and data length, or plays a script of answers.
// With the real engine's entries set it passes every call on, except that Begin Transaction
// can be made to answer a chosen status.

#include "FakeEngine.h"

#include <cstdint>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) TFakeCall FakeLast = {};
__attribute__((visibility("default"))) uint16_t FakeReturnLength = 0;
__attribute__((visibility("default"))) int16_t FakeReturnStatus = 0;
__attribute__((visibility("default"))) TFakeAnswer FakeScript[32] = {};
__attribute__((visibility("default"))) int FakeScriptLength = 0;
__attribute__((visibility("default"))) int FakeScriptNext = 0;
__attribute__((visibility("default"))) TFakeForwardCall FakeForwardCall = nullptr;
__attribute__((visibility("default"))) TFakeForwardCallId FakeForwardCallId = nullptr;
__attribute__((visibility("default"))) int16_t FakeBeginStatus = 0;

static bool RefusedBegin(uint16_t op) { return FakeBeginStatus != 0 && op % 1000 % 100 == 19; }

static int16_t Record(uint16_t op, void* posBlock, void* data, uint16_t* dataLen, uint8_t keyLen, int8_t keyNum,
                      bool withId, void* id) {
  ++FakeLast.Calls;
  FakeLast.Op = op;
  FakeLast.DataLen = *dataLen;
  FakeLast.KeyLen = keyLen;
  FakeLast.KeyNum = keyNum;
  FakeLast.WithId = withId;
  FakeLast.ClientId = id;
  if (FakeScriptNext < FakeScriptLength) {
    TFakeAnswer& a = FakeScript[FakeScriptNext++];
    a.SeenOp = op;
    if (*dataLen >= 4) std::memcpy(a.SeenSignature, static_cast<uint8_t*>(data) + 2, 2);
    uint16_t n = a.Length < *dataLen ? a.Length : *dataLen;
    std::memcpy(data, a.Data, n);
    *dataLen = n;
    return a.Status;
  }
  *dataLen = FakeReturnLength;
  return FakeReturnStatus;
}

__attribute__((visibility("default"))) int16_t BTRCALL(uint16_t op, void* pos, void* data, uint16_t* dataLen, void* key,
                                                       uint8_t keyLen, int8_t keyNum) {
  if (FakeForwardCall) return RefusedBegin(op) ? FakeBeginStatus : FakeForwardCall(op, pos, data, dataLen, key, keyLen, keyNum);
  return Record(op, pos, data, dataLen, keyLen, keyNum, false, nullptr);
}

__attribute__((visibility("default"))) int16_t BTRCALLID(uint16_t op, void* pos, void* data, uint16_t* dataLen, void* key,
                                                         uint8_t keyLen, int8_t keyNum, void* clientId) {
  if (FakeForwardCallId)
    return RefusedBegin(op) ? FakeBeginStatus : FakeForwardCallId(op, pos, data, dataLen, key, keyLen, keyNum, clientId);
  return Record(op, pos, data, dataLen, keyLen, keyNum, true, clientId);
}

__attribute__((visibility("default"))) int16_t BTRCALLBACK(uint16_t, uint16_t, void*, void**, void*, void**, void*) {
  return 0;
}
}
