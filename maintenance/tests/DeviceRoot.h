#pragma once
// A data root for the device-form tests: the maintenance files, the program-wide service
// component over them, a forms directory (company path 9) into which a test writes its forms
// in the Windows character set, and the device-data file on a control of its own.

#include <QDir>
#include <QFile>

#include <memory>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "MaintenanceRoot.h"
#include "TCodePages.h"

class TDeviceRoot : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + "/";
    BTRVI::DataDir = FData;
    BTRVI::UserDataDir = FDir.path() + "/user/";
    QDir().mkpath(BTRVI::UserDataDir);
    for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = FData;
    FForms = FDir.path() + "/FORM/";
    QDir().mkpath(FForms);
    BTRVI::Pfad[9] = FForms;
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      if (m.Buttons & mbYes) return FAnswer;
      return int(mrOk);
    });
  }
  void TearDown() override {
    FAccess.clear();
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
    TMaintenanceRoot::TearDown();
  }
  // Writes the form file, lines ended by CR LF, in the Windows character set.
  void WriteForm(const QString& name, const QStringList& lines) {
    QFile f(FForms + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(TCodePages::FromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), TCodePages::cpAnsi));
  }
  TVAccess& DeviceData() { return File("WN_GER", "KZ_WGE_1.DAT"); }
  // The stored block of the record, as the file holds it; empty when there is none.
  QByteArray StoredBlock(const QString& kind, const QString& konto, const QString& st, const QString& anl) {
    TVAccess& d = DeviceData();
    d.ClearBuffer();
    d.SetIndexNumber(0);
    d.SetFieldValue(QStringLiteral("KZ"), kind);
    d.SetFieldValue(QStringLiteral("Konto"), konto);
    d.SetFieldValue(QStringLiteral("StOrtNr"), st);
    d.SetFieldValue(QStringLiteral("AnlNr"), anl);
    if (d.GetEqual() != 0) return {};
    QByteArray b(1470, '\0');
    d.CopyFromBuffer(b.data(), 1470, 24);
    return b;
  }

  std::unique_ptr<TForm_Controll> FC;
  QString FForms;
  int FAnswer = mrYes;
};
