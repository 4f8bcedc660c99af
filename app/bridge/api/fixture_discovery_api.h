#pragma once

#include <qcoro/qcorotask.h>

#include "bridge/api/engine_operations.h"
#include "bridge/api/fixture_discovery.h"
#include "bridge/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `fixture_discovery`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class FixtureDiscoveryApi {
 public:
  virtual ~FixtureDiscoveryApi() = default;

  GLOWMERE_FIXTURE_DISCOVERY_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
