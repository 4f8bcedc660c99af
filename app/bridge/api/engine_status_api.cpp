/*
 * Implements the engine status query: a call without arguments, returned as a task whose result
 * dco_decode_engine_status builds from the reply.
 */
#include "bridge/api/engine_status_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<EngineStatus> LumenLibApiImpl::qxrootApiEngineStatusGetEngineStatus() {
  return callPortOnly<EngineStatus>(*this, &LumenLibWire::wire__qxroot__api__engine_status__get_engine_status,
                                    {dco_decode_engine_status, {}});
}

}  // namespace glowmere::engine
