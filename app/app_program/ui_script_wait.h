#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace glowmere {

// Test builds only: the waits of the script runner. Each turns a nested event loop of its own, which
// ends when its condition holds, when its time is up, or when the application quits: once it quit,
// every wait ends at once, so that the script ends with the application instead of resuming a loop
// that is gone.

// Whether the application quit while the script waited.
bool uiScriptInterrupted();

// Waits until `condition` holds, checked between turns of the event loop; false when `limitMs` passed
// or the application quit first.
bool waitUntil(const std::function<bool()>& condition, int limitMs);

namespace detail {

// How a task ended: shared with the coroutine that awaits it, which outlives a wait the application's
// quit ended.
struct TaskEnd {
  bool ended = false;
  std::optional<std::string> failure;
};

template <typename T>
QCoro::Task<void> recordEnd(QCoro::Task<T> task, std::shared_ptr<TaskEnd> end) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    end->failure = error.what();
  }
  end->ended = true;
}

}  // namespace detail

// Runs `task` to its end; false, with its error on stderr, when it failed, took longer than `limitMs`
// or the application quit first.
template <typename T>
bool finish(QCoro::Task<T> task, int limitMs) {
  const auto end = std::make_shared<detail::TaskEnd>();
  detail::recordEnd(std::move(task), end);
  if (!waitUntil([&end] { return end->ended; }, limitMs)) return false;
  if (end->failure) std::cerr << *end->failure << std::endl;
  return !end->failure;
}

}  // namespace glowmere
