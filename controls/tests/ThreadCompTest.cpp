#include "ThreadComp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Lets queued notifications reach the component until Done or the time is up.
template <typename F>
bool SpinUntil(F done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return done();
}

TEST(ThreadCompTest, RunsOnceAndReportsTheEndOnTheGuiThread) {
  TThreadComp comp;
  std::atomic<int> runs{0};
  int terminating = 0;
  QThread* terminatingThread = nullptr;
  QThread* workerThread = nullptr;
  comp.OnExecute = [&](TThreadComp*) {
    workerThread = QThread::currentThread();
    ++runs;
  };
  comp.OnTerminating = [&](TThreadComp*) {
    ++terminating;
    terminatingThread = QThread::currentThread();
  };
  comp.SetThreadState(tsRun);
  comp.SetThreadState(tsRun);  // a second request creates no second thread
  EXPECT_EQ(comp.ThreadState(), tsRun);
  ASSERT_TRUE(SpinUntil([&] { return comp.ThreadState() == tsStop; }));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(terminating, 1);
  EXPECT_EQ(terminatingThread, QThread::currentThread());
  EXPECT_NE(workerThread, QThread::currentThread());
  EXPECT_EQ(comp.Thread(), nullptr);
}

TEST(ThreadCompTest, TerminateThenStopFiresTerminatingOnce) {
  TThreadComp comp;
  std::atomic<bool> started{false};
  int terminating = 0;
  comp.OnExecute = [&](TThreadComp* self) {
    started = true;
    while (!self->GetTerminated()) QThread::msleep(1);
  };
  comp.OnTerminating = [&](TThreadComp*) { ++terminating; };
  comp.SetThreadState(tsRun);
  ASSERT_TRUE(SpinUntil([&] { return started.load(); }));
  comp.SetThreadState(tsTerminate);
  EXPECT_EQ(comp.ThreadState(), tsTerminate);
  comp.SetThreadState(tsStop);
  EXPECT_EQ(comp.ThreadState(), tsStop);
  QCoreApplication::processEvents();
  EXPECT_EQ(terminating, 1);

  // A new run after the stop.
  started = false;
  comp.SetThreadState(tsRun);
  ASSERT_TRUE(SpinUntil([&] { return started.load(); }));
  comp.SetThreadState(tsStop);
  EXPECT_EQ(terminating, 2);
}

TEST(ThreadCompTest, SuspendHoldsTheWorkerAtItsNextCheck) {
  TThreadComp comp;
  std::atomic<int> steps{0};
  comp.OnExecute = [&](TThreadComp* self) {
    while (!self->GetTerminated()) {
      ++steps;
      QThread::msleep(1);
    }
  };
  comp.SetThreadState(tsRun);
  ASSERT_TRUE(SpinUntil([&] { return steps > 3; }));
  comp.SetThreadState(tsSuspend);
  EXPECT_EQ(comp.ThreadState(), tsSuspend);
  QThread::msleep(20);
  const int held = steps;
  QThread::msleep(30);
  EXPECT_LE(steps - held, 1);
  comp.SetThreadState(tsRun);
  EXPECT_EQ(comp.ThreadState(), tsRun);
  ASSERT_TRUE(SpinUntil([&] { return steps > held + 3; }));
  comp.SetThreadState(tsSuspend);
  comp.SetThreadState(tsStop);  // a suspended worker is woken and ended
  EXPECT_EQ(comp.ThreadState(), tsStop);
}

TEST(ThreadCompTest, StopWhileTheWorkerSynchronizes) {
  TThreadComp comp;
  std::atomic<int> synced{0};
  comp.OnExecute = [&](TThreadComp* self) {
    while (!self->GetTerminated()) {
      self->Synchronize([&] { ++synced; });
      QThread::msleep(1);
    }
  };
  comp.SetThreadState(tsRun);
  ASSERT_TRUE(SpinUntil([&] { return synced > 2; }));
  comp.SetThreadState(tsStop);  // must not deadlock
  EXPECT_EQ(comp.ThreadState(), tsStop);
}

