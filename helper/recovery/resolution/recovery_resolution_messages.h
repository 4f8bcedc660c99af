/*
 * Fixed failure texts for relaunching the application after a recovery, for the autonomous
 * recovery run and for a pending recovery that waits for its caller to exit. The code only defines
 * constants: each is an inline constexpr view of a string literal, so sources that include it
 * share one object per name and nothing is allocated or set up at run time. The literals have
 * static storage, so a view may be kept for as long as the process runs.
 */
#pragma once

#include <string_view>

namespace hoistwarden::recovery::recovery_resolution_message {

// Relaunch, autonomous recovery and resolution after exit; each is raised as a
// WindowsPersistentRecoveryError.
inline constexpr std::string_view kRelaunchDependencyUnavailable =
    "at-most-once relaunch dependency is unavailable";
inline constexpr std::string_view kTopologyNotRelaunchable =
    "recovered application topology is not relaunchable";
inline constexpr std::string_view kRolledBackIdentityChanged =
    "rolled-back application relaunch identity changed";
inline constexpr std::string_view kInnoRelaunchNotRequested =
    "protected Inno transaction did not request relaunch";
inline constexpr std::string_view kInnoOutcomeNotRelaunchable =
    "protected Inno recovered outcome is not relaunchable";
inline constexpr std::string_view kReadinessSignalUnavailable =
    "autonomous recovery readiness signal is unavailable";
inline constexpr std::string_view kExecutorWaitFailed = "persistent transaction executor wait failed";
inline constexpr std::string_view kCallerWaitFailed = "persistent transaction caller wait failed";
inline constexpr std::string_view kResolverIdentityUnavailable =
    "autonomous relaunch resolver identity is unavailable";
inline constexpr std::string_view kNotTerminal = "persistent transaction is not terminal";
inline constexpr std::string_view kAcknowledgementUnavailable =
    "pending recovery acknowledgement is unavailable";
// Tells of a caller that was still there after the acknowledgement, where kCallerWaitFailed tells
// of a wait that itself failed.
inline constexpr std::string_view kCallerDidNotExit =
    "pending recovery caller did not exit after acknowledgement";
inline constexpr std::string_view kRelaunchStateUnavailable =
    "pending recovery relaunch state is unavailable";
inline constexpr std::string_view kPendingResolverIdentityUnavailable =
    "pending recovery resolver identity is unavailable";
inline constexpr std::string_view kClaimAlreadyConsumed =
    "pending recovery relaunch claim is already consumed";

}  // namespace hoistwarden::recovery::recovery_resolution_message
