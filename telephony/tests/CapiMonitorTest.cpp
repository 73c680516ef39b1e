// The call monitor headless against the simulated peer: the listen request, the calling
// number's "0", the answers a call gets (countdown, do-not-disturb, an owner's answer, the
// user's), the end of a call, the reset and a missing library.
#include "TelephonyFixture.h"

#include "CpHand.h"
#include "CpMoni.h"
#include "CpMsg.h"

#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace telephony_test;

namespace {

// Runs a monitor whose events are written as text lines into FLog, so a test can compare their
// order and values. A "call" line also holds the number of messages sent by then, which shows
// whether an alert or answer left before the call was reported.
class CapiMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Points the registry at the temporary folder before the monitor is made.
    TRegistry::SetStoreFolders(FDir.path() + QStringLiteral("/user"), FDir.path());
    ResetPeer();
    FMonitor = std::make_unique<TCapiMonitor>();
    FMonitor->OnStateChange = [this](bool canReject, bool canChange) {
      FLog << QStringLiteral("state %1 %2").arg(int(canReject)).arg(int(canChange));
    };
    FMonitor->OnIncomingCall = [this](const QString& calling, const QString& called, uint16_t cip, const QString& text) {
      FLog << QStringLiteral("call %1 %2 %3 %4 sent=%5").arg(calling, called).arg(cip).arg(text).arg(capisim_sent_count());
    };
    FMonitor->OnDisconnectInfo = [this](uint16_t cause, uint16_t reason) {
      FLog << QStringLiteral("end %1 %2").arg(cause, 0, 16).arg(reason, 0, 16);
    };
  }
  void TearDown() override {
    // The monitor goes first, while the library it is registered with is still loaded.
    FMonitor.reset();
    UnloadCapiDll();
  }

  // A running monitor, its listen request confirmed; log and sent messages cleared.
  void Start(int timeOut) {
    ASSERT_TRUE(FMonitor->StartMonitor(1, timeOut)) << FMonitor->ErrorString().toStdString();
    // Two state lines come from a start, one at once and one at LISTEN_CONF. Waiting for both
    // keeps the second from landing in the log after it is cleared.
    ASSERT_TRUE(WaitUntil([&] { return FLog.size() >= 2; }));
    FLog.clear();
    capisim_clear_sent();
  }
  unsigned Ring(const char* calling = "711123456", unsigned type = 0x21, const char* called = "4711") {
    const unsigned plci = capisim_ring(1, calling, type, called, 1);
    EXPECT_NE(plci, 0u);
    // Waits for exactly one "call" line, so a test that rings twice has to clear the log in
    // between.
    EXPECT_TRUE(WaitUntil([&] { return FLog.filter(QStringLiteral("call ")).size() == 1; }));
    return plci;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TCapiMonitor> FMonitor;
  QStringList FLog;
};

TEST(CapiMonitorNumbers, ANationalOrInternationalNumberGetsOneZero) {
  const struct {
    const char* Digits;
    uint8_t Type;
    const char* Shown;
  } cases[] = {
      {"301", 0x21, "0301"},   {"0301", 0x21, "00301"}, {"4930", 0x11, "04930"}, {"0301", 0x11, "0301"},
      {"301", 0x00, "301"},    {"0301", 0x00, "0301"},  {"301", 0x41, "301"},    {"", 0x21, ""},
      {"", 0x11, ""},
  };
  // Type 0x21 puts a zero before any digits, even "0301", which becomes "00301". Type 0x11 adds it
  // only where none leads: "4930" becomes "04930", "0301" stays. Other types and an empty number
  // pass unchanged.
  for (const auto& c : cases)
    EXPECT_EQ(TCapiMonitor::CallingNumberOf(QString::fromLatin1(c.Digits), c.Type), QString::fromLatin1(c.Shown))
        << c.Digits << " type " << int(c.Type);
}

