/*
 * Runs one function on its own thread, started at construction, and lets coroutines await its end
 * with or without a limit. The destructor blocks until the work returns.
 */
#include "src/io/worker_thread.h"

#include <QCoroThread>
#include <algorithm>

namespace glowmere::update {

namespace {

// The longest single timer wait; QTimer holds its interval in a signed 32-bit count of milliseconds.
constexpr std::chrono::milliseconds kLongestTimerStep = std::chrono::hours(24);

}  // namespace

WorkerThread::WorkerThread(std::function<void()> work) : thread_(QThread::create(std::move(work))) {
  thread_->start();
}

WorkerThread::~WorkerThread() {
  thread_->wait();
}

QCoro::Task<void> WorkerThread::finished() {
  co_await qCoro(thread_.get()).waitForFinished();
}

QCoro::Task<bool> WorkerThread::finishedWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) {
      co_return thread_->isFinished();
    }
    // A longer limit is waited for in steps: 60 hours become 24, 24 and 12. A step that times out
    // just loops to measure the remaining time again.
    if (co_await qCoro(thread_.get()).waitForFinished(std::min(remaining, kLongestTimerStep))) {
      co_return true;
    }
  }
}

}  // namespace glowmere::update
