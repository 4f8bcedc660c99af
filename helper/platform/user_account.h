#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace hoistwarden::platform {

// What the account database (passwd) says of one user.
struct UserAccount {
  std::uint32_t uid = 0;
  std::uint32_t primaryGid = 0;
  std::string home;
};

// getpwuid_r; nullopt when there is no entry or the lookup fails.
std::optional<UserAccount> LookUpUserAccount(std::uint32_t uid);

// The primary group of a uid; the security mapping asks it, tests answer it from a table.
using PrimaryGroupLookup = std::function<std::optional<std::uint32_t>(std::uint32_t uid)>;
// Answers from LookUpUserAccount.
PrimaryGroupLookup SystemPrimaryGroupLookup();

}  // namespace hoistwarden::platform
