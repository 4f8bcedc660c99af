#include "platform/event_sink.h"

#include <syslog.h>

#include <mutex>

#include "platform/system_roots.h"
#include "platform/test_seam.h"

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

}  // namespace

EventSink& CurrentEventSink() noexcept {
  EventSink* installed = TestSeam<EventSink>::Installed();
  return installed != nullptr ? *installed : system_sink;
}

}  // namespace hoistwarden::platform
