/*
 * Registers a CAPI application and drives its calls from the messages the driver sends. A wait
 * thread fetches one message at a time, copies it into a hand-over and blocks until the owner's
 * thread has dispatched it, so connections and handlers are touched on that thread only.
 * Dispatching updates the connection's state, sends the protocol's answer and calls OnMessage.
 * Register must succeed before messages flow; Release stops the thread first and then gives the
 * application number back.
 */
#include "CpHand.h"

#include "CpConst.h"
#include "CpDLL.h"

#include <QMetaObject>

#include <exception>

namespace {

// The ordinary outcome of a wait that brought no message; any other non-zero result makes run()
// pause before it asks again.
constexpr uint32_t InfoQueueEmpty = 0x1104;

// Reads the little-endian number behind the 8-byte message header, which holds the controller,
// PLCI or NCCI. Bytes 01 02 03 00 give 0x00030201: the low word 0x0201 is the PLCI, the high word
// 3 tells its B3 connections apart. A message shorter than 12 bytes gives 0.
uint32_t FirstDword(const TCapiMessage& m) {
  const auto& b = m.Bytes();
  return b.size() >= 12 ? uint32_t(b[8] | b[9] << 8 | b[10] << 16 | uint32_t(b[11]) << 24) : 0;
}

}  // namespace

// ---- Wait thread -------------------------------------------------------------------------

TCapiCallBack::TCapiCallBack(TCapi* owner, uint32_t applId) : FOwner(owner), FApplId(applId) {}

// Called on the owner's thread, which is also the one that would run a waiting hand-over. Without
// the cancelling, the thread would wait for a dispatch that cannot start while Release waits for
// the thread. A hand-over already running is left alone and ends the wait itself.
void TCapiCallBack::Stop() {
  requestInterruption();
  std::lock_guard lock(FMutex);
  FStopped = true;
  if (FPending) {
    std::lock_guard handOverLock(FPending->Mutex);
    if (FPending->State == TCapiHandOver::Waiting) {
      FPending->State = TCapiHandOver::Cancelled;
      FPending->Changed.notify_all();
    }
  }
}

void TCapiCallBack::run() {
  try {
    while (!isInterruptionRequested()) {
      const uint32_t waited = CAPI_WAIT_FOR_SIGNAL(FApplId, CapiWaitTimeOutMs);
      if (isInterruptionRequested()) break;
      if (waited != 0) {
        // A driver that refuses the wait at once is not asked again at full speed.
        if (waited != InfoQueueEmpty) msleep(CapiWaitTimeOutMs / 4);
        continue;
      }
      void* received = nullptr;
      if (CAPI_GET_MESSAGE(FApplId, &received) != 0 || !received) continue;
      // The driver's message is valid until the next fetch: copied before it is handed on.
      const auto* bytes = static_cast<const uint8_t*>(received);
      // The message's first two bytes are its total length, low byte first: 1A 00 means 26 bytes,
      // header included.
      const size_t total = size_t(bytes[0] | bytes[1] << 8);
      if (total < CapiHeaderSize) continue;
      auto handOver = std::make_shared<TCapiHandOver>();
      handOver->Bytes.assign(bytes, bytes + total);
      {
        // FStopped is tested and FPending set under one lock: either Stop() finds the hand-over
        // and cancels it, or the thread sees the stop and posts nothing.
        std::lock_guard lock(FMutex);
        if (FStopped) break;
        FPending = handOver;
        FInDispatch = true;
      }
      TCapi* owner = FOwner;
      // Queued, so it runs in the owner's event loop. The lambda holds its own share of the
      // hand-over, which therefore survives whichever side finishes first.
      QMetaObject::invokeMethod(owner, [owner, handOver] { owner->RunHandOver(handOver); }, Qt::QueuedConnection);
      {
        // Blocking here keeps the messages in order, and the next fetch waits until the handlers
        // are done with this one.
        std::unique_lock lock(handOver->Mutex);
        handOver->Changed.wait(lock, [&] {
          return handOver->State == TCapiHandOver::Done || handOver->State == TCapiHandOver::Cancelled;
        });
      }
      bool stopped;
      {
        std::lock_guard lock(FMutex);
        FPending.reset();
        FInDispatch = false;
        stopped = FStopped;
      }
      if (handOver->Failed || stopped) break;
      // The idle call is posted only after the dispatch is over and FInDispatch is cleared, so
      // that a handler calling Reset is not refused because of that dispatch. The exchange makes
      // one request give one call.
      if (FPostIdle.exchange(false))
        QMetaObject::invokeMethod(owner, [owner] { owner->RaiseIdle(); }, Qt::QueuedConnection);
    }
  } catch (const std::exception&) {
    // The thread ends; the application stays registered until it is released.
  }
}

