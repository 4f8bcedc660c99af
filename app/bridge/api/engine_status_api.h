#pragma once

#include <qcoro/qcorotask.h>

#include "bridge/api/engine_operations.h"
#include "bridge/api/engine_status.h"

namespace glowmere::engine {

// The operations of the engine module `engine_status`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class EngineStatusApi {
 public:
  virtual ~EngineStatusApi() = default;

  GLOWMERE_ENGINE_STATUS_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
