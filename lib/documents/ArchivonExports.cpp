// The entry points of libArchivon93.so: the document window for the caller's company and
// tenant, shown modally and freed when it closes. Every error ends here, at the C boundary:
// the message "Fehler beim Aufruf der Dokumentenverwaltung!" and the window freed.
#include "Dokumentenverwaltung.h"
#include "LibraryEntry.h"
#include "Messages.h"
#include "RuntimeLibraries.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <type_traits>

namespace archivon {

namespace {

// The library's application window: the caller's, adopted at every call and kept afterwards.
QPointer<QWidget> GApplicationWindow;

// Ends in a line break because the error text is appended straight after it. Both exports and
// ShowDocumentWindow use it, so the user sees the same heading wherever a call fails.
const QString kCallError = QStringLiteral("Fehler beim Aufruf der Dokumentenverwaltung!\r\n");

// Carries the arguments of either export, already converted from short strings, so that both run
// through ShowDocumentWindow. DisplayModalForm leaves Kind, Key and WithAccount at their defaults,
// which means no account filter.
struct TCall {
  QString Firma, Mandant, Key, KopfForm, FussForm, Preset, Version;
  QChar Kind = QChar(0);
  bool WithAccount = false;
};

void ShowDocumentWindow(void* appWindow, const TCall& call) {
  libcommon::EnterLibrary();
  // An unlisted version ends the call before the caller's window is adopted or a form is built, so
  // GApplicationWindow keeps its earlier value.
  if (!libcommon::VersionListed(libcommon::kArchivonVersions, call.Version)) {
    Messages::MessageDlg(QString::fromUtf8(libcommon::kArchivonVersionError), TMsgDlgType::mtError, mbOK);
    return;
  }
  GApplicationWindow = libcommon::AdoptWindow(appWindow);
  // Declared outside the guarded block because both lambdas reach it by reference: the first
  // builds the window, the second has to free it after an error.
  std::unique_ptr<TDokumentenverwaltung> form;
  libcommon::RunGuarded(
      [&] {
        form = std::make_unique<TDokumentenverwaltung>(GApplicationWindow.data());
        form->SetModalCall(true);
        form->setWindowTitle(QStringLiteral("Dokumentenverwaltung"));
        form->InitDocumentSession(call.Firma, call.Mandant);
        if (call.WithAccount) {
          form->SetDefaultForms(call.KopfForm, call.FussForm);
          form->SetPreset(call.Preset);
        } else {
          form->SetPreset(call.Preset);
          form->SetDefaultForms(call.KopfForm, call.FussForm);
        }
        if (call.WithAccount) {
          const char16_t k = call.Kind.unicode();
          // Any other kind, or an empty key, opens the window unfiltered and without a message.
          // Kind 'D' with key "10000" sets the filter; 'X' with the same key does not.
          if ((k == u'D' || k == u'K' || k == u'P') && !call.Key.isEmpty()) form->SetAccountFilter(call.Kind, call.Key);
        } else {
          QCoreApplication::processEvents();
        }
        // Blocks until the user closes the window, so the references to call and appWindow stay
        // valid for the window's whole life.
        form->exec();
        form.reset();
      },
      [&](const QString& text) {
        // The window goes before the message appears. If the constructor itself threw, form is
        // still empty and the reset does nothing.
        form.reset();
        Messages::MessageDlg(kCallError + text, TMsgDlgType::mtError, mbOK);
      });
}

}  // namespace

}  // namespace archivon

using libcommon::FromShortString;

extern "C" {

// The short strings are converted inside the guard, so that an exception there also ends in a
// message and does not cross the C boundary. The forms come before the preset here;
// DisplayModalForm takes them the other way round.
__attribute__((visibility("default"))) void DisplayModalFormDKP(void* appWindow, const uint8_t* firma,
                                                                const uint8_t* mandant, char kind,
                                                                const uint8_t* key, const uint8_t* kopfForm,
                                                                const uint8_t* fussForm, const uint8_t* preset,
                                                                const uint8_t* version) {
  libcommon::RunGuarded(
      [&] {
        archivon::TCall call;
        // Only the first character counts as the company: "12" becomes "1", and an empty string
        // stays empty.
        call.Firma = FromShortString(firma).left(1);
        call.Mandant = FromShortString(mandant);
        // The cast keeps a byte above 127 from being sign-extended where char is signed; the byte
        // 0x44 becomes 'D'.
        call.Kind = QChar(uchar(kind));
        call.Key = FromShortString(key);
        call.KopfForm = FromShortString(kopfForm);
        call.FussForm = FromShortString(fussForm);
        call.Preset = FromShortString(preset);
        call.Version = FromShortString(version);
        call.WithAccount = true;
        archivon::ShowDocumentWindow(appWindow, call);
      },
      [](const QString& text) { Messages::MessageDlg(archivon::kCallError + text, TMsgDlgType::mtError, mbOK); });
}

__attribute__((visibility("default"))) void DisplayModalForm(void* appWindow, const uint8_t* firma,
                                                             const uint8_t* mandant, const uint8_t* preset,
                                                             const uint8_t* kopfForm, const uint8_t* fussForm,
                                                             const uint8_t* version) {
  libcommon::RunGuarded(
      [&] {
        archivon::TCall call;
        call.Firma = FromShortString(firma).left(1);
        call.Mandant = FromShortString(mandant);
        call.KopfForm = FromShortString(kopfForm);
        call.FussForm = FromShortString(fussForm);
        call.Preset = FromShortString(preset);
        call.Version = FromShortString(version);
        archivon::ShowDocumentWindow(appWindow, call);
      },
      [](const QString& text) { Messages::MessageDlg(archivon::kCallError + text, TMsgDlgType::mtError, mbOK); });
}

}  // extern "C"

// The program calls through these types: the exports must keep them.
static_assert(std::is_same_v<decltype(&DisplayModalFormDKP), RuntimeLibraries::TDisplayModalFormDKP>);
// Only types are compared. All the strings are const uint8_t*, so two swapped string parameters
// would still compile and have to be checked by hand.
static_assert(std::is_same_v<decltype(&DisplayModalForm), RuntimeLibraries::TDisplayModalForm>);
