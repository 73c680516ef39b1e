#pragma once
// A worker thread as a component: the window assigns OnExecute, which does the work on the
// worker thread, and drives the thread through SetThreadState. OnTerminating runs on the
// component's (GUI) thread once per run, when the run ends or is stopped. Results reach the
// GUI thread by queued signals of the owning module, or through Synchronize / Queue.
//
// Suspending is cooperative: a suspended worker waits in its next GetTerminated call (the
// point where OnExecute handlers look whether to stop) until it is resumed or stopped.

#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

enum TThreadState { tsStop, tsSuspend, tsRun, tsTerminate, tsWait };
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThreadComp;

// The thread itself: it only runs the component's OnExecute.
class TThreadEx : public QThread {
  Q_OBJECT

 public:
  TThreadEx(TThreadComp* owner, quint64 run);
  ~TThreadEx() override;

  int ReturnValue = 0;
  bool FreeOnTerminate = true;

  void Terminate();
  bool Terminated() const { return FTerminated; }
  void Suspend();
  void Resume();
  // Waits while suspended; true when termination was asked for.
  bool CheckPoint();
  bool Started() const { return FStarted; }
  void StartOnce();

 protected:
  void run() override;

 private:
  TThreadComp* FOwner;
  quint64 FRun;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FStarted{false};
  std::mutex FMutex;
  std::condition_variable FWake;
  int FSuspendCount = 0;
};

class TThreadComp : public QObject {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TThreadComp* sender)>;

  explicit TThreadComp(QObject* owner = nullptr, TNotifyEvent onCreate = {});
  ~TThreadComp() override;

  bool StartSuspended = false;
  bool FreeOnTerminate = true;
  int ReturnValue = 0;
  TNotifyEvent OnCreate;
  TNotifyEvent OnExecute;
  TNotifyEvent OnTerminating;
  TNotifyEvent OnDestroy;

  TThreadPriority ThreadPriority() const { return FPriority; }
  void SetThreadPriority(TThreadPriority priority);

  TThreadState ThreadState() const { return FState; }
  void SetThreadState(TThreadState state);

  // Whether the current thread was asked to terminate; a suspended worker waits here.
  bool GetTerminated();

  // The current thread object (none while stopped).
  TThreadEx* Thread() const { return FThread; }

  // Runs Work on the component's thread: Synchronize waits for it, Queue does not. Called
  // from the worker; while the component waits for the worker's end it keeps running them.
  void Synchronize(const std::function<void()>& work);
  void Queue(const std::function<void()>& work);

 private:
  friend class TThreadEx;
  void CreateThread();
  void ThreadFinished(quint64 run);  // on the component's thread
  void FireTerminating();
  void WaitAndRelease();
  void ReleaseThread();
  static QThread::Priority QtPriority(TThreadPriority priority);

  TThreadState FState = tsStop;
  TThreadPriority FPriority = tpNormal;
  TThreadEx* FThread = nullptr;
  quint64 FRun = 0;
  bool FTerminatingDue = false;
  bool FStopping = false;
};
