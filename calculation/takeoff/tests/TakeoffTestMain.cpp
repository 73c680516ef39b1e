// The take-off tests run inside a Qt application on the offscreen platform: the windows are
// widgets, and their messages come through the message hook.
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BTRVIParams.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // The windows keep their placement in the user's folder: never the working directory.
  QTemporaryDir user;
  BTRVI::UserDataDir = user.path() + QLatin1Char('/');
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
