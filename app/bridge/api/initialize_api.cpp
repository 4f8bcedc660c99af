/*
 * Starts and stops the engine through entry points that take no argument but the reply port.
 */
#include "bridge/api/initialize_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<void> LumenLibApiImpl::qxrootApiInitializeInitializeEngine() {
  return callPortOnly<void>(*this, &LumenLibWire::wire__qxroot__api__initialize__initialize_engine,
                            {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiInitializeShutdownEngine() {
  // Shutdown declares no engine error, so the error decoder is left empty.
  return callPortOnly<void>(*this, &LumenLibWire::wire__qxroot__api__initialize__shutdown_engine,
                            {dco_decode_unit, {}});
}

}  // namespace glowmere::engine
