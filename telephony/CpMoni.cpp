/*
 * Takes a call from its CONNECT_IND to its DISCONNECT_IND. StartMonitor creates the application,
 * hooks up its two callbacks and sends the listen request; from then on messages, timer ticks and
 * calls by the owner drive the object. HandleCapiMessage decides what happens to a new call, and
 * an answer by the user, the countdown or do-not-disturb mode goes through RejectCall. FCapi is
 * null while the monitor is stopped, which RejectCall and ResetCapi take as nothing to do.
 */
#include "CpMoni.h"

#include "CpConst.h"
#include "CpHand.h"

#include <QTimer>

TCapiMonitor::TCapiMonitor(QObject* owner) : QObject(owner) {}

TCapiMonitor::~TCapiMonitor() {
  FreeTimer();
  FreeApplication();
}

// Type 0x21 turns "4989123" into "04989123"; type 0x10 leaves "089123" as it is. The international
// bit adds its "0" whatever the first digit is, and with both bits set still only one is added.
QString TCapiMonitor::CallingNumberOf(const QString& digits, uint8_t typeOfNumber) {
  if (digits.isEmpty()) return digits;
  const bool national = (typeOfNumber & 0x10) && !digits.startsWith(QLatin1Char('0'));
  const bool international = typeOfNumber & 0x20;
  return national || international ? QStringLiteral("0") + digits : digits;
}

// Without an application the last values stay, so an error remains readable after FreeApplication.
// StartMonitor therefore clears FError itself.
void TCapiMonitor::UpdateError() {
  if (!FCapi) return;
  FError = FCapi->Error();
  FErrorString = FCapi->GetErrorString();
  if (FErrorString.isEmpty()) FErrorString = QStringLiteral("OK");
}

void TCapiMonitor::FreeApplication() {
  if (!FCapi) return;
  // The application may still hand over a message that was under way: it must not reach us.
  FCapi->OnMessage = nullptr;
  FCapi->OnIdle = nullptr;
  FCapi.reset();
}

void TCapiMonitor::FreeTimer() {
  FCountdown = 0;
  if (!FTimer) return;
  FTimer->stop();
  // The tick that answers the call runs inside the timer's own signal.
  FTimer->deleteLater();
  FTimer = nullptr;
}

void TCapiMonitor::StateChange(bool canReject, bool canChangeNoDisturb) {
  if (OnStateChange) OnStateChange(canReject, canChangeNoDisturb);
}

bool TCapiMonitor::StartMonitor(int controller, int rejectTimeOut) {
  FError = 0;
  // The old application is released before a new one registers.
  FreeApplication();
  FController = controller;
  FRejectTimeOut = rejectTimeOut;
  FCapi = std::make_unique<TCapi>(1, 2, 128);
  UpdateError();
  if (FError != 0) {
    FreeApplication();
    return false;
  }
  FCapi->OnMessage = [this](TConnection* c, TCapiMessage* m, bool& respond) { HandleCapiMessage(c, m, respond); };
  FCapi->OnIdle = [this](TCapi*) { HandleCapiIdle(); };
  // Every service of the CIP table but 0; the calling number struct asks for no presentation.
  auto listen = std::make_unique<TListenReq>(uint32_t(FController), 0x0000007Fu, 0x1FFF03FEu, 0u,
                                             std::make_unique<TCallingPartyNumber>(0x00, 0x80, QByteArray()),
                                             std::make_unique<TCallingPartySubAddress>(0x80, QByteArray()));
  if (!FCapi->PutMessage(std::move(listen))) {
    // The error has to be fetched before FreeApplication, because it is read from the application.
    UpdateError();
    FreeApplication();
    StateChange(false, false);
  } else {
    StateChange(false, true);
  }
  return FError == 0;
}

