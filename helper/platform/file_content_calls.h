#pragma once

#include <cstddef>
#include <cstdint>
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
// ftruncate.
[[nodiscard]] int TruncateFile(int descriptor, std::uint64_t length) noexcept;

}  // namespace hoistwarden::platform
