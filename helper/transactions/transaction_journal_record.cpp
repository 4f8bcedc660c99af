/*
 * Defines the one valid text of a journal record, the file names derived from it and the order of
 * its states. Parsing accepts only canonical JSON with the exact key set, then derives the names
 * again from target and id and compares them with the stored ones. Serializing is the reverse
 * path, and the comparisons between records work on its output, so they cover exactly what a
 * journal stores. They therefore depend on equal records giving equal bytes.
 */
#include "transactions/transaction_journal_record.h"

#include <array>
#include <exception>
#include <utility>

#include "core/helper_locator_path.h"
#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/text_validators.h"
#include "transactions/journal_keys.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/strict_utf8.h"
#include "transactions/transaction_journal_messages.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using State = WindowsTransactionJournalState;

// These keys are shared by DecodeRecord and SerializeJournalRecord. Changing a text here makes
// journals already on disk fail to load.
constexpr std::string_view kBackupNameKey = "backupName";
constexpr std::string_view kExpectedPayloadIdentityKey = "expectedPayloadIdentity";
constexpr std::string_view kLockNameKey = "lockName";
constexpr std::string_view kOriginalStageNameKey = "originalStageName";
constexpr std::string_view kOriginalStageParentPathKey = "originalStageParentPath";
constexpr std::string_view kOwnerProcessIdKey = "ownerProcessId";
constexpr std::string_view kOwnerProcessStartIdentityKey = "ownerProcessStartIdentity";
constexpr std::string_view kParentIdentityKey = "parentIdentity";
constexpr std::string_view kPreparedNameKey = "preparedName";
constexpr std::string_view kSchemaVersionKey = "schemaVersion";
constexpr std::string_view kStageIdentityKey = "stageIdentity";
constexpr std::string_view kStageParentIdentityKey = "stageParentIdentity";
constexpr std::string_view kStateKey = "state";
constexpr std::string_view kTargetIdentityKey = "targetIdentity";
constexpr std::string_view kTargetNameKey = "targetName";
constexpr std::string_view kTransactionIdKey = "transactionId";

// The names beside the target: "." + target + kTransactionInfix + id + <suffix>, and the target lock.
constexpr std::string_view kTransactionInfix = ".verna-lift-";
constexpr std::string_view kLockNextSuffix = ".lock.next";
// Holds no transaction id, so all transactions on one target compete for the same lock name:
// target "App" gives ".App.verna-lift.lock".
constexpr std::string_view kTargetLockSuffix = ".verna-lift.lock";
// The text length of a UUID, 32 hex digits and 4 hyphens; IsTargetLockFileName cuts the id out by
// it.
constexpr std::size_t kTransactionIdLength = 36;

// Indexed by the numeric value of the state, in both directions, so the order here must follow the
// enum.
constexpr std::array<std::string_view, 5> kStateTexts = {"prepared", "backupCreated", "targetActivated",
                                                         "completed", "manualActionRequired"};

[[noreturn]] void RaiseInvalid(std::string_view message) {
  RaiseJournalError(WindowsTransactionJournalErrorKind::invalid, message);
}

// The position of a state along the forward order; manualActionRequired has none.
std::optional<std::uint32_t> ForwardPosition(State state) noexcept {
  const auto value = static_cast<std::uint32_t>(state);
  return value <= static_cast<std::uint32_t>(State::completed) ? std::optional(value) : std::nullopt;
}

// Refuses an empty string too, because Utf8ToWide does.
std::string ReadText(const JsonValue& object, std::string_view key) {
  return Utf8ToWide(AsJsonString(RequireJsonMember(object, key)));
}

std::uint64_t ReadUnsigned64(const JsonValue& object, std::string_view key) {
  // A negative integer wraps to a huge value here instead of raising; for the schema version, the
  // comparison in DecodeRecord then refuses it.
  return static_cast<std::uint64_t>(AsJsonInteger(RequireJsonMember(object, key)));
}

