#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>

#include "bridge/api/engine_operations.h"
#include "bridge/api/fixture_preview.h"
#include "bridge/lumen_stream.h"

namespace glowmere::engine {

// The operations of the engine module `fixture_preview`, one member per row of its list in
// engine_operations.h. LumenLibApiImpl calls the engine for them; a page model that needs no other
// module takes this interface.
class FixturePreviewApi {
 public:
  virtual ~FixturePreviewApi() = default;

  GLOWMERE_FIXTURE_PREVIEW_OPERATIONS(GLOWMERE_ENGINE_PURE_VIRTUAL)
};

}  // namespace glowmere::engine
