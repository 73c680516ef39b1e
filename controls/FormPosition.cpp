/*
 * Keeps named settings and a window's geometry in either an INI file or the registry. OpenStorage
 * picks the backend from SaveToINI and creates its object; the reads and writes then branch on
 * which of the two pointers is set. WithStore lets a typed read or write run inside a session the
 * caller opened or in one of its own. ValueExists, SavePosition and RestorePosition end by closing
 * the store, so a session opened by the caller ends with them. Failures go through ReportError,
 * and reads then fall back to the default.
 */
#include "FormPosition.h"

#include "IniFile.h"
#include "Messages.h"
#include "TRegistry.h"

#include <QMdiSubWindow>
#include <QWidget>

namespace {

// A value outside the enum ends at HKEY_LOCAL_MACHINE, which is also the default of REG_RootKey.
HKEY RootOf(HKeys key) {
  switch (key) {
    case kHKEY_CLASSES_ROOT: return HKEY_CLASSES_ROOT;
    case kHKEY_CURRENT_USER: return HKEY_CURRENT_USER;
    case kHKEY_LOCAL_MACHINE: return HKEY_LOCAL_MACHINE;
    case kHKEY_USERS: return HKEY_USERS;
    case kHKEY_CURRENT_CONFIG: return HKEY_CURRENT_CONFIG;
    case kHKEY_DYN_DATA: return HKEY_DYN_DATA;
  }
  return HKEY_LOCAL_MACHINE;
}

// The window that carries the placement: an MDI child's sub-window frame, else the widget.
QWidget* PlacedWindow(QWidget* window) {
  if (!window) return nullptr;
  // The inner widget of an MDI child has coordinates relative to its frame, so moving it would not
  // move the sub-window. qobject_cast gives null for a missing parent, so a top-level widget is
  // returned itself.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) return sub;
  return window;
}

// These are the stored names, and their order must match the pointers in PlacementField, because
// both are indexed by the same i. Renaming one makes values saved earlier unreachable.
const char* const PlacementNames[] = {"PosiFlags",   "PosiShowCmd",  "PosiMinPosX",  "PosiMinPosY",  "PosiMaxPosX",
                                      "PosiMaxPosY", "PosiNormPosL", "PosiNormPosT", "PosiNormPosR", "PosiNormPosB"};

// Gives a pointer into p, so one function serves both for reading the fields in SavePosition and
// for filling them in RestorePosition. The index must lie within 0 to 9 and is not checked.
int* PlacementField(TWindowPlacement& p, int i) {
  int* fields[] = {&p.Flags,   &p.ShowCmd,  &p.MinPosX,  &p.MinPosY,  &p.MaxPosX,
                   &p.MaxPosY, &p.NormPosL, &p.NormPosT, &p.NormPosR, &p.NormPosB};
  return fields[i];
}

}  // namespace

TFormPosition::TFormPosition(QWidget* owner) : QObject(owner), FOwner(owner) {
  // The name is taken once, so an object name set after construction does not reach Bereich.
  if (owner) Bereich = owner->objectName();
}

// Defined here because the unique_ptr members need the complete TIniFile and TRegistry types,
// which the header only declares.
TFormPosition::~TFormPosition() = default;

bool TFormPosition::StorageOpen() const { return FIniFile || FRegistry; }

// A handler in OnError receives every message, including those with isBox false. Without a handler
// only the isBox messages are shown and the others are dropped.
void TFormPosition::ReportError(const QString& message, bool isBox) {
  if (OnError) {
    OnError(this, isBox, message);
    return;
  }
  if (isBox) Messages::MessageDlg(message, TMsgDlgType::mtWarning, mbOK, QStringLiteral("Error"));
}

