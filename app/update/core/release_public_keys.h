#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace glowmere::update {

// Release key map entries as supplied: key id and Ed25519 public key in padded standard base64.
using ReleasePublicKeyEntries = std::vector<std::pair<QString, QString>>;

// A release key map that passed its check: trimmed, unique ids, each key 32 bytes of strict
// base64. Unmodifiable; keeps the supplied order.
class ReleasePublicKeys {
 public:
  const ReleasePublicKeyEntries& entries() const { return entries_; }
  // The key text under an id, or null.
  const QString* find(const QString& keyId) const;

 private:
  // Only the check makes one.
  ReleasePublicKeys() = default;
  friend ReleasePublicKeys normalizeReleasePublicKeys(const ReleasePublicKeyEntries& keys);
  ReleasePublicKeyEntries entries_;
};

// Checks a release key map in the supplied order; the first fault fails with its format error.
ReleasePublicKeys normalizeReleasePublicKeys(const ReleasePublicKeyEntries& keys);

namespace release_key_message {
inline const QString kEmpty = QStringLiteral("Release public keys must contain at least one key.");
inline const QString kBlankId = QStringLiteral("Release public key ids must not be blank.");
// "Duplicate release public key id: <id>."
QString duplicateId(const QString& id);
// "Release public key <id> must be strict base64."
QString notStrictBase64(const QString& id);
// "Release public key <id> must decode to 32 bytes."
QString notThirtyTwoBytes(const QString& id);
}  // namespace release_key_message

}  // namespace glowmere::update
