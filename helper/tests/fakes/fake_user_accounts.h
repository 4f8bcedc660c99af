/*
 * Stands in for the system's account database in tests, answering each lookup from a fixed table
 * handed over at construction.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "platform/user_account.h"

namespace hoistwarden::testing {

// An account database answered from a table of uid -> primary gid.
class FakeUserAccounts final : public platform::UserAccounts {
 public:
  explicit FakeUserAccounts(std::map<std::uint32_t, std::uint32_t> primaryGroups)
      : primaryGroups_(std::move(primaryGroups)) {}

  std::optional<platform::UserAccount> lookUp(std::uint32_t uid) const override {
    const auto found = primaryGroups_.find(uid);
    if (found == primaryGroups_.end()) {
      // An unlisted uid means "no such account", not an error.
      return std::nullopt;
    }
    // The home path is left empty, so this fake suits only code that needs the ids.
    return platform::UserAccount{.uid = uid, .primaryGid = found->second, .home = {}};
  }

 private:
  std::map<std::uint32_t, std::uint32_t> primaryGroups_;
};

}  // namespace hoistwarden::testing
