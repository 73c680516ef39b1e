/*
 * Runs OnExecute on a worker thread and reports its end on the component's own thread. TThreadComp
 * holds the current TThreadEx and drives it through SetThreadState. Stopping and suspending are
 * cooperative: the handler has to call GetTerminated, which is also where a suspended worker
 * sleeps. Runs are numbered in FRun, so a late end notice from an earlier run is ignored.
 */
#include "ThreadComp.h"

#include <QCoreApplication>

// ---- TThreadEx ----------------------------------------------------------------------------

TThreadEx::TThreadEx(TThreadComp* owner, quint64 run) : FOwner(owner), FRun(run) {
  ReturnValue = owner->ReturnValue;
  FreeOnTerminate = owner->FreeOnTerminate;
}

// A QThread must not be destroyed while running, so the worker is told to end and then waited for.
TThreadEx::~TThreadEx() {
  Terminate();
  wait();
}

void TThreadEx::Terminate() {
  // The flag is set before the lock is taken, so a worker that has just seen it false is already
  // waiting when notify_all comes and cannot miss it.
  FTerminated = true;
  std::lock_guard<std::mutex> lock(FMutex);
  FWake.notify_all();
}

void TThreadEx::Suspend() {
  std::lock_guard<std::mutex> lock(FMutex);
  ++FSuspendCount;
}

void TThreadEx::Resume() {
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // Suspensions are counted: two calls of Suspend need two of Resume. The first Resume that
    // reaches zero also starts a thread not yet started.
    if (FSuspendCount > 0) --FSuspendCount;
    start = FSuspendCount == 0 && !FStarted;
    FWake.notify_all();
  }
  if (start) StartOnce();
}

void TThreadEx::StartOnce() {
  if (FStarted.exchange(true)) return;
  start();
}

bool TThreadEx::CheckPoint() {
  std::unique_lock<std::mutex> lock(FMutex);
  // Termination ends the wait even while the count is above zero.
  FWake.wait(lock, [this] { return FSuspendCount == 0 || FTerminated; });
  return FTerminated;
}

void TThreadEx::run() {
  // A thread terminated before its start skips the handler but still posts its end notice.
  if (!FTerminated && FOwner->OnExecute) FOwner->OnExecute(FOwner);
  // The end of the run is told to the component on its own thread.
  TThreadComp* owner = FOwner;
  // Copied because the queued call may run after this thread object has been deleted.
  const quint64 run = FRun;
  QMetaObject::invokeMethod(owner, [owner, run] { owner->ThreadFinished(run); }, Qt::QueuedConnection);
}

// ---- TThreadComp --------------------------------------------------------------------------

TThreadComp::TThreadComp(QObject* owner, TNotifyEvent onCreate) : QObject(owner), OnCreate(std::move(onCreate)) {
  if (OnCreate) OnCreate(this);
}

TThreadComp::~TThreadComp() {
  if (FThread) SetThreadState(tsStop);
  if (FThread) ReleaseThread();
  if (OnDestroy) OnDestroy(this);
}

QThread::Priority TThreadComp::QtPriority(TThreadPriority priority) {
  switch (priority) {
    case tpIdle: return QThread::IdlePriority;
    case tpLowest: return QThread::LowestPriority;
    case tpLower: return QThread::LowPriority;
    case tpNormal: return QThread::NormalPriority;
    case tpHigher: return QThread::HighPriority;
    case tpHighest: return QThread::HighestPriority;
    case tpTimeCritical: return QThread::TimeCriticalPriority;
  }
  return QThread::NormalPriority;
}

void TThreadComp::SetThreadPriority(TThreadPriority priority) {
  FPriority = priority;
  if (FThread && FThread->isRunning()) FThread->setPriority(QtPriority(priority));
}

bool TThreadComp::GetTerminated() {
  TThreadEx* thread = FThread;
  if (!thread) return true;
  // On the worker this call blocks while suspended; other threads only read the flag.
  if (QThread::currentThread() == thread) return thread->CheckPoint();
  return thread->Terminated();
}

