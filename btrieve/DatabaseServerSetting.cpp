// The installation setting that chooses the engine's store; apart from the binding itself, which
// needs no registry store.

#include "BTRVAPI32.h"
#include "TRegistry.h"

namespace btrv {

QString DatabaseServerSetting() {
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Tessavon\\Orvilan"))) return {};
    const QString name = QStringLiteral("Datenbankserver");
    return reg.ValueExists(name) ? reg.ReadString(name).trimmed() : QString();
  } catch (const ERegistryException&) {
    return {};
  }
}

int16_t UseDatabaseServerSetting(const QString& dataRoot, QString& message) {
  return SetBtrieveStorage(DatabaseServerSetting(), dataRoot, message);
}

}  // namespace btrv