TEST_F(CapiMonitorTest, StartListensForEveryServiceOnTheController) {
  FMonitor->OnStateChange = [this](bool r, bool c) { FLog << QStringLiteral("state %1 %2").arg(int(r)).arg(int(c)); };
  ASSERT_TRUE(FMonitor->StartMonitor(1, 10));
  EXPECT_EQ(FLog, QStringList{QStringLiteral("state 0 1")}) << "at once";
  ASSERT_TRUE(WaitUntil([&] { return FLog.size() == 2; }));
  EXPECT_EQ(FLog.last(), QStringLiteral("state 0 1")) << "again at LISTEN_CONF";
  EXPECT_EQ(FMonitor->Error(), 0u);
  EXPECT_EQ(FMonitor->ErrorString(), QStringLiteral("OK"));
  EXPECT_EQ(FMonitor->Controller(), 1);
  EXPECT_EQ(FMonitor->RejectTimeOut(), 10);
  const TBytes listen = LastSent(CAPI_LISTEN_REQ);
  // 8 bytes of header, four dwords up to offset 24, then two structures that start with their
  // length: 02 with two bytes and 01 with one, 24 + 3 + 2 = 29.
  ASSERT_EQ(listen.size(), 29u);
  EXPECT_EQ(Dword(listen, 8), 1u);
  EXPECT_EQ(Dword(listen, 12), 0x0000007Fu);
  EXPECT_EQ(Dword(listen, 16), 0x1FFF03FEu);
  EXPECT_EQ(Dword(listen, 20), 0u);
  EXPECT_EQ(TBytes(listen.begin() + 24, listen.end()), (TBytes{0x02, 0x00, 0x80, 0x01, 0x80}));
}

TEST_F(CapiMonitorTest, ACallAlertsAndIsIgnoredAtTheTenthTick) {
  Start(10);
  const unsigned plci = Ring();
  // sent=1 shows that the alert was already out when the call was reported.
  EXPECT_EQ(FLog, (QStringList{QStringLiteral("state 1 0"), QStringLiteral("call 0711123456 4711 1 speech sent=1")}));
  EXPECT_EQ(SentCommands(), std::vector<uint16_t>{CAPI_ALERT_REQ});
  EXPECT_EQ(Dword(LastSent(CAPI_ALERT_REQ), 8), plci);
  ASSERT_NE(FMonitor->CountdownTimer(), nullptr);
  EXPECT_TRUE(FMonitor->CountdownTimer()->isActive());
  EXPECT_EQ(FMonitor->CountdownTimer()->interval(), 1000);
  EXPECT_EQ(FMonitor->Countdown(), 10);
  // The ticks are called by hand, so the test need not wait ten seconds for the timer.
  for (int tick = 1; tick <= 9; ++tick) FMonitor->CountdownTick();
  EXPECT_EQ(CountSent(CAPI_CONNECT_RESP), 0) << "nine seconds: still ringing";
  FMonitor->CountdownTick();
  ASSERT_EQ(CountSent(CAPI_CONNECT_RESP), 1);
  const TBytes resp = LastSent(CAPI_CONNECT_RESP);
  EXPECT_EQ(Dword(resp, 8), plci);
  // The answer word follows the 8 header bytes and the 4 bytes of the call's identifier.
  EXPECT_EQ(Word(resp, 12), CapiRejectIgnore);
  EXPECT_EQ(resp.at(14), 0) << "no B protocol for a refusal";
  EXPECT_EQ(FMonitor->LastRejectCause(), CapiRejectIgnore);
  EXPECT_EQ(FMonitor->CountdownTimer(), nullptr);
  // The peer clears the refused call: the end is reported with the answer given.
  ASSERT_TRUE(WaitUntil([&] { return !FLog.filter(QStringLiteral("end ")).isEmpty(); }));
  // An "end" line holds the answer given and then the peer's clearing reason, both in hex. The
  // monitor offers neither rejecting nor changing between answer and end, and allows changes again
  // once idle.
  EXPECT_EQ(FLog.mid(2), (QStringList{QStringLiteral("state 0 0"), QStringLiteral("end 1 3490"), QStringLiteral("state 0 1")}));
  // Once answered, a further choice changes nothing.
  capisim_clear_sent();
  FMonitor->RejectCall(CapiRejectUserBusy);
  EXPECT_EQ(capisim_sent_count(), 0u);
}

