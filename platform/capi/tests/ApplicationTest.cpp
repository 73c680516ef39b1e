// The registered application against the simulated peer: registration, the dispatch tables and
// their automatic answers, the connection list, the wait thread and its hand-over to the GUI
// thread, release and reset.
#include "CapiTestSupport.h"
#include "CpConst.h"
#include "CpHand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using TBytes = std::vector<uint8_t>;

// What the owner saw: command word, connection id (0 for none), whether on the GUI thread.
struct TEvent {
  uint16_t Command;
  uint32_t ConnectionId;
  bool OnGuiThread;
};

// Polls the condition while running this thread's events in short slices. The wait thread hands
// its messages to the GUI thread, so a plain sleep here would keep the awaited event from being
// delivered. Returns false once ms have passed.
bool WaitUntil(const std::function<bool()>& done, int ms = 4000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
  return true;
}

// Runs events for a fixed time with no condition. Tests use it before checking that something did
// not happen, so that a late event has its chance to show.
void Settle(int ms = 100) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::vector<uint16_t> SentCommands() {
  std::vector<uint16_t> commands;
  for (unsigned i = 0; i < capisim_sent_count(); ++i) commands.push_back(uint16_t(capisim_sent_command(i)));
  return commands;
}

TBytes SentMessage(unsigned index) {
  // The first call passes no buffer and learns the size, the second one copies the bytes.
  TBytes bytes(capisim_sent_message(index, nullptr, 0));
  capisim_sent_message(index, bytes.data(), unsigned(bytes.size()));
  return bytes;
}

// A missing field reads as 0xFFFF, so a message that is too short fails a comparison with 0
// instead of passing it.
uint16_t Word(const TBytes& m, size_t at) { return at + 2 <= m.size() ? uint16_t(m[at] | m[at + 1] << 8) : 0xFFFF; }

// A message for the simulated peer to hand over: header (appl filled in by the peer) and params.
TBytes Message(uint16_t command, uint16_t number, const TBytes& parameters) {
  TBytes m = {0, 0, 0, 0, uint8_t(command >> 8), uint8_t(command), uint8_t(number), uint8_t(number >> 8)};
  m.insert(m.end(), parameters.begin(), parameters.end());
  // Only the low length byte is set, which is enough for messages below 256 bytes.
  m[0] = uint8_t(m.size());
  return m;
}

// A failing ASSERT leaves only this helper, not the calling test, which then usually fails at its
// next WaitUntil.
void Inject(const TBytes& m) { ASSERT_TRUE(capisim_inject(m.data(), unsigned(m.size()))); }

// Each test sets FHandler or FIdleHandler to act as the owner, rings or injects through the
// simulator, waits, and compares FEvents with the messages the simulator recorded.
class ApplicationTest : public CapiTest {
 protected:
  // A registered application that records what it is told and listens for speech on
  // controller 1.
  std::unique_ptr<TCapi> Start() {
    auto capi = std::make_unique<TCapi>(1, 2, 128);
    EXPECT_EQ(capi->Error(), 0u) << capi->GetErrorString().toStdString();
    EXPECT_TRUE(capi->Registered());
    // The raw pointer stays good when the unique_ptr is moved out to the test, because only the
    // ownership moves and not the object.
    capi->OnMessage = [this, raw = capi.get()](TConnection* c, TCapiMessage* m, bool& respond) {
      // Recorded before FHandler runs, so the event is kept even when the handler throws.
      FEvents.push_back({m->GetCommand(), c ? c->Id : 0, QThread::currentThread() == qApp->thread()});
      FErrors.push_back(raw->Error());
      if (FHandler) FHandler(c, m, respond);
    };
    capi->OnIdle = [this](TCapi*) {
      ++FIdles;
      // One idle event on another thread turns this false, and later ones cannot turn it true
      // again.
      FIdleOnGuiThread = FIdleOnGuiThread && QThread::currentThread() == qApp->thread();
      if (FIdleHandler) FIdleHandler();
    };
    // Controller 1 and mask 0x2, which is bit 1 and so CIP value 1 only. Without this request the
    // simulator would ring nothing through.
    EXPECT_TRUE(capi->PutMessage(std::make_unique<TListenReq>(1, 0x7F, 0x2, 0)));
    EXPECT_TRUE(WaitUntil([&] { return Count(CAPI_LISTEN_CONF) == 1; }));
    // Forgets the LISTEN exchange, so that counts and indexes in a test start at its own first
    // message.
    FEvents.clear();
    FErrors.clear();
    capisim_clear_sent();
    return capi;
  }

  int Count(uint16_t command) const {
    int n = 0;
    for (const TEvent& e : FEvents) n += e.Command == command;
    return n;
  }

