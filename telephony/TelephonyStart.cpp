/*
 * Makes the program's one phone search and fills the main window's telephony hooks, which start
 * the call monitor and load or build the phone list. A build asked for in the settings window
 * reports into that form through handlers set on the shared search, and its end starts the load.
 */
#include "TelephonyStart.h"

#include "CallMonitorUi.h"
#include "MainForm.h"
#include "PhoneSearchDM.h"
#include "Voreinstell.h"

#include "TRegistry.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace {

const char* const kWartungKey = "\\SOFTWARE\\TESSAVON\\Orvilan\\Wartung";

void ClearBuildHandlers(TPhoneSearch* search) {
  search->OnRecAnz = nullptr;
  search->OnStatus = nullptr;
  search->OnRecProz = nullptr;
  search->OnMakeEnde = nullptr;
}

// "Telefonliste erstellen" of the settings window.
void BuildPhoneList(TVorEinForm* form) {
  TPhoneSearch* search = PhoneSearch;
  if (!search || !form) return;
  // Becomes null when the form is destroyed, so a late event then does nothing.
  QPointer<TVorEinForm> f(form);
  search->Access = form->AddressAccess();
  search->OnRecAnz = [f](QObject*, int count) {
    if (!f) return;
    f->StatusPanel0->setText(QStringLiteral("Dateieinträge: ") + QString::number(count));
    f->StatusPanel1->clear();
  };
  search->OnRecProz = [f](QObject*, int percent) {
    if (f) f->Meter->setValue(percent);
  };
  search->OnStatus = [f](QObject*, const QString& text) {
    if (f) f->StatusText->setText(QStringLiteral("Status: ") + text);
  };
  // The load reports through the same handlers, so its count and status replace the build's in the
  // form.
  search->OnMakeEnde = [](QObject* sender) { static_cast<TPhoneSearch*>(sender)->LoadFragmentFile(); };
  // Closing the window takes its handlers away again (once a build it started is over, the
  // list is loaded by whoever asks next).
  QObject::connect(form, &QDialog::finished, search, [search] { ClearBuildHandlers(search); });
  search->MakeFragmentFile();
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    // With false a missing key is not created, and the flag is then not written.
    if (reg.OpenKey(QLatin1String(kWartungKey), false)) {
      reg.WriteBool(QStringLiteral("lesephonelist"), true);
      reg.CloseKey();
    }
  } catch (const ERegistryException&) {
  }
}

}  // namespace

void CreatePhoneSearch(THauptform* mainWindow) {
  if (PhoneSearch) return;
  PhoneSearch = new TPhoneSearch(mainWindow);
}

TCallMonitorUi* InstallTelephony(THauptform* mainWindow) {
  CreatePhoneSearch(mainWindow);
  auto* ui = new TCallMonitorUi(mainWindow, PhoneSearch);
  mainWindow->OnStartCallMonitor = [ui] { ui->StartCallMonitor(); };
  // Reads the global when the hook runs, not when it is set.
  mainWindow->OnLoadPhoneList = [] {
    if (PhoneSearch) PhoneSearch->LoadFragmentFile();
  };
  mainWindow->OnBuildPhoneList = &BuildPhoneList;
  return ui;
}
