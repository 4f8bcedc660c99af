#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// The content calls of the restage: positioned reads, sequential writes and lengths of files that
// the handle-relative primitives opened. Each returns 0 on success or the errno of the failed call;
// none raises.

// pread(2) once at `offset`, repeated on EINTR; `count` is 0 at the end of the file.
[[nodiscard]] int ReadAt(int descriptor, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& count) noexcept;
// write(2) once at the file position, repeated on EINTR; `count` may be short.
[[nodiscard]] int WriteSome(int descriptor, const char* buffer, std::size_t size,
                            std::size_t& count) noexcept;
// lseek(2) to `offset` from the start.
[[nodiscard]] int SeekTo(int descriptor, std::uint64_t offset) noexcept;
// ftruncate(2) to the current file position: what follows it is cut off.
[[nodiscard]] int TruncateAtPosition(int descriptor) noexcept;

// open(2) of an absolute directory path for listing, refusing a symbolic link as the last component
// (O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC). Earlier components are resolved as usual: the caller's path
// comes from its own configuration, not from an archive.
[[nodiscard]] int OpenAbsoluteDirectoryPath(const std::string& path, OwnedHandle& opened) noexcept;

}  // namespace hoistwarden::platform
