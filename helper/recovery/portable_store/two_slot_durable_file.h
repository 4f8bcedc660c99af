#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "platform/sid.h"

namespace hoistwarden::recovery {

// A per-user durable file kept as two slots in one folder: the primary holds the accepted value, the
// next slot exists only while a write is in flight or after a crash interrupted one. A write creates
// the next slot new, writes and flushes it, renames it over the primary and flushes the folder; a read
// decides from both slots what the durable value is, promotes a complete next slot or deletes a
// useless one, and refuses what it cannot explain. The writer holds flock(LOCK_EX) on the next slot
// from its creation to its rename, a reader while it decides: a reader that finds the lock held meets
// a live writer and treats the slot as unsafe. Refusals are the index errors
// (portable_transaction_index_error.h); the file primitives' errors pass through.

// Whether a second value may follow a first.
enum class WindowsPortableValidPairDecision : std::int32_t {
  forwardTransition = 0,
  notForwardTransition = 1,
};

// Throws a standard exception when a slot's text is not acceptable for the kind of file.
using DurableTextValidator = std::function<void(std::string_view text)>;
using DurablePairDecision =
    std::function<WindowsPortableValidPairDecision(std::string_view first, std::string_view second)>;

// One two-slot file: where it lives, how large it may be, whose it is and what it may hold.
struct TwoSlotDurableFile {
  const platform::FileHandle& folder;  // open for reading
  std::string_view primaryName;
  std::string_view nextName;
  std::uint64_t limit = 0;
  const platform::Sid& userSid;
  std::string_view userSidString;
  DurableTextValidator validator;
  DurablePairDecision pairDecision;
};

enum class DurableSlotStatus : std::int32_t {
  absent = 0,   // no such name
  valid = 1,    // non-empty and accepted by the validator
  empty = 2,    // zero bytes
  invalid = 3,  // non-empty and refused by the validator
  unsafe = 4,   // could not be opened, held by a live writer, or failed its security audit
};

struct DurableSlotCandidate {
  DurableSlotStatus status = DurableSlotStatus::absent;
  platform::FileHandle handle;  // kept open while the pair is decided
  std::string text;
};

struct DurableReadResult {
  bool present = false;
  std::string text;
};

// Reads one slot. A slot larger than `limit` raises "record exceeds size limit", a failed read
// "record read failed"; every failure to open or audit the slot is the status unsafe.
DurableSlotCandidate ReadDurableSlot(const platform::FileHandle& folder, std::string_view name,
                                     std::uint64_t limit, const platform::Sid& userSid, bool isNextSlot,
                                     const DurableTextValidator& validator);

// The durable value of the pair, after repairing what a crashed write left.
DurableReadResult ReadTwoSlotDurableFile(const TwoSlotDurableFile& file);

// Makes `text` the durable value, or fails leaving the slots as they are on disk, so that the next read
// resolves them. The validator's exception propagates unchanged.
void WriteTwoSlotDurableFile(const TwoSlotDurableFile& file, std::string_view text);

}  // namespace hoistwarden::recovery
