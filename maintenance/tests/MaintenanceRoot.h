#pragma once
// A data root for the maintenance tests: the dictionary of every table in DATA/BASE, every
// company directory there, a data module over it, and record-access controls on the
// maintenance files for writing the records a test starts from; messages kept.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "DatenModulBtrieve.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TestDataRoot.h"

class TMaintenanceRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_EQ(MakeTestDataRoot(FDir.path()), "");
    FData = FDir.path() + QStringLiteral("/DATA/BASE/");
    FSettings.DataDir = FData;
    for (size_t i = 1; i < FSettings.Pfad.size(); ++i) FSettings.Pfad[i] = FSettings.DataDir;
    FModule.SetSettingsSource([this] { return FSettings; });
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return int(mrOk);
    });
  }
  void TearDown() override {
    FAccess.clear();
    Messages::SetHook({});
  }

  // The file of the layout in the data directory, created when missing.
  TVAccess& File(const char* table, const char* file) {
    auto& slot = FAccess[file];
    if (!slot) {
      slot = std::make_unique<TVAccess>();
      slot->SetRefreshLocations(false);
      slot->SetDdfPath(FData);
      slot->SetTableName(QString::fromLatin1(table));
      slot->SetLocation(FData + QString::fromLatin1(file));
      slot->SetDataCodePage(437);
      if (!QFile::exists(FData + QString::fromLatin1(file))) slot->Create(0);
      EXPECT_EQ(slot->Open(), 0) << file;
    }
    return *slot;
  }
  TVAccess& Projects() { return File("WN_PROJ", "KZ_WPJ_1.DAT"); }
  TVAccess& Sites() { return File("WN_STO", "KZ_WSO_1.DAT"); }
  TVAccess& Devices() { return File("WN_ANL", "KZ_WAN_1.DAT"); }
  TVAccess& Contracts() { return File("WN_VER", "KZ_WVE_1.DAT"); }
  TVAccess& Plan() { return File("WN_WPL", "KZ_WPL_1.DAT"); }
  TVAccess& Staff() { return File("PER_Table", "KZ_ADR_1.DAT"); }

  // Fills the cleared buffer with the pairs and inserts; the insert's status.
  static int Insert(TVAccess& a, std::initializer_list<std::pair<const char*, QString>> fields) {
    a.ClearBuffer();
    for (const auto& [name, value] : fields)
      if (!a.SetFieldValue(QString::fromLatin1(name), value)) ADD_FAILURE() << name << " = " << value.toStdString();
    return a.Insert();
  }

  QTemporaryDir FDir;
  QString FData;
  btrv::TDMBtrieveSettings FSettings;
  btrv::TDM_Btrieve FModule;
  QStringList FMessages;
  std::map<std::string, std::unique_ptr<TVAccess>> FAccess;
};
