/*
 * Wraps file reads, writes, truncation and write-back so that failures come back as an errno;
 * reads and writes name their offset and leave the descriptor's file position alone.
 */
#include "platform/file_content_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error_kind.h"

namespace hoistwarden::platform {
namespace {

constexpr std::size_t kReadChunkBytes = 4096;

}  // namespace

int WriteAllAt(int descriptor, std::uint64_t offset, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return LastError();
    }
    if (written == 0) {
      return EIO;
    }
    // After 4 of 10 bytes at offset 100, the next round writes the other 6 at 104.
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return 0;
}

int ReadAt(int descriptor, std::uint64_t offset, char* buffer, std::size_t size,
           std::size_t& count) noexcept {
  ssize_t result = 0;
  do {
    result = ::pread(descriptor, buffer, size, static_cast<off_t>(offset));
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    return LastError();
  }
  count = static_cast<std::size_t>(result);
  return 0;
}

WholeFileRead ReadWholeFile(int descriptor, std::uint64_t limit) {
  WholeFileRead read;
  char chunk[kReadChunkBytes];
  for (;;) {
    std::size_t count = 0;
    // The bytes held so far are also the next offset, so a short read leaves no gap.
    if (const int error = ReadAt(descriptor, read.bytes.size(), chunk, sizeof chunk, count); error != 0) {
      read.error = error;
      return read;
    }
    if (count == 0) {
      return read;
    }
    // The held size never exceeds `limit`, so the subtraction cannot wrap. With a limit of 5000
    // and 4096 held, 904 more bytes fit and 905 set tooLarge.
    if (count > limit - read.bytes.size()) {
      read.tooLarge = true;
      return read;
    }
    read.bytes.append(chunk, count);
  }
}

// A length beyond the end extends the file with zero bytes.
int TruncateFile(int descriptor, std::uint64_t length) noexcept {
  return ::ftruncate(descriptor, static_cast<off_t>(length)) == 0 ? 0 : LastError();
}

// A `length` of 0 means everything from `offset` to the end of the file.
int StartWriteBack(int descriptor, std::uint64_t offset, std::uint64_t length) noexcept {
  return ::sync_file_range(descriptor, static_cast<off_t>(offset), static_cast<off_t>(length),
                           SYNC_FILE_RANGE_WRITE) == 0
             ? 0
             : LastError();
}

}  // namespace hoistwarden::platform
