#include "kit/widgets/knob_model.h"

#include <algorithm>

namespace glowmere {

KnobModel::KnobModel(double value, double min, double max, double coarseStep, double fineStep)
    : value_(value), min_(min), max_(max), coarseStep_(coarseStep), fineStep_(fineStep) {}

double KnobModel::normalized() const {
  const double range = max_ - min_;
  // An empty range has no position to show; the dial stays empty instead of dividing by zero.
  if (range <= 0) return 0;
  return (value_ - min_) / range;
}

void KnobModel::anchor(double y) {
  originY_ = y;
  originValue_ = value_;
}

void KnobModel::pointerDown(double y) {
  anchor(y);
}

std::optional<double> KnobModel::pointerMove(double y, bool shift) {
  if (shift != fine_) {
    anchor(y);
    fine_ = shift;
  }
  const double range = max_ - min_;
  const double unitsPerDrag = fine_ ? fineStep_ : range * coarseStep_;
  // An empty range (or a zero step) gives a drag nothing to move.
  if (unitsPerDrag <= 0) return std::nullopt;
  const double moved = originValue_ - (y - originY_) * unitsPerDrag / kDragDistance;
  const double next = std::clamp(moved, min_, std::max(min_, max_));
  if (next == value_) return std::nullopt;
  value_ = next;
  return value_;
}

void KnobModel::setRange(double value, double min, double max) {
  if (min == min_ && max == max_) return;
  value_ = value;
  min_ = min;
  max_ = max;
}

void KnobModel::setSteps(double coarseStep, double fineStep) {
  coarseStep_ = coarseStep;
  fineStep_ = fineStep;
}

}  // namespace glowmere
