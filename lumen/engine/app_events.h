#pragma once

#include <cstdint>
#include <string>

#include "engine/message.h"
#include "engine/reply_poster.h"
#include "engine/stream_sinks.h"

namespace lumen {

// The engine's notices of changes the application did not ask for, sent to every open app-event
// stream in the order they are emitted. A stream whose port closed is dropped.
class AppEvents {
 public:
  explicit AppEvents(ReplyPoster& poster) : sinks_(poster) {}

  void attach(std::int64_t sinkPort);
  void emit(const Message& event);

  // Reply forms of the events: [0, scene id], [1, status], [2, device text].
  static Message sceneChanged(std::int64_t sceneId);
  static Message engineStatusChanged(Message status);
  static Message fixtureDeviceHealthChanged(std::string device);

 private:
  StreamSinks sinks_;
};

}  // namespace lumen
