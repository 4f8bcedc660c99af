/*
 * Runs work on its own thread and posts its end to the thread that owns `end_`. The flag is set
 * and read there, so it needs no lock as long as callers await on that thread.
 */
#include "update/io/worker_thread.h"

#include <QCoroSignal>
#include <QMetaObject>
#include <algorithm>

namespace glowmere::update {

namespace {

// The longest single timer wait; QTimer holds its interval in a signed 32-bit count of milliseconds.
constexpr std::chrono::milliseconds kLongestTimerStep = std::chrono::hours(24);

}  // namespace

WorkerThread::WorkerThread(std::function<void()> work)
    : thread_([this, work = std::move(work)] {
        // An exception leaving `work` here would terminate the process, so callers catch inside
        // it, as `runOnWorkerThread` does.
        work();
        QMetaObject::invokeMethod(
            &end_,
            [this] {
              ended_ = true;
              emit end_.ended();
            },
            Qt::QueuedConnection);
      }) {}

WorkerThread::~WorkerThread() {
  thread_.join();
}

QCoro::Task<void> WorkerThread::finished() {
  if (!ended_) {
    co_await qCoro(&end_, &WorkerThreadEnd::ended);
  }
}

QCoro::Task<bool> WorkerThread::finishedWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) {
      co_return false;
    }
    // A wait ends by signal or by timeout, and the loop tells which: a 30-day limit first waits 24
    // hours, then finds 29 days left.
    co_await qCoro(&end_, &WorkerThreadEnd::ended, std::min(remaining, kLongestTimerStep));
  }
  co_return true;
}

}  // namespace glowmere::update
