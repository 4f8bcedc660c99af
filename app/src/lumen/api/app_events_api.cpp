/*
 * Opens the engine's stream of app events, handing the shared stream call its wire entry point,
 * the event decoder and the error decoder.
 */
#include "src/lumen/api/app_events_api.h"

#include "src/lumen/api/operation_calls.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

LumenStream<AppEvent> LumenLibApiImpl::qxrootApiAppEventsCreateAppEventStream() {
  return callSinkOnlyStream<AppEvent>(*this,
                                      &LumenLibWire::wire__qxroot__api__app_events__create_app_event_stream,
                                      {dco_decode_app_event, decodeEngineError});
}

}  // namespace glowmere::engine
