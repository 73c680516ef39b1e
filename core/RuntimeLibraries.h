#pragma once
// The libraries the program loads by name at run time: the scheduling library
// (libKalendor93.so) and the document-management library (libArchivon93.so) from the
// program's own folder (THauptform::LibraryDir, an absolute path), and the optional outside libraries (libPelmora93.so,
// libQuintavo.so, ...) from the program's own directory. A missing library leaves its
// functions unavailable without a message; the diagnostic mode reports the loading steps.
//
// Every entry point takes its texts as short strings: a length byte followed by at most 255
// characters, passed by reference; the library copies what it needs.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace RuntimeLibraries {

using TShortString = uint8_t[256];

// The entry points as the libraries export them (C linkage).
extern "C" {
using TCreateKalendorForm = void (*)(void* ownerWindow, void* appWindow, const uint8_t* firma,
                                     const uint8_t* monteur, const uint8_t* mandant, const uint8_t* empty,
                                     double termin, const uint8_t* version);
using TDestroyKalendorForm = void (*)();
using TDisplayModalFormDKP = void (*)(void* appWindow, const uint8_t* firma, const uint8_t* mandant, char kind,
                                      const uint8_t* account, const uint8_t* kopfForm, const uint8_t* fussForm,
                                      const uint8_t* empty, const uint8_t* version);
// The document window without an account (looked up, never called by the program).
using TDisplayModalForm = void (*)(void* appWindow, const uint8_t* firma, const uint8_t* mandant,
                                   const uint8_t* preset, const uint8_t* kopfForm, const uint8_t* fussForm,
                                   const uint8_t* version);
using TCreateOutlookForm = void (*)(void* ownerWindow, void* appWindow, int32_t value, char c1, char c2,
                                    const uint8_t* firma, const uint8_t* monteur, const uint8_t* mandant,
                                    const uint8_t* empty, double termin, const uint8_t* version);
using TDestroyOutlookForm = void (*)();
// The about box: owner window, 13 texts (UTF-16, zero-terminated) and five zero values.
using TOpenAbout = void (*)(void* ownerWindow, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                            const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                            const char16_t*, const char16_t*, const char16_t*, const char16_t*, int32_t, int32_t,
                            int32_t, int32_t, int32_t);
}

// A text as a short string (Windows code page, cut to 255 characters).
QByteArray ShortString(const QString& text);

}  // namespace RuntimeLibraries

// One library loaded by name.
class TRuntimeLibrary {
 public:
  // FileName: the library's file name, e.g. "libKalendor93.so".
  explicit TRuntimeLibrary(QString fileName) : FFileName(std::move(fileName)) {}
  ~TRuntimeLibrary();
  TRuntimeLibrary(const TRuntimeLibrary&) = delete;
  TRuntimeLibrary& operator=(const TRuntimeLibrary&) = delete;

  const QString& FileName() const { return FFileName; }
  // Loads the library from Folder (with a trailing separator) and looks up every name of
  // Symbols. True when the file exists, loads and has every symbol; otherwise the library is
  // freed again and Loaded stays false. Diagnostic, when given, receives the loading steps.
  bool Load(const QString& folder, const QStringList& symbols,
            const std::function<void(const QString&)>& diagnostic = {});
  // Frees the library (entry points cleared).
  void Unload();
  // Forgets the handle and the entry points but leaves the library in the process.
  void Forget();

  bool Loaded() const { return FHandle != nullptr; }
  bool FileExists(const QString& folder) const;
  void* Symbol(const QString& name) const { return FSymbols.value(name, nullptr); }

 private:
  QString FFileName;
  void* FHandle = nullptr;
  QHash<QString, void*> FSymbols;
};