void TThreadComp::CreateThread() {
  FThread = new TThreadEx(this, ++FRun);
  FTerminatingDue = true;
  FState = tsRun;
  if (StartSuspended) {
    FThread->Suspend();  // stays unstarted until resumed
    return;
  }
  FThread->StartOnce();
  FThread->setPriority(QtPriority(FPriority));
}

void TThreadComp::FireTerminating() {
  if (!FTerminatingDue) return;
  // Cleared before the handler runs, so a stop made from inside it does not fire the event twice.
  FTerminatingDue = false;
  if (OnTerminating) OnTerminating(this);
}

void TThreadComp::ReleaseThread() {
  TThreadEx* thread = FThread;
  FThread = nullptr;
  if (thread) {
    thread->Terminate();
    if (thread->Started()) thread->wait();
    delete thread;
  }
  FState = tsStop;
}

void TThreadComp::WaitAndRelease() {
  // The events run while waiting may stop this component again (a window closed twice, a
  // handler that stops it): that inner stop waits and releases the thread itself, and this
  // outer one must then neither touch the released thread nor release a newer run.
  TThreadEx* const thread = FThread;
  const quint64 run = FRun;
  const bool outermost = !FStopping;
  FStopping = true;
  const auto ours = [&] { return FThread == thread && FRun == run; };
  if (thread && thread->Started()) {
    // The worker may be waiting for the GUI thread in Synchronize: keep running its work.
    while (ours() && !thread->wait(5)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  if (ours()) {
    // The end-of-run notice may still be queued; it is given here, and the run it names is gone.
    FireTerminating();
    ReleaseThread();
  }
  if (outermost) FStopping = false;
}

void TThreadComp::ThreadFinished(quint64 run) {
  // Drops a notice whose thread was already released or replaced by a newer run.
  if (!FThread || run != FRun) return;
  FireTerminating();
  if (FStopping) return;  // the stopper releases it
  // Tested again because OnTerminating may itself have stopped or restarted the component.
  if (FThread && run == FRun && FThread->FreeOnTerminate) {
    // The notice is posted from inside run(), so the thread may still be finishing.
    FThread->wait();
    ReleaseThread();
  }
}

void TThreadComp::SetThreadState(TThreadState state) {
  switch (FState) {
    case tsStop:
      if (state == tsRun) CreateThread();
      break;
    case tsRun:
      if (state == tsSuspend && FThread) {
        FThread->Suspend();
        FState = tsSuspend;
      } else if (state == tsTerminate && FThread) {
        FThread->Terminate();
        FState = tsTerminate;
      } else if (state == tsStop) {
        if (FThread) FThread->Terminate();
        FireTerminating();
        // With StartSuspended the state is tsRun although the thread never started. Resume starts
        // it with the termination flag set, so it ends without calling OnExecute.
        if (FThread && !FThread->Started()) FThread->Resume();
        WaitAndRelease();
      }
      break;
    case tsSuspend:
      if (state == tsRun && FThread) {
        FThread->Resume();
        FState = tsRun;
      } else if (state == tsStop) {
        // Must precede Resume, so that the woken worker finds the flag set and does not carry on.
        if (FThread) FThread->Terminate();
        FireTerminating();
        if (FThread) FThread->Resume();
        WaitAndRelease();
      }
      break;
    case tsTerminate:
    case tsWait:
      // A terminating run accepts only tsStop; a new one can start after ReleaseThread has reset
      // the state.
      if (state == tsStop) WaitAndRelease();
      break;
  }
}

void TThreadComp::Synchronize(const std::function<void()>& work) {
  // A blocking queued call to the own thread would deadlock, so the work is called directly.
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void TThreadComp::Queue(const std::function<void()>& work) {
  // The work is captured by copy because the caller does not wait; Synchronize can use a reference
  // since it blocks.
  QMetaObject::invokeMethod(this, [work] { work(); }, Qt::QueuedConnection);
}
