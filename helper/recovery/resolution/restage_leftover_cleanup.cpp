#include "recovery/resolution/restage_leftover_cleanup.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system_calls.h"
#include "platform/process_credentials.h"
#include "recovery/checks/autonomous_recovery_authority.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "transactions/directory_transaction_paths.h"
#include "transactions/pinned_directory.h"
#include "transactions/restage_control_record.h"
#include "transactions/windows_archive_restage_error.h"
#include "transactions/windows_transaction_journal_error.h"
#include "trust/install_request_checks.h"

namespace hoistwarden::recovery {
namespace {

// Sweeps the pinned restage parent for the transactions of `index`: root's objects for a protected
// index, this process's user's for a portable one.
transactions::RestageSweepReport SweepPinned(const PersistentTransactionIndex& index,
                                             const platform::FileHandle& parent) {
  platform::CredentialSnapshot self;
  if (index.portable() && platform::CredentialsOfCurrentProcess(self) != 0) {
    transactions::RaiseRestageError(transactions::restage_message::kCallerUnavailable);
  }
  return transactions::SweepRestageLeftovers(
      {.parent = parent,
       .authority = index.portable() ? transactions::RestageAuthority::portableExactCaller
                                     : transactions::RestageAuthority::installerProtected,
       .caller = index.portable() ? &self : nullptr,
       .limits = transactions::kArchiveRestageHardBounds,
       .transactionOpen = [&index](std::string_view transactionId) {
         return HoldsOpenTransaction(index, transactionId);
       }});
}

// The directory at `path`, pinned; none when this process may not open it, for then it holds no
// restage of its: a restage opens its parent as this process does.
std::optional<transactions::PinnedDirectory> PinUnlessDenied(const std::string& path) {
  try {
    return transactions::PinDirectoryPath(path);
  } catch (const transactions::WindowsTransactionJournalError& failure) {
    if (failure.code() != EACCES) {
      throw;
    }
  }
  return std::nullopt;
}

bool HoldsEntry(const transactions::PinnedDirectory& directory, const std::string& name) {
  platform::FileStatus status;
  const int error = platform::StatEntry(directory.handle.descriptor(), name, status);
  if (error != 0 && error != ENOENT) {
    transactions::RaiseWindowsTransactionJournalError(error,
                                                      transactions::journal_message::kRelativeOpenFailed);
  }
  return error == 0;
}

// The nearest directory above the program at `imagePath` that holds the restage control record of
// `transactionId` or its ".next" (any object of those names: the sweep judges it), pinned; a restage
// killed while it wrote its record left only the ".next". none when no directory that
// may be a target's parent holds one. Each directory is pinned from "/" without following a link.
std::optional<transactions::PinnedDirectory> RecordedRestageParentAbove(
    const trust::WindowsHelperPolicy& policy, std::string_view imagePath, std::string_view transactionId) {
  const std::string recordName = transactions::RestageControlRecordName(transactionId);
  for (std::filesystem::path below = std::filesystem::path(imagePath).lexically_normal().parent_path();
       below != below.parent_path(); below = below.parent_path()) {
    if (!policy.portable() && std::ranges::none_of(policy.installRoots(), [&](const std::string& root) {
          return trust::IsSameOrInsidePath(below.native(), root);
        })) {
      return std::nullopt;
    }
    std::optional<transactions::PinnedDirectory> parent = PinUnlessDenied(below.parent_path().native());
    if (parent && (HoldsEntry(*parent, recordName) || HoldsEntry(*parent, recordName + ".next"))) {
      return parent;
    }
  }
  return std::nullopt;
}

}  // namespace

bool HoldsOpenTransaction(const PersistentTransactionIndex& index, std::string_view transactionId) noexcept {
  try {
    const std::optional<PersistentTransactionRecord> record = index.readRecord(transactionId);
    if (!record) {
      return false;
    }
    // From the cleanup of its outcome on, the swap or its undoing is done and the restage is not needed.
    const std::string_view state = record->recordState;
    return state != record_state::kCompleted && state != record_state::kRolledBack &&
           state != record_state::kCompletedCleanupPending &&
           state != record_state::kRolledBackCleanupPending;
  } catch (const std::exception&) {
    // Unreadable is not proven over: the objects stay for a sweep that can read the record.
    return true;
  }
}

transactions::RestageTransactionOpen OpenTransactionsOf(const trust::WindowsHelperPolicy& policy,
                                                        int callerPidfd, const platform::SystemRoots& roots) {
  auto index = std::make_shared<std::optional<PersistentTransactionIndex>>();
  return [&policy, callerPidfd, roots, index](std::string_view transactionId) {
    try {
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
  std::string parentPath(targetPath);
  transactions::RestageSweepReport report;
  try {
    parentPath = transactions::SplitAbsoluteDirectoryPath(targetPath).parent;
    report = SweepPinned(index, transactions::PinDirectoryPath(parentPath).handle);
  } catch (const std::exception& failure) {
    report.refused.push_back(std::string(".: ") + failure.what());
  }
  transactions::ReportRestageSweep(report, parentPath);
}

void SweepUnrecordedRestageAboveCaller(PersistentRecoveryContext& context,
                                       std::string_view transactionId) noexcept {
  std::string parentPath;
  transactions::RestageSweepReport report;
  try {
    parentPath = QueryRecoveryCallerImagePath(context.callerPidfd());
    std::optional<transactions::PinnedDirectory> parent =
        RecordedRestageParentAbove(context.policy(), parentPath, transactionId);
    if (!parent) {
      return;
    }
    parentPath = parent->path;
    report = SweepPinned(context.ensureIndex(), parent->handle);
  } catch (const std::exception& failure) {
    report.refused.push_back(std::string(".: ") + failure.what());
  }
  transactions::ReportRestageSweep(report, parentPath);
}

}  // namespace hoistwarden::recovery
