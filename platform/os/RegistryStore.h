#pragma once
// The file behind one registry root key: an INI-like text file with one section per key
// ("[Control Panel\International]") and one typed line per value. Key and value names keep
// the spelling they were created with and are compared without regard to case, as the
// Windows registry does. Several processes share one file: every change is made under a lock
// file on the newest contents and lands by writing a temporary file and renaming it, so a
// reader sees either the old or the new file, never a half-written one.

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Data types of registry values, in the order the calling code knows them.
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegValueData {
  QString Name;  // spelling as first written; "" is the key's default value
  TRegDataType Type = TRegDataType::rdString;
  QString Text;        // rdString, rdExpandString
  uint32_t Number = 0; // rdInteger (a DWORD)
  QByteArray Bytes;    // rdBinary
};

struct TRegKeyData {
  QString Path;  // components joined by "\", spelling as first created
  std::vector<TRegValueData> Values;

  const TRegValueData* FindValue(const QString& name) const;
  TRegValueData* FindValue(const QString& name);
  bool RemoveValue(const QString& name);
};

// The whole tree of one root: every key by its folded path. Ancestors of a key always exist.
class TRegTree {
 public:
  static QString Fold(const QString& path) { return path.toCaseFolded(); }

  const TRegKeyData* FindKey(const QString& path) const;
  TRegKeyData* FindKey(const QString& path);
  // Creates the key and its missing ancestors; returns the key.
  TRegKeyData& CreateKey(const QString& path);
  // Removes the key with everything below it; false when it does not exist.
  bool DeleteKey(const QString& path);
  // Direct sub-key names of a key (spelling as created), in stored order.
  QStringList SubKeyNames(const QString& path) const;
  bool IsEmpty() const { return FKeys.isEmpty(); }

  // Text form of the file. Parse reports in ParseErrors how many lines it could not read.
  QByteArray Serialize(const QString& rootName) const;
  static TRegTree Parse(const QByteArray& text, int* parseErrors = nullptr);

 private:
  QMap<QString, TRegKeyData> FKeys;  // folded path -> key
};

// One store file, shared by every TRegistry of the process that works on it.
class TRegistryStore {
 public:
  static std::shared_ptr<TRegistryStore> ForFile(const QString& fileName, const QString& rootName);

  TRegistryStore(const QString& fileName, const QString& rootName);

  const QString& FileName() const { return FFileName; }

  // The current contents (re-read when another process has replaced the file).
  std::shared_ptr<const TRegTree> Snapshot();

  // Runs Change on the newest contents under the lock; when it returns true the result is
  // written back. False when the lock could not be had or the file could not be written.
  bool Modify(const std::function<bool(TRegTree&)>& change);

  // How long a writer waits for the lock file held by another process.
  static void SetLockTimeout(int milliseconds);

 private:
  struct TStamp {
    bool Exists = false;
    uint64_t Inode = 0;
    int64_t MTimeNs = 0;
    int64_t Size = 0;
    bool operator==(const TStamp&) const = default;
  };
  TStamp StampOfFile() const;
  std::shared_ptr<const TRegTree> LoadLocked(int* parseErrors, bool* readFailed);

  QString FFileName;
  QString FRootName;
  QMutex FMutex;
  TStamp FStamp;
  std::shared_ptr<const TRegTree> FTree;
};
