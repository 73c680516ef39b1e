#pragma once
// Settings of the installation that the installer chooses and the program only reads: the
// built-in user's login name and password. They live in the machine part of the registry
// store (HKEY_LOCAL_MACHINE "SOFTWARE\Tessavon\Orvilan", kept in SYSTEM/ below the program's
// root). The program has no value of its own: without both settings there is no built-in user.

#include <QString>

namespace InstallationSettings {

inline constexpr const char* Key = "\\SOFTWARE\\Tessavon\\Orvilan";

QString BuiltInUserName();
QString BuiltInPassword();
// True when both values are set (a built-in user exists).
bool HasBuiltInUser();
// Writes both values (the setup of a data root); false when they did not land.
bool WriteBuiltInUser(const QString& name, const QString& password);

// "Buchhaltungstreiber": the absolute path of the accounting product's driver library, as the
// installer entered it (trimmed; empty when there is none). The driver is loaded from this path
// only, never looked for in the search path or the program folder.
QString AccountingDriverPath();
// Writes it (the look at a demo root, tests); false when it did not land.
bool WriteAccountingDriverPath(const QString& path);

}  // namespace InstallationSettings
