#pragma once
// A data root of its own for the tests of the windows and helpers around the position band:
// DATA\BASE\ with the dictionary of every table, the program-wide values pointed at it and a
// TForm_Controll that opens files by number there. The messages shown are collected.

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

class TPositionDataRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + QLatin1Char('/');
    BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
    BTRVI::UserDataDir = BTRVI::RootPath;
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/BASE")));
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles((FDir.path() + QStringLiteral("/DATA/BASE/")).toStdString(),
                                                          servalo::dictionary::AllTableDefinitions(), &error))
        << error;
    FFc = std::make_unique<TForm_Controll>();
    FormControll = FFc.get();
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return Answer;
    });
  }
  void TearDown() override {
    Messages::SetHook({});
    FormControll = nullptr;
    FFc.reset();
    BTRVI::ResetToInitialValues();
  }
  // A control of its own on the file of the number (the test fails when it cannot open).
  std::unique_ptr<TVAccess> Open(int fileNumber) {
    auto a = std::make_unique<TVAccess>();
    EXPECT_TRUE(FFc->OpenTable(fileNumber, a.get())) << fileNumber;
    EXPECT_TRUE(a->IsOpen()) << fileNumber;
    return a;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FFc;
  QStringList Shown;
  int Answer = 1;
};
