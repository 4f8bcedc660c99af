#include "bridge/api/signal_data_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

LumenStream<SignalData> LumenLibApiImpl::qxrootApiSignalDataCreateSignalStream() {
  return callSinkOnlyStream<SignalData>(*this,
                                        &LumenLibWire::wire__qxroot__api__signal_data__create_signal_stream,
                                        {dco_decode_signal_data, decodeEngineError},
                                        // Runs for the application's life: one failed item must not end it.
                                        StreamItemErrors::kSkip);
}

}  // namespace glowmere::engine
