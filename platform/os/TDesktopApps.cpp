/*
 * Finds the applications for a MIME type in desktop entries and mimeapps.list files and starts one
 * of them on a file. A lookup walks the folders in order of precedence, turns ids into entries
 * through ReadEntry, and gets file contents from ReadKeyFile, which keeps a process-wide cache. An
 * empty Id means "no such application" throughout. Open lets CommandLine split the Exec line
 * before the file name goes in, then passes program and arguments to the starter if one is set,
 * else to QProcess. The folder overrides and the starter are process-wide as well.
 */
#include "TDesktopApps.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QTextStream>

namespace {

QStringList& ConfigOverride() {
  static QStringList dirs;
  return dirs;
}
QStringList& DataOverride() {
  static QStringList dirs;
  return dirs;
}
TDesktopApps::TStarter& Starter() {
  static TDesktopApps::TStarter starter;
  return starter;
}

// The home folder comes first, so the user's files take precedence over the system's. A variable
// that is set but empty counts as unset: with both data variables empty the result is
// ~/.local/share, /usr/local/share, /usr/share.
QStringList EnvDirs(const char* homeVar, const QString& homeDefault, const char* listVar, const QString& listDefault) {
  QString home = qEnvironmentVariable(homeVar);
  if (home.isEmpty()) home = QDir::homePath() + homeDefault;
  QString list = qEnvironmentVariable(listVar);
  if (list.isEmpty()) list = listDefault;
  QStringList dirs{home};
  for (const QString& d : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) dirs << d;
  return dirs;
}

QStringList ConfigDirs() {
  if (!ConfigOverride().isEmpty()) return ConfigOverride();
  return EnvDirs("XDG_CONFIG_HOME", QStringLiteral("/.config"), "XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}
QStringList DataDirs() {
  if (!DataOverride().isEmpty()) return DataOverride();
  return EnvDirs("XDG_DATA_HOME", QStringLiteral("/.local/share"), "XDG_DATA_DIRS",
                 QStringLiteral("/usr/local/share:/usr/share"));
}
QStringList ApplicationDirs() {
  QStringList dirs;
  for (const QString& d : DataDirs()) dirs << QDir(d).filePath(QStringLiteral("applications"));
  return dirs;
}

// The groups of a key file ("[Group]" lines and "key=value" lines); comments are skipped.
using TKeyFile = QHash<QString, QHash<QString, QString>>;
TKeyFile ParseKeyFile(const QString& path) {
  TKeyFile groups;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
  QTextStream in(&f);
  in.setEncoding(QStringConverter::Utf8);
  QString group;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      group = line.mid(1, line.size() - 2);
      continue;
    }
    const int eq = line.indexOf(QLatin1Char('='));
    // Lines without a key or ahead of the first group header are dropped. Only the first "="
    // separates, so "Exec=app --x=1" has the value "app --x=1".
    if (eq <= 0 || group.isEmpty()) continue;
    QHash<QString, QString>& values = groups[group];
    const QString key = line.left(eq).trimmed();
    // The first of several equal keys in a group wins, also when the group's header appears twice.
    if (!values.contains(key)) values.insert(key, line.mid(eq + 1).trimmed());
  }
  return groups;
}

// A file read once while it stays unchanged: a file-type table asks for dozens of types.
TKeyFile ReadKeyFile(const QString& path) {
  struct TCached {
    QDateTime Modified;
    qint64 Size = -1;
    TKeyFile Groups;
  };
  static QMutex mutex;
  static QHash<QString, TCached> cache;
  const QFileInfo info(path);
  // A file that has gone is answered here, before the cache could return its old contents.
  if (!info.isFile()) return {};
  // Held while parsing too, so threads asking for the same file do not both parse it and the
  // iterator stays valid.
  QMutexLocker lock(&mutex);
  auto it = cache.find(path);
  if (it != cache.end() && it->Modified == info.lastModified() && it->Size == info.size()) return it->Groups;
  TCached entry{info.lastModified(), info.size(), ParseKeyFile(path)};
  // Bounds the memory by starting over; the entries are simply parsed again when next asked for.
  if (cache.size() > 2000) cache.clear();
  cache.insert(path, entry);
  return entry.Groups;
}

// Lists usually end in a separator: "a.desktop;b.desktop;" gives two ids and no empty third.
QStringList ListValue(const QString& value) {
  return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// A string value of a desktop entry with its escapes resolved.
QString Unescape(const QString& value) {
  // An unknown escape keeps its backslash, because CommandLine resolves a second layer of quoting
  // in Exec. Four backslashes in the file become two here and, inside quotes, one there.
  QString out;
  for (int i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
      out += c;
      continue;
    }
    const QChar n = value.at(++i);
    if (n == QLatin1Char('s')) out += QLatin1Char(' ');
    else if (n == QLatin1Char('n')) out += QLatin1Char('\n');
    else if (n == QLatin1Char('t')) out += QLatin1Char('\t');
    else if (n == QLatin1Char('r')) out += QLatin1Char('\r');
    else if (n == QLatin1Char('\\')) out += QLatin1Char('\\');
    else out += QLatin1Char('\\') + QString(n);
  }
  return out;
}

// The entry of a file; Id empty when it is no application or is hidden.
TDesktopApp ReadEntry(const QString& id, const QString& path) {
  const TKeyFile file = ReadKeyFile(path);
  const auto group = file.constFind(QStringLiteral("Desktop Entry"));
  if (group == file.constEnd()) return {};
  const QHash<QString, QString>& v = *group;
  if (v.value(QStringLiteral("Type")) != QLatin1String("Application")) return {};
  if (v.value(QStringLiteral("Hidden")) == QLatin1String("true")) return {};
  const QString exec = Unescape(v.value(QStringLiteral("Exec")));
  if (exec.isEmpty()) return {};
  TDesktopApp app;
  app.Id = id;
  app.File = path;
  app.Exec = exec;
  const QString lang = QLocale().name();  // "de_DE"
  // For "de_DE" this tries Name[de_DE], then Name[de], then Name, and falls back on the id, so an
  // entry without a name can still be shown.
  app.Name = v.value(QStringLiteral("Name[%1]").arg(lang),
                     v.value(QStringLiteral("Name[%1]").arg(lang.section(QLatin1Char('_'), 0, 0)),
                             v.value(QStringLiteral("Name"), id)));
  app.MimeTypes = ListValue(v.value(QStringLiteral("MimeType")));
  return app;
}

// Every desktop entry file by its id; an id of an earlier folder hides the later ones.
QList<QPair<QString, QString>> AllEntryFiles() {
  QList<QPair<QString, QString>> files;
  QSet<QString> seen;
  for (const QString& dir : ApplicationDirs()) {
    QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QString id = QDir(dir).relativeFilePath(path);
      // A subfolder becomes part of the id: "kde4/okular.desktop" has the id
      // "kde4-okular.desktop".
      id.replace(QLatin1Char('/'), QLatin1Char('-'));
      if (seen.contains(id)) continue;
      seen.insert(id);
      files.append({id, path});
    }
  }
  return files;
}