// A stop asked for again by an event that runs while the first stop waits for the worker
// (an editor window closed while its pass still runs): the inner stop releases the thread, the
// outer one ends without touching it, and the component can run again.
TEST(ThreadCompTest, AStopAskedForAgainWhileTheFirstWaitsEndsOnce) {
  TThreadComp comp;
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  int terminating = 0;
  comp.OnExecute = [&](TThreadComp*) {
    started = true;
    while (!release) QThread::msleep(1);
  };
  comp.OnTerminating = [&](TThreadComp*) { ++terminating; };
  comp.SetThreadState(tsRun);
  ASSERT_TRUE(SpinUntil([&] { return started.load(); }));
  // Runs inside the first stop's wait: stops again, and only then lets the worker end.
  QMetaObject::invokeMethod(
      &comp,
      [&] {
        QMetaObject::invokeMethod(&comp, [&] { release = true; }, Qt::QueuedConnection);
        comp.SetThreadState(tsStop);
      },
      Qt::QueuedConnection);
  comp.SetThreadState(tsStop);
  EXPECT_TRUE(release.load());
  EXPECT_EQ(comp.ThreadState(), tsStop);
  EXPECT_EQ(comp.Thread(), nullptr);
  EXPECT_EQ(terminating, 1);

  release = false;
  started = false;
  comp.SetThreadState(tsRun);
  ASSERT_TRUE(SpinUntil([&] { return started.load(); }));
  release = true;
  ASSERT_TRUE(SpinUntil([&] { return comp.ThreadState() == tsStop; }));
  EXPECT_EQ(terminating, 2);
}

TEST(ThreadCompTest, PropertiesAndIgnoredRequests) {
  int created = 0, destroyed = 0;
  // Everything the component's handlers capture lives longer than the component, which calls
  // them up to its destruction.
  std::atomic<int> runs{0};
  int terminating = 0;
  {
    TThreadComp comp(nullptr, [&](TThreadComp*) { ++created; });
    comp.OnDestroy = [&](TThreadComp*) { ++destroyed; };
    comp.SetThreadPriority(tpLowest);  // no thread: only stored
    EXPECT_EQ(comp.ThreadPriority(), tpLowest);
    comp.SetThreadState(tsSuspend);
    comp.SetThreadState(tsTerminate);
    comp.SetThreadState(tsStop);
    EXPECT_EQ(comp.ThreadState(), tsStop);
    EXPECT_TRUE(comp.GetTerminated());

    // Without FreeOnTerminate the thread object stays until it is stopped.
    comp.FreeOnTerminate = false;
    comp.ReturnValue = 17;
    comp.OnExecute = [&](TThreadComp* self) {
      EXPECT_EQ(self->Thread()->ReturnValue, 17);
      ++runs;
    };
    comp.OnTerminating = [&](TThreadComp*) { ++terminating; };
    comp.SetThreadState(tsRun);
    ASSERT_TRUE(SpinUntil([&] { return terminating == 1; }));
    EXPECT_EQ(comp.ThreadState(), tsRun);
    EXPECT_NE(comp.Thread(), nullptr);
    comp.SetThreadState(tsStop);
    EXPECT_EQ(comp.ThreadState(), tsStop);
    EXPECT_EQ(terminating, 1);
    EXPECT_EQ(runs, 1);

    // A suspended start runs nothing when it is stopped before it was resumed.
    comp.StartSuspended = true;
    comp.SetThreadState(tsRun);
    EXPECT_EQ(comp.ThreadState(), tsRun);
    comp.SetThreadState(tsStop);
    EXPECT_EQ(runs, 1);
    // The component stops a running thread when it is destroyed.
    comp.StartSuspended = false;
    comp.OnExecute = [&](TThreadComp* self) {
      while (!self->GetTerminated()) QThread::msleep(1);
    };
    comp.SetThreadState(tsRun);
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
