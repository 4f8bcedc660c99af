#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hoistwarden::platform {

// Positioned reads and writes of small record files (journals, lock bindings). Each returns 0 on
// success or the errno of the failed call; none raises.

// pwrite of every byte of `bytes` at `offset`, repeated on EINTR and after partial writes; a write
// that makes no progress gives EIO.
[[nodiscard]] int WriteAllAt(int descriptor, std::uint64_t offset, std::string_view bytes) noexcept;
// pread of up to `size` bytes at `offset`, repeated on EINTR; `count` is 0 at the end of the file.
[[nodiscard]] int ReadAt(int descriptor, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& count) noexcept;
// The content of a small record file, read from offset 0 by ReadAt; `bytes` is the whole file
// only when neither a read failed nor the file was too large.
struct WholeFileRead {
  int error = 0;          // errno of the failed read
  bool tooLarge = false;  // the file holds more than the limit
  std::string bytes;
};
// Reads until the end of the file or until more than `limit` bytes would be held.
[[nodiscard]] WholeFileRead ReadWholeFile(int descriptor, std::uint64_t limit);
// ftruncate.
[[nodiscard]] int TruncateFile(int descriptor, std::uint64_t length) noexcept;
// sync_file_range with SYNC_FILE_RANGE_WRITE: starts writing `length` bytes at `offset` to the disk and
// returns without waiting; only a later fsync or syncfs makes them durable.
[[nodiscard]] int StartWriteBack(int descriptor, std::uint64_t offset, std::uint64_t length) noexcept;

}  // namespace hoistwarden::platform
