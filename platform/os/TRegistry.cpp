/*
 * Keeps registry keys and typed values in a file-backed store per root, and offers the same data
 * again in the shape of an INI file. A TRegistry object holds only its root, the path of its open
 * key and a read-only flag; the data stay in a TRegistryStore that Store() looks up whenever a
 * method needs it. Reads search a snapshot of the tree, while changes pass a function to the
 * store's Modify. Values can be reached only after a key was opened. TRegistryIniFile makes a
 * short-lived TRegistry for a call, opens the file key and then the section below it, and converts
 * between text and integers.
 */
#include "TRegistry.h"

#include "TPathHelper.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace {

// Guards both folder strings, which are set together and must be read as a pair.
QMutex GFolderMutex;
QString GUserDataDir;  // empty: the default
QString GRootDir;

// Limits for one path component and for a whole path, counted in QString's 16-bit units,
// separators included in the latter.
constexpr int kMaxNameLength = 255;
constexpr int kMaxPathLength = 2048;

QString RootName(HKEY root) {
  switch (root) {
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    // An empty name marks a root without a store; Store() turns it into a null pointer, which the
    // callers check before they go on.
    default: return QString();
  }
}

// An empty folder stays empty instead of becoming "/", because empty is the sign for the default
// in StoreFileName.
QString FolderWithSlash(QString dir) {
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

// The throw helpers are marked noreturn because the readers rely on it: after the null check they
// use the value pointer without a return in between.
[[noreturn]] void ThrowReadFailed(const QString& name) {
  throw ERegistryException(QStringLiteral("Daten für '%1' konnten nicht gelesen werden").arg(name));
}

[[noreturn]] void ThrowBadType(const QString& name) {
  throw ERegistryException(QStringLiteral("Ungültiger Datentyp für '%1'").arg(name));
}

[[noreturn]] void ThrowWriteFailed(const QString& name) {
  throw ERegistryException(QStringLiteral("Daten für '%1' konnten nicht geschrieben werden").arg(name));
}

bool IsStringType(TRegDataType type) {
  return type == TRegDataType::rdString || type == TRegDataType::rdExpandString;
}

}  // namespace

// --- locations -------------------------------------------------------------------------------

void TRegistry::SetStoreFolders(const QString& userDataDir, const QString& rootDir) {
  // Passing an empty string for a folder brings its default back. Both are replaced under one
  // lock, so StoreFileName cannot pair a new folder with an old one.
  QMutexLocker lock(&GFolderMutex);
  GUserDataDir = FolderWithSlash(userDataDir);
  GRootDir = FolderWithSlash(rootDir);
}

QString TRegistry::StoreFileName(HKEY rootKey) {
  QString userDir, rootDir;
  {
    // The folders are copied out and the lock is released before any path is searched for on disk.
    QMutexLocker lock(&GFolderMutex);
    userDir = GUserDataDir;
    rootDir = GRootDir;
  }
  if (rootKey == HKEY_CURRENT_USER) {
    if (userDir.isEmpty())
      userDir = FolderWithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
                QStringLiteral("Orvilan/");
    return userDir + QStringLiteral("HKEY_CURRENT_USER.ini");
  }
  if (rootKey == HKEY_LOCAL_MACHINE) {
    if (rootDir.isEmpty()) rootDir = TPathHelper::RootDir();
    // An existing system folder keeps whatever letter case it was given on disk.
    const QString resolved =
        TPathHelper::NativePath(QStringLiteral("SYSTEM\\HKEY_LOCAL_MACHINE.ini"), rootDir);
    // An empty result from NativePath means there is no path to reuse, so the file name is built
    // with the standard spelling of the folder.
    return resolved.isEmpty() ? rootDir + QStringLiteral("SYSTEM/HKEY_LOCAL_MACHINE.ini") : resolved;
  }
  return QString();
}

// --- registry object -------------------------------------------------------------------------

TRegistry::TRegistry(HKEY rootKey) : FRootKey(rootKey) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY rootKey) {
  // The open path belongs to the old root and would name an unrelated key under the new one.
  CloseKey();
  FRootKey = rootKey;
}

// The file name is worked out anew on every call, so a change by SetStoreFolders also reaches
// objects that already have a key open. Null for a root without a store.
std::shared_ptr<TRegistryStore> TRegistry::Store() const {
  const QString name = RootName(FRootKey);
  if (name.isEmpty()) return nullptr;
  return TRegistryStore::ForFile(StoreFileName(FRootKey), name);
}

