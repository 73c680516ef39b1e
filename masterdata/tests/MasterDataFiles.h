#pragma once
// A fixture over real master-data files: a fresh data root, the program-wide services on it
// (TForm_Controll, one company), and every message collected; questions with Yes get FAnswer.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <utility>

#include "../../core/tests/MemoryCompanyStore.h"
#include "BTRVIParams.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TestDataRoot.h"

class TMasterDataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_EQ(MakeTestDataRoot(FDir.path()), "");
    BTRVI::OhneLip = true;
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return (m.Buttons & mbYes) ? FAnswer : int(mrOk);
    });
    FFc = std::make_unique<TForm_Controll>();
    FormControll = FFc.get();
    auto company = std::make_shared<TMemoryCompanyFile>();
    company->Records[1].SetFieldText(QStringLiteral("FirNr"), QStringLiteral("1"));
    FFir = std::make_unique<TGetFir_Para>(std::make_shared<TMemoryCompanyStore>(company, 1));
    GetFir_Para = FFir.get();
  }
  void TearDown() override {
    GetFir_Para = nullptr;
    FormControll = nullptr;
    Messages::SetHook({});
    BTRVI::ResetToInitialValues();
  }
  // Inserts one record into the data file with the catalogue number `file`.
  void AddRow(int file, std::initializer_list<std::pair<const char*, QString>> fields) {
    TVAccess a;
    ASSERT_TRUE(FFc->OpenTable(file, &a));
    a.ClearBuffer();
    for (const auto& f : fields) ASSERT_TRUE(a.SetFieldValue(QString::fromLatin1(f.first), f.second)) << f.first;
    ASSERT_EQ(a.Insert(), 0);
  }

  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FFc;
  std::unique_ptr<TGetFir_Para> FFir;
  QStringList FMessages;
  int FAnswer = mrYes;
};
