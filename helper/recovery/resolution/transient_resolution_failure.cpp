#include "recovery/resolution/transient_resolution_failure.h"

#include <cerrno>

#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "recovery/portable_store/portable_transaction_index_error.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::recovery {
namespace {

// ETIMEDOUT comes from a transaction's lock wait, EAGAIN (EWOULDBLOCK) also from a lock that a live
// process holds.
bool IsTransientErrno(int code) noexcept {
  return code == EINTR || code == EAGAIN || code == ENOSPC || code == EIO || code == ETIMEDOUT;
}

}  // namespace

bool IsTransientResolutionFailure(const std::exception& failure) noexcept {
  if (const auto* persistent = dynamic_cast<const WindowsPersistentRecoveryError*>(&failure)) {
    return IsTransientErrno(persistent->code());
  }
  if (const auto* file = dynamic_cast<const transactions::WindowsTransactionJournalError*>(&failure)) {
    return IsTransientErrno(file->code());
  }
  if (const auto* store = dynamic_cast<const PortableIndexSystemFailure*>(&failure)) {
    return IsTransientErrno(store->code());
  }
  return false;
}

void RethrowTransientResolutionFailure(const std::exception_ptr& failure) {
  if (!failure) {
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& kept) {
    if (IsTransientResolutionFailure(kept)) {
      throw;
    }
    // Otherwise the manual action that the failure already ended in stands.
  }
}

}  // namespace hoistwarden::recovery