  // FErrors runs parallel to FEvents: entry i is what Error() returned while event i was
  // delivered.
  std::vector<TEvent> FEvents;
  std::vector<uint32_t> FErrors;
  std::function<void(TConnection*, TCapiMessage*, bool&)> FHandler;
  std::function<void()> FIdleHandler;
  int FIdles = 0;
  bool FIdleOnGuiThread = true;
};

TEST_F(ApplicationTest, WithoutTheLibraryTheErrorIsTheBindingState) {
  UseLibrary(FDir->path() + QStringLiteral("/missing/libcapi20.so.3"));
  TCapi capi(1, 2, 128);
  EXPECT_EQ(capi.Error(), 0x9002u);
  EXPECT_EQ(capi.GetErrorString(), QStringLiteral("File \"CAPI2032.DLL\" not found."));
  EXPECT_FALSE(capi.Registered());
  EXPECT_EQ(capi.CallBack(), nullptr);
  // A second registration does not try again, even where the library would now be found.
  UseLibrary(QStringLiteral(CAPISIM_LIBRARY));
  TCapi second(1, 2, 128);
  EXPECT_EQ(second.Error(), 0x9002u);
  EXPECT_EQ(GetCapiDllState(), CapiDllNotFound);
  // The simulator, asked directly, has seen no registration from either object.
  EXPECT_EQ(capisim_registered_count(), 0u);
}

TEST_F(ApplicationTest, RefusedRegistrationsGiveTheirErrors) {
  const struct {
    unsigned Installed, Register;
    uint32_t Error;
    const char* Text;
  } cases[] = {
      {0, 0x1001, 0x1001, "too many applications ($1001)"},
      {0x1009, 0, 0x9003, "CAPI 2.0 (32 Bit) not installed."},
  };
  for (const auto& c : cases) {
    // Drops the binding kept from the round before; the previous test shows that a later object
    // would otherwise take over its result. The simulator's reset clears the settings of that
    // round.
    UnloadCapiDll();
    capisim_reset();
    capisim_set_installed(c.Installed);
    capisim_set_register_result(c.Register);
    TCapi capi(1, 2, 128);
    EXPECT_EQ(capi.Error(), c.Error);
    EXPECT_EQ(capi.GetErrorString(), QString::fromLatin1(c.Text));
    EXPECT_FALSE(capi.Registered());
    EXPECT_EQ(capi.CallBack(), nullptr);
  }
  // The simulator still reports 0x1009 from the last case, so the size does not depend on a
  // successful registration: 1024 + 3 x 1024 = 4096 bytes.
  TCapi ok(3, 2, 128);
  EXPECT_EQ(ok.CapiMessageBufferSize(), 1024u + 3 * 1024u);
}

// Reject 3 makes the simulator drop the call and send DISCONNECT_IND, which has to remove the
// connection and lead to one idle event.
TEST_F(ApplicationTest, ARejectedCallIsRemovedByItsDisconnectAndIdleFollowsOnce) {
  auto capi = Start();
  FHandler = [&](TConnection* c, TCapiMessage* m, bool&) {
    if (m->GetCommand() == CAPI_CONNECT_IND) {
      EXPECT_EQ(c->State, CapiStateSetUp);
      EXPECT_EQ(c->Direction, CapiDirectionIncoming);
      EXPECT_EQ(c->Controller, 1);
      // Sent from inside the dispatch of the indication it answers.
      capi->PutMessage(std::make_unique<TConnectResp>(c->PLCI(), 3));
    }
  };
  const unsigned plci = capisim_ring(1, "0301234", 0x21, "4711", 1);
  ASSERT_NE(plci, 0u);
  ASSERT_TRUE(WaitUntil([&] { return FIdles == 1; }));
  // Gives a second idle event time to arrive before the count is checked again.
  Settle();
  EXPECT_EQ(FIdles, 1);
  EXPECT_TRUE(FIdleOnGuiThread);
  ASSERT_EQ(FEvents.size(), 2u);
  EXPECT_EQ(FEvents[0].Command, CAPI_CONNECT_IND);
  EXPECT_EQ(FEvents[1].Command, CAPI_DISCONNECT_IND);
  EXPECT_EQ(FEvents[0].ConnectionId, 1u);
  EXPECT_EQ(FEvents[1].ConnectionId, 1u);
  EXPECT_EQ(Count(CAPI_CONNECT_ACTIVE_IND), 0);
  for (const TEvent& e : FEvents) EXPECT_TRUE(e.OnGuiThread);
  EXPECT_EQ(capi->Connections().Count(), 0);
  // The handler sent only the first of these; DISCONNECT_RESP is the application's own automatic
  // answer.
  EXPECT_EQ(SentCommands(), std::vector<uint16_t>({CAPI_CONNECT_RESP, CAPI_DISCONNECT_RESP}));
  // The answers carry the numbers of the indications they answer (the peer numbers its
  // indications 1, 2, ... after the LISTEN_CONF, which carried the request's 0).
  const TBytes resp = SentMessage(0), discResp = SentMessage(1);
  EXPECT_EQ(Word(resp, 6), 1);
  EXPECT_EQ(Word(discResp, 6), 2);
  EXPECT_EQ(Word(resp, 2), uint16_t(capi->ApplId()));
  // Offset 12 lies behind 8 header bytes and the 4-byte PLCI.
  EXPECT_EQ(Word(resp, 12), 3) << "reject as user busy";
}

