#pragma once

#include <cstdint>
#include <vector>

#include "engine/curve.h"

// The transform module: the curve mathematics behind the layer transforms.
namespace lumen {

class Transform {
 public:
  // The keys of the curve a filter describes. The control point (frequency, width) of an edge
  // puts the middle of the edge at t = frequency and spreads it over `width` in t; the output
  // runs between the levels min and max. A custom filter gives the straight rising curve.
  static Curve curveFromParameters(const CurveParameters& parameters);

  static CurveType curveType(const CurveParameters& parameters);

  // The parameters a newly picked curve type starts with.
  static CurveParameters parametersFromType(CurveType type);

  // `count` samples evenly spaced from start to end (both included), t rising, each the curve's
  // level at that t. Before the first key the curve holds the first key's level, after the last
  // the last key's; a curve without keys is flat at 0.
  static std::vector<Sample> interpolate(const Curve& curve, double start, double end, std::uint32_t count);

  // The curve's level at t.
  static double valueAt(const Curve& curve, double t);

  // A new transform for a layer: the curve of the parameters, following the beat, driving the
  // layer's opacity.
  static LayerTransform createLayerTransform(const CurveParameters& parameters);
};

}  // namespace lumen
