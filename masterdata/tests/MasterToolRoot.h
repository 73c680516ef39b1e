#pragma once
// A data root with the dictionary for the master-data tools' tests, every company directory
// in its data directory, and a data module over it; messages answered by FAnswer and kept.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DatenModulBtrieve.h"
#include "Messages.h"
#include "TestDataRoot.h"

class TMasterToolRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_EQ(MakeTestDataRoot(FDir.path()), "");
    FSettings.DataDir = FDir.path() + QStringLiteral("/DATA/BASE/");
    for (size_t i = 1; i < FSettings.Pfad.size(); ++i) FSettings.Pfad[i] = FSettings.DataDir;
    FModule.SetSettingsSource([this] { return FSettings; });
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return FAnswer;
    });
  }
  void TearDown() override { Messages::SetHook({}); }

  QTemporaryDir FDir;
  btrv::TDMBtrieveSettings FSettings;
  btrv::TDM_Btrieve FModule;
  QStringList FMessages;
  int FAnswer = mrYes;
};
