/*
 * Binds the engine library at run time and passes calls on to it through function pointers kept in
 * one process-wide binding. Each wrapper takes the binding's lock, loads the library if needed,
 * copies the pointer it wants and releases the lock before calling the engine. A slow engine call
 * therefore does not hold up other threads, but UnloadBtrieve must not run while a call is still
 * inside the library. The storage and file entries are optional; without them the wrappers fall
 * back to local files.
 */
#include "BTRVAPI32.h"

#include "BTRVDatabase.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace btrv {

namespace {

using TBTRSTORAGE = int16_t (*)(const char* connection, const char* dataRoot, char* message, uint16_t* messageLength);
using TBTRFILE = int16_t (*)(uint16_t op, const char* path, const char* other, char* list, uint32_t* listLength);

// Handle doubles as the "loaded" flag, and the entry pointers are valid only while it is set. The
// destructor closes the library at the end of the process.
struct TBinding {
  std::mutex Lock;
  void* Handle = nullptr;
  void* CallBack = nullptr;  // looked up, never called
  TBTRCALL Call = nullptr;
  TBTRCALLID CallId = nullptr;
  TBTRSTORAGE Storage = nullptr;  // null in a library that only has local files
  TBTRFILE File = nullptr;        // null there too
  QString FileName;
  ~TBinding() {
    if (Handle) dlclose(Handle);
  }
};

TBinding& Binding() {
  static TBinding b;
  return b;
}

// "WBTRV32" is the engine library of this platform.
constexpr const char* kLibraryFile = "libwbtrv32.so";

// The path of the running program up to and including the last slash, or empty when it cannot be
// read. readlink writes no terminating zero, so the string is built from the returned length.
std::string ProgramDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return {};
  std::string s(path, size_t(n));
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// A set override is the only file tried, so a wrong name fails instead of quietly loading the
// normal library. RTLD_NOW makes unresolved symbols fail here and not at a later call.
void* OpenLibrary(const QString& overrideName) {
  if (!overrideName.isEmpty()) return dlopen(QFile::encodeName(overrideName).constData(), RTLD_NOW);
  std::string own = ProgramDirectory() + kLibraryFile;
  if (void* h = dlopen(own.c_str(), RTLD_NOW)) return h;
  return dlopen(kLibraryFile, RTLD_NOW);
}

// The caller must hold the lock. Nothing is stored before both call entries are found, so after a
// failure the binding still counts as unloaded and the next call tries again.
int16_t LoadLocked(TBinding& b) {
  if (b.Handle) return 0;
  void* h = OpenLibrary(b.FileName);
  if (!h) return 20;
  auto call = reinterpret_cast<TBTRCALL>(dlsym(h, "BTRCALL"));
  auto callId = reinterpret_cast<TBTRCALLID>(dlsym(h, "BTRCALLID"));
  if (!call || !callId) {
    // A library without the call entries is as unusable as a missing one.
    dlclose(h);
    return 20;
  }
  b.CallBack = dlsym(h, "BTRCALLBACK");
  b.Storage = reinterpret_cast<TBTRSTORAGE>(dlsym(h, "BTRSTORAGE"));
  b.File = reinterpret_cast<TBTRFILE>(dlsym(h, "BTRFILE"));
  b.Call = call;
  b.CallId = callId;
  b.Handle = h;
  return 0;
}

}  // namespace

int16_t LoadBtrieve() {
  TBinding& b = Binding();
  std::lock_guard<std::mutex> g(b.Lock);
  return LoadLocked(b);
}

bool BtrieveLoaded() {
  TBinding& b = Binding();
  std::lock_guard<std::mutex> g(b.Lock);
  return b.Handle != nullptr;
}

void UnloadBtrieve() {
  TBinding& b = Binding();
  std::lock_guard<std::mutex> g(b.Lock);
  if (b.Handle) dlclose(b.Handle);
  b.Handle = nullptr;
  b.CallBack = nullptr;
  b.Storage = nullptr;
  b.Call = nullptr;
  b.CallId = nullptr;
}

