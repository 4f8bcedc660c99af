#pragma once

#include <optional>
#include <string>

namespace hoistwarden::platform {

// The running user's local application-data folder, as the shell's known folder would give it: the
// absolute $XDG_DATA_HOME, else "<home>/.local/share" with the home from the user's passwd entry. HOME
// is never read, and a process running as root ignores XDG_DATA_HOME too: whoever started it must not
// move its storage. nullopt when the user has no passwd entry or an empty home.
std::optional<std::string> LocalAppDataPath();

}  // namespace hoistwarden::platform
