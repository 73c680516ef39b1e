// A look at the document choice and the order overview in a real window, until the page editor
// that opens them is in the program:
//   doc_editor_look DATA_DIR PROJECT [auswahl|wartung|bestell LOT TITLE POSITION|neu TAB|explorer TAB|explorer-ro TAB|
//                                     arbeitsseite ZOOM]
// DATA_DIR is a data root's DATA/BASE folder (made by mkdataroot).
#include "BTRVIParams.h"
#include "DocChoiceCalls.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "DokdatenNeu.h"
#include "ZRDocExplorer.h"
#include "ZRWorkPage.h"

#include <QFrame>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "doc_editor_look DATA_DIR PROJECT [auswahl|wartung|bestell LOT TITLE POSITION]\n");
    return 2;
  }
  QString data = QDir(args[1]).absolutePath() + QLatin1Char('/');
  BTRVI::RootPath = QDir(data + QStringLiteral("../..")).absolutePath() + QLatin1Char('/');
  BTRVI::DataDir = data;
  BTRVI::UserDataDir = QDir::tempPath() + QLatin1Char('/');
  TForm_Controll fc;
  FormControll = &fc;
  const QString mode = args.size() > 3 ? args[3] : QStringLiteral("auswahl");
  // "neu" and "explorer" (also "explorer-ro"), with SERVALO_LOOK_SHOT=FILE.png: the window is
  // shown, drawn into the file and closed.
  const QString shot = qEnvironmentVariable("SERVALO_LOOK_SHOT");
  auto grabLater = [&shot](QWidget* w, int tab) {
    if (shot.isEmpty()) return;
    QTimer::singleShot(400, w, [w, shot, tab] {
      if (auto* pages = w->findChild<QTabWidget*>(); pages && tab > 0) pages->setCurrentIndex(tab);
      QTimer::singleShot(200, w, [w, shot] {
        w->grab().save(shot);
        w->close();
      });
    });
  };
  const int tab = args.size() > 4 ? args[4].toInt() : 0;
  if (mode == QLatin1String("neu")) {
    TVAccess editorHead;
    fc.OpenTable(17, &editorHead);
    editorHead.ClearBuffer();
    TDocumentDaten w;
    w.LoadFromHead(&editorHead);
    grabLater(&w, tab);
    w.exec();
    std::printf("Cancelled %d DocKind %d\n", int(w.Cancelled), w.DocKind);
    return 0;
  }
  if (mode.startsWith(QLatin1String("explorer"))) {
    TVAccess editorHead;
    if (!fc.OpenTable(17, &editorHead)) return 1;
    editorHead.SetIndexNumber(6);
    editorHead.ClearBuffer();
    editorHead.SetFieldValue(QStringLiteral("KEY"), ProjectKey(args[2]));
    if (editorHead.GetEqual() != 0) return 1;
    const bool ro = mode == QLatin1String("explorer-ro");
    TDocExplorer w(nullptr, ro ? nullptr : &editorHead);
    w.SetReadOnly(ro);
    w.DocType = dtRechnung;
    if (!w.LoadProject(editorHead.Position())) return 1;
    grabLater(&w, tab);
    w.exec();
    return 0;
  }
  // "arbeitsseite ZOOM": the work page at the zoom with one page panel and a band on it, and the
  // text tool window beside it.
  if (mode == QLatin1String("arbeitsseite")) {
    QWidget host;
    host.resize(1300, 900);
    TZRWorkPage work(&host);
    work.resize(568, 830);
    auto* panel = new QFrame(&work);
    panel->setFrameShape(QFrame::Box);
    panel->setGeometry(1, 1, 536, 696);
    auto* band = new QLabel(QStringLiteral("1   Wartung Gas-Brennwertkessel   1 Stk   146,00"), panel);
    band->setGeometry(10, 40, 500, 25);
    if (tab > 0) work.SetZoom(tab);
    TTextForm text(&host);
    host.show();
    text.show();
    if (!shot.isEmpty())
      QTimer::singleShot(400, &host, [&] {
        host.grab().save(shot);
        text.grab().save(QString(shot).replace(QStringLiteral(".png"), QStringLiteral("-text.png")));
        app.quit();
      });
    return app.exec();
  }
  if (mode == QLatin1String("bestell")) {
    TBesUebCall call{args[2], args.value(4), args.value(5), args.value(6)};
    ShowOrderOverview(nullptr, call);
    return 0;
  }
  TVAccess head, pos, title, lot;
  for (auto [n, c] : {std::pair{17, &head}, {20, &pos}, {19, &title}, {18, &lot}})
    if (!fc.OpenTable(n, c)) return 1;
  head.SetIndexNumber(6);
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(args[2]));
  if (head.GetEqual(200) != 0) {
    std::fprintf(stderr, "project %s: status %d\n", qPrintable(args[2]), head.Status());
    return 1;
  }
  TDocAuswahlCall call;
  call.Position = &pos;
  call.Title = &title;
  call.Lot = &lot;
  call.Head = &head;
  call.WartungMode = mode == QLatin1String("wartung");
  ShowDocAuswahl(nullptr, call);
  std::printf("DocType %d TeilRecNr %d Cancelled %d\n", int(call.DocType), call.TeilRecNr, int(call.Cancelled));
  return 0;
}
