#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "bridge/bridge_errors.h"
#include "bridge/lumen_stream.h"
#include "bridge/port_table.h"
#include "bridge/reply_codec.h"
#include "bridge/runtime_binding.h"
#include "lumen_wire.h"

// The three call modes. An operation builds a call description per call and hands it to the
// handler:
//   asynchronous: executeNormal(NormalCall<T>{encode(port), codec}) -> QCoro::Task<T>, completed on
//     the UI thread by a one-shot reply port;
//   synchronous: executeSync(SyncCall<T>{encode() -> reply object, codec}) -> T;
//   streaming: executeStream(StreamCall<T>{encode(port, sink), item codec, call error decoder})
//     -> LumenStream<T>, returned at once.
// In every mode a failure of the encoding step (an argument, a missing entry point) is raised at
// the call itself; the synchronous mode turns it into an EnginePanicException "EXECUTE_SYNC_ABORT
// ..." unless it is an EngineErrorType.
namespace glowmere::engine {

template <typename T>
struct NormalCall {
  std::function<void(std::int64_t port)> encode;
  ReplyCodec<T> codec;
};

template <typename T>
struct SyncCall {
  std::function<lumen_cobject*()> encode;
  ReplyCodec<T> codec;
};

template <typename T>
struct StreamCall {
  // Encodes the arguments with the sink standing where the engine's parameter list has it.
  std::function<void(std::int64_t port, StreamSink<T>& sink)> encode;
  ReplyCodec<T> itemCodec;
  // The error decoder of the call that starts the stream; its reply is awaited by nobody.
  ErrorDecoder callError;
  StreamItemErrors itemErrors = StreamItemErrors::kEndStream;
};

namespace detail {

// The one reply of an asynchronous call, and the coroutine waiting for it.
class PendingReply {
 public:
  void complete(PortMessage message);

  bool ready() const { return message_.has_value(); }
  void wait(std::coroutine_handle<> waiter) { waiter_ = waiter; }
  PortMessage take() { return std::move(*message_); }

 private:
  std::optional<PortMessage> message_;
  std::coroutine_handle<> waiter_;
};

struct PendingReplyAwaiter {
  std::shared_ptr<PendingReply> reply;
  bool await_ready() const { return reply->ready(); }
  void await_suspend(std::coroutine_handle<> waiter) { reply->wait(waiter); }
  PortMessage await_resume() { return reply->take(); }
};

template <typename T>
QCoro::Task<T> awaitReply(std::shared_ptr<PendingReply> reply, ReplyCodec<T> codec) {
  // A named awaiter: g++ 12 destroys a temporary one in a co_await expression twice.
  PendingReplyAwaiter awaiter{std::move(reply)};
  const PortMessage message = co_await awaiter;
  ReplyOutcome<T> outcome = decodeReply(message, codec);
  if (outcome.failure) {
    std::rethrow_exception(outcome.failure);
  }
  if (outcome.ended) {
    throw StreamEndedFailure();
  }
  if constexpr (!std::is_void_v<T>) {
    co_return std::move(*outcome.value);
  }
}

}  // namespace detail

class CallHandler {
 public:
  CallHandler(PortTable& ports, std::shared_ptr<RuntimeBinding> binding)
      : ports_(ports), binding_(std::move(binding)) {}

  PortTable& ports() { return ports_; }

  template <typename T>
  QCoro::Task<T> executeNormal(NormalCall<T> call) {
    auto reply = std::make_shared<detail::PendingReply>();
    const std::int64_t port =
        ports_.openOneShot([reply](PortMessage&& message) { reply->complete(std::move(message)); });
    try {
      call.encode(port);
    } catch (...) {
      ports_.close(port);
      throw;
    }
    return detail::awaitReply<T>(std::move(reply), std::move(call.codec));
  }

  template <typename T>
  Decoded<T> executeSync(SyncCall<T> call) {
    ReplyOutcome<T> outcome = decodeReply(callSync(call.encode), call.codec);
    if (outcome.failure) {
      std::rethrow_exception(outcome.failure);
    }
    if (outcome.ended) {
      throw StreamEndedFailure();
    }
    return std::move(*outcome.value);
  }

  template <typename T>
  LumenStream<T> executeStream(StreamCall<T> call) {
    StreamSink<T> sink(ports_, std::move(call.itemCodec), call.itemErrors);
    startUnawaited(call.callError, [&](std::int64_t port) { call.encode(port, sink); });
    return sink.stream();
  }

 private:
  // Calls the entry point and copies its reply object, which is freed in every case.
  PortMessage callSync(const std::function<lumen_cobject*()>& encode);
  // An asynchronous call whose reply is decoded and dropped.
  void startUnawaited(const ErrorDecoder& callError, const std::function<void(std::int64_t)>& encode);

  PortTable& ports_;
  std::shared_ptr<RuntimeBinding> binding_;
};

}  // namespace glowmere::engine