bool IsAbsoluteNormalPath(const std::string& path) {
  // Normalization must leave the path unchanged, so each directory has a single accepted spelling
  // in a record.
  return !path.empty() && path.front() == '/' && core::NormalizeHelperLocatorPath(path) == path;
}

WindowsTransactionJournalRecord DecodeRecord(std::string_view text) {
  if (text.empty() || text.size() > kMaxJournalBytes) {
    RaiseInvalid(journal_message::kLengthRejected);
  }
  const JsonValue value = ParseJson(text);
  // Valid JSON in another layout is refused as well. With one text per record, a byte comparison
  // or a prefix test on journal texts is meaningful.
  if (!IsCanonicalJsonOf(value, text)) {
    RaiseInvalid(journal_message::kNotCanonical);
  }
  RequireExactJournalKeys(
      value, {kBackupNameKey, kExpectedPayloadIdentityKey, kLockNameKey, kOriginalStageNameKey,
              kOriginalStageParentPathKey, kOwnerProcessIdKey, kOwnerProcessStartIdentityKey,
              kParentIdentityKey, kPreparedNameKey, kSchemaVersionKey, kStageIdentityKey,
              kStageParentIdentityKey, kStateKey, kTargetIdentityKey, kTargetNameKey, kTransactionIdKey});

  WindowsTransactionJournalRecord record;
  record.schemaVersion = ReadUnsigned64(value, kSchemaVersionKey);
  // Read without ReadText because DeriveJournalFileNames below checks the id more strictly, as a
  // lowercase UUIDv4.
  record.transactionId = AsJsonString(RequireJsonMember(value, kTransactionIdKey));
  record.ownerProcessId = static_cast<std::uint32_t>(ReadUnsigned64(value, kOwnerProcessIdKey));
  record.ownerProcessStartIdentity = AsJsonInteger(RequireJsonMember(value, kOwnerProcessStartIdentityKey));
  record.targetName = ReadText(value, kTargetNameKey);
  record.originalStageParentPath = ReadText(value, kOriginalStageParentPathKey);
  record.originalStageName = ReadText(value, kOriginalStageNameKey);
  record.preparedName = ReadText(value, kPreparedNameKey);
  record.backupName = ReadText(value, kBackupNameKey);
  record.lockName = ReadText(value, kLockNameKey);
  record.parentIdentity = ParseFileIdentity(RequireJsonMember(value, kParentIdentityKey));
  record.stageParentIdentity = ParseFileIdentity(RequireJsonMember(value, kStageParentIdentityKey));
  record.targetIdentity = ParseFileIdentity(RequireJsonMember(value, kTargetIdentityKey));
  record.stageIdentity = ParseFileIdentity(RequireJsonMember(value, kStageIdentityKey));
  record.expectedPayloadIdentity =
      ParsePayloadIdentity(RequireJsonMember(value, kExpectedPayloadIdentityKey));
  record.state = ParseJournalState(AsJsonString(RequireJsonMember(value, kStateKey)));

  // Derived afresh instead of trusting the stored names: a journal whose backupName points at
  // another file fails the comparison below. The call also validates the target name and the id.
  const JournalFileNames names = DeriveJournalFileNames(record.targetName, record.transactionId);
  ValidateWindowsPathComponent(record.originalStageName);
  // The stage must differ from the target by name, and its parent identity must be that of a
  // directory; zero or negative owner values are refused, as they identify no process start.
  const bool authoritative =
      record.schemaVersion == kJournalSchemaVersion && record.ownerProcessId != 0 &&
      record.ownerProcessStartIdentity > 0 && IsAbsoluteNormalPath(record.originalStageParentPath) &&
      record.stageParentIdentity.directory && record.originalStageName != record.targetName &&
      record.preparedName == names.preparedName && record.backupName == names.backupName &&
      record.lockName == names.targetLockName;
  if (!authoritative) {
    RaiseInvalid(journal_message::kAuthorityMismatch);
  }
  return record;
}

}  // namespace

