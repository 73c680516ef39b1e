// A look at the calculation window in a real window, until the page editor that opens it is in
// the program: kalkulation_look ROOT [PROJECT [MODE]] shows the first position of the project
// (default 1001, mode 0) of a data root made by mkdataroot.
#include <QApplication>

#include <cstdio>

#include "BTRVIParams.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Kalkulation.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "kalkulation_look ROOT [PROJECT [MODE]]\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString project = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1001");
  const int modus = argc > 3 ? std::atoi(argv[3]) : 0;
  BTRVI::RootPath = root + QLatin1Char('/');
  BTRVI::DataDir = root + QStringLiteral("/DATA/BASE/");
  BTRVI::UserDataDir = root + QLatin1Char('/');
  TForm_Controll fc;
  FormControll = &fc;
  TVAccess head, pos;
  if (!fc.OpenTable(17, &head) || !fc.OpenTable(20, &pos)) return std::fprintf(stderr, "no data root\n"), 1;
  head.SetIndexNumber(6);
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
  if (head.GetEqual() != 0) return std::fprintf(stderr, "no project\n"), 1;
  const int32_t first = int32_t(TVAccessFieldBuffer(head).FieldDouble(QStringLiteral("ERSTEPOS")));
  int32_t position = 0;
  for (int32_t at = first; at != 0 && !position;) {
    pos.SetPosition(at);
    if (pos.GetDirect() != 0) break;
    if (pos.FieldValue(QStringLiteral("KZ")).startsWith(QLatin1Char('P'))) position = at;
    at = int32_t(TVAccessFieldBuffer(pos).FieldDouble(QStringLiteral("NAECHST")));
  }
  if (!position) return std::fprintf(stderr, "no position\n"), 1;
  TKalkulation w;
  w.OpenCalculation(&head, position, first, ProjectKey(project), modus, false);
  w.exec();
  FormControll = nullptr;
  return 0;
}
