/*
 * Supplies the real clocks behind LogClock, and timers whose callbacks run from the event loop of
 * the thread that created them.
 */
#include "logging/log_clock.h"

#include <QTimer>

namespace glowmere::logging {
namespace {

class QtLogTimer final : public LogTimer {
 public:
  explicit QtLogTimer(std::function<void()> onTimeout) {
    timer_.setSingleShot(true);
    // No context object is given, so the connection lasts as long as timer_ does: destroying the
    // timer ends the callbacks.
    QObject::connect(&timer_, &QTimer::timeout, std::move(onTimeout));
  }

  void start(std::chrono::milliseconds interval) override { timer_.start(interval); }
  void stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};

class SystemLogClock final : public LogClock {
 public:
  std::chrono::system_clock::time_point wallTime() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point monotonicTime() const override {
    return std::chrono::steady_clock::now();
  }
  std::unique_ptr<LogTimer> createTimer(std::function<void()> onTimeout) override {
    return std::make_unique<QtLogTimer>(std::move(onTimeout));
  }
};

}  // namespace

LogClock& LogClock::system() {
  // Built at the first call and shared by every later one.
  static SystemLogClock clock;
  return clock;
}

}  // namespace glowmere::logging
