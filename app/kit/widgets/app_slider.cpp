/*
 * Maps a real range onto integer slider positions and back, so a reported value is that of the
 * nearest step, not the exact one set.
 */
#include "kit/widgets/app_slider.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace glowmere {

AppSlider::AppSlider(Params params, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(0, kSteps);
  connect(this, &QSlider::valueChanged, this, [this] {
    if (params_.onChanged) params_.onChanged(realValue());
  });
  setParams(std::move(params));
}

void AppSlider::setParams(Params params) {
  params_ = std::move(params);
  const double span = params_.max - params_.min;
  // An empty or reversed range gives position 0 instead of a division by zero. Value 2.5 in 2 to 4
  // gives 0.25, so position 250.
  const double fraction = span > 0 ? std::clamp((params_.value - params_.min) / span, 0.0, 1.0) : 0.0;
  // Setting the position for the caller is no move by the user.
  const QSignalBlocker blocker(this);
  setValue(static_cast<int>(std::lround(fraction * kSteps)));
}

double AppSlider::realValue() const {
  return params_.min + (params_.max - params_.min) * value() / static_cast<double>(kSteps);
}

}  // namespace glowmere
