#pragma once

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The step of a digest that failed. The platform raises nothing of its own: every component turns
// the step into its own error class and words.
enum class Sha256Step : std::uint8_t { creation, seek, read, update, finalization };

// Bytes read per file chunk; each chunk is hashed as soon as it is read.
inline constexpr std::size_t kSha256FileChunkBytes = 65536;

// Each returns the failing step, or nothing when `digest` holds the result. No partial digest is
// ever stored in `digest`.
std::optional<Sha256Step> Sha256OfBytes(std::string_view bytes, Sha256Digest& digest) noexcept;
// Hashes the whole content from offset 0 and leaves the file positioned at its end.
std::optional<Sha256Step> Sha256OfFile(const OwnedHandle& file, Sha256Digest& digest) noexcept;

// An incremental digest state (libcrypto's EVP SHA-256, which uses the CPU's SHA instructions where
// present): start, then any number of updates, then one finish. Finishing releases the state, so an
// update or finish without a new start fails instead of hashing from nothing.
class Sha256Stream {
 public:
  std::optional<Sha256Step> start() noexcept;
  // Starts as a copy of `other`'s state, which stays as it is: two digests of one common beginning
  // hash that beginning once.
  std::optional<Sha256Step> startFrom(const Sha256Stream& other) noexcept;
  std::optional<Sha256Step> update(std::string_view bytes) noexcept;
  std::optional<Sha256Step> finish(Sha256Digest& digest) noexcept;

 private:
  struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const noexcept;
  };
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context_;
};

}  // namespace hoistwarden::platform
