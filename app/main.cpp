// The program: start-up, main window and message loop.
//
// Test-only automation: with the environment variable SERVALO_TEST_AUTOPILOT set (for
// example "open=3"), message boxes are answered without being shown (OK, No) and written to
// the error output, the login dialog is confirmed with the values it was prefilled with (the
// password is checked as always), the given window kind is opened, and the program closes.
// Nothing of this is reachable without the variable.

#include "BTRVIParams.h"
#include "Bookings.h"
#include "ConversionWindows.h"
#include "EditorCalls.h"
#include "FaultFileCheck.h"
#include "DocBandEngine.h"
#include "DocPrint.h"
#include "DocTotals.h"
#include "SummaryBands.h"
#include "FormPosition.h"
#include "ImportWindows.h"
#include "JournalTransfer.h"
#include "Kalkulation.h"
#include "Login.h"
#include "MainForm.h"
#include "MaintenancePrintWindows.h"
#include "MaintenanceWindows.h"
#include "MasterDataWindows.h"
#include "OpenItemsWindow.h"
#include "PosImportWindow.h"
#include "Messages.h"
#include "RECJournal.h"
#include "PdfPrinterSetup.h"
#include "PriceDialogCalls.h"
#include "ProgramApplication.h"
#include "QRPrev.h"
#include "RegisterPosImportSources.h"
#include "ReorgWindows.h"
#include "SearchWindows.h"
#include "Startup.h"
#include "TakeoffCalls.h"
#include "TelephonyStart.h"
#include "TipsDialog.h"
#include "ZRDesigner.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void InstallAutopilot(THauptform* hf, const QString& script) {
  int kind = 0;
  for (const QString& part : script.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (part.startsWith(QLatin1String("open="))) kind = part.mid(5).toInt();
  hf->ExecLogin = [](TPasswordDlg1* dlg) {
    QTimer::singleShot(0, dlg, [dlg] { dlg->Bt_OK->click(); });
    QTimer::singleShot(5000, dlg, [dlg] { dlg->reject(); });  // a login that does not succeed ends the run
    return dlg->exec();
  };
  hf->OnReady = [hf, kind] {
    std::fprintf(stderr, "autopilot: angemeldet als %s\n", BTRVI::UserName.toUtf8().constData());
    if (kind > 0) {
      QWidget* w = hf->OpenChildWindow(kind, QStringLiteral("Autopilot"));
      std::fprintf(stderr, "autopilot: Fensterart %d %s\n", kind,
                   w ? ("geöffnet: " + w->objectName()).toUtf8().constData()
                     : (hf->Opener()->IsAvailable(kind) ? "nicht geöffnet" : "nicht verfügbar"));
    }
    QTimer::singleShot(200, hf, [hf] { hf->close(); });
  };
}

}  // namespace

int main(int argc, char** argv) {
  TProgramApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvilan"));
  const QString autopilot = qEnvironmentVariable("SERVALO_TEST_AUTOPILOT");
  if (!autopilot.isEmpty())
    Messages::SetHook([](const TMessageRecord& m) {
      std::fprintf(stderr, "autopilot: Meldung: %s\n", QString(m.Text).replace(QLatin1Char('\r'), QLatin1Char(' ')).toUtf8().constData());
      return (m.Buttons & mbOK) ? int(mrOk) : (m.Buttons & mbNo) ? int(mrNo) : int(mrCancel);
    });

  TQRStandardPreview::Install();  // every print's preview window
  RegisterPdfPrinter();            // the printer "PDF-Datei" files into the user's folder
  RegisterTakeoffCalls();          // the quantity take-off and partial-quantity windows
  RegisterKalkulationWindow();     // the calculation of a position
  RegisterPriceDialogCalls();      // manual prices, percentage position, fixed prices, calculation group
  RegisterDocPrint();              // the page editor's print dialog "Dokumente drucken"
  RegisterDocBandEngine();         // the print run's band engine (chain walk, page heads and feet)
  RegisterDocTotals();             // the print run's document totals (after the band engine)
  RegisterDocEndBands();           // summary, settlement, payment terms, letterhead (after the totals)
  RegisterDocBookings();           // the bookings after a print (journal, part payments, stock)
  RegisterPosImportSources();      // the position import's wholesaler, roofing XML and LTZ buttons
  RegisterAccountingTransfer();    // the journal run's transfer to the accounting product
  Startup::THooks hooks;
  hooks.PhoneSearchCreated = &CreatePhoneSearch;
  hooks.MainWindowCreated = [autopilot](THauptform* hf) {
    InstallTelephony(hf);  // call monitor, status bar, call menus, tray icon
    RegisterMasterDataWindows(hf->Opener());
    RegisterOpenItemsWindow();  // "Offene Posten" of the address window and the fault planning
    RegisterPosImportWindow();  // "Positionsimport" of the page editor
    RegisterPrintFormWindows(hf->Opener());
    RegisterEditorWindows(hf->Opener());
    RegisterMaintenanceWindows(hf->Opener());
    RegisterMaintenancePrint(hf->Opener());
    RegisterFaultDataCheck(hf);      // "Datenprüfung": the fault-order file's layout at each start
    RegisterProjectNumberCheck(hf);
    RegisterJournalWindows(hf->Opener());
    RegisterImportWindows(hf->Opener());  // "Datenimport"
    // "Datenbanküberprüfung" at each start and from the help menu; the autopilot closes it.
    if (autopilot.isEmpty())
      RegisterConversionWindows(hf);
    else
      RegisterConversionWindows(hf, [](QDialog* d) {
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return d->exec();
      });
    RegisterReorgWindow(hf);              // "Dateiüberprüfung": the reorganisation
    ResetPageSearcherMemory();
    auto* regCheck = new TFormPosition(hf);
    regCheck->Bereich = QStringLiteral("WartForm");
    regCheck->SaveNewKey = true;
    regCheck->RegPath = QStringLiteral("SOFTWARE");
    regCheck->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI.ini");
    hf->OnRestorePosition = [regCheck] { regCheck->RestorePosition(); };
    hf->OnSavePosition = [regCheck] { regCheck->SavePosition(); };
    auto* tips = new TTipsDialog(hf);
    tips->Topic = QStringLiteral("Orvilan Wartung");
    tips->Btn1Caption = QStringLiteral("Neui&gkeiten");
    tips->Btn2Visible = tips->Btn3Visible = false;
    tips->OnBtn1Click = tips->OnBtn3Click = [hf](QObject*) { hf->ShowHelp(520); };
    if (!autopilot.isEmpty()) tips->ExecBox = [](TTipsBox*) { return int(QDialog::Accepted); };
    hf->OnTips = [hf, tips] {
      tips->Tips = hf->TipsList;
      tips->ShowAtStart = hf->TipsShowAtStart;
      tips->CurrentTip = hf->TipsCurrentTip;
      tips->Execute(hf);
      hf->TipsShowAtStart = tips->ShowAtStart;
      hf->TipsCurrentTip = tips->CurrentTip;
    };
    if (!autopilot.isEmpty()) InstallAutopilot(hf, autopilot);
  };
  const int rc = Startup::RunProgram(hooks);
  Messages::SetHook({});
  return rc;
}
