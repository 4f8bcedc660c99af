#include "app_events.h"

#include <algorithm>

#include "abi/reply_poster.h"

namespace lumen {

AppEvents& AppEvents::instance() {
  static AppEvents events;
  return events;
}

void AppEvents::attach(std::int64_t sinkPort) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(sinkPort);
}

void AppEvents::emit(const Message& event) {
  std::lock_guard lock(mutex_);
  const Message reply = successReply(event);
  std::erase_if(sinks_, [&reply](std::int64_t sink) { return !postReply(sink, reply); });
}

Message AppEvents::sceneChanged(std::int64_t sceneId) {
  return Message::list({Message::integer(0), Message::integer(sceneId)});
}

Message AppEvents::engineStatusChanged(Message status) {
  return Message::list({Message::integer(1), std::move(status)});
}

Message AppEvents::fixtureDeviceHealthChanged(std::string device) {
  return Message::list({Message::integer(2), Message::text(std::move(device))});
}

}  // namespace lumen
