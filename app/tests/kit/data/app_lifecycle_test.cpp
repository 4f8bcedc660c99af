/*
 * Checks that the program does not end before the engine has shut down, whether the window is
 * closed or the main loop is told to stop. A close request is first refused, then the
 * unsaved-changes guard is asked, then the shutdown runs, and the window closes by itself once
 * that is done. A time limit keeps a hung shutdown from holding the exit forever, and a failed one
 * does not block it. The tests hold each stage open with a QAction whose trigger resumes the
 * waiting coroutine.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "kit/data/app_lifecycle.h"
#include "kit/navigation/app_navigation.h"
#include "logging/recorded_log.h"

namespace glowmere {
namespace {

using std::chrono::milliseconds;

// A shutdown that completes when the test triggers `done`, or never.
struct FakeShutdown {
  QAction done;
  int calls = 0;

  // Resumes a shutdown that is already waiting. A trigger before that is lost, as a signal is not
  // kept for a later waiter.
  void complete() { done.trigger(); }

  AppLifecycleState::Shutdown make() {
    return [this]() -> QCoro::Task<void> {
      ++calls;
      co_await qCoro(&done, &QAction::triggered);
    };
  }
};

// The limit of 60000 ms is far beyond the 5000 ms the test waits, so the window can close in time
// just because the shutdown completed.
TEST(AppLifecycle, TheWindowClosesOnlyAfterTheEngineShutDown) {
  FakeShutdown shutdown;
  QWidget window;
  auto* lifecycle =
      new AppLifecycle(new QLabel(QStringLiteral("home")), shutdown.make(), milliseconds(60000));
  lifecycle->setParent(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // close() returns false although the window will go: the request is refused now and carried out
  // after the shutdown.
  EXPECT_FALSE(window.close());
  EXPECT_FALSE(window.close()) << "a second request waits for the same shutdown";
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(shutdown.calls, 1);

  shutdown.complete();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
  EXPECT_TRUE(lifecycle->state().exitAllowed());
}

// The close asks the unsaved-changes guard below first; the engine goes down only after a yes.
TEST(AppLifecycle, TheWindowCloseAsksTheUnsavedChangesGuardBeforeTheShutdown) {
  struct Row {
    const char* name;
    // No value counts as a yes; just an explicit false keeps the window open.
    std::optional<bool> answer;
    bool closes;
  };
  const std::vector<Row> rows = {
      {"the guard keeps the window", false, false},
      {"the guard lets the window go", true, true},
      {"the guard answers nothing", std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeShutdown shutdown;
    QWidget window;
    auto* navigation = new AppNavigation(new QLabel(QStringLiteral("home")));
    auto* lifecycle = new AppLifecycle(navigation, shutdown.make(), milliseconds(60000));
    lifecycle->setParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAction answered;
    int questions = 0;
    // Stays suspended until answered is triggered, which leaves the question open for the second
    // close request to run into.
    navigation->state().navigationGuard = [&]() -> QCoro::Task<std::optional<bool>> {
      ++questions;
      co_await qCoro(&answered, &QAction::triggered);
      co_return row.answer;
    };

    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.close()) << "a second request waits for the open question";
    QCoreApplication::processEvents();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(shutdown.calls, 0) << "the engine runs until the question is answered";

    answered.trigger();
    QCoreApplication::processEvents();
    // A no must leave the engine untouched, since the program goes on running with it.
    EXPECT_EQ(shutdown.calls, row.closes ? 1 : 0);
    if (row.closes) {
      shutdown.complete();
      EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
    } else {
      EXPECT_TRUE(window.isVisible());
      EXPECT_FALSE(lifecycle->state().exitAllowed());
    }
  }
}

TEST(AppLifecycle, AHungShutdownHoldsTheExitOnlyUntilTheLimit) {
  FakeShutdown shutdown;  // never fired
  QWidget window;
  auto* lifecycle = new AppLifecycle(new QLabel(QStringLiteral("home")), shutdown.make(), milliseconds(50));
  lifecycle->setParent(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // Nothing completes the shutdown here, so the 50 ms limit is what closes the window.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
  EXPECT_EQ(shutdown.calls, 1);
  // A late shutdown changes nothing more; completing it lets its coroutines end.
  shutdown.complete();
  QCoreApplication::processEvents();
  EXPECT_TRUE(lifecycle->state().exitAllowed());
}

TEST(AppLifecycle, EveryWayTheMainLoopEndsWaitsForTheEnginesShutdown) {
  struct Row {
    const char* name;
    bool windowShown;
    std::function<void()> end;
  };
  const std::vector<Row> rows = {
      {"QCoreApplication::quit with the window shown", true, [] { QCoreApplication::quit(); }},
      {"QCoreApplication::quit with no window shown", false, [] { QCoreApplication::quit(); }},
      {"QCoreApplication::exit", true, [] { QCoreApplication::exit(0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Records the order of the steps: "main loop ended" may come only after "shutdown done",
    // though the shutdown itself needs 20 ms of a running event loop.
    QStringList events;
    // The engine takes a moment to shut down, as a real one does.
    QAction done;
    auto shutdown = [&]() -> QCoro::Task<void> {
      events << "shutdown started";
      QTimer::singleShot(milliseconds(20), &done, &QAction::trigger);
      co_await qCoro(&done, &QAction::triggered);
      events << "shutdown done";
    };
    QWidget window;
    auto* lifecycle = new AppLifecycle(new QLabel(QStringLiteral("home")), shutdown, milliseconds(60000));
    lifecycle->setParent(&window);
    if (row.windowShown) {
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Queued so that it runs inside exec(); quit() and exit() have no effect on a main loop that
    // has not started.
    QTimer::singleShot(0, row.end);
    QCoreApplication::exec();
    events << "main loop ended";
    EXPECT_EQ(events, (QStringList{"shutdown started", "shutdown done", "main loop ended"}));
    EXPECT_TRUE(lifecycle->state().exitAllowed());
  }
}

TEST(AppLifecycle, AHungShutdownHoldsTheMainLoopsEndOnlyUntilTheLimitAndSaysSo) {
  logging::testing::recordedLog().clear();
  FakeShutdown shutdown;  // never fired
  // There is no window in this test: asking the main loop to exit is enough to start the shutdown.
  AppLifecycle lifecycle(new QLabel(QStringLiteral("home")), shutdown.make(), milliseconds(50));
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  EXPECT_EQ(shutdown.calls, 1);
  const std::vector<logging::LogRecord> logged = logging::testing::recordsOf("glowmere.lifecycle");
  ASSERT_EQ(logged.size(), 1U);
  EXPECT_EQ(logged[0].message, "The engine did not shut down within 50 ms; exiting without it.");
  // Lets the suspended coroutine finish while the QAction it waits on still exists.
  shutdown.complete();
  QCoreApplication::processEvents();
}

TEST(AppLifecycleState, AFailedShutdownStillAllowsTheExit) {
  // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
  // exception is therefore stored in the task and comes out where the task is awaited, not from
  // the call itself.
  AppLifecycleState state([]() -> QCoro::Task<void> {
    throw std::runtime_error("no reply decoder");
    co_return;
  });
  bool answered = false;
  // The state and the flag are passed as parameters and not captured: the lambda object is gone
  // after this statement, while the coroutine may still be suspended and keeps its parameters in
  // its own frame.
  [](AppLifecycleState& s, bool& flag) -> QCoro::Task<> {
    co_await s.handleExitRequest();
    flag = true;
  }(state, answered);
  // The flag is set only if handleExitRequest() returns normally, so the shutdown's exception must
  // not pass through it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
}

}  // namespace
}  // namespace glowmere