TEST_F(ApplicationTest, ATakenCallRunsThroughTheMonitorsSequence) {
  auto capi = Start();
  FHandler = [&](TConnection* c, TCapiMessage* m, bool& respond) {
    if (m->GetCommand() == CAPI_CONNECT_IND) {
      capi->PutMessage(std::make_unique<TConnectResp>(c->PLCI(), 0, std::make_unique<TBProtocol>(1, 1, 0)));
    } else if (m->GetCommand() == CAPI_CONNECT_ACTIVE_IND) {
      EXPECT_EQ(c->State, CapiStateActive);
    } else if (m->GetCommand() == CAPI_CONNECT_B3_IND) {
      EXPECT_EQ(c->State, CapiStateB3SetUp);
      EXPECT_EQ(c->NCCI, c->PLCI() | 0x10000);
      // Turns off the automatic CONNECT_B3_RESP for this message; it would go out in addition to
      // the refusal below and accept the connection.
      respond = false;
      capi->PutMessage(std::make_unique<TConnectB3Resp>(c->NCCI, 2));
      // The B3 connection is not active yet, so DISCONNECT_REQ goes out directly, with no
      // DISCONNECT_B3_REQ before it, as the list below shows.
      EXPECT_TRUE(capi->Disconnect(c));
    }
  };
  ASSERT_NE(capisim_ring(1, "301", 0x21, "4711", 1), 0u);
  ASSERT_TRUE(WaitUntil([&] { return FIdles == 1; }));
  EXPECT_EQ(SentCommands(), std::vector<uint16_t>({CAPI_CONNECT_RESP, CAPI_CONNECT_ACTIVE_RESP, CAPI_CONNECT_B3_RESP,
                                                   CAPI_DISCONNECT_REQ, CAPI_DISCONNECT_RESP}));
  // 8 header bytes, PLCI 4, reject 2, B protocol 10 (one length byte, three words, three empty
  // structs) and four empty structs: 28.
  EXPECT_EQ(SentMessage(0).size(), 28u);
  EXPECT_EQ(Word(SentMessage(2), 12), 2) << "the owner's refusal, not the automatic acceptance";
  EXPECT_EQ(Word(SentMessage(3), 6), 0) << "a request carries number 0";
  EXPECT_EQ(Count(CAPI_DISCONNECT_CONF), 1);
  EXPECT_EQ(capi->Connections().Count(), 0);
}

TEST_F(ApplicationTest, ADisconnectForNoConnectionIsAnsweredWithoutAnEvent) {
  auto capi = Start();
  // The bytes are PLCI 0x0701 and reason 0x3490, low byte first. No call was rung, so the list
  // holds no connection for them, and the number 9 must come back in the answer.
  Inject(Message(CAPI_DISCONNECT_IND, 9, {0x01, 0x07, 0, 0, 0x90, 0x34}));
  ASSERT_TRUE(WaitUntil([&] { return capisim_sent_count() == 1; }));
  Settle();
  EXPECT_EQ(SentCommands(), std::vector<uint16_t>({CAPI_DISCONNECT_RESP}));
  EXPECT_EQ(Word(SentMessage(0), 6), 9);
  EXPECT_TRUE(FEvents.empty());
  // No connection was removed, so nothing became idle.
  EXPECT_EQ(FIdles, 0);
}

