#include "app_program/exit_signal_notifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <csignal>
#include <cstring>

namespace glowmere {
namespace {

// Each signal that asks the application to end reaches the event loop as an exit request, which
// the window's close then handles; none ends the process by itself.
TEST(ExitSignalNotifierTest, TermInterruptAndHangUpEachBecomeAnExitRequest) {
  char name[] = "exit_signal_notifier_test";
  char* argv[] = {name, nullptr};
  int argc = 1;
  const QCoreApplication application(argc, argv);
  const ExitSignalNotifier notifier;
  int requests = 0;
  QObject::connect(&notifier, &ExitSignalNotifier::exitRequested, [&requests] { ++requests; });
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    const int before = requests;
    ASSERT_EQ(::raise(signal), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (requests == before && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    EXPECT_EQ(requests, before + 1);
  }
}

}  // namespace
}  // namespace glowmere
