#pragma once
// What the entry points of the document and the scheduling library share: the short strings
// they receive, the caller's version check, the adopted application window, the set-up of the
// library's own copy of the core at every call, and the frame that stops every error at the
// entry (an exception must not cross the C boundary into the program).
//
// Each library links its own copy of the core, the controls and the table layer and exports
// only its entry points, so everything set here (the table layer's revision, its message
// handler, the help handler, RootPath, UserDataDir) is the library's and never the program's.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>

namespace libcommon {

// The codes the document library accepts, each between semicolons.
inline constexpr char kArchivonVersions[] =
    ";Q75;Q73;X74;X75;X76;X77;Q77;X78;Q78;X79;Q79;X80;Q80;X81;Q81;X82;Q82;X83;Q83;X84;Q84;X85;Q85;X86;Q86;X87;Q87;X88;"
    "Q88;X89;Q89;X90;Q90;X91;Q91;X92;Q92;X93;Q93;";
// The codes the scheduling library accepts.
inline constexpr char kKalendorVersions[] = "Q75;Q77";

inline constexpr char kArchivonVersionError[] =
    "Diese Version der Dokumentenverwaltung ist nicht\r\nmit der von Ihnen eingesetzten Version kompatibel.";
inline constexpr char kKalendorVersionError[] =
    "Diese Version der Zeitplanung ist nicht mit der aufrufenden Wartungsversion kompatibel.";

// A short string: a length byte and at most 255 bytes of code page 1252, copied; a null
// pointer reads empty.
QString FromShortString(const uint8_t* text);

// True when Version occurs in List (letter case counts); an empty code never does.
bool VersionListed(const char* list, const QString& version);

// The caller's window named by a handle of this process (its winId), or nullptr.
QWidget* AdoptWindow(void* handle);

// Set up at the start of every entry call: the table layer's libraries' revision, its message
// boxes, the help program "system\HELP\Orvilan_Help", RootPath (the current directory, which
// the caller has made its root) and the per-user folder with the registry store.
void EnterLibrary();

// The text of the exception being handled, for a message box.
QString CurrentExceptionText();

// Runs Body; an exception it raises ends here and is handed to Report as text.
template <class TBody, class TReport>
void RunGuarded(TBody&& body, TReport&& report) noexcept {
  try {
    body();
  } catch (...) {
    try {
      report(CurrentExceptionText());
    } catch (...) {
    }
  }
}

}  // namespace libcommon