// ---- Application -------------------------------------------------------------------------

TCapi::TCapi(uint32_t maxLogicalConnections, uint32_t maxB3Blocks, uint32_t maxB3BlockSize, QObject* parent)
    : QObject(parent),
      FMaxLogicalConnections(maxLogicalConnections),
      FMaxB3Blocks(maxB3Blocks),
      FMaxB3BlockSize(maxB3BlockSize) {
  // A failed registration does not throw: the object exists with FError set and without a wait
  // thread.
  Register();
}

TCapi::~TCapi() {
  Release();
  FConnections.Clear();
}

void TCapi::Register() {
  if (FRegistered) return;
  if (GetCapiDllState() == CapiDllNotLoaded) LoadCapiDll();
  const int state = GetCapiDllState();
  if (state != CapiDllInstalled) {
    // The state is stored as an offset, so state 2 becomes CapiDllErrorBase + 2, and
    // GetErrorString can tell it from a CAPI info value and subtract the base again.
    FError = CapiDllErrorBase + uint32_t(state);
    return;
  }
  uint32_t applId = 0;
  const uint32_t result =
      CAPI_REGISTER(CapiMessageBufferSize(), FMaxLogicalConnections, FMaxB3Blocks, FMaxB3BlockSize, &applId);
  if (result != 0) {
    FError = result;
    return;
  }
  FApplId = applId;
  FRegistered = true;
  // The thread gets its own copy of the application number, which has to be known before it
  // starts.
  FCallBack = new TCapiCallBack(this, FApplId);
  FCallBack->start();
}

void TCapi::Release() {
  if (!FRegistered) return;
  TCapiCallBack* callBack = FCallBack;
  callBack->Stop();
  // Its confirmation would end a wait that has no time-out of its own.
  PutMessage(std::make_unique<TListenReq>(1, 0x0000007F, 0x00000002, 0));
  // Inside a dispatch the thread waits for this very call to return: it ends right after.
  const bool ended = !FDispatching && callBack->wait(CapiReleaseWaitMs);
  if (ended) {
    delete callBack;
  } else {
    // The thread could not be waited for, so it deletes itself when it finishes. The extra test
    // covers a thread that finished before the signal was connected and whose signal is therefore
    // missed.
    callBack->setParent(nullptr);
    connect(callBack, &QThread::finished, callBack, &QObject::deleteLater);
    if (callBack->isFinished()) callBack->deleteLater();
  }
  FCallBack = nullptr;
  const uint32_t result = CAPI_RELEASE(FApplId);
  if (result != 0) FError = result;
  FRegistered = false;
  // Remembered message numbers belong to the ended registration and must not reach answers of the
  // next one.
  FAnswerNumbers.clear();
}

bool TCapi::Reset(bool reloadLibrary) {
  // During a dispatch the wait thread cannot end, so the library could not be unbound, and open
  // connections would lose their application number.
  if ((FCallBack && FCallBack->InDispatch()) || FDispatching || FConnections.Count() > 0) return false;
  try {
    Release();
    if (reloadLibrary) UnloadCapiDll();
    Register();
    return FError == 0;
  } catch (const std::exception&) {
    return false;
  }
}

// Takes ownership of the message and sends it under this application's number. FError is cleared
// first, so it afterwards tells about this message alone; a null message returns false with FError
// at 0.
bool TCapi::PutMessage(std::unique_ptr<TCapiMessage> message) {
  FError = 0;
  if (!message) return false;
  message->Header.ApplId = uint16_t(FApplId);
  if (message->Header.SubCommand == CAPI_RESP) {
    // An answer must carry the number of its indication. The key is found by swapping the
    // sub-command: CONNECT_RESP 0x0283 looks for CONNECT_IND 0x0282 with the same first number. An
    // entry serves one answer; without one the message keeps its own number.
    const auto key = std::make_pair(uint16_t((message->GetCommand() & 0xFF00) | CAPI_IND), FirstDword(*message));
    auto found = FAnswerNumbers.find(key);
    if (found != FAnswerNumbers.end()) {
      message->Header.MessageNumber = found->second;
      FAnswerNumbers.erase(found);
    }
  }
  // Built after the header is filled in, so that the bytes sent carry the application and message
  // number.
  message->BuildBuffer();
  const uint32_t result = CAPI_PUT_MESSAGE(FApplId, message->Data());
  if (result != 0) FError = result;
  return result == 0;
}

