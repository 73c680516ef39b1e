#pragma once
// Program-wide declarations: the engine call through the program's own link to the
// engine library (the program does not start without it). The splash window and the
// one-time conversion use it to ask for the engine version under a client identity
// of their own.

#include <cstdint>

namespace btrv {

// Same argument handling as CallBtrieveID (length copy, key length 255, key number
// as a byte), without load or null checks.
int16_t BtrvCallId(uint16_t operation, void* positionBlock, void* dataBuffer,
                   void* clientIdentity, int keyNumber, void* keyBuffer, uint16_t& dataLength);

}  // namespace btrv
