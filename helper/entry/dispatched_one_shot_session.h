#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/helper_outcome_table.h"
#include "core/native_install_session.h"
#include "core/native_install_session_interfaces.h"
#include "trust/caller_program_measurement.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::entry {

// Whether `now` (Unix milliseconds) is a time of the clock and `timeoutMs` can be added to it within the
// signed 64-bit range.
bool StartupDeadlineFits(std::int64_t now, std::int64_t timeoutMs) noexcept;

// What a dispatched one-shot session runs on: the connected pipe, the caller (the pipe server as the
// pipe session identified it, `callerProcess` its pidfd, borrowed), the session's one measurement of
// the caller's program, which the authorizer shares, the policy, the authorizer, the session's three
// callbacks and its Ready lifetime, and `timeoutMs`, the time from the clock reading within which the
// first frame must arrive and the session channel's default deadline.
struct DispatchedSession {
  int pipe;
  std::int64_t callerProcessId;
  int callerProcess;
  trust::CallerProgramMeasurement& callerProgram;
  const trust::WindowsHelperPolicy& policy;
  core::NativeInstallRequestAuthorizerV1& authorizer;
  core::NativeInstallReadyTokenSource tokenSource;
  core::NativeInstallSha256Function digest;
  core::NativeInstallClock clock;
  std::int64_t readyLifetimeMs;
  std::int64_t timeoutMs;
};

// Runs the one-shot install session whose request is `firstFrame`: a session of the authorizer and the
// three callbacks with the Ready lifetime, paired with the caller exit monitor of the pipe caller
// under the policy, on a channel of its own whose default deadline is the clock reading plus
// `timeoutMs`. The caller is held by a duplicate of the pipe session's pidfd `callerProcess`, never
// reopened by its id, so a process that was given the caller's id after it exited can never stand in
// for it: the duplicate must name the live process `callerProcessId` with the start identity read
// through `callerProcess`. The duplicate is closed when the session ends. Raises
// WindowsOneShotTransportError for missing dependencies, an overflowing deadline or a caller that
// cannot be retained; the session's errors pass through. The monitor takes the caller's program from
// `callerProgram`, the session's one measurement of it, which the authorizer shares.
void StartDispatchedOneShotSession(DispatchedSession session, std::string firstFrame);

}  // namespace hoistwarden::entry
