/*
 * Computes SHA-256 through libcrypto's EVP interface, in one call or piece by piece. The context
 * pointer is the whole state: start and startFrom fill it, while finish or a failed start empties
 * it. An empty pointer is what makes update and finish refuse.
 */
#include "sha256/sha256_stream.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace shared {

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

void Sha256Stream::ContextDeleter::operator()(EVP_MD_CTX* context) const noexcept {
  EVP_MD_CTX_free(context);
}

std::optional<Sha256Step> Sha256Stream::start() noexcept {
  // Fetched once: an implicit fetch on every start costs more than hashing a short text.
  static const EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  // Replaces any digest still in progress. If the one-time fetch above failed, its null is kept
  // and every later start fails too.
  context_.reset(EVP_MD_CTX_new());
  if (!context_ || kSha256 == nullptr || EVP_DigestInit_ex(context_.get(), kSha256, nullptr) != 1) {
    context_.reset();
    return Sha256Step::creation;
  }
  return std::nullopt;
}

std::optional<Sha256Step> Sha256Stream::startFrom(const Sha256Stream& other) noexcept {
  context_.reset(EVP_MD_CTX_new());
  // A source that was never started, or is already finished, has no context and is reported as a
  // creation failure.
  if (!context_ || !other.context_ || EVP_MD_CTX_copy_ex(context_.get(), other.context_.get()) != 1) {
    context_.reset();
    return Sha256Step::creation;
  }
  return std::nullopt;
}

std::optional<Sha256Step> Sha256Stream::update(std::string_view bytes) noexcept {
  if (!context_ || EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
    return Sha256Step::update;
  }
  return std::nullopt;
}

std::optional<Sha256Step> Sha256Stream::finish(Sha256Digest& digest) noexcept {
  // Taken out of the member first, so the context is freed on every path, failure included, and
  // the stream needs a new start.
  const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context = std::move(context_);
  Sha256Digest result;
  unsigned int length = 0;
  if (!context || EVP_DigestFinal_ex(context.get(), result.data(), &length) != 1 || length != result.size()) {
    return Sha256Step::finalization;
  }
  // Written only after the final step gave exactly 32 bytes; on failure the caller's digest keeps
  // its old content.
  digest = result;
  return std::nullopt;
}

void Sha256Stream::releaseThreadState() noexcept {
  OPENSSL_thread_stop();
}

}  // namespace shared
