#pragma once

#include <cstdint>

namespace hoistwarden::transactions {

// Starts the write-back of a file while it is still being written, one step at a time and the rest at
// the end, so that the disk writes while the restage inflates and hashes and the flush that makes the
// file durable finds little left to write. A failed start is a failed write.
class WriteBehind {
 public:
  static constexpr std::uint64_t kStepBytes = 4194304;

  explicit WriteBehind(int descriptor) noexcept : descriptor_(descriptor) {}

  // The file now holds `end` bytes from offset 0: starts the write-back of them once a whole step
  // waits. False when the start failed.
  [[nodiscard]] bool advance(std::uint64_t end) noexcept;
  // Starts the write-back of every byte up to `end` not started yet. False when the start failed.
  [[nodiscard]] bool finish(std::uint64_t end) noexcept;

 private:
  int descriptor_;
  std::uint64_t started_ = 0;  // bytes from offset 0 whose write-back was started
};

}  // namespace hoistwarden::transactions
