#include "recovery/checks/transaction_lock_probe.h"

#include <exception>
#include <utility>

#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/transaction_journal_lock_binding.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::recovery {
namespace {

using platform::FileHandle;
using platform::OpenAccess;
using platform::OpenDisposition;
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

void FlushParentAndVolume(const FileHandle& parent) {
  transactions::FlushHandle(parent);
  transactions::VolumeDurabilityBarrier(parent);
}

TransactionLockProbe ProbeExistingLock(const FileHandle& parent, const JournalFileNames& names) {
  TransactionLockProbe probe;
  try {
    probe.lock = transactions::OpenRelativeNt(parent, names.targetLockName, kLockOpen);
  } catch (const WindowsTransactionJournalError& error) {
    probe.state = IsBusy(error) ? TransactionLockProbe::busy : TransactionLockProbe::unusable;
    return probe;
  }
  switch (transactions::CompareFileWithText(probe.lock, names.transactionId)) {
    case 0:
      probe.state = TransactionLockProbe::bound;
      break;
    case 1:
      probe.state = TransactionLockProbe::foreign;
      break;
    default:
      probe.state = TransactionLockProbe::unusable;
      probe.lock.reset();
      break;
  }
  return probe;
}

void RemoveStaleLockNext(const FileHandle& parent, const JournalFileNames& names) {
  if (!transactions::OpenRelativeChecked(parent, names.lockNextName)) {
    return;
  }
  FileHandle stale = transactions::OpenRelativeNt(parent, names.lockNextName, kLockOpen);
  transactions::DeleteExactHandle(stale);
  stale.reset();
  FlushParentAndVolume(parent);
}

FileHandle CreateBoundLock(const FileHandle& parent, const JournalFileNames& names) {
  RemoveStaleLockNext(parent, names);
  RelativeOpenRequest create = kLockOpen;
  create.disposition = OpenDisposition::createNew;
  FileHandle lock = transactions::OpenRelativeNt(parent, names.lockNextName, create);
  try {
    transactions::WriteTransactionLockBinding(lock, names.transactionId);
    transactions::RenameRelativeByHandle(lock, parent, names.targetLockName, false,
                                         platform::SystemEntryRenamer(), platform::SystemClock());
    FlushParentAndVolume(parent);
  } catch (const std::exception&) {
    transactions::DeleteExactHandle(lock);
    lock.reset();
    FlushParentAndVolume(parent);
    throw;
  }
  return lock;
}

}  // namespace

TransactionLockProbe ProbeTransactionLock(const FileHandle& parent, const JournalFileNames& names,
                                          bool create) {
  TransactionLockProbe probe;
  try {
    if (transactions::OpenRelativeChecked(parent, names.targetLockName)) {
      return ProbeExistingLock(parent, names);
    }
  } catch (const WindowsTransactionJournalError& error) {
    probe.state = IsBusy(error) ? TransactionLockProbe::busy : TransactionLockProbe::unusable;
    return probe;
  }
  if (!create) {
    return probe;
  }
  try {
    probe.lock = CreateBoundLock(parent, names);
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
