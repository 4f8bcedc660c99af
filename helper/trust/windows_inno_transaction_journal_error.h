/*
 * Defines the exception type by which the journal code refuses a transaction, along with its
 * throwing function and texts. ParseInnoTransactionJournal rethrows this type unchanged and turns
 * other standard exceptions into it, so its callers need a single handler for refused texts.
 */
#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::trust {

// A refusal of an installer transaction journal: one English message.
using WindowsInnoTransactionJournalError = core::MessageError<struct WindowsInnoTransactionJournalErrorTag>;

// Being noreturn, it can close the catch block of a function that must return a journal.
[[noreturn]] inline void ThrowWindowsInnoTransactionJournalError(std::string_view message) {
  throw WindowsInnoTransactionJournalError(message);
}

// Every message of the installer journal, shared by the code and its tests.
namespace inno_journal_message {
inline constexpr std::string_view kLength = "protected Inno journal length is invalid";
inline constexpr std::string_view kNotCanonical = "protected Inno journal is not canonical JSON";
inline constexpr std::string_view kFields = "protected Inno journal fields are invalid";
inline constexpr std::string_view kOwnerProcessId = "protected Inno journal owner process ID is invalid";
inline constexpr std::string_view kOwnerStartIdentity =
    "protected Inno journal owner start identity is invalid";
inline constexpr std::string_view kEncodingChanged = "protected Inno journal encoding changed";
// Stands for a failure outside the journal's own checks, such as in the JSON helpers, whereas
// kInvalid means that a field broke a rule in validate().
inline constexpr std::string_view kCorrupt = "protected Inno journal is corrupt";
inline constexpr std::string_view kInvalid = "protected Inno journal is invalid";
inline constexpr std::string_view kSignerAllowlist = "protected Inno journal signer allowlist is invalid";
inline constexpr std::string_view kArguments = "protected Inno journal argument vector is invalid";
inline constexpr std::string_view kMultipleSilentModes = "protected Inno journal has multiple silent modes";
inline constexpr std::string_view kArgumentsIncomplete =
    "protected Inno journal argument vector is incomplete";
// Raised when a value is read from the JSON text; kUtf16Value is raised when one is written,
// although both directions test for strict UTF-8.
inline constexpr std::string_view kUtf8Value = "protected Inno journal UTF-8 value is invalid";
inline constexpr std::string_view kUtf16Value = "protected Inno journal UTF-16 value is invalid";
}  // namespace inno_journal_message

}  // namespace hoistwarden::trust
