#pragma once
// A data root of its own for the journal's tests: DATA\BASE\ with the dictionary of every table,
// the program-wide values pointed at it, a TForm_Controll that opens files by number there, and
// the messages collected instead of boxes (Ignore, when offered, is the answer kept in Answer).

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
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

class TJournalRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + QLatin1Char('/');
    BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA/BASE/");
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
      if (m.Buttons & mbIgnore) return Answer;
      return int(mrOk);
    });
  }
  void TearDown() override {
    Messages::SetHook({});
    FormControll = nullptr;
    FFc.reset();
    BTRVI::ResetToInitialValues();
  }
  QString DataDir() const { return FDir.path() + QStringLiteral("/DATA/BASE/"); }
  // A control of its own on the file of the number (the test fails when it cannot open).
  std::unique_ptr<TVAccess> Open(int fileNumber) {
    auto a = std::make_unique<TVAccess>();
    EXPECT_TRUE(FFc->OpenTable(fileNumber, a.get())) << fileNumber;
    EXPECT_TRUE(a->IsOpen()) << fileNumber;
    return a;
  }
  static double Number(const TVAccess& a, const char* name) {
    const TVAField* f = a.FindField(QLatin1String(name));
    return f ? TVAFieldCodec::ToDouble(*f, a.Buffer(), a.DataLength()) : 0;
  }
  static QString Text(const TVAccess& a, const char* name) { return a.FieldValue(QLatin1String(name)).trimmed(); }
  static void Put(TVAccess& a, const char* name, const QString& value) {
    EXPECT_TRUE(a.SetFieldValue(QLatin1String(name), value)) << name << " " << value.toStdString();
  }
  static void Put(TVAccess& a, const char* name, double value) {
    Put(a, name, TVAFieldCodec::FormatNumber(value, 15));
  }
  static int32_t Packed(int y, int m, int d) { return y * 65536 + m * 256 + d; }

  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FFc;
  QStringList Shown;
  int Answer = mrOk;
};