// Empty components vanish, so "\A\\B\" becomes "A\B" and a path of separators alone becomes empty,
// which stands for the root or the open key. When a component is refused, normalised is left as it
// was, so callers must look at the result first.
bool TRegistry::NormalisePath(const QString& key, QString& normalised) {
  QStringList parts;
  for (const QString& part : key.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    if (part.size() > kMaxNameLength) return false;
    for (const QChar c : part)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    parts << part;
  }
  normalised = parts.join(QLatin1Char('\\'));
  return normalised.size() <= kMaxPathLength;
}

// Turns a key as the caller wrote it into a path from the root. With "Control Panel" open,
// "International" gives "Control Panel\International", "\International" gives "International", and
// an empty key gives the open key itself.
bool TRegistry::ResolvePath(const QString& key, QString& fullPath) const {
  QString relative;
  if (!NormalisePath(key, relative)) return false;
  if (key.startsWith(QLatin1Char('\\')) || !FKeyOpen || FCurrentPath.isEmpty())
    fullPath = relative;
  else
    fullPath = relative.isEmpty() ? FCurrentPath : FCurrentPath + QLatin1Char('\\') + relative;
  // The length is checked again because two parts that are each within the limit can exceed it
  // once joined.
  return fullPath.size() <= kMaxPathLength;
}

// Object state changes only at the end, so a failed open leaves the previously opened key in
// place, with its read-only flag. An empty path opens the root, which needs no entry in the tree.
bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  const auto store = Store();
  QString path;
  if (!store || !ResolvePath(key, path)) return false;
  const auto tree = store->Snapshot();
  const TRegKeyData* found = tree->FindKey(path);
  if (!found && !path.isEmpty()) {
    if (!canCreate) return false;
    if (!store->Modify([&](TRegTree& t) {
          // The tree may have changed since the snapshot was taken, so the key is looked up again
          // inside the modification; returning false reports that nothing was changed.
          if (t.FindKey(path)) return false;
          t.CreateKey(path);
          return true;
        }))
      return false;
    found = store->Snapshot()->FindKey(path);
    if (!found) return false;
  }
  // The path is taken as the store holds it, so CurrentPath() shows the stored spelling rather
  // than the caller's.
  FCurrentPath = found ? found->Path : path;
  FKeyOpen = true;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  if (!OpenKey(key, false)) return false;
  // This has to follow OpenKey, which clears the flag on success. WriteValue and DeleteValue are
  // the methods that test it.
  FReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  FCurrentPath.clear();
  FKeyOpen = false;
  FReadOnly = false;
}

bool TRegistry::CreateKey(const QString& key) {
  const auto store = Store();
  QString path;
  if (!store || !ResolvePath(key, path) || path.isEmpty()) return false;
  return store->Modify([&](TRegTree& t) {
    if (t.FindKey(path)) return false;
    t.CreateKey(path);
    return true;
  });
}

bool TRegistry::DeleteKey(const QString& key) {
  const auto store = Store();
  QString path;
  if (!store || !ResolvePath(key, path) || path.isEmpty()) return false;  // never a whole root
  bool existed = false;
  // The lambda's answer is also kept in existed, so the result is true only when Modify succeeded
  // and the key was really there.
  if (!store->Modify([&](TRegTree& t) { return existed = t.DeleteKey(path); })) return false;
  return existed;
}

bool TRegistry::KeyExists(const QString& key) {
  const auto store = Store();
  QString path;
  if (!store || !ResolvePath(key, path)) return false;
  // The root counts as existing even while its tree is empty, provided that it has a store.
  return path.isEmpty() || store->Snapshot()->FindKey(path) != nullptr;
}

bool TRegistry::HasSubKeys() { return !GetKeyNames().isEmpty(); }

// An empty list can mean that no key is open as well as that the key has no sub-keys; HasSubKeys
// inherits this.
QStringList TRegistry::GetKeyNames() {
  const auto store = Store();
  if (!store || !FKeyOpen) return {};
  return store->Snapshot()->SubKeyNames(FCurrentPath);
}

QStringList TRegistry::GetValueNames() {
  const auto store = Store();
  if (!store || !FKeyOpen) return {};
  const auto tree = store->Snapshot();
  QStringList names;
  if (const TRegKeyData* key = tree->FindKey(FCurrentPath))
    for (const TRegValueData& v : key->Values) names << v.Name;
  return names;
}

// The result points into the tree that was passed in, so callers keep their snapshot in a local
// variable until they have copied what they need. Null when no key is open, or when the key or the
// value is missing.
const TRegValueData* TRegistry::FindValueIn(const TRegTree& tree, const QString& name) const {
  if (!FKeyOpen) return nullptr;
  const TRegKeyData* key = tree.FindKey(FCurrentPath);
  return key ? key->FindValue(name) : nullptr;
}

