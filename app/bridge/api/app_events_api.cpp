/*
 * Opens the engine's app-event stream by handing callSinkOnlyStream the wire function that starts
 * it and two decoders, one for items and one for errors.
 */
#include "bridge/api/app_events_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

LumenStream<AppEvent> LumenLibApiImpl::qxrootApiAppEventsCreateAppEventStream() {
  return callSinkOnlyStream<AppEvent>(*this,
                                      &LumenLibWire::wire__qxroot__api__app_events__create_app_event_stream,
                                      {dco_decode_app_event, decodeEngineError});
}

}  // namespace glowmere::engine
