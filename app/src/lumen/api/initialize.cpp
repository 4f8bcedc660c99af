#include "src/lumen/api/initialize.h"

#include "src/lumen/api/argumentless_calls.h"
#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

QCoro::Task<void> qxrootApiInitializeInitializeEngine(LumenLibApiImpl& api) {
  return callPortOnly<void>(api, "wire__qxroot__api__initialize__initialize_engine",
                            {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> qxrootApiInitializeShutdownEngine(LumenLibApiImpl& api) {
  return callPortOnly<void>(api, "wire__qxroot__api__initialize__shutdown_engine", {dco_decode_unit, {}});
}

QCoro::Task<void> initializeEngine() {
  return qxrootApiInitializeInitializeEngine(LumenLib::instance().api());
}

QCoro::Task<void> shutdownEngine() {
  return qxrootApiInitializeShutdownEngine(LumenLib::instance().api());
}

}  // namespace glowmere::engine
