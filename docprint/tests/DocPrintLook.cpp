// A look at "Dokumente drucken" in a real window, until the page editor that opens it is in
// the program:
//   docprint_look DATA_DIR [DOCTYPE [STARTPAGE]]
// opens the dialog on the first document head of the data root. With SERVALO_LOOK_SHOT=FILE.png
// the dialog is drawn into the file and closed.
#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

#include "BTRVIParams.h"
#include "DocPrint.h"
#include "DocPrintCall.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "TFakePrinterBackend.h"
#include "TVAccess.h"
#include "VAccessCompanyStore.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "docprint_look DATA_DIR [DOCTYPE [STARTPAGE]]\n");
    return 2;
  }
  const QString data = QDir(args[1]).absolutePath() + QLatin1Char('/');
  BTRVI::RootPath = QDir(data + QStringLiteral("../..")).absolutePath() + QLatin1Char('/');
  BTRVI::DataDir = data;
  BTRVI::UserDataDir = QDir::tempPath() + QLatin1Char('/');
  BTRVI::UserName = QStringLiteral("Demo");
  TForm_Controll fc;
  FormControll = &fc;
  // The company's payment texts and number counters, as the program has them.
  TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
  para.FormCreate();
  GetFir_Para = &para;
  TVAccess head;
  if (!fc.OpenTable(17, &head) || head.GetFirst() != 0) return 1;
  // The look needs no real printer: with SERVALO_LOOK_PRINTERS=fake the test printers stand in.
  if (qEnvironmentVariable("SERVALO_LOOK_PRINTERS") == QLatin1String("fake")) {
    TFakePrinterBackend* printers = TFakePrinterBackend::Install();
    printers->AddStandardPrinters();
    printers->SetDefault(QStringLiteral("Laser"));
  }
  RegisterDocPrint();
  TDocPrintCall call;
  call.HeadPosition = head.Position();
  call.DocType = args.value(2, QStringLiteral("Rechnung"));
  call.StartPage = args.value(3).toInt();
  const QString shot = qEnvironmentVariable("SERVALO_LOOK_SHOT");
  if (!shot.isEmpty())
    QTimer::singleShot(600, [shot] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        w->grab().save(shot);
        w->close();
      }
    });
  ShowDocPrint(nullptr, call);
  std::printf("Booked %d\n", int(call.Booked));
  return 0;
}
