/*
 * Computes SHA-256 over memory or a whole open file, both through `Sha256Stream`: start, updates,
 * finish. Each call returns the step that failed, and the first failure ends the digest. A file is
 * read in fixed-size chunks, so memory use does not grow with its size.
 */
#include "platform/sha256.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace hoistwarden::platform {
namespace {

const unsigned char* AsBytes(std::string_view bytes) noexcept {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

std::optional<Sha256Step> Sha256OfBytes(std::string_view bytes, Sha256Digest& digest) noexcept {
  Sha256Stream stream;
  if (auto failed = stream.start()) {
    return failed;
  }
  if (auto failed = stream.update(bytes)) {
    return failed;
  }
  return stream.finish(digest);
}

std::optional<Sha256Step> Sha256OfFile(const OwnedHandle& file, Sha256Digest& digest) noexcept {
  Sha256Stream stream;
  if (auto failed = stream.start()) {
    return failed;
  }
  // The descriptor may have been read before, and hashing from its current offset would skip the
  // beginning. One that cannot seek, such as a pipe, fails here.
  if (::lseek(file.get(), 0, SEEK_SET) != 0) {
    return Sha256Step::seek;
  }
  std::array<char, kSha256FileChunkBytes> chunk;
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
    if (got == 0) {
      break;
    }
    if (got < 0) {
      // A signal interrupted the read before any data came, so nothing is lost by repeating it.
      if (errno == EINTR) {
        continue;
      }
      return Sha256Step::read;
    }
    if (auto failed = stream.update({chunk.data(), static_cast<std::size_t>(got)})) {
      return failed;
    }
  }
  return stream.finish(digest);
}

std::optional<Sha256Step> Sha256Stream::start() noexcept {
  if (crypto_hash_sha256_init(&state_) != 0) {
    return Sha256Step::creation;
  }
  return std::nullopt;
}

std::optional<Sha256Step> Sha256Stream::update(std::string_view bytes) noexcept {
  if (crypto_hash_sha256_update(&state_, AsBytes(bytes), bytes.size()) != 0) {
    return Sha256Step::update;
  }
  return std::nullopt;
}

std::optional<Sha256Step> Sha256Stream::finish(Sha256Digest& digest) noexcept {
  // Filled aside and copied on success, so a failure leaves the caller's `digest` untouched.
  Sha256Digest result;
  if (crypto_hash_sha256_final(&state_, result.data()) != 0) {
    return Sha256Step::finalization;
  }
  digest = result;
  return std::nullopt;
}

}  // namespace hoistwarden::platform
