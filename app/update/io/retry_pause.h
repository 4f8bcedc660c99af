#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

#include <QCoroTask>

namespace glowmere::update {

// The pause before a download's next attempt, which a cancel ends at once, so that no download
// stays suspended on a timer the application's quit will never run.
class RetryPause : public QObject {
  Q_OBJECT

 public:
  RetryPause();

  // Completes when `delay` has passed or end() was called.
  QCoro::Task<void> wait(std::chrono::milliseconds delay);
  void end();

 signals:
  void ended();

 private:
  QTimer timer_;
};

}  // namespace glowmere::update
