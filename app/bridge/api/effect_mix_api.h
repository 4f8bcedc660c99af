#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <vector>

#include "bridge/api/effect_mix.h"
#include "bridge/api/engine_operations.h"

namespace glowmere::engine {

// The operations of the engine module `effect_mix`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class EffectMixApi {
 public:
  virtual ~EffectMixApi() = default;

  GLOWMERE_EFFECT_MIX_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
