// The members of LumenLibApiImpl for the engine operations of a standard shape, each made from its
// row of engine_operations.h; each module's <module>_api.cpp holds the operations of its own shape.
#include "bridge/api/engine_operations.h"
#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

GLOWMERE_ENGINE_OPERATIONS(GLOWMERE_ENGINE_DEFINITION)

}  // namespace glowmere::engine
