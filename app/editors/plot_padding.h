#pragma once

namespace glowmere {

// The space around the unit plot of the curve controls, in logical pixels.
struct PlotPadding {
  double left = 46;
  double top = 20;
  double right = 20;
  double bottom = 41;

  bool operator==(const PlotPadding&) const = default;
};

}  // namespace glowmere
