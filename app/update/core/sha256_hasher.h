#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "sha256/sha256_stream.h"

namespace glowmere::update {

// Incremental SHA-256 for the update client, raising its state error where the digest fails.
// Feed bytes with update() in any pieces, then take the digest once; a finished hasher refuses
// further use with a state error rather than hash from a wiped state.
class Sha256Hasher {
 public:
  Sha256Hasher();

  void update(QByteArrayView bytes);
  // The 32-byte digest.
  QByteArray finish();
  // The digest as 64 lower-case hexadecimal digits.
  QString finishHex();

  // The digest of a whole buffer, as 64 lower-case hexadecimal digits.
  static QString hexOf(QByteArrayView bytes);

 private:
  shared::Sha256Stream stream_;
  bool finished_ = false;
};

}  // namespace glowmere::update
