#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "transactions/payload_identity.h"
#include "transactions/process_liveness_checker.h"
#include "transactions/transaction_journal_record.h"
#include "transactions/windows_install_payload_verifier.h"

namespace hoistwarden::transactions {

enum class DirectoryRecoveryOutcome : std::int32_t {
  rolledForward = 0,         // the new version is in place, nothing of the transaction is left
  rolledBack = 1,            // the old version is in place, the stage is back under its own name
  nothingToRecover = 2,      // no journal of this transaction (a stale lock of it was removed)
  retryLater = 3,            // the lock is held, or the owner process still lives
  manualActionRequired = 4,  // anything else; everything is left as it was found
};

// The messages recovery raises internally (each ends as manualActionRequired).
namespace recovery_message {
inline constexpr std::string_view kParentUnavailable = "recovery parent unavailable";
inline constexpr std::string_view kParentNotAuthoritative = "recovery parent is not authoritative";
}  // namespace recovery_message

// Finishes (rolls forward) or undoes (rolls back) a directory replacement whose owner died, from
// the journal, lock and directories it left beside the target. It acts only after the target lock
// proved to be this transaction's and free, the owner proved dead and the journal proved to be this
// transaction's; every directory it moves is first proved by identity and, for a payload, by the
// verifier; each move is followed by the journal state that records it, so an interrupted recovery
// is recoverable by the next run. Any situation outside its fixed table is left for a person.
class DirectoryTransactionRecovery {
 public:
  using OutcomeCallback = std::function<void(DirectoryRecoveryOutcome)>;

  // `rollBackOnly` is 1 when the owner never accepted the commit; `volumeBarrier` 1 adds a flush
  // of the whole file system after every directory flush. The verifier and the liveness checker are
  // borrowed. The callbacks run only on rolledForward and rolledBack, after the journal file,
  // respectively the lock file, is gone.
  DirectoryTransactionRecovery(std::string_view targetPath, std::string_view transactionId,
                               PayloadIdentity expectedPayloadIdentity,
                               WindowsInstallPayloadVerifier& verifier,
                               WindowsProcessLivenessChecker& liveness, std::uint32_t rollBackOnly,
                               OutcomeCallback onJournalRemoved, OutcomeCallback onLockReleased,
                               std::function<void()> beforeResolve, std::uint32_t volumeBarrier);

  // Never throws: every failure inside ends as manualActionRequired with what was done so far
  // left on disk.
  DirectoryRecoveryOutcome recover() noexcept;

 private:
  class Run;

  std::string parentPath_;
  JournalFileNames names_;
  PayloadIdentity expectedPayloadIdentity_;
  WindowsInstallPayloadVerifier& verifier_;
  WindowsProcessLivenessChecker& liveness_;
  std::uint32_t rollBackOnly_;
  OutcomeCallback onJournalRemoved_;
  OutcomeCallback onLockReleased_;
  std::function<void()> beforeResolve_;
  std::uint32_t volumeBarrier_;
};

}  // namespace hoistwarden::transactions