// An active B3 connection is cleared first, and the call itself follows when DISCONNECT_B3_IND
// arrives, because the initiator is marked as local here. In the other listed states the call is
// cleared directly. In any remaining state nothing is sent and the result is true.
bool TCapi::Disconnect(TConnection*& connection) {
  FError = 0;
  if (!FConnections.IsValid(connection)) return false;
  switch (connection->State) {
    case CapiStateB3Active:
      connection->DisconnectInitiator = CapiInitiatorLocal;
      PutMessage(std::make_unique<TDisconnectB3Req>(connection->NCCI));
      break;
    case CapiStateSetUp:
    case CapiStateActive:
    case CapiStateB3SetUp:
    case CapiStateB3DisconnectConfirmed:
    case CapiStateB3Cleared:
      connection->DisconnectInitiator = CapiInitiatorLocal;
      PutMessage(std::make_unique<TDisconnectReq>(connection->PLCI()));
      break;
    default:
      break;
  }
  return FError == 0;
}

QString TCapi::GetErrorString() const {
  if (FError == 0) return {};
  if (FError >= CapiDllErrorBase) return CapiDllStateText(int(FError - CapiDllErrorBase));
  return CapiInfoText(uint16_t(FError));
}

void TCapi::RunHandOver(const std::shared_ptr<TCapiHandOver>& handOver) {
  {
    // The step from Waiting to Running is taken under the lock, so that it and the cancelling in
    // Stop() exclude each other; a cancelled message is dropped.
    std::lock_guard lock(handOver->Mutex);
    if (handOver->State != TCapiHandOver::Waiting) return;
    handOver->State = TCapiHandOver::Running;
  }
  bool failed = false;
  // Tells Release, when a handler calls it, not to wait for the thread. The member is written
  // again after the dispatch, so a handler must not delete this object.
  FDispatching = true;
  try {
    DispatchMessage(handOver->Bytes.data(), handOver->Bytes.size());
  } catch (const std::exception&) {
    failed = true;
  }
  FDispatching = false;
  std::lock_guard lock(handOver->Mutex);
  // Failed is set before Done is announced, since the wait thread reads it as soon as it wakes and
  // ends if it is true.
  handOver->Failed = failed;
  handOver->State = TCapiHandOver::Done;
  handOver->Changed.notify_all();
}

void TCapi::RaiseIdle() {
  if (OnIdle) OnIdle(this);
}

void TCapi::DispatchMessage(const uint8_t* data, size_t size) {
  std::unique_ptr<TCapiMessage> message = CreateCapiMessage(data, size);
  // A message that cannot be built is dropped. Any other lives until its dispatch function
  // returns, so handlers must not keep the pointer.
  if (!message) return;
  if (message->Header.SubCommand == CAPI_CONF)
    DispatchConfirmation(std::move(message));
  else if (message->Header.SubCommand == CAPI_IND)
    DispatchIndication(std::move(message));
}

// The handler may set respond to false to keep the automatic step from being taken, where the case
// tests it. The connection is null when the message belongs to no known call.
void TCapi::Raise(TConnection* connection, TCapiMessage* message, bool& respond) {
  if (OnMessage) OnMessage(connection, message, respond);
}

void TCapi::ForgetAnswers(uint32_t plci) {
  // The low word of an NCCI is its PLCI, so both kinds of key are caught: for PLCI 0x0201, entries
  // under 0x00000201 and 0x00010201 go.
  for (auto it = FAnswerNumbers.begin(); it != FAnswerNumbers.end();)
    it = (it->first.second & 0xFFFF) == (plci & 0xFFFF) ? FAnswerNumbers.erase(it) : std::next(it);
}