TEST_F(CapiMonitorTest, TheUsersChoiceStopsTheCountdown) {
  Start(10);
  Ring();
  FMonitor->CountdownTick();
  FMonitor->CountdownTick();
  FMonitor->RejectCall(CapiRejectUserBusy);
  // The choice removes the timer as well as the count, so no tick can send a second answer.
  EXPECT_EQ(FMonitor->CountdownTimer(), nullptr);
  EXPECT_EQ(FMonitor->Countdown(), 0);
  EXPECT_EQ(Word(LastSent(CAPI_CONNECT_RESP), 12), CapiRejectUserBusy);
  EXPECT_EQ(CountSent(CAPI_CONNECT_RESP), 1);
  ASSERT_TRUE(WaitUntil([&] { return !FLog.filter(QStringLiteral("end ")).isEmpty(); }));
  EXPECT_EQ(FLog.filter(QStringLiteral("end ")), QStringList{QStringLiteral("end 3 3491")});
}

TEST_F(CapiMonitorTest, WithoutTimeOutACallIsIgnoredAtOnce) {
  Start(0);
  Ring("301", 0x21);
  // With a time-out of 0 the call is refused without being alerted first.
  EXPECT_EQ(CountSent(CAPI_ALERT_REQ), 0);
  ASSERT_EQ(CountSent(CAPI_CONNECT_RESP), 1);
  EXPECT_EQ(Word(LastSent(CAPI_CONNECT_RESP), 12), CapiRejectIgnore);
  // The answer went out before the call was reported, and the user may not answer.
  EXPECT_EQ(FLog.mid(0, 3), (QStringList{QStringLiteral("state 0 0"), QStringLiteral("state 0 0"),
                                         QStringLiteral("call 0301 4711 1 speech sent=1")}));
  EXPECT_EQ(FMonitor->CountdownTimer(), nullptr);
}

TEST_F(CapiMonitorTest, AnOwnersAnswerComesBeforeTheReport) {
  Start(10);
  // The handler picks the answer by setting cause. It is asked before anything is sent and takes
  // precedence over the time-out of 10, so there is no alert.
  FMonitor->OnRejectCallQuestion = [this](const QString& calling, const QString& called, uint16_t cip, uint16_t& cause) {
    FLog << QStringLiteral("question %1 %2 %3").arg(calling, called).arg(cip);
    cause = CapiRejectUserBusy;
  };
  Ring("4930", 0x11);
  // The peer's clearing of the refused call may already have followed (its end and state).
  EXPECT_EQ(FLog.mid(0, 4), (QStringList{QStringLiteral("question 04930 4711 1"), QStringLiteral("state 0 0"),
                                         QStringLiteral("state 0 0"), QStringLiteral("call 04930 4711 1 speech sent=1")}));
  EXPECT_EQ(Word(LastSent(CAPI_CONNECT_RESP), 12), CapiRejectUserBusy);
  EXPECT_EQ(CountSent(CAPI_ALERT_REQ), 0);
}