bool TRegistry::ValueExists(const QString& name) {
  const auto store = Store();
  if (!store) return false;
  const auto tree = store->Snapshot();
  return FindValueIn(*tree, name) != nullptr;
}

bool TRegistry::DeleteValue(const QString& name) {
  const auto store = Store();
  if (!store || !FKeyOpen || FReadOnly) return false;
  bool removed = false;
  if (!store->Modify([&](TRegTree& t) {
        // The open key is only a remembered path and may have been deleted meanwhile; then there
        // is nothing to remove and the result is false.
        TRegKeyData* key = t.FindKey(FCurrentPath);
        return removed = key && key->RemoveValue(name);
      }))
    return false;
  return removed;
}

TRegDataType TRegistry::GetDataType(const QString& name) {
  const auto store = Store();
  if (!store) return TRegDataType::rdUnknown;
  const auto tree = store->Snapshot();
  const TRegValueData* v = FindValueIn(*tree, name);
  return v ? v->Type : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const QString& name) {
  const auto store = Store();
  if (!store) return -1;
  const auto tree = store->Snapshot();
  const TRegValueData* v = FindValueIn(*tree, name);
  if (!v) return -1;
  switch (v->Type) {
    case TRegDataType::rdInteger: return 4;
    case TRegDataType::rdBinary: return static_cast<int>(v->Bytes.size());
    // Text is counted as UTF-16 with its terminating zero: "abc" gives (3 + 1) * 2 = 8 bytes.
    default: return static_cast<int>((v->Text.size() + 1) * 2);
  }
}

QString TRegistry::ReadString(const QString& name) {
  const auto store = Store();
  if (!store) return QString();
  const auto tree = store->Snapshot();
  const TRegValueData* v = FindValueIn(*tree, name);
  if (!v) return QString();
  // Both text types are accepted, and an expandable string comes back as stored, with no variables
  // replaced here.
  if (!IsStringType(v->Type)) ThrowBadType(name);
  return v->Text;
}

int32_t TRegistry::ReadInteger(const QString& name) {
  const auto store = Store();
  if (!store) ThrowReadFailed(name);
  const auto tree = store->Snapshot();
  const TRegValueData* v = FindValueIn(*tree, name);
  if (!v) ThrowReadFailed(name);
  if (v->Type != TRegDataType::rdInteger) ThrowBadType(name);
  // Numbers are stored unsigned; the cast restores the sign, so a stored 4294967295 reads as -1.
  return static_cast<int32_t>(v->Number);
}

bool TRegistry::ReadBool(const QString& name) { return ReadInteger(name) != 0; }

QByteArray TRegistry::ReadBinaryData(const QString& name) {
  const auto store = Store();
  if (!store) return QByteArray();
  const auto tree = store->Snapshot();
  const TRegValueData* v = FindValueIn(*tree, name);
  if (!v) return QByteArray();
  if (v->Type != TRegDataType::rdBinary) ThrowBadType(name);
  return v->Bytes;
}

// All typed writers end here. They fill only the field that fits their type and leave the others
// at their defaults, so replacing the whole record also clears what a value of another type had
// left behind.
void TRegistry::WriteValue(const TRegValueData& value) {
  const auto store = Store();
  if (!store || !FKeyOpen || FReadOnly) ThrowWriteFailed(value.Name);
  const bool ok = store->Modify([&](TRegTree& t) {
    // CreateKey yields a key to write into even when the open one was deleted after it was opened.
    TRegKeyData& key = t.CreateKey(FCurrentPath);
    if (TRegValueData* existing = key.FindValue(value.Name)) {
      if (existing->Type == value.Type && existing->Text == value.Text &&
          existing->Number == value.Number && existing->Bytes == value.Bytes)
        return false;  // unchanged: no need to touch the file
      const QString spelled = existing->Name;
      *existing = value;
      // An overwritten value keeps the spelling of its name from the first write; only its type
      // and data change.
      existing->Name = spelled;
    } else {
      key.Values.push_back(value);
    }
    return true;
  });
  if (!ok) ThrowWriteFailed(value.Name);
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  TRegValueData v;
  v.Name = name;
  v.Type = TRegDataType::rdString;
  v.Text = value;
  WriteValue(v);
}

void TRegistry::WriteExpandString(const QString& name, const QString& value) {
  TRegValueData v;
  v.Name = name;
  v.Type = TRegDataType::rdExpandString;
  v.Text = value;
  WriteValue(v);
}

void TRegistry::WriteInteger(const QString& name, int32_t value) {
  TRegValueData v;
  v.Name = name;
  v.Type = TRegDataType::rdInteger;
  v.Number = static_cast<uint32_t>(value);
  WriteValue(v);
}

