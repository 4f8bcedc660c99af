#pragma once

#include <QObject>

#include <functional>

namespace glowmere {

// Runs a callback once at the next display frame. A callback whose context object is gone by
// then is dropped.
class FrameScheduler {
 public:
  virtual ~FrameScheduler() = default;
  virtual void scheduleFrame(QObject* context, std::function<void()> callback) = 0;
};

// Display frames at 60 Hz: the callback runs at the next multiple of the frame period.
class DisplayFrameScheduler final : public FrameScheduler {
 public:
  void scheduleFrame(QObject* context, std::function<void()> callback) override;
};

}  // namespace glowmere
