// The entries of libwbtrv32.so: the three calls and the choice of the store; everything else
// in the library is hidden.

#include "Backend.h"
#include "Engine.h"
#include "btrapi.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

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

int16_t BTRFILE(uint16_t op, const char* path, const char* other, char* list, uint32_t* listLength) {
  return btrv::EngineFileCall(op, path, other, list, listLength);
}

int16_t BTRSTORAGE(const char* connection, const char* dataRoot, char* message, uint16_t* messageLength) {
  const std::string server = connection ? connection : "";
  std::string root = dataRoot ? dataRoot : "";
  // Names on the server are relative to the root as the engine resolves paths.
  char resolved[PATH_MAX];
  if (!root.empty() && realpath(root.c_str(), resolved)) root = resolved;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string text;
  int16_t status = 0;
  if (!server.empty()) status = int16_t(btrv::PgCheckConnection(server, text));
  // Also after a failure: the files must not quietly come from the local folders instead.
  btrv::SetStorage(server, root);
  if (messageLength) {
    const size_t n = message ? std::min<size_t>(text.size(), *messageLength) : 0;
    if (n) std::memcpy(message, text.data(), n);
    *messageLength = uint16_t(n);
  }
  return status;
}

}
