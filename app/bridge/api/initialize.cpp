#include "bridge/api/initialize.h"

#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

QCoro::Task<void> initializeEngine() {
  return LumenLib::instance().api().qxrootApiInitializeInitializeEngine();
}

QCoro::Task<void> shutdownEngine() {
  return LumenLib::instance().api().qxrootApiInitializeShutdownEngine();
}

}  // namespace glowmere::engine
