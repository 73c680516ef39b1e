#include "TVADictionary.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "btrapi.h"

namespace {

uint16_t DictGet16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void DictPut16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

QString BlankPadded(const uint8_t* p, int size) {
  int n = 0;
  while (n < size && p[n]) ++n;
  return QString::fromLatin1(reinterpret_cast<const char*>(p), n).trimmed();
}

// One dictionary file opened read-only for the duration of a read.
class TDdf {
 public:
  ~TDdf() { Close(); }

  int Open(const QString& path) {
    const QByteArray name = path.toUtf8();
    if (name.size() > 254) return B_INVALID_FILE_NAME;
    std::memset(key_, 0, sizeof key_);
    std::memcpy(key_, name.constData(), size_t(name.size()));
    char owner[1] = {0};
    uint16_t len = 0;
    const int status = BTRCALL(B_OPEN, pos_, owner, &len, key_, 255, B_KEY_READONLY);
    open_ = status == 0;
    return status;
  }

  void Close() {
    if (!open_) return;
    uint16_t len = 0;
    BTRCALL(B_CLOSE, pos_, data_, &len, key_, 255, 0);
    open_ = false;
  }

  // A read on key Key with the key bytes given; the record lands in Data().
  int Read(int op, int key, const uint8_t* keyBytes, size_t keyLength) {
    if (keyBytes) {
      std::memset(key_, 0, sizeof key_);
      std::memcpy(key_, keyBytes, keyLength);
    }
    uint16_t len = sizeof data_;
    return BTRCALL(uint16_t(op), pos_, data_, &len, key_, 255, int8_t(key));
  }

  const uint8_t* Data() const { return data_; }

 private:
  uint8_t pos_[BTR_POS_BLOCK_SIZE] = {};
  uint8_t key_[256] = {};
  uint8_t data_[512] = {};
  bool open_ = false;
};

// What a dictionary file looks like from outside: any write to it, or to its log, changes the
// size or the modification time, and a replaced file is another inode.
struct TDdfStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  int64_t Modified = 0;  // ns
  bool operator==(const TDdfStamp&) const = default;
};

TDdfStamp StampOf(const QByteArray& path) {
  TDdfStamp s;
  struct stat st;
  if (::stat(path.constData(), &st) != 0) return s;
  s.Exists = true;
  s.Device = st.st_dev;
  s.Inode = st.st_ino;
  s.Size = st.st_size;
  s.Modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

// The four dictionary files and their logs.
constexpr std::array<const char*, 4> kDdfNames = {"FILE.DDF", "FIELDEXT.DDF", "FIELD.DDF", "INDEX.DDF"};
using TDdfStamps = std::array<TDdfStamp, 2 * kDdfNames.size()>;

// A file changed less than this long ago may change again within the same tick of the file
// system's clock without its time moving; a read of it is not remembered.
constexpr int64_t kSettledNs = 2'000'000'000;

struct TKnownTable {
  TDdfStamps Stamps;
  TVADictionaryTable Table;
};

std::mutex gKnownMutex;
std::map<QString, TKnownTable> gKnownTables;

QString KnownKey(const QString& ddfPath, const QString& tableName, bool withSegments) {
  return ddfPath + QLatin1Char('\n') + tableName.trimmed() + (withSegments ? QLatin1String("\n+") : QLatin1String("\n-"));
}

// The stamps of the dictionary's files; false when a read of them must not be remembered: a file
// the read needs is not there under its own name (the engine may have found it under another),
// or one of them changed too recently. A read without the key segments does not read INDEX.DDF,
// so that file's stamps stay empty for it.
bool DdfStamps(const QString& ddfPath, bool withSegments, TDdfStamps& stamps) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  const size_t files = withSegments ? kDdfNames.size() : kDdfNames.size() - 1;
  for (size_t i = 0; i < files; ++i) {
    const QByteArray path = TVADictionary::Join(ddfPath, QLatin1String(kDdfNames[i])).toUtf8();
    stamps[2 * i] = StampOf(path);
    stamps[2 * i + 1] = StampOf(path + "-wal");
    const bool optional = i == 1;
    if (!stamps[2 * i].Exists && !optional) return false;
    for (size_t j = 2 * i; j <= 2 * i + 1; ++j)
      if (stamps[j].Exists && nowNs - stamps[j].Modified < kSettledNs) return false;
  }
  return true;
}

}  // namespace

