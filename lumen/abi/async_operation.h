#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/engine_failure.h"
#include "engine/fault_injector.h"
#include "engine/message.h"
#include "library_root.h"
#include "lumen_wire.h"

namespace lumen {

// How an operation reports a failure of its work: as its engine error (action 1) when it declares
// one, else as an engine panic (action 3).
enum class FailureReply { kEngineError, kPanic };

// The operation an export carries out, read from the export's own name
// ("qxbgen_glowmere_wire__qxroot__api__scene__scene_list"): the module whose queue it runs on
// ("scene"; the strip_fixture module's calls run on the fixture module's) and its name
// ("scene__scene_list").
struct OperationName {
  std::string_view module;
  std::string_view operation;
};
OperationName operationOf(std::string_view export_name);

// The reply of a failure: the operation's own kind for a failure of its work.
Message failureReply(FailureReply failure_reply, const std::exception& failure);
// The reply of a failure armed for the operation by a test aid.
Message injectedReply(const FaultInjector::Fault& fault);

// Runs `job` on the queue of the export's module, after every call of that module made before it;
// the job answers on `port`. A failure armed for the operation is answered in its place, and the
// job is dropped unrun.
template <typename Job>
void onModuleQueue(std::string_view export_name, std::int64_t port, Job job) {
  EngineRoot& engine = root();
  const OperationName name = operationOf(export_name);
  engine.operations().called(name.operation);
  std::optional<FaultInjector::Fault> injected = engine.faults().take(name.operation);
  engine.queues()
      .of(name.module)
      .submit([&engine, port, injected = std::move(injected), job = std::move(job)]() mutable {
        if (injected) {
          engine.poster().post(port, injectedReply(*injected));
        } else {
          job();
        }
      });
}

// Runs `work` (returning the success payload) on the queue of the export's module and answers on
// `port`.
template <typename Work>
void answerAsync(std::string_view export_name, std::int64_t port, FailureReply failure_reply, Work work) {
  onModuleQueue(export_name, port, [port, failure_reply, work = std::move(work)]() mutable {
    Message reply = Message::null();
    try {
      reply = successReply(work());
    } catch (const std::exception& failure) {
      reply = failureReply(failure_reply, failure);
    }
    root().poster().post(port, reply);
  });
}

// The port number a stream sink argument names (its decimal digits), or none when it names none.
// Frees the text.
std::optional<std::int64_t> takeSinkPort(wire_cst_list_prim_u_8_strict* sink);

// Answers a call that opens the named stream on `sink_port`: `start(*sink_port)` runs on the
// module's queue. No such call declares an engine error, so a sink that names no port fails it as
// a panic.
template <typename Start>
void openStream(std::string_view export_name, std::int64_t port, std::optional<std::int64_t> sink_port,
                const char* stream, Start start) {
  answerAsync(export_name, port, FailureReply::kPanic,
              [sink_port, stream, start = std::move(start)]() mutable {
                if (!sink_port) {
                  throw EngineFailure(std::string("the ") + stream + " stream's sink names no port");
                }
                start(*sink_port);
                return Message::null();
              });
}

}  // namespace lumen
