#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace hoistwarden::platform {

// Where the helper's transactions and recovery read start identities (platform/process_start_identity.h)
// from; tests answer for processes of their own making.
class ProcessStartIdentitySource {
 public:
  virtual ~ProcessStartIdentitySource() = default;
  // ReadProcessStartIdentity and ReadPidfdStartIdentity: 0 or the errno.
  [[nodiscard]] virtual int ofProcess(std::int64_t processId, std::int64_t& identity) const noexcept = 0;
  [[nodiscard]] virtual int ofPidfd(int pidfd, std::int64_t& identity) const noexcept = 0;
};

// Reads the process records below `procRoot`.
class LinuxProcessStartIdentitySource final : public ProcessStartIdentitySource {
 public:
  explicit LinuxProcessStartIdentitySource(std::string procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
  int ofProcess(std::int64_t processId, std::int64_t& identity) const noexcept override;
  int ofPidfd(int pidfd, std::int64_t& identity) const noexcept override;

 private:
  std::string procRoot_;
};

// The source over /proc.
const ProcessStartIdentitySource& SystemProcessStartIdentities() noexcept;

}  // namespace hoistwarden::platform
