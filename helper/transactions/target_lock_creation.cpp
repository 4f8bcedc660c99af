/*
 * Creates the target lock by preparing it under the lock-next name and then renaming it into
 * place. The id is written and flushed before the rename, so the lock name never shows a file
 * without its owner. Any leftover lock-next file has to go first, because the new one is opened
 * with createNew.
 */
#include "transactions/target_lock_creation.h"

#include <exception>

#include "platform/clock.h"
#include "platform/entry_renamer.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/transaction_journal_lock_binding.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;

// Held without sharing: a live owner's hold makes the open busy, and nobody else can open it after.
constexpr RelativeOpenRequest kLockOpen{
    .access = platform::OpenAccess::readWrite, .kind = platform::OpenKind::nonDirectory, .exclusive = true};

void FlushParentAndVolume(const FileHandle& parent) {
  FlushHandle(parent);
  VolumeDurabilityBarrier(parent);
}

void RemoveStaleLockNext(const FileHandle& parent, const JournalFileNames& names) {
  if (!OpenRelativeChecked(parent, names.lockNextName)) {
    return;
  }
  // Opening with the exclusive hold before deleting makes the call fail as busy when another
  // process is still working on this file, instead of pulling it away.
  FileHandle stale = OpenRelativeNt(parent, names.lockNextName, kLockOpen);
  DeleteExactHandle(stale);
  stale.reset();
  FlushParentAndVolume(parent);
}

}  // namespace

FileHandle CreateTransactionLock(const FileHandle& parent, const JournalFileNames& names) {
  RemoveStaleLockNext(parent, names);
  RelativeOpenRequest create = kLockOpen;
  create.disposition = platform::OpenDisposition::createNew;
  FileHandle lock = OpenRelativeNt(parent, names.lockNextName, create);
  try {
    WriteTransactionLockBinding(lock, names.transactionId);
    // The false forbids replacing, so an existing target lock makes this step fail and stays as it
    // is.
    RenameRelativeByHandle(lock, parent, names.targetLockName, false, platform::SystemEntryRenamer(),
                           platform::SystemClock());
    FlushParentAndVolume(parent);
  } catch (const std::exception&) {
    // Also reached when the flush after the rename fails: a lock whose name may not be durable is
    // not handed out.
    DeleteExactHandle(lock);
    lock.reset();
    FlushParentAndVolume(parent);
    throw;
  }
  return lock;
}

}  // namespace hoistwarden::transactions
