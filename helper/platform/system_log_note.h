#pragma once

#include <string_view>

namespace hoistwarden::platform {

// Writes `text` to the system log as information of `source` (NUL-terminated), outside the event
// table: no event reader counts it, and a test build records nothing of it. Best effort, never
// throws. For start-up, before the helper's threads log their events.
void WriteSystemLogNote(const char* source, std::string_view text) noexcept;

}  // namespace hoistwarden::platform
