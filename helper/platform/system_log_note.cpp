/*
 * Sends one note to syslog; the precision bounds the read, since a string_view need not end in
 * NUL.
 */
#include "platform/system_log_note.h"

#include <syslog.h>

namespace hoistwarden::platform {

void WriteSystemLogNote(const char* source, std::string_view text) noexcept {
  ::openlog(source, LOG_PID, LOG_USER);
  ::syslog(LOG_INFO, "%.*s", static_cast<int>(text.size()), text.data());
  ::closelog();
}

}  // namespace hoistwarden::platform
