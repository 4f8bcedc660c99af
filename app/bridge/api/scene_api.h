#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/api/engine_operations.h"
#include "bridge/api/scene.h"

namespace glowmere::engine {

// The operations of the engine module `scene`, one member per row of its list in engine_operations.h.
// LumenLibApiImpl calls the engine for them; a page model that needs no other module takes this
// interface.
class SceneApi {
 public:
  virtual ~SceneApi() = default;

  GLOWMERE_SCENE_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
