#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "bridge/api/engine_operations.h"
#include "bridge/api/fixture_device.h"

namespace glowmere::engine {

// The operations of the engine module `fixture_device`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class FixtureDeviceApi {
 public:
  virtual ~FixtureDeviceApi() = default;

  GLOWMERE_FIXTURE_DEVICE_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
