// The seams of the maintenance windows: a window not yet in place says so and the call fails;
// one in place receives the call as the caller filled it and its result comes back.

#include <gtest/gtest.h>

#include <QStringList>

#include "MaintenanceCalls.h"
#include "MaintenanceWindows.h"
#include "Messages.h"

namespace {

class MaintenanceCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Another test may have put the real windows in place.
    SetWartProjekteWindow({});
    SetWFormGERWindow({});
    SetWartKDSDruckWindow({});
    SetWartWordDruckWindow({});
    Messages::SetHook([this](const TMessageRecord& m) {
      FShown << m.Text;
      return int(mrOk);
    });
  }
  void TearDown() override {
    Messages::SetHook({});
    SetWartProjekteWindow({});
    SetWFormGERWindow({});
    SetWartKDSDruckWindow({});
    SetWartWordDruckWindow({});
  }
  QStringList FShown;
};

}  // namespace

TEST_F(MaintenanceCalls, AWindowNotInPlaceSaysSo) {
  TWartProjekteCall projects;
  TWFormGERCall device;
  TWartKDSDruckCall service;
  TWartWordDruckCall word;
  EXPECT_FALSE(ShowWartProjekte(nullptr, projects));
  EXPECT_FALSE(ShowWFormGER(nullptr, device));
  EXPECT_FALSE(ShowWartKDSDruck(nullptr, service));
  EXPECT_FALSE(ShowWartWordDruck(nullptr, word));
  EXPECT_EQ(FShown, (QStringList{QStringLiteral("Das Fenster \"Wartungsprojekte\" ist noch nicht verfügbar."),
                                 QStringLiteral("Das Fenster \"Gerätedaten\" ist noch nicht verfügbar."),
                                 QStringLiteral("Das Fenster \"Kundendienst / Benachrichtigung\" ist noch nicht verfügbar."),
                                 QStringLiteral("Das Fenster \"Kundendienst / Benachrichtigung über WORD\" ist noch nicht "
                                                "verfügbar.")}));
  // Registering the windows with no opener does nothing.
  RegisterMaintenanceWindows(nullptr);
}

TEST_F(MaintenanceCalls, AWindowInPlaceGetsTheCall) {
  QString seenKey;
  SetWartProjekteWindow([&](QWidget*, TWartProjekteCall& c) {
    seenKey = c.Key;
    if (c.OnCallerClose) c.OnCallerClose(nullptr);
    return true;
  });
  bool closed = false;
  TWartProjekteCall projects{QStringLiteral("1.001.001.001"), [&](QWidget*) { closed = true; }, nullptr};
  EXPECT_TRUE(ShowWartProjekte(nullptr, projects));
  EXPECT_EQ(seenKey, QStringLiteral("1.001.001.001"));
  EXPECT_TRUE(closed);

  SetWartWordDruckWindow([](QWidget*, TWartWordDruckCall& c) { return c.Plan == 7 && c.Stoerung == -1; });
  TWartWordDruckCall word;
  word.Plan = 7;
  EXPECT_TRUE(ShowWartWordDruck(nullptr, word));
  word.Stoerung = 3;
  EXPECT_FALSE(ShowWartWordDruck(nullptr, word));
  EXPECT_TRUE(FShown.isEmpty());
}
