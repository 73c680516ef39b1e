// recordfields <file> <offset>:<length>...: reads every record of a data file through the
// engine (read-only, physical order) and prints one line per record, the given byte ranges
// with trailing blanks and zero bytes cut, joined by "|". Exit status 1 when the file cannot be
// read. The scenarios use it to look at what the program wrote.

#include "btrapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Aufruf: recordfields <Datei> <Position>:<Länge>...\n");
    return 1;
  }
  std::vector<std::pair<size_t, size_t>> ranges;
  for (int i = 2; i < argc; ++i) {
    const char* colon = std::strchr(argv[i], ':');
    if (!colon) {
      std::fprintf(stderr, "Bereich ohne Länge: %s\n", argv[i]);
      return 1;
    }
    ranges.emplace_back(std::strtoul(argv[i], nullptr, 10), std::strtoul(colon + 1, nullptr, 10));
  }
  const size_t pathLength = std::strlen(argv[1]);
  char key[255] = {};
  if (pathLength >= sizeof key) {
    std::fprintf(stderr, "Pfad zu lang: %s\n", argv[1]);
    return 1;
  }
  std::memcpy(key, argv[1], pathLength);
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  char owner[1] = {};
  uint16_t len = 0;
  int status = BTRCALL(B_OPEN, pos, owner, &len, key, 255, B_KEY_READONLY);
  if (status != 0) {
    std::fprintf(stderr, "Öffnen von %s: Status %d\n", argv[1], status);
    return 1;
  }
  std::vector<uint8_t> record(65535);
  for (uint16_t op = B_STEP_FIRST;; op = B_STEP_NEXT) {
    len = uint16_t(record.size());
    status = BTRCALL(op, pos, record.data(), &len, key, 255, 0);
    if (status != 0) break;
    std::string line;
    for (size_t r = 0; r < ranges.size(); ++r) {
      std::string field;
      for (size_t i = ranges[r].first; i < ranges[r].first + ranges[r].second && i < len; ++i)
        field += char(record[i]);
      while (!field.empty() && (field.back() == ' ' || field.back() == '\0')) field.pop_back();
      line += (r ? "|" : "") + field;
    }
    std::printf("%s\n", line.c_str());
  }
  uint16_t none = 0;
  BTRCALL(B_CLOSE, pos, owner, &none, key, 255, 0);
  if (status != 9) {
    std::fprintf(stderr, "Lesen von %s: Status %d\n", argv[1], status);
    return 1;
  }
  return 0;
}
