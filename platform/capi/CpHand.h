#pragma once
// One registered CAPI 2.0 application (TCapi): it registers with the ISDN driver, keeps the
// logical connections of its calls, answers the indications that need the standard's answer,
// and reports every indication and confirmation to its owner through OnMessage. The call
// monitor is its only owner.
//
// Threads: a wait thread (TCapiCallBack) waits for the driver's messages with a time-out of
// 200 ms, so that a request to end is seen without the driver's help; it copies each message
// and hands it to the GUI thread by a blocking queued call, so that all bookkeeping, every
// message sent and every event run on the GUI thread. After a DISCONNECT_IND has removed the
// last connection, OnIdle follows by a second queued call once that dispatch has returned, so
// that an OnIdle handler may release and register the application again. (This takes the place
// of the hidden window "TCapiWindowClass" and its message 0x5220; the names are kept below.)
//
// Release asks the thread to end, cancels a hand-over the GUI thread has not started yet (its
// message is dropped: the application is going away), puts the wake-up LISTEN_REQ and waits at
// most 4000 ms. A thread still running then (a driver that does not return) is left to end on
// its own and freed when it has; it is never freed while it runs. Release from inside OnMessage
// does not wait, for the thread waits for that very dispatch; OnMessage must not free the
// application.
//
// Responses carry the message number of the indication they answer (the standard's drivers
// may drop an answer whose number is not the indication's); requests carry 0.

#include "CpConnec.h"
#include "CpMsg.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

inline constexpr const char* CapiWindowClassName = "TCapiWindowClass";
inline constexpr int WM_CAPI_IDLE = 0x5220;
inline constexpr int CapiReleaseWaitMs = 4000;
inline constexpr int CapiWaitTimeOutMs = 200;
// TCapi::Error for an unusable library: 0x9000 + the binding state (0x9002: file not found).
inline constexpr uint32_t CapiDllErrorBase = 0x9000;

class TCapi;

// A message on its way from the wait thread to the GUI thread.
struct TCapiHandOver {
  enum TState { Waiting, Running, Done, Cancelled };
  std::vector<uint8_t> Bytes;
  std::mutex Mutex;
  std::condition_variable Changed;
  TState State = Waiting;
  bool Failed = false;  // the dispatch raised: the thread ends
};

class TCapiCallBack : public QThread {
  Q_OBJECT

 public:
  TCapiCallBack(TCapi* owner, uint32_t applId);

  uint32_t ApplId() const { return FApplId; }
  bool InDispatch() const { return FInDispatch; }
  // Set by the dispatch of the DISCONNECT_IND that removed the last connection.
  void SetPostIdle() { FPostIdle = true; }
  // Asks the thread to end and cancels a hand-over not yet started.
  void Stop();

 protected:
  void run() override;

 private:
  TCapi* FOwner;
  uint32_t FApplId;
  std::atomic<bool> FInDispatch{false};
  std::atomic<bool> FPostIdle{false};
  std::mutex FMutex;
  bool FStopped = false;
  std::shared_ptr<TCapiHandOver> FPending;
};

class TCapi : public QObject {
  Q_OBJECT

 public:
  // Respond starts true; a handler sets it to false to suppress the automatic follow-ups.
  using TMessageEvent = std::function<void(TConnection* connection, TCapiMessage* message, bool& respond)>;
  using TIdleEvent = std::function<void(TCapi* sender)>;

  // Registers at once; the caller reads Error afterwards.
  TCapi(uint32_t maxLogicalConnections, uint32_t maxB3Blocks, uint32_t maxB3BlockSize, QObject* parent = nullptr);
  ~TCapi() override;

  void Register();
  void Release();
  // Release, unbind the library when asked, register again; true when Error is 0 then. False
  // at once while a connection exists or a message is being dispatched.
  bool Reset(bool reloadLibrary);
  // Fills the application id (and a response's number), puts the message and frees it.
  bool PutMessage(std::unique_ptr<TCapiMessage> message);
  // Clears the call: DISCONNECT_B3_REQ in state 8, DISCONNECT_REQ in states 1, 2, 4, 16, 32,
  // nothing in state 0. False for a connection not in the list.
  bool Disconnect(TConnection*& connection);
  QString GetErrorString() const;
  uint32_t Error() const { return FError; }

  uint32_t ApplId() const { return FApplId; }
  bool Registered() const { return FRegistered; }
  uint32_t CapiMessageBufferSize() const { return 1024 + 1024 * FMaxLogicalConnections; }
  TConnections& Connections() { return FConnections; }
  // The wait thread, while registered (for tests and diagnostics).
  TCapiCallBack* CallBack() const { return FCallBack; }

  TMessageEvent OnMessage;
  TIdleEvent OnIdle;

  // Reads one received message and dispatches it (GUI thread); the wait thread's hand-over
  // calls it.
  void DispatchMessage(const uint8_t* data, size_t size);

 private:
  friend class TCapiCallBack;
  void RunHandOver(const std::shared_ptr<TCapiHandOver>& handOver);
  void RaiseIdle();
  void DispatchIndication(std::unique_ptr<TCapiMessage> message);
  void DispatchConfirmation(std::unique_ptr<TCapiMessage> message);
  void Raise(TConnection* connection, TCapiMessage* message, bool& respond);
  void ForgetAnswers(uint32_t plci);

  uint32_t FMaxLogicalConnections, FMaxB3Blocks, FMaxB3BlockSize;
  uint32_t FApplId = 0;
  uint32_t FError = 0;
  bool FRegistered = false;
  bool FDispatching = false;
  TCapiCallBack* FCallBack = nullptr;
  TConnections FConnections;
  // The numbers of indications still to be answered, by (indication command, PLCI/NCCI).
  std::map<std::pair<uint16_t, uint32_t>, uint16_t> FAnswerNumbers;
};