TEST_F(CapiMonitorTest, DoNotDisturbTakesTheCallAndClearsIt) {
  Start(10);
  FMonitor->NoDisturbMode = true;
  Ring();
  ASSERT_TRUE(WaitUntil([&] { return !FLog.filter(QStringLiteral("end ")).isEmpty(); }));
  // The call is accepted, its B3 connection refused, and the line then cleared by the monitor
  // itself, which is why a DISCONNECT_REQ appears here.
  EXPECT_EQ(SentCommands(), (std::vector<uint16_t>{CAPI_CONNECT_RESP, CAPI_CONNECT_ACTIVE_RESP, CAPI_CONNECT_B3_RESP,
                                                   CAPI_DISCONNECT_REQ, CAPI_DISCONNECT_RESP}));
  const TBytes resp = LastSent(CAPI_CONNECT_RESP);
  EXPECT_EQ(Word(resp, 12), CapiRejectTake);
  // The B protocol structure: length 9, then three words (1, 1, 0) and three empty structures of
  // one byte each, 6 + 3 = 9.
  EXPECT_EQ(TBytes(resp.begin() + 14, resp.begin() + 24), (TBytes{0x09, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Word(LastSent(CAPI_CONNECT_B3_RESP), 12), 2) << "the B3 connection is refused";
  EXPECT_EQ(FLog.filter(QStringLiteral("call ")).size(), 1) << "the call is still reported";
  // The user is never offered the reject choice, since the monitor has already taken the call.
  EXPECT_EQ(FLog.filter(QStringLiteral("state 1")).size(), 0);
  const qsizetype end = FLog.indexOf(QStringLiteral("end 0 3490"));
  // Also guards the access to the line before it.
  ASSERT_GE(end, 1);
  EXPECT_EQ(FLog.at(end - 1), QStringLiteral("state 0 0")) << "after the B3 refusal";
}

TEST_F(CapiMonitorTest, ACallerWhoHangsUpFirstEndsWithoutAnswer) {
  Start(10);
  const unsigned plci = Ring();
  ASSERT_TRUE(capisim_hang_up(plci, 0x34A9));
  ASSERT_TRUE(WaitUntil([&] { return !FLog.filter(QStringLiteral("end ")).isEmpty(); }));
  // The ffff stands where the answer would be, as none was given; 34a9 is the reason passed to the
  // hang-up.
  EXPECT_EQ(FLog.filter(QStringLiteral("end ")), QStringList{QStringLiteral("end ffff 34a9")});
  EXPECT_EQ(FLog.last(), QStringLiteral("state 0 1"));
  EXPECT_EQ(FMonitor->CountdownTimer(), nullptr);
  EXPECT_EQ(CountSent(CAPI_CONNECT_RESP), 0);
}

TEST_F(CapiMonitorTest, TheIdleAfterACallMayResetAndStartAgain) {
  Start(0);
  int resets = 0;
  bool restarted = false;
  FMonitor->OnDoResetCapi = [&](QObject* sender) {
    EXPECT_EQ(sender, FMonitor.get());
    ++resets;
    // A failure leaves only this handler, but restarted then stays false and the check after the
    // wait fails too.
    ASSERT_TRUE(FMonitor->ResetCapi());
    // Controller and time-out are read after the reset, so the monitor has to keep both across it.
    restarted = FMonitor->StartMonitor(FMonitor->Controller(), FMonitor->RejectTimeOut());
  };
  Ring();
  ASSERT_TRUE(WaitUntil([&] { return resets == 1; }));
  EXPECT_TRUE(restarted);
  // Still one registration: the reset released the old one before the start made the new one.
  EXPECT_EQ(capisim_registered_count(), 1u);
  // The new registration listens: the next call is answered again.
  FLog.clear();
  // Without this the check below could find the first call's answer.
  capisim_clear_sent();
  Ring();
  EXPECT_EQ(Word(LastSent(CAPI_CONNECT_RESP), 12), CapiRejectIgnore);
}

TEST_F(CapiMonitorTest, WithoutTheLibraryNothingRuns) {
  UseCapiLibrary(FDir.path() + QStringLiteral("/missing/libcapi20.so.3"));
  EXPECT_FALSE(FMonitor->StartMonitor(1, 10));
  EXPECT_EQ(FMonitor->Error(), 0x9002u);
  EXPECT_EQ(FMonitor->ErrorString(), QStringLiteral("File \"CAPI2032.DLL\" not found."));
  EXPECT_EQ(FMonitor->Capi(), nullptr);
  EXPECT_TRUE(FLog.isEmpty()) << "no event";
  // With no library loaded these calls must do nothing, neither send nor fail.
  FMonitor->RejectCall(CapiRejectIgnore);
  FMonitor->AcceptCall();
  EXPECT_FALSE(FMonitor->ResetCapi());
  EXPECT_EQ(capisim_sent_count(), 0u);
}

TEST_F(CapiMonitorTest, ARefusedListenLeavesTheMonitorStopped) {
  // Here the library is there but refuses the message, so the start fails later than with a
  // missing library: the monitor drops its Capi object and reports one state with both choices
  // off, where the missing library gives no event.
  capisim_set_put_result(0x1108);
  EXPECT_FALSE(FMonitor->StartMonitor(1, 10));
  EXPECT_NE(FMonitor->Error(), 0u);
  EXPECT_EQ(FMonitor->Capi(), nullptr);
  EXPECT_EQ(FLog, QStringList{QStringLiteral("state 0 0")});
}

}  // namespace
