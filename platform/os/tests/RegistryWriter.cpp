// Helper process of the registry tests: writes Count integer values Prefix0..Prefix<Count-1>
// into one key of the per-user store in Folder, each write its own change of the file.
#include "TRegistry.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: os_registry_writer FOLDER KEY PREFIX COUNT\n");
    return 2;
  }
  TRegistry::SetStoreFolders(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[1]));
  const QString key = QString::fromLocal8Bit(argv[2]);
  const QString prefix = QString::fromLocal8Bit(argv[3]);
  const int count = std::atoi(argv[4]);
  try {
    for (int i = 0; i < count; ++i) {
      TRegistry reg(HKEY_CURRENT_USER);
      if (!reg.OpenKey(key, true)) return 1;
      reg.WriteInteger(prefix + QString::number(i), i);
    }
  } catch (const ERegistryException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
