/*
 * Streams an open file through SHA-256 in fixed chunks, so memory use does not grow with the file,
 * and passes the caller's digest only to the final step.
 */
#include "platform/file_sha256.h"

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace hoistwarden::platform {

std::optional<shared::Sha256Step> Sha256OfFile(const OwnedHandle& file,
                                               shared::Sha256Digest& digest) noexcept {
  shared::Sha256Stream stream;
  if (auto failed = stream.start()) {
    return failed;
  }
  if (::lseek(file.get(), 0, SEEK_SET) != 0) {
    return shared::Sha256Step::seek;
  }
  std::array<char, kSha256FileChunkBytes> chunk;
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
    if (got == 0) {
      break;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return shared::Sha256Step::read;
    }
    // A read may be short, so only the bytes received are hashed: 70000 bytes can arrive as 65536,
    // then 4464, then 0, which ends the loop.
    if (auto failed = stream.update({chunk.data(), static_cast<std::size_t>(got)})) {
      return failed;
    }
  }
  return stream.finish(digest);
}

}  // namespace hoistwarden::platform