QString TVADictionary::Join(const QString& directory, const QString& name) {
  if (directory.isEmpty()) return name;
  const QChar last = directory.back();
  if (last == QLatin1Char('/') || last == QLatin1Char('\\')) return directory + name;
  return directory + QLatin1Char('/') + name;
}

// A table read once is remembered while none of the dictionary's files has changed since: each
// read through the engine opens and closes up to four files, which costs more than the opening
// of the data file itself.
int TVADictionary::ReadTable(const QString& ddfPath, const QString& tableName, bool withSegments,
                             TVADictionaryTable& table, QString& error) {
  TDdfStamps before;
  const bool stamped = DdfStamps(ddfPath, withSegments, before);
  const QString key = KnownKey(ddfPath, tableName, withSegments);
  if (stamped) {
    std::lock_guard<std::mutex> g(gKnownMutex);
    const auto it = gKnownTables.find(key);
    if (it != gKnownTables.end() && it->second.Stamps == before) {
      table = it->second.Table;
      return 0;
    }
  }
  bool extRead = false;
  const int status = ReadFromFiles(ddfPath, tableName, withSegments, table, error, extRead);
  // Remembered only when nothing changed during the read, and not when FIELDEXT.DDF was read but
  // is not there under its own name (its changes could not be seen).
  TDdfStamps after;
  if (status == 0 && stamped && DdfStamps(ddfPath, withSegments, after) && after == before && (!extRead || after[2].Exists)) {
    std::lock_guard<std::mutex> g(gKnownMutex);
    gKnownTables[key] = TKnownTable{before, table};
  }
  return status;
}

