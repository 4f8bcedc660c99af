#pragma once

#include <QByteArray>
#include <optional>

#include "update/core/release_descriptor.h"
#include "update/core/release_index.h"
#include "update/core/release_public_keys.h"

namespace glowmere::update {

// Checks the release index's Ed25519 signature over its signing form against the release key map.
class Ed25519ReleaseIndexSignatureVerifier {
 public:
  // The map has passed its check (normalizeReleasePublicKeys) by its type.
  explicit Ed25519ReleaseIndexSignatureVerifier(ReleasePublicKeys keys);

  // False for a missing block, another algorithm, a blank key id or value, an unknown key, a value
  // that is not base64 of 64 bytes, or a signature that does not verify. Never throws.
  bool verify(const ReleaseIndex& index) const noexcept;

 private:
  ReleasePublicKeys keys_;
};

// Checks a release descriptor's Ed25519 signature, over `signingBytes` when given, else over the
// descriptor's own signing form.
class Ed25519ReleaseSignatureVerifier {
 public:
  explicit Ed25519ReleaseSignatureVerifier(ReleasePublicKeys keys);

  bool verify(const ReleaseDescriptor& descriptor,
              const std::optional<QByteArray>& signingBytes = std::nullopt) const noexcept;

 private:
  ReleasePublicKeys keys_;
};

}  // namespace glowmere::update