TEST_F(ApplicationTest, IndicationsForNoConnectionAreAnsweredWithoutAnEvent) {
  auto capi = Start();
  // Each parameter list starts with an identifier that was not rung: 01 07 00 00 is PLCI 0x0701,
  // 01 07 01 00 is NCCI 0x10701.
  const struct {
    uint16_t Command;
    TBytes Parameters;
    uint16_t Answer;
  } cases[] = {
      {CAPI_CONNECT_ACTIVE_IND, {0x01, 0x07, 0, 0, 0, 0, 0}, CAPI_CONNECT_ACTIVE_RESP},
      {CAPI_CONNECT_B3_IND, {0x01, 0x07, 0x01, 0, 0}, CAPI_CONNECT_B3_RESP},
      {CAPI_CONNECT_B3_ACTIVE_IND, {0x01, 0x07, 0x01, 0, 0}, CAPI_CONNECT_B3_ACTIVE_RESP},
      {CAPI_DISCONNECT_B3_IND, {0x01, 0x07, 0x01, 0, 0, 0, 0}, CAPI_DISCONNECT_B3_RESP},
      {CAPI_RESET_B3_IND, {0x01, 0x07, 0x01, 0, 0}, CAPI_RESET_B3_RESP},
      {CAPI_CONNECT_B3_T90_ACTIVE_IND, {0x01, 0x07, 0x01, 0, 0}, CAPI_CONNECT_B3_T90_ACTIVE_RESP},
      {CAPI_DATA_B3_IND, {0x01, 0x07, 0x01, 0, 0, 0, 0, 0, 4, 0, 0x33, 0, 0, 0}, CAPI_DATA_B3_RESP},
  };
  for (const auto& c : cases) {
    // Emptied in each round so that the answer is message 0.
    capisim_clear_sent();
    Inject(Message(c.Command, 5, c.Parameters));
    ASSERT_TRUE(WaitUntil([&] { return capisim_sent_count() == 1; })) << std::hex << c.Command;
    EXPECT_EQ(capisim_sent_command(0), c.Answer);
  }
  // DATA_B3_IND is the last case, so message 0 is still its answer. In the indication the handle
  // 0x33 follows NCCI, data pointer and length.
  EXPECT_EQ(Word(SentMessage(0), 12), 0x33) << "DATA_B3_RESP names the data handle";
  EXPECT_TRUE(FEvents.empty());
  // INFO_IND and FACILITY_IND are reported with or without a connection.
  capisim_clear_sent();
  Inject(Message(CAPI_INFO_IND, 6, {0x01, 0x07, 0, 0, 0x18, 0, 0}));
  Inject(Message(CAPI_FACILITY_IND, 7, {0x01, 0, 0, 0, 0x03, 0, 0}));
  ASSERT_TRUE(WaitUntil([&] { return FEvents.size() == 2; }));
  EXPECT_EQ(SentCommands(), std::vector<uint16_t>({CAPI_INFO_RESP, CAPI_FACILITY_RESP}));
  EXPECT_EQ(Word(SentMessage(1), 12), 3) << "FACILITY_RESP keeps the selector";
  EXPECT_EQ(Word(SentMessage(1), 6), 7);
}

TEST_F(ApplicationTest, ResetIsRefusedWhileACallExists) {
  auto capi = Start();
  ASSERT_NE(capisim_ring(1, "0301234", 0x21, "4711", 1), 0u);
  ASSERT_TRUE(WaitUntil([&] { return capi->Connections().Count() == 1; }));
  // Lets everything the ringing call still causes go out before the record is cleared, so the
  // count of 0 below speaks of Reset alone.
  Settle();
  capisim_clear_sent();
  const uint32_t applId = capi->ApplId();
  EXPECT_FALSE(capi->Reset(true));
  EXPECT_EQ(capisim_sent_count(), 0u);
  EXPECT_TRUE(capi->Registered());
  EXPECT_EQ(capi->ApplId(), applId);
  EXPECT_EQ(GetCapiDllState(), CapiDllInstalled);
}

TEST_F(ApplicationTest, ResetFromTheIdleEventRegistersAgain) {
  auto capi = Start();
  bool reset = false;
  FHandler = [&](TConnection* c, TCapiMessage* m, bool&) {
    if (m->GetCommand() == CAPI_CONNECT_IND) {
      // Inside the dispatch a reset is refused.
      EXPECT_FALSE(capi->Reset(false));
      // Rejecting the call empties the connection list, which brings the idle event where Reset is
      // accepted.
      capi->PutMessage(std::make_unique<TConnectResp>(c->PLCI(), 1));
    }
  };
  FIdleHandler = [&] { reset = capi->Reset(true); };
  const uint32_t applId = capi->ApplId();
  ASSERT_NE(capisim_ring(1, "0301234", 0x21, "4711", 1), 0u);
  ASSERT_TRUE(WaitUntil([&] { return FIdles == 1; }));
  EXPECT_TRUE(reset);
  EXPECT_EQ(capi->Error(), 0u);
  EXPECT_TRUE(capi->Registered());
  // The simulator counts its ids onward, so a different id proves a new registration, and the
  // count of 1 below shows that the old one was released.
  EXPECT_NE(capi->ApplId(), applId);
  EXPECT_EQ(capisim_registered_count(), 1u);
  EXPECT_EQ(GetCapiDllState(), CapiDllInstalled);
  // The new registration receives.
  EXPECT_TRUE(capi->PutMessage(std::make_unique<TListenReq>(1, 0x7F, 0x2, 0)));
  // Start cleared FEvents, so this confirmation can only belong to the new registration.
  EXPECT_TRUE(WaitUntil([&] { return Count(CAPI_LISTEN_CONF) == 1; }));
}

