/*
 * Posts share the lock while sending, so they can overlap; setSender() and stop() take it
 * exclusively and wait for them.
 */
#include "engine/reply_poster.h"

#include <mutex>

namespace lumen {

void ReplyPoster::setSender(Sender send) {
  std::unique_lock lock(mutex_);
  send_ = std::move(send);
}

bool ReplyPoster::post(std::int64_t port, const Message& message) {
  std::shared_lock lock(mutex_);
  if (stopped_ || !send_) {
    return false;
  }
  return send_(port, message);
}

void ReplyPoster::stop() {
  std::unique_lock lock(mutex_);
  stopped_ = true;
}

}  // namespace lumen
