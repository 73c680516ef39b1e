// A look at the project selection in a real window, until the windows that open it are in the
// program:
//   project_search_look DATA_DIR [plain|kopie|stueckliste|wartung|druck HEAD_POSITION]
// DATA_DIR is a data root's DATA/BASE folder (made by mkdataroot). Prints what the window hands
// back.
#include "BTRVIParams.h"
#include "FormControll.h"
#include "SearchWindows.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "project_search_look DATA_DIR [plain|kopie|stueckliste|wartung|druck HEAD_POSITION]\n");
    return 2;
  }
  const QString data = QDir(args[1]).absolutePath() + QLatin1Char('/');
  BTRVI::RootPath = QDir(data + QStringLiteral("../..")).absolutePath() + QLatin1Char('/');
  BTRVI::DataDir = data;
  BTRVI::UserDataDir = QDir::tempPath() + QLatin1Char('/');
  TForm_Controll fc;
  FormControll = &fc;
  const QString mode = args.value(2, QStringLiteral("plain"));
  TSearchFktCall call;
  call.PositionsKopie = mode == QLatin1String("kopie") || mode == QLatin1String("stueckliste");
  call.StuecklistenKopie = mode == QLatin1String("stueckliste");
  call.WartungsModus = mode == QLatin1String("wartung");
  if (mode == QLatin1String("druck")) {
    call.Auswahl = QLatin1Char('P');
    call.GanzerBaum = true;
    call.StartFKTPos = args.value(3).toInt();
  }
  ShowSearchFkt(nullptr, call);
  std::printf("KommNr '%s' FKTPos %d SprungPos %d Konto '%s' Markiert %s CopyList %s\n", qPrintable(call.KommNr),
              call.FKTPos, call.SprungPos, qPrintable(call.Konto), qPrintable(call.Markiert.join(QLatin1Char(','))),
              qPrintable(fc.CopyList.join(QLatin1Char(','))));
  return 0;
}
