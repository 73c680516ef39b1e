/*
 * Loads the CAPI library on request and passes the telephony layer's calls on to it. LoadCapiDll
 * frees what an earlier attempt left, then BindLibrary picks the file, resolves the names and
 * fills GEntry only when the library has passed its checks. The wrappers look at nothing but
 * GEntry: a null pointer there gives CapiNotBoundResult, whatever the state number says. State,
 * library object and table are shared by the whole file without a lock, so loading and unloading
 * must not overlap a wrapper call on another thread.
 */
#include "CpDLL.h"

#include "CpConst.h"
#include "TRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <sys/time.h>

namespace {

struct TCapiEntryPoints {
  TCapi20IsInstalled IsInstalled = nullptr;
  TCapi20Register Register = nullptr;
  TCapi20Release Release = nullptr;
  TCapi20PutMessage PutMessage = nullptr;
  TCapi20GetMessage GetMessage = nullptr;
  TCapi20WaitForMessage WaitForMessage = nullptr;
  TCapi20GetManufacturer GetManufacturer = nullptr;
  TCapi20GetSerialNumber GetSerialNumber = nullptr;
  TCapi20GetVersion GetVersion = nullptr;
  TCapi20GetProfile GetProfile = nullptr;
};

int GCapiDllState = CapiDllNotLoaded;
bool GCapiDllLoaded = false;
// Owned here. It is still set in state 3, while GEntry is empty, so that UnloadCapiDll can free
// it.
QLibrary* GCapiLibrary = nullptr;
TCapiEntryPoints GEntry;

// The setting's value; empty when it is not set.
QString CapiLibrarySettingValue() {
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Tessavon\\Orvilan"))) return {};
    const QString name = QString::fromLatin1(CapiLibrarySetting);
    return reg.ValueExists(name) ? reg.ReadString(name).trimmed() : QString();
  } catch (const ERegistryException&) {
    // A registry that cannot be read counts as an unset setting, so the default library is tried.
    return {};
  }
}

template <typename T>
T Resolve(QLibrary& library, const char* name) {
  return reinterpret_cast<T>(library.resolve(name));
}

void FreeLibrary() {
  // The table is emptied before the library is unloaded, so that no wrapper finds a pointer into
  // code that is gone.
  GEntry = TCapiEntryPoints();
  if (GCapiLibrary) {
    GCapiLibrary->unload();
    delete GCapiLibrary;
    GCapiLibrary = nullptr;
  }
}

// Reports failure by throwing and leaves the clean-up to LoadCapiDll, whose handler frees
// GCapiLibrary even when it was created but did not load.
void BindLibrary() {
  const QString notFound = CapiDllStateText(CapiDllNotFound);
  const QString setting = CapiLibrarySettingValue();
  QString fileName = QString::fromLatin1(CapiDefaultLibrary);
  if (!setting.isEmpty()) {
    // A relative name would be looked up in the current folder first.
    if (!QDir::isAbsolutePath(setting) || !QFileInfo(setting).isFile()) throw EDLLLoadError(notFound);
    fileName = QFileInfo(setting).absoluteFilePath();
  }
  GCapiLibrary = new QLibrary(fileName);
  if (!GCapiLibrary->load()) throw EDLLLoadError(notFound);
  // Filled locally first: GEntry gets the pointers only after all ten are found and the
  // installation check has returned 0.
  TCapiEntryPoints entry;
  entry.IsInstalled = Resolve<TCapi20IsInstalled>(*GCapiLibrary, "capi20_isinstalled");
  entry.Register = Resolve<TCapi20Register>(*GCapiLibrary, "capi20_register");
  entry.Release = Resolve<TCapi20Release>(*GCapiLibrary, "capi20_release");
  entry.PutMessage = Resolve<TCapi20PutMessage>(*GCapiLibrary, "capi20_put_message");
  entry.GetMessage = Resolve<TCapi20GetMessage>(*GCapiLibrary, "capi20_get_message");
  entry.WaitForMessage = Resolve<TCapi20WaitForMessage>(*GCapiLibrary, "capi20_waitformessage");
  entry.GetManufacturer = Resolve<TCapi20GetManufacturer>(*GCapiLibrary, "capi20_get_manufacturer");
  entry.GetSerialNumber = Resolve<TCapi20GetSerialNumber>(*GCapiLibrary, "capi20_get_serial_number");
  entry.GetVersion = Resolve<TCapi20GetVersion>(*GCapiLibrary, "capi20_get_version");
  entry.GetProfile = Resolve<TCapi20GetProfile>(*GCapiLibrary, "capi20_get_profile");
  // The layer calls all of them or may: a library lacking one is not the interface we expect.
  if (!entry.IsInstalled || !entry.Register || !entry.Release || !entry.PutMessage || !entry.GetMessage ||
      !entry.WaitForMessage || !entry.GetManufacturer || !entry.GetSerialNumber || !entry.GetVersion ||
      !entry.GetProfile)
    throw EDLLLoadError(notFound);
  if (entry.IsInstalled() != 0) {
    // Loaded but not installed: the library stays, without entry points to call.
    GCapiDllState = CapiDllNotInstalled;
    return;
  }
  GEntry = entry;
}

}  // namespace

