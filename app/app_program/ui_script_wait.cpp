#include "app_program/ui_script_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace glowmere {

namespace {

// How often a wait checks its condition.
constexpr int kCheckIntervalMs = 10;

bool interrupted = false;

}  // namespace

bool uiScriptInterrupted() {
  return interrupted;
}

bool waitUntil(const std::function<bool()>& condition, int limitMs) {
  if (interrupted) return false;
  if (condition()) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  QEventLoop loop;
  QTimer check;
  bool met = false;
  bool ended = false;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    // As the toolkit's own waits do: a widget deleted later is gone before the condition looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    met = condition();
    if (met || std::chrono::steady_clock::now() >= deadline) {
      ended = true;
      loop.quit();
    }
  });
  check.start(kCheckIntervalMs);
  loop.exec();
  // Only the application's quit ends the loop otherwise, and it ends every loop still to come too.
  interrupted = interrupted || !ended;
  return met;
}

}  // namespace glowmere
