#pragma once

#include <qcoro/qcorotask.h>

#include "bridge/api/app_events.h"
#include "bridge/api/engine_operations.h"
#include "bridge/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `app_events`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class AppEventsApi {
 public:
  virtual ~AppEventsApi() = default;

  GLOWMERE_APP_EVENTS_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