void TCapi::DispatchIndication(std::unique_ptr<TCapiMessage> message) {
  FError = 0;
  bool respond = true;
  TCapiMessage* m = message.get();
  // Kept until the answer is sent, which for CONNECT_IND may be long after this function has
  // returned.
  FAnswerNumbers[{m->GetCommand(), FirstDword(*m)}] = m->Header.MessageNumber;
  try {
    switch (m->GetCommand()) {
      case CAPI_CONNECT_IND: {
        auto* ind = static_cast<TConnectInd*>(m);
        TConnection* c = FConnections.Add();
        c->Direction = CapiDirectionIncoming;
        c->DisconnectInitiator = CapiInitiatorNone;
        c->State = CapiStateSetUp;
        c->SetPLCI(ind->PLCI);
        // No automatic answer: the owner answers with CONNECT_RESP.
        Raise(c, m, respond);
        break;
      }
      case CAPI_CONNECT_ACTIVE_IND: {
        auto* ind = static_cast<TConnectActiveInd*>(m);
        TConnection* c = FConnections.FindByPLCI(ind->PLCI);
        // Answered even when the call is unknown, since the driver expects a response to its
        // indication.
        PutMessage(std::make_unique<TConnectActiveResp>(ind->PLCI));
        if (!c) break;
        c->State = CapiStateActive;
        Raise(c, m, respond);
        // Only the calling side opens the B3 connection; an incoming call waits for
        // CONNECT_B3_IND. The handler may have removed the connection, hence the check before it
        // is used again.
        if (respond && FConnections.IsValid(c) && c->Direction == CapiDirectionOutgoing)
          PutMessage(std::make_unique<TConnectB3Req>(c->PLCI()));
        break;
      }
      case CAPI_DISCONNECT_IND: {
        auto* ind = static_cast<TDisconnectInd*>(m);
        TConnection* c = FConnections.FindByPLCI(ind->PLCI);
        if (c) c->State = CapiStateNoCall;
        PutMessage(std::make_unique<TDisconnectResp>(ind->PLCI));
        // Must follow the response, which itself needs the remembered number. What is left for
        // this call can no longer be answered.
        ForgetAnswers(ind->PLCI);
        if (!c) break;
        Raise(c, m, respond);
        FConnections.Remove(c);
        // The handler may have released the application, in which case there is no thread left to
        // post the idle call.
        if (OnIdle && FConnections.Count() == 0 && FCallBack) FCallBack->SetPostIdle();
        break;
      }
      case CAPI_INFO_IND: {
        auto* ind = static_cast<TInfoInd*>(m);
        TConnection* c = FConnections.FindByPLCI(ind->PLCI);
        PutMessage(std::make_unique<TInfoResp>(ind->PLCI));
        // Raised without a known call too, so handlers must expect a null connection.
        Raise(c, m, respond);
        break;
      }
      case CAPI_FACILITY_IND: {
        auto* ind = static_cast<TFacilityInd*>(m);
        PutMessage(std::make_unique<TFacilityResp>(ind->Ident, ind->FacilitySelector));
        Raise(nullptr, m, respond);
        break;
      }
      case CAPI_CONNECT_B3_IND: {
        auto* ind = static_cast<TConnectB3Ind*>(m);
        // The call is looked up by the low word, as its NCCI is not stored yet: 0x00010201 belongs
        // to PLCI 0x0201.
        TConnection* c = FConnections.FindByPLCI(ind->NCCI & 0xFFFF);
        if (!c) {
          // A B3 connection for no call of ours is refused.
          PutMessage(std::make_unique<TConnectB3Resp>(ind->NCCI, 2));
          break;
        }
        c->State = CapiStateB3SetUp;
        c->NCCI = ind->NCCI;
        Raise(c, m, respond);
        if (respond) PutMessage(std::make_unique<TConnectB3Resp>(ind->NCCI, 0));
        break;
      }
      case CAPI_CONNECT_B3_ACTIVE_IND: {
        auto* ind = static_cast<TConnectB3ActiveInd*>(m);
        TConnection* c = FConnections.FindByNCCI(ind->NCCI);
        if (c) c->State = CapiStateB3Active;
        PutMessage(std::make_unique<TConnectB3ActiveResp>(ind->NCCI));
        if (c) Raise(c, m, respond);
        break;
      }
      case CAPI_DISCONNECT_B3_IND: {
        auto* ind = static_cast<TDisconnectB3Ind*>(m);
        TConnection* c = FConnections.FindByNCCI(ind->NCCI);
        if (c) {
          c->State = CapiStateB3Cleared;
          // A local initiator set by Disconnect is kept; only an unmarked one means that the other
          // side cleared the connection.
          if (c->DisconnectInitiator == CapiInitiatorNone) c->DisconnectInitiator = CapiInitiatorRemote;
        }
        PutMessage(std::make_unique<TDisconnectB3Resp>(ind->NCCI));
        if (!c) break;
        Raise(c, m, respond);
        // Second half of a local disconnect: with B3 gone, the call itself is cleared. After a
        // remote clearing nothing is sent here, and Disconnect can still end the call from this
        // state.
        if (respond && FConnections.IsValid(c) && c->DisconnectInitiator == CapiInitiatorLocal)
          PutMessage(std::make_unique<TDisconnectReq>(c->PLCI()));
        break;
      }
      case CAPI_DATA_B3_IND: {
        auto* ind = static_cast<TDataB3Ind*>(m);
        TConnection* c = FConnections.FindByNCCI(ind->NCCI);
        if (c) Raise(c, m, respond);
        // Answered after the handler, because the response gives the data block back to the
        // driver. Blocks of unknown connections are answered too, or they would use up the
        // driver's window.
        if (respond) PutMessage(std::make_unique<TDataB3Resp>(ind->NCCI, ind->DataHandle));
        break;
      }
      case CAPI_RESET_B3_IND: {
        auto* ind = static_cast<TResetB3Ind*>(m);
        TConnection* c = FConnections.FindByNCCI(ind->NCCI);
        PutMessage(std::make_unique<TResetB3Resp>(ind->NCCI));
        if (c) Raise(c, m, respond);
        break;
      }
      case CAPI_CONNECT_B3_T90_ACTIVE_IND: {
        auto* ind = static_cast<TConnectB3T90ActiveInd*>(m);
        TConnection* c = FConnections.FindByNCCI(ind->NCCI);
        PutMessage(std::make_unique<TConnectB3T90ActiveResp>(ind->NCCI));
        if (c) Raise(c, m, respond);
        break;
      }
      default:
        break;
    }
  } catch (const std::exception&) {
    // The wait thread goes on with the next message.
  }
}

