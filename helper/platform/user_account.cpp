/*
 * Looks up users in the passwd database through getpwuid_r and hands out one shared, stateless
 * instance.
 */
#include "platform/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace hoistwarden::platform {
namespace {

// No sane passwd entry comes near this; a larger one is treated as missing.
constexpr std::size_t kMaxBufferBytes = 1 << 20;

class PasswdAccounts final : public UserAccounts {
 public:
  std::optional<UserAccount> lookUp(std::uint32_t uid) const override {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    // ERANGE means the buffer was too small. It doubles until it reaches the limit: from 4096
    // bytes, eight doublings give 1048576, which is tried once before giving up.
    while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kMaxBufferBytes) {
      buffer.resize(buffer.size() * 2);
    }
    // A missing entry is reported as error 0 with a null result, so both are checked.
    if (error != 0 || found == nullptr) {
      return std::nullopt;
    }
    // pw_dir points into the local buffer, so the home is copied into a string before that buffer
    // goes.
    return UserAccount{.uid = found->pw_uid, .primaryGid = found->pw_gid, .home = found->pw_dir};
  }
};

}  // namespace

const UserAccounts& SystemUserAccounts() noexcept {
  static const PasswdAccounts accounts;
  return accounts;
}

}  // namespace hoistwarden::platform
