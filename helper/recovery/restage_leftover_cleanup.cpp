/*
 * Decides which transactions may still need their restage objects, and sweeps the parent directory
 * of a target for objects that no such transaction owns. The sweep asks HoldsOpenTransaction
 * through a callback over the given index, while OpenTransactionsOf hands out the same test over
 * an index of its own. In doubt both answer "open", so a failure keeps objects rather than
 * removing them.
 */
#include "recovery/restage_leftover_cleanup.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/process_credentials.h"
#include "recovery/persistent_transaction_record.h"
#include "transactions/directory_transaction_paths.h"
#include "transactions/pinned_directory.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::recovery {

bool HoldsOpenTransaction(const PersistentTransactionIndex& index, std::string_view transactionId) noexcept {
  try {
    const std::optional<PersistentTransactionRecord> record = index.readRecord(transactionId);
    // A missing record gives false, as do the two end states; any other state text, even one
    // unknown here, counts as open.
    return record && record->recordState != record_state::kCompleted &&
           record->recordState != record_state::kRolledBack;
  } catch (const std::exception&) {
    // Unreadable is not proven over: the objects stay for a sweep that can read the record.
    return true;
  }
}

transactions::RestageTransactionOpen OpenTransactionsOf(const trust::WindowsHelperPolicy& policy,
                                                        int callerPidfd, const platform::SystemRoots& roots) {
  // Shared, so that copies of the test use one index; the pointer also lets the lambda's const
  // call operator fill it.
  auto index = std::make_shared<std::optional<PersistentTransactionIndex>>();
  return [&policy, callerPidfd, roots, index](std::string_view transactionId) {
    try {
      // A failed emplace leaves the optional empty, so the next question tries to open the index
      // again.
      if (!*index) {
        index->emplace(policy, callerPidfd, false, roots);
      }
    } catch (const std::exception&) {
      // Without the index no transaction is proven over.
      return true;
    }
    return HoldsOpenTransaction(**index, transactionId);
  };
}

void SweepRestageLeftoversBeside(const PersistentTransactionIndex& index,
                                 std::string_view targetPath) noexcept {
  // Starts as the target path, so that a failed split still leaves the report a path to name.
  std::string parentPath(targetPath);
  transactions::RestageSweepReport report;
  try {
    parentPath = transactions::SplitAbsoluteDirectoryPath(targetPath).parent;
    const transactions::PinnedDirectory parent = transactions::PinDirectoryPath(parentPath);
    platform::CredentialSnapshot self;
    // Credentials are read for a portable index only; `self` outlives the sweep, which gets a
    // pointer to it.
    if (index.portable() && platform::CredentialsOfCurrentProcess(self) != 0) {
      transactions::RaiseRestageError(transactions::restage_message::kCallerUnavailable);
    }
    report = transactions::SweepRestageLeftovers(
        {.parent = parent.handle,
         .authority = index.portable() ? transactions::RestageAuthority::portableExactCaller
                                       : transactions::RestageAuthority::installerProtected,
         .caller = index.portable() ? &self : nullptr,
         .limits = transactions::kArchiveRestageHardBounds,
         .transactionOpen = [&index](std::string_view transactionId) {
           return HoldsOpenTransaction(index, transactionId);
         }});
  } catch (const std::exception& failure) {
    report.refused.push_back(std::string(".: ") + failure.what());
  }
  transactions::ReportRestageSweep(report, parentPath);
}

}  // namespace hoistwarden::recovery