JournalFileNames DeriveJournalFileNames(std::string_view targetName, std::string_view transactionId) {
  // Both inputs are checked before any name is built, so a separator in the target name cannot
  // carry a derived name into another directory.
  ValidateWindowsPathComponent(targetName);
  if (!core::IsLowercaseUuid4(transactionId)) {
    RaiseInvalid(journal_message::kTransactionIdRejected);
  }
  JournalFileNames names;
  names.targetName = targetName;
  names.transactionId = transactionId;
  // For target "App" and an id X the base is ".App.verna-lift-X", and the backup becomes
  // ".App.verna-lift-X.backup". All names but the target lock carry the id, so files of different
  // transactions do not collide.
  const std::string base = "." + names.targetName + std::string(kTransactionInfix) + names.transactionId;
  names.preparedName = base + ".prepared";
  names.backupName = base + ".backup";
  names.journalName = base + ".journal.json";
  names.journalNextName = base + ".journal.json.next";
  names.lockNextName = base + std::string(kLockNextSuffix);
  names.targetLockName = "." + names.targetName + std::string(kTargetLockSuffix);
  return names;
}

// Recognizes the target lock and the lock-next file by the shape of their names alone, without
// knowing target or id.
bool IsTargetLockFileName(std::string_view name) noexcept {
  if (!name.starts_with('.')) {
    return false;
  }
  if (name.ends_with(kTargetLockSuffix)) {
    // The extra 1 is the leading dot, and the strict comparison demands at least one character of
    // target name: the suffix has 16 characters, so the shortest accepted name has 18.
    return name.size() > 1 + kTargetLockSuffix.size();
  }
  // Dot, infix, id and suffix take 1 + 12 + 36 + 10 = 59 characters, so 60 is the minimum. The
  // length test must precede the cuts below, whose subtractions would otherwise wrap.
  if (!name.ends_with(kLockNextSuffix) ||
      name.size() <= 1 + kTransactionInfix.size() + kTransactionIdLength + kLockNextSuffix.size()) {
    return false;
  }
  const std::string_view base = name.substr(0, name.size() - kLockNextSuffix.size());
  // Cut from the end, since the target name may itself contain the infix.
  const std::string_view id = base.substr(base.size() - kTransactionIdLength);
  return core::IsLowercaseUuid4(id) &&
         base.substr(0, base.size() - kTransactionIdLength).ends_with(kTransactionInfix);
}

std::string_view JournalStateText(WindowsTransactionJournalState state) noexcept {
  const auto value = static_cast<std::uint32_t>(state);
  // A value outside the enum gets the last text, manualActionRequired, rather than an index past
  // the array.
  return value < kStateTexts.size() ? kStateTexts[value] : kStateTexts.back();
}

WindowsTransactionJournalState ParseJournalState(std::string_view text) {
  for (std::size_t index = 0; index < kStateTexts.size(); ++index) {
    if (kStateTexts[index] == text) {
      return static_cast<State>(index);
    }
  }
  RaiseInvalid(journal_message::kUnknownState);
}

bool IsForwardJournalStep(WindowsTransactionJournalState from, WindowsTransactionJournalState to) noexcept {
  const std::optional<std::uint32_t> start = ForwardPosition(from);
  const std::optional<std::uint32_t> end = ForwardPosition(to);
  // Staying in place is allowed, so a repeated write is no error. From backupCreated (1) only 1
  // and 2 pass; steps back, skipped states and manualActionRequired on either side do not.
  return start && end && (*end == *start || *end == *start + 1);
}

