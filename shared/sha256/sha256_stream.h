#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

struct evp_md_ctx_st;

namespace shared {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The step of a digest that failed, reading its input included. Nothing here raises: every caller
// turns the step into its own error class and words.
enum class Sha256Step : std::uint8_t { creation, seek, read, update, finalization };

// Returns the failing step, or nothing when `digest` holds the SHA-256 of `bytes`. No partial digest
// is ever stored in `digest`.
std::optional<Sha256Step> Sha256OfBytes(std::string_view bytes, Sha256Digest& digest) noexcept;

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

  // Frees what libcrypto keeps for the calling thread (its error state among others). A pooled
  // worker thread that hashed calls it at the end of its job: the thread may outlive the job and
  // even the program's main objects, and that state would only go when the thread does.
  static void releaseThreadState() noexcept;

 private:
  struct ContextDeleter {
    void operator()(evp_md_ctx_st* context) const noexcept;
  };
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

}  // namespace shared
