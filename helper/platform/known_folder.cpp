#include "platform/known_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/user_account.h"

namespace hoistwarden::platform {

std::optional<std::string> LocalAppDataPath() {
  const std::uint32_t uid = ::geteuid();
  if (uid != 0) {
    // XDG data homes are absolute; a relative value is ignored.
    const char* dataHome = ::secure_getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
      return std::string(dataHome);
    }
  }
  const std::optional<UserAccount> account = LookUpUserAccount(uid);
  if (!account || account->home.empty()) {
    return std::nullopt;
  }
  return account->home + "/.local/share";
}

}  // namespace hoistwarden::platform
