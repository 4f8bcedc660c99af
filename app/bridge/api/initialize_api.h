#pragma once

#include <qcoro/qcorotask.h>

#include "bridge/api/engine_operations.h"

namespace glowmere::engine {

// The operations of the engine module `initialize`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class InitializeApi {
 public:
  virtual ~InitializeApi() = default;

  GLOWMERE_INITIALIZE_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
