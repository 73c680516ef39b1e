#include "TSpecialFolders.h"

#include "TRegistry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

QString Location(QStandardPaths::StandardLocation location) {
  return QDir::cleanPath(QStandardPaths::writableLocation(location));
}

QString ExistingDir(const QString& path) { return QDir(path).exists() ? path : QString(); }

}  // namespace

QString TSpecialFolders::XdgUserDir(const QString& name) {
  const QString home = QDir::homePath();
  QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (configHome.isEmpty()) configHome = home + QStringLiteral("/.config");
  QFile file(configHome + QStringLiteral("/user-dirs.dirs"));
  const QByteArray wanted = "XDG_" + name.toUpper().toUtf8() + "_DIR=";
  if (file.open(QIODevice::ReadOnly)) {
    for (QByteArray line : file.readAll().split('\n')) {
      line = line.trimmed();
      if (!line.startsWith(wanted)) continue;
      QString value = QString::fromUtf8(line.mid(wanted.size()));
      if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')) && value.size() >= 2)
        value = value.mid(1, value.size() - 2);
      if (value.startsWith(QLatin1String("$HOME")))
        value = home + value.mid(5);
      if (value.startsWith(QLatin1Char('/'))) return QDir::cleanPath(value);
    }
  }
  static const struct { const char* Name; const char* Default; } defaults[] = {
      {"DESKTOP", "Desktop"},     {"DOCUMENTS", "Documents"}, {"TEMPLATES", "Templates"},
      {"DOWNLOAD", "Downloads"},  {"MUSIC", "Music"},         {"PICTURES", "Pictures"},
      {"PUBLICSHARE", "Public"},  {"VIDEOS", "Videos"},
  };
  for (const auto& d : defaults)
    if (name.compare(QLatin1String(d.Name), Qt::CaseInsensitive) == 0)
      return home + QLatin1Char('/') + QLatin1String(d.Default);
  return QString();
}

QString TSpecialFolders::Path(int kind) {
  switch (kind) {
    case sfDesktop: return Location(QStandardPaths::DesktopLocation);
    case sfStartMenu:
    case sfPrograms: return Location(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    case sfStartup: return Location(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    case sfPersonal: return Location(QStandardPaths::DocumentsLocation);
    case sfAppData:
    case sfLocalAppData:
    case sfLocalAppData2: return Location(QStandardPaths::GenericDataLocation);
    case sfFonts: return Location(QStandardPaths::FontsLocation);
    case sfCache: return Location(QStandardPaths::GenericCacheLocation);
    case sfTemplates: return XdgUserDir(QStringLiteral("TEMPLATES"));
    case sfTempPath: return QDir::cleanPath(QDir::tempPath());
    case sfMediaPath: return ExistingDir(QStringLiteral("/usr/share/sounds"));
    case sfWallPaperDir: return ExistingDir(QStringLiteral("/usr/share/backgrounds"));
    default: return QString();  // no counterpart on this desktop
  }
}

QString TSpecialFolders::ValueName(int kind) {
  static const char* const shellFolders[] = {
      "Desktop", "Start Menu", "Programs", "Startup", "Personal", "AppData",  "Local AppData",
      "Fonts",   "SendTo",     "Recent",   "Favorites", "Cache", "Cookies", "History",
      "NetHood", "PrintHood",  "Templates", "Local AppData"};
  static const char* const currentVersion[] = {"ProgramFilesDir", "CommonFilesDir", "ConfigPath",
                                               "DevicePath",      "MediaPath",      "WallPaperDir"};
  if (kind >= 0 && kind <= 17) return QLatin1String(shellFolders[kind]);
  if (kind >= 22 && kind <= 27) return QLatin1String(currentVersion[kind - 22]);
  return QString();
}

bool TSpecialFolders::EnsureShellFolderValues() {
  bool ok = true;
  const auto fill = [&ok](HKEY root, const char* key, int first, int last) {
    try {
      TRegistry reg(root);
      if (!reg.OpenKey(QLatin1String(key), true)) {
        ok = false;
        return;
      }
      for (int kind = first; kind <= last; ++kind) {
        const QString name = ValueName(kind);
        const QString path = Path(kind);
        if (!path.isEmpty() && !reg.ValueExists(name)) reg.WriteString(name, path);
      }
    } catch (const ERegistryException&) {
      ok = false;
    }
  };
  fill(HKEY_CURRENT_USER, ShellFoldersKey, 0, 17);
  fill(HKEY_LOCAL_MACHINE, CurrentVersionKey, 22, 27);
  return ok;
}
