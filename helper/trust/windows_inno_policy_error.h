/*
 * Gives refusals of the vendor-installer hand-off an exception type of their own, a function that
 * throws it and the fixed texts it carries. The tag struct needs no definition: it merely makes
 * this MessageError instantiation distinct, so a handler for this type does not also catch restage
 * or journal errors.
 */
#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::trust {

// A refusal of the vendor-installer hand-off: one English message.
using WindowsInnoPolicyError = core::MessageError<struct WindowsInnoPolicyErrorTag>;

// The noreturn mark lets a function that returns a value end a failed check with this call, with
// no dummy return after it.
[[noreturn]] inline void ThrowWindowsInnoPolicyError(std::string_view message) {
  throw WindowsInnoPolicyError(message);
}

// Every message of the installer expectation and its command line, shared by the code and its tests.
namespace inno_policy_message {
// Each text is a view of a string literal, which lives as long as the program, so handing one over
// by view cannot leave it dangling.
inline constexpr std::string_view kNotInnoInstaller = "signed descriptor is not a Windows Inno installer";
inline constexpr std::string_view kNoAuthority =
    "Inno descriptor does not require protected helper authority";
inline constexpr std::string_view kNoAuthenticode = "protected Inno handoff requires Authenticode";
inline constexpr std::string_view kNoAllowlist =
    "protected Inno handoff requires a signer certificate allowlist";
inline constexpr std::string_view kDuplicateThumbprint = "duplicate Inno signer certificate SHA-256";
inline constexpr std::string_view kUnsafeArguments = "signed Inno argument vector is not fixed and safe";
// Kept apart from kNotSilent so that the message tells a vector with too many silent modes from
// one that lacks silence or restart suppression.
inline constexpr std::string_view kMultipleSilentModes = "multiple Inno silent modes are rejected";
inline constexpr std::string_view kNotSilent = "Inno handoff must be silent and suppress automatic restart";
inline constexpr std::string_view kInvalidSha256 = "Inno signer certificate SHA-256 is invalid";
inline constexpr std::string_view kEmptyString = "Inno descriptor string is empty";
inline constexpr std::string_view kNotUtf8 = "Inno descriptor string is not UTF-8";
inline constexpr std::string_view kInvalidExpectation = "protected Inno expectation is invalid";
inline constexpr std::string_view kEscapesRoot = "protected Inno executable escapes install root";
inline constexpr std::string_view kNotCanonical = "Inno execution paths are not canonical absolute paths";
inline constexpr std::string_view kAuthenticodeMismatch = "protected Inno Authenticode identity mismatch";
inline constexpr std::string_view kInstalledIdentityMismatch =
    "protected Inno package identity, version, or build mismatch";
inline constexpr std::string_view kJobCreationFailed = "protected Inno kill-on-close job creation failed";
inline constexpr std::string_view kCreateProcessFailed = "protected fixed Inno CreateProcessW failed";
inline constexpr std::string_view kContainmentFailed = "protected Inno process containment failed";
inline constexpr std::string_view kInstallerFailed = "protected Inno installer failed";
inline constexpr std::string_view kTransactionIdentityMissing = "protected Inno transaction identity missing";
}  // namespace inno_policy_message

}  // namespace hoistwarden::trust
