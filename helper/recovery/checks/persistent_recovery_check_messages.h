/*
 * Holds the fixed English texts with which recovery checks refuse or fail, so that throwing code
 * and code that compares messages share the same bytes. They are whole messages except the last
 * two, which enclose a role name.
 */
#pragma once

#include <string_view>

namespace hoistwarden::recovery::recovery_check_message {

// The recovery checks and probes; each is raised as a WindowsPersistentRecoveryError.
inline constexpr std::string_view kAuthorityTokenUnavailable =
    "autonomous recovery process token is unavailable";
inline constexpr std::string_view kAuthorityIdentityUnavailable =
    "autonomous recovery process identity is unavailable";
inline constexpr std::string_view kPortableHostAuthorityRejected =
    "portable autonomous recovery host authority is rejected";
inline constexpr std::string_view kProtectedNeedsLocalSystem =
    "protected autonomous recovery requires LocalSystem";
inline constexpr std::string_view kHelperIdentityChanged = "autonomous recovery helper identity changed";
inline constexpr std::string_view kCallerProcessUnavailable = "recovery caller process is unavailable";
inline constexpr std::string_view kCallerExecutableUnavailable = "recovery caller executable is unavailable";
// Raised for a negative pidfd, before the caller's program is looked up.
inline constexpr std::string_view kCallerProcessInvalid = "recovery caller process is invalid";
// Covers a program without a measured identity, a signer the policy does not allow and a program
// replaced at its path, without telling which.
inline constexpr std::string_view kCallerIdentityRejected =
    "recovery caller Authenticode identity is rejected";
inline constexpr std::string_view kPortableCallerNotGeneration =
    "portable recovery caller is not a frozen transaction generation";
// One text for a wrong digest, signer or place in the target, and for a program no longer at its
// path.
inline constexpr std::string_view kInnoCallerNotGeneration =
    "protected Inno recovery caller is not a frozen application generation";
inline constexpr std::string_view kCallerNotTransactionApplication =
    "recovery caller is not the transaction application";
// The poll itself failed; an executor that has exited is an ordinary answer, not this error.
inline constexpr std::string_view kExecutorLivenessCheckFailed =
    "persistent transaction executor liveness check failed";
inline constexpr std::string_view kParentUnavailable = "persistent transaction parent is unavailable";
inline constexpr std::string_view kParentNotAuthoritative =
    "persistent transaction parent is not authoritative";
inline constexpr std::string_view kJournalCorruptOrTorn = "persistent transaction journal is corrupt or torn";
inline constexpr std::string_view kJournalBindingChanged = "persistent transaction journal binding changed";
inline constexpr std::string_view kJournalStateNotMonotonic =
    "persistent transaction journal state is not monotonic";
inline constexpr std::string_view kCoordinationDependencyUnavailable =
    "pending recovery coordination dependency is unavailable";
// Raised when an attempt asks for a later retry but its result code is not recoveryRequired.
inline constexpr std::string_view kActiveOwnerReturnedTerminal =
    "active recovery owner returned a terminal result";

// "persistent transaction <role> cannot be inspected".
inline constexpr std::string_view kInspectPrefix = "persistent transaction ";
// The leading space sets it off from the role: "executor" gives "persistent transaction executor
// cannot be inspected".
inline constexpr std::string_view kInspectSuffix = " cannot be inspected";

}  // namespace hoistwarden::recovery::recovery_check_message
