#pragma once
// A test environment that moves the temporary folder (TMPDIR, which QTemporaryDir follows)
// about 130 characters deep, as a firm's data under a home folder with long names lies, so that
// paths past the old 80-character rule are exercised throughout. One folder per process,
// removed at the end. Register it with ::testing::AddGlobalTestEnvironment.

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <unistd.h>

namespace btrvtest {

class TDeepTemporaryFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    FOld = qgetenv("TMPDIR");
    QString deep = QDir::tempPath() + QStringLiteral("/servalo-tiefer-ordner-%1").arg(getpid());
    FTop = deep;
    while (deep.size() < 130) deep += QStringLiteral("/Firmendaten Gebäudetechnik");
    ASSERT_TRUE(QDir().mkpath(deep)) << deep.toStdString();
    qputenv("TMPDIR", QFile::encodeName(deep));
  }
  void TearDown() override {
    if (FOld.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", FOld);
    if (!FTop.isEmpty()) QDir(FTop).removeRecursively();
  }

 private:
  QByteArray FOld;
  QString FTop;
};

}  // namespace btrvtest
