// libwbtrv32.so as a program binds it: by name at run time, with exactly three entries.

#include "btrapi.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using TBtrCallId = int16_t (*)(uint16_t, void*, void*, uint16_t*, void*, uint8_t, int8_t, void*);

std::string LibraryPath() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&LibraryPath), &info);
  std::string self = info.dli_fname ? info.dli_fname : "";
  const size_t slash = self.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/libwbtrv32.so";
}

TEST(AbiTest, ExportsOnlyTheThreeEntries) {
  void* lib = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"BTRCALL", "BTRCALLID", "BTRCALLBACK"}) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // internals are not reachable; a name found through the library's own dependencies is
  // not one of its exports
  for (const char* name : {"_ZN4btrv10EngineCallEtPvS0_PtS0_haPKv", "sqlite3_open_v2",
                           "_ZN4btrv12NormalizeKeyERKNS_6KeyDefEPKhmRKSt6vectorINS_3AcsESaIS6_EE"}) {
    void* symbol = dlsym(lib, name);
    Dl_info where{};
    if (symbol && dladdr(symbol, &where) && where.dli_fname) {
      EXPECT_EQ(std::string(where.dli_fname).find("libwbtrv32"), std::string::npos) << name;
    }
  }

  // a version request under a client identity of its own, then Stop for that client
  auto call = reinterpret_cast<TBtrCallId>(dlsym(lib, "BTRCALLID"));
  ASSERT_NE(call, nullptr);
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {}, data[15] = {}, key[256] = {};
  uint8_t client[BTR_CLIENT_ID_SIZE] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'M', 'T', 50, 0};
  uint16_t len = 15;
  EXPECT_EQ(call(B_VERSION, pos, data, &len, key, 255, 0, client), 0);
  EXPECT_EQ(len, 15);
  EXPECT_EQ(call(B_STOP, pos, data, &len, key, 255, 0, client), 0);
  dlclose(lib);
}

}  // namespace
