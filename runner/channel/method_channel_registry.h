#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "channel/method_channel.h"

namespace glowmere::runner {

// The runner's method channels by name. Handlers may be registered, replaced and removed from any
// thread while calls are made; a call runs the handler that was registered when it started.
class MethodChannelRegistry {
 public:
  void setHandler(std::string_view channel, MethodHandler handler);
  void removeHandler(std::string_view channel);

  // Hands the call to the channel's handler; a channel without one answers NotImplemented at once.
  void invoke(std::string_view channel, const MethodCall& call, MethodReply reply) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const MethodHandler>, std::less<>> handlers_;
};

}  // namespace glowmere::runner
