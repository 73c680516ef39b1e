/*
 * Turns the text of a store file into a TRegTree and back, and guards the file while it changes.
 * ForFile hands out one shared TRegistryStore per path. Snapshot and Modify both go through
 * LoadLocked, which parses the file when no tree is cached or its stamp has changed. Modify drops
 * the cache, reloads under the lock file, lets the callback edit a copy, saves that copy and makes
 * it the new cache. Serialize and Parse have to stay in step: whatever AppendQuoted escapes,
 * ReadQuoted must undo.
 */
#include "RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <atomic>
#include <map>

namespace {

// Shared by every store of the process; atomic because one thread may set it while another is
// waiting in Modify.
std::atomic<int> GLockTimeoutMs{10000};

bool SameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "A\B\C" gives "A\B", and "A" gives the empty path, which is the root key.
QString ParentPath(const QString& path) {
  const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
  return cut < 0 ? QString() : path.left(cut);
}

// --- text form -------------------------------------------------------------------------------

void AppendQuoted(QByteArray& out, const QString& text) {
  // Escaping works on the UTF-8 bytes, so a line break in a name or text can't split the line that
  // Parse later reads.
  out += '"';
  const QByteArray utf8 = text.toUtf8();
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The test needs the unsigned value: where char is signed, the bytes of a non-ASCII
        // character are negative and would all count as below 0x20. Byte 0x01 becomes \x01, while
        // bytes from 0x80 up pass unchanged.
        if (u < 0x20 || u == 0x7f) {
          out += "\\x";
          out += QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends behind the closing quote.
bool ReadQuoted(const QByteArray& line, qsizetype& pos, QString& text) {
  if (pos >= line.size() || line[pos] != '"') return false;
  // Bytes are collected first and decoded together at the closing quote, because a \x escape
  // yields a single byte that may be just one part of a UTF-8 sequence.
  QByteArray raw;
  ++pos;
  while (pos < line.size()) {
    const char c = line[pos++];
    if (c == '"') {
      text = QString::fromUtf8(raw);
      return true;
    }
    if (c != '\\') {
      raw += c;
      continue;
    }
    if (pos >= line.size()) return false;
    const char e = line[pos++];
    switch (e) {
      case '\\': raw += '\\'; break;
      case '"': raw += '"'; break;
      case 'n': raw += '\n'; break;
      case 'r': raw += '\r'; break;
      case 't': raw += '\t'; break;
      case 'x': {
        // Both hex digits must still be inside the line; \x1f gives 1 * 16 + 15 = 31.
        if (pos + 1 >= line.size()) return false;
        const int h = HexDigit(line[pos]), l = HexDigit(line[pos + 1]);
        if (h < 0 || l < 0) return false;
        raw += static_cast<char>(h * 16 + l);
        pos += 2;
        break;
      }
      default: return false;
    }
  }
  return false;
}

// A key path goes into its section line as written unless a character would end or change the
// line (a line break injecting values, a closing bracket, a leading quote): then quoted.
bool PathNeedsQuoting(const QString& path) {
  if (path.startsWith(QLatin1Char('"'))) return true;
  for (const QChar c : path)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char(']')) return true;
  return false;
}

// Splits a line into name, '=' and typed data, with no blanks allowed around the '='. On failure
// value may be partly filled, so the caller has to discard it, as Parse does.
bool ParseValueLine(const QByteArray& line, TRegValueData& value) {
  qsizetype pos = 0;
  if (line.startsWith('@')) {
    value.Name.clear();
    pos = 1;
  } else if (!ReadQuoted(line, pos, value.Name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  const QByteArray rest = line.mid(pos);
  if (rest.startsWith('"')) {
    qsizetype p = 0;
    value.Type = TRegDataType::rdString;
    // The closing quote must be the last character; text after it makes the whole line unreadable
    // instead of being dropped silently.
    return ReadQuoted(rest, p, value.Text) && p == rest.size();
  }
  if (rest.startsWith("expand:")) {
    // Starts behind the 7 characters of "expand:", where the opening quote has to be.
    qsizetype p = 7;
    value.Type = TRegDataType::rdExpandString;
    return ReadQuoted(rest, p, value.Text) && p == rest.size();
  }
  if (rest.startsWith("dword:")) {
    const QByteArray digits = rest.mid(6);
    // Eight hex digits are the most a 32-bit number can hold; dword:0000000a reads as 10.
    if (digits.isEmpty() || digits.size() > 8) return false;
    bool ok = false;
    const uint number = digits.toUInt(&ok, 16);
    if (!ok) return false;
    value.Type = TRegDataType::rdInteger;
    value.Number = number;
    return true;
  }
  if (rest.startsWith("hex:")) {
    const QByteArray list = rest.mid(4);
    value.Type = TRegDataType::rdBinary;
    value.Bytes.clear();
    // An empty list is a valid value of zero bytes. Without this return, split would give one
    // empty item, which fails the two-digit check below.
    if (list.isEmpty()) return true;
    for (const QByteArray& item : list.split(',')) {
      if (item.size() != 2) return false;
      const int h = HexDigit(item[0]), l = HexDigit(item[1]);
      if (h < 0 || l < 0) return false;
      value.Bytes += static_cast<char>(h * 16 + l);
    }
    return true;
  }
  return false;
}

}  // namespace

// --- keys and tree ---------------------------------------------------------------------------

const TRegValueData* TRegKeyData::FindValue(const QString& name) const {
  // A linear search, so the values keep their stored order. The pointer refers into Values and is
  // good only until a value is added or removed.
  for (const TRegValueData& v : Values)
    if (SameName(v.Name, name)) return &v;
  return nullptr;
}

TRegValueData* TRegKeyData::FindValue(const QString& name) {
  for (TRegValueData& v : Values)
    if (SameName(v.Name, name)) return &v;
  return nullptr;
}

bool TRegKeyData::RemoveValue(const QString& name) {
  for (auto it = Values.begin(); it != Values.end(); ++it) {
    if (SameName(it->Name, name)) {
      Values.erase(it);
      return true;
    }
  }
  return false;
}

const TRegKeyData* TRegTree::FindKey(const QString& path) const {
  // Look-ups use the folded path, so the case of the argument doesn't matter; an empty path finds
  // the root key if it has been created.
  const auto it = FKeys.constFind(Fold(path));
  return it == FKeys.constEnd() ? nullptr : &it.value();
}

TRegKeyData* TRegTree::FindKey(const QString& path) {
  const auto it = FKeys.find(Fold(path));
  return it == FKeys.end() ? nullptr : &it.value();
}

// Recurses through the parents until it meets an existing key or the empty path, then inserts on
// the way back: "A\B" in an empty tree creates the root, "A" and "A\B" in that order.
TRegKeyData& TRegTree::CreateKey(const QString& path) {
  if (TRegKeyData* existing = FindKey(path)) return *existing;
  if (!path.isEmpty()) {
    // Ancestors first, so that a key never exists without its parent; an existing ancestor
    // keeps its own spelling.
    const QString parent = ParentPath(path);
    const TRegKeyData& parentKey = CreateKey(parent);
    TRegKeyData key;
    // The extra 1 skips the backslash: for "A\B" the parent has size 1, so the leaf starts at
    // index 2. A top-level key has no backslash to skip.
    const QString leaf = path.mid(parent.isEmpty() ? 0 : parent.size() + 1);
    // Built on the parent's stored spelling: with "Software" present, creating "SOFTWARE\Foo"
    // stores the path "Software\Foo".
    key.Path = parentKey.Path.isEmpty() ? leaf : parentKey.Path + QLatin1Char('\\') + leaf;
    return FKeys.insert(Fold(path), key).value();
  }
  TRegKeyData root;
  return FKeys.insert(QString(), root).value();
}

bool TRegTree::DeleteKey(const QString& path) {
  const QString folded = Fold(path);
  if (!FKeys.contains(folded)) return false;
  // Deleting the root empties the tree, its own entry included; the next CreateKey makes that
  // entry again.
  if (folded.isEmpty()) {
    FKeys.clear();
    return true;
  }
  // The trailing backslash limits the match to real descendants: deleting "a" removes "a\b" but
  // keeps "ab".
  const QString prefix = folded + QLatin1Char('\\');
  // The whole map is walked because a key and its descendants need not be neighbours: "a b" sorts
  // between "a" and "a\c", since a space comes before a backslash.
  for (auto it = FKeys.begin(); it != FKeys.end();) {
    if (it.key() == folded || it.key().startsWith(prefix))
      it = FKeys.erase(it);
    else
      ++it;
  }
  return true;
}

QStringList TRegTree::SubKeyNames(const QString& path) const {
  const QString folded = Fold(path);
  const QString prefix = folded.isEmpty() ? QString() : folded + QLatin1Char('\\');
  QStringList names;
  for (auto it = FKeys.constBegin(); it != FKeys.constEnd(); ++it) {
    // The root's own entry has to be skipped by name, because the empty prefix used for the root
    // matches it too.
    if (it.key().isEmpty() || !it.key().startsWith(prefix)) continue;
    const QString rest = it.key().mid(prefix.size());
    // A further backslash means a deeper level: below "a", the key "a\b" gives "b", while "a\b\c"
    // leaves "b\c" and is passed over.
    if (rest.isEmpty() || rest.contains(QLatin1Char('\\'))) continue;
    // The map key is folded, so the name shown is taken from the stored path. A path without a
    // backslash gives index -1 + 1 = 0, hence the whole path.
    const QString& spelled = it.value().Path;
    names << spelled.mid(spelled.lastIndexOf(QLatin1Char('\\')) + 1);
  }
  return names;
}

QByteArray TRegTree::Serialize(const QString& rootName) const {
  // The leading semicolon makes Parse skip this line.
  QByteArray out = "; Servalo registry store, " + rootName.toUtf8() + "\n";
  for (auto it = FKeys.constBegin(); it != FKeys.constEnd(); ++it) {
    const TRegKeyData& key = it.value();
    if (key.Values.empty()) {
      // A key without values that has keys below it needs no section: they imply it.
      const QString prefix = it.key().isEmpty() ? QString() : it.key() + QLatin1Char('\\');
      // lowerBound jumps over neighbours such as "a b" to the first key that could start with
      // "a\". The root's empty key sorts first, so for it the next entry is enough.
      const auto below = prefix.isEmpty() ? std::next(it) : FKeys.lowerBound(prefix);
      if (below != FKeys.constEnd() && below.key().startsWith(prefix) && !below.key().isEmpty()) continue;
    }
    if (PathNeedsQuoting(key.Path)) {
      out += "\n[";
      AppendQuoted(out, key.Path);
      out += "]\n";
    } else {
      out += "\n[" + key.Path.toUtf8() + "]\n";
    }
    for (const TRegValueData& v : key.Values) {
      // The default value has an empty name and is written as a bare @, which ParseValueLine turns
      // back into an empty name.
      if (v.Name.isEmpty())
        out += '@';
      else
        AppendQuoted(out, v.Name);
      out += '=';
      switch (v.Type) {
        case TRegDataType::rdExpandString:
          out += "expand:";
          AppendQuoted(out, v.Text);
          break;
        case TRegDataType::rdInteger:
          // Padded to eight digits, so 10 is written as dword:0000000a.
          out += "dword:" + QByteArray::number(v.Number, 16).rightJustified(8, '0');
          break;
        case TRegDataType::rdBinary: {
          out += "hex:";
          for (qsizetype i = 0; i < v.Bytes.size(); ++i) {
            if (i) out += ',';
            out += QByteArray::number(static_cast<unsigned char>(v.Bytes[i]), 16).rightJustified(2, '0');
          }
          break;
        }
        // Plain strings end up here, and so does rdUnknown, which therefore reads back as
        // rdString.
        default:
          AppendQuoted(out, v.Text);
      }
      out += '\n';
    }
  }
  return out;
}

TRegTree TRegTree::Parse(const QByteArray& text, int* parseErrors) {
  TRegTree tree;
  int errors = 0;
  TRegKeyData* current = nullptr;
  for (QByteArray line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.trimmed().isEmpty() || line.startsWith(';')) continue;
    // Has to be tested before the plain form below, which would also accept this line and take the
    // quotes and escapes as part of the path.
    if (line.startsWith("[\"")) {
      qsizetype pos = 1;
      QString path;
      // ReadQuoted leaves pos behind the closing quote, where exactly one character, the bracket,
      // may remain. The size test comes first and keeps line[pos] in range.
      if (!ReadQuoted(line, pos, path) || pos + 1 != line.size() || line[pos] != ']') {
        ++errors;
        // Without a current key the value lines that follow count as errors too, instead of
        // landing in the previous section's key.
        current = nullptr;
        continue;
      }
      current = &tree.CreateKey(path);
      continue;
    }
    if (line.startsWith('[') && line.endsWith(']')) {
      // A plain path is taken literally, so its backslashes are separators and not escapes.
      const QString path = QString::fromUtf8(line.mid(1, line.size() - 2));
      current = &tree.CreateKey(path);
      continue;
    }
    TRegValueData value;
    if (!current || !ParseValueLine(line, value)) {
      ++errors;
      continue;
    }
    // When a name occurs twice in a key, the later line wins, spelling included, but keeps the
    // position of the first.
    if (TRegValueData* existing = current->FindValue(value.Name))
      *existing = value;
    else
      current->Values.push_back(value);
  }
  if (parseErrors) *parseErrors = errors;
  return tree;
}

// --- store file ------------------------------------------------------------------------------

std::shared_ptr<TRegistryStore> TRegistryStore::ForFile(const QString& fileName, const QString& rootName) {
  // The map holds weak pointers, so a store lives only as long as someone uses it; an expired
  // entry is replaced on the next request.
  static QMutex mutex;
  static std::map<QString, std::weak_ptr<TRegistryStore>> stores;
  // The cleaned absolute path makes "dir/../x" and "x" share one store, and with it one mutex and
  // one cache.
  const QString key = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
  QMutexLocker lock(&mutex);
  // When a store already exists, the rootName passed here is ignored and the first one stays in
  // force.
  if (auto existing = stores[key].lock()) return existing;
  auto store = std::make_shared<TRegistryStore>(key, rootName);
  stores[key] = store;
  return store;
}

TRegistryStore::TRegistryStore(const QString& fileName, const QString& rootName)
    : FFileName(fileName), FRootName(rootName) {}

void TRegistryStore::SetLockTimeout(int milliseconds) { GLockTimeoutMs = milliseconds; }

// If stat fails for whatever reason, the default stamp with Exists false is returned, which
// LoadLocked treats as an empty store.
TRegistryStore::TStamp TRegistryStore::StampOfFile() const {
  TStamp stamp;
  struct stat st {};
  if (::stat(QFile::encodeName(FFileName).constData(), &st) != 0) return stamp;
  stamp.Exists = true;
  // A replacement by rename brings another inode, so a new file can be noticed even when its time
  // and size match the old one.
  stamp.Inode = st.st_ino;
  stamp.MTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.Size = st.st_size;
  return stamp;
}

// With FMutex held: the file's contents, read again when its stamp changed.
std::shared_ptr<const TRegTree> TRegistryStore::LoadLocked(int* parseErrors, bool* readFailed) {
  if (parseErrors) *parseErrors = 0;
  if (readFailed) *readFailed = false;
  // Taken before the file is read: if the file is replaced in between, the remembered stamp is the
  // older one and the next call reads again.
  const TStamp stamp = StampOfFile();
  if (FTree && stamp == FStamp) return FTree;
  if (!stamp.Exists) {
    FTree = std::make_shared<const TRegTree>();
    FStamp = stamp;
    return FTree;
  }
  QFile file(FFileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (readFailed) *readFailed = true;
    // Keep what was known before rather than pretending the store is empty.
    if (!FTree) FTree = std::make_shared<const TRegTree>();
    return FTree;
  }
  int errors = 0;
  FTree = std::make_shared<const TRegTree>(TRegTree::Parse(file.readAll(), &errors));
  FStamp = stamp;
  if (parseErrors) *parseErrors = errors;
  return FTree;
}

// The returned tree is const and isn't changed by a later Modify, which puts a new tree in its
// place; a caller may hold it for as long as it likes without a lock.
std::shared_ptr<const TRegTree> TRegistryStore::Snapshot() {
  QMutexLocker lock(&FMutex);
  return LoadLocked(nullptr, nullptr);
}

bool TRegistryStore::Modify(const std::function<bool(TRegTree&)>& change) {
  // Held until the end, also while the callback runs. FMutex is not recursive, so calling Snapshot
  // or Modify on the same store from inside change would deadlock.
  QMutexLocker lock(&FMutex);
  const QFileInfo info(FFileName);
  // The folder must exist before the lock file can be created in it.
  if (!QDir().mkpath(info.absolutePath())) return false;

  // FMutex covers the threads using this store, the lock file covers other processes. Its
  // destructor releases the lock on every return path.
  QLockFile lockFile(FFileName + QStringLiteral(".lock"));
  // A lock file older than 30 seconds may be taken over as a leftover.
  lockFile.setStaleLockTime(30000);
  if (!lockFile.tryLock(GLockTimeoutMs)) return false;

  // Under the lock the file is read afresh: another process may have written it a moment
  // ago within the same timestamp granularity.
  FTree.reset();
  int parseErrors = 0;
  bool readFailed = false;
  const auto current = LoadLocked(&parseErrors, &readFailed);
  if (readFailed) return false;  // never overwrite a store we could not read

  // The callback works on its own copy, so snapshots already handed out stay as they are.
  TRegTree tree = *current;
  // False from the callback means there is nothing to save, which counts as success and leaves the
  // file untouched.
  if (!change(tree)) return true;

  // Has to be found out before the commit below, after which the file exists in any case.
  const bool isNew = !info.exists();
  if (parseErrors > 0) {
    // Lines we could not read would be dropped by the rewrite; keep the file as it was.
    const QString keep = FFileName + QStringLiteral(".unreadable");
    // QFile::copy refuses to overwrite, so the previous copy goes first and only the latest one is
    // kept.
    QFile::remove(keep);
    if (!QFile::copy(FFileName, keep)) return false;
  }

  QSaveFile out(FFileName);
  // With the fallback allowed, QSaveFile could write straight into the store file where no
  // temporary file can be made, and readers could then see half a file.
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) return false;
  const QByteArray text = tree.Serialize(FRootName);
  if (out.write(text) != text.size()) {
    out.cancelWriting();
    return false;
  }
  if (!out.commit()) return false;
  if (isNew && FRootName == QLatin1String("HKEY_CURRENT_USER"))
    QFile::setPermissions(FFileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  // Still under the lock file, so the new stamp belongs to the contents just written and the next
  // Snapshot can use this tree without parsing.
  FTree = std::make_shared<const TRegTree>(std::move(tree));
  FStamp = StampOfFile();
  return true;
}
