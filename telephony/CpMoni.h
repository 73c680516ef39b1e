#pragma once
// The incoming-call monitor: one registered CAPI application listening on one controller. Each
// call is reported with its numbers and service, alerts for RejectTimeOut seconds while the
// user may answer it (ignore, reject, take), and is ignored after that (reject value 1, which
// leaves the call to the other terminals). In do-not-disturb mode every call is taken and
// cleared at once. No voice or data is exchanged.
//
// Everything runs on the GUI thread: the application hands its messages over to it and the
// countdown is a GUI timer. The reset after a call is asked for through the application's idle
// event, never inside the dispatch of a message.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;
class TCapi;
class TCapiMessage;
class TConnection;

// The standard's CONNECT_RESP reject values as the system uses them.
enum : uint16_t {
  CapiRejectTake = 0,
  CapiRejectIgnore = 1,
  CapiRejectNormalClearing = 2,
  CapiRejectUserBusy = 3,
  CapiRejectIncompatible = 7,
  CapiRejectNone = 0xFFFF,  // no answer given yet for this call
};

class TCapiMonitor : public QObject {
  Q_OBJECT

 public:
  using TRejectCallQuestion = std::function<void(const QString& callingPartyNumber, const QString& calledPartyNumber,
                                                 uint16_t cipValue, uint16_t& rejectCause)>;
  using TCapiCallNotification = std::function<void(const QString& callingPartyNumber,
                                                   const QString& calledPartyNumber, uint16_t cipValue,
                                                   const QString& cipValueString)>;
  using TStateChange = std::function<void(bool bUserCanReject, bool bUserCanCangeNoDisturbMode)>;
  using TDisconnectInfo = std::function<void(uint16_t rejectCause, uint16_t disconnectReason)>;
  using TNotifyEvent = std::function<void(QObject* sender)>;

  explicit TCapiMonitor(QObject* owner = nullptr);
  ~TCapiMonitor() override;

  int RejectTimeOut() const { return FRejectTimeOut; }
  int Controller() const { return FController; }
  uint32_t Error() const { return FError; }
  QString ErrorString() const { return FErrorString; }
  bool NoDisturbMode = false;
  uint16_t LastRejectCause() const { return FLastRejectCause; }

  TRejectCallQuestion OnRejectCallQuestion;
  TCapiCallNotification OnIncomingCall;
  TStateChange OnStateChange;
  TDisconnectInfo OnDisconnectInfo;
  TNotifyEvent OnDoResetCapi;

  // (Re)creates the application for one connection and listens on the controller; true when
  // Error is 0 afterwards.
  bool StartMonitor(int controller, int rejectTimeOut);
  // Answers the call still waiting for an answer with the reject value (0 takes it).
  void RejectCall(uint16_t cause);
  void AcceptCall() { RejectCall(CapiRejectTake); }
  // Releases, reloads the library and registers again; false without an application or when
  // the application refuses (a connection exists).
  bool ResetCapi();

  // The calling number as the monitor reports it: a "0" in front of a national number (type
  // bit 0x10) not already starting with "0", and of an international one (bit 0x20).
  static QString CallingNumberOf(const QString& digits, uint8_t typeOfNumber);

  // The countdown: seconds left, its timer (none while no call counts down) and one tick of
  // it (the timer's handler; tests tick it themselves).
  int Countdown() const { return FCountdown; }
  QTimer* CountdownTimer() const { return FTimer; }
  void CountdownTick();
  // The application (none while stopped).
  TCapi* Capi() const { return FCapi.get(); }

 private:
  void HandleCapiMessage(TConnection* connection, TCapiMessage* message, bool& respond);
  void HandleCapiIdle();
  void UpdateError();
  void FreeApplication();
  void FreeTimer();
  void StateChange(bool canReject, bool canChangeNoDisturb);

  std::unique_ptr<TCapi> FCapi;
  QTimer* FTimer = nullptr;
  int FCountdown = 0;
  int FRejectTimeOut = 0;
  int FController = 1;
  uint32_t FError = 0;
  QString FErrorString;
  uint16_t FLastRejectCause = CapiRejectNone;
};
