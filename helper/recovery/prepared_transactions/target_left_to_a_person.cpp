/*
 * Looks for an earlier transaction that still holds the target and stops a new install if that one
 * waits for manual action. The search goes from the lock file to the owner id in it and on to the
 * owner's record; a missing lock, an owner that is no lowercase UUID or a record in another state
 * ends it without a refusal.
 */
#include "recovery/prepared_transactions/target_left_to_a_person.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/helper_event.h"
#include "core/lowercase_uuid_text.h"
#include "platform/system_log_note.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/transaction_journal_record.h"

namespace hoistwarden::recovery {
namespace {

// A lock holds exactly an id: a longer file is refused here, as taking the lock would refuse it.
constexpr std::uint64_t kLockReadLimit = 64;

}  // namespace

void RefuseTargetLeftToAPerson(const PersistentTransactionIndex& index,
                               const platform::FileHandle& targetParent, std::string_view targetPath,
                               std::string_view targetName, std::string_view transactionId) {
  const std::string lockName = transactions::DeriveJournalFileNames(targetName, transactionId).targetLockName;
  if (!transactions::OpenRelativeChecked(targetParent, lockName)) {
    return;
  }
  const std::string owner = transactions::ReadRelativeFileBounded(targetParent, lockName, kLockReadLimit);
  if (!core::IsLowercaseUuidText(owner)) {
    return;
  }
  // The id looked up is the one read from the lock, not transactionId, which here only helps to
  // derive the lock's name.
  const std::optional<PersistentTransactionRecord> record = index.readRecord(owner);
  if (!record || record->recordState != record_state::kManualActionRequired) {
    return;
  }
  // The note is written before the throw because the exception carries only a fixed text, without
  // the target path and the owner's id.
  platform::WriteSystemLogNote(
      core::kHelperEventSource,
      "Refused an install of " + std::string(targetPath) + ": transaction " + owner +
          " was left for a person. Settle it as the administrator section of the README says, then "
          "install again.");
  throw WindowsPersistentRecoveryError(person_message::kTargetLeftToAPerson);
}

}  // namespace hoistwarden::recovery
