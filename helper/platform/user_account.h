#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hoistwarden::platform {

// What the account database (passwd) says of one user.
struct UserAccount {
  std::uint32_t uid = 0;
  std::uint32_t primaryGid = 0;
  std::string home;
};

// The account database; tests answer from a table.
class UserAccounts {
 public:
  virtual ~UserAccounts() = default;
  // nullopt when there is no entry or the lookup fails.
  virtual std::optional<UserAccount> lookUp(std::uint32_t uid) const = 0;
};

// getpwuid_r.
const UserAccounts& SystemUserAccounts() noexcept;

}  // namespace hoistwarden::platform
