#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

#include "bridge/port_table.h"
#include "bridge/wire_value.h"

namespace glowmere::engine {

// What a decoder yields for a result type; operations without a result decode to std::monostate.
template <typename T>
using Decoded = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Turns an error payload into the error the call raises. An empty ErrorDecoder means the
// operation declares no engine error.
using ErrorDecoder = std::function<std::exception_ptr(const WireValue& payload)>;

// The generic engine error decoder: the payload is a text, the error an EngineException.
std::exception_ptr decodeEngineError(const WireValue& payload);

template <typename T>
struct ReplyCodec {
  std::function<Decoded<T>(const WireValue& payload)> decodeSuccess;
  ErrorDecoder decodeError;
};

// A reply message [action, payload] read by its action code: a success payload still to be
// decoded, the end-of-stream signal, or the failure the call or stream raises.
struct ReplyAction {
  enum class Kind { kSuccess, kEnd, kFailure };
  Kind kind = Kind::kFailure;
  const WireValue* payload = nullptr;
  std::exception_ptr failure;
};

ReplyAction readReply(const PortMessage& message, const ErrorDecoder& decodeError);

template <typename T>
struct ReplyOutcome {
  std::optional<Decoded<T>> value;
  bool ended = false;
  std::exception_ptr failure;
};

template <typename T>
ReplyOutcome<T> decodeReply(const PortMessage& message, const ReplyCodec<T>& codec) {
  ReplyAction action = readReply(message, codec.decodeError);
  ReplyOutcome<T> outcome;
  switch (action.kind) {
    case ReplyAction::Kind::kSuccess:
      try {
        outcome.value.emplace(codec.decodeSuccess(*action.payload));
      } catch (...) {
        outcome.failure = std::current_exception();
      }
      break;
    case ReplyAction::Kind::kEnd:
      outcome.ended = true;
      break;
    case ReplyAction::Kind::kFailure:
      outcome.failure = action.failure;
      break;
  }
  return outcome;
}

}  // namespace glowmere::engine