int TVADictionary::ReadFromFiles(const QString& ddfPath, const QString& tableName, bool withSegments,
                                 TVADictionaryTable& table, QString& error, bool& extRead) {
  table = TVADictionaryTable{};
  extRead = false;
  auto fail = [&](const QString& why) {
    error = why;
    return kDictionaryError;
  };

  TDdf files;
  int status = files.Open(Join(ddfPath, QStringLiteral("FILE.DDF")));
  if (status != 0) return fail(QStringLiteral("Can't open File.ddf in %1 (status %2).").arg(ddfPath).arg(status));
  uint8_t nameKey[20];
  std::memset(nameKey, ' ', sizeof nameKey);
  const QByteArray name = tableName.trimmed().toLatin1();
  if (name.isEmpty() || name.size() > 20) return fail(QStringLiteral("Can't find record for %1 in File.ddf.").arg(tableName));
  std::memcpy(nameKey, name.constData(), size_t(name.size()));
  status = files.Read(B_GET_EQUAL, 1, nameKey, sizeof nameKey);
  if (status != 0) return fail(QStringLiteral("Can't find record for %1 in File.ddf.").arg(tableName));
  table.FileId = int16_t(DictGet16(files.Data()));
  table.Location = BlankPadded(files.Data() + 22, 64);
  files.Close();

  // Extended types first, so that each field can take its own.
  // The file is optional, but one that is there and cannot be read would turn its fields'
  // types into the plain ones of FIELD.DDF, and their values into garbage.
  std::map<int, int> extTypes;
  {
    TDdf ext;
    const QString extPath = Join(ddfPath, QStringLiteral("FIELDEXT.DDF"));
    auto damaged = [&](int why) {
      return fail(QStringLiteral("Die Datei %1 des Datenlexikons ist beschädigt (Status %2).").arg(extPath).arg(why));
    };
    status = ext.Open(extPath);
    if (status != 0 && status != B_FILE_NOT_FOUND) return damaged(status);
    extRead = status == 0;
    if (status == 0) {
      uint8_t k[4] = {};
      DictPut16(k, uint16_t(table.FileId));
      for (status = ext.Read(B_GET_GE, 0, k, sizeof k); status == 0; status = ext.Read(B_GET_NEXT, 0, nullptr, 0)) {
        if (int16_t(DictGet16(ext.Data())) != table.FileId) break;
        extTypes[int16_t(DictGet16(ext.Data() + 2))] = ext.Data()[4];
      }
      if (status != 0 && status != B_END_OF_FILE && status != B_KEY_VALUE_NOT_FOUND) return damaged(status);
    }
  }

  TDdf fields;
  status = fields.Open(Join(ddfPath, QStringLiteral("FIELD.DDF")));
  if (status != 0) return fail(QStringLiteral("Can't open Field.ddf in %1 (status %2).").arg(ddfPath).arg(status));
  uint8_t k4[5] = {};
  DictPut16(k4, uint16_t(table.FileId));
  for (status = fields.Read(B_GET_GE, 4, k4, sizeof k4); status == 0;
       status = fields.Read(B_GET_NEXT, 4, nullptr, 0)) {
    const uint8_t* r = fields.Data();
    if (int16_t(DictGet16(r + 2)) != table.FileId) break;
    const int type = r[24];
    if (type == 227 || type == 255) continue;  // skipped entries and index names
    TVAField f;
    f.Id = int16_t(DictGet16(r));
    f.Name = BlankPadded(r + 4, 20);
    const auto ext = extTypes.find(f.Id);
    f.DdfType = uint8_t(ext != extTypes.end() ? ext->second : type);
    f.Offset = int16_t(DictGet16(r + 25));
    f.Size = int16_t(DictGet16(r + 27));
    f.Decimals = r[29];
    f.Flags = int16_t(DictGet16(r + 30));
    if (!MapDdfType(f.DdfType, f.Size, f.Flags, f.Type))
      return fail(QStringLiteral("\r\nUnknown data type.\r\nField name   :%1\r\nDDF data type:%2\r\nDDF data size:%3")
                      .arg(f.Name).arg(f.DdfType).arg(f.Size));
    if (f.Offset < 0 || f.Size <= 0)
      return fail(QStringLiteral("Field %1 of %2 has offset %3 and size %4.").arg(f.Name, tableName).arg(f.Offset).arg(f.Size));
    table.Fields.push_back(f);
  }
  if (status != 0 && status != B_END_OF_FILE && status != B_KEY_VALUE_NOT_FOUND)
    return fail(QStringLiteral("Field.ddf can't be read (status %1).").arg(status));

  if (withSegments) {
    TDdf indexes;
    status = indexes.Open(Join(ddfPath, QStringLiteral("INDEX.DDF")));
    if (status != 0) return fail(QStringLiteral("Can't open Index.ddf in %1 (status %2).").arg(ddfPath).arg(status));
    uint8_t k2[6] = {};
    DictPut16(k2, uint16_t(table.FileId));
    for (status = indexes.Read(B_GET_GE, 2, k2, sizeof k2); status == 0;
         status = indexes.Read(B_GET_NEXT, 2, nullptr, 0)) {
      const uint8_t* r = indexes.Data();
      if (int16_t(DictGet16(r)) != table.FileId) break;
      TVADictionarySegment s;
      s.FieldId = int16_t(DictGet16(r + 2));
      s.Number = int16_t(DictGet16(r + 4));
      s.Part = int16_t(DictGet16(r + 6));
      s.Flags = DictGet16(r + 8);
      table.Segments.push_back(s);
    }
    if (status != 0 && status != B_END_OF_FILE && status != B_KEY_VALUE_NOT_FOUND)
      return fail(QStringLiteral("Index.ddf can't be read (status %1).").arg(status));
  }
  return 0;
}
