#pragma once
// The database directory file SYSTEM\DDF_DIR (SYSTEM\DDF_DIR_<client> for a client other than
// the default one) below RootPath: line 1 the data directory, line 2 the file naming ("QOLT"
// the old one), then flag lines "6.15", "MM", "MF" (as written) and "PERVASIVE" (any case).
// Reading it sets DataDir and the directory flags of the program-wide parameters; the flags
// are only ever set by a read, never cleared.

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

// The value of a command-line parameter: a parameter equal to Name (without regard to case)
// gives the parameter itself; "name=value" gives the value. The first match counts; empty
// without one. Params are the parameters without the program name.
QString GetCommandLineParam(const QStringList& params, const QString& name);

}  // namespace DatabaseDirectory