void LoadCapiDll() {
  if (GCapiDllState == CapiDllInstalled) return;
  // A library kept from a failed installation check is loaded afresh.
  FreeLibrary();
  // Success is assumed beforehand. BindLibrary changes the state to 3 when the installation check
  // fails, and the handler below sets 2 when it throws; set after the call, this line would
  // overwrite the 3.
  GCapiDllState = CapiDllInstalled;
  GCapiDllLoaded = true;
  try {
    BindLibrary();
  } catch (const EDLLLoadError&) {
    FreeLibrary();
    GCapiDllState = CapiDllNotFound;
    GCapiDllLoaded = false;
  }
}

bool UnloadCapiDll() {
  // State 3 passes this test too, since its library is still held; states 1 and 2 hold none.
  if (!GCapiDllLoaded || !GCapiLibrary) return false;
  FreeLibrary();
  GCapiDllState = CapiDllNotLoaded;
  GCapiDllLoaded = false;
  return true;
}

int GetCapiDllState() { return GCapiDllState; }

uint32_t CAPI_INSTALLED() { return GEntry.IsInstalled ? GEntry.IsInstalled() : CapiNotBoundResult; }

uint32_t CAPI_REGISTER(uint32_t /*messageBufferSize*/, uint32_t maxLogicalConnection, uint32_t maxBDataBlocks,
                       uint32_t maxBDataLen, uint32_t* applId) {
  if (!GEntry.Register) return CapiNotBoundResult;
  unsigned id = 0;
  const unsigned result = GEntry.Register(maxLogicalConnection, maxBDataBlocks, maxBDataLen, &id);
  // The id is copied out even after a failure, so callers must go by the result and not by the id.
  if (applId) *applId = id;
  return result;
}

uint32_t CAPI_RELEASE(uint32_t applId) { return GEntry.Release ? GEntry.Release(applId) : CapiNotBoundResult; }

uint32_t CAPI_PUT_MESSAGE(uint32_t applId, void* message) {
  return GEntry.PutMessage ? GEntry.PutMessage(applId, static_cast<unsigned char*>(message)) : CapiNotBoundResult;
}

uint32_t CAPI_GET_MESSAGE(uint32_t applId, void** message) {
  if (!GEntry.GetMessage) return CapiNotBoundResult;
  unsigned char* received = nullptr;
  const unsigned result = GEntry.GetMessage(applId, &received);
  // After a failed fetch the caller gets a null pointer; while no library is bound, its variable
  // is left untouched.
  if (message) *message = result == 0 ? received : nullptr;
  return result;
}

uint32_t CAPI_WAIT_FOR_SIGNAL(uint32_t applId, int timeOutMs) {
  if (!GEntry.WaitForMessage) return CapiNotBoundResult;
  if (timeOutMs < 0) return GEntry.WaitForMessage(applId, nullptr);
  // Milliseconds are split into seconds and microseconds: 2500 becomes 2 s and 500000 µs. A
  // time-out of 0 stays zero and does not become the endless wait of a negative one.
  timeval timeOut{timeOutMs / 1000, (timeOutMs % 1000) * 1000};
  return GEntry.WaitForMessage(applId, &timeOut);
}

uint32_t CAPI_GET_MANUFACTURER(char* buffer) {
  if (!GEntry.GetManufacturer) return CapiNotBoundResult;
  // The library answers with a pointer here, not with an info value: non-null becomes 0, null
  // becomes 0x1009.
  return GEntry.GetManufacturer(0, reinterpret_cast<unsigned char*>(buffer)) ? 0 : CapiNotBoundResult;
}

uint32_t CAPI_GET_VERSION(uint32_t* capiMajor, uint32_t* capiMinor, uint32_t* manufacturerMajor,
                          uint32_t* manufacturerMinor) {
  if (!GEntry.GetVersion) return CapiNotBoundResult;
  // The version is taken as four 32-bit numbers, 16 bytes in all. The caller's variables are
  // written only on success, and each of the four pointers may be null.
  uint32_t parts[4] = {0, 0, 0, 0};
  if (!GEntry.GetVersion(0, reinterpret_cast<unsigned char*>(parts))) return CapiNotBoundResult;
  if (capiMajor) *capiMajor = parts[0];
  if (capiMinor) *capiMinor = parts[1];
  if (manufacturerMajor) *manufacturerMajor = parts[2];
  if (manufacturerMinor) *manufacturerMinor = parts[3];
  return 0;
}

uint32_t CAPI_GET_SERIAL_NUMBER(char* buffer) {
  if (!GEntry.GetSerialNumber) return CapiNotBoundResult;
  return GEntry.GetSerialNumber(0, reinterpret_cast<unsigned char*>(buffer)) ? 0 : CapiNotBoundResult;
}

uint32_t CAPI_GET_PROFILE(void* buffer, uint32_t controller) {
  // The result is already an info value and passes through unchanged, and the caller chooses the
  // controller, where the three queries above ask for controller 0.
  return GEntry.GetProfile ? GEntry.GetProfile(controller, static_cast<unsigned char*>(buffer)) : CapiNotBoundResult;
}
