#include "update/io/worker_thread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <future>
#include <stdexcept>

#include "wait_for_task.h"

namespace glowmere::update::testing {
namespace {

using namespace std::chrono_literals;

// Holds the worker until the test lets it go.
class Gate {
 public:
  void wait() { opened_.wait(); }
  void open() { promise_.set_value(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> opened_ = promise_.get_future().share();
};

TEST(WorkerThreadTest, RunsOffTheCallingThreadAndHandsBackResultOrError) {
  QThread* const caller = QThread::currentThread();
  EXPECT_NE(waitForTask(runOnWorkerThread([] { return QThread::currentThread(); })), caller);
  EXPECT_EQ(waitForTask(runOnWorkerThread([] { return 42; })), 42);
  EXPECT_THROW(waitForTask(runOnWorkerThread([] { throw std::invalid_argument("bad"); })),
               std::invalid_argument);
}

TEST(WorkerThreadTest, ALimitPassesWhileTheWorkRuns) {
  Gate gate;
  WorkerThread worker([&] { gate.wait(); });
  EXPECT_FALSE(waitForTask(worker.finishedWithin(20ms)));
  gate.open();
  EXPECT_TRUE(waitForTask(worker.finishedWithin(24h * 365)));
}

// The end of work that is over while the awaiting starts is seen at once: a missed end would only
// show when the 10 s limit ran out, far past the 5 s that an empty job never takes.
TEST(WorkerThreadTest, AnEndThatComesEarlyIsSeen) {
  for (int i = 0; i < 1000; ++i) {
    QElapsedTimer clock;
    clock.start();
    WorkerThread worker([] {});
    ASSERT_TRUE(waitForTask(worker.finishedWithin(10s))) << "run " << i;
    ASSERT_LT(clock.elapsed(), 5000) << "run " << i;
  }
}

// Runs `onExit` when its thread ends, among the thread's last work.
struct ThreadExitHook {
  std::function<void()> onExit;
  ~ThreadExitHook() { onExit(); }
};

// Once the worker is gone its thread has ended, its exit work included: a process that ends right
// after must not find that thread still tearing down (the toolkit's per-thread data would be lost).
// The hook holds the thread's exit for a while; a worker that only waited for the work to end returns
// before the hook has run.
TEST(WorkerThreadTest, TheThreadHasEndedOnceTheWorkerIsGone) {
  std::atomic<bool> exited = false;
  std::promise<void> released;
  std::shared_future<void> release = released.get_future().share();
  {
    WorkerThread worker([&] {
      thread_local ThreadExitHook hook;
      hook.onExit = [&] {
        release.wait_for(200ms);
        exited = true;
      };
    });
    waitForTask(worker.finished());
  }
  EXPECT_TRUE(exited);
  released.set_value();
}

// A timer holds at most about 24 days; a longer limit must not wrap around into a short one.
TEST(WorkerThreadTest, ALimitBeyondWhatATimerHoldsDoesNotWrap) {
  Gate gate;
  WorkerThread worker([&] { gate.wait(); });
  QTimer::singleShot(200ms, [&] { gate.open(); });
  EXPECT_TRUE(waitForTask(worker.finishedWithin(std::chrono::milliseconds((qint64{1} << 32) + 50))));
}

}  // namespace
}  // namespace glowmere::update::testing
