// The search tests run inside a GUI application on the offscreen platform. The same binary
// serves as the second workstation of the two-process tests:
//   --hold-lock <file> <ms>      holds the build lock of a pair, prints "locked"
//   --build <root> <table> <kz>  builds the area's pair from the root's file, prints the status
#include <QApplication>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "FragSearchDM.h"
#include "TVAccess.h"

namespace {

int HoldLock(const char* file, int ms) {
  QLockFile lock(QString::fromLocal8Bit(file));
  lock.setStaleLockTime(0);
  if (!lock.tryLock(0)) return 2;
  std::printf("locked\n");
  std::fflush(stdout);
  QThread::msleep(ulong(ms));
  return 0;
}

int Build(const char* root, const char* table, const char* kz) {
  BTRVI::RootPath = QString::fromLocal8Bit(root);
  TVAccess access;
  access.SetRefreshLocations(false);
  access.SetDdfPath(BTRVI::RootPath);
  access.SetTableName(QString::fromLocal8Bit(table));
  access.SetLocation(BTRVI::RootPath + QStringLiteral("KZ_ADR_1.DAT"));
  if (access.Open() != 0) return 3;
  TFragSearch frag;
  frag.Access = &access;
  frag.KZ = QLatin1Char(kz[0]);
  QString last;
  bool ended = false;
  frag.OnStatus = [&](QObject*, const QString& s) { last = s; };
  frag.OnMakeEnd = [&](QObject*) { ended = true; };
  frag.StartBuild();
  const bool started = frag.MakeThreadState == tsRun;
  while (started && !ended) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  std::printf("%s\n", last.toUtf8().constData());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--hold-lock") == 0) return HoldLock(argv[2], std::atoi(argv[3]));
  if (argc == 5 && std::strcmp(argv[1], "--build") == 0) return Build(argv[2], argv[3], argv[4]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
