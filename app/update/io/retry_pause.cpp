/*
 * Suspends a coroutine on one signal, which either the timer or an early end() raises.
 */
#include "update/io/retry_pause.h"

#include <QCoroSignal>

namespace glowmere::update {

RetryPause::RetryPause() {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &RetryPause::ended);
}

QCoro::Task<void> RetryPause::wait(std::chrono::milliseconds delay) {
  timer_.start(delay);
  co_await qCoro(this, &RetryPause::ended);
}

void RetryPause::end() {
  // With no pause running, nothing is emitted.
  if (timer_.isActive()) {
    timer_.stop();
    emit ended();
  }
}

}  // namespace glowmere::update
