#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/owned_handle.h"

namespace glowmere::runner::testing {

// A user without an account, for what must run as someone other than root.
struct ThrowawayUser {
  uid_t uid;
  gid_t gid;
};

// An id that no account on the machine uses; nothing when the tests do not run as root and so
// cannot act as another user.
std::optional<ThrowawayUser> FindThrowawayUser();

// A program started by a test, as the test's user or as `user`.
class ProgramRun {
 public:
  explicit ProgramRun(const std::vector<std::string>& argv, std::optional<ThrowawayUser> user = std::nullopt);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const noexcept { return pid_; }
  // Its exit code (128 + the signal when killed); fails the test, kills it and gives nothing when it
  // does not end in time.
  std::optional<int> awaitExit();

 private:
  pid_t pid_ = -1;
  hoistwarden::platform::OwnedHandle pidfd_;
  bool reaped_ = false;
};

}  // namespace glowmere::runner::testing
