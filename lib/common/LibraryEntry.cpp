/*
 * Prepares the library's own core on entry and turns what crosses the C boundary into Qt types:
 * short strings, a window handle, a caught exception. EnterLibrary sets RootPath and UserDataDir
 * before it hands both to the registry store; the help handler it registers reads RootPath only
 * when help is asked for.
 */
#include "LibraryEntry.h"

#include "BTRVIParams.h"
#include "BTRVTypes.h"
#include "ConvertError.h"
#include "DMGlobal.h"
#include "HelpHook.h"
#include "Messages.h"
#include "ZRFunctions.h"

#include "TCodePages.h"
#include "TPathHelper.h"
#include "TRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace libcommon {

QString FromShortString(const uint8_t* text) {
  if (!text) return QString();
  return TCodePages::ToUnicode(QByteArray(reinterpret_cast<const char*>(text + 1), text[0]), 1252);
}

bool VersionListed(const char* list, const QString& version) {
  // QString::contains finds an empty string in every text, so an empty code is turned away first.
  return !version.isEmpty() && QString::fromLatin1(list).contains(version, Qt::CaseSensitive);
}

QWidget* AdoptWindow(void* handle) {
  if (!handle) return nullptr;
  return QWidget::find(WId(reinterpret_cast<uintptr_t>(handle)));
}

namespace {

bool ShowLibraryHelp(int context) {
  // The first name that is an executable file decides: if starting it fails, false comes back and
  // the second name is not tried.
  for (const char* name : {"system\\HELP\\Orvilan_Help", "system\\HELP\\Orvilan_Help.exe"}) {
    const QString program = TPathHelper::NativePath(QLatin1String(name), BTRVI::RootPath);
    const QFileInfo info(program);
    if (!program.isEmpty() && info.isFile() && info.isExecutable())
      return QProcess::startDetached(program, {QString::number(context)}, BTRVI::RootPath);
  }
  return false;
}

}  // namespace

void EnterLibrary() {
  btrv::SetBtrvLibrariesRevision(true);
  btrv::SetBtrvMessageHandler([](const QString& caption, const QString& text) {
    Messages::MessageDlg(text, TMsgDlgType::mtInformation, mbOK, caption);
  });
  HelpHook::SetHandler(&ShowLibraryHelp);
  BTRVI::RootPath = QDir::currentPath() + QLatin1Char('/');
  BTRVI::UserDataDir = ZRFunctions::GetSpecialFolder(5) + QStringLiteral("Orvilan/");
  QDir().mkpath(BTRVI::UserDataDir);
  TRegistry::SetStoreFolders(BTRVI::UserDataDir, BTRVI::RootPath);
}

QString CurrentExceptionText() {
  try {
    // Rethrows the exception in flight, so this is valid only inside a catch block; elsewhere it
    // ends the process. ELibraryDataError derives from std::runtime_error, so its handler must
    // stand before the one for std::exception.
    throw;
  } catch (const btrv::EBTRVException& e) {
    return e.Message();
  } catch (const btrv::Exception& e) {
    return e.Message();
  } catch (const EConvertError& e) {
    return e.Message();
  } catch (const ELibraryDataError& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unbekannter Fehler");
  }
}

}  // namespace libcommon
