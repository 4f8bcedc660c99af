/*
 * Works out how a directory swap ended by comparing the identities in the prepared journal with
 * what now stands at the names on disk. Leftovers are looked for first, then the old tree, and
 * only then the stage's former place and the new tree. Doubt ends in notSettled, which therefore
 * proves neither outcome.
 */
#include "recovery/checks/completed_swap_probe.h"

#include <optional>
#include <string>

#include "platform/file_handle.h"
#include "recovery/checks/installation_checks.h"
#include "recovery/checks/transaction_parent.h"
#include "transactions/file_identity.h"
#include "transactions/pinned_directory.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/transaction_journal_record.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::recovery {
namespace {

using platform::FileHandle;
using transactions::FileIdentity;
using transactions::WindowsTransactionJournalError;

// A journal error while pinning the path and a directory of another identity give the same empty
// result, so the caller has to treat both as unproven.
std::optional<FileHandle> OpenStageParent(const transactions::WindowsTransactionJournalRecord& journal) {
  try {
    FileHandle stageParent = transactions::PinDirectoryPath(journal.originalStageParentPath).handle;
    if (transactions::QueryFileIdentityRejectingLinks(stageParent) == journal.stageParentIdentity) {
      return stageParent;
    }
  } catch (const WindowsTransactionJournalError&) {
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileIdentity> DirectoryIdentityBelow(const FileHandle& directory, std::string_view name) {
  try {
    return transactions::QueryFileIdentityRejectingLinks(transactions::OpenRelativeNt(
        directory, name, {.access = platform::OpenAccess::read, .kind = platform::OpenKind::directory}));
  } catch (const WindowsTransactionJournalError&) {
    return std::nullopt;
  }
}

bool HoldsTransactionFiles(const FileHandle& parent, const transactions::JournalFileNames& names) {
  // The target lock is not among these names, because ProbeCompletedSwap lets its caller choose
  // whether it may remain.
  for (const std::string* name :
       {&names.preparedName, &names.backupName, &names.journalName, &names.journalNextName}) {
    if (transactions::OpenRelativeChecked(parent, *name)) {
      return true;
    }
  }
  return false;
}

CompletedSwap ProbeCompletedSwap(const PersistentTransactionRecord& record,
                                 const trust::WindowsHelperPolicy& policy, bool lockAllowed, int callerPidfd,
                                 const platform::SystemRoots& roots) {
  const transactions::WindowsTransactionJournalRecord journal =
      transactions::ParseJournalRecord(record.journalCanonical);
  const transactions::JournalFileNames names =
      transactions::DeriveJournalFileNames(journal.targetName, record.transactionId);
  const FileHandle parent = OpenTransactionParent(record.targetPathHint);
  // Journal errors raised in this block become notSettled, while those from the parsing and
  // opening above reach the caller.
  try {
    if (!(transactions::QueryFileIdentityRejectingLinks(parent) == journal.parentIdentity)) {
      return CompletedSwap::notSettled;
    }
    if (HoldsTransactionFiles(parent, names) ||
        (!lockAllowed && transactions::OpenRelativeChecked(parent, names.targetLockName)) ||
        !transactions::OpenRelativeChecked(parent, names.targetName)) {
      return CompletedSwap::notSettled;
    }
  } catch (const WindowsTransactionJournalError&) {
    return CompletedSwap::notSettled;
  }
  const std::optional<FileIdentity> target = DirectoryIdentityBelow(parent, names.targetName);
  if (!target) {
    return CompletedSwap::notSettled;
  }
  // The target never moved: it is still the old tree, a legitimate installation. That proves the roll
  // back whatever became of the stage, which a per-user install leaves to its user.
  if (*target == journal.targetIdentity &&
      VerifyOldInstallation(parent, journal, record, policy, callerPidfd, roots) &&
      DirectoryIdentityBelow(parent, names.targetName) == target) {
    return CompletedSwap::rolledBack;
  }
  // Say the journal names the target as A and the stage as B. Finding A gets this far only if the
  // old installation failed a check, and A then fails the comparison with B below; finding B goes
  // on to the stage and payload checks.
  const std::optional<FileHandle> stageParent = OpenStageParent(journal);
  if (!stageParent) {
    return CompletedSwap::notSettled;
  }
  try {
    // Anything still at the stage's original name contradicts a completed swap, which moves the
    // stage away from there.
    if (transactions::OpenRelativeChecked(*stageParent, journal.originalStageName)) {
      return CompletedSwap::notSettled;
    }
  } catch (const WindowsTransactionJournalError&) {
    return CompletedSwap::notSettled;
  }
  const transactions::PayloadIdentity& expected = journal.expectedPayloadIdentity;
  // The identity is compared again after the payload was verified, so a directory swapped in under
  // the same name meanwhile does not count. The first comparison spares the payload check when it
  // fails.
  const bool completed = *target == journal.stageIdentity &&
                         VerifyPayloadAtName(parent, names.targetName, expected) &&
                         DirectoryIdentityBelow(parent, names.targetName) == target;
  return completed ? CompletedSwap::completed : CompletedSwap::notSettled;
}

}  // namespace hoistwarden::recovery
