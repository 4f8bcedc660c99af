/*
 * Requests write-back of a growing file in ranges that do not overlap, moving started_ only after
 * a success.
 */
#include "transactions/write_behind.h"

#include "platform/file_content_calls.h"

namespace hoistwarden::transactions {

bool WriteBehind::advance(std::uint64_t end) noexcept {
  // With started_ at 0, an end of 4194303 only waits, while 4194304 starts the range.
  return end < started_ + kStepBytes || finish(end);
}

bool WriteBehind::finish(std::uint64_t end) noexcept {
  if (end <= started_) {
    return true;
  }
  if (platform::StartWriteBack(descriptor_, started_, end - started_) != 0) {
    return false;
  }
  started_ = end;
  return true;
}

}  // namespace hoistwarden::transactions
