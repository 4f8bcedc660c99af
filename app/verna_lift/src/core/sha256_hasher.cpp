/*
 * Computes a SHA-256 digest by feeding bytes to one libcrypto context that the hasher owns. The
 * constructor starts the digest, update() extends it, and finish() ends it for good; the hex forms
 * all go through finish(). Failures of libcrypto and calls out of order both surface as
 * UpdateStateError.
 */
#include "src/core/sha256_hasher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "src/core/update_error.h"

namespace glowmere::update {

namespace {

const QString kFailed = QStringLiteral("SHA-256 computation failed.");
const QString kAlreadyTaken = QStringLiteral("SHA-256 digest was already taken.");

}  // namespace

void Sha256Hasher::ContextDeleter::operator()(evp_md_ctx_st* context) const noexcept {
  EVP_MD_CTX_free(context);
}

Sha256Hasher::Sha256Hasher() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
    throw UpdateStateError(kFailed);
  }
}

Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

void Sha256Hasher::update(QByteArrayView bytes) {
  // A moved-from hasher has no context left, so it is refused like a finished one.
  if (finished_ || !context_) {
    throw UpdateStateError(kAlreadyTaken);
  }
  if (!bytes.isEmpty() && EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
    throw UpdateStateError(kFailed);
  }
}

QByteArray Sha256Hasher::finish() {
  if (finished_ || !context_) {
    throw UpdateStateError(kAlreadyTaken);
  }
  // Set before the final call, so a failure there also leaves the hasher finished.
  finished_ = true;
  // libcrypto may write up to EVP_MAX_MD_SIZE bytes; the buffer is cut to the 32 used below.
  QByteArray digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(digest.data()), &size) != 1 ||
      size != 32) {
    throw UpdateStateError(kFailed);
  }
  digest.truncate(static_cast<qsizetype>(size));
  return digest;
}

QString Sha256Hasher::finishHex() {
  return QString::fromLatin1(finish().toHex());
}

QString Sha256Hasher::hexOf(QByteArrayView bytes) {
  Sha256Hasher hasher;
  hasher.update(bytes);
  return hasher.finishHex();
}

void Sha256Hasher::releaseThreadState() noexcept {
  OPENSSL_thread_stop();
}

}  // namespace glowmere::update