// The mimeapps.list files in their order of precedence.
QStringList MimeAppsFiles() {
  QStringList files;
  for (const QString& d : ConfigDirs()) files << QDir(d).filePath(QStringLiteral("mimeapps.list"));
  for (const QString& d : ApplicationDirs()) files << QDir(d).filePath(QStringLiteral("mimeapps.list"));
  return files;
}

}  // namespace

void TDesktopApps::SetSearchFolders(const QStringList& configDirs, const QStringList& dataDirs) {
  ConfigOverride() = configDirs;
  DataOverride() = dataDirs;
}

TDesktopApp TDesktopApps::Find(const QString& id) {
  // The id is joined to a folder path below, so one that could climb out of the folder with ".."
  // is refused.
  if (id.isEmpty() || id.contains(QLatin1String(".."))) return {};
  for (const QString& dir : ApplicationDirs()) {
    const QString direct = QDir(dir).filePath(id);
    // The search ends at the first file of that name even if ReadEntry rejects it, so a hidden
    // entry in the user's folder also conceals the system's entry of the same id.
    if (QFileInfo(direct).isFile()) return ReadEntry(id, direct);
  }
  // An id with a dash may name an entry in a subfolder ("kde4-okular.desktop").
  if (id.contains(QLatin1Char('-')))
    for (const auto& [entryId, path] : AllEntryFiles())
      if (entryId == id) return ReadEntry(id, path);
  return {};
}

TDesktopApp TDesktopApps::DefaultApplication(const QString& mimeType) {
  if (mimeType.isEmpty()) return {};
  for (const QString& list : MimeAppsFiles()) {
    const TKeyFile file = ReadKeyFile(list);
    for (const QString& id : ListValue(file.value(QStringLiteral("Default Applications")).value(mimeType))) {
      const TDesktopApp app = Find(id);
      // An id whose application is not installed is passed over, and the next one in the list or
      // in a later file gets its turn.
      if (!app.Id.isEmpty()) return app;
    }
  }
  // Removals are gathered from every list before the fallbacks below use them; the explicit
  // defaults above are not checked against them.
  QSet<QString> removed;
  for (const QString& list : MimeAppsFiles())
    for (const QString& id : ListValue(ReadKeyFile(list).value(QStringLiteral("Removed Associations")).value(mimeType)))
      removed.insert(id);
  for (const QString& dir : ApplicationDirs()) {
    const TKeyFile cache = ReadKeyFile(QDir(dir).filePath(QStringLiteral("mimeinfo.cache")));
    for (const QString& id : ListValue(cache.value(QStringLiteral("MIME Cache")).value(mimeType))) {
      if (removed.contains(id)) continue;
      const TDesktopApp app = Find(id);
      if (!app.Id.isEmpty()) return app;
    }
  }
  // No cache (or none that names the type): the first entry that lists the type.
  for (const auto& [id, path] : AllEntryFiles()) {
    if (removed.contains(id)) continue;
    // ReadEntry takes the path at hand; going through Find would search the folders again for each
    // entry.
    const TDesktopApp app = ReadEntry(id, path);
    if (!app.Id.isEmpty() && app.MimeTypes.contains(mimeType)) return app;
  }
  return {};
}