TEST_F(ApplicationTest, DisconnectingAnActiveB3ConnectionClearsTheCallByItself) {
  auto capi = Start();
  TConnection* call = nullptr;
  FHandler = [&](TConnection* c, TCapiMessage* m, bool&) {
    if (m->GetCommand() == CAPI_CONNECT_IND) {
      // The pointer belongs to the application's list; the test asks IsValid before it uses it
      // again.
      call = c;
      capi->PutMessage(std::make_unique<TConnectResp>(c->PLCI(), 0, std::make_unique<TBProtocol>(1, 1, 0)));
    }
  };
  ASSERT_NE(capisim_ring(1, "0301234", 0x21, "4711", 1), 0u);
  // The handler answers only CONNECT_IND. The application's automatic answers to
  // CONNECT_ACTIVE_IND and CONNECT_B3_IND carry the call on to this state.
  ASSERT_TRUE(WaitUntil([&] { return Count(CAPI_CONNECT_B3_ACTIVE_IND) == 1; }));
  ASSERT_TRUE(capi->Connections().IsValid(call));
  EXPECT_EQ(call->State, CapiStateB3Active);
  capisim_clear_sent();
  EXPECT_TRUE(capi->Disconnect(call));
  EXPECT_EQ(call->DisconnectInitiator, CapiInitiatorLocal);
  ASSERT_TRUE(WaitUntil([&] { return FIdles == 1; }));
  // Disconnect sends the first of these. DISCONNECT_REQ follows by itself once DISCONNECT_B3_IND
  // is answered, because the local side began the clearing.
  EXPECT_EQ(SentCommands(), std::vector<uint16_t>({CAPI_DISCONNECT_B3_REQ, CAPI_DISCONNECT_B3_RESP,
                                                   CAPI_DISCONNECT_REQ, CAPI_DISCONNECT_RESP}));
  EXPECT_EQ(Count(CAPI_DISCONNECT_B3_CONF), 1);
  EXPECT_EQ(Count(CAPI_DISCONNECT_B3_IND), 1);
  EXPECT_EQ(capi->Connections().Count(), 0);
  // A connection no longer in the list is refused, and its reference cleared.
  EXPECT_FALSE(capi->Disconnect(call));
  EXPECT_EQ(call, nullptr);
}

TEST_F(ApplicationTest, ARemoteB3DisconnectIsNotFollowedByADisconnectRequest) {
  auto capi = Start();
  TConnection* call = nullptr;
  FHandler = [&](TConnection* c, TCapiMessage* m, bool&) {
    if (m->GetCommand() == CAPI_CONNECT_IND) {
      call = c;
      capi->PutMessage(std::make_unique<TConnectResp>(c->PLCI(), 0, std::make_unique<TBProtocol>(1, 1, 0)));
    }
  };
  const unsigned plci = capisim_ring(1, "0301234", 0x21, "4711", 1);
  ASSERT_TRUE(WaitUntil([&] { return Count(CAPI_CONNECT_B3_ACTIVE_IND) == 1; }));
  capisim_clear_sent();
  // Built by hand as if the far side had ended B3: the PLCI's two bytes and 01 00 form its NCCI,
  // followed by reason 0x3301. The simulator's own call is untouched, so no DISCONNECT_IND comes
  // after it.
  Inject(Message(CAPI_DISCONNECT_B3_IND, 40, {uint8_t(plci), uint8_t(plci >> 8), 0x01, 0, 0x01, 0x33, 0}));
  ASSERT_TRUE(WaitUntil([&] { return Count(CAPI_DISCONNECT_B3_IND) == 1; }));
  // Leaves time for a DISCONNECT_REQ that must not come; the connection has to stay in the list as
  // B3Cleared.
  Settle();
  ASSERT_TRUE(capi->Connections().IsValid(call));
  EXPECT_EQ(call->State, CapiStateB3Cleared);
  EXPECT_EQ(call->DisconnectInitiator, CapiInitiatorRemote);
  EXPECT_EQ(SentCommands(), std::vector<uint16_t>({CAPI_DISCONNECT_B3_RESP}));
}

