/*
 * Checks a real main window: that it shows with its title, and that a quit of the application runs
 * the shutdown coroutine handed to the window to its end before the main loop returns.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoro/QCoroSignal>
#include <QTest>
#include <QTimer>

#include "main_window.h"

namespace {

TEST(MainWindow, ShowsOnTheDisplayWithTheProductTitle) {
  glowmere::MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Glowmere"));
  EXPECT_TRUE(window.isVisible());
}

TEST(MainWindow, AQuitOfTheApplicationWaitsForTheEnginesShutdown) {
  QStringList events;
  QAction done;
  glowmere::MainWindow window([&]() -> QCoro::Task<void> {
    events << "shutdown started";
    // The shutdown is suspended here for 20 ms, so a main loop that did not wait for it would end
    // before the second event is recorded.
    QTimer::singleShot(20, &done, &QAction::trigger);
    co_await qCoro(&done, &QAction::triggered);
    events << "shutdown done";
  });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  events << "main loop ended";
  EXPECT_EQ(events, (QStringList{"shutdown started", "shutdown done", "main loop ended"}));
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