bool WindowsTransactionJournalRecord::sameAuthorityAs(const WindowsTransactionJournalRecord& other) const {
  WindowsTransactionJournalRecord copy = other;
  // Levelling the state leaves all other members to decide the comparison. Serializing can raise
  // when one of the record's texts is empty or malformed.
  copy.state = state;
  return SerializeJournalRecord(copy) == SerializeJournalRecord(*this);
}

bool WindowsTransactionJournalRecord::isForwardTransitionTo(
    const WindowsTransactionJournalRecord& next) const {
  return sameAuthorityAs(next) && IsForwardJournalStep(state, next.state);
}

bool WindowsTransactionJournalRecord::isTornWriteOf(std::string_view bytes) const {
  if (bytes.empty()) {
    return true;
  }
  // The interrupted write can only have been the same state or the one after it. For completed and
  // manualActionRequired both entries stay equal, as no later state follows.
  std::array<State, 2> candidates{state, state};
  if (const std::optional<std::uint32_t> position = ForwardPosition(state);
      position && state != State::completed) {
    candidates[1] = static_cast<State>(*position + 1);
  }
  WindowsTransactionJournalRecord written = *this;
  for (const State candidate : candidates) {
    written.state = candidate;
    const std::string text = SerializeJournalRecord(written);
    // The strict size test keeps a complete text from counting as torn; that one is a valid record
    // and has to be judged as such.
    if (bytes.size() < text.size() && text.starts_with(bytes)) {
      return true;
    }
  }
  return false;
}

std::string SerializeJournalRecord(const WindowsTransactionJournalRecord& record) {
  JsonObject members;
  members.emplace(kBackupNameKey, MakeJsonString(WideToUtf8(record.backupName)));
  members.emplace(kExpectedPayloadIdentityKey, SerializePayloadIdentity(record.expectedPayloadIdentity));
  members.emplace(kLockNameKey, MakeJsonString(WideToUtf8(record.lockName)));
  members.emplace(kOriginalStageNameKey, MakeJsonString(WideToUtf8(record.originalStageName)));
  members.emplace(kOriginalStageParentPathKey, MakeJsonString(WideToUtf8(record.originalStageParentPath)));
  members.emplace(kOwnerProcessIdKey, MakeJsonInteger(record.ownerProcessId));
  members.emplace(kOwnerProcessStartIdentityKey, MakeJsonInteger(record.ownerProcessStartIdentity));
  members.emplace(kParentIdentityKey, SerializeFileIdentity(record.parentIdentity));
  members.emplace(kPreparedNameKey, MakeJsonString(WideToUtf8(record.preparedName)));
  members.emplace(kSchemaVersionKey, MakeJsonInteger(static_cast<std::int64_t>(record.schemaVersion)));
  members.emplace(kStageIdentityKey, SerializeFileIdentity(record.stageIdentity));
  members.emplace(kStageParentIdentityKey, SerializeFileIdentity(record.stageParentIdentity));
  members.emplace(kStateKey, MakeJsonString(std::string(JournalStateText(record.state))));
  members.emplace(kTargetIdentityKey, SerializeFileIdentity(record.targetIdentity));
  members.emplace(kTargetNameKey, MakeJsonString(WideToUtf8(record.targetName)));
  members.emplace(kTransactionIdKey, MakeJsonString(record.transactionId));
  // The canonical form makes equal records equal byte for byte, whatever order the members were
  // added in.
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

// Lets only journal errors out for any standard exception, which is what allows
// ReadJournalCandidate to catch that single type.
WindowsTransactionJournalRecord ParseJournalRecord(std::string_view text) {
  try {
    return DecodeRecord(text);
  } catch (const WindowsTransactionJournalError&) {
    // Has to stand before the general handler, so that the precise message of a failed check is
    // not replaced by the generic one.
    throw;
  } catch (const JsonError&) {
    RaiseInvalid(journal_message::kCorruptOrTorn);
  } catch (const std::exception&) {
    RaiseInvalid(journal_message::kDecodingFailed);
  }
}

}  // namespace hoistwarden::transactions
