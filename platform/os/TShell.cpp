/*
 * Hands files, folders, web, mail and dial addresses to the desktop, names file types and moves
 * files to the trash. The address openers first build a QUrl with the matching builder, which
 * returns an empty URL for input it refuses. Launch turns that into false and otherwise calls the
 * launcher set by SetLauncher, or DefaultLaunch when none is set. The launcher is shared by the
 * whole process and guarded by a mutex.
 */
#include "TShell.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QDir>

namespace {

QMutex GLauncherMutex;
TShell::TLauncher GLauncher;

// Uses Qt's desktop services only with a GUI application on a real display platform, and otherwise
// starts xdg-open directly. In that case true means that the process was started, not that a
// program opened the target.
bool DefaultLaunch(const QUrl& url) {
  const QString platform = QGuiApplication::platformName();
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
      platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
    return QDesktopServices::openUrl(url);
  const QString argument = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
  return QProcess::startDetached(QStringLiteral("xdg-open"), {argument});
}

bool Launch(const QUrl& url) {
  if (!url.isValid()) return false;
  TShell::TLauncher launcher;
  {
    // The launcher is copied so that it runs without the lock; one that called SetLauncher itself
    // would otherwise block on the mutex.
    QMutexLocker lock(&GLauncherMutex);
    launcher = GLauncher;
  }
  return launcher ? launcher(url) : DefaultLaunch(url);
}

bool HasControlCharacters(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

}  // namespace

void TShell::SetLauncher(TLauncher launcher) {
  QMutexLocker lock(&GLauncherMutex);
  GLauncher = std::move(launcher);
}

bool TShell::OpenFile(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists()) return false;
  // The path is made absolute so that it does not depend on the working directory of whichever
  // process opens it.
  return Launch(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool TShell::OpenFolder(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isDir()) return false;
  return Launch(QUrl::fromLocalFile(info.absoluteFilePath()));
}

QUrl TShell::WebAddressUrl(const QString& address) {
  const QString text = address.trimmed();
  if (text.isEmpty() || HasControlCharacters(text) || text.contains(QLatin1Char(' '))) return QUrl();
  QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (scheme.isEmpty() || !text.contains(QLatin1String("://")))
    url = QUrl(QStringLiteral("http://") + text, QUrl::StrictMode);
  else if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
    return QUrl();
  if (!url.isValid() || url.host().isEmpty()) return QUrl();
  const QString finalScheme = url.scheme().toLower();
  if (finalScheme != QLatin1String("http") && finalScheme != QLatin1String("https")) return QUrl();
  return url;
}

QUrl TShell::MailAddressUrl(const QString& address) {
  QString text = address.trimmed();
  // The prefix is cut off (7 characters) because the scheme is set separately below and would
  // otherwise appear twice.
  if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) text = text.mid(7);
  if (text.isEmpty() || HasControlCharacters(text)) return QUrl();
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  // As decoded path: "?" and "&" become part of the address (%3F, %26), not header fields.
  url.setPath(text, QUrl::DecodedMode);
  return url.isValid() ? url : QUrl();
}

bool TShell::OpenWebAddress(const QString& address) { return Launch(WebAddressUrl(address)); }

bool TShell::OpenMailAddress(const QString& address) { return Launch(MailAddressUrl(address)); }

QUrl TShell::DialAddressUrl(const QString& address) {
  const QString text = address.trimmed();
  const int colon = int(text.indexOf(QLatin1Char(':')));
  // Covers a missing colon (-1) as well as one at the very start (0), which leaves no scheme.
  if (colon <= 0) return QUrl();
  const QString scheme = text.left(colon).toLower();
  if (scheme != QLatin1String("tel") && scheme != QLatin1String("callto") && scheme != QLatin1String("sip")) return QUrl();
  const QString number = text.mid(colon + 1);
  if (number.isEmpty()) return QUrl();
  // Only digits and plus signs may follow the scheme: "tel:+123" passes, "tel:12 3" is refused for
  // its blank.
  for (QChar c : number)
    if (!c.isDigit() && c != QLatin1Char('+')) return QUrl();
  QUrl url;
  url.setScheme(scheme);
  url.setPath(number);
  return url;
}

bool TShell::OpenDialAddress(const QString& address) {
  const QUrl url = DialAddressUrl(address);
  return url.isValid() && !url.isEmpty() && Launch(url);
}

QString TShell::FileTypeName(const QString& fileName) {
  if (fileName.isEmpty()) return QString();
  static QMutex mutex;  // the database object is not meant to be shared between threads
  QMutexLocker lock(&mutex);
  QMimeDatabase db;
  const QFileInfo info(fileName);
  const QMimeType type = info.isDir() ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                                      : db.mimeTypeForFile(info, QMimeDatabase::MatchDefault);
  // The default type only says "unknown binary data", so it is passed over in favour of the
  // extension: "a.b.xyz" becomes "XYZ-Datei", and a name without extension plain "Datei".
  if (type.isValid() && !type.isDefault()) return type.comment().left(80);
  // Unknown contents: the extension names the type, as the desktop shows it.
  const QString suffix = info.suffix();
  return suffix.isEmpty() ? QStringLiteral("Datei") : suffix.toUpper() + QStringLiteral("-Datei");
}

bool TShell::MoveToTrash(const QString& path, QString* pathInTrash) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  // exists() follows links and is false for one whose target is gone; the second test still lets
  // such a link be moved.
  if (!info.exists() && !info.isSymLink()) return false;
  // The trash lives in the data folder; a fresh profile may not have that folder yet.
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  QString inTrash;
  if (!QFile::moveToTrash(info.absoluteFilePath(), &inTrash)) return false;
  // Written only on success, so the caller's string is unchanged after a failure.
  if (pathInTrash) *pathInTrash = inTrash;
  return true;
}
