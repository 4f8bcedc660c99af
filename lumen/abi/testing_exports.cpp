// Test aids: the smallest asynchronous and synchronous calls, answered the way every engine
// operation answers, so the bridge's round trip can be measured and checked on its own.
#include "lumen_wire.h"
#include "message.h"
#include "reply_poster.h"
#include "worker_pool.h"

extern "C" void qxbgen_glowmere_wire__qxroot__api__testing__echo(int64_t port, int64_t value) {
  lumen::WorkerPool::instance().submit(
      [port, value] { lumen::postReply(port, lumen::successReply(lumen::Message::integer(value))); });
}

extern "C" lumen_cobject* qxbgen_glowmere_wire__qxroot__api__testing__echo_sync(int64_t value) {
  return lumen::newSyncReply(lumen::successReply(lumen::Message::integer(value)));
}
