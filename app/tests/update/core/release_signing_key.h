#pragma once

#include <QByteArray>
#include <QString>

#include "update/core/release_public_keys.h"

namespace glowmere::update::testing_support {

// An Ed25519 key derived from a fixed 32-byte seed, so signatures are the same on every run.
class ReleaseSigningKey {
 public:
  explicit ReleaseSigningKey(QByteArray seed);

  // "release-" and 24 hexadecimal digits, the form of the release key ids.
  const QString& id() const { return id_; }
  // The public key in padded standard base64.
  QString publicKeyBase64() const { return QString::fromLatin1(publicKey_.toBase64()); }
  // The one-entry key map of this key.
  ReleasePublicKeyEntries keyMap() const { return {{id_, publicKeyBase64()}}; }
  // The signature of `message` in padded standard base64.
  QString sign(const QByteArray& message) const;

 private:
  QByteArray publicKey_;
  QByteArray secretKey_;
  QString id_;
};

// Two keys of the unit tests (the committed vectors carry their own key map).
const ReleaseSigningKey& releaseTestKey();
const ReleaseSigningKey& otherTestKey();

}  // namespace glowmere::update::testing_support