// Can be called again while open: an existing backend object is kept, so a changed IniFileName
// takes effect only after CloseStorage. On false no backend object has been created by this call.
bool TFormPosition::OpenStorage() {
  if (SaveToINI) {
    if (IniFileName.trimmed().isEmpty()) {
      ReportError(QStringLiteral("INI - Datei existiert nicht!"), true);
      return false;
    }
    if (!FIniFile) FIniFile = std::make_unique<TIniFile>(IniFileName);
    return true;
  }
  if (RegPath.trimmed().isEmpty()) {
    ReportError(QStringLiteral("Registrystring erwartet!"), true);
    return false;
  }
  if (!FRegistry) FRegistry = std::make_unique<TRegistry>(RootOf(REG_RootKey));
  // The root is set again because a kept FRegistry may have been created under a different
  // REG_RootKey.
  FRegistry->SetRootKey(RootOf(REG_RootKey));
  // Changes the public RegPath itself: "Software\App" becomes "Software\App\", and a second call
  // leaves it alone.
  if (!RegPath.endsWith(QLatin1Char('\\'))) RegPath += QLatin1Char('\\');
  return true;
}

void TFormPosition::CloseStorage() {
  FIniFile.reset();
  FRegistry.reset();
}

// Closes the store only if it was closed on entry, so a series of calls inside one session shares
// the backend object. When opening fails, work still runs with both pointers null, takes neither
// branch, and a read gives its default. The result is held in a variable, so work must return a
// value; that is why the writers return 0.
template <typename F>
auto TFormPosition::WithStore(F work) -> decltype(work()) {
  const bool wasOpen = StorageOpen();
  if (!wasOpen) OpenStorage();
  auto result = work();
  if (!wasOpen) CloseStorage();
  return result;
}

// Builds the full key on a copy of RegPath: "Software\App" with section "Main" gives
// "\Software\App\Main".
QString TFormPosition::RegistryKey(const QString& section) const {
  QString path = RegPath;
  if (!path.endsWith(QLatin1Char('\\'))) path += QLatin1Char('\\');
  return QLatin1Char('\\') + path + section;
}

bool TFormPosition::OpenRegistryKey(TRegistry& reg, const QString& section, bool forWrite) {
  // The object holds one current key, so the previous one is closed before the next section is
  // opened. REG_CanCreate matters for writing only.
  reg.CloseKey();
  const QString key = RegistryKey(section);
  return forWrite ? reg.OpenKey(key, REG_CanCreate) : reg.OpenKeyReadOnly(key);
}

bool TFormPosition::ValueExists(const QString& section, const QString& name) {
  if (!OpenStorage()) return false;
  bool exists = false;
  if (FIniFile) {
    // An INI entry is recognised by its text, so one that is present but empty counts as missing.
    // The registry branch asks for the value by name instead.
    exists = !FIniFile->ReadString(section, name, QString()).isEmpty();
  } else if (FRegistry) {
    try {
      exists = OpenRegistryKey(*FRegistry, section, false) && FRegistry->ValueExists(name);
      FRegistry->CloseKey();
    } catch (const ERegistryException&) {
      exists = false;
    }
  }
  CloseStorage();
  return exists;
}

void TFormPosition::WriteString(const QString& section, const QString& name, const QString& value) {
  WithStore([&] {
    if (FIniFile) {
      if (!FIniFile->WriteString(section, name, value))
        ReportError(QStringLiteral("Fehler beim Schreiben von ") + name + QStringLiteral(" in ") + IniFileName, true);
    } else if (FRegistry) {
      try {
        // A key that cannot be opened is turned into the exception that the registry calls use, so
        // both failures reach the same report below.
        if (!OpenRegistryKey(*FRegistry, section, true))
          throw ERegistryException(QStringLiteral("Schlüssel ") + RegistryKey(section) + QStringLiteral(" kann nicht geöffnet werden"));
        FRegistry->WriteString(name, value);
        FRegistry->CloseKey();
      } catch (const ERegistryException& e) {
        ReportError(e.Message(), true);
      }
    }
    return 0;
  });
}

void TFormPosition::WriteInteger(const QString& section, const QString& name, int value) {
  WithStore([&] {
    if (FIniFile) {
      if (!FIniFile->WriteInteger(section, name, value))
        ReportError(QStringLiteral("Fehler beim Schreiben von ") + name + QStringLiteral(" in ") + IniFileName, true);
    } else if (FRegistry) {
      try {
        if (!OpenRegistryKey(*FRegistry, section, true))
          throw ERegistryException(QStringLiteral("Schlüssel ") + RegistryKey(section) + QStringLiteral(" kann nicht geöffnet werden"));
        FRegistry->WriteInteger(name, value);
        FRegistry->CloseKey();
      } catch (const ERegistryException& e) {
        ReportError(e.Message(), true);
      }
    }
    return 0;
  });
}

