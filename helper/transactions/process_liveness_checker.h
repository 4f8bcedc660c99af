#pragma once

#include <cstdint>

#include "platform/process_start_identity_source.h"

namespace hoistwarden::transactions {

// Tells whether the process recorded as (id, start identity) still runs.
class WindowsProcessLivenessChecker {
 public:
  virtual ~WindowsProcessLivenessChecker() = default;
  virtual bool isAlive(std::uint32_t processId, std::int64_t startIdentity) = 0;
};

// True when a process with that id runs and has that start identity; false when it exited, when its id
// now belongs to another process, or when it cannot be read. Start identities never move with the wall
// clock, so a live owner is never taken for dead after the clock was stepped.
class Win32ProcessLivenessChecker final : public WindowsProcessLivenessChecker {
 public:
  explicit Win32ProcessLivenessChecker(const platform::ProcessStartIdentitySource& source)
      : source_(source) {}
  bool isAlive(std::uint32_t processId, std::int64_t startIdentity) override;

 private:
  const platform::ProcessStartIdentitySource& source_;
};

}  // namespace hoistwarden::transactions
