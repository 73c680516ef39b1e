/*
 * Builds Btrieve data files by calling the engine directly through CallBtrieve, so tests need no
 * table component to prepare data. Creation packs a binary file specification; inserting and
 * deleting each open the file with a position block of their own, work through it and close it
 * again. Linking this code also registers the deep temporary folder for the whole test program.
 */
#include "DataFileMaker.h"

#include "BTRVAPI32.h"

#include "DeepTemporaryFolder.h"

#include <QFile>

#include <cstring>

namespace btrvtest {

namespace {

// The initialiser runs before main, so the environment is registered before RUN_ALL_TESTS starts;
// GoogleTest takes ownership of the pointer.
[[maybe_unused]] ::testing::Environment* const DeepFolder =
    ::testing::AddGlobalTestEnvironment(new btrvtest::TDeepTemporaryFolder);

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// At most 254 bytes are copied into the 255 zeros, so a terminating zero remains even for a longer
// path.
QByteArray NameKey(const QString& path) {
  QByteArray key(255, '\0');
  QByteArray n = QFile::encodeName(path);
  std::memcpy(key.data(), n.constData(), std::min<int>(n.size(), 254));
  return key;
}

int16_t Open(uint8_t* pos, const QString& path) {
  QByteArray key = NameKey(path);
  uint8_t owner[9] = {};
  uint16_t len = 1;
  return btrv::CallBtrieve(0, pos, owner, 0, key.data(), len);
}

void Close(uint8_t* pos) {
  uint8_t dummy[1] = {};
  uint8_t key[255] = {};
  uint16_t len = 0;
  btrv::CallBtrieve(1, pos, dummy, 0, key, len);
}
}  // namespace

bool EngineAvailable() { return btrv::LoadBtrieve() == 0; }

int16_t CreateDataFile(const QString& path, uint16_t recordLength, const std::vector<TKey>& keys,
                       uint16_t fileFlags, uint16_t pageSize) {
  size_t segments = 0;
  for (const TKey& k : keys) segments += k.size();
  // A 16-byte header, then 16 bytes per segment: keys of one and two segments need 16 + 48 = 64
  // bytes.
  std::vector<uint8_t> fileSpec(16 + 16 * segments, 0);
  Put16(&fileSpec[0], recordLength);
  Put16(&fileSpec[2], pageSize);
  Put16(&fileSpec[4], uint16_t(keys.size()));
  Put16(&fileSpec[10], fileFlags);
  size_t at = 16;
  for (const TKey& k : keys) {
    for (size_t i = 0; i < k.size(); ++i) {
      uint16_t flags = uint16_t(k[i].Flags | kfExtended);
      // Segmented tells the engine that the key goes on in the next block, so the last segment
      // must not carry it.
      if (i + 1 < k.size()) flags |= kfSegmented;
      Put16(&fileSpec[at], k[i].Position);
      Put16(&fileSpec[at + 2], k[i].Length);
      Put16(&fileSpec[at + 4], flags);
      fileSpec[at + 10] = k[i].Type;
      at += 16;
    }
  }
  uint8_t pos[128] = {};
  QByteArray key = NameKey(path);
  uint16_t len = uint16_t(fileSpec.size());
  return btrv::CallBtrieve(14, pos, fileSpec.data(), 0, key.data(), len);
}

int16_t InsertRecords(const QString& path, const std::vector<QByteArray>& records) {
  uint8_t pos[128] = {};
  int16_t s = Open(pos, path);
  if (s) return s;
  for (const QByteArray& r : records) {
    QByteArray data = r;
    uint8_t key[255] = {};
    uint16_t len = uint16_t(data.size());
    s = btrv::CallBtrieve(2, pos, data.data(), 0, key, len);
    // Records inserted before a failure stay in the file; the file is still closed and the failing
    // status returned.
    if (s) break;
  }
  Close(pos);
  return s;
}

int16_t DeleteRecordAt(const QString& path, uint32_t position, uint16_t recordLength) {
  uint8_t pos[128] = {};
  int16_t s = Open(pos, path);
  if (s) return s;
  QByteArray data(recordLength, '\0');
  // The buffer first carries the position in and then receives the record, so recordLength must be
  // at least 4.
  std::memcpy(data.data(), &position, 4);
  uint8_t key[255] = {};
  uint16_t len = recordLength;
  s = btrv::CallBtrieve(23, pos, data.data(), 0, key, len);
  if (s == 0) {
    len = recordLength;
    s = btrv::CallBtrieve(4, pos, data.data(), 0, key, len);
  }
  Close(pos);
  return s;
}

}  // namespace btrvtest
