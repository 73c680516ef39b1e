#pragma once
// A program root in a temporary folder: SYSTEM\DDF_DIR, the data directory with the
// dictionary, registry stores below the root, the built-in user "Demo"/"demo93" and cheap
// password hashing, and the message boxes answered by a hook that records them.

#include "BTRVIParams.h"
#include "DatabaseDirectory.h"
#include "InstallationSettings.h"
#include "MainForm.h"
#include "Messages.h"
#include "PasswordHash.h"

#include "DictionarySetup.h"
#include "TRegistry.h"
#include "TableDefinitions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class AppCoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FRoot = FDir.path() + QStringLiteral("/");
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FRoot;
    BTRVI::UserDataDir = FRoot + QStringLiteral("user/");
    // Libraries a main window loads come from the root, not from the program's folder.
    THauptform::LibraryDir = FRoot;
    QDir().mkpath(BTRVI::UserDataDir);
    // The user's data folder holds the windows' settings and, for a library loaded beside the
    // program, its registry: a folder of this test's own keeps tests run at the same time apart.
    FOldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(FRoot + QStringLiteral("home/.local/share")));
    TRegistry::SetStoreFolders(BTRVI::UserDataDir, FRoot);
    QDir().mkpath(FRoot + QStringLiteral("SYSTEM"));
    QDir().mkpath(FRoot + QStringLiteral("DATA/BASE"));
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles((FRoot + QStringLiteral("DATA/BASE/")).toStdString(),
                                                          servalo::dictionary::AllTableDefinitions(), &error))
        << error;
    WriteFile(QStringLiteral("SYSTEM/DDF_DIR"), FRoot + QStringLiteral("DATA\\BASE\\\r\nORVILAN\r\n"));
    ASSERT_TRUE(InstallationSettings::WriteBuiltInUser(QStringLiteral("Demo"), QStringLiteral("demo93")));
    PasswordHash::SetCost(1, 8);
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return FAnswer;
    });
  }
  void TearDown() override {
    Messages::SetHook({});
    THauptform::LibraryDir.clear();
    BTRVI::ResetToInitialValues();
    if (FOldDataHome.isNull())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", FOldDataHome);
  }
  void WriteFile(const QString& rel, const QString& text) {
    QFile f(FRoot + rel);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }
  QString ReadFile(const QString& rel) {
    QFile f(FRoot + rel);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  QTemporaryDir FDir;
  QString FRoot;
  QByteArray FOldDataHome;
  QStringList FMessages;
  int FAnswer = mrOk;
};
