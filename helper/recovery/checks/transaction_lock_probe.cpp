/*
 * Finds out the state of a transaction's target lock and hands over the open lock where its text
 * could be judged. It first looks whether the name exists, then opens the lock exclusively and
 * compares its text with the transaction id; only a missing lock leads on to creation. Journal
 * errors become states, with busy kept apart from other failures.
 */
#include "recovery/checks/transaction_lock_probe.h"

#include "transactions/secure_file_primitives.h"
#include "transactions/target_lock_creation.h"
#include "transactions/transaction_journal_lock_binding.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::recovery {
namespace {

using platform::FileHandle;
using platform::OpenAccess;
using platform::OpenKind;
using transactions::JournalFileNames;
using transactions::RelativeOpenRequest;
using transactions::WindowsTransactionJournalError;
using transactions::WindowsTransactionJournalErrorKind;

// Held without sharing: a live owner's hold makes the open busy, and nobody else can open it after.
constexpr RelativeOpenRequest kLockOpen{
    .access = OpenAccess::readWrite, .kind = OpenKind::nonDirectory, .exclusive = true};

bool IsBusy(const WindowsTransactionJournalError& error) noexcept {
  return error.kind() == WindowsTransactionJournalErrorKind::busy;
}

TransactionLockProbe ProbeExistingLock(const FileHandle& parent, const JournalFileNames& names) {
  TransactionLockProbe probe;
  try {
    probe.lock = transactions::OpenRelativeNt(parent, names.targetLockName, kLockOpen);
  } catch (const WindowsTransactionJournalError& error) {
    probe.state = IsBusy(error) ? TransactionLockProbe::busy : TransactionLockProbe::unusable;
    return probe;
  }
  // The default branch takes every result but 0 and 1, so an unreadable or odd lock never passes
  // for bound or foreign.
  switch (transactions::CompareFileWithText(probe.lock, names.transactionId)) {
    case 0:
      probe.state = TransactionLockProbe::bound;
      break;
    case 1:
      probe.state = TransactionLockProbe::foreign;
      break;
    default:
      probe.state = TransactionLockProbe::unusable;
      // Dropped so that an unusable lock is not kept held; a foreign one stays held for the
      // caller.
      probe.lock.reset();
      break;
  }
  return probe;
}

}  // namespace

TransactionLockProbe ProbeTransactionLock(const FileHandle& parent, const JournalFileNames& names,
                                          bool create) {
  TransactionLockProbe probe;
  try {
    // The result is a temporary that ends with the condition, so it is gone before
    // ProbeExistingLock opens the same name exclusively.
    if (transactions::OpenRelativeChecked(parent, names.targetLockName)) {
      return ProbeExistingLock(parent, names);
    }
  } catch (const WindowsTransactionJournalError& error) {
    probe.state = IsBusy(error) ? TransactionLockProbe::busy : TransactionLockProbe::unusable;
    return probe;
  }
  if (!create) {
    // The probe still has its defaults here: absent, no lock, not created.
    return probe;
  }
  try {
    probe.lock = transactions::CreateTransactionLock(parent, names);
  } catch (const WindowsTransactionJournalError& error) {
    if (IsBusy(error)) {
      probe.state = TransactionLockProbe::busy;
      return probe;
    }
    // A concurrent process may have made the lock meanwhile: judge what is there now.
    return ProbeExistingLock(parent, names);
  }
  probe.state = TransactionLockProbe::bound;
  probe.created = true;
  return probe;
}

}  // namespace hoistwarden::recovery
