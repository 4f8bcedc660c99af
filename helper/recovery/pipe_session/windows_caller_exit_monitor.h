#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/helper_outcome_table.h"
#include "core/native_install_session_interfaces.h"
#include "platform/clock.h"
#include "platform/owned_handle.h"
#include "trust/caller_program_measurement.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// The caller as it was when its request was checked: its process and the file it runs.
struct FrozenCallerIdentity {
  std::uint32_t processId = 0;
  std::int64_t startIdentity = 0;
  trust::RetainedExecutableIdentity executableIdentity;
};

// The path of the program the process behind `callerProcess` (a pidfd) runs, read through that pidfd.
std::string QueryCallerExecutablePath(int callerProcess);

// Freezes the caller: its program's identity taken from the session's measurement `program` (whose
// failures keep their own error), which must be the very file the process runs, so a program replaced
// after the caller started or after it was measured is refused; then its start identity, read through
// the pidfd.
FrozenCallerIdentity CaptureFrozenCallerIdentity(std::uint32_t processId, int callerProcess,
                                                 trust::CallerProgramMeasurement& program);

// The frozen caller must be the one the request names, run a signed program, and carry the policy's
// publisher (or, for a portable policy, its digest-pinned program). Exact comparisons throughout.
void VerifyFrozenCallerIdentity(const core::NativeInstallCallerV1& requestCaller,
                                const FrozenCallerIdentity& frozen, const trust::WindowsHelperPolicy& policy);

// A publisher name in the form signer names are compared in: strict, non-empty UTF-8, unchanged.
std::string WidenCallerPublisher(std::string_view utf8);

// Makes the one monitor of a session for the process that serves the pipe. The pidfd, the policy and
// the session's measurement of the caller's program are borrowed and must outlive the factory; the
// monitor holds a duplicate of the pidfd.
class WindowsCallerExitMonitorFactory final : public core::NativeInstallCallerExitMonitorFactoryV1 {
 public:
  WindowsCallerExitMonitorFactory(std::int64_t callerProcessId, int callerProcess,
                                  const trust::WindowsHelperPolicy& policy,
                                  trust::CallerProgramMeasurement& callerProgram,
                                  const platform::Clock& clock) noexcept
      : callerProcessId_(callerProcessId),
        callerProcess_(callerProcess),
        policy_(policy),
        callerProgram_(callerProgram),
        clock_(clock) {}

  // Raises WindowsOneShotTransportError (or WindowsHelperTrustError from opening the program).
  std::unique_ptr<core::NativeInstallCallerExitMonitorV1> create(
      const core::NativeInstallCallerV1& requestCaller) override;

 private:
  std::int64_t callerProcessId_;
  int callerProcess_;
  const trust::WindowsHelperPolicy& policy_;
  trust::CallerProgramMeasurement& callerProgram_;
  const platform::Clock& clock_;
};

}  // namespace hoistwarden::recovery
