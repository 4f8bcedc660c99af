/*
 * Sends each reported effect error to all attached ports, with one mutex keeping attach and
 * publish apart.
 */
#include "effect_error_streams.h"

#include <algorithm>

#include "effect_replies.h"
#include "reply_poster.h"

namespace lumen {

EffectErrorStreams& EffectErrorStreams::instance() {
  static EffectErrorStreams streams;
  return streams;
}

void EffectErrorStreams::attach(std::int64_t port) {
  std::lock_guard lock(mutex_);
  ports_.push_back(port);
}

void EffectErrorStreams::publish(const EffectError& error) {
  const Message item = successReply(effectErrorReply(error));
  std::lock_guard lock(mutex_);
  // Posts inside the erase predicate, so a single pass both delivers and drops.
  std::erase_if(ports_, [&item](std::int64_t port) { return !postReply(port, item); });
}

}  // namespace lumen
