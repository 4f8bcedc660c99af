#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transactions/file_identity.h"
#include "transactions/payload_identity.h"

namespace hoistwarden::transactions {

// The names one transaction uses beside its target, all in the target's parent directory. The base
// is "." + target + ".verna-lift-" + id; the target lock ("." + target + ".verna-lift.lock") is
// shared by every transaction on that target, so only one can hold it.
struct JournalFileNames {
  std::string targetName;
  std::string transactionId;
  std::string preparedName;     // base + ".prepared": the stage, moved beside the target
  std::string backupName;       // base + ".backup": the old target during the swap
  std::string journalName;      // base + ".journal.json"
  std::string journalNextName;  // base + ".journal.json.next": a journal state being written
  std::string lockNextName;     // base + ".lock.next": the lock file before it takes the lock name
  std::string targetLockName;
};

// Checks the target name as one path component and the id as a lower-case UUID version 4
// ("transaction ID must be a lowercase UUIDv4", invalid).
JournalFileNames DeriveJournalFileNames(std::string_view targetName, std::string_view transactionId);

// Whether `name` is the target lock of some target, or the lock-next file of some transaction on one:
// while either exists, a transaction on a target in that directory is not resolved yet.
bool IsTargetLockFileName(std::string_view name) noexcept;

// The journal states in their only order; manualActionRequired stands apart and is never reached
// by a transition.
enum class WindowsTransactionJournalState : std::uint32_t {
  prepared = 0,
  backupCreated = 1,
  targetActivated = 2,
  completed = 3,
  manualActionRequired = 4,
};

// A value outside the five gives "manualActionRequired".
std::string_view JournalStateText(WindowsTransactionJournalState state) noexcept;
// The exact text of one of the five states, else "unknown journal state" (invalid).
WindowsTransactionJournalState ParseJournalState(std::string_view text);
// The journal may stay in a state or move exactly one step along prepared, backupCreated,
// targetActivated, completed; nothing leads to or away from manualActionRequired.
bool IsForwardJournalStep(WindowsTransactionJournalState from, WindowsTransactionJournalState to) noexcept;

inline constexpr std::uint64_t kJournalSchemaVersion = 2;
inline constexpr std::size_t kMaxJournalBytes = 65536;

// The durable record of one directory replacement.
struct WindowsTransactionJournalRecord {
  std::uint64_t schemaVersion = kJournalSchemaVersion;
  std::string transactionId;
  std::uint32_t ownerProcessId = 0;
  std::int64_t ownerProcessStartIdentity = 0;  // platform/process_start_identity.h: 1 or more
  std::string targetName;
  std::string originalStageParentPath;  // absolute and lexically normal
  std::string originalStageName;
  std::string preparedName;
  std::string backupName;
  std::string lockName;
  FileIdentity parentIdentity;
  FileIdentity stageParentIdentity;
  FileIdentity targetIdentity;  // the old target
  FileIdentity stageIdentity;
  PayloadIdentity expectedPayloadIdentity;
  WindowsTransactionJournalState state = WindowsTransactionJournalState::prepared;

  // Every field but the state is equal (compared through the journal text).
  bool sameAuthorityAs(const WindowsTransactionJournalRecord& other) const;
  bool isForwardTransitionTo(const WindowsTransactionJournalRecord& next) const;
  // True when `bytes` is empty or a strict prefix of this record's text in its own state or the
  // next one: what an interrupted write of a permitted state leaves behind.
  bool isTornWriteOf(std::string_view bytes) const;
};

// The canonical JSON text with exactly the 16 keys of the record.
std::string SerializeJournalRecord(const WindowsTransactionJournalRecord& record);

// Reads a journal text and refuses anything but the canonical text of an authoritative record:
// schema 2, a non-zero owner with a positive start identity, an absolute normal stage parent path, a
// directory as stage parent, a stage name other than the target's, and the derived prepared, backup and lock
// names. Every refusal is WindowsTransactionJournalError of kind invalid; JSON errors become "journal JSON is
// corrupt or torn".
WindowsTransactionJournalRecord ParseJournalRecord(std::string_view text);

}  // namespace hoistwarden::transactions
