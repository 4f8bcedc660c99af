#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "bridge/api/engine_operations.h"
#include "bridge/api/logging.h"
#include "bridge/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `logging`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class LoggingApi {
 public:
  virtual ~LoggingApi() = default;

  GLOWMERE_LOGGING_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
