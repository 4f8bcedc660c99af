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

// The identity of the directory `name` below `directory`, or none when it cannot be opened as one.
std::optional<FileIdentity> DirectoryIdentity(const FileHandle& directory, std::string_view name) {
  try {
    return transactions::QueryFileIdentityRejectingLinks(transactions::OpenRelativeNt(
        directory, name, {.access = platform::OpenAccess::read, .kind = platform::OpenKind::directory}));
  } catch (const WindowsTransactionJournalError&) {
    return std::nullopt;
  }
}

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

CompletedSwap ProbeCompletedSwap(const PersistentTransactionRecord& record,
                                 const trust::WindowsHelperPolicy& policy, bool lockAllowed, int callerPidfd,
                                 const platform::SystemRoots& roots) {
  const transactions::WindowsTransactionJournalRecord journal =
      transactions::ParseJournalRecord(record.journalCanonical);
  const transactions::JournalFileNames names =
      transactions::DeriveJournalFileNames(journal.targetName, record.transactionId);
  const FileHandle parent = OpenTransactionParent(record.targetPathHint);
  try {
    if (!(transactions::QueryFileIdentityRejectingLinks(parent) == journal.parentIdentity)) {
      return CompletedSwap::notSettled;
    }
    for (const std::string* leftover :
         {&names.preparedName, &names.backupName, &names.journalName, &names.journalNextName}) {
      if (transactions::OpenRelativeChecked(parent, *leftover)) {
        return CompletedSwap::notSettled;
      }
    }
    if ((!lockAllowed && transactions::OpenRelativeChecked(parent, names.targetLockName)) ||
        !transactions::OpenRelativeChecked(parent, names.targetName)) {
      return CompletedSwap::notSettled;
    }
  } catch (const WindowsTransactionJournalError&) {
    return CompletedSwap::notSettled;
  }
  const std::optional<FileIdentity> target = DirectoryIdentity(parent, names.targetName);
  const std::optional<FileHandle> stageParent = OpenStageParent(journal);
  if (!target || !stageParent) {
    return CompletedSwap::notSettled;
  }
  const transactions::PayloadIdentity& expected = journal.expectedPayloadIdentity;
  bool stageReturned = false;
  try {
    stageReturned = transactions::OpenRelativeChecked(*stageParent, journal.originalStageName);
  } catch (const WindowsTransactionJournalError&) {
    return CompletedSwap::notSettled;
  }
  // The target never moved: it is still the old tree, a legitimate installation, whether the stage is
  // back under its own name or already gone with a restage that was removed.
  const bool oldInPlace = *target == journal.targetIdentity &&
                          VerifyOldInstallation(parent, journal, record, policy, callerPidfd, roots) &&
                          DirectoryIdentity(parent, names.targetName) == target;
  if (stageReturned) {
    const bool rolledBack =
        oldInPlace && DirectoryIdentity(*stageParent, journal.originalStageName) == journal.stageIdentity &&
        VerifyPayloadAtName(*stageParent, journal.originalStageName, expected);
    return rolledBack ? CompletedSwap::rolledBack : CompletedSwap::notSettled;
  }
  if (oldInPlace) {
    return CompletedSwap::rolledBack;
  }
  const bool completed = *target == journal.stageIdentity &&
                         VerifyPayloadAtName(parent, names.targetName, expected) &&
                         DirectoryIdentity(parent, names.targetName) == target;
  return completed ? CompletedSwap::completed : CompletedSwap::notSettled;
}

}  // namespace hoistwarden::recovery
