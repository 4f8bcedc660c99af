/*
 * Supplies fixed refusal texts as compile-time constants, so that code raising an error and code
 * checking for it use the same characters. The header has no logic and no state. In the process
 * proof, a constant is handed to the throwing helper at the point where a check fails, and the
 * wording is then what tells one failed check from another. Changing a text therefore changes what
 * a caller or a log reader sees, even though no control flow changes.
 */
#pragma once

#include <string_view>

namespace hoistwarden::recovery {

// Messages of the stable copy's preparation, the proof of a portable recovery run and the per-user
// recovery task, raised as WindowsPortableRecoveryHostError; shared by the code and its tests.
namespace portable_run_message {
// Each view points at a string literal, which lives as long as the program, so it can be passed on
// without a copy. Being inline, each constant is one object across all sources that include the
// header.
inline constexpr std::string_view kCallerIsAnotherUser = "portable recovery caller is another user";
inline constexpr std::string_view kSourceHelperUnavailable =
    "portable recovery source helper handle is unavailable";
inline constexpr std::string_view kSourcePolicyNotAdjacent =
    "portable recovery source policy is not adjacent";
inline constexpr std::string_view kSourcePolicyBindingChanged =
    "portable recovery source policy binding changed";
inline constexpr std::string_view kStableHostOverlapsApplication =
    "portable recovery stable host overlaps the current application";
inline constexpr std::string_view kStableSourceBindingChanged =
    "portable recovery stable source binding changed";
// The process proof raises this when the root, binding or host directory handle is not valid,
// before it opens a file beneath the host directory.
inline constexpr std::string_view kStableEndpointUnavailable =
    "portable recovery stable endpoint is unavailable";
inline constexpr std::string_view kStablePolicyDigestChanged =
    "portable recovery stable policy digest changed";
inline constexpr std::string_view kDestinationInitializationFailed =
    "portable recovery destination initialization failed";
inline constexpr std::string_view kDestinationWriteFailed = "portable recovery destination write failed";
inline constexpr std::string_view kDestinationFlushFailed = "portable recovery destination flush failed";
inline constexpr std::string_view kStablePolicyReadbackChanged =
    "portable recovery stable policy readback changed";
inline constexpr std::string_view kStableHelperReadbackChanged =
    "portable recovery stable helper readback changed";
inline constexpr std::string_view kHelperCopyInitializationFailed =
    "portable recovery helper copy initialization failed";
inline constexpr std::string_view kHelperSourceReadFailed = "portable recovery helper source read failed";
inline constexpr std::string_view kHelperCopyFailed = "portable recovery helper copy failed";
inline constexpr std::string_view kHelperCopyNotStable = "portable recovery helper copy was not stable";
// Covers all the comparisons in RequireRetainedHelperHandle: file kind, link count, volume, file
// id, digest and path. The text does not tell which of them failed.
inline constexpr std::string_view kRetainedHelperChanged =
    "portable recovery retained helper handle identity changed";
// Replaces the exception raised while looking up the executable's path, whose own text is not
// carried along.
inline constexpr std::string_view kExecutablePathUnavailable =
    "portable recovery current executable path is unavailable";
// Reported when the executable's path no longer matches the identity taken when it was opened. The
// retained-helper message above belongs to a later comparison, made on the file opened through the
// endpoint's directories.
inline constexpr std::string_view kStableHelperIdentityChanged =
    "portable recovery stable helper identity changed";
// Means that the running helper or the policy beside it has a path other than the one derived for
// this user, policy and helper. A correct copy started from another folder ends here.
inline constexpr std::string_view kOutsideStableEndpoint =
    "portable recovery process is outside the stable endpoint";
// In the process proof this concerns the policy file: its kind, link count, content or final path.
// A mismatch of the helper file has the retained-helper message instead.
inline constexpr std::string_view kStableEndpointReadbackChanged =
    "portable recovery stable endpoint readback changed";
// Raised after the process has passed its own proof, so the host itself was accepted and only its
// policy is not equal to the transaction's.
inline constexpr std::string_view kHostPolicyDiffers =
    "portable recovery host policy differs from the transaction policy";
inline constexpr std::string_view kTaskAuthorityInvalid = "portable recovery task authority is invalid";
inline constexpr std::string_view kTaskDefinitionInvalid = "portable recovery task definition is invalid";
inline constexpr std::string_view kAccountNameUnavailable = "portable recovery account name is unavailable";
inline constexpr std::string_view kStartupTimeoutInvalid = "portable recovery startup timeout is invalid";
inline constexpr std::string_view kReadinessDaclFailed =
    "portable recovery readiness DACL construction failed";
inline constexpr std::string_view kReadinessEventUnavailable =
    "portable recovery readiness event is unavailable";
inline constexpr std::string_view kReadinessEventCannotOpen = "portable recovery readiness event cannot open";
inline constexpr std::string_view kReadinessEventCannotSignal =
    "portable recovery readiness event cannot signal";
inline constexpr std::string_view kHostLaunchFailed = "portable recovery direct process launch failed";
inline constexpr std::string_view kHostExitedBeforeReadiness =
    "portable recovery host exited before readiness";
inline constexpr std::string_view kHostStateReadFailed = "portable recovery direct process state read failed";
inline constexpr std::string_view kHostStartupTimedOut = "portable recovery host startup timed out";
// From here on the texts begin with "Task Scheduler", while the ones above begin with "portable
// recovery". A search or filter by prefix has to know both.
inline constexpr std::string_view kRootFolderUnavailable = "Task Scheduler root folder is unavailable";
inline constexpr std::string_view kRegistrationIncomplete =
    "Task Scheduler portable recovery registration was incomplete";
inline constexpr std::string_view kLookupFailed = "Task Scheduler portable recovery lookup failed";
inline constexpr std::string_view kRemovalFailed = "Task Scheduler portable recovery removal failed";
inline constexpr std::string_view kDefinitionReadbackFailed = "Task Scheduler definition readback failed";
inline constexpr std::string_view kDaclReadbackFailed = "Task Scheduler DACL readback failed";
inline constexpr std::string_view kDaclReadbackInvalid = "Task Scheduler DACL readback is invalid";
inline constexpr std::string_view kExactUserDaclChanged = "Task Scheduler exact-user DACL changed";
inline constexpr std::string_view kPrincipalAuthorityChanged = "Task Scheduler principal authority changed";
inline constexpr std::string_view kTriggerCountChanged = "Task Scheduler trigger count changed";
inline constexpr std::string_view kLogonTriggerAuthorityChanged =
    "Task Scheduler logon trigger authority changed";
inline constexpr std::string_view kRecoverySemanticsChanged = "Task Scheduler recovery semantics changed";
inline constexpr std::string_view kActionCountChanged = "Task Scheduler action count changed";
inline constexpr std::string_view kFixedActionChanged = "Task Scheduler fixed action changed";
}  // namespace portable_run_message

}  // namespace hoistwarden::recovery
