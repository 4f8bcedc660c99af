#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/event_sink.h"
#include "platform/test_seam.h"

namespace hoistwarden::testing {

struct RecordedEvent {
  std::string source;
  std::uint32_t id;
  platform::EventType type;
  std::string text;
};

// Takes the place of the system log while it lives and keeps every event written to it.
class RecordingEventSink final : public platform::EventSink {
 public:
  RecordingEventSink() = default;
  RecordingEventSink(const RecordingEventSink&) = delete;
  RecordingEventSink& operator=(const RecordingEventSink&) = delete;
  ~RecordingEventSink() override = default;

  void write(const char* source, std::uint32_t eventId, platform::EventType type,
             std::string_view text) noexcept override {
    events.push_back({source, eventId, type, std::string(text)});
  }

  std::vector<RecordedEvent> events;

 private:
  platform::ScopedTestSeam<platform::EventSink> installed_{*this};
};

}  // namespace hoistwarden::testing
