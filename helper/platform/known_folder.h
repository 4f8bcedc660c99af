#pragma once

#include <optional>
#include <string>

#include "platform/user_account.h"

namespace hoistwarden::platform {

// The shell's known folders; tests name their own.
class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The running user's local application-data folder, nullopt when it cannot be named.
  virtual std::optional<std::string> localAppData() const = 0;
};

// The absolute $XDG_DATA_HOME, else "<home>/.local/share" with the home from the user's passwd entry.
// HOME is never read, and a process running as root ignores XDG_DATA_HOME too: whoever started it must
// not move its storage. nullopt when the user has no passwd entry or an empty home.
const KnownFolders& SystemKnownFolders() noexcept;

}  // namespace hoistwarden::platform