void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& value) {
  TRegValueData v;
  v.Name = name;
  v.Type = TRegDataType::rdBinary;
  v.Bytes = value;
  WriteValue(v);
}

// --- INI-shaped access -----------------------------------------------------------------------

TRegistryIniFile::TRegistryIniFile(const QString& fileName, HKEY rootKey)
    : FFileName(fileName), FRootKey(rootKey) {}

// Opens the file key first and the section relative to it. NormalisePath strips a leading
// backslash from the section, which OpenKey would otherwise take as a path from the root and so
// leave the file key. An empty section means the file key itself. After a failure reg may still
// stand on the file key, so callers must not go on using it.
bool TRegistryIniFile::OpenSection(TRegistry& reg, const QString& section, bool canCreate) const {
  if (!reg.OpenKey(FFileName, canCreate)) return false;
  if (section.isEmpty()) return true;
  QString relative;
  if (!TRegistry::NormalisePath(section, relative)) return false;
  return reg.OpenKey(relative, canCreate);
}

QString TRegistryIniFile::ReadString(const QString& section, const QString& ident,
                                     const QString& defaultValue) {
  TRegistry reg(FRootKey);
  // Existence is tested first because an empty text is a valid entry and must not be replaced by
  // the default.
  if (!OpenSection(reg, section, false) || !reg.ValueExists(ident)) return defaultValue;
  switch (reg.GetDataType(ident)) {
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString: return reg.ReadString(ident);
    case TRegDataType::rdInteger: return QString::number(reg.ReadInteger(ident));
    // Binary data have no text form here and count as missing.
    default: return defaultValue;
  }
}

int32_t TRegistryIniFile::ReadInteger(const QString& section, const QString& ident, int32_t defaultValue) {
  TRegistry reg(FRootKey);
  if (!OpenSection(reg, section, false) || !reg.ValueExists(ident)) return defaultValue;
  switch (reg.GetDataType(ident)) {
    case TRegDataType::rdInteger: return reg.ReadInteger(ident);
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString: {
      bool ok = false;
      // Surrounding blanks are allowed, but the rest must be a whole decimal number within 32
      // bits: " 42 " gives 42, "42px" gives the default.
      const int32_t value = reg.ReadString(ident).trimmed().toInt(&ok);
      return ok ? value : defaultValue;
    }
    default: return defaultValue;
  }
}

// Goes through ReadInteger, so any number but 0 is true, also when stored as text; text that is
// not a number, such as "yes", gives the default.
bool TRegistryIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TRegistryIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  TRegistry reg(FRootKey);
  if (!OpenSection(reg, section, true)) throw ERegistryException(QStringLiteral("Daten für '%1' konnten nicht geschrieben werden").arg(ident));
  reg.WriteString(ident, value);
}

// A missing entry has the type rdUnknown and is therefore created as an integer. An entry holding
// the text "5" becomes the text "7" when 7 is written.
void TRegistryIniFile::WriteInteger(const QString& section, const QString& ident, int32_t value) {
  TRegistry reg(FRootKey);
  if (!OpenSection(reg, section, true)) throw ERegistryException(QStringLiteral("Daten für '%1' konnten nicht geschrieben werden").arg(ident));
  // An entry that holds text stays text.
  if (IsStringType(reg.GetDataType(ident)))
    reg.WriteString(ident, QString::number(value));
  else
    reg.WriteInteger(ident, value);
}

void TRegistryIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  WriteInteger(section, ident, value ? 1 : 0);
}

// Opens without creating, so asking for a section does not bring it into being.
bool TRegistryIniFile::SectionExists(const QString& section) {
  TRegistry reg(FRootKey);
  return OpenSection(reg, section, false);
}

bool TRegistryIniFile::ValueExists(const QString& section, const QString& ident) {
  TRegistry reg(FRootKey);
  return OpenSection(reg, section, false) && reg.ValueExists(ident);
}

QStringList TRegistryIniFile::ReadSection(const QString& section) {
  TRegistry reg(FRootKey);
  if (!OpenSection(reg, section, false)) return {};
  return reg.GetValueNames();
}

QStringList TRegistryIniFile::ReadSections() {
  TRegistry reg(FRootKey);
  if (!reg.OpenKey(FFileName, false)) return {};
  return reg.GetKeyNames();
}

// A missing section or entry is passed over silently.
void TRegistryIniFile::DeleteKey(const QString& section, const QString& ident) {
  TRegistry reg(FRootKey);
  if (OpenSection(reg, section, false)) reg.DeleteValue(ident);
}

void TRegistryIniFile::EraseSection(const QString& section) {
  TRegistry reg(FRootKey);
  if (reg.OpenKey(FFileName, false)) reg.DeleteKey(section);
}
