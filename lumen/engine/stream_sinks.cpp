/*
 * Sends each published message, wrapped once as a success reply, to the attached ports under one
 * mutex, so publishes never interleave.
 */
#include "engine/stream_sinks.h"

namespace lumen {

void StreamSinks::attach(std::int64_t port) {
  std::lock_guard lock(mutex_);
  ports_.push_back(port);
}

void StreamSinks::publish(const Message& item) {
  const Message reply = successReply(item);
  std::lock_guard lock(mutex_);
  std::erase_if(ports_, [this, &reply](std::int64_t port) { return !poster_.post(port, reply); });
}

}  // namespace lumen
