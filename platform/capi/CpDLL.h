#pragma once
// The binding of the ISDN programming interface (CAPI 2.0) at run time. The program never links
// the CAPI library, so that it starts and runs on machines without ISDN: the library is loaded
// when the first CAPI application registers, its ten entry points are looked up by name, and a
// binding state that the telephony layer reads says how far that got.
//
// Which file is loaded: the installation setting "CapiBibliothek" (HKEY_LOCAL_MACHINE
// "SOFTWARE\Tessavon\Orvilan") when it is set, which must be an absolute path; otherwise Debian's
// "libcapi20.so.3" through the system's dynamic linker. Never a file of the current folder or of
// the program's folder: a library found there would run with the program's rights. A relative
// setting counts as a library that cannot be loaded.
//
// The texts keep the names the users know from the card drivers' documentation: "CAPI2032.DLL"
// stands for whichever library is loaded here.
//
// Guarantees: a missing library, one that does not load, or one that lacks any of the ten entry
// points gives state 2 and nothing else (no message, no exception); every wrapper below may be
// called in any state and returns 0x1009 (CAPI not installed) while no library is bound.
// Binding and unbinding run on the GUI thread; the wait thread calls CAPI_WAIT_FOR_SIGNAL and
// CAPI_GET_MESSAGE, and the library is unbound only after it has ended (TCapi::Release).

#include <QString>

#include <cstdint>
#include <stdexcept>

struct timeval;

// The C interface of libcapi20 (the one place it is written down). All results are 0 or a CAPI
// info value.
extern "C" {
using TCapi20IsInstalled = unsigned (*)();
// libcapi20 sizes the message buffer itself: it takes no buffer size.
using TCapi20Register = unsigned (*)(unsigned maxLogicalConnection, unsigned maxBDataBlocks, unsigned maxBDataLen,
                                     unsigned* applId);
using TCapi20Release = unsigned (*)(unsigned applId);
using TCapi20PutMessage = unsigned (*)(unsigned applId, unsigned char* message);
// The message stays valid until the next call for the same application; 0x1104 when none is queued.
using TCapi20GetMessage = unsigned (*)(unsigned applId, unsigned char** message);
// Blocks until a message is queued or the time-out has passed (a null time-out waits for ever).
using TCapi20WaitForMessage = unsigned (*)(unsigned applId, struct timeval* timeOut);
using TCapi20GetManufacturer = unsigned char* (*)(unsigned controller, unsigned char* buffer);
using TCapi20GetSerialNumber = unsigned char* (*)(unsigned controller, unsigned char* buffer);
using TCapi20GetVersion = unsigned char* (*)(unsigned controller, unsigned char* buffer);
using TCapi20GetProfile = unsigned (*)(unsigned controller, unsigned char* buffer);
}

// The binding states.
inline constexpr int CapiDllInstalled = 0;     // loaded, CAPI installed, all entry points found
inline constexpr int CapiDllNotLoaded = 1;     // at program start and after unloading
inline constexpr int CapiDllNotFound = 2;      // the library cannot be loaded
inline constexpr int CapiDllNotInstalled = 3;  // loaded, but its installation check failed

// The library file name the system's linker looks for when no setting names one.
inline constexpr const char* CapiDefaultLibrary = "libcapi20.so.3";
// The installation setting naming the library by its absolute path.
inline constexpr const char* CapiLibrarySetting = "CapiBibliothek";

// The result of every wrapper while no library is bound: "COMMON-ISDN-API not installed".
inline constexpr uint32_t CapiNotBoundResult = 0x1009;

// Raised inside LoadCapiDll when the library cannot be loaded, and caught there.
class EDLLLoadError : public std::runtime_error {
 public:
  explicit EDLLLoadError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// Does nothing in state 0; otherwise loads the library, checks the installation (state 3 when
// it reports an error, the library staying loaded) and looks up the entry points (state 0).
void LoadCapiDll();
// Frees a loaded library (state 0 or 3) and returns true; false (state unchanged) otherwise.
bool UnloadCapiDll();
int GetCapiDllState();

// The ten entry points as the telephony layer calls them.
uint32_t CAPI_INSTALLED();
// MessageBufferSize (1024 + 1024 x connections) is kept for the callers' sake; libcapi20
// allocates its buffer itself.
uint32_t CAPI_REGISTER(uint32_t messageBufferSize, uint32_t maxLogicalConnection, uint32_t maxBDataBlocks,
                       uint32_t maxBDataLen, uint32_t* applId);
uint32_t CAPI_RELEASE(uint32_t applId);
uint32_t CAPI_PUT_MESSAGE(uint32_t applId, void* message);
uint32_t CAPI_GET_MESSAGE(uint32_t applId, void** message);
// Waits at most TimeOutMs milliseconds; a non-zero result when nothing came.
uint32_t CAPI_WAIT_FOR_SIGNAL(uint32_t applId, int timeOutMs);
// Buffers of 64 bytes; the system calls none of these four.
uint32_t CAPI_GET_MANUFACTURER(char* buffer);
uint32_t CAPI_GET_VERSION(uint32_t* capiMajor, uint32_t* capiMinor, uint32_t* manufacturerMajor,
                          uint32_t* manufacturerMinor);
uint32_t CAPI_GET_SERIAL_NUMBER(char* buffer);
uint32_t CAPI_GET_PROFILE(void* buffer, uint32_t controller);
