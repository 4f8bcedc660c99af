#pragma once

#include <qcoro/qcorotask.h>

#include "src/lumen/api/engine_status.h"

namespace glowmere::engine {

// The operations of the engine module `engine_status`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class EngineStatusApi {
 public:
  virtual ~EngineStatusApi() = default;

  virtual QCoro::Task<EngineStatus> qxrootApiEngineStatusGetEngineStatus() = 0;
};

}  // namespace glowmere::engine
