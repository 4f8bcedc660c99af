/*
 * Keeps one shared handler per channel name and passes calls to it. The mutex guards only the map,
 * and handlers run after it is released.
 */
#include "channel/method_channel_registry.h"

#include <utility>

namespace glowmere::runner {

void MethodChannelRegistry::setHandler(std::string_view channel, MethodHandler handler) {
  auto shared = std::make_shared<const MethodHandler>(std::move(handler));
  const std::lock_guard lock(mutex_);
  handlers_.insert_or_assign(std::string(channel), std::move(shared));
}

void MethodChannelRegistry::removeHandler(std::string_view channel) {
  const std::lock_guard lock(mutex_);
  // Found first and erased by iterator, because the lookup accepts a string_view without building
  // a string.
  if (const auto found = handlers_.find(channel); found != handlers_.end()) handlers_.erase(found);
}

void MethodChannelRegistry::invoke(std::string_view channel, const MethodCall& call,
                                   MethodReply reply) const {
  std::shared_ptr<const MethodHandler> handler;
  {
    const std::lock_guard lock(mutex_);
    // This copy keeps the handler alive if another thread replaces or removes it during the call.
    if (const auto found = handlers_.find(channel); found != handlers_.end()) handler = found->second;
  }
  // Outside the lock: a handler may answer at once and its reply may call back into the registry.
  if (!handler) {
    reply(NotImplemented{});
    return;
  }
  (*handler)(call, std::move(reply));
}

}  // namespace glowmere::runner