void TFormPosition::WriteBool(const QString& section, const QString& name, bool value) {
  WithStore([&] {
    if (FIniFile) {
      if (!FIniFile->WriteBool(section, name, value))
        ReportError(QStringLiteral("Fehler beim Schreiben von ") + name + QStringLiteral(" in ") + IniFileName, true);
    } else if (FRegistry) {
      try {
        if (!OpenRegistryKey(*FRegistry, section, true))
          throw ERegistryException(QStringLiteral("Schlüssel ") + RegistryKey(section) + QStringLiteral(" kann nicht geöffnet werden"));
        FRegistry->WriteBool(name, value);
        FRegistry->CloseKey();
      } catch (const ERegistryException& e) {
        ReportError(e.Message(), true);
      }
    }
    return 0;
  });
}

QString TFormPosition::ReadString(const QString& section, const QString& name, const QString& defaultValue) {
  QString result = WithStore([&] {
    QString value = defaultValue;
    if (FIniFile) {
      value = FIniFile->ReadString(section, name, defaultValue);
    } else if (FRegistry) {
      try {
        if (!OpenRegistryKey(*FRegistry, section, false))
          throw ERegistryException(QStringLiteral("Value not found !!"));
        value = FRegistry->ReadString(name);
        FRegistry->CloseKey();
        // An empty registry string is treated like a missing value. The report has isBox false, so
        // it is seen only by an OnError handler.
        if (value.isEmpty()) {
          ReportError(QStringLiteral("Value not found !!"), false);
          value = defaultValue;
        }
      } catch (const ERegistryException& e) {
        ReportError(e.Message(), false);
        value = defaultValue;
      }
    }
    return value;
  });
  // Runs after WithStore has returned, so the write opens its own session if the store was closed.
  // The test compares values, not presence: a stored text equal to the default is written again as
  // well.
  if (SaveNewKey && result == defaultValue) WriteString(section, name, defaultValue);
  return result;
}

int TFormPosition::ReadInteger(const QString& section, const QString& name, int defaultValue) {
  const int result = WithStore([&] {
    int value = defaultValue;
    if (FIniFile) {
      value = FIniFile->ReadInteger(section, name, defaultValue);
    } else if (FRegistry) {
      try {
        if (!OpenRegistryKey(*FRegistry, section, false))
          throw ERegistryException(QStringLiteral("Value not found !!"));
        // A number has no empty form to test, so whatever is read here is taken as it is. The
        // default comes only from a key that does not open or from an exception.
        value = FRegistry->ReadInteger(name);
        FRegistry->CloseKey();
      } catch (const ERegistryException& e) {
        ReportError(e.Message(), false);
        value = defaultValue;
      }
    }
    return value;
  });
  if (SaveNewKey && result == defaultValue) WriteInteger(section, name, defaultValue);
  return result;
}

bool TFormPosition::ReadBool(const QString& section, const QString& name, bool defaultValue) {
  const bool result = WithStore([&] {
    bool value = defaultValue;
    if (FIniFile) {
      value = FIniFile->ReadBool(section, name, defaultValue);
    } else if (FRegistry) {
      try {
        if (!OpenRegistryKey(*FRegistry, section, false))
          throw ERegistryException(QStringLiteral("Value not found !!"));
        value = FRegistry->ReadBool(name);
        FRegistry->CloseKey();
      } catch (const ERegistryException& e) {
        ReportError(e.Message(), false);
        value = defaultValue;
      }
    }
    return value;
  });
  // With SaveNewKey and a default of false, a stored false also ends up here and is written again
  // unchanged.
  if (SaveNewKey && result == defaultValue) WriteBool(section, name, defaultValue);
  return result;
}

