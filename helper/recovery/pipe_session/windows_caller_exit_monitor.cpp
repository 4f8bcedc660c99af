/*
 * Checks that the process behind a pidfd is the caller a request names, then hands out a monitor
 * that waits for it to exit. The factory compares the process id, duplicates the pidfd, checks
 * where the program is installed, freezes the program's identity and start identity, and compares
 * them with the request and the policy. The monitor is built only after all of that has passed,
 * and it takes over the duplicate, the path and the frozen identity. It compares the program file
 * with that identity once more before it waits. Each refusal raised here is a
 * WindowsOneShotTransportError.
 */
#include "recovery/pipe_session/windows_caller_exit_monitor.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "core/helper_event.h"
#include "core/text_validators.h"
#include "platform/file_system_calls.h"
#include "platform/process_exit_wait.h"
#include "platform/process_handle.h"
#include "platform/process_start_identity.h"
#include "platform/test_build_hooks.h"
#include "recovery/pipe_session/windows_one_shot_transport_error.h"
#include "transactions/file_identity.h"
#include "trust/protected_install_location.h"
#include "trust/trust_path.h"

namespace hoistwarden::recovery {
namespace {

// The largest value of 32 unsigned bits, so an id that passes the range check survives the cast to
// std::uint32_t in create unchanged.
constexpr std::int64_t kLargestCallerProcessId = 4294967295;

bool IsValidProcessId(std::int64_t processId) {
  return processId >= 1 && processId <= kLargestCallerProcessId;
}

// Whether the file at `path` is the one the process behind the pidfd was started from: a program
// renamed over it after the start would otherwise lend the running one its identity.
bool RunsProgramAtPath(int callerProcess, const std::string& path) {
  platform::FileStatus atPath;
  platform::FileStatus running;
  // A failed status read on either side counts as a mismatch, so a program file removed from its
  // path is refused just like a replaced one.
  return platform::StatEntry(AT_FDCWD, path, atPath) == 0 &&
         platform::RunningImageStatus(callerProcess, running) == 0 &&
         transactions::IsSameObject(atPath, running);
}

// Root hashes and verifies whatever program the pipe server runs, up to kMaxExecutableBytes, so a
// protected session first checks what costs no read: the application it serves is installed below one
// of the sealed install roots, in folders only root controls. A program anywhere else is not the
// caller the policy accepts, whatever it holds. A same-user session reads only the user's own files.
void RequireProtectedCallerPlace(const std::string& path, const trust::WindowsHelperPolicy& policy) {
  if (policy.portable()) {
    return;
  }
  // With no install roots in the policy any_of gives false, so a session that is not portable is
  // then refused rather than let through.
  const bool sealedRoot =
      std::any_of(policy.installRoots().begin(), policy.installRoots().end(),
                  [&](const std::string& root) { return trust::IsStrictlyInsideRoot(path, root); });
  if (!sealedRoot || !trust::IsInRootControlledFolder(path)) {
    throw WindowsOneShotTransportError(core::caller_exit_message::kIdentityMismatch);
  }
}

// Waits for the caller's exit, having proved that the program file at the frozen path is still the
// frozen one.
class WindowsCallerExitMonitor final : public core::NativeInstallCallerExitMonitorV1 {
 public:
  // Takes ownership of the pidfd, path and identity, but keeps only a reference to the clock,
  // which must outlive the monitor.
  WindowsCallerExitMonitor(platform::OwnedHandle callerProcess, std::string executablePath,
                           trust::RetainedExecutableIdentity executableIdentity, const platform::Clock& clock)
      : callerProcess_(std::move(callerProcess)),
        executablePath_(std::move(executablePath)),
        executableIdentity_(std::move(executableIdentity)),
        clock_(clock) {}

  // Returns normally only when the process has exited; every other result throws. Event 1
  // therefore means that the identity check passed and event 2 that the exit was seen.
  void waitForExit(std::int64_t deadlineUnixMilliseconds) override {
    if (!trust::ExecutableIdentityMatchesPath(executablePath_, executableIdentity_)) {
      throw WindowsOneShotTransportError(core::caller_exit_message::kChangedBeforeExit);
    }
    core::ReportHelperEvent(1);
    // The deadline is a point in time, not a duration. The remainder is computed after the
    // identity check, so the time that check took counts against it.
    const std::optional<std::int64_t> left =
        platform::RemainingWaitMilliseconds(deadlineUnixMilliseconds, clock_.unixMilliseconds());
    if (!left) {
      throw WindowsOneShotTransportError(core::one_shot_transport_message::kDeadlineExpired);
    }
    switch (platform::WaitForProcessExit(callerProcess_.get(), *left)) {
      case platform::ProcessExitWait::exited:
        break;
      case platform::ProcessExitWait::timedOut:
        throw WindowsOneShotTransportError(core::caller_exit_message::kTimedOut);
      case platform::ProcessExitWait::failed:
        throw WindowsOneShotTransportError(core::caller_exit_message::kWaitFailed);
    }
    core::ReportHelperEvent(2);
  }

