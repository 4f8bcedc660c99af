/*
 * Keeps one durable value across crashes by means of a primary and a next slot. A read judges each
 * slot by itself, then decides from the pair: it returns the primary, promotes the next slot or
 * deletes it, and refuses the rest. A write begins with such a read, so it starts from a settled
 * pair, then fills a new next slot, renames it over the primary and reads the result back. Order
 * matters throughout: content is synced before the rename, and the folder is flushed after it.
 */
#include "recovery/portable_store/two_slot_durable_file.h"

#include <exception>
#include <utility>

#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "platform/test_build_hooks.h"
#include "recovery/portable_store/portable_transaction_index_error.h"
#include "recovery/portable_store/windows_portable_transaction_store_fault_injector.h"
#include "transactions/exact_user_security.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"

namespace hoistwarden::recovery {
namespace {

// The points run from 1 to 3 in the order a write passes them; each is offered to the fault
// injector first and then to the test hook.
void Checkpoint(std::int32_t point) {
  RunStoreCheckpoint(point);
  platform::RunTestBuildHook(platform::TestBuildHookPoint::atPortableTwoSlotCheckpoint,
                             std::to_string(point));
}

// Removes a next slot that holds nothing worth keeping, through the handle that was judged.
void DeleteNextSlot(const TwoSlotDurableFile& file, DurableSlotCandidate& next) {
  // Deletes by handle, so the file removed is the one whose content was judged, even if the name
  // has changed hands.
  transactions::DeleteExactHandle(next.handle);
  next.handle.reset();
  transactions::FlushHandle(file.folder);
}

DurableReadResult PromoteNextSlot(const TwoSlotDurableFile& file, DurableSlotCandidate& primary,
                                  DurableSlotCandidate& next) {
  // Kept for the comparison after the rename, which reads the file anew by name.
  const std::string promoted = next.text;
  // Replacing is allowed only over a valid primary. With an absent one, a primary that appears
  // meanwhile makes the rename fail instead of being overwritten.
  const bool replace = primary.status == DurableSlotStatus::valid;
  primary.handle.reset();
  transactions::RenameRelativeByHandle(next.handle, file.folder, file.primaryName, replace,
                                       platform::SystemEntryRenamer(), platform::SystemClock());
  next.handle.reset();
  transactions::FlushHandle(file.folder);
  // The rename took the next slot's name away, so this nested read normally finds just the primary
  // and does not promote again.
  DurableReadResult again = ReadTwoSlotDurableFile(file);
  if (!again.present || again.text != promoted) {
    ThrowPortableIndexError(portable_index_message::kPromotedReadbackChanged);
  }
  return again;
}

}  // namespace

DurableSlotCandidate ReadDurableSlot(const platform::FileHandle& folder, std::string_view name,
                                     std::uint64_t limit, const platform::Sid& userSid, bool isNextSlot,
                                     const DurableTextValidator& validator) {
  // Starts as absent, which is what a missing name returns.
  DurableSlotCandidate candidate;
  try {
    if (!transactions::OpenRelativeChecked(folder, name)) {
      return candidate;
    }
    // The next slot is locked as its writer locks it: held means a writer still lives.
    const transactions::RelativeOpenRequest request{.access = platform::OpenAccess::read,
                                                    .kind = platform::OpenKind::nonDirectory,
                                                    .exclusive = isNextSlot};
    candidate.handle = transactions::OpenRelativeNt(folder, name, request);
    transactions::AuditExactUserSecurity(candidate.handle, userSid, false);
  } catch (const std::exception&) {
    candidate.handle.reset();
    // A status rather than an exception, so the caller sees both slots before it refuses the pair.
    candidate.status = DurableSlotStatus::unsafe;
    return candidate;
  }
  platform::WholeFileRead read = platform::ReadWholeFile(candidate.handle.descriptor(), limit);
  // Read failures throw instead of becoming the status invalid: an invalid next slot may be
  // deleted, and a passing I/O error must not cost a good record.
  if (read.error != 0) {
    ThrowPortableIndexError(portable_index_message::kRecordReadFailed, read.error);
  }
  if (read.tooLarge) {
    ThrowPortableIndexError(portable_index_message::kRecordExceedsLimit);
  }
  candidate.text = std::move(read.bytes);
  // Empty is kept apart from invalid because an empty next slot without a primary counts as no
  // value, while an invalid one is refused.
  if (candidate.text.empty()) {
    candidate.status = DurableSlotStatus::empty;
    return candidate;
  }
  try {
    validator(candidate.text);
    candidate.status = DurableSlotStatus::valid;
  } catch (const std::exception&) {
    candidate.status = DurableSlotStatus::invalid;
  }
  return candidate;
}

// Each successful return leaves no next slot behind: it was absent, renamed or deleted.
// WriteTwoSlotDurableFile relies on this when it creates the slot anew.
DurableReadResult ReadTwoSlotDurableFile(const TwoSlotDurableFile& file) {
  DurableSlotCandidate primary =
      ReadDurableSlot(file.folder, file.primaryName, file.limit, file.userSid, false, file.validator);
  DurableSlotCandidate next =
      ReadDurableSlot(file.folder, file.nextName, file.limit, file.userSid, true, file.validator);
  // Comes before any repair, so nothing is renamed or deleted while a writer may hold the next
  // slot.
  if (primary.status == DurableSlotStatus::unsafe || next.status == DurableSlotStatus::unsafe) {
    ThrowPortableIndexError(portable_index_message::kCrashStateUnsafe);
  }
  if (primary.status == DurableSlotStatus::valid) {
    switch (next.status) {
      case DurableSlotStatus::absent:
        return {.present = true, .text = std::move(primary.text)};
      case DurableSlotStatus::valid:
        // Both texts are complete, as after a crash between sync and rename. The next one wins
        // only if it may follow the primary.
        if (file.pairDecision(primary.text, next.text) !=
            WindowsPortableValidPairDecision::forwardTransition) {
          ThrowPortableIndexError(portable_index_message::kValidPairNotForward);
        }
        return PromoteNextSlot(file, primary, next);
      default:
        // Here the next slot is empty or invalid, such as a write cut short; the primary was never
        // touched and stays the value.
        DeleteNextSlot(file, next);
        return {.present = true, .text = std::move(primary.text)};
    }
  }
  if (primary.status == DurableSlotStatus::absent) {
    switch (next.status) {
      case DurableSlotStatus::absent:
        return {};
      case DurableSlotStatus::valid:
        return PromoteNextSlot(file, primary, next);
      // The first write ever stopped before it stored a byte, so there is still no value.
      case DurableSlotStatus::empty:
        DeleteNextSlot(file, next);
        return {};
      default:
        break;
    }
  }
  // Reached with an empty or invalid primary, whatever the next slot holds, and with an invalid
  // next slot that has no primary. Both slots stay as they are.
  ThrowPortableIndexError(portable_index_message::kCrashStateUnsafe);
}

void WriteTwoSlotDurableFile(const TwoSlotDurableFile& file, std::string_view text) {
  // An empty primary or one above the limit would be refused by each later read, so neither may be
  // written. A text of exactly `limit` bytes passes.
  if (text.empty() || text.size() > file.limit) {
    ThrowPortableIndexError(portable_index_message::kRecordLengthInvalid);
  }
  // Runs before the read, which may itself repair slots, so a refused text changes nothing on
  // disk.
  file.validator(text);
  const DurableReadResult current = ReadTwoSlotDurableFile(file);
  // A first write has no predecessor and skips the pair decision.
  if (current.present &&
      file.pairDecision(current.text, text) != WindowsPortableValidPairDecision::forwardTransition) {
    ThrowPortableIndexError(portable_index_message::kUpdateNotForward);
  }
  const transactions::RelativeOpenRequest request{.access = platform::OpenAccess::readWrite,
                                                  .exclusive = true};
  platform::FileHandle next = transactions::MakeAtomicFileSecurity(file.folder, file.nextName, request,
                                                                   file.userSid, file.userSidString);
  Checkpoint(1);
  // The sync must finish before the rename; otherwise a crash could leave the primary's name on
  // incomplete content. On failure the slot stays, and the next read judges it.
  int error = platform::WriteAllAt(next.descriptor(), 0, text);
  if (error == 0) {
    error = platform::SyncDescriptor(next.descriptor());
  }
  if (error != 0) {
    ThrowPortableIndexError(portable_index_message::kDurableWriteFailed, error);
  }
  Checkpoint(2);
  // Replacement is allowed here, since the current primary, if there is one, was just found to be
  // a valid predecessor.
  transactions::RenameRelativeByHandle(next, file.folder, file.primaryName, true,
                                       platform::SystemEntryRenamer(), platform::SystemClock());
  Checkpoint(3);
  next.reset();
  // Makes the rename itself durable, before success is reported.
  transactions::FlushHandle(file.folder);
  const DurableReadResult readBack = ReadTwoSlotDurableFile(file);
  if (!readBack.present || readBack.text != text) {
    ThrowPortableIndexError(portable_index_message::kDurableReadbackChanged);
  }
}

}  // namespace hoistwarden::recovery
