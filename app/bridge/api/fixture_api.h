#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <vector>

#include "bridge/api/engine_operations.h"
#include "bridge/api/fixture.h"

namespace glowmere::engine {

// The operations of the engine module `fixture`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class FixtureApi {
 public:
  virtual ~FixtureApi() = default;

  GLOWMERE_FIXTURE_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
