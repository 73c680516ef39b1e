#pragma once
// A data root for the reorganisation tests: the dictionary of every table in DATA/BASE (every
// company directory there too), the program's FormControll and data module over it, the
// silent reorganisation context, and helpers to write the records a test starts from and to
// read what a rebuilt file holds.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "FormControll.h"
#include "Messages.h"
#include "ReorgContext.h"
#include "ReorgSteps.h"
#include "TVAccess.h"
#include "TestDataRoot.h"
#include "btrapi.h"

#include <sys/wait.h>
#include <unistd.h>

class TReorgRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_EQ(MakeTestDataRoot(FDir.path()), "");
    FData = FDir.path() + QStringLiteral("/DATA/BASE/");
    FSettings.DataDir = FData;
    for (size_t i = 1; i < FSettings.Pfad.size(); ++i) FSettings.Pfad[i] = FSettings.DataDir;
    FModule.SetSettingsSource([this] { return FSettings; });
    FModule.SetConfirmHandler([](const QString&) { return true; });
    btrv::DM_Btrieve = &FModule;
    FormControll = &FControll;
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return int(m.Buttons & mbYes ? mrYes : mrOk);
    });
  }
  void TearDown() override {
    FAccess.clear();
    Messages::SetHook({});
    FormControll = nullptr;
    btrv::DM_Btrieve = nullptr;
    BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
    BTRVI::ResetToInitialValues();
  }

  QString Path(const char* file) const { return FData + QString::fromLatin1(file); }

  // A control on the file through the layout, created when missing; closed by Reopen/Closed.
  TVAccess& File(const char* table, const char* file) {
    auto& slot = FAccess[std::string(table) + "|" + file];
    if (!slot) {
      slot = std::make_unique<TVAccess>();
      slot->SetRefreshLocations(false);
      slot->SetDdfPath(FData);
      slot->SetTableName(QString::fromLatin1(table));
      slot->SetLocation(Path(file));
      slot->SetDataCodePage(437);
      if (!QFile::exists(Path(file))) {
        EXPECT_EQ(slot->Create(0), 0) << file;
      }
    }
    if (!slot->IsOpen()) {
      EXPECT_EQ(slot->Open(), 0) << file;
    }
    return *slot;
  }
  // Every control closed, so that a rebuild finds the files free.
  void CloseAll() {
    for (auto& [name, access] : FAccess)
      if (access->IsOpen()) access->Close();
  }

  // Fills the cleared buffer with the pairs and inserts; the insert's status.
  static int Insert(TVAccess& a, std::initializer_list<std::pair<const char*, QString>> fields) {
    a.ClearBuffer();
    for (const auto& [name, value] : fields)
      if (!a.SetFieldValue(QString::fromLatin1(name), value)) ADD_FAILURE() << name << " = " << value.toStdString();
    return a.Insert();
  }

  // The records of a file in physical order: position and the field's value.
  std::vector<std::pair<int32_t, QString>> Records(const char* table, const char* file, const char* field) {
    std::vector<std::pair<int32_t, QString>> out;
    TVAccess& a = File(table, file);
    for (int s = a.BtrOperation(B_STEP_FIRST); s == 0; s = a.BtrOperation(B_STEP_NEXT))
      out.emplace_back(a.Position(), a.FieldValue(QString::fromLatin1(field)).trimmed());
    a.Close();
    return out;
  }

  // The log lines that contain the text.
  int LogCount(const QString& part) const {
    int n = 0;
    for (const QString& line : FContext.LogLines()) n += line.contains(part);
    return n;
  }
  QString Log() const { return FContext.LogLines().join(QLatin1Char('\n')); }

  QTemporaryDir FDir;
  QString FData;
  btrv::TDMBtrieveSettings FSettings;
  btrv::TDM_Btrieve FModule;
  TForm_Controll FControll;
  TReorgContext FContext;
  TReorgSteps FSteps{FContext};
  QStringList FMessages;
  std::map<std::string, std::unique_ptr<TVAccess>> FAccess;
};

// Another process that opens the data file through the layout (in the open mode) and keeps it
// open until it is released: the engine is stopped first, since a process must not fork while
// it holds files open.
class TForkedHolder {
 public:
  TForkedHolder(const QString& ddf, const char* table, const QString& path, int openMode = omNormal) {
    BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
    if (pipe(FReady) != 0 || pipe(FRelease) != 0) return;
    FChild = fork();
    if (FChild == 0) {
      TVAccess holder;
      holder.SetRefreshLocations(false);
      holder.SetDdfPath(ddf);
      holder.SetTableName(QString::fromLatin1(table));
      holder.SetLocation(path);
      holder.SetOpenMode(openMode);
      const char ok = holder.Open() == 0 ? '1' : '0';
      (void)!write(FReady[1], &ok, 1);
      char x;
      (void)!read(FRelease[0], &x, 1);
      _exit(0);
    }
    char ok = 0;
    FHolding = FChild > 0 && read(FReady[0], &ok, 1) == 1 && ok == '1';
  }
  ~TForkedHolder() {
    Release();
    for (int fd : {FReady[0], FReady[1], FRelease[0], FRelease[1]})
      if (fd >= 0) close(fd);
  }
  bool Holding() const { return FHolding; }
  void Release() {
    if (FChild <= 0) return;
    (void)!write(FRelease[1], "x", 1);
    waitpid(FChild, nullptr, 0);
    FChild = 0;
  }

 private:
  int FReady[2] = {-1, -1}, FRelease[2] = {-1, -1};
  pid_t FChild = 0;
  bool FHolding = false;
};
