#pragma once

#include <string_view>

#include "core/errno_code.h"
#include "core/message_error.h"
#include "platform/system_error_kind.h"

namespace hoistwarden::transactions {

using WindowsTransactionJournalErrorKind = platform::SystemErrorKind;

// The error of the handle-relative file primitives, the identities and the journal: an English
// message, a kind that recovery decides on, and the errno of the failed system call (0 when the
// error comes from a check rather than a call): `kind()` and `code()`.
using WindowsTransactionJournalError =
    core::MessageError<struct WindowsTransactionJournalErrorTag, core::SystemFailureCode>;

// Raises the error of a failed system call; the kind follows from the errno (busy for a held lock,
// unsafeObject for a refused link, ioFailure otherwise).
[[noreturn]] void RaiseWindowsTransactionJournalError(int code, std::string_view message);
// Raises RaiseWindowsTransactionJournalError(error, message) when a system call failed (error != 0).
void RequireSystemSuccess(int error, std::string_view message);
// Raises an error whose kind a check decides rather than an errno; `code` is the errno behind it,
// if any.
[[noreturn]] void RaiseJournalError(WindowsTransactionJournalErrorKind kind, std::string_view message,
                                    int code = 0);

// Every message of these errors, shared by the code and its tests.
namespace journal_message {
// Names and relative paths.
inline constexpr std::string_view kComponentRejected =
    "alternateDataStreamRejected: expected one Windows path component";
inline constexpr std::string_view kRelativePathRejected = "relative authority path rejected";
inline constexpr std::string_view kRelativePathTooLong = "relative path is too long";
inline constexpr std::string_view kInvalidJournalUtf8 = "invalid journal UTF-8";
inline constexpr std::string_view kInvalidPathUtf8 = "invalid Windows Unicode path";
// Opening and identity.
inline constexpr std::string_view kOpenUnavailable = "NtCreateFile is unavailable";
inline constexpr std::string_view kRelativeOpenFailed = "NtCreateFile relative open failed";
inline constexpr std::string_view kIdentityQueryFailed = "file identity query failed";
inline constexpr std::string_view kReparsePointRejected = "reparse-point identity rejected";
inline constexpr std::string_view kHardLinkRejected = "hard-linked mutation object rejected";
inline constexpr std::string_view kSpecialFileRejected = "special file object rejected";
// Renaming and deleting through (parent, name).
inline constexpr std::string_view kHandleHasNoParent = "handle has no containing directory";
inline constexpr std::string_view kHandleNameChanged = "handle name no longer refers to the opened object";
inline constexpr std::string_view kRenameUnavailable = "NtSetInformationFile is unavailable";
inline constexpr std::string_view kRenameFailed = "handle-relative rename failed";
inline constexpr std::string_view kRenameRetriesFailed = "handle-relative rename extended fallback failed";
inline constexpr std::string_view kDeleteFailed = "exact handle deletion failed";
inline constexpr std::string_view kEnumerationFailed = "relative directory enumeration failed";
inline constexpr std::string_view kBackupIdentityMismatch = "backupIdentityMismatch";
inline constexpr std::string_view kRemovalBoundExceeded = "relative tree removal bound exceeded";
// Durability.
inline constexpr std::string_view kFlushFailed = "containing directory flush failed";
inline constexpr std::string_view kBarrierInvalid = "volume durability barrier directory is invalid";
inline constexpr std::string_view kBarrierPathUnavailable = "volume durability barrier path is unavailable";
inline constexpr std::string_view kBarrierNotLocal = "volume durability barrier requires a local drive path";
inline constexpr std::string_view kBarrierFailed = "volume durability barrier failed";
// Bounded reads.
inline constexpr std::string_view kFileTooLarge = "relative file exceeds size limit";
inline constexpr std::string_view kReadFailed = "relative file read failed";
// Identities in records.
inline constexpr std::string_view kInvalidFileId = "invalid journal file ID";
inline constexpr std::string_view kEmptyPayloadField = "empty payload identity field";
inline constexpr std::string_view kInvalidJournalSha256 = "invalid journal SHA-256";
inline constexpr std::string_view kUnknownOrMissingFields = "journal has unknown or missing fields";
}  // namespace journal_message

}  // namespace hoistwarden::transactions
