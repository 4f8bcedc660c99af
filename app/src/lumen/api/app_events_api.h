#pragma once

#include <qcoro/qcorotask.h>

#include "src/lumen/api/app_events.h"
#include "src/lumen/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `app_events`, one member each. LumenLibApiImpl calls the engine for
// them; a page model that needs no other module takes this interface.
class AppEventsApi {
 public:
  virtual ~AppEventsApi() = default;

  virtual LumenStream<AppEvent> qxrootApiAppEventsCreateAppEventStream() = 0;
};

}  // namespace glowmere::engine
