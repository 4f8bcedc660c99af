#pragma once

#include <functional>
#include <string>
#include <variant>

#include "channel/channel_value.h"

namespace glowmere::runner {

struct MethodCall {
  std::string method;
  ChannelValue arguments;
};

// A failure the plugin reports to the caller: a machine code, an English message and details.
struct PlatformError {
  std::string code;
  std::string message;
  ChannelValue details;

  bool operator==(const PlatformError&) const = default;
};

// The answer of a handler that does not serve the method.
struct NotImplemented {
  bool operator==(const NotImplemented&) const = default;
};

using MethodResult = std::variant<ChannelValue, PlatformError, NotImplemented>;

// Called exactly once per call, from any thread; the caller moves the result to its own thread.
using MethodReply = std::function<void(MethodResult)>;
using MethodHandler = std::function<void(const MethodCall&, MethodReply)>;

}  // namespace glowmere::runner