// An exception from a handler is not caught here as it is for indications: RunHandOver marks the
// hand-over as failed and the wait thread ends.
void TCapi::DispatchConfirmation(std::unique_ptr<TCapiMessage> message) {
  FError = 0;
  bool respond = true;
  TCapiMessage* m = message.get();
  const uint16_t info = CapiConfirmationInfo(*m);
  // 0x0001 to 0x00FF are informative and count as success.
  const bool failed = info > 0x00FF;
  if (failed) FError = info;
  const uint32_t ident = FirstDword(*m);
  switch (m->GetCommand()) {
    case CAPI_ALERT_CONF:
    case CAPI_DISCONNECT_CONF:
    case CAPI_INFO_CONF:
    case CAPI_SELECT_B_PROTOCOL_CONF:
      Raise(FConnections.FindByPLCI(ident), m, respond);
      break;
    case CAPI_CONNECT_CONF: {
      // The call has no PLCI yet, so it is found by the message number, which matches the
      // connection's id. On success the confirmation supplies the PLCI for all later lookups; on
      // failure the handler sees the connection once more before it is removed.
      TConnection* c = FConnections.FindById(m->Header.MessageNumber);
      if (c && failed) {
        c->State = CapiStateNoCall;
        Raise(c, m, respond);
        FConnections.Remove(c);
      } else {
        if (c) {
          c->State = CapiStateSetUp;
          c->SetPLCI(ident);
        }
        Raise(c, m, respond);
      }
      break;
    }
    case CAPI_LISTEN_CONF:
    case CAPI_FACILITY_CONF:
      Raise(nullptr, m, respond);
      break;
    case CAPI_CONNECT_B3_CONF: {
      TConnection* c = FConnections.FindByPLCI(ident & 0xFFFF);
      if (failed) {
        // Without a B3 connection the call is of no use and is cleared; for an unknown call the
        // PLCI comes from the confirmation.
        PutMessage(std::make_unique<TDisconnectReq>(c ? c->PLCI() : ident & 0xFFFF));
      } else if (c) {
        c->State = CapiStateB3SetUp;
        c->NCCI = ident;
      }
      Raise(c, m, respond);
      break;
    }
    case CAPI_DISCONNECT_B3_CONF: {
      TConnection* c = FConnections.FindByNCCI(ident);
      if (c) c->State = CapiStateB3DisconnectConfirmed;
      Raise(c, m, respond);
      break;
    }
    case CAPI_DATA_B3_CONF: {
      auto* conf = static_cast<TDataB3Conf*>(m);
      TConnection* c = FConnections.FindByNCCI(conf->NCCI);
      Raise(c, m, respond);
      // The sent block leaves the queue after the handler has seen it. With respond set to false
      // the entry stays, and removing it is up to the handler.
      if (respond && FConnections.IsValid(c)) {
        auto& queue = c->DataQueue;
        for (auto it = queue.begin(); it != queue.end(); ++it) {
          if (it->Handle == conf->DataHandle) {
            queue.erase(it);
            // The erased iterator must not be advanced, so the loop ends at the first match.
            break;
          }
        }
      }
      break;
    }
    case CAPI_RESET_B3_CONF:
      Raise(FConnections.FindByNCCI(ident), m, respond);
      break;
    default:
      break;
  }
}