QList<TDesktopApp> TDesktopApps::Applications(const QString& mimeType) {
  QList<TDesktopApp> apps;
  if (mimeType.isEmpty()) return apps;
  QSet<QString> taken, removed;
  for (const QString& list : MimeAppsFiles())
    for (const QString& id : ListValue(ReadKeyFile(list).value(QStringLiteral("Removed Associations")).value(mimeType)))
      removed.insert(id);
  // Every candidate passes through here, so the order of the add calls is the order of the result:
  // default, added associations, then entries that name the type themselves. Added associations
  // need not list the type in their own entry.
  auto add = [&](const TDesktopApp& app) {
    if (app.Id.isEmpty() || taken.contains(app.Id) || removed.contains(app.Id)) return;
    taken.insert(app.Id);
    apps.append(app);
  };
  add(DefaultApplication(mimeType));
  for (const QString& list : MimeAppsFiles())
    for (const QString& id : ListValue(ReadKeyFile(list).value(QStringLiteral("Added Associations")).value(mimeType)))
      add(Find(id));
  for (const auto& [id, path] : AllEntryFiles()) {
    if (taken.contains(id) || removed.contains(id)) continue;
    const TDesktopApp app = ReadEntry(id, path);
    if (app.MimeTypes.contains(mimeType)) add(app);
  }
  return apps;
}

// Works in two passes: the first splits the line into words, the second replaces field codes
// inside each word. As the file goes in after splitting, blanks, quotes and percent signs in its
// name are taken literally. "evince %U" with "/tmp/a b.pdf" gives "evince" and "/tmp/a b.pdf".
QStringList TDesktopApps::CommandLine(const QString& exec, const QString& file) {
  QStringList words;
  QString word;
  bool inWord = false, quoted = false;
  for (int i = 0; i < exec.size(); ++i) {
    const QChar c = exec.at(i);
    if (quoted) {
      if (c == QLatin1Char('"')) {
        quoted = false;
      } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                 QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
        // Inside quotes a backslash escapes only these four characters; before any other it stays
        // in the word.
        word += exec.at(++i);
      } else {
        word += c;
      }
    } else if (c.isSpace()) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else if (c == QLatin1Char('"')) {
      // A quote may open in the middle of a word, and the text around it joins up: --title="a b"
      // is the single word --title=a b.
      quoted = inWord = true;
    } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
      word += exec.at(++i);
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return {};
  if (inWord) words << word;

  QStringList args;
  bool fileGiven = false;
  for (const QString& w : words) {
    QString out;
    // Stays true while the word has produced nothing but dropped codes, so a lone "%i" leaves no
    // empty argument behind.
    bool onlyCode = true;
    for (int i = 0; i < w.size(); ++i) {
      if (w.at(i) != QLatin1Char('%') || i + 1 >= w.size()) {
        out += w.at(i);
        onlyCode = false;
        continue;
      }
      const QChar code = w.at(++i);
      if (code == QLatin1Char('%')) {
        out += QLatin1Char('%');
        onlyCode = false;
      } else if (QStringLiteral("fFuU").contains(code)) {
        // Only the first file code receives the file; later ones vanish. Clearing onlyCode here
        // keeps the argument even when file is empty.
        if (!fileGiven) {
          out += file;
          onlyCode = false;
        }
        fileGiven = true;
      }
      // %i, %c, %k and the deprecated codes are dropped.
    }
    if (!onlyCode || !out.isEmpty()) args << out;
  }
  if (args.isEmpty()) return {};
  if (!fileGiven) args << file;
  return args;
}

void TDesktopApps::SetStarter(TStarter starter) { Starter() = std::move(starter); }

bool TDesktopApps::Open(const TDesktopApp& app, const QString& file) {
  QStringList line = CommandLine(app.Exec, file);
  // This check must precede takeFirst, which needs a non-empty list.
  if (line.isEmpty()) return false;
  const QString program = line.takeFirst();
  if (Starter()) return Starter()(program, line);
  return QProcess::startDetached(program, line);
}
