/*
 * Turns four fields of a record into a lock file name and holds an exclusive lock on that file
 * while the object lives. The constructor goes through name, directory, lock file and wait in that
 * order. The handle becomes a member only once the lock is held, so a throw at any step closes
 * what was opened.
 */
#include "recovery/persistent_records/resolver_claim_mutex.h"

#include "platform/access_check.h"
#include "platform/exclusive_lock_wait.h"
#include "platform/namespace_lock_file.h"
#include "platform/object_namespace.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"

namespace hoistwarden::recovery {
namespace {}  // namespace

std::string ResolverClaimMutexFileName(const PersistentTransactionRecord& record, bool portable) {
  // The line feeds keep neighbouring fields apart: "ab" and "c" hash as "ab\nc", "a" and "bc" as
  // "a\nbc".
  const std::string digest =
      PersistentSha256Hex("resolver-claim-v1\n" + record.policyId + "\n" + record.packageId + "\n" +
                          record.transactionId + "\n" + record.recoveryReadyNonce);
  return (portable ? "VernaLift-PortableResolverClaim-" : "VernaLift-ResolverClaim-") + digest + ".lock";
}

ResolverClaimMutex::ResolverClaimMutex(const PersistentTransactionRecord& record, bool portable,
                                       const platform::SystemRoots& roots, std::int64_t waitMilliseconds) {
  const std::string name = ResolverClaimMutexFileName(record, portable);
  platform::OwnedHandle directory;
  const int opened = portable ? platform::OpenOwnLocalObjectNamespace(directory)
                              : platform::OpenGlobalObjectNamespace(roots, directory);
  // A protected mutex is root's; a portable one belongs to the user the helper runs as.
  const std::uint32_t owner = portable ? platform::CurrentCredentials().uid : 0;
  platform::OwnedHandle lockFile;
  // The test of `opened` comes first, so the lock file is looked up only in a directory that did
  // open.
  if (opened != 0 || platform::OpenNamespaceLockFile(directory.get(), name, owner, lockFile) != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kClaimMutexUnavailable);
  }
  if (platform::WaitForExclusiveLock(lockFile.get(), waitMilliseconds, kPersistentLockPollMilliseconds,
                                     platform::SystemClock()) != 0) {
    throw WindowsPersistentRecoveryError(persistent_message::kClaimMutexWaitFailed);
  }
  lockFile_ = std::move(lockFile);
}

}  // namespace hoistwarden::recovery
