#pragma once

#include <cstdint>

namespace hoistwarden::transactions {

// Tells whether the process recorded as (id, start identity) still runs.
class WindowsProcessLivenessChecker {
 public:
  virtual ~WindowsProcessLivenessChecker() = default;
  virtual bool isAlive(std::uint32_t processId, std::uint64_t startIdentity) = 0;
};

// True when a process with that id runs and started at that start identity; false when it exited,
// when its id now belongs to another process, or when it cannot be read.
class Win32ProcessLivenessChecker final : public WindowsProcessLivenessChecker {
 public:
  bool isAlive(std::uint32_t processId, std::uint64_t startIdentity) override;
};

}  // namespace hoistwarden::transactions
