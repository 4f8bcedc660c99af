// Module logging: the engine log stream the application's log bridge opens at start-up.
#include "async_operation.h"
#include "cobject_tree.h"
#include "engine/logging.h"
#include "lumen_wire.h"
#include "wire_free.h"
#include "wire_reply_form.h"

// The level goes back as text, the form in which init_logger takes its max_level.
extern "C" lumen_cobject* qxbgen_glowmere_wire__qxroot__api__logging__qxb_internal_logging_max_level(void) {
  return lumen::newSyncReply(lumen::successReply(lumen::Message::text(lumen::EngineLog::kMaxLevel)));
}

// The level name is read out before the stream opens and captured by value, so attaching the log
// does not rely on the max_level tree held in this function.
extern "C" void qxbgen_glowmere_wire__qxroot__api__logging__qxb_internal_init_logger(
    int64_t port, wire_cst_list_prim_u_8_strict* sink, wire_cst_list_prim_u_8_strict* max_level) {
  const auto level = lumen::takeWire(max_level);
  std::string level_name = lumen::wireText(level.get());
  lumen::openStream(__func__, port, lumen::takeSinkPort(sink), "log", [level_name](std::int64_t sink_port) {
    lumen::root().log().attach(sink_port, level_name);
  });
}

// Sets nothing up: the reply is a constant false, sent as a success rather than an error.
extern "C" lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__logging__qxb_internal_logging_setup_qxh_logging_output(void) {
  return lumen::newSyncReply(lumen::successReply(lumen::Message::boolean(false)));
}
