/*
 * Finds the user's data directory from the environment or, failing that, from the account
 * database, deciding by effective uid.
 */
#include "platform/known_folder.h"

#include <stdlib.h>
#include <unistd.h>

namespace hoistwarden::platform {
namespace {

class XdgKnownFolders final : public KnownFolders {
 public:
  std::optional<std::string> localAppData() const override {
    const std::uint32_t uid = ::geteuid();
    if (uid != 0) {
      // XDG data homes are absolute; a relative value is ignored.
      const char* dataHome = ::secure_getenv("XDG_DATA_HOME");
      if (dataHome != nullptr && dataHome[0] == '/') {
        return std::string(dataHome);
      }
    }
    const std::optional<UserAccount> account = SystemUserAccounts().lookUp(uid);
    if (!account || account->home.empty()) {
      return std::nullopt;
    }
    return account->home + "/.local/share";
  }
};

}  // namespace

const KnownFolders& SystemKnownFolders() noexcept {
  static const XdgKnownFolders folders;
  return folders;
}

}  // namespace hoistwarden::platform
