#pragma once

#include <string_view>

// The helper's outcome table: the exit codes of its modes and the messages its pipe sessions fail with,
// which the helper raises, the application's runner meets and the tests (the runner's fake helper
// among them) compare against. Nothing else spells them.
namespace hoistwarden::core {

// The process exit codes of the helper; the numbers are those of the Windows errors they stand for.
namespace helper_exit_code {
inline constexpr int kSuccess = 0;
inline constexpr int kHelperUnavailable = 2;   // ERROR_FILE_NOT_FOUND
inline constexpr int kModeFailed = 5;          // ERROR_ACCESS_DENIED
inline constexpr int kBadArguments = 160;      // ERROR_BAD_ARGUMENTS
inline constexpr int kPipeNotConnected = 258;  // WAIT_TIMEOUT
inline constexpr int kElevationRule = 740;     // ERROR_ELEVATION_REQUIRED
inline constexpr int kRetry = 1237;            // ERROR_RETRY
}  // namespace helper_exit_code

// Every message of the request codec and its service, shared by the code and its tests.
namespace persistent_recovery_message {
inline constexpr std::string_view kNotCanonical = "persistent recovery request is not canonical JSON";
inline constexpr std::string_view kFieldsInvalid = "persistent recovery request fields are invalid";
inline constexpr std::string_view kRequestInvalid = "persistent recovery request is invalid";
inline constexpr std::string_view kValidationFailed = "invalid persistent recovery request";
inline constexpr std::string_view kBindingChanged = "persistent recovery request transport binding changed";
inline constexpr std::string_view kDirectRecoveryRefused =
    "direct persistent recovery is not an app-facing operation";
}  // namespace persistent_recovery_message

// Every message of the dispatched session, shared by the code and its tests (raised as
// WindowsOneShotTransportError).
namespace dispatched_session_message {
inline constexpr std::string_view kInvalidDependencies = "invalid dispatched one-shot session dependencies";
inline constexpr std::string_view kDeadlineOverflow = "one-shot startup deadline overflow";
inline constexpr std::string_view kCallerNotRetained = "named-pipe caller cannot be retained";
}  // namespace dispatched_session_message

// Every message of the pipe's naming, connection and peer checks, shared by the code and its tests.
namespace named_pipe_message {
inline constexpr std::string_view kInvalidNonce = "nonce must be 32-byte base64url";
inline constexpr std::string_view kCannotConnect = "helper cannot connect to caller pipe";
inline constexpr std::string_view kProtectedRunnerRequired = "one-shot session runner is required";
inline constexpr std::string_view kPortableRunnerRequired = "portable session runner is required";
inline constexpr std::string_view kLocatorNotNonceDerived = "pipe locator is not nonce-derived";
inline constexpr std::string_view kServerPidUnavailable = "pipe server PID unavailable";
inline constexpr std::string_view kCallerValidationFailed = "caller process/token validation failed";
inline constexpr std::string_view kPortableCallerValidationFailed =
    "portable caller process/token validation failed";
// Reading the user of this process's own credentials.
inline constexpr std::string_view kOwnTokenOpenFailed = "OpenProcessToken failed";
inline constexpr std::string_view kOwnTokenUserSizeFailed = "TokenUser size failed";
inline constexpr std::string_view kOwnTokenUserFailed = "TokenUser failed";
inline constexpr std::string_view kOwnSidConversionFailed = "caller SID conversion failed";
// Reading the user of the pipe server's credentials.
inline constexpr std::string_view kPeerTokenOpenFailed = "peer OpenProcessToken failed";
inline constexpr std::string_view kPeerTokenUserSizeFailed = "peer TokenUser size failed";
inline constexpr std::string_view kPeerTokenUserFailed = "peer TokenUser failed";
inline constexpr std::string_view kPeerSidConversionFailed = "peer SID conversion failed";
}  // namespace named_pipe_message

// The refusal of a stage that is not a folder of the caller's own, which the runner's fake helper
// gives as the helper does.
namespace stage_refusal_message {
inline constexpr std::string_view kNotCanonicalDirectory = "stage path is not a canonical directory";
}  // namespace stage_refusal_message

// Every message of the channel, shared by the code and its tests.
namespace one_shot_transport_message {
inline constexpr std::string_view kInvalidHandles = "invalid one-shot pipe handles";
inline constexpr std::string_view kInvalidFrameLength = "invalid one-shot pipe frame length";
inline constexpr std::string_view kFrameTooLarge = "one-shot pipe frame is too large";
inline constexpr std::string_view kReadFailed = "one-shot pipe read failed";
inline constexpr std::string_view kWriteFailed = "one-shot pipe write failed";
inline constexpr std::string_view kCallerExited = "caller exited during one-shot pipe transfer";
inline constexpr std::string_view kTimedOut = "one-shot pipe transfer timed out";
inline constexpr std::string_view kInvalidProgress = "one-shot pipe transfer made invalid progress";
inline constexpr std::string_view kDeadlineExpired = "one-shot pipe deadline expired";
}  // namespace one_shot_transport_message

// Every message of the caller exit monitor, shared by the code and its tests.
namespace caller_exit_message {
inline constexpr std::string_view kPidMismatch = "request caller PID does not match named-pipe server";
inline constexpr std::string_view kNotRetained = "caller process cannot be retained";
inline constexpr std::string_view kPathUnavailable = "caller executable path unavailable";
inline constexpr std::string_view kChangedDuringVerification =
    "caller executable changed during verification";
inline constexpr std::string_view kStartIdentityUnavailable = "caller process start identity unavailable";
inline constexpr std::string_view kIdentityMismatch = "frozen caller identity does not match named-pipe peer";
inline constexpr std::string_view kInvalidPublisher = "invalid caller publisher UTF-8";
inline constexpr std::string_view kChangedBeforeExit = "caller executable changed before commit exit";
inline constexpr std::string_view kTimedOut = "caller exit timed out";
inline constexpr std::string_view kWaitFailed = "caller exit wait failed";
}  // namespace caller_exit_message

}  // namespace hoistwarden::core
