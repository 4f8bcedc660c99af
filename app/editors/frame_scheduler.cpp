/*
 * Lays a 60 Hz grid over the steady clock and waits for its next line with a single-shot timer.
 */
#include "editors/frame_scheduler.h"

#include <QTimer>

#include <chrono>

namespace glowmere {

void DisplayFrameScheduler::scheduleFrame(QObject* context, std::function<void()> callback) {
  using namespace std::chrono;
  constexpr auto kFrame = duration_cast<microseconds>(duration<double>(1.0 / 60));
  const auto now = duration_cast<microseconds>(steady_clock::now().time_since_epoch());
  const auto untilNext = kFrame - now % kFrame;
  // Rounds up to whole milliseconds: 4200 microseconds left become 5, not 4.
  QTimer::singleShot(duration_cast<milliseconds>(untilNext + microseconds(999)), Qt::PreciseTimer, context,
                     std::move(callback));
}

}  // namespace glowmere
