#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/owned_handle.h"
#include "support/fake_helper_script.h"
#include "system/frame_connection.h"

namespace glowmere::runner::testing {

// What one run of the fake helper knows once it is connected.
struct FakeHelperContext {
  std::filesystem::path folder;
  FakeHelperScript script;
  std::string nonce;
  bool sameUser = false;
  pid_t callerPid = 0;
  hoistwarden::platform::OwnedHandle callerPidfd;
  // The caller's start identity text, read through the pidfd once connected.
  std::string callerStartIdentity;
  // The policy beside the helper, as the helper's own parser reads it.
  std::string policyText;
};

// The first frame arrives within this time, as in the helper (30 s protected, 90 s same-user).
SteadyDeadline FirstFrameDeadline(const FakeHelperContext& context);

// Serves an install request; throws when the conversation fails.
void ServeInstallRequest(FakeHelperContext& context, FrameConnection& connection, const std::string& request);
// Serves a persistent recovery request; throws when the request is refused.
void ServeRecoveryRequest(FakeHelperContext& context, FrameConnection& connection,
                          const std::string& request);

// Returns once the caller has exited; throws when `deadline` passes first.
void WaitForCallerExit(const FakeHelperContext& context, SteadyDeadline deadline);

// The whole content of a file the test wrote beside the fake helper.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace glowmere::runner::testing
