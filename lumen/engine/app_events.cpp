/*
 * Builds events as two-item lists, whose leading number tells the kinds apart and so must be
 * unique, and passes emitted ones to the attached sinks.
 */
#include "app_events.h"

namespace lumen {

void AppEvents::attach(std::int64_t sinkPort) {
  sinks_.attach(sinkPort);
}

void AppEvents::emit(const Message& event) {
  sinks_.publish(event);
}

Message AppEvents::sceneChanged(std::int64_t sceneId) {
  return Message::list({Message::integer(0), Message::integer(sceneId)});
}

// The status stays one nested item.
Message AppEvents::engineStatusChanged(Message status) {
  return Message::list({Message::integer(1), std::move(status)});
}

Message AppEvents::fixtureDeviceHealthChanged(std::string device) {
  return Message::list({Message::integer(2), Message::text(std::move(device))});
}

}  // namespace lumen
