/*
 * Implements engine start and stop as calls that send just a reply port and decode an empty reply.
 * Start also decodes engine errors, whereas shutdown leaves its error decoder empty.
 */
#include "src/lumen/api/initialize_api.h"

#include "src/lumen/api/operation_calls.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<void> LumenLibApiImpl::qxrootApiInitializeInitializeEngine() {
  return callPortOnly<void>(*this, &LumenLibWire::wire__qxroot__api__initialize__initialize_engine,
                            {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiInitializeShutdownEngine() {
  return callPortOnly<void>(*this, &LumenLibWire::wire__qxroot__api__initialize__shutdown_engine,
                            {dco_decode_unit, {}});
}

}  // namespace glowmere::engine
