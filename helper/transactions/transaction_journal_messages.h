/*
 * Fixed texts for the errors raised while journal names, records, candidates and lock bindings are
 * handled. The inline constants give all including sources the same definition, and each text
 * belongs to one kind of failure, so the message alone tells which check refused.
 */
#pragma once

#include <string_view>

// The journal's own messages, beside those of the file primitives in the same table namespace.
namespace hoistwarden::transactions::journal_message {
// Names.
inline constexpr std::string_view kTransactionIdRejected = "transaction ID must be a lowercase UUIDv4";
// Records.
inline constexpr std::string_view kLengthRejected = "journal length rejected";
inline constexpr std::string_view kNotCanonical = "journal is not canonical JSON";
inline constexpr std::string_view kUnknownState = "unknown journal state";
// Covers the checks on decoded values, such as a zero owner process id or a backup name that
// differs from the one derived from target and id.
inline constexpr std::string_view kAuthorityMismatch = "journal authority fields do not match derived values";
// Stands for any JsonError during decoding, whether the text breaks off or a member is unusable.
inline constexpr std::string_view kCorruptOrTorn = "journal JSON is corrupt or torn";
inline constexpr std::string_view kDecodingFailed = "journal decoding failed";
// Candidates and loading.
inline constexpr std::string_view kCandidateReadFailed = "journal candidate read failed";
inline constexpr std::string_view kCandidateTooLarge = "journal candidate exceeds size limit";
inline constexpr std::string_view kPromotedReadbackChanged = "promoted journal readback changed";
// Concerns the journal file itself; the two messages below concern its `.next`.
inline constexpr std::string_view kDurableEmptyOrCorrupt = "durable journal is empty or corrupt";
inline constexpr std::string_view kCandidateNotForward =
    "journal candidate is not a strict forward transition";
// Raised when no journal exists and the `.next` is neither empty nor a valid prepared record.
inline constexpr std::string_view kInitialNotAuthoritative = "initial journal candidate is not authoritative";
// Writing.
inline constexpr std::string_view kPersistNotForward =
    "journal persistence is not a strict forward transition";
inline constexpr std::string_view kWriteFailed = "journal write failed or was short";
inline constexpr std::string_view kJournalFlushFailed = "FlushFileBuffers journal failure";
// The lock binding.
inline constexpr std::string_view kLockBindingInvalid = "transaction lock binding is invalid";
inline constexpr std::string_view kLockBindingFlushFailed = "transaction lock binding flush failed";
}  // namespace hoistwarden::transactions::journal_message
