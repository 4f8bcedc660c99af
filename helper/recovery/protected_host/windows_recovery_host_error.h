/*
 * Gives the protected recovery host one error type and the fixed texts it is raised with. The tag
 * makes that error a type of its own, so it can be caught apart from other core::MessageError
 * types. Code raises it through ThrowRecoveryHostError() with one of the constants, and several
 * constants stand for more than one cause, so a text alone does not always name the failed check.
 */
#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::recovery {

// The error of the protected recovery host: one English message of `recovery_host_message`.
using WindowsRecoveryHostError = core::MessageError<struct WindowsRecoveryHostErrorTag>;

// Being noreturn, it lets a caller end a branch with this call and no return value after it.
[[noreturn]] inline void ThrowRecoveryHostError(std::string_view message) {
  throw WindowsRecoveryHostError(message);
}

// Every message of the protected recovery host, shared by the code and its tests.
namespace recovery_host_message {
inline constexpr std::string_view kAuthorityInvalid = "Windows recovery task authority is invalid";
inline constexpr std::string_view kDefinitionInvalid = "Windows recovery task definition is invalid";
inline constexpr std::string_view kTimeoutInvalid = "Windows recovery host startup timeout is invalid";
// Raised when the event's SDDL text does not parse; it says nothing about the task's own DACL.
inline constexpr std::string_view kDaclConstructionFailed =
    "Windows recovery readiness DACL construction failed";
// For the side that creates the event; the side that sets it uses kEventCannotBeOpened.
inline constexpr std::string_view kEventUnavailable = "Windows recovery readiness event is unavailable";
inline constexpr std::string_view kRootFolderUnavailable = "Task Scheduler root folder is unavailable";
// Covers registering, opening and reading the task as well as a read-back that differs from what
// was registered.
inline constexpr std::string_view kRegistrationIncomplete =
    "Task Scheduler protected recovery registration was incomplete";
inline constexpr std::string_view kStartFailed = "Task Scheduler protected recovery start failed";
// Also raised when waiting on the event fails or the task's state cannot be read.
inline constexpr std::string_view kExitedBeforeReadiness =
    "Task Scheduler recovery host exited before readiness";
inline constexpr std::string_view kStartupTimedOut = "Task Scheduler recovery host startup timed out";
inline constexpr std::string_view kRemovalFailed = "Task Scheduler recovery host removal failed";
inline constexpr std::string_view kEventCannotBeOpened = "Windows recovery readiness event cannot be opened";
inline constexpr std::string_view kEventCannotBeSignalled =
    "Windows recovery readiness event cannot be signalled";
// The audit of the registered task.
inline constexpr std::string_view kSecurityReadbackFailed =
    "Task Scheduler security descriptor readback failed";
inline constexpr std::string_view kSecurityReadbackEmpty =
    "Task Scheduler security descriptor readback is empty";
inline constexpr std::string_view kSecurityReadbackInvalid =
    "Task Scheduler security descriptor readback is invalid";
inline constexpr std::string_view kOwnerOrProtectedDaclMissing =
    "Task Scheduler owner or protected DACL readback failed";
// Used for the stored descriptor and also for a task directory whose real uid or gid is not 0.
inline constexpr std::string_view kOwnerNotLocalSystem = "Task Scheduler owner/group is not LocalSystem";
inline constexpr std::string_view kDaclCountChanged = "Task Scheduler DACL authority count changed";
inline constexpr std::string_view kDaclUnreadable = "Task Scheduler DACL readback is unreadable";
inline constexpr std::string_view kDaclUnsupportedAuthority =
    "Task Scheduler DACL contains unsupported authority";
inline constexpr std::string_view kDaclLacksGenericAll =
    "Task Scheduler trusted authority lacks generic all access";
// Used for an entry naming another SID, and for group or other mode bits or an ACL on the real
// directory.
inline constexpr std::string_view kDaclUntrustedAuthority =
    "Task Scheduler DACL grants an untrusted authority";
inline constexpr std::string_view kDaclIncomplete = "Task Scheduler DACL is incomplete";
}  // namespace recovery_host_message

}  // namespace hoistwarden::recovery
