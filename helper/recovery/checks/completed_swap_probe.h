#pragma once

#include <cstdint>

#include "platform/system_roots.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::recovery {

// How a directory transaction visibly settled on disk.
enum class CompletedSwap : std::int32_t {
  notSettled = 0,
  completed = 1,   // the stage became the target
  rolledBack = 2,  // the old installation is in place, the stage intact under its own name or gone
};

// Looks at the record's target without changing anything: the parent must be the one the prepared
// journal names, none of the transaction's prepared, backup and journal files may be left, nor the
// target lock unless `lockAllowed`. Then either the target is the old tree, a legitimate installation
// as VerifyOldInstallation says, and the stage is gone or back under its name holding the expected
// payload, or the target is the stage holding the expected payload; each directory is read by identity
// and the target read again afterwards. Anything else is notSettled. `callerPidfd` (or -1) is the
// caller the uninstall entry is looked up for. Errors of opening the parent and the journal pass.
CompletedSwap ProbeCompletedSwap(const PersistentTransactionRecord& record,
                                 const trust::WindowsHelperPolicy& policy, bool lockAllowed, int callerPidfd,
                                 const platform::SystemRoots& roots);

}  // namespace hoistwarden::recovery
