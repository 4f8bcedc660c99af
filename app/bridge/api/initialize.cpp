/*
 * Defines the engine's start and stop functions by expanding the module's operation list.
 */
#include "bridge/api/initialize.h"

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

GLOWMERE_INITIALIZE_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
