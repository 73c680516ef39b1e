/*
 * Finds the drive root of DOS, UNC and native paths and asks the system for free and total bytes;
 * the two single-value functions go through GetDriveSpace and pass its exception on.
 */
#include "DiskSpace64.h"

#include <QDir>
#include <QRegularExpression>
#include <QStorageInfo>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace DiskSpace64 {

// Drive letters and shares are matched as text and need not exist: C:/a/b gives C:\. A relative
// path gives an empty string.
QString GetDriveRoot(const QString& path) {
  static const QRegularExpression drive(QStringLiteral("^([A-Za-z]:)"));
  static const QRegularExpression unc(QStringLiteral(R"(^(\\\\[^\\/]+[\\/][^\\/]+))"));
  if (const auto m = drive.match(path); m.hasMatch()) return m.captured(1) + QLatin1Char('\\');
  if (const auto m = unc.match(path); m.hasMatch()) return m.captured(1) + QLatin1Char('\\');
  if (!QDir::isAbsolutePath(path) || !path.startsWith(QLatin1Char('/'))) return QString();
  QString root = QStorageInfo(path).rootPath();
  if (root.isEmpty()) root = QStringLiteral("/");
  return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

void GetDriveSpace(const QString& path, int64_t& freeBytes, int64_t& totalBytes) {
  // The kernel's own answer, so that a failure carries the system's error text.
  struct statvfs s {};
  if (::statvfs(QFile::encodeName(path).constData(), &s) != 0)
    throw EDriveSpaceError(QString::fromLocal8Bit(std::strerror(errno)));
  const QStorageInfo info(path);
  // Without a ready answer from Qt the statvfs numbers are used. Both factors are widened to 64
  // bits before multiplying, so large drives do not overflow.
  if (!info.isValid() || !info.isReady()) {
    freeBytes = int64_t(s.f_bavail) * int64_t(s.f_frsize);
    totalBytes = int64_t(s.f_blocks) * int64_t(s.f_frsize);
    return;
  }
  freeBytes = info.bytesAvailable();
  totalBytes = info.bytesTotal();
}

int64_t GetDriveFreeBytes(const QString& path) {
  int64_t freeBytes = 0, totalBytes = 0;
  GetDriveSpace(path, freeBytes, totalBytes);
  return freeBytes;
}

int64_t GetDriveTotalBytes(const QString& path) {
  int64_t freeBytes = 0, totalBytes = 0;
  GetDriveSpace(path, freeBytes, totalBytes);
  return totalBytes;
}

}  // namespace DiskSpace64
