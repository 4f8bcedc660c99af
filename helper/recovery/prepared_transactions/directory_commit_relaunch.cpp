/*
 * Turns a committed swap into a single start of the application: the claim is acquired, then
 * consumed for the attempt, and the attempt's result decides between an error and a normal return.
 * Acquiring has to come first, because ConsumeResolverClaim is given the same claim.
 */
#include "recovery/prepared_transactions/directory_commit_relaunch.h"

#include "recovery/persistent_records/persistent_transaction_transitions.h"
#include "recovery/resolution/at_most_once_relaunch.h"
#include "trust/windows_relaunch_error.h"

namespace hoistwarden::recovery {

void RelaunchAfterDirectoryCommit(PersistentTransactionIndex& index, const std::string& transactionId,
                                  const PersistentResolverClaim& claim, const std::function<void()>& launch,
                                  const std::function<void()>& removeRecoveryTask,
                                  const DirectoryRelaunchMessages& messages) {
  if (AcquireResolverClaim(index, claim) != 0) {
    throw trust::WindowsRelaunchError(std::string(messages.ownedByAnotherResolver));
  }
  const RelaunchAttempt attempt = RunAtMostOnceRelaunch(
      [&index, &claim] { return ConsumeResolverClaim(index, claim); },
      [&index, &transactionId] { BeginPersistentRelaunchAttempt(index, transactionId); }, launch,
      [&index, &transactionId](bool launched) {
        RecordPersistentRelaunchOutcome(index, transactionId, launched);
      });
  // Both errors up to here leave the recovery task in place, since removeRecoveryTask has not run
  // yet; launchFailed is raised only after the removal.
  if (attempt == RelaunchAttempt::notAttempted) {
    throw trust::WindowsRelaunchError(std::string(messages.claimUnavailable));
  }
  removeRecoveryTask();
  if (attempt == RelaunchAttempt::launchFailed) {
    throw trust::WindowsRelaunchError(std::string(messages.attemptFailed));
  }
}

}  // namespace hoistwarden::recovery
