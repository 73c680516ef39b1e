#pragma once
// The database directory file SYSTEM\DDF_DIR (SYSTEM\DDF_DIR_<client> for a client other than
// the default one) below RootPath: line 1 the data directory, line 2 the file naming ("QOLT"
// the old one), then flag lines "6.15", "MM", "MF" (as written) and "PERVASIVE" (any case).
// Reading it sets DataDir and the directory flags of the program-wide parameters; the flags
// are only ever set by a read, never cleared.
//
// Line 1 is kept relative to RootPath when the data directory lies below it ("DATA\BASE\"),
// so that a root copied as a whole (a restored backup, a test copy) works on its own files; a
// relative line is read against RootPath. Absolute lines of older files are read as written;
// the start asks before it opens a data directory outside the root (LiesInside).

#include <QString>
#include <QStringList>

namespace DatabaseDirectory {

// The file of a client (empty = the default client), as a native path below RootPath.
QString FileName(const QString& client);

// Reads the file, or creates it with RootPath + "DATA\BASE\" and "ORVILAN" when it is missing
// and the program runs from its own folder (ProgramDir, with a trailing separator, compared
// without regard to case with RootPath). A missing SYSTEM folder is announced and created.
// False when the file is missing elsewhere or could not be read or written. Pervasive, when
// given, tells whether the flag "PERVASIVE" was seen.
bool ReadDatabaseDirectory(const QString& client, const QString& programDir, bool* pervasive = nullptr);

// The data directory of line 1: a relative line (no leading separator, no drive letter) taken
// against Root, an absolute one as written. Empty stays empty.
QString ResolveDataDir(const QString& line, const QString& root);
// Whether the data directory (native or Windows-style separators) is Root or lies below it,
// symbolic links resolved where the folders exist.
bool LiesInside(const QString& dataDir, const QString& root);

// The value of a command-line parameter: a parameter equal to Name (without regard to case)
// gives the parameter itself; "name=value" gives the value. The first match counts; empty
// without one. Params are the parameters without the program name.
QString GetCommandLineParam(const QStringList& params, const QString& name);

}  // namespace DatabaseDirectory
