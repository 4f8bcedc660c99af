/*
 * Gives the recovery component one exception type, a fixed set of message texts and a SHA-256
 * helper that fails with that same type. An error pairs one of the texts with an errno: the text
 * names the rule or step that failed, the code tells whether a system call was behind it. The
 * texts are constants without ids, paths or values, so whoever logs an error must add which
 * transaction it concerned.
 */
#pragma once

#include <string>
#include <string_view>

#include "core/errno_code.h"
#include "core/message_error.h"
#include "core/sha256_hasher.h"

namespace hoistwarden::recovery {

// The error of the persistent recovery component: the transaction index, its records and their
// transitions, and the resolver claim. `code()` is the errno of the system call that failed, 0 when the
// error comes from a check: recovery tells a passing failure from a fault in the data by it.
using WindowsPersistentRecoveryError =
    core::MessageError<struct WindowsPersistentRecoveryErrorTag, core::ErrnoCode>;

// Every message of the component, shared by the code and its tests.
namespace persistent_message {
// The index.
inline constexpr std::string_view kTransactionIdInvalid = "transaction ID is invalid";
// Building a DACL has its own text, apart from the verdicts on owner, full control and write
// authority further down.
inline constexpr std::string_view kIndexDaclConstructionFailed =
    "persistent index protected DACL construction failed";
// An index that cannot be had has three texts: this one for the protected kind, the next for the
// portable kind, and kIndexUnavailable, which names neither.
inline constexpr std::string_view kProtectedIndexUnavailable =
    "installer-protected persistent index is unavailable";
inline constexpr std::string_view kPortableIndexUnavailable =
    "portable persistent transaction index is unavailable";
inline constexpr std::string_view kIndexUnavailable = "persistent transaction index is unavailable";
inline constexpr std::string_view kIndexDescriptorUnavailable =
    "persistent index security descriptor is unavailable";
// One text covers two conditions, the owner and the DACL protection, so the message alone does not
// tell which of them failed.
inline constexpr std::string_view kIndexOwnerInvalid = "persistent index owner or DACL protection is invalid";
// Concerns too little access for the trusted principals; kIndexUntrustedWrite concerns too much
// access for others.
inline constexpr std::string_view kIndexLacksFullControl =
    "persistent index trusted principals lack full control";
inline constexpr std::string_view kIndexUnsupportedAuthority =
    "persistent index DACL contains unsupported authority";
inline constexpr std::string_view kIndexUntrustedWrite =
    "persistent index DACL grants untrusted write authority";
inline constexpr std::string_view kIndexCallerTokenUnavailable =
    "persistent index caller token is unavailable";
// A verdict on one particular caller, whereas kIndexCallerTokenUnavailable says that the token
// needed for a verdict was not to be had.
inline constexpr std::string_view kIndexWritableByCaller =
    "persistent index is writable by the named-pipe caller";
inline constexpr std::string_view kTransactionClaimUnavailable =
    "persistent transaction claim is unavailable";
inline constexpr std::string_view kTransactionDaclConstructionFailed =
    "persistent transaction DACL construction failed";
inline constexpr std::string_view kTransactionClaimFailed = "persistent transaction claim failed";
// Reports a duplicate id; an id that is malformed has kTransactionIdInvalid.
inline constexpr std::string_view kTransactionIdExists = "persistent transaction ID already exists";
// Flush failures have one text for each kind of data: record, resolver claim, transaction claim
// and transient failure count. The two claim texts differ in a single word, so match the whole
// string when searching a log.
inline constexpr std::string_view kRecordFlushFailed = "persistent transaction record flush failed";
inline constexpr std::string_view kClaimFlushFailed = "persistent resolver claim flush failed";
inline constexpr std::string_view kTransactionClaimFlushFailed = "persistent transaction claim flush failed";
inline constexpr std::string_view kIndexValueInvalid = "persistent transaction index value is invalid";
// A read that failed is kept apart from a value that is not acceptable, which is
// kIndexValueInvalid.
inline constexpr std::string_view kIndexReadFailed = "persistent transaction index read failed";
inline constexpr std::string_view kIndexBindingChanged = "persistent transaction index binding changed";
inline constexpr std::string_view kEndpointBindingChanged =
    "persistent transaction helper endpoint binding changed";
inline constexpr std::string_view kNewRecordSchemaInvalid =
    "new persistent transaction record schema is invalid";
// Concerns the lock of a transaction. The wait for the resolver claim mutex has its own text,
// kClaimMutexWaitFailed, so a log shows which of the two locks was held too long or could not be
// taken.
inline constexpr std::string_view kRecordLockWaitFailed = "persistent transaction record lock wait failed";
inline constexpr std::string_view kDigestFailed = "persistent transaction SHA-256 failed";
// Encoder and decoder of the count share this text: a count below 1, an id that is not a
// lower-case UUID4, text that does not parse and text that is not the exact encoding all end here.
inline constexpr std::string_view kTransientFailureRunsInvalid =
    "persistent transient failure count is invalid";
inline constexpr std::string_view kTransientFailureRunsFlushFailed =
    "persistent transient failure count flush failed";

// The record codec.
inline constexpr std::string_view kRecordInvalid = "persistent transaction record is invalid";
inline constexpr std::string_view kOutcomeBindingInvalid =
    "persistent transaction outcome binding is invalid";
inline constexpr std::string_view kJournalDigestBindingInvalid =
    "persistent transaction journal digest binding is invalid";
inline constexpr std::string_view kDirectoryJournalBindingInvalid =
    "persistent directory journal binding is invalid";
inline constexpr std::string_view kInnoJournalBindingInvalid =
    "persistent protected Inno journal binding is invalid";
inline constexpr std::string_view kTransactionKindInvalid = "persistent transaction kind is invalid";
inline constexpr std::string_view kRelaunchBindingInvalid =
    "persistent transaction relaunch binding is invalid";
// Says that a journal binding is absent, while the texts above that end in "binding is invalid"
// complain of what a binding holds.
inline constexpr std::string_view kJournalBindingMissing =
    "persistent transaction journal binding is missing";
inline constexpr std::string_view kPathInvalid = "persistent path is invalid";
// Concerns the encoding of a path as UTF-16, where kPathInvalid concerns the path itself.
inline constexpr std::string_view kPathInvalidEncoding = "persistent path is invalid UTF-16";
inline constexpr std::string_view kRecordLengthInvalid = "persistent transaction record length is invalid";
// Canonical is stricter than valid: {"a": 1} and {"a":1} hold the same value, but only the one
// without the space is canonical.
inline constexpr std::string_view kRecordNotCanonical = "persistent transaction record is not canonical JSON";
inline constexpr std::string_view kRecordSchemaInvalid = "persistent transaction record schema is invalid";
inline constexpr std::string_view kRecordFieldsInvalid = "persistent transaction record fields are invalid";
inline constexpr std::string_view kUtf8ValueInvalid = "persistent UTF-8 value is invalid";
inline constexpr std::string_view kTargetPathHintInvalid = "persistent target path hint is invalid";
inline constexpr std::string_view kRecordEncodingChanged = "persistent transaction record encoding changed";
inline constexpr std::string_view kRecordCorrupt = "persistent transaction record is corrupt";

// The transitions.
inline constexpr std::string_view kProcessIdentitiesInvalid =
    "persistent transaction process identities are invalid";
// This text, kNotPrepared and kNotCancellable name the condition that a step needed, not the state
// that was found; the record has to be read to learn that.
inline constexpr std::string_view kNotPreparing = "persistent transaction is not preparing";
inline constexpr std::string_view kPreparedJournalChanged = "persistent prepared journal binding changed";
inline constexpr std::string_view kNotPrepared = "persistent transaction is not prepared";
inline constexpr std::string_view kNotCancellable = "persistent transaction is not cancellable";
// Concerns the state in itself; kCleanupPendingTransitionInvalid concerns the move. The terminal
// state has the same pair of texts.
inline constexpr std::string_view kCleanupPendingStateInvalid = "persistent cleanup-pending state is invalid";
inline constexpr std::string_view kTransactionUnavailable = "persistent transaction is unavailable";
inline constexpr std::string_view kCleanupPendingTransitionInvalid =
    "persistent cleanup-pending transition is invalid";
inline constexpr std::string_view kTerminalStateInvalid = "persistent terminal state is invalid";
inline constexpr std::string_view kTerminalStateImmutable = "persistent terminal state is immutable";
inline constexpr std::string_view kTerminalTransitionInvalid = "persistent terminal transition is invalid";
inline constexpr std::string_view kCannotRequestRelaunch = "persistent transaction cannot request relaunch";
// Names a second decision, whereas kCannotRequestRelaunch names a transaction that may not ask for
// a relaunch.
inline constexpr std::string_view kRelaunchAlreadyDecided =
    "persistent transaction relaunch is already decided";
// A relaunch comes after the install: this text and kRelaunchOutcomeNeedsTerminalOutcome both
// demand that the install has reached a terminal outcome first.
inline constexpr std::string_view kRelaunchNeedsTerminalOutcome =
    "persistent relaunch requires a terminal install outcome";
inline constexpr std::string_view kRelaunchAttemptInvalid =
    "persistent relaunch attempt transition is invalid";
inline constexpr std::string_view kRelaunchOutcomeNeedsTerminalOutcome =
    "persistent relaunch outcome requires a terminal install outcome";
inline constexpr std::string_view kRelaunchOutcomeInvalid =
    "persistent relaunch outcome transition is invalid";
inline constexpr std::string_view kRelaunchStateInvalid = "persistent terminal relaunch state is invalid";

// The resolver claim.
inline constexpr std::string_view kClaimInvalid = "persistent resolver claim is invalid";
inline constexpr std::string_view kClaimLengthInvalid = "persistent resolver claim length is invalid";
inline constexpr std::string_view kClaimNotCanonical = "persistent resolver claim is not canonical JSON";
inline constexpr std::string_view kClaimEncodingChanged = "persistent resolver claim encoding changed";
inline constexpr std::string_view kClaimCorrupt = "persistent resolver claim is corrupt";
inline constexpr std::string_view kClaimValueInvalid = "persistent resolver claim value is invalid";
inline constexpr std::string_view kClaimReadFailed = "persistent resolver claim read failed";
inline constexpr std::string_view kClaimTransactionChanged = "persistent resolver claim transaction changed";
inline constexpr std::string_view kClaimBindingChanged = "persistent resolver claim binding changed";
inline constexpr std::string_view kResolverTransactionUnavailable =
    "persistent resolver transaction is unavailable";
inline constexpr std::string_view kResolverTransactionBindingChanged =
    "persistent resolver transaction binding changed";
inline constexpr std::string_view kResolverTransactionClaimUnavailable =
    "persistent resolver transaction claim is unavailable";
// Raised when the namespace directory or the lock file cannot be opened, before any waiting has
// begun.
inline constexpr std::string_view kClaimMutexUnavailable = "persistent resolver claim mutex is unavailable";
// Raised for every nonzero result of the wait, so running out of time and a failing lock call
// share this text.
inline constexpr std::string_view kClaimMutexWaitFailed = "persistent resolver claim mutex wait failed";

// Hashing fails with the same text whichever step went wrong, so callers have a single digest
// error to handle.
inline constexpr core::Sha256FailureMessages kSha256Messages =
    core::Sha256FailureMessages::Uniform(kDigestFailed);
}  // namespace persistent_message

// The SHA-256 of `bytes` as 64 lower-case hex digits; its failure raises this component's error.
inline std::string PersistentSha256Hex(std::string_view bytes) {
  // The bytes are hashed as they come. A caller that hashes several fields must separate them
  // itself, as ResolverClaimMutexFileName does with line feeds.
  return core::Sha256Hex<WindowsPersistentRecoveryError>(bytes, persistent_message::kSha256Messages);
}

}  // namespace hoistwarden::recovery
