// The entry points of libKalendor93.so: the one scheduling window, created on the first
// accepted call and shown again by every further one, and its tear-down before the program
// frees the library. Every error ends here, at the C boundary, with the session's error box;
// the window stays.
#include "LibraryEntry.h"
#include "Messages.h"
#include "RuntimeLibraries.h"
#include "ZeitPlanUnit.h"

#include <QPointer>

#include <memory>
#include <type_traits>

namespace kalendor {

namespace {

// The library-wide state: the window, the two data modules (created without owner) and the
// application window adopted from the caller (the library's own is none).
QPointer<TZeitplanForm> GForm;
std::unique_ptr<libcommon::TDM_Global> DM_Global;
std::unique_ptr<libcommon::TDataModule1> DataModule1;
QPointer<QWidget> GApplicationWindow;

void ReportError(const QString&) { Messages::MessageDlg(QString::fromUtf8(kSessionError), TMsgDlgType::mtError, mbOK); }

}  // namespace

}  // namespace kalendor

using libcommon::FromShortString;

extern "C" {

__attribute__((visibility("default"))) void CreateKalendorForm(void* ownerWindow, void* appWindow, const uint8_t* firma,
                                                               const uint8_t* key, const uint8_t* mandant,
                                                               const uint8_t* reserved, double date,
                                                               const uint8_t* version) {
  using namespace kalendor;
  libcommon::RunGuarded(
      [&] {
        const QString firmaText = FromShortString(firma).left(1);
        const QString keyText = FromShortString(key);
        const QString mandantText = FromShortString(mandant);
        const QString reservedText = FromShortString(reserved);
        const QString versionText = FromShortString(version);
        libcommon::EnterLibrary();
        if (!libcommon::VersionListed(libcommon::kKalendorVersions, versionText)) {
          Messages::MessageDlg(QString::fromUtf8(libcommon::kKalendorVersionError), TMsgDlgType::mtError, mbOK);
          return;
        }
        if (GForm) {
          // The window keeps the company, tenant and files it was opened with.
          GForm->RefreshPlanningView();
          GForm->show();
          GForm->raise();
          GForm->activateWindow();
        } else {
          GApplicationWindow = libcommon::AdoptWindow(appWindow);
          if (!DM_Global) DM_Global = std::make_unique<libcommon::TDM_Global>(libcommon::TLibraryVariant::Scheduling);
          if (!DataModule1) DataModule1 = std::make_unique<libcommon::TDataModule1>();
          GForm = new TZeitplanForm(*DM_Global, GApplicationWindow.data());
          GForm->OpenPlanningSession(mandantText, firmaText);
          GForm->setWindowTitle(QStringLiteral("Zeitplanung"));
          GForm->RefreshPlanningView();
          GForm->show();
        }
        if (date != 0 && !keyText.isEmpty()) GForm->GotoPlanningEntry(keyText, date);
      },
      &ReportError);
}

__attribute__((visibility("default"))) void DestroyKalendorForm() {
  using namespace kalendor;
  libcommon::RunGuarded(
      [] {
        GApplicationWindow = nullptr;
        if (!GForm) return;
        delete GForm.data();
        DataModule1.reset();
        DM_Global.reset();
      },
      &ReportError);
}

}  // extern "C"

// The program calls through these types: the exports must keep them.
static_assert(std::is_same_v<decltype(&CreateKalendorForm), RuntimeLibraries::TCreateKalendorForm>);
static_assert(std::is_same_v<decltype(&DestroyKalendorForm), RuntimeLibraries::TDestroyKalendorForm>);
