// libFuzzer target over the registry store's text form: any file contents parse without a
// crash, and what the store writes back reads as the same tree, which it writes identically.

#include "RegistryStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const TRegTree tree = TRegTree::Parse(input);
  const QByteArray written = tree.Serialize(QStringLiteral("HKEY_CURRENT_USER"));
  int errors = 0;
  const TRegTree again = TRegTree::Parse(written, &errors);
  if (errors != 0 || again.Serialize(QStringLiteral("HKEY_CURRENT_USER")) != written) {
    std::fprintf(stderr, "the written form does not read back as written (%d unreadable lines)\n", errors);
    std::abort();
  }
  return 0;
}
