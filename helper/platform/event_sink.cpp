#include "platform/event_sink.h"

#include <syslog.h>

#include <atomic>
#include <mutex>

#include "platform/system_roots.h"

namespace hoistwarden::platform {
namespace {

class SyslogEventSink final : public EventSink {
 public:
  void write(const char* source, std::uint32_t eventId, EventType type,
             std::string_view text) noexcept override {
    const int priority = type == EventType::error ? LOG_ERR : LOG_INFO;
    // openlog keeps the ident pointer until closelog; the lock keeps two reports from mixing
    // their sources. The source is opened and closed around every single report.
    std::lock_guard lock(mutex_);
    ::openlog(source, LOG_PID, LOG_USER);
    ::syslog(priority, "%u %.*s", static_cast<unsigned>(eventId), static_cast<int>(text.size()), text.data());
    ::closelog();
    AppendTestEventRecord(eventId, type, text);
  }

 private:
  std::mutex mutex_;
};

SyslogEventSink system_sink;
std::atomic<EventSink*> current_sink{&system_sink};

}  // namespace

EventSink& CurrentEventSink() noexcept {
  return *current_sink.load();
}

EventSink& ReplaceEventSink(EventSink* sink) noexcept {
  return *current_sink.exchange(sink != nullptr ? sink : &system_sink);
}

}  // namespace hoistwarden::platform
