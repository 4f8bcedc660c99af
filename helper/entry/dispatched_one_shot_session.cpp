/*
 * Sets up and runs one install session for a caller on a pipe. StartDispatchedOneShotSession
 * validates its inputs, fixes an absolute deadline, confirms the caller through RetainCaller, and
 * then builds the channel, exit monitors and session that the runner joins. A failed check throws
 * WindowsOneShotTransportError before any of them exists.
 */
#include "entry/dispatched_one_shot_session.h"

#include <limits>
#include <utility>

#include "core/native_install_session_runner.h"
#include "platform/file_system_calls.h"
#include "platform/owned_handle.h"
#include "platform/process_record.h"
#include "platform/process_start_identity.h"
#include "recovery/pipe_session/windows_caller_exit_monitor.h"
#include "recovery/pipe_session/windows_one_shot_pipe_channel.h"
#include "recovery/pipe_session/windows_one_shot_transport_error.h"

namespace hoistwarden::entry {
namespace {

using recovery::WindowsOneShotTransportError;

// A duplicate of the pipe caller's pidfd that still names the live process `processId` with the start
// identity the original names.
platform::OwnedHandle RetainCaller(std::int64_t processId, int callerProcess) {
  platform::OwnedHandle duplicate;
  std::int64_t expectedIdentity = 0;
  std::int64_t retainedIdentity = 0;
  std::int64_t retainedProcessId = 0;
  // The && chain stops at the first failure, so the duplicate is not used unless it was made.
  // Process ids can be reused, so the start identity is compared as well as the id.
  const bool retained =
      callerProcess >= 0 && platform::ReadPidfdStartIdentity(callerProcess, expectedIdentity) == 0 &&
      platform::DuplicateDescriptor(callerProcess, duplicate) == 0 &&
      platform::ProcessIdOfPidfd(duplicate.get(), retainedProcessId) == 0 && retainedProcessId == processId &&
      platform::ReadPidfdStartIdentity(duplicate.get(), retainedIdentity) == 0 &&
      retainedIdentity == expectedIdentity;
  if (!retained) {
    throw WindowsOneShotTransportError(core::dispatched_session_message::kCallerNotRetained);
  }
  return duplicate;
}

}  // namespace

bool StartupDeadlineFits(std::int64_t now, std::int64_t timeoutMs) noexcept {
  // Written as a subtraction so that nothing overflows for a positive timeout. With a timeout of
  // 5000, now may be at most the maximum less 5000, where the later sum is exactly the maximum.
  return now >= 0 && now <= std::numeric_limits<std::int64_t>::max() - timeoutMs;
}

void StartDispatchedOneShotSession(DispatchedSession session, std::string firstFrame) {
  if (!session.clock || session.timeoutMs <= 0 || firstFrame.empty()) {
    throw WindowsOneShotTransportError(core::dispatched_session_message::kInvalidDependencies);
  }
  // Read before session.clock is moved into the install session below.
  const std::int64_t now = session.clock();
  if (!StartupDeadlineFits(now, session.timeoutMs)) {
    throw WindowsOneShotTransportError(core::dispatched_session_message::kDeadlineOverflow);
  }
  // Declared before the channel and the monitors, which receive its raw descriptor, so it is
  // destroyed after them.
  const platform::OwnedHandle caller = RetainCaller(session.callerProcessId, session.callerProcess);
  recovery::WindowsOneShotPipeChannel channel(session.pipe, caller.get(), now + session.timeoutMs,
                                              platform::SystemClock());
  recovery::WindowsCallerExitMonitorFactory monitors(session.callerProcessId, caller.get(), session.policy,
                                                     session.callerProgram, platform::SystemClock());
  core::NativeInstallSession installSession(session.authorizer, std::move(session.tokenSource),
                                            std::move(session.digest), std::move(session.clock),
                                            session.readyLifetimeMs);
  core::NativeInstallSessionRunner(installSession, monitors).run(channel, firstFrame);
}

}  // namespace hoistwarden::entry
