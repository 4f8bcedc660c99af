/*
 * Sorts a reply by the code in its first element and leaves a success payload undecoded for
 * decodeReply. Failures, including those thrown while a malformed reply is read, come back as
 * exception pointers in the action.
 */
#include "bridge/reply_codec.h"

#include "bridge/bridge_errors.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

std::exception_ptr decodeEngineError(const WireValue& payload) {
  return std::make_exception_ptr(EngineException(dco_decode_String(payload)));
}

ReplyAction readReply(const PortMessage& message, const ErrorDecoder& decodeError) {
  ReplyAction action;
  if (message.failure) {
    action.failure = message.failure;
    return action;
  }
  try {
    const WireList& reply = expectList(message.value);
    const std::int64_t code = dco_decode_i_64(elementAt(reply, 0));
    switch (code) {
      case 0:
        action.kind = ReplyAction::Kind::kSuccess;
        // A pointer, not a copy: the message has to outlive the action.
        action.payload = &elementAt(reply, 1);
        break;
      case 1:
        action.failure =
            decodeError
                ? decodeError(elementAt(reply, 1))
                : std::make_exception_ptr(BridgeFailure(messages::noErrorDecoder(textForm(message.value))));
        break;
      case 2:
        action.kind = ReplyAction::Kind::kEnd;
        break;
      case 3:
        action.failure =
            std::make_exception_ptr(EnginePanicException(dco_decode_String(elementAt(reply, 1))));
        break;
      default:
        action.failure = std::make_exception_ptr(BridgeFailure(messages::unsupportedMessage(code)));
        break;
    }
  } catch (...) {
    // Case 0 sets the kind to success before it reads element 1, so a throw from that read has to
    // set it back.
    action.kind = ReplyAction::Kind::kFailure;
    action.failure = std::current_exception();
  }
  return action;
}

}  // namespace glowmere::engine
