/*
 * Supplies the exception type, throwing function and message texts for copying the installer to
 * its protected place and for deleting that copy. The tag makes the type differ from the
 * hand-off's policy error, so a caller can handle a failed copy separately from a refused
 * descriptor.
 */
#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::trust {

// A failure to restage the vendor installer or to remove its copy: one English message.
using WindowsInnoRestageError = core::MessageError<struct WindowsInnoRestageErrorTag>;

// Control does not come back from this call, so code after a failed check may rely on the checked
// condition.
[[noreturn]] inline void ThrowWindowsInnoRestageError(std::string_view message) {
  throw WindowsInnoRestageError(message);
}

// Every message of the installer restage, shared by the code and its tests.
namespace inno_restage_message {
inline constexpr std::string_view kInvalidRequest = "protected Inno restage request is invalid";
inline constexpr std::string_view kSourceUnavailable = "source Inno installer is unavailable";
inline constexpr std::string_view kSourceChanged = "source Inno installer changed before protected restage";
inline constexpr std::string_view kLengthUnavailable = "Inno installer length is unavailable";
inline constexpr std::string_view kParentUnavailable = "protected Inno target parent is unavailable";
inline constexpr std::string_view kParentNotAuthoritative =
    "protected Inno target parent is not authoritative";
inline constexpr std::string_view kDescriptorCreationFailed =
    "protected Inno security descriptor creation failed";
inline constexpr std::string_view kSourceSeekFailed = "source Inno installer seek failed";
inline constexpr std::string_view kSourceReadFailed = "source Inno installer read failed";
inline constexpr std::string_view kCopyFailed = "protected Inno installer copy failed";
inline constexpr std::string_view kCopyNotDurable = "protected Inno installer copy is not durable";
inline constexpr std::string_view kRestageIdentityMismatch =
    "protected Inno installer restage identity mismatch";
inline constexpr std::string_view kCannotPreserve = "protected Inno restage cannot be preserved";
// Identity failures have one text per stage: kSourceChanged before the copy,
// kRestageIdentityMismatch for the copy itself, this one before removal and
// kRecoveredIdentityChanged for a recovered restage. The message alone therefore tells which stage
// refused.
inline constexpr std::string_view kChangedBeforeCleanup =
    "protected Inno restage identity changed before cleanup";
inline constexpr std::string_view kInvalidRecoveredCleanup =
    "recovered protected Inno cleanup request is invalid";
inline constexpr std::string_view kRecoveredIdentityChanged =
    "recovered protected Inno restage identity changed";
}  // namespace inno_restage_message

}  // namespace hoistwarden::trust