TEST_F(ApplicationTest, InformativeInfoIsSuccessAndAnErrorInfoBecomesTheError) {
  auto capi = Start();
  // 0x00FF is the last value that counts as success; the values above it become the error
  // unchanged.
  const struct {
    unsigned Info;
    uint32_t Error;
  } cases[] = {{0x0002, 0}, {0x00FF, 0}, {0x3001, 0x3001}, {0x2002, 0x2002}};
  for (const auto& c : cases) {
    FEvents.clear();
    FErrors.clear();
    capisim_set_confirm_info(CAPI_ALERT_REQ, c.Info);
    // No call has PLCI 0x0101, but the simulator confirms any request it accepts. PutMessage
    // returns true even in the error cases, since the Info arrives only later with the
    // confirmation.
    EXPECT_TRUE(capi->PutMessage(std::make_unique<TAlertReq>(0x0101)));
    ASSERT_TRUE(WaitUntil([&] { return Count(CAPI_ALERT_CONF) == 1; }));
    // The error is already set while the event is delivered, and it is still there afterwards.
    EXPECT_EQ(FErrors.at(0), c.Error) << std::hex << c.Info;
    EXPECT_EQ(capi->Error(), c.Error);
  }
  EXPECT_EQ(capi->GetErrorString(), QStringLiteral("illegal Controller/PLCI/NCCI ($2002)"));
}

TEST_F(ApplicationTest, ConnectConfirmationsFindTheirConnectionByMessageNumber) {
  auto capi = Start();
  // Added by hand with no CONNECT_REQ sent. Their ids 1 and 2 are the message numbers that the
  // injected confirmations carry.
  TConnection* first = capi->Connections().Add();
  TConnection* second = capi->Connections().Add();
  ASSERT_EQ(second->Id, 2u);
  // PLCI 0x0302 with Info 0: the connection with id 1 takes over the PLCI, and controller 2 comes
  // from its low byte.
  Inject(Message(CAPI_CONNECT_CONF, 1, {0x02, 0x03, 0, 0, 0, 0}));
  // PLCI 0 with Info 0x2003: this one can be matched by its message number only.
  Inject(Message(CAPI_CONNECT_CONF, 2, {0x00, 0x00, 0, 0, 0x03, 0x20}));
  ASSERT_TRUE(WaitUntil([&] { return Count(CAPI_CONNECT_CONF) == 2; }));
  ASSERT_TRUE(capi->Connections().IsValid(first));
  EXPECT_EQ(first->State, CapiStateSetUp);
  EXPECT_EQ(first->PLCI(), 0x0302u);
  EXPECT_EQ(first->Controller, 2);
  EXPECT_FALSE(capi->Connections().IsValid(second)) << "a failed CONNECT_CONF removes its connection";
  // The owner is still told the connection's id, although the connection is gone afterwards.
  EXPECT_EQ(FEvents[1].ConnectionId, 2u);
  EXPECT_EQ(FErrors[1], 0x2003u);
}

TEST_F(ApplicationTest, AnExceptionInAHandlerLosesOnlyItsMessage) {
  auto capi = Start();
  FHandler = [&](TConnection*, TCapiMessage* m, bool&) {
    if (m->GetCommand() == CAPI_INFO_IND) throw std::runtime_error("handler failed");
  };
  Inject(Message(CAPI_INFO_IND, 3, {0x01, 0x01, 0, 0, 0x18, 0, 0}));
  // A second message behind the failing one shows that dispatch goes on.
  Inject(Message(CAPI_FACILITY_IND, 4, {0x01, 0, 0, 0, 0x03, 0, 0}));
  ASSERT_TRUE(WaitUntil([&] { return Count(CAPI_FACILITY_IND) == 1; }));
  EXPECT_EQ(Count(CAPI_INFO_IND), 1);
  EXPECT_TRUE(capi->CallBack()->isRunning());
}

