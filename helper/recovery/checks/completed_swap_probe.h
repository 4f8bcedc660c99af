#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file_handle.h"
#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "transactions/file_identity.h"
#include "transactions/transaction_journal_record.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// How a directory transaction visibly settled on disk.
enum class CompletedSwap : std::int32_t {
  notSettled = 0,
  completed = 1,   // the stage became the target
  rolledBack = 2,  // the old installation is in place, whatever became of the stage
};

// The identity of the directory `name` below `directory`, or none when it cannot be opened as one.
std::optional<transactions::FileIdentity> DirectoryIdentityBelow(const platform::FileHandle& directory,
                                                                 std::string_view name);

// Whether any of the transaction's own files is left beside its target below `parent`: the prepared
// stage, the backup, the journal or a journal state being written. Errors of the checks pass.
bool HoldsTransactionFiles(const platform::FileHandle& parent, const transactions::JournalFileNames& names);

// Looks at the record's target without changing anything: the parent must be the one the prepared
// journal names, none of the transaction's files may be left (HoldsTransactionFiles), nor the target
// lock unless `lockAllowed`. Then either the target is the old tree, a legitimate installation as
// VerifyOldInstallation says, whatever the stage's state, or the stage is gone from its name and the
// target is the stage holding the expected payload; each directory is read by identity and the target
// read again afterwards. Anything else is notSettled. `callerPidfd` (or -1) is the caller the uninstall
// entry is looked up for. Errors of opening the parent and the journal pass.
CompletedSwap ProbeCompletedSwap(const PersistentTransactionRecord& record,
                                 const trust::WindowsHelperPolicy& policy, bool lockAllowed, int callerPidfd,
                                 const platform::SystemRoots& roots);

}  // namespace hoistwarden::recovery
