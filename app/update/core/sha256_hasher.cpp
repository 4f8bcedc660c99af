/*
 * Computes SHA-256 digests piece by piece over a shared stream. The constructor starts the stream,
 * update feeds it and finish ends it; the finished_ flag refuses calls made after that. The
 * stream's calls report failure by a true result, which becomes a state error here.
 */
#include "update/core/sha256_hasher.h"

#include <string_view>

#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

const QString kFailed = QStringLiteral("SHA-256 computation failed.");
const QString kAlreadyTaken = QStringLiteral("SHA-256 digest was already taken.");

}  // namespace

Sha256Hasher::Sha256Hasher() {
  if (stream_.start()) {
    throw UpdateStateError(kFailed);
  }
}

void Sha256Hasher::update(QByteArrayView bytes) {
  if (finished_) {
    throw UpdateStateError(kAlreadyTaken);
  }
  if (stream_.update(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())))) {
    throw UpdateStateError(kFailed);
  }
}

QByteArray Sha256Hasher::finish() {
  if (finished_) {
    throw UpdateStateError(kAlreadyTaken);
  }
  // Set before the stream is finished, so a failed finish also bars any second attempt.
  finished_ = true;
  shared::Sha256Digest digest;
  if (stream_.finish(digest)) {
    throw UpdateStateError(kFailed);
  }
  return QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(digest.size()));
}

QString Sha256Hasher::finishHex() {
  return QString::fromLatin1(finish().toHex());
}

QString Sha256Hasher::hexOf(QByteArrayView bytes) {
  // A fresh hasher serves each call, so nothing carries over between buffers.
  Sha256Hasher hasher;
  hasher.update(bytes);
  return hasher.finishHex();
}

}  // namespace glowmere::update
