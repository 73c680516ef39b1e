/*
 * Hands one engine call to BTRCALLID and returns its status unchanged.
 */
#include "BTRVI.h"

#include "btrapi.h"

namespace btrv {

int16_t BtrvCallId(uint16_t operation, void* positionBlock, void* dataBuffer,
                   void* clientIdentity, int keyNumber, void* keyBuffer, uint16_t& dataLength) {
  uint16_t length = dataLength;
  int16_t status = BTRCALLID(operation, positionBlock, dataBuffer, &length, keyBuffer, 255,
                             int8_t(uint8_t(keyNumber)), clientIdentity);
  // Written back whatever the status, so a failed call can change dataLength too.
  dataLength = length;
  return status;
}

}  // namespace btrv
