// Modules initialize, engine_status and app_events: starting and stopping the engine, its status,
// and the app-event stream.
#include "async_operation.h"
#include "engine/app_events.h"
#include "engine/engine_status.h"
#include "engine/initialize.h"
#include "lumen_wire.h"

extern "C" void qxbgen_glowmere_wire__qxroot__api__initialize__initialize_engine(int64_t port) {
  lumen::answerAsync(__func__, port, lumen::FailureReply::kEngineError, [] {
    lumen::root().lifecycle().initialize();
    return lumen::Message::null();
  });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__initialize__shutdown_engine(int64_t port) {
  lumen::answerAsync(__func__, port, lumen::FailureReply::kPanic, [] {
    lumen::root().lifecycle().shutdown();
    return lumen::Message::null();
  });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__engine_status__get_engine_status(int64_t port) {
  lumen::answerAsync(__func__, port, lumen::FailureReply::kPanic,
                     [] { return lumen::root().status().replyForm(); });
}

extern "C" void qxbgen_glowmere_wire__qxroot__api__app_events__create_app_event_stream(
    int64_t port, wire_cst_list_prim_u_8_strict* sink) {
  // Attached at once, so no event emitted after this call returns is missed.
  const std::optional<std::int64_t> sink_port = lumen::takeSinkPort(sink);
  if (sink_port) {
    lumen::root().appEvents().attach(*sink_port);
  }
  lumen::openStream(__func__, port, sink_port, "app-event", [](std::int64_t) {});
}
