/*
 * Maps Windows-style paths to native ones through the winpath library and keeps names taken from
 * data within a given folder. NativePath does the mapping, and DisplayPath and ResolveInside build
 * on it. FileInFolder and ResolveInside finish with IsInside, which compares canonical paths so
 * that links count by their targets. The shared state is the start directory, fixed during static
 * initialisation.
 */
#include "TPathHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Taken before anything can change the current directory.
const QString GStartDir = QDir::currentPath();

QString WithSlash(QString dir) {
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

bool IsForbidden(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || u == 0x7f || u == '/' || u == '\\' || u == ':' || u == '*' || u == '?' ||
         u == '"' || u == '<' || u == '>' || u == '|';
}

// The canonical form of the deepest existing part of Path, with the missing rest appended.
QString CanonicalPrefix(const QString& path) {
  QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QStringList rest;
  // Climbs until something exists: for /a/b/c with only /a present, rest becomes b, c and is put
  // back behind the canonical /a.
  for (;;) {
    const QFileInfo info(current);
    if (info.exists()) {
      const QString canonical = info.canonicalFilePath();
      if (canonical.isEmpty()) return QString();
      return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest.join(QLatin1Char('/')));
    }
    // exists() follows links and is false for a dangling one, so without this test the link would
    // pass for a plain missing name.
    if (info.isSymLink()) return QString();  // a dangling link: no telling where it leads
    const qsizetype cut = current.lastIndexOf(QLatin1Char('/'));
    if (cut < 0) return QString();
    rest.prepend(current.mid(cut + 1));
    // Cutting "/a" at position 0 would leave an empty path, so the root is put in by hand.
    current = cut == 0 ? QStringLiteral("/") : current.left(cut);
  }
}

}  // namespace

QString TPathHelper::RootDir() { return WithSlash(GStartDir); }

QString TPathHelper::NativePath(const QString& windowsPath, const QString& baseDir,
                                servalo::TWinPathStatus* status) {
  const std::string path = QFile::encodeName(windowsPath).toStdString();
  std::string normalised;
  servalo::TWinPathStatus result = servalo::NormalizeWinPath(path, normalised);
  std::string native;
  if (result == servalo::TWinPathStatus::Ok) {
    // An absolute path ignores baseDir. A relative one is appended directly to the base, which
    // therefore has to end in a slash.
    if (normalised.front() == '/') {
      result = servalo::ResolveWinPath(path, native);
    } else {
      const QString base = baseDir.isEmpty() ? RootDir() : WithSlash(QFileInfo(baseDir).absoluteFilePath());
      result = servalo::ResolveWinPath(QFile::encodeName(base).toStdString() + normalised, native);
    }
  }
  if (status) *status = result;
  if (result != servalo::TWinPathStatus::Ok) return QString();
  return QFile::decodeName(QByteArray::fromStdString(native));
}

QString TPathHelper::DisplayPath(const QString& path, const QString& baseDir) {
  QString native = NativePath(path, baseDir);
  if (native.isEmpty()) return path;
  const bool folder = path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'));
  if (folder && !native.endsWith(QLatin1Char('/'))) native += QLatin1Char('/');
  return native;
}

QString TPathHelper::CleanName(const QString& name) {
  if (name.isEmpty()) return QString();
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) out += IsForbidden(c) ? QLatin1Char('_') : c;
  // Runs after the replacement, so a tab at either end has already become "_" and stays. A name
  // such as ". ." shrinks to nothing here and is replaced below.
  out = out.trimmed();
  while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))) out.chop(1);
  if (out.isEmpty()) return QStringLiteral("_");
  // Cut to what one file name may hold, at a character boundary.
  while (QFile::encodeName(out).size() > 255) out.chop(out.size() > 1 && out.at(out.size() - 1).isLowSurrogate() ? 2 : 1);
  return out;
}

bool TPathHelper::IsInside(const QString& folder, const QString& path) {
  const QString base = CanonicalPrefix(folder);
  const QString target = CanonicalPrefix(path);
  if (base.isEmpty() || target.isEmpty()) return false;
  // The added slash keeps /data/ab from counting as inside /data/a.
  return target == base || target.startsWith(WithSlash(base));
}

int TPathHelper::RemoveStaleSaveTemporaries(const QString& path, int minAgeSeconds) {
  const QFileInfo target(path);
  const QDir dir = target.absoluteDir();
  // The name is escaped so that its dots match only dots; "a.dat" must not select "axdat.Ab12Cd".
  const QRegularExpression temporary(QStringLiteral("^") + QRegularExpression::escape(target.fileName()) +
                                     QStringLiteral("\\.[A-Za-z0-9]{6}$"));
  const QDateTime before = QDateTime::currentDateTime().addSecs(-minAgeSeconds);
  int removed = 0;
  for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (entry.isSymLink() || !temporary.match(entry.fileName()).hasMatch()) continue;
    // With the default of 60 seconds, a file written 30 seconds ago stays.
    if (entry.lastModified() > before) continue;
    // A file that cannot be removed is passed over and not counted.
    if (QFile::remove(entry.absoluteFilePath())) ++removed;
  }
  return removed;
}

QString TPathHelper::FileInFolder(const QString& folder, const QString& name) {
  const QString cleaned = CleanName(name);
  if (cleaned.isEmpty() || folder.isEmpty()) return QString();
  const QString path = WithSlash(folder) + cleaned;
  return IsInside(folder, path) ? path : QString();
}

QString TPathHelper::ResolveInside(const QString& folder, const QString& windowsRelativePath) {
  if (folder.isEmpty()) return QString();
  std::string normalised;
  // The status is tested first, so front() is read only after a successful normalisation.
  if (servalo::NormalizeWinPath(QFile::encodeName(windowsRelativePath).toStdString(), normalised) !=
          servalo::TWinPathStatus::Ok ||
      normalised.front() == '/')
    return QString();
  // Refuses a ".." left after normalising, even where the path would end inside the folder again.
  for (const QString& part : QFile::decodeName(QByteArray::fromStdString(normalised)).split(QLatin1Char('/')))
    if (part == QLatin1String("..")) return QString();
  const QString native = NativePath(windowsRelativePath, folder);
  // The check above sees only the text; this one catches a link that leads out.
  return !native.isEmpty() && IsInside(folder, native) ? native : QString();
}
