#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

#include "bridge/api/effect_color.h"
#include "bridge/api/engine_operations.h"

namespace glowmere::engine {

// The operations of the engine module `effect_color`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class EffectColorApi {
 public:
  virtual ~EffectColorApi() = default;

  GLOWMERE_EFFECT_COLOR_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
