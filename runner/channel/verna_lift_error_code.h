#pragma once

#include <string_view>

namespace glowmere::runner {

// The codes of the PlatformErrors the "verna_lift" channel reports, shared by the code and its tests.
namespace verna_lift_error_code {
// The argument map lacks a key, holds another type, or a value of the wrong form.
inline constexpr std::string_view kInvalidArguments = "invalidArguments";
// The stage folder, its manifest or its provenance marker cannot be read or does not match the map.
inline constexpr std::string_view kStageRejected = "stageRejected";
// The install root or its identity marker cannot be read.
inline constexpr std::string_view kInstallRootRejected = "installRootRejected";
// The running application cannot name itself: start identity or executable digest unreadable.
inline constexpr std::string_view kCallerIdentityUnavailable = "callerIdentityUnavailable";
// The helper's policy cannot be read, or the helper cannot be started.
inline constexpr std::string_view kHelperUnavailable = "helperUnavailable";
// The request built from the map does not pass the helper's own request decoder.
inline constexpr std::string_view kInvalidInstallRequest = "invalidInstallRequest";
// The helper did not connect before the deadline of its mode.
inline constexpr std::string_view kHelperNotConnected = "helperNotConnected";
// The helper ended before it answered; details carry its exit code or signal.
inline constexpr std::string_view kHelperExited = "helperExited";
// The helper's Ready or acknowledgement is not the one of this request.
inline constexpr std::string_view kHelperRejected = "helperRejected";
// The helper's status answer is malformed or names another transaction.
inline constexpr std::string_view kInvalidHelperStatus = "invalidHelperStatus";
// The pipe failed: a frame could not be written in time, or an invalid frame arrived.
inline constexpr std::string_view kPipeFailed = "pipeFailed";
// Anything else that stopped the plugin; the message says what.
inline constexpr std::string_view kPluginFailure = "pluginFailure";
}  // namespace verna_lift_error_code

}  // namespace glowmere::runner
