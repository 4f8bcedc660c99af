/*
 * Opens the directory above a transaction's target and reduces journal errors to two recovery
 * errors. The path is split and pinned first; the identity query then works on the pinned handle
 * and not on the name, so a rename in between cannot change which object is judged.
 */
#include "recovery/checks/transaction_parent.h"

#include <cerrno>
#include <utility>

#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "transactions/directory_transaction_paths.h"
#include "transactions/file_identity.h"
#include "transactions/pinned_directory.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::recovery {

using transactions::WindowsTransactionJournalError;
using transactions::WindowsTransactionJournalErrorKind;

platform::FileHandle OpenTransactionParent(std::string_view targetPath) {
  transactions::PinnedDirectory parent;
  try {
    parent = transactions::PinDirectoryPath(transactions::SplitAbsoluteDirectoryPath(targetPath).parent);
  } catch (const WindowsTransactionJournalError& error) {
    // The code is tested beside the kind, so ENOTDIR counts as a wrong object even when the error
    // has another kind.
    if (error.kind() == WindowsTransactionJournalErrorKind::unsafeObject || error.code() == ENOTDIR) {
      throw WindowsPersistentRecoveryError(recovery_check_message::kParentNotAuthoritative);
    }
    throw WindowsPersistentRecoveryError(recovery_check_message::kParentUnavailable);
  }
  try {
    if (!transactions::QueryFileIdentityRejectingLinks(parent.handle).directory) {
      throw WindowsPersistentRecoveryError(recovery_check_message::kParentNotAuthoritative);
    }
  } catch (const WindowsTransactionJournalError&) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kParentNotAuthoritative);
  }
  // Moved explicitly, because returning a member of a local object does not move it by itself.
  return std::move(parent.handle);
}

}  // namespace hoistwarden::recovery
