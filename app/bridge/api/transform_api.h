#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

#include "bridge/api/engine_operations.h"
#include "bridge/api/transform.h"

namespace glowmere::engine {

// The operations of the engine module `transform`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class TransformApi {
 public:
  virtual ~TransformApi() = default;

  GLOWMERE_TRANSFORM_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
