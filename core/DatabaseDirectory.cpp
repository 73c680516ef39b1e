/*
 * Finds, reads and, for a program running from its own root, creates the small text file that says
 * where a client's data lies. ReadDatabaseDirectory gets the path from FileName, takes the
 * directory and flags from the lines and completes the directory with ResolveDataDir. The results
 * go to the shared BTRVI parameters, so BTRVI::RootPath has to be set before the call.
 */
#include "DatabaseDirectory.h"

#include "BTRVIParams.h"
#include "Messages.h"
#include "TPathHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace DatabaseDirectory {

QString FileName(const QString& client) {
  const QString name = client.isEmpty() ? QStringLiteral("DDF_DIR") : QStringLiteral("DDF_DIR_") + client;
  const QString windows = QStringLiteral("SYSTEM\\") + name;
  const QString resolved = TPathHelper::NativePath(windows, BTRVI::RootPath);
  return resolved.isEmpty() ? BTRVI::RootPath + QStringLiteral("SYSTEM/") + name : resolved;
}

static QString WithTrailingSeparator(QString dir) {
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('\\')) && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('\\');
  return dir;
}

static bool IsAbsoluteLine(const QString& line) {
  if (line.startsWith(QLatin1Char('/')) || line.startsWith(QLatin1Char('\\'))) return true;
  // A drive letter alone is enough: "D:DATA" counts as absolute and is not joined to the root.
  return line.size() >= 2 && line.at(1) == QLatin1Char(':') && line.at(0).isLetter();
}

QString ResolveDataDir(const QString& line, const QString& root) {
  if (line.isEmpty() || IsAbsoluteLine(line)) return line;
  return WithTrailingSeparator(root) + line;
}

bool LiesInside(const QString& dataDir, const QString& root) {
  if (dataDir.isEmpty() || root.isEmpty() || !IsAbsoluteLine(dataDir)) return false;
  QString native = dataDir;
  // cleanPath takes a backslash as a separator on Windows only; without this step the ".." parts
  // of "DATA\..\..\x" would not be folded elsewhere before the comparison.
  native.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return TPathHelper::IsInside(root, QDir::cleanPath(native));
}

bool ReadDatabaseDirectory(const QString& client, const QString& programDir, bool* pervasive) {
  // Cleared first, so every return of false leaves DataDir empty and not at the directory of an
  // earlier read.
  BTRVI::DataDir.clear();
  if (pervasive) *pervasive = false;
  // A client name from the list becomes part of a file name: it must stay one name.
  if (!client.isEmpty() && TPathHelper::CleanName(client) != client) return false;
  const QString file = FileName(client);
  QFile in(file);
  if (in.exists()) {
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream stream(&in);
    int line = 0;
    while (!stream.atEnd()) {
      const QString text = stream.readLine();
      ++line;
      if (line == 1) {
        BTRVI::DataDir = text;
      } else if (line == 2) {
        BTRVI::NewFileNames = text.left(128).toUpper() != QLatin1String("QOLT");
      } else if (text == QLatin1String("6.15")) {
        BTRVI::Engine615 = true;
      } else if (text == QLatin1String("MM")) {
        BTRVI::MultiMandant = true;
      } else if (text == QLatin1String("MF")) {
        BTRVI::MultiFirma = true;
      } else if (text.compare(QLatin1String("PERVASIVE"), Qt::CaseInsensitive) == 0) {
        if (pervasive) *pervasive = true;
      }
    }
    // With the root "/srv/app/" the line "DATA\BASE" becomes "/srv/app/DATA\BASE\". An empty line
    // stays empty, and the read still returns true.
    BTRVI::DataDir = WithTrailingSeparator(ResolveDataDir(BTRVI::DataDir, BTRVI::RootPath));
    return true;
  }
  QString own = programDir;
  if (!own.endsWith(QLatin1Char('/'))) own += QLatin1Char('/');
  if (QDir::cleanPath(own).toLower() != QDir::cleanPath(BTRVI::RootPath).toLower()) return false;
  const QString systemDir = QFileInfo(file).absolutePath();
  if (!QFileInfo(systemDir).isDir()) {
    Messages::ShowInformation(QStringLiteral("Das Verzeichnis \"%1\" ist nicht vorhanden.\r\nEs wird nun "
                                             "automatisch angelegt. Bitte überprüfen Sie die Programmeinstellungen!")
                                  .arg(TPathHelper::DisplayPath(BTRVI::RootPath + QStringLiteral("SYSTEM\\"))));
    if (!QDir().mkpath(systemDir)) return false;
  }
  const QString dataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  // The file gets the relative line, DataDir below the full path; a later read joins root and line
  // to the same directory. QSaveFile replaces the target only at commit, so a failed write leaves
  // no half-written file.
  out.write((QStringLiteral("DATA\\BASE\\") + QStringLiteral("\r\nORVILAN\r\n")).toUtf8());
  if (!out.commit()) return false;
  BTRVI::DataDir = dataDir;
  return true;
}

QString GetCommandLineParam(const QStringList& params, const QString& name) {
  for (const QString& p : params) {
    if (p.compare(name, Qt::CaseInsensitive) == 0) return p;
    const int eq = p.indexOf(QLatin1Char('='));
    // Split at the first "=": "x=a=b" yields "a=b", and "x=" yields an empty text, which looks the
    // same as no match.
    if (eq >= 0 && p.left(eq).compare(name, Qt::CaseInsensitive) == 0) return p.mid(eq + 1);
  }
  return {};
}

}  // namespace DatabaseDirectory
