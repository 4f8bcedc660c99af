#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

#include "src/lumen/api/transform.h"

namespace glowmere::engine {

// The operations of the engine module `transform`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class TransformApi {
 public:
  virtual ~TransformApi() = default;

  virtual Curve qxrootApiTransformCurveFromParameters(const CurveParameters& parameters) = 0;
  virtual QCoro::Task<std::vector<Sample>> qxrootApiTransformCurveInterpolate(const Curve& curve,
                                                                              double start, double end,
                                                                              std::uint32_t sampleCount) = 0;
  virtual CurveType qxrootApiTransformCurveParametersCurveType(const CurveParameters& parameters) = 0;
  virtual CurveParameters qxrootApiTransformCurveParametersFromType(CurveType type) = 0;
  virtual QCoro::Task<LayerTransform> qxrootApiTransformLayerTransformCreate(
      const CurveParameters& curveParameters) = 0;
};

}  // namespace glowmere::engine
