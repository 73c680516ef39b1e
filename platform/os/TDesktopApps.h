#pragma once
// The desktop's applications for a file type, read from the freedesktop desktop entries: the
// default application of a MIME type (the "mimeapps.list" files first, then the
// "mimeinfo.cache" of the application folders), every application of a type, and starting one
// of them on a file. An application's "Exec" line is split into a program and its arguments
// here; the file takes the place of the file field code as one argument. Nothing goes through
// a shell, so no name of a file can add a command.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct TDesktopApp {
  QString Id;        // the desktop entry's id ("org.gnome.Evince.desktop")
  QString Name;      // its name in the program's language, else the plain name
  QString Exec;      // the "Exec" line as written
  QString File;      // the entry's file
  QStringList MimeTypes;
};

class TDesktopApps {
 public:
  // The folders searched, in their order of precedence. Empty lists restore the desktop's
  // (XDG_CONFIG_HOME and XDG_CONFIG_DIRS for the config folders, XDG_DATA_HOME and
  // XDG_DATA_DIRS for the data folders, whose "applications" subfolders hold the entries).
  static void SetSearchFolders(const QStringList& configDirs, const QStringList& dataDirs);

  // The application that opens files of the type; Id empty when there is none.
  static TDesktopApp DefaultApplication(const QString& mimeType);
  // Every application that lists the type (the default first), each once; entries that are
  // hidden, removed for the type or not applications are left out.
  static QList<TDesktopApp> Applications(const QString& mimeType);
  // The entry of an id; Id empty when it does not exist.
  static TDesktopApp Find(const QString& id);

  // The program and its arguments of an "Exec" line for one file: quoting and escapes as the
  // desktop entry rules give them; %f %F %u %U become the file (one argument), %% a percent
  // sign, the other field codes are dropped; a line without a file code gets the file as its
  // last argument. Empty when the line cannot be split (an open quote).
  static QStringList CommandLine(const QString& exec, const QString& file);

  // Starts the application on the file, detached; false when it could not be started.
  using TStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
  static void SetStarter(TStarter starter);  // tests put their own in place; empty restores
  static bool Open(const TDesktopApp& app, const QString& file);
};
