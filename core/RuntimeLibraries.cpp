/*
 * Builds length-prefixed texts for library calls and loads a shared library with a list of entry
 * points. Load sets handle and symbols together or changes neither; Unload and Forget empty both.
 */
#include "RuntimeLibraries.h"

#include "TCodePages.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <cstring>

namespace RuntimeLibraries {

QByteArray ShortString(const QString& text) {
  QByteArray bytes = TCodePages::FromUnicode(text.left(255), 1252);
  // The count must fit the one length byte. "Abc" gives four bytes: 3, then the letters.
  bytes.truncate(255);
  bytes.prepend(char(uint8_t(bytes.size())));
  return bytes;
}

}  // namespace RuntimeLibraries

TRuntimeLibrary::~TRuntimeLibrary() { Unload(); }

bool TRuntimeLibrary::FileExists(const QString& folder) const { return QFileInfo(folder + FFileName).isFile(); }

bool TRuntimeLibrary::Load(const QString& folder, const QStringList& symbols,
                           const std::function<void(const QString&)>& diagnostic) {
  // While loaded, a further call returns true without looking up its names.
  if (FHandle) return true;
  const QString path = folder + FFileName;
  if (!QFileInfo(path).isFile()) {
    if (diagnostic) diagnostic(QStringLiteral("DLL: %1 nicht gefunden!").arg(FFileName));
    return false;
  }
  // RTLD_NOW resolves undefined functions here, so a missing one fails the load and not a later
  // call.
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (diagnostic) diagnostic(QStringLiteral("Fehler bei LoadLibrary: %1 kann nicht geladen werden!").arg(FFileName));
    return false;
  }
  QHash<QString, void*> found;
  for (const QString& name : symbols) {
    void* entry = dlsym(handle, name.toLatin1().constData());
    if (!entry) {
      dlclose(handle);
      if (diagnostic) diagnostic(QStringLiteral("Fehler bei LoadLibrary: %1 fehlt in %2").arg(name, FFileName));
      return false;
    }
    found.insert(name, entry);
  }
  FHandle = handle;
  FSymbols = std::move(found);
  return true;
}

void TRuntimeLibrary::Unload() {
  FSymbols.clear();
  if (FHandle) dlclose(FHandle);
  FHandle = nullptr;
}

// With the handle cleared, the destructor closes nothing, and Load can run again.
void TRuntimeLibrary::Forget() {
  FSymbols.clear();
  FHandle = nullptr;
}
