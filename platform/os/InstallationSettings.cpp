/*
 * Reads and writes string values under one machine-wide registry key. Reads go through ReadValue,
 * which turns a missing key, a missing value or a registry exception into an empty string. The
 * writers create the key when needed and then read back through the public getters, so true means
 * readers will see the value.
 */
#include "InstallationSettings.h"

#include "TRegistry.h"

namespace InstallationSettings {
namespace {

QString ReadValue(const char* name) {
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(QLatin1String(Key))) return {};
    const QString n = QLatin1String(name);
    return reg.ValueExists(n) ? reg.ReadString(n) : QString();
  } catch (const ERegistryException&) {
    return {};
  }
}

}  // namespace

QString BuiltInUserName() { return ReadValue("BuiltInUserName").left(15); }
QString BuiltInPassword() { return ReadValue("BuiltInPassword").left(15); }
// A name of blanks counts as unset, but a password of blanks counts as set.
bool HasBuiltInUser() { return !BuiltInUserName().trimmed().isEmpty() && !BuiltInPassword().isEmpty(); }

bool WriteBuiltInUser(const QString& name, const QString& password) {
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(QLatin1String(Key), true)) return false;
    reg.WriteString(QStringLiteral("BuiltInUserName"), name);
    reg.WriteString(QStringLiteral("BuiltInPassword"), password);
    reg.CloseKey();
    // Both sides are cut to 15 characters, so a name of 20 is stored whole and still compares
    // equal.
    return BuiltInUserName() == name.left(15) && BuiltInPassword() == password.left(15);
  } catch (const ERegistryException&) {
    return false;
  }
}

QString AccountingDriverPath() { return ReadValue("Buchhaltungstreiber").trimmed(); }

bool WriteAccountingDriverPath(const QString& path) {
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(QLatin1String(Key), true)) return false;
    reg.WriteString(QStringLiteral("Buchhaltungstreiber"), path);
    reg.CloseKey();
    return AccountingDriverPath() == path.trimmed();
  } catch (const ERegistryException&) {
    return false;
  }
}

}  // namespace InstallationSettings
