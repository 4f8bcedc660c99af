#pragma once

#include <cstdint>
#include <string_view>

namespace hoistwarden::platform {

// The type of a logged event, with the values the event table stores.
enum class EventType : std::uint16_t { error = 1, information = 4 };

// Where events of the helper go: the system log in production, a recorder that a test installs as
// its TestSeam<EventSink>. Writing is best effort and never throws.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // `source` is a NUL-terminated source name.
  virtual void write(const char* source, std::uint32_t eventId, EventType type,
                     std::string_view text) noexcept = 0;
};

// The sink events currently go to: the installed test seam, else the system log: syslog(3) with the
// source as ident, LOG_INFO or LOG_ERR, and the message "<event id> <text>" (a test build also records
// it in its test root: AppendTestEventRecord).
EventSink& CurrentEventSink() noexcept;

}  // namespace hoistwarden::platform
