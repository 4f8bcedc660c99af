#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <utility>

#include "platform/process_start_identity_source.h"

namespace hoistwarden::testing {

// Start identities from a table of process id -> identity; a process not in it does not exist.
class FakeProcessStartIdentities final : public platform::ProcessStartIdentitySource {
 public:
  explicit FakeProcessStartIdentities(std::map<std::int64_t, std::int64_t> identities)
      : identities_(std::move(identities)) {}

  int ofProcess(std::int64_t processId, std::int64_t& identity) const noexcept override {
    const auto found = identities_.find(processId);
    if (found == identities_.end()) {
      return ESRCH;
    }
    identity = found->second;
    return 0;
  }
  int ofPidfd(int, std::int64_t&) const noexcept override { return EBADF; }

 private:
  std::map<std::int64_t, std::int64_t> identities_;
};

}  // namespace hoistwarden::testing