// Finds the call through its Owner, which CONNECT_IND sets beforehand. With no such call, or one
// no longer in CapiStateSetUp, nothing is sent and no state is reported, so a late click or tick
// has no effect.
void TCapiMonitor::RejectCall(uint16_t cause) {
  if (!FCapi) return;
  TConnection* call = FCapi->Connections().FindByOwner(this);
  if (!call || call->State != CapiStateSetUp) return;
  StateChange(false, false);
  FreeTimer();
  // Kept until DISCONNECT_IND, where it is handed to OnDisconnectInfo.
  FLastRejectCause = cause;
  // Taking the call needs the transparent 64 kbit/s protocols; any refusal carries none.
  std::unique_ptr<TStruct> bProtocol =
      cause == CapiRejectTake ? std::unique_ptr<TStruct>(std::make_unique<TBProtocol>(1, 1, 0)) : TStruct::CreateEmpty();
  FCapi->PutMessage(std::make_unique<TConnectResp>(call->PLCI(), cause, std::move(bProtocol)));
}

bool TCapiMonitor::ResetCapi() { return FCapi && FCapi->Reset(true); }

// With a timeout of 10 the tenth tick reaches 0 and ignores the call; RejectCall then removes the
// timer.
void TCapiMonitor::CountdownTick() {
  --FCountdown;
  if (FCountdown <= 0) RejectCall(CapiRejectIgnore);
}

void TCapiMonitor::HandleCapiMessage(TConnection* connection, TCapiMessage* message, bool& respond) {
  UpdateError();
  switch (message->GetCommand()) {
    case CAPI_CONNECT_IND: {
      if (!connection) return;
      auto* ind = static_cast<TConnectInd*>(message);
      connection->Owner = this;
      const QString calling =
          CallingNumberOf(QString::fromLatin1(ind->CallingPartyNumber->Digits), ind->CallingPartyNumber->TypeOfNumber);
      const QString called = QString::fromLatin1(ind->CalledPartyNumber->Text);
      const uint16_t cip = ind->CIPValue;
      uint16_t reject = CapiRejectNone;
      FLastRejectCause = CapiRejectNone;
      // The handler's answer comes first, then do-not-disturb mode, then a timeout of 0 or less;
      // only a call that passes all three alerts and counts down.
      if (OnRejectCallQuestion) OnRejectCallQuestion(calling, called, cip, reject);
      if (reject != CapiRejectNone) {
        RejectCall(reject);
      } else if (NoDisturbMode) {
        RejectCall(CapiRejectTake);  // cleared again at its CONNECT_B3_IND
      } else if (FRejectTimeOut <= 0) {
        RejectCall(CapiRejectIgnore);
      } else {
        FCountdown = FRejectTimeOut;
        if (!FTimer) {
          FTimer = new QTimer(this);
          FTimer->setInterval(1000);
          connect(FTimer, &QTimer::timeout, this, &TCapiMonitor::CountdownTick);
        }
        FTimer->start();
        FCapi->PutMessage(std::make_unique<TAlertReq>(ind->PLCI));
      }
      // True only for the branch that started the countdown. It comes after RejectCall, which has
      // already reported false for both.
      StateChange(reject == CapiRejectNone && FRejectTimeOut > 0 && !NoDisturbMode, false);
      if (OnIncomingCall) OnIncomingCall(calling, called, cip, CipValueText(cip));
      break;
    }
    case CAPI_DISCONNECT_IND: {
      // The caller may hang up during the countdown, and its ticks must not go on into the next
      // call.
      FreeTimer();
      const uint16_t reason = static_cast<TDisconnectInd*>(message)->Reason;
      if (OnDisconnectInfo) OnDisconnectInfo(FLastRejectCause, reason);
      StateChange(false, true);
      break;
    }
    case CAPI_LISTEN_CONF:
      StateChange(false, true);
      break;
    case CAPI_CONNECT_B3_IND: {
      if (!connection) return;
      // The response is sent here by hand, so respond is cleared.
      respond = false;
      FCapi->PutMessage(std::make_unique<TConnectB3Resp>(static_cast<TConnectB3Ind*>(message)->NCCI, 2));
      FCapi->Disconnect(connection);
      StateChange(false, false);
      break;
    }
    default:
      break;
  }
}

void TCapiMonitor::HandleCapiIdle() {
  if (OnDoResetCapi) OnDoResetCapi(this);
}
