/*
 * Declares the error type of the launchers and the fixed texts for its failures. The tag struct
 * makes the type distinct from the other message errors, so a handler for one does not catch
 * another merely because the template is the same. The texts run from obtaining a caller token,
 * through starting a process, to checking payload, parent and executable, and all are compile-time
 * constants that need no set-up order.
 */
#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::trust {

// The error of starting the application again and of verifying what is started.
using WindowsRelaunchError = core::MessageError<struct WindowsRelaunchErrorTag>;

// Every message of the launchers, shared by the code and its tests.
namespace relaunch_message {
inline constexpr std::string_view kTokenSourceUnavailable = "caller process token source is unavailable";
inline constexpr std::string_view kTokenCannotBeOpened = "caller process token cannot be opened";
inline constexpr std::string_view kTokenCannotBeDuplicated =
    "caller process primary token cannot be duplicated";
inline constexpr std::string_view kCallerPathInvalid = "caller-token relaunch path is invalid";
inline constexpr std::string_view kCallerEnvironmentUnavailable =
    "caller-token relaunch environment is unavailable";
// Kept apart from kPlainLaunchFailed, so the text alone tells whether the launch with a caller
// token or the plain one failed.
inline constexpr std::string_view kCallerLaunchFailed = "caller-token process relaunch failed";
inline constexpr std::string_view kProcessEnvironmentUnavailable =
    "process relaunch environment is unavailable";
inline constexpr std::string_view kPlainLaunchFailed = "CreateProcessW verified relaunch failed";
inline constexpr std::string_view kPathRejected = "stage provenance path rejected";
inline constexpr std::string_view kInvalidPayloadText = "invalid payload UTF-16";
// The text speaks of the payload, as kInvalidPayloadText does; only the encoding, UTF-8 against
// UTF-16, separates the two messages.
inline constexpr std::string_view kInvalidPublisherText = "invalid payload UTF-8";
inline constexpr std::string_view kSealMismatch = "helper payload seal mismatch";
inline constexpr std::string_view kExecutableMissing = "signed executable missing from payload seal";
inline constexpr std::string_view kFinalPathUnavailable = "payload final path unavailable";
inline constexpr std::string_view kAuthenticodeIdentityMismatch = "payload Authenticode identity mismatch";
inline constexpr std::string_view kPackageIdentityMismatch = "payload package/provenance identity mismatch";
inline constexpr std::string_view kParentUnavailable = "application parent unavailable";
inline constexpr std::string_view kParentNotAuthoritative = "application parent is not authoritative";
inline constexpr std::string_view kActivatedIdentityMismatch = "activated payload identity mismatch";
// Concerns the executable, while kFinalPathUnavailable concerns the payload; the shared words
// "final path unavailable" do not identify either one.
inline constexpr std::string_view kVerifiedFinalPathUnavailable =
    "verified executable final path unavailable";
inline constexpr std::string_view kProofMismatch = "executable Authenticode proof mismatch";
inline constexpr std::string_view kAutonomousCallerTokenUnavailable =
    "autonomous relaunch caller token is unavailable";
}  // namespace relaunch_message

}  // namespace hoistwarden::trust