void TFormPosition::DeleteValue(const QString& section, const QString& name) {
  WithStore([&] {
    if (FRegistry) {
      bool deleted = false;
      try {
        FRegistry->CloseKey();
        // The create flag is false whatever REG_CanCreate says, so deleting from a section that
        // does not exist does not create its key.
        deleted = FRegistry->OpenKey(RegistryKey(section), false) && FRegistry->DeleteValue(name);
        FRegistry->CloseKey();
      } catch (const ERegistryException&) {
        deleted = false;
      }
      if (!deleted) ReportError(QStringLiteral("The Value ") + name + QStringLiteral(" was not deleted"), false);
    }
    return 0;
  });
}

bool TFormPosition::GetPlacement(QWidget* window, TWindowPlacement& p) {
  QWidget* w = PlacedWindow(window);
  if (!w) return false;
  p = TWindowPlacement();
  const Qt::WindowStates state = w->windowState();
  // Minimised is tested first, so a window carrying both flags is saved as 2. Flags and the Min
  // and Max positions keep their initial values.
  p.ShowCmd = (state & Qt::WindowMinimized) ? 2 : (state & Qt::WindowMaximized) ? 3 : 1;
  QRect normal = w->geometry();
  // Qt keeps a normal geometry for top-level widgets only. There it replaces the current
  // rectangle, which in these states is not the one the window returns to.
  if (w->isWindow() && (state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) &&
      w->normalGeometry().isValid())
    normal = w->normalGeometry();
  p.NormPosL = normal.left();
  p.NormPosT = normal.top();
  // Right and bottom are exclusive edges, unlike QRect::right(), which is one less. Left 100 and
  // width 800 are stored as 100 and 900, and ApplyPlacement gets 800 back by subtracting.
  p.NormPosR = normal.left() + normal.width();
  p.NormPosB = normal.top() + normal.height();
  return true;
}

void TFormPosition::ApplyPlacement(QWidget* window, const TWindowPlacement& p) {
  QWidget* w = PlacedWindow(window);
  if (!w) return;
  // The window leaves both states first, so that the rectangle is applied to its normal form.
  // Other state bits, such as full screen, are kept.
  if (w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
    w->setWindowState(w->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  w->setGeometry(p.NormPosL, p.NormPosT, p.NormPosR - p.NormPosL, p.NormPosB - p.NormPosT);
  // Minimising comes after the geometry, so the window has its normal rectangle to return to. A
  // ShowCmd of 3 has no effect here.
  if (p.ShowCmd == 2) w->setWindowState(w->windowState() | Qt::WindowMinimized);
}

void TFormPosition::SavePosition() {
  if (!OpenStorage()) return;
  TWindowPlacement p;
  // FOwner is a QPointer and turns null when the widget is destroyed; the save then ends here with
  // a report and writes nothing.
  if (!GetPlacement(FOwner, p)) {
    ReportError(QStringLiteral("Wiederherstellung der Position nicht möglich!"), false);
    CloseStorage();
    return;
  }
  if (FIniFile) {
    // The ten entries in one rewrite of the file, one message when it cannot be written.
    TIniBatch batch;
    for (int i = 0; i < 10; ++i) batch.WriteInteger(Bereich, QLatin1String(PlacementNames[i]), *PlacementField(p, i));
    if (!FIniFile->Write(batch))
      ReportError(QStringLiteral("Fehler beim Schreiben von ") + Bereich + QStringLiteral(" in ") + IniFileName, true);
  } else {
    // The store is already open, so each call reuses FRegistry and only opens and closes the key.
    for (int i = 0; i < 10; ++i) WriteInteger(Bereich, QLatin1String(PlacementNames[i]), *PlacementField(p, i));
  }
  CloseStorage();
}

void TFormPosition::RestorePosition() {
  if (!OpenStorage()) return;
  TWindowPlacement p;
  for (int i = 0; i < 10; ++i) {
    // Index 1 is ShowCmd, where 1 means normal; the other fields default to 0.
    const int defaultValue = i == 1 ? 1 : 0;
    *PlacementField(p, i) = ReadInteger(Bereich, QLatin1String(PlacementNames[i]), defaultValue);
  }
  CloseStorage();
  if (p.ShowCmd == 3) p.ShowCmd = 1;  // a window saved maximised comes back in its normal place
  // If nothing was saved, left and right are both 0, the test 0 < 0 fails, and the window stays
  // where it is.
  if (p.NormPosL < p.NormPosR) ApplyPlacement(FOwner, p);
}
