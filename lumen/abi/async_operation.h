#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "lumen_wire.h"
#include "message.h"
#include "reply_poster.h"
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

}  // namespace lumen
