#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

#include "bridge/api/effect.h"
#include "bridge/api/engine_operations.h"
#include "bridge/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `effect`, one member per row of its list in engine_operations.h.
// LumenLibApiImpl calls the engine for them; a page model that needs no other module takes this
// interface.
class EffectApi {
 public:
  virtual ~EffectApi() = default;

  GLOWMERE_EFFECT_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
