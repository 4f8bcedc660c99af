/*
 * Builds a checked release key map from supplied entries and looks keys up in it by id.
 * normalizeReleasePublicKeys takes the entries one at a time and tests each new id with find
 * against those already accepted, so the growing map is its own duplicate check. Any failure
 * throws, so a partly checked map never reaches the caller.
 */
#include "update/core/release_public_keys.h"

#include <QByteArray>
#include <optional>

#include "update/core/release_base64.h"
#include "update/core/update_error.h"

namespace glowmere::update {

namespace release_key_message {

QString duplicateId(const QString& id) {
  return QStringLiteral("Duplicate release public key id: %1.").arg(id);
}

QString notStrictBase64(const QString& id) {
  return QStringLiteral("Release public key %1 must be strict base64.").arg(id);
}

QString notThirtyTwoBytes(const QString& id) {
  return QStringLiteral("Release public key %1 must decode to 32 bytes.").arg(id);
}

}  // namespace release_key_message

// Scans in order for an exact, case-sensitive match. The pointer aims into entries_, so it is
// valid only while this map lives.
const QString* ReleasePublicKeys::find(const QString& keyId) const {
  for (const auto& [id, key] : entries_) {
    if (id == keyId) {
      return &key;
    }
  }
  return nullptr;
}

ReleasePublicKeys normalizeReleasePublicKeys(const ReleasePublicKeyEntries& keys) {
  if (keys.empty()) {
    throw UpdateFormatError(release_key_message::kEmpty);
  }
  ReleasePublicKeys checked;
  for (const auto& [suppliedId, key] : keys) {
    // Trimming comes before the duplicate check, so "a" and " a " collide.
    const QString id = suppliedId.trimmed();
    if (id.isEmpty()) {
      throw UpdateFormatError(release_key_message::kBlankId);
    }
    if (checked.find(id) != nullptr) {
      throw UpdateFormatError(release_key_message::duplicateId(id));
    }
    const std::optional<QByteArray> decoded = decodePaddedBase64(key, Base64Alphabets::Standard);
    if (!decoded) {
      throw UpdateFormatError(release_key_message::notStrictBase64(id));
    }
    if (decoded->size() != 32) {
      throw UpdateFormatError(release_key_message::notThirtyTwoBytes(id));
    }
    // The decoded bytes served only the check; the key text is stored as supplied and decoded
    // again when used.
    checked.entries_.emplace_back(id, key);
  }
  return checked;
}

}  // namespace glowmere::update
