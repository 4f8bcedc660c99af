/*
 * Starts and stops the engine by forwarding to the api object of the global LumenLib instance,
 * without added state.
 */
#include "src/lumen/api/initialize.h"

#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

QCoro::Task<void> initializeEngine() {
  return LumenLib::instance().api().qxrootApiInitializeInitializeEngine();
}

QCoro::Task<void> shutdownEngine() {
  return LumenLib::instance().api().qxrootApiInitializeShutdownEngine();
}

}  // namespace glowmere::engine
