/*
 * Turns a transaction record into canonical JSON text and back, refusing any record whose fields,
 * outcome, relaunch state and journal do not fit together. Encoding runs the full set of checks
 * and only then builds the text. Decoding parses the text, requires it to be canonical, reads its
 * members, runs the same checks and finally compares the parsed value with what the encoder would
 * build. The journal check also answers whether a relaunch is wanted, which the relaunch rule
 * needs, so it has to run first. A decode can hand that answer out, and a later encode with the
 * same binding values takes it instead of parsing the journal again. No state is kept here between
 * calls.
 */
#include "recovery/persistent_records/persistent_transaction_record.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <limits>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/text_validators.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "transactions/transaction_journal_record.h"
#include "trust/windows_inno_transaction_journal.h"

namespace hoistwarden::recovery {
namespace {

// Inclusive limit on a text to decode. It equals kMaxRecordValueBytes of the index header, so the
// two should change together.
constexpr std::size_t kMaxRecordBytes = 1048576;
constexpr std::uint64_t kMaxRecordProcessId = 4294967295U;
// Far above kMaxRecordBytes, so a decoded path cannot reach it; it bounds only paths of records
// built in memory.
constexpr std::size_t kMaxPathBytes = 2147483647U;

template <std::size_t N>
bool IsRecordValueOneOf(std::string_view value, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

bool IsRecordProcessId(std::uint64_t id) noexcept {
  return id >= 1 && id <= kMaxRecordProcessId;
}

// The outcome follows from the state alone: "completedCleanupPending" requires "newTarget" and
// "rolledBack" requires "oldTarget". Every other state requires "none", including
// "manualActionRequired", although that state is terminal.
std::string_view RequiredOutcome(std::string_view state) {
  if (state == record_state::kCompleted || state == record_state::kCompletedCleanupPending) {
    return verified_outcome::kNewTarget;
  }
  if (state == record_state::kRolledBack || state == record_state::kRolledBackCleanupPending) {
    return verified_outcome::kOldTarget;
  }
  return verified_outcome::kNone;
}

// Checks each field by itself, apart from the tie between schema and kind, and reports any failure
// with one message. Rules that link the state to the outcome, the journal or the relaunch come
// later in CheckRecord.
void CheckFields(const PersistentTransactionRecord& record) {
  // A schema 3 text has no "transactionKind" member and is read back as a directory replacement,
  // so another kind under schema 3 would be lost in the text.
  const bool schemaValid =
      record.schemaVersion == 4 ||
      (record.schemaVersion == 3 && record.transactionKind == transaction_kind::kDirectoryReplace);
  const bool valid = schemaValid && core::IsLowercaseUuid4(record.transactionId) &&
                     (record.transactionKind == transaction_kind::kDirectoryReplace ||
                      record.transactionKind == transaction_kind::kWindowsInno) &&
                     !record.policyId.empty() && !record.packageId.empty() &&
                     core::IsLowerHexSha256(record.helperEndpointIdentitySha256) &&
                     IsRecordProcessId(record.executorProcessId) &&
                     IsRecordProcessId(record.callerProcessId) && record.executorProcessStartIdentity > 0 &&
                     record.callerProcessStartIdentity > 0 &&
                     core::IsBase64UrlNonce(record.recoveryReadyNonce) &&
                     IsPersistentTargetPathHint(record.targetPathHint) &&
                     IsRecordValueOneOf(record.recordState, record_state::kAll) &&
                     IsRecordValueOneOf(record.relaunchState, relaunch_state::kAll) &&
                     core::IsLowerHexSha256(record.journalSha256);
  if (!valid) {
    throw WindowsPersistentRecoveryError(persistent_message::kRecordInvalid);
  }
}

// Ties the relaunch state to the journal's wish and to the progress of the transaction. Without a
// wish only "notRequested" is allowed. With one, "notRequested" is allowed only until the commit
// is accepted, and a started launch needs a finished install or rollback.
void CheckRelaunchBinding(const PersistentTransactionRecord& record, bool relaunchWanted) {
  const std::string_view state = record.recordState;
  const std::string_view relaunch = record.relaunchState;
  const bool settledInstall = state == record_state::kCommitAccepted ||
                              state == record_state::kCompletedCleanupPending ||
                              state == record_state::kCompleted;
  const bool attemptStarted = relaunch == relaunch_state::kLaunchAttempting ||
                              relaunch == relaunch_state::kLaunched ||
                              relaunch == relaunch_state::kLaunchFailed;
  // Each line reads as "if, then". With a relaunch wanted, "prepared" with "notRequested" passes
  // because the install is not settled, "completed" with "notRequested" fails the second line, and
  // "completedCleanupPending" with "launched" fails the third because cleanup is still open.
  const bool valid =
      (relaunchWanted || relaunch == relaunch_state::kNotRequested) &&
      (!relaunchWanted || !settledInstall || relaunch != relaunch_state::kNotRequested) &&
      (!attemptStarted || state == record_state::kCompleted || state == record_state::kRolledBack);
  if (!valid) {
    throw WindowsPersistentRecoveryError(persistent_message::kRelaunchBindingInvalid);
  }
}

// The last component of a path that passed the path rule.
std::string_view LastComponent(std::string_view path) {
  // For "/opt/app" the last slash is at 4, so the result starts at 5 and is "app".
  return path.substr(path.rfind('/') + 1);
}

// The values of a record that its journal binding check reads; nothing else decides the answer.
struct JournalBindingValues {
  // The views borrow the record's strings, so a value of this type must not outlive the record it
  // was taken from or see it changed.
  std::string_view transactionKind;
  std::string_view transactionId;
  std::string_view packageId;
  std::uint64_t executorProcessId = 0;
  std::int64_t executorProcessStartIdentity = 0;
  std::string_view targetPathHint;
  std::string_view journalCanonical;
  std::string_view journalSha256;

  // Compares the text behind the views, not their addresses. This equality decides whether an
  // earlier answer is reused, so any further record value the journal checks come to read must
  // become a member here, or a stale answer would pass.
  bool operator==(const JournalBindingValues&) const = default;
};

JournalBindingValues JournalBindingValuesOf(const PersistentTransactionRecord& record) {
  // Filled by position: the order must stay that of the struct's members, since several neighbours
  // share a type and a swap would still compile.
  return {record.transactionKind,
          record.transactionId,
          record.packageId,
          record.executorProcessId,
          record.executorProcessStartIdentity,
          record.targetPathHint,
          record.journalCanonical,
          record.journalSha256};
}

// Compares the journal's transaction, owner process, target name and package with the record.
// Exceptions of the parser are left to VerifyJournalBinding, which turns them into the directory
// binding message.
bool VerifyDirectoryJournal(const JournalBindingValues& binding) {
  const transactions::WindowsTransactionJournalRecord journal =
      transactions::ParseJournalRecord(binding.journalCanonical);
  // The journal is compared by target name only: a hint of "/opt/app" needs the name "app",
  // whatever the parent folder is.
  if (journal.transactionId != binding.transactionId || journal.ownerProcessId != binding.executorProcessId ||
      journal.ownerProcessStartIdentity != binding.executorProcessStartIdentity ||
      journal.targetName != LastComponent(binding.targetPathHint) ||
      journal.expectedPayloadIdentity.packageId != binding.packageId) {
    throw WindowsPersistentRecoveryError(persistent_message::kDirectoryJournalBindingInvalid);
  }
  // This kind always wants a relaunch, so from "commitAccepted" on its record cannot stay at
  // "notRequested".
  return true;
}

// An installer journal binds to the record it was prepared for; relaunch is wanted when the journal
// asks for it. A journal that does not parse is refused as the directory journal binding is, before
// any of its fields can be compared.
bool VerifyInnoJournal(const JournalBindingValues& binding) {
  trust::WindowsInnoTransactionJournal journal;
  try {
    journal = trust::ParseInnoTransactionJournal(binding.journalCanonical);
  } catch (const std::exception&) {
    throw WindowsPersistentRecoveryError(persistent_message::kDirectoryJournalBindingInvalid);
  }
  // The hint is already in normal form, so only the journal's path is normalized: "/opt/x/../app"
  // matches the hint "/opt/app". A trailing slash survives normalization, so "/opt/app/" does not
  // match.
  const std::filesystem::path target{journal.targetPath};
  if (journal.transactionId != binding.transactionId || journal.packageId != binding.packageId ||
      journal.ownerProcessId != binding.executorProcessId ||
      journal.ownerProcessStartIdentity != binding.executorProcessStartIdentity ||
      target.lexically_normal().native() != binding.targetPathHint) {
    throw WindowsPersistentRecoveryError(persistent_message::kInnoJournalBindingInvalid);
  }
  return journal.expectation.relaunchAfterInstall;
}

// Compares the digest before anything is parsed, then lets the transaction kind choose the journal
// format. A mismatch raises; the returned bool says only whether a relaunch is wanted.
bool VerifyJournalBinding(const JournalBindingValues& binding) {
  if (PersistentSha256Hex(binding.journalCanonical) != binding.journalSha256) {
    throw WindowsPersistentRecoveryError(persistent_message::kJournalDigestBindingInvalid);
  }
  try {
    if (binding.transactionKind == transaction_kind::kDirectoryReplace) {
      return VerifyDirectoryJournal(binding);
    }
    if (binding.transactionKind == transaction_kind::kWindowsInno) {
      return VerifyInnoJournal(binding);
    }
  } catch (const WindowsPersistentRecoveryError&) {
    // This handler stands before the general one so that the specific message of a failed
    // comparison is kept.
    throw;
  } catch (const std::exception&) {
    throw WindowsPersistentRecoveryError(persistent_message::kDirectoryJournalBindingInvalid);
  }
  // Reached only through VerifyPersistentJournalBinding, since CheckRecord has refused an unknown
  // kind in CheckFields before it gets here.
  throw WindowsPersistentRecoveryError(persistent_message::kTransactionKindInvalid);
}

// The journal binding's answer for the record: the verified one's when the values the check reads are
// the same, else the check's own.
bool JournalBindingAnswer(const PersistentTransactionRecord& record, const VerifiedJournalBinding* verified) {
  const JournalBindingValues binding = JournalBindingValuesOf(record);
  // A change of record state, outcome or relaunch state keeps the match, while a changed journal,
  // digest, executor or target path forces the full check. On a match the digest is not computed
  // again either.
  if (verified != nullptr && JournalBindingValuesOf(verified->record) == binding) {
    return verified->relaunchWanted;
  }
  return VerifyJournalBinding(binding);
}

// Must run after CheckRecord: the process ids are then at most 4294967295, so the casts to a
// signed integer lose nothing.
JsonValue RecordObject(const PersistentTransactionRecord& record) {
  JsonObject members;
  members.emplace("callerProcessId", MakeJsonInteger(static_cast<std::int64_t>(record.callerProcessId)));
  members.emplace("callerProcessStartIdentity", MakeJsonInteger(record.callerProcessStartIdentity));
  members.emplace("executorProcessId", MakeJsonInteger(static_cast<std::int64_t>(record.executorProcessId)));
  members.emplace("executorProcessStartIdentity", MakeJsonInteger(record.executorProcessStartIdentity));
  members.emplace("helperEndpointIdentitySha256", MakeJsonString(record.helperEndpointIdentitySha256));
  members.emplace("journalCanonical", MakeJsonString(record.journalCanonical));
  members.emplace("journalSha256", MakeJsonString(record.journalSha256));
  members.emplace("packageId", MakeJsonString(record.packageId));
  members.emplace("policyId", MakeJsonString(record.policyId));
  members.emplace("recordState", MakeJsonString(record.recordState));
  members.emplace("recoveryReadyNonce", MakeJsonString(record.recoveryReadyNonce));
  members.emplace("relaunchState", MakeJsonString(record.relaunchState));
  members.emplace("schemaVersion", MakeJsonInteger(record.schemaVersion));
  members.emplace("targetPathHint", MakeJsonString(record.targetPathHint));
  members.emplace("transactionId", MakeJsonString(record.transactionId));
  // A schema 3 record keeps its own member set; with the kind added, the final comparison in the
  // decoder would refuse every schema 3 text.
  if (record.schemaVersion != 3) {
    members.emplace("transactionKind", MakeJsonString(record.transactionKind));
  }
  members.emplace("verifiedOutcome", MakeJsonString(record.verifiedOutcome));
  return MakeJsonObject(std::move(members));
}

// The member set of the schema: every member of schema 4, without "transactionKind" for schema 3.
bool HasExactMembers(const JsonObject& object, std::int64_t schemaVersion) {
  // Schema 4 has 17 members and schema 3 has 16. The right count together with only known,
  // distinct names means that none is missing.
  const std::size_t expected =
      schemaVersion == 3 ? kPersistentRecordMembers.size() - 1 : kPersistentRecordMembers.size();
  if (object.size() != expected) {
    return false;
  }
  return std::all_of(object.begin(), object.end(), [&](const auto& member) {
    // Without the second condition, a schema 3 object could make up the count of 16 with
    // "transactionKind" in place of a required member.
    return IsRecordValueOneOf(member.first, kPersistentRecordMembers) &&
           (schemaVersion != 3 || member.first != "transactionKind");
  });
}

const std::string& RecordStringMember(const JsonValue& object, std::string_view key) {
  return AsJsonString(RequireJsonMember(object, key));
}

std::int64_t IntegerMember(const JsonValue& object, std::string_view key) {
  return AsJsonInteger(RequireJsonMember(object, key));
}

PersistentTransactionRecord ReadRecordMembers(const JsonValue& object, std::int64_t schemaVersion) {
  PersistentTransactionRecord record;
  record.schemaVersion = schemaVersion;
  record.transactionId = RecordStringMember(object, "transactionId");
  // Schema 3 stores no kind, so the only one it can stand for is filled in.
  record.transactionKind = schemaVersion == 3 ? std::string(transaction_kind::kDirectoryReplace)
                                              : RecordStringMember(object, "transactionKind");
  record.policyId = RecordStringMember(object, "policyId");
  record.packageId = RecordStringMember(object, "packageId");
  record.helperEndpointIdentitySha256 = RecordStringMember(object, "helperEndpointIdentitySha256");
  // A negative number wraps to a huge one, -1 to 18446744073709551615, which the range check in
  // CheckFields then refuses.
  record.executorProcessId = static_cast<std::uint64_t>(IntegerMember(object, "executorProcessId"));
  record.executorProcessStartIdentity = IntegerMember(object, "executorProcessStartIdentity");
  record.callerProcessId = static_cast<std::uint64_t>(IntegerMember(object, "callerProcessId"));
  record.callerProcessStartIdentity = IntegerMember(object, "callerProcessStartIdentity");
  record.recoveryReadyNonce = RecordStringMember(object, "recoveryReadyNonce");
  record.targetPathHint = RecordStringMember(object, "targetPathHint");
  record.recordState = RecordStringMember(object, "recordState");
  record.verifiedOutcome = RecordStringMember(object, "verifiedOutcome");
  record.relaunchState = RecordStringMember(object, "relaunchState");
  record.journalCanonical = RecordStringMember(object, "journalCanonical");
  record.journalSha256 = RecordStringMember(object, "journalSha256");
  // The path is checked here, ahead of CheckFields, so that a bad one in a stored text gets its
  // own message rather than the general one for an invalid record.
  if (record.targetPathHint.empty() || record.targetPathHint.size() > kMaxPathBytes ||
      !core::IsStrictUtf8(record.targetPathHint)) {
    throw WindowsPersistentRecoveryError(persistent_message::kUtf8ValueInvalid);
  }
  if (!IsPersistentTargetPathHint(record.targetPathHint)) {
    throw WindowsPersistentRecoveryError(persistent_message::kTargetPathHintInvalid);
  }
  return record;
}

PersistentTransactionRecord DecodeRecordText(const JsonValue& parsed, std::string_view text) {
  if (!IsCanonicalJsonOf(parsed, text)) {
    throw WindowsPersistentRecoveryError(persistent_message::kRecordNotCanonical);
  }
  // The version is read before the member set is checked because the expected set depends on it.
  const std::int64_t schemaVersion = IntegerMember(parsed, "schemaVersion");
  if (schemaVersion != 3 && schemaVersion != 4) {
    throw WindowsPersistentRecoveryError(persistent_message::kRecordSchemaInvalid);
  }
  if (!HasExactMembers(AsJsonObject(parsed), schemaVersion)) {
    throw WindowsPersistentRecoveryError(persistent_message::kRecordFieldsInvalid);
  }
  return ReadRecordMembers(parsed, schemaVersion);
}

// Every rule of a record to be encoded, in their fixed order; returns the journal binding's answer.
bool CheckRecord(const PersistentTransactionRecord& record, const VerifiedJournalBinding* verified) {
  // The order decides which message a record with several faults raises, and the relaunch rule has
  // to wait for the journal's answer.
  CheckFields(record);
  if (record.verifiedOutcome != RequiredOutcome(record.recordState)) {
    throw WindowsPersistentRecoveryError(persistent_message::kOutcomeBindingInvalid);
  }
  const bool relaunchWanted = JournalBindingAnswer(record, verified);
  CheckRelaunchBinding(record, relaunchWanted);
  if (record.journalCanonical.empty()) {
    throw WindowsPersistentRecoveryError(persistent_message::kJournalBindingMissing);
  }
  if (record.targetPathHint.empty() || record.targetPathHint.size() > kMaxPathBytes) {
    throw WindowsPersistentRecoveryError(persistent_message::kPathInvalid);
  }
  // CheckFields looks at the path's shape but not its encoding, so for a record built in memory
  // this is the first UTF-8 check, made before the path goes into JSON.
  if (!core::IsStrictUtf8(record.targetPathHint)) {
    throw WindowsPersistentRecoveryError(persistent_message::kPathInvalidEncoding);
  }
  return relaunchWanted;
}

}  // namespace

// The two cleanup-pending states are not terminal, although their verified outcome is already
// fixed.
bool IsTerminalRecordState(std::string_view state) noexcept {
  return state == record_state::kCompleted || state == record_state::kRolledBack ||
         state == record_state::kManualActionRequired;
}

bool IsPersistentTargetPathHint(std::string_view path) {
  // The length test refuses the empty path and "/" alone, which has no last component.
  if (path.size() < 2 || !path.starts_with('/') || path.find('\0') != std::string_view::npos) {
    return false;
  }
  // Its own lexically normal form with a last component: every component between the slashes is
  // there and is neither "." nor "..", which also rules out a doubled or trailing slash.
  for (std::size_t start = 1; start <= path.size();) {
    // Without a further slash the component ends at the end of the path. For "/opt/" the first
    // round takes "opt" and sets `start` to 5, the path's size; the loop still runs there, finds
    // an empty component and refuses the trailing slash.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// Runs the journal check alone, without the field, outcome and relaunch rules. False means that no
// relaunch is wanted, not that the binding failed.
bool VerifyPersistentJournalBinding(const PersistentTransactionRecord& record) {
  return VerifyJournalBinding(JournalBindingValuesOf(record));
}

std::string EncodePersistentTransactionRecord(const PersistentTransactionRecord& record,
                                              const VerifiedJournalBinding* verified) {
  // The checks raise before any text exists. The schema version is written as the record holds it;
  // nothing here raises a 3 to a 4.
  CheckRecord(record, verified);
  return SerializeCanonicalJson(RecordObject(record));
}

PersistentTransactionRecord DecodePersistentTransactionRecord(std::string_view text,
                                                              VerifiedJournalBinding* verified) {
  if (text.empty() || text.size() > kMaxRecordBytes) {
    throw WindowsPersistentRecoveryError(persistent_message::kRecordLengthInvalid);
  }
  JsonValue parsed;
  PersistentTransactionRecord record;
  try {
    parsed = ParseJson(text);
    record = DecodeRecordText(parsed, text);
  } catch (const JsonError&) {
    // Only JSON errors are translated here; the recovery errors raised inside the block pass
    // through with their own messages.
    throw WindowsPersistentRecoveryError(persistent_message::kRecordCorrupt);
  }
  // A stored text never borrows an earlier answer: its journal is checked in full, which is what
  // lets the result be handed out as verified.
  const bool relaunchWanted = CheckRecord(record, nullptr);
  // The text is the canonical text of `parsed`, and the canonical texts of two values differ unless
  // the values are equal: the text is the encoder's exactly when the encoder's value is `parsed`.
  if (RecordObject(record) != parsed) {
    throw WindowsPersistentRecoveryError(persistent_message::kRecordEncodingChanged);
  }
  // Filled only once every check has passed, so after a failed decode the caller's object is as it
  // was.
  if (verified != nullptr) {
    verified->record = record;
    verified->relaunchWanted = relaunchWanted;
  }
  return record;
}

}  // namespace hoistwarden::recovery
