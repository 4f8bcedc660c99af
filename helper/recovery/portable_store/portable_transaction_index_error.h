/*
 * Declares the two ways to raise a store refusal and the table of detail texts they take. The form
 * with a code throws a type that keeps the errno, the plain one a bare std::runtime_error. Both
 * are declared as not returning, so a caller can end a function or a switch case with such a call.
 */
#pragma once

#include <string_view>

#include "core/errno_code.h"
#include "core/message_error.h"

namespace hoistwarden::recovery {

// Every refusal of the per-user transaction store, its two-slot files and its acceptance rules is a
// std::runtime_error whose message is the prefix and one detail of portable_index_message.
[[noreturn]] void ThrowPortableIndexError(std::string_view detail);

// The refusal of a failed system call, which also carries its errno (`code()`): recovery tells a
// passing failure (a full disk) from a fault in the data by it.
struct PortableIndexSystemFailureTag {
  // The single source of the prefix: kPrefix below is taken from it, so both kinds of refusal
  // begin alike. The trailing ": " belongs to it, and details therefore start with their first
  // word.
  static constexpr std::string_view kMessagePrefix = "portable transaction index: ";
};
using PortableIndexSystemFailure = core::MessageError<PortableIndexSystemFailureTag, core::ErrnoCode>;
// Takes the errno as a plain int, as the platform calls return it; zero means success there, so
// callers test for it first.
[[noreturn]] void ThrowPortableIndexError(std::string_view detail, int code);

// The message prefix and details, shared by the code and its tests.
namespace portable_index_message {
inline constexpr std::string_view kPrefix = PortableIndexSystemFailureTag::kMessagePrefix;
// Opening the store and its folders.
inline constexpr std::string_view kPolicyNotPortable = "policy is not portable";
inline constexpr std::string_view kBindingPolicyNotPortable = "binding policy is not portable";
inline constexpr std::string_view kCallerNotCurrentUser = "caller token is not the current user";
inline constexpr std::string_view kUserSidConversionFailed = "user SID conversion failed";
inline constexpr std::string_view kProcessTokenUnavailable = "process token is unavailable";
inline constexpr std::string_view kProcessSidSizeUnavailable = "process SID size is unavailable";
inline constexpr std::string_view kProcessSidUnavailable = "process SID is unavailable";
// Raised before the file system is touched.
inline constexpr std::string_view kDispositionInvalid = "index directory disposition is invalid";
// Raised for a name found before any work starts, both by createNew and by the publication of a
// transaction folder.
inline constexpr std::string_view kComponentExists = "index component already exists";
inline constexpr std::string_view kComponentNotDirectory = "index component is not a directory";
// Transactions.
inline constexpr std::string_view kTransactionIdInvalid = "transaction ID is invalid";
// Carries the errno of the failure to make a temporary folder name.
inline constexpr std::string_view kTransactionDirectoryUnavailable = "transaction directory is unavailable";
// Unlike kComponentExists, this means the name appeared while the transaction's folder was being
// built.
inline constexpr std::string_view kTransactionIdExists = "transaction ID already exists";
inline constexpr std::string_view kRecordUnavailable = "transaction record is unavailable";
inline constexpr std::string_view kResolverTransactionUnavailable = "resolver transaction is unavailable";
// Locators.
inline constexpr std::string_view kLocatorAuthorityInvalid =
    "portable transaction locator authority is invalid";
inline constexpr std::string_view kStableEndpointRootInvalid =
    "portable transaction stable endpoint root is invalid";
inline constexpr std::string_view kLocatorEndpointBindingChanged =
    "portable transaction locator endpoint binding changed";
inline constexpr std::string_view kLocatorCurrentUserRootChanged =
    "portable transaction locator current-user root changed";
inline constexpr std::string_view kLocatorImmutableBindingChanged =
    "portable transaction locator immutable binding changed";
inline constexpr std::string_view kLocatorInvalid = "portable transaction locator is invalid";
inline constexpr std::string_view kLocatorIdChanged = "portable transaction locator ID changed";
// Text conversions and digests.
inline constexpr std::string_view kUtf8Invalid = "UTF-8 value is invalid";
inline constexpr std::string_view kWideTooLong = "wide value is too long";
inline constexpr std::string_view kWideInvalid = "wide value is invalid";
// Also the answer for any failed step that is not creation, update or finalization.
inline constexpr std::string_view kSha256SetupFailed = "SHA-256 setup failed";
inline constexpr std::string_view kSha256CreationFailed = "SHA-256 creation failed";
inline constexpr std::string_view kSha256UpdateFailed = "SHA-256 update failed";
inline constexpr std::string_view kSha256FinalizationFailed = "SHA-256 finalization failed";
// Two-slot durable files.
inline constexpr std::string_view kRecordLengthInvalid = "record length is invalid";
// Carries the errno of either the write or the sync that follows it.
inline constexpr std::string_view kDurableWriteFailed = "record durable write failed";
inline constexpr std::string_view kDurableReadbackChanged = "record durable readback changed";
// The new text may not follow the current value. kValidPairNotForward is the same verdict on two
// texts already on disk.
inline constexpr std::string_view kUpdateNotForward = "durable record update is not a forward transition";
// Raised when a slot is unsafe, and for a pair of slots that no rule of the read resolves.
inline constexpr std::string_view kCrashStateUnsafe = "durable record crash state is unsafe or corrupt";
inline constexpr std::string_view kValidPairNotForward =
    "durable record valid pair is not a forward transition";
inline constexpr std::string_view kPromotedReadbackChanged = "promoted crash record readback changed";
// Carries the errno, so a passing read failure stays distinguishable from bad content.
inline constexpr std::string_view kRecordReadFailed = "record read failed";
// The reading side of the limit that kRecordLengthInvalid guards when writing.
inline constexpr std::string_view kRecordExceedsLimit = "record exceeds size limit";
// Record and claim acceptance.
inline constexpr std::string_view kRecordNotCanonical = "record is not canonical JSON";
inline constexpr std::string_view kRecordAuthorityChanged = "record authority binding changed";
inline constexpr std::string_view kRecordJournalAuthorityChanged = "record journal authority binding changed";
inline constexpr std::string_view kClaimNotCanonical = "resolver claim is not canonical JSON";
inline constexpr std::string_view kClaimAuthorityChanged = "resolver claim authority binding changed";
}  // namespace portable_index_message

}  // namespace hoistwarden::recovery