 private:
  // A pidfd stays bound to one process, so the wait cannot move to a later process that was given
  // the same id.
  platform::OwnedHandle callerProcess_;
  std::string executablePath_;
  trust::RetainedExecutableIdentity executableIdentity_;
  const platform::Clock& clock_;
};

}  // namespace

std::string QueryCallerExecutablePath(int callerProcess) {
  std::string path;
  // The empty test has to come before front(), which is undefined on an empty string. A relative
  // path is refused because it would be resolved against the helper's own working directory.
  if (platform::ExecutablePathOfProcess(callerProcess, path) != 0 || path.empty() || path.front() != '/') {
    throw WindowsOneShotTransportError(core::caller_exit_message::kPathUnavailable);
  }
  return path;
}

// Brackets the measurement between two comparisons of the path with the running image, and reads
// the start identity only once the program is settled. The process id is copied as given; create
// has already compared it with the id it was built for.
FrozenCallerIdentity CaptureFrozenCallerIdentity(std::uint32_t processId, int callerProcess,
                                                 trust::CallerProgramMeasurement& program) {
  const std::string path = QueryCallerExecutablePath(callerProcess);
  FrozenCallerIdentity frozen;
  frozen.processId = processId;
  platform::RunTestBuildHook(platform::TestBuildHookPoint::betweenCallerPathReadAndOpen, path);
  // Checked before the program is read, so that no other file is hashed, and after, so that the file
  // measured is still the one the process runs.
  if (!RunsProgramAtPath(callerProcess, path)) {
    throw WindowsOneShotTransportError(core::caller_exit_message::kChangedDuringVerification);
  }
  const std::optional<trust::RetainedExecutableIdentity> measured = program.identityAt(path);
  if (!measured) {
    throw WindowsOneShotTransportError(core::caller_exit_message::kChangedDuringVerification);
  }
  frozen.executableIdentity = *measured;
  // The first test ties the path to what was measured, the second ties it to what the process
  // runs. Either alone would leave room for a file that was measured but is not running, or the
  // reverse.
  if (!trust::ExecutableIdentityMatchesPath(path, frozen.executableIdentity) ||
      !RunsProgramAtPath(callerProcess, path)) {
    throw WindowsOneShotTransportError(core::caller_exit_message::kChangedDuringVerification);
  }
  // An id can be reused after a process ends, so it is stored together with the start identity,
  // and VerifyFrozenCallerIdentity compares both.
  if (platform::ReadPidfdStartIdentity(callerProcess, frozen.startIdentity) != 0) {
    throw WindowsOneShotTransportError(core::caller_exit_message::kStartIdentityUnavailable);
  }
  return frozen;
}

std::string WidenCallerPublisher(std::string_view utf8) {
  if (utf8.empty() || !core::IsStrictUtf8(utf8)) {
    throw WindowsOneShotTransportError(core::caller_exit_message::kInvalidPublisher);
  }
  return std::string(utf8);
}

void VerifyFrozenCallerIdentity(const core::NativeInstallCallerV1& requestCaller,
                                const FrozenCallerIdentity& frozen,
                                const trust::WindowsHelperPolicy& policy) {
  const trust::WindowsHelperPolicyTexts& texts = policy.texts();
  const trust::RetainedExecutableIdentity& executable = frozen.executableIdentity;
  // A portable policy pins the digest and takes the signer name from the request; otherwise the
  // policy names the signer and the request must repeat it. WidenCallerPublisher comes last in
  // each chain, so an empty or malformed name raises its own message only when the comparisons
  // before it hold.
  const bool publisherHolds =
      policy.portable() ? texts.applicationSignerKind == "sha256" &&
                              texts.applicationSignerValue == requestCaller.executableSha256 &&
                              executable.signerName == WidenCallerPublisher(requestCaller.signerIdentity)
                        : requestCaller.signerIdentity == texts.applicationSignerValue &&
                              executable.signerName == WidenCallerPublisher(texts.applicationSignerValue);
  // These conditions apply to both kinds of policy, so a matching digest does not replace a
  // trusted signature. The requested id is compared at 64 bits: 4294967297 is out of range here
  // and is not cut down to 1.
  if (!publisherHolds || !IsValidProcessId(requestCaller.processId) ||
      requestCaller.processId != frozen.processId ||
      requestCaller.processStartIdentity != platform::FormatProcessStartIdentity(frozen.startIdentity) ||
      requestCaller.executableSha256 != executable.sha256 ||
      requestCaller.packageId != texts.applicationPackageId || !executable.authenticodeTrusted) {
    throw WindowsOneShotTransportError(core::caller_exit_message::kIdentityMismatch);
  }
}

std::unique_ptr<core::NativeInstallCallerExitMonitorV1> WindowsCallerExitMonitorFactory::create(
    const core::NativeInstallCallerV1& requestCaller) {
  if (!IsValidProcessId(requestCaller.processId) || requestCaller.processId != callerProcessId_) {
    throw WindowsOneShotTransportError(core::caller_exit_message::kPidMismatch);
  }
  platform::OwnedHandle retained;
  // The duplicate gives the monitor a descriptor of its own, which stays usable whatever happens
  // to the borrowed one. All later steps read through it.
  if (callerProcess_ < 0 || platform::DuplicateDescriptor(callerProcess_, retained) != 0) {
    throw WindowsOneShotTransportError(core::caller_exit_message::kNotRetained);
  }
  std::string path = QueryCallerExecutablePath(retained.get());
  // Must stay ahead of the capture, which is the step that has the program measured.
  RequireProtectedCallerPlace(path, policy_);
  // The capture queries the path again through the same pidfd. The monitor keeps the path whose
  // place was checked above, and waitForExit compares the frozen identity with the file there.
  FrozenCallerIdentity frozen = CaptureFrozenCallerIdentity(
      static_cast<std::uint32_t>(requestCaller.processId), retained.get(), callerProgram_);
  VerifyFrozenCallerIdentity(requestCaller, frozen, policy_);
  // The moves come last because the checks above still need the handle and the identity. If one of
  // them throws, the local objects are released and no monitor exists.
  return std::make_unique<WindowsCallerExitMonitor>(std::move(retained), std::move(path),
                                                    std::move(frozen.executableIdentity), clock_);
}

}  // namespace hoistwarden::recovery
