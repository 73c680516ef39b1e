#pragma once
// What the stand-in engine library of the binding tests records and answers; shared by the
// library and the tests that read its state through dlsym.

#include <cstdint>

extern "C" {

struct TFakeCall {
  int Calls;
  uint16_t Op;
  uint16_t DataLen;
  uint8_t KeyLen;
  int8_t KeyNum;
  bool WithId;
  void* ClientId;
};

// One scripted answer: status, returned length and data, and what the call brought.
struct TFakeAnswer {
  int16_t Status;
  uint16_t Length;
  uint8_t Data[512];
  uint16_t SeenOp;
  char SeenSignature[2];
};

// The real engine's entries, for the passing-on mode.
typedef int16_t (*TFakeForwardCall)(uint16_t, void*, void*, uint16_t*, void*, uint8_t, int8_t);
typedef int16_t (*TFakeForwardCallId)(uint16_t, void*, void*, uint16_t*, void*, uint8_t, int8_t, void*);

}
