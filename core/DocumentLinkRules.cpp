/*
 * Answers the questions that come up around a linked path, from the path's text and the current
 * state of the disk, and builds the German messages for them. The functions only return texts,
 * colours or yes/no and leave storing, starting and deleting to the caller. Where a message,
 * question or target is returned, an empty text means no objection, nothing to ask or no place to
 * write.
 */
#include "DocumentLinkRules.h"

#include <QDir>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>

#include "TCodePages.h"
#include "ZRFunctions.h"

namespace DocumentLinkRules {

QString CheckPath(const QString& path) {
  const bool fits = path.size() <= 255;
  // A character the OEM code page lacks does not survive the way there and back, so the comparison
  // finds it without a list of allowed characters.
  const bool encodable = TCodePages::ToUnicode(TCodePages::FromUnicode(path, TCodePages::cpOem), TCodePages::cpOem) == path;
  if (fits && encodable) return {};
  return QStringLiteral("Der Pfad ist zu lang oder enthält Zeichen, die nicht gespeichert werden können:\r\r") + path;
}

QString FileType(const QString& path, bool* isFolder) {
  const bool folder = QFileInfo(path).isDir();
  if (isFolder) *isFolder = folder;
  return folder ? QStringLiteral("Dateiordner") : ZRFunctions::GetFileTypeName(path);
}

QColor DocumentColour(const QString& path, bool isFolder) {
  if (isFolder) return QColor(0xFF, 0xFF, 0xCA);
  const QFileInfo info(path);
  // A path that is blank or ends in a separator names no file, so it is not coloured as missing.
  if (!path.trimmed().isEmpty() && !info.fileName().isEmpty() && !info.path().isEmpty() && !info.exists())
    return QColor(0xFF, 0xAA, 0xAA);
  return {};
}

QString DeleteFileQuestion(const QString& path) {
  if (path.isEmpty()) return {};
  const QFileInfo info(path);
  QString what;
  if (info.isDir())
    what = QStringLiteral("Verzeichnis");
  else if (info.isFile())
    what = QStringLiteral("Originaldokument");
  else
    return {};
  return what + QStringLiteral("\r\r") + path + QStringLiteral("\r\r") + QStringLiteral("von der Platte löschen???");
}

bool IsProgram(const QString& path) {
  static const QStringList kPrograms = {QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("com"),
                                        QStringLiteral("dll"), QStringLiteral("exe"), QStringLiteral("inf"),
                                        QStringLiteral("lnk"), QStringLiteral("msi"), QStringLiteral("pif"),
                                        QStringLiteral("ps1"), QStringLiteral("reg"), QStringLiteral("scr"),
                                        QStringLiteral("sh"),  QStringLiteral("vbs"), QStringLiteral("desktop"),
                                        QStringLiteral("appimage")};
  const QFileInfo info(path);
  // Folders commonly carry the execute permission on Unix-like systems, so they are ruled out
  // before isExecutable is asked.
  if (info.isDir()) return false;
  // The suffix decides even for a file that does not exist, and only its last part counts:
  // "a.pdf.EXE" gives "exe". A file with another suffix still counts as a program through its
  // execute permission.
  return kPrograms.contains(info.suffix().toLower()) || (info.isFile() && info.isExecutable());
}

QString ProgramRefusedText(const QString& path) {
  return QStringLiteral("Die Datei \"%1\" ist ein Programm und wird nicht gestartet.").arg(path);
}

QString FileInfoText(const QString& path) {
  const QFileInfo info(path);
  const QLocale german(QLocale::German, QLocale::Germany);
  QString text = QStringLiteral("Pfad: ") + path + QStringLiteral("\rTyp: ") + FileType(path);
  if (info.exists()) {
    if (info.isFile()) text += QStringLiteral("\rGröße: ") + german.toString(info.size()) + QStringLiteral(" Bytes");
    // Not every file system records a creation time; the time of the last metadata change is shown
    // then.
    text += QStringLiteral("\rErstellt: ") +
            german.toString(info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime(),
                            QStringLiteral("dd.MM.yyyy HH:mm")) +
            QStringLiteral("\rGeändert: ") + german.toString(info.lastModified(), QStringLiteral("dd.MM.yyyy HH:mm"));
  } else {
    text += QStringLiteral("\rDie Datei ist nicht vorhanden.");
  }
  return text;
}

QString DesktopQuestion(const QString& fileName) {
  return QStringLiteral("Datei: ") + fileName + QStringLiteral(" auf dem Desktop ablegen?");
}

QString DesktopTarget(const QString& fileName) {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // A desktop location equal to the home folder counts as none, so an export does not land loose
  // among the user's own folders.
  if (desktop.isEmpty() || !QFileInfo(desktop).isDir() || QDir(desktop) == QDir::home()) return {};
  return QDir(desktop).filePath(fileName);
}

}  // namespace DocumentLinkRules
