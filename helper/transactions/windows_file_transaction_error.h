/*
 * Gives the directory transaction and the process start identities one error type and a shared set
 * of sentences. A failing step can pass a sentence and its error number to
 * ThrowFileTransactionError, which builds the final text and throws. A catcher then reads the
 * sentence plus a numeric suffix, so comparing that text for equality with a bare constant does
 * not match.
 */
#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::transactions {

// The error of the directory transaction and of process start identities: one English message.
using WindowsFileTransactionError = core::MessageError<struct WindowsFileTransactionErrorTag>;

// Raises the error with " (Win32 error <code>)" appended; `code` is the errno of the system call
// that failed (0 when none did).
[[noreturn]] void ThrowFileTransactionError(std::string_view message, int code);

// Every message of the directory transaction, shared by the code and its tests.
namespace file_transaction_message {
// Pinning.
inline constexpr std::string_view kPinnedTargetParentInvalid = "pinned target parent is invalid";
inline constexpr std::string_view kPinnedStageParentInvalid = "pinned stage parent is invalid";
inline constexpr std::string_view kPinnedStageRootInvalid = "pinned stage root is invalid";
// The text is a single identifier and not a sentence, so anything that matches it depends on the
// exact spelling and case.
inline constexpr std::string_view kStageNameRejected = "alternateDataStreamRejected";
inline constexpr std::string_view kParentIdentitiesDiffer =
    "pinned target and stage parent identities differ";
inline constexpr std::string_view kStageRootNotDirectory = "pinned stage root is not a directory";
inline constexpr std::string_view kStageLocatorMismatch =
    "pinned stage locator does not name the retained root";
// A rename within one volume only changes directory entries; across volumes the data would have to
// be copied, which is not one atomic step.
inline constexpr std::string_view kVolumesDiffer = "stage and target must share a volume";
inline constexpr std::string_view kArtifactExists = "derived transaction artifact already exists";
// Checks before every step.
inline constexpr std::string_view kParentOpenFailed = "target parent open failed";
inline constexpr std::string_view kParentNotOwnerControlled = "target parent is not owner-controlled";
inline constexpr std::string_view kTargetParentChanged = "target parent path identity changed";
inline constexpr std::string_view kStageParentChanged = "stage parent path identity changed";
inline constexpr std::string_view kRetainedIdentityChanged = "retained identity changed";
inline constexpr std::string_view kRetainedIdentityUnavailable = "retained identity unavailable";
inline constexpr std::string_view kPayloadIdentityChanged = "payload identity changed";
inline constexpr std::string_view kPayloadVerificationFailed = "payload verification failed";
inline constexpr std::string_view kTargetIdentityChanged = "target identity changed before mutation";
// A rename relative to an open directory handle stays bound to that directory even if its path is
// replaced meanwhile.
inline constexpr std::string_view kDurableRenameFailed = "handle-relative durable rename failed";
// Phases.
inline constexpr std::string_view kInitialSnapshotUnavailable = "initial journal snapshot is unavailable";
inline constexpr std::string_view kPreparedTwice = "transaction cannot be prepared twice";
// Ends in a colon and a space because a cause is meant to follow; without the space the two would
// run together.
inline constexpr std::string_view kLockAcquisitionFailedPrefix = "exclusive target lock acquisition failed: ";
inline constexpr std::string_view kPreparedSnapshotUnavailable = "prepared journal is unavailable";
inline constexpr std::string_view kCannotAcceptCommit =
    "transaction cannot accept commit in its current state";
inline constexpr std::string_view kNotPreparedForCommit = "transaction is not prepared for commit";
inline constexpr std::string_view kNotCancellable = "transaction is not a cancellable prepared transaction";
inline constexpr std::string_view kLockUnavailableForRelease = "transaction lock is unavailable for release";
// Process start identities.
inline constexpr std::string_view kOwnerNotRetained = "owner process cannot be retained";
inline constexpr std::string_view kOwnerHandleInvalid = "owner process handle is invalid";
// A process ID can be reused after its owner exits; the start identity tells the old owner from a
// newcomer with the same number.
inline constexpr std::string_view kOwnerStartUnavailable = "owner process start identity unavailable";
}  // namespace file_transaction_message

}  // namespace hoistwarden::transactions
