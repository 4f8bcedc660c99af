/*
 * Asks the engine for its status with a call that carries only the port, and decodes the reply
 * without an error decoder.
 */
#include "src/lumen/api/engine_status_api.h"

#include "src/lumen/api/operation_calls.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<EngineStatus> LumenLibApiImpl::qxrootApiEngineStatusGetEngineStatus() {
  return callPortOnly<EngineStatus>(*this, &LumenLibWire::wire__qxroot__api__engine_status__get_engine_status,
                                    {dco_decode_engine_status, {}});
}

}  // namespace glowmere::engine
