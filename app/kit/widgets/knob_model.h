#pragma once

#include <optional>

namespace glowmere {

// The knob's arithmetic: a vertical drag of 20 pixels moves the value by coarseStep of the range,
// or by fineStep with Shift held; a change of mode re-anchors the drag so the value never jumps.
class KnobModel {
 public:
  static constexpr double kDragDistance = 20;

  KnobModel(double value, double min, double max, double coarseStep, double fineStep);

  double value() const { return value_; }
  double min() const { return min_; }
  double max() const { return max_; }
  // Where the value lies in the range, 0 to 1; 0 for an empty range.
  double normalized() const;

  void pointerDown(double y);
  // The new value when the move changed it, none otherwise.
  std::optional<double> pointerMove(double y, bool shift);
  // Takes `value` again only when the range differs from the current one.
  void setRange(double value, double min, double max);
  void setSteps(double coarseStep, double fineStep);

 private:
  void anchor(double y);

  double value_;
  double min_;
  double max_;
  double coarseStep_;
  double fineStep_;
  double originY_ = 0;
  double originValue_ = 0;
  bool fine_ = false;
};

}  // namespace glowmere
