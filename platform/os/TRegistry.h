#pragma once
// The registry as the program reads and writes it: root keys, keys opened by path, typed
// values. HKEY_CURRENT_USER lives in the per-user folder, HKEY_LOCAL_MACHINE in SYSTEM/ below
// the program's root directory; both are INI-like files (RegistryStore.h). Key paths are kept
// with backslashes exactly as the calling code writes them ("Control Panel\International");
// a leading backslash names a path from the root, any other path is taken relative to the
// open key, as the Windows registry object does. Names are compared without regard to case.

#include "RegistryStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>

using HKEY = uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

// Raised by reads of a missing or differently typed value and by writes that did not land.
class ERegistryException : public std::runtime_error {
 public:
  explicit ERegistryException(const QString& message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

class TRegistry {
 public:
  explicit TRegistry(HKEY rootKey = HKEY_CURRENT_USER);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Where the two file-backed roots live. Defaults: the per-user folder (XDG data folder +
  // "Orvilan/") and the current directory at the first use of the registry.
  static void SetStoreFolders(const QString& userDataDir, const QString& rootDir);
  static QString StoreFileName(HKEY rootKey);  // empty for roots without a store

  HKEY RootKey() const { return FRootKey; }
  void SetRootKey(HKEY rootKey);  // closes the open key
  // The open key's path from the root without leading backslash; empty when none is open.
  QString CurrentPath() const { return FCurrentPath; }
  bool KeyIsOpen() const { return FKeyOpen; }

  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key);
  void CloseKey();
  bool CreateKey(const QString& key);
  bool DeleteKey(const QString& key);  // with all keys below it
  bool KeyExists(const QString& key);
  bool HasSubKeys();
  QStringList GetKeyNames();
  QStringList GetValueNames();

  bool ValueExists(const QString& name);
  bool DeleteValue(const QString& name);
  TRegDataType GetDataType(const QString& name);
  int GetDataSize(const QString& name);  // bytes as the value would occupy; -1 when missing

  // A missing value reads as empty text; a value of another type raises.
  QString ReadString(const QString& name);
  // A missing value or one of another type raises.
  int32_t ReadInteger(const QString& name);
  bool ReadBool(const QString& name);
  QByteArray ReadBinaryData(const QString& name);

  void WriteString(const QString& name, const QString& value);
  void WriteExpandString(const QString& name, const QString& value);
  void WriteInteger(const QString& name, int32_t value);
  void WriteBool(const QString& name, bool value);
  void WriteBinaryData(const QString& name, const QByteArray& value);

  // Splits a key path into components, dropping the separators at either end; false when a
  // component holds a control character or is too long.
  static bool NormalisePath(const QString& key, QString& normalised);

 private:
  std::shared_ptr<TRegistryStore> Store() const;
  bool ResolvePath(const QString& key, QString& fullPath) const;
  const TRegValueData* FindValueIn(const TRegTree& tree, const QString& name) const;
  void WriteValue(const TRegValueData& value);

  HKEY FRootKey;
  QString FCurrentPath;
  bool FKeyOpen = false;
  bool FReadOnly = false;
};

// The registry in the shape of an INI file: a key (the "file") whose sub-keys are the
// sections and whose values are the entries. Reads give the default when the entry is
// missing; integers stored as text and text stored as integers are converted.
class TRegistryIniFile {
 public:
  explicit TRegistryIniFile(const QString& fileName, HKEY rootKey = HKEY_CURRENT_USER);

  QString FileName() const { return FFileName; }
  QString ReadString(const QString& section, const QString& ident, const QString& defaultValue);
  int32_t ReadInteger(const QString& section, const QString& ident, int32_t defaultValue);
  bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
  void WriteString(const QString& section, const QString& ident, const QString& value);
  void WriteInteger(const QString& section, const QString& ident, int32_t value);
  void WriteBool(const QString& section, const QString& ident, bool value);
  bool SectionExists(const QString& section);
  bool ValueExists(const QString& section, const QString& ident);
  QStringList ReadSection(const QString& section);  // entry names
  QStringList ReadSections();
  void DeleteKey(const QString& section, const QString& ident);
  void EraseSection(const QString& section);

 private:
  bool OpenSection(TRegistry& reg, const QString& section, bool canCreate) const;

  QString FFileName;
  HKEY FRootKey;
};