// Takes effect at the next load; a library already loaded stays in use until UnloadBtrieve.
void SetBtrieveLibraryFileName(const QString& fileName) {
  TBinding& b = Binding();
  std::lock_guard<std::mutex> g(b.Lock);
  b.FileName = fileName;
}

int16_t CallBtrieve(uint16_t operation, void* positionBlock, void* dataBuffer, int keyNumber,
                    void* keyBuffer, uint16_t& dataLength) {
  TBTRCALL call;
  {
    TBinding& b = Binding();
    std::lock_guard<std::mutex> g(b.Lock);
    if (int16_t s = LoadLocked(b)) return s;
    call = b.Call;
  }
  // Checked after loading, so a missing library answers 20 even when a buffer is null.
  if (!positionBlock || !dataBuffer || !keyBuffer) return 1;
  uint16_t length = dataLength;
  // Only the low byte of the key number is passed, as a signed value: -1 and 255 both arrive as
  // -1. The length is copied back whatever the status.
  int16_t status = call(operation, positionBlock, dataBuffer, &length, keyBuffer, 255,
                        int8_t(uint8_t(keyNumber)));
  dataLength = length;
  return status;
}

int16_t CallBtrieveID(uint16_t operation, void* positionBlock, void* dataBuffer,
                      void* clientIdentity, int keyNumber, void* keyBuffer, uint16_t& dataLength) {
  TBTRCALLID call;
  {
    TBinding& b = Binding();
    std::lock_guard<std::mutex> g(b.Lock);
    if (int16_t s = LoadLocked(b)) return s;
    call = b.CallId;
  }
  // The client identity is not part of this check and goes to the engine as given.
  if (!positionBlock || !dataBuffer || !keyBuffer) return 1;
  uint16_t length = dataLength;
  int16_t status = call(operation, positionBlock, dataBuffer, &length, keyBuffer, 255,
                        int8_t(uint8_t(keyNumber)), clientIdentity);
  dataLength = length;
  return status;
}

int16_t SetBtrieveStorage(const QString& connection, const QString& dataRoot, QString& message) {
  message.clear();
  TBTRSTORAGE storage;
  {
    TBinding& b = Binding();
    std::lock_guard<std::mutex> g(b.Lock);
    if (int16_t s = LoadLocked(b)) {
      message = QStringLiteral("Die Datenbankschnittstelle (WBTRV32) konnte nicht geladen werden.");
      return s;
    }
    storage = b.Storage;
  }
  if (!storage) {
    // A library without the storage entry already works on local files, so an empty connection is
    // a success with nothing to do.
    if (connection.isEmpty()) return 0;
    message = QStringLiteral("Die geladene Datenbankschnittstelle kann keinen Datenbankserver verwenden.");
    return 20;
  }
  const QByteArray c = connection.toUtf8();
  const QByteArray root = QFile::encodeName(dataRoot);
  char text[1024];
  // Passes the size of the buffer in and is read afterwards as the length of the text.
  uint16_t length = sizeof text;
  const int16_t status = storage(c.constData(), root.constData(), text, &length);
  message = QString::fromUtf8(text, length);
  return status;
}

bool BtrieveFileExists(const QString& name) {
  TBTRFILE file = nullptr;
  {
    TBinding& b = Binding();
    std::lock_guard<std::mutex> g(b.Lock);
    // If loading fails, file stays null and the local folder is asked.
    if (LoadLocked(b) == 0) file = b.File;
  }
  if (file) {
    // BTR_FILE_EXISTS: 0 when the file is there, 12 (or 35 for a missing folder) when not.
    // Any other answer (a name too long for the engine) is Open's to report with its own
    // text, so the local folder decides as before.
    const QByteArray path = QFile::encodeName(name);
    const int16_t status = file(0, path.constData(), nullptr, nullptr, nullptr);
    if (status == 0) return true;
    if (status == 12 || status == 35) return false;
  }
  const QString native = NativeFileName(name);
  return !native.isEmpty() && QFileInfo(native).isFile();
}

}  // namespace btrv
