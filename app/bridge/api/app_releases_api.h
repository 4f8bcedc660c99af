#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "bridge/api/engine_operations.h"

namespace glowmere::engine {

// The operations of the engine module `app_releases`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class AppReleasesApi {
 public:
  virtual ~AppReleasesApi() = default;

  GLOWMERE_APP_RELEASES_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
