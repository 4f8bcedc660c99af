/*
 * Checks that closing the window is held back while the engine shuts down, and that a slow or
 * failing shutdown can't block the exit for good. FakeShutdown lets a test decide when the
 * shutdown finishes, and the time limits are chosen so that just one cause can explain the window
 * closing.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QTest>

#include "data/app_lifecycle.h"

namespace glowmere {
namespace {

using std::chrono::milliseconds;

// A shutdown that completes when the test triggers `done`, or never.
struct FakeShutdown {
  // Serves purely as a signal source: triggering it resumes the waiting coroutine.
  QAction done;
  int calls = 0;

  void complete() { done.trigger(); }

  AppLifecycleState::Shutdown make() {
    return [this]() -> QCoro::Task<void> {
      // Counted before suspending, so a second start would show even while the first is
      // unfinished.
      ++calls;
      co_await qCoro(&done, &QAction::triggered);
    };
  }
};

TEST(AppLifecycle, TheWindowClosesOnlyAfterTheEngineShutDown) {
  FakeShutdown shutdown;
  QWidget window;
  // The 60-second limit is far longer than the 5-second wait below, so a window that closes in
  // time did so because the shutdown completed.
  auto* lifecycle =
      new AppLifecycle(new QLabel(QStringLiteral("home")), shutdown.make(), milliseconds(60000));
  lifecycle->setParent(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // close() returns false when the close event is refused.
  EXPECT_FALSE(window.close());
  EXPECT_FALSE(window.close()) << "a second request waits for the same shutdown";
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(shutdown.calls, 1);

  shutdown.complete();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
  EXPECT_TRUE(lifecycle->state().exitAllowed());
}

TEST(AppLifecycle, AHungShutdownHoldsTheExitOnlyUntilTheLimit) {
  FakeShutdown shutdown;  // never fired
  QWidget window;
  auto* lifecycle = new AppLifecycle(new QLabel(QStringLiteral("home")), shutdown.make(), milliseconds(50));
  lifecycle->setParent(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  EXPECT_FALSE(window.close());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
  EXPECT_EQ(shutdown.calls, 1);
  // A late shutdown changes nothing more; completing it lets its coroutines end.
  shutdown.complete();
  QCoreApplication::processEvents();
  EXPECT_TRUE(lifecycle->state().exitAllowed());
}

TEST(AppLifecycleState, AFailedShutdownStillAllowsTheExit) {
  // The co_return makes this lambda a coroutine, so the exception is stored in the task and
  // surfaces when that is awaited, not when the lambda is called.
  AppLifecycleState state([]() -> QCoro::Task<void> {
    throw std::runtime_error("no reply decoder");
    co_return;
  });
  bool answered = false;
  // State and flag are passed as parameters because captures would die with this temporary lambda,
  // while the coroutine may still be suspended.
  [](AppLifecycleState& s, bool& flag) -> QCoro::Task<> {
    co_await s.handleExitRequest();
    flag = true;
  }(state, answered);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
}

}  // namespace
}  // namespace glowmere
