#pragma once
// The one place where the system's Windows-style path names become native paths, and where
// file names built from data are made safe. Resolution itself (separators, letter case,
// refusal of drive letters and UNC names) is the winpath library's; this adds the program's
// root directory, Qt strings, and the checks that keep names from data inside their folder.

#include <QString>

#include "WinPath.h"

class TPathHelper {
 public:
  // The program's root directory: the current directory at start, with a trailing "/".
  static QString RootDir();

  // A Windows-style path ("SYSTEM\DDF_DIR", "data\base\KZ_ADR_1.DAT") as a native path: a
  // relative one below BaseDir (the root directory when empty), a native absolute one as it
  // is; every component resolved without regard to letter case. Empty when the path cannot be
  // mapped (drive letter, UNC name, a character no file name may hold, nothing at all);
  // Status, when given, says why.
  static QString NativePath(const QString& windowsPath, const QString& baseDir = QString(),
                            servalo::TWinPathStatus* status = nullptr);

  // The one form in which a path is shown to users: the native path as NativePath gives it
  // (native separators, relative ones below BaseDir), a trailing separator kept as "/". A path
  // that cannot be mapped (drive letter, UNC name) is shown as written, so the user recognises
  // what was entered.
  static QString DisplayPath(const QString& path, const QString& baseDir = QString());

  // A file name built from data, made safe as one name: path separators, characters no file
  // name may hold and control characters become "_", blanks at either end and dots at the
  // end are dropped, a name of dots only is replaced, and it is cut to 255 bytes. Empty input
  // gives an empty name.
  static QString CleanName(const QString& name);

  // Folder + the cleaned name; empty when the name is empty or the result would not lie
  // inside the folder (a link leading out of it).
  static QString FileInFolder(const QString& folder, const QString& name);

  // A relative Windows-style path from data resolved below Folder; empty when it is absolute,
  // refused, climbs out with "..", or leads out through a link.
  static QString ResolveInside(const QString& folder, const QString& windowsRelativePath);

  // True when Path lies inside Folder (or is the folder), links followed for the part that
  // exists.
  static bool IsInside(const QString& folder, const QString& path);

  // Removes the temporaries a QSaveFile of Path left beside it when its process died before
  // the commit ("<name>.XXXXXX", six letters or digits). Only those not written to for
  // MinAgeSeconds go: a younger one may belong to a save in progress in another process. The
  // number removed.
  static int RemoveStaleSaveTemporaries(const QString& path, int minAgeSeconds = 60);
};
