#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/access_check.h"
#include "transactions/payload_identity.h"
#include "transactions/process_liveness_checker.h"
#include "transactions/transaction_journal_record.h"
#include "transactions/windows_install_payload_verifier.h"

namespace hoistwarden::transactions {

enum class DirectoryRecoveryOutcome : std::int32_t {
  rolledForward = 0,         // the new version is in place, nothing of the transaction is left
  rolledBack = 1,            // the old version is in place, the stage back under its own name or gone
  nothingToRecover = 2,      // no journal of this transaction (a stale lock of it was removed)
  retryLater = 3,            // the lock is held, or the owner process still lives
  manualActionRequired = 4,  // anything else; everything is left as it was found
};

// The messages recovery raises internally (each ends as manualActionRequired).
namespace recovery_message {
inline constexpr std::string_view kParentUnavailable = "recovery parent unavailable";
inline constexpr std::string_view kParentNotAuthoritative = "recovery parent is not authoritative";
}  // namespace recovery_message

using RecoveryOutcomeCallback = std::function<void(DirectoryRecoveryOutcome)>;

// The transaction a recovery looks for, and how it may act.
struct DirectoryRecoveryOptions {
  // The target's path, made absolute and lexically normal; its parent is opened by one walk from "/"
  // (PinDirectoryPath), as is the stage parent the journal records.
  std::string_view targetPath = {};
  std::string_view transactionId = {};
  PayloadIdentity expectedPayloadIdentity = {};
  WindowsInstallPayloadVerifier& verifier;
  WindowsProcessLivenessChecker& liveness;
  // Set when the owner never accepted the commit: recovery may then only roll back.
  bool rollBackOnly = false;
  // Run only on rolledForward and rolledBack, after the journal file, respectively the lock file, is
  // gone.
  RecoveryOutcomeCallback onJournalRemoved = {};
  RecoveryOutcomeCallback onLockReleased = {};
  std::function<void()> beforeResolve = {};
  // Adds a flush of the whole file system after every directory flush.
  bool volumeBarrier = false;
  // Root and this user alone may control the target's parent, the stage parent and every directory
  // above them (platform/ownership_audit.h); the helper's own effective user by default.
  std::uint32_t trustedOwner = platform::CurrentCredentials().uid;
};

// Finishes (rolls forward) or undoes (rolls back) a directory replacement whose owner died, from
// the journal, lock and directories it left beside the target. It acts only after the target lock
// proved to be this transaction's and free (or, for a roll back whose lock is gone, after it made the
// lock again: it removes that lock when its checks decide against the roll back, and leaves it, holding
// this transaction's id, when a check fails with an error, so that the transaction left for a person
// keeps installs of the target away and a later run takes the lock as this transaction's), the owner
// proved dead and the journal proved to be this transaction's; every directory it moves is first
// proved by identity and, for a payload, by the verifier; each move is followed by the journal state that
// records it, so an interrupted recovery is recoverable by the next run. A parent that is a link, that is not
// controlled by root and the trusted owner alone, or that cannot be opened is "recovery parent is not
// authoritative" or "recovery parent unavailable" inside, manualActionRequired outside. Any situation outside
// its fixed table is left for a person.
class DirectoryTransactionRecovery {
 public:
  using OutcomeCallback = RecoveryOutcomeCallback;

  // The verifier and the liveness checker are borrowed.
  explicit DirectoryTransactionRecovery(DirectoryRecoveryOptions options);

  // Never throws: every failure inside ends as manualActionRequired with what was done so far
  // left on disk.
  DirectoryRecoveryOutcome recover() noexcept;
  // The standard exception that ended the last recover() as manualActionRequired, if one did: the
  // caller may decide that it passes by itself and try again later.
  const std::exception_ptr& failure() const noexcept { return failure_; }

 private:
  class Run;

  std::string parentPath_;
  JournalFileNames names_;
  PayloadIdentity expectedPayloadIdentity_;
  WindowsInstallPayloadVerifier& verifier_;
  WindowsProcessLivenessChecker& liveness_;
  bool rollBackOnly_;
  OutcomeCallback onJournalRemoved_;
  OutcomeCallback onLockReleased_;
  std::function<void()> beforeResolve_;
  bool volumeBarrier_;
  std::uint32_t trustedOwner_;
  std::exception_ptr failure_;
};

}  // namespace hoistwarden::transactions
