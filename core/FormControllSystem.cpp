// The screen-saver switch of the call monitor. The setting lives where the system keeps it,
// the per-user registry value "ScreenSaveActive" of "Control Panel\Desktop"; a profile that
// has never stored it counts as active.
#include "FormControll.h"

#include "TRegistry.h"

namespace {
const char* const DesktopKey = "\\Control Panel\\Desktop";
const char* const ActiveValue = "ScreenSaveActive";
}  // namespace

bool TForm_Controll::GetScreenSaverActive() {
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(QLatin1String(DesktopKey)) || !reg.ValueExists(QLatin1String(ActiveValue)))
      return true;
    if (reg.GetDataType(QLatin1String(ActiveValue)) == TRegDataType::rdInteger)
      return reg.ReadInteger(QLatin1String(ActiveValue)) != 0;
    return reg.ReadString(QLatin1String(ActiveValue)).trimmed() != QLatin1String("0");
  } catch (const ERegistryException&) {
    return true;
  }
}

bool TForm_Controll::DisableScreenSaver() {
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(QLatin1String(DesktopKey), true)) return false;
    reg.WriteString(QLatin1String(ActiveValue), QStringLiteral("0"));
    return true;
  } catch (const ERegistryException&) {
    return false;
  }
}
