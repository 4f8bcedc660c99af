#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "engine/engine_failure.h"
#include "engine/message.h"
#include "engine/reply_poster.h"
#include "lumen_wire.h"
#include "worker_pool.h"

namespace lumen {

// How an operation reports a failure of its work: as its engine error (action 1) when it declares
// one, else as an engine panic (action 3).
enum class FailureReply { kEngineError, kPanic };

// Runs `work` (returning the success payload) on the worker pool and answers on `port`.
template <typename Work>
void answerAsync(std::int64_t port, FailureReply failure_reply, Work work) {
  WorkerPool::instance().submit([port, failure_reply, work = std::move(work)]() mutable {
    try {
      postReply(port, successReply(work()));
    } catch (const std::exception& failure) {
      postReply(port, failure_reply == FailureReply::kEngineError ? errorReply(failure.what())
                                                                  : panicReply(failure.what()));
    }
  });
}

// The port number a stream sink argument names (its decimal digits), or none when it names none.
// Frees the text.
std::optional<std::int64_t> takeSinkPort(wire_cst_list_prim_u_8_strict* sink);

// Answers a call that opens the named stream on `sink_port`: `start(*sink_port)` runs on the worker
// pool. No such call declares an engine error, so a sink that names no port fails it as a panic.
template <typename Start>
void openStream(std::int64_t port, std::optional<std::int64_t> sink_port, const char* stream, Start start) {
  answerAsync(port, FailureReply::kPanic, [sink_port, stream, start = std::move(start)]() mutable {
    if (!sink_port) {
      throw EngineFailure(std::string("the ") + stream + " stream's sink names no port");
    }
    start(*sink_port);
    return Message::null();
  });
}

}  // namespace lumen