TEST_F(ApplicationTest, ReleaseWhileAMessageWaitsForDispatchEndsInTime) {
  auto capi = Start();
  // The baseline, because the LISTEN_CONF in Start has already been fetched.
  const unsigned fetched = capisim_fetched_count();
  Inject(Message(CAPI_INFO_IND, 3, {0x01, 0x01, 0, 0, 0x18, 0, 0}));
  // The thread has the message and waits for the GUI thread, which does not run events now.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  // These loops must not run events as WaitUntil does, or the message would be delivered before
  // Release is called.
  while (capisim_fetched_count() == fetched && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(capisim_fetched_count(), fetched);
  // The simulator counts a fetch before the thread has entered its hand-over, so this state needs
  // a wait of its own.
  while (!capi->CallBack()->InDispatch() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(capi->CallBack()->InDispatch());
  QElapsedTimer timer;
  timer.start();
  // Called on the very thread that the wait thread is waiting for. Unless the hand-over is
  // cancelled, the two would wait for each other until the time limit.
  capi->Release();
  EXPECT_LT(timer.elapsed(), CapiReleaseWaitMs);
  EXPECT_LT(timer.elapsed(), CapiReleaseWaitMs / 2) << "the cancelled hand-over ends the thread at once";
  EXPECT_FALSE(capi->Registered());
  EXPECT_EQ(capi->CallBack(), nullptr);
  EXPECT_EQ(capisim_registered_count(), 0u);
  // Runs the events held back so far; the dropped message must not turn up among them.
  Settle();
  EXPECT_TRUE(FEvents.empty()) << "the waiting message was dropped";
  EXPECT_EQ(SentCommands(), std::vector<uint16_t>({CAPI_LISTEN_REQ})) << "only the wake-up";
  const TBytes wake = SentMessage(0);
  // 8 header bytes, four 4-byte fields and two empty structs: 26. The first CIP mask lies at 16,
  // behind controller and info mask.
  ASSERT_EQ(wake.size(), 26u);
  EXPECT_EQ(Word(wake, 16), 2) << "CIP mask: speech";
}

TEST_F(ApplicationTest, AnIdleApplicationReleasesWithoutWaiting) {
  auto capi = Start();
  // The wake-up is a LISTEN_REQ, so its confirmation now carries an error; the release has to
  // succeed and stay quick all the same.
  capisim_set_confirm_info(CAPI_LISTEN_REQ, 0x2005);
  QElapsedTimer timer;
  timer.start();
  capi->Release();
  EXPECT_LT(timer.elapsed(), CapiReleaseWaitMs / 2);
  EXPECT_EQ(capisim_registered_count(), 0u);
  // Released twice, nothing more happens.
  capi->Release();
  // The one message is the wake-up of the first Release; the second adds none.
  EXPECT_EQ(capisim_sent_count(), 1u);
}

TEST_F(ApplicationTest, TheWaitThreadEndsWithoutTheDriversHelp) {
  auto capi = Start();
  // The driver refuses every message, the wake-up included: the thread sees the request to end
  // at its next time-out.
  capisim_set_put_result(0x1103);
  // Shows that the refusal reaches the caller as the error, before Release meets the same refusal.
  EXPECT_FALSE(capi->PutMessage(std::make_unique<TAlertReq>(0x0101)));
  EXPECT_EQ(capi->Error(), 0x1103u);
  EXPECT_EQ(capi->GetErrorString(),
            QStringLiteral("the message could not be accepted because of a queue full condition. ($1103)"));
  QElapsedTimer timer;
  timer.start();
  capi->Release();
  EXPECT_LT(timer.elapsed(), CapiReleaseWaitMs / 2) << "ended by its own time-out, not by the 4000 ms";
  EXPECT_EQ(capi->CallBack(), nullptr);
  EXPECT_EQ(capisim_registered_count(), 0u);
  // The simulator records no message that it refuses, so the count stays 0.
  EXPECT_EQ(capisim_sent_count(), 0u);
}

TEST_F(ApplicationTest, AThousandScriptedCallsAllReachTheGuiThread) {
  auto capi = Start();
  FHandler = [&](TConnection* c, TCapiMessage* m, bool&) {
    // Reject 1 ends each call at once and frees its number; only 255 are available for the 1000
    // calls.
    if (m->GetCommand() == CAPI_CONNECT_IND) capi->PutMessage(std::make_unique<TConnectResp>(c->PLCI(), 1));
  };
  constexpr int calls = 1000;
  std::atomic<int> rung{0};
  // Rings from a second thread while this one runs the GUI events, so calls come in during the
  // dispatch of earlier ones.
  std::thread ringer([&] {
    while (rung < calls) {
      if (capisim_ring(1, "0301234", 0x21, "4711", 1))
        ++rung;
      else
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // every call number in use
    }
  });
  const bool all = WaitUntil([&] { return Count(CAPI_DISCONNECT_IND) == calls; }, 60000);
  // Joined before the ASSERT, which may return from the test; destroying a joinable std::thread
  // would end the process.
  ringer.join();
  ASSERT_TRUE(all) << Count(CAPI_CONNECT_IND) << " calls came in, " << Count(CAPI_DISCONNECT_IND) << " ended";
  Settle();
  EXPECT_EQ(Count(CAPI_CONNECT_IND), calls);
  EXPECT_EQ(Count(CAPI_DISCONNECT_IND), calls);
  // Two events for each call, CONNECT_IND and DISCONNECT_IND, so nothing was lost or delivered
  // twice.
  EXPECT_EQ(int(FEvents.size()), 2 * calls);
  for (const TEvent& e : FEvents) ASSERT_TRUE(e.OnGuiThread);
  EXPECT_EQ(capi->Connections().Count(), 0);
  // How often the list runs empty depends on how the calls overlap, so only one idle event is
  // certain.
  EXPECT_GE(FIdles, 1);
  EXPECT_TRUE(FIdleOnGuiThread);
  EXPECT_EQ(capisim_call_count(), 0u);
}

TEST_F(ApplicationTest, AScriptRingsAndHangsUp) {
  auto capi = Start();
  QByteArray calling, called;
  uint8_t type = 0;
  uint16_t cip = 0, reason = 0;
  // Only takes down the values and answers nothing, so the call keeps ringing until the script
  // hangs up.
  FHandler = [&](TConnection*, TCapiMessage* m, bool&) {
    if (auto* ind = dynamic_cast<TConnectInd*>(m)) {
      calling = ind->CallingPartyNumber->Digits;
      type = ind->CallingPartyNumber->TypeOfNumber;
      called = ind->CalledPartyNumber->Text;
      cip = ind->CIPValue;
    } else if (auto* disc = dynamic_cast<TDisconnectInd*>(m)) {
      reason = disc->Reason;
    }
  };
  // A new line separates commands as ";" does. The hang-up waits its 0.05 seconds from the ring,
  // not from the start.
  capisim_start_script("ring 0301234 0x21 4711 1 after 0.05\nhangup 0x3491 after 0.05");
  ASSERT_TRUE(WaitUntil([&] { return FIdles == 1; }));
  EXPECT_EQ(calling, QByteArray("0301234"));
  EXPECT_EQ(type, 0x21);
  EXPECT_EQ(called, QByteArray("4711"));
  EXPECT_EQ(cip, 1);
  EXPECT_EQ(reason, 0x3491);
  EXPECT_EQ(capi->Connections().Count(), 0);
}

TEST_F(ApplicationTest, ACallForAServiceNotListenedForDoesNotRing) {
  auto capi = Start();
  // Mask 0x2 has neither bit 17 nor bit 0, which would admit every CIP value.
  EXPECT_EQ(capisim_ring(1, "0301234", 0x21, "4711", 17), 0u) << "listening for speech only";
  EXPECT_EQ(capisim_ring(2, "0301234", 0x21, "4711", 1), 0u) << "listening on controller 1 only";
}

TEST(ConnectionsTest, IdsFindsAndReferences) {
  TConnections list;
  TConnection* a = list.Add();
  TConnection* b = list.Add();
  EXPECT_EQ(a->Id, 1u);
  EXPECT_EQ(b->Id, 2u);
  EXPECT_EQ(a->State, 0);
  EXPECT_EQ(a->PLCI(), 0u);
  a->SetPLCI(0x0201);
  // The controller comes from the PLCI's low byte: 0x0201 gives 1.
  EXPECT_EQ(a->Controller, 1);
  b->SetPLCI(0x0302);
  b->NCCI = 0x10302;
  // Owner is used only as an identity, so the address of any object will do.
  int owner = 0;
  b->Owner = &owner;
  EXPECT_EQ(list.FindByPLCI(0x0201), a);
  EXPECT_EQ(list.FindByNCCI(0x10302), b);
  EXPECT_EQ(list.FindById(2), b);
  EXPECT_EQ(list.FindByOwner(&owner), b);
  EXPECT_EQ(list.FindByPLCI(0x0999), nullptr);
  // A second copy of the pointer, since Remove clears only the one it is given.
  TConnection* gone = a;
  list.Remove(a);
  EXPECT_EQ(a, nullptr);
  // The object is already removed, so IsValid can only compare the pointer with the list's entries
  // and must not follow it.
  EXPECT_FALSE(list.IsValid(gone));
  EXPECT_EQ(gone, nullptr);
  EXPECT_TRUE(list.IsValid(b));
  // 2 + 1 = 3: the id 1 that became free is not given out again.
  EXPECT_EQ(list.Add()->Id, 3u) << "the highest id + 1";
  EXPECT_EQ(list.Count(), 2);
  // Raises the highest id to the limit, so that the next Add has to start over; 1 is free because
  // its connection was removed.
  list.Items(1)->Id = 0x7FFFFFFE;
  EXPECT_EQ(list.Add()->Id, 1u) << "after 0x7FFFFFFE the ids start again at 1";
  TConnections empty;
  EXPECT_EQ(empty.Add()->Id, 1u);
}

}  // namespace
