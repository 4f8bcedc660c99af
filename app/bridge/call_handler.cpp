/*
 * Hands a port's reply to the coroutine waiting for it, turns a synchronous engine call into a
 * PortMessage, and starts calls that nobody awaits.
 */
#include "bridge/call_handler.h"

#include "bridge/dco_decode.h"
#include "bridge/message_object_reader.h"

namespace glowmere::engine {

void detail::PendingReply::complete(PortMessage message) {
  message_ = std::move(message);
  if (waiter_) {
    // The handle is cleared before resuming, because the coroutine runs inside this call and must
    // not be resumed twice.
    std::exchange(waiter_, {}).resume();
  }
}

PortMessage CallHandler::callSync(const std::function<lumen_cobject*()>& encode) {
  lumen_cobject* reply = nullptr;
  try {
    reply = encode();
  } catch (const EngineErrorType&) {
    throw;
  } catch (const std::exception& failure) {
    throw EnginePanicException(messages::executeSyncAbort(describeFailure(failure)));
  }
  PortMessage message;
  try {
    message.value = readMessageObject(reply);
  } catch (...) {
    // Kept in the message instead of thrown, so the reply object is still freed below; executeSync
    // raises it after decoding.
    message.failure = std::current_exception();
  }
  binding_->freeSyncReply(reply);
  return message;
}

void CallHandler::startUnawaited(const ErrorDecoder& callError,
                                 const std::function<void(std::int64_t)>& encode) {
  const std::int64_t port = ports_.openOneShot([callError](PortMessage&& message) {
    decodeReply(message, ReplyCodec<void>{dco_decode_unit, callError});
  });
  try {
    encode(port);
  } catch (...) {
    ports_.close(port);
    throw;
  }
}

}  // namespace glowmere::engine
