#pragma once

#include <QByteArray>
#include <QStringView>
#include <optional>

namespace glowmere::update {

enum class Base64Alphabets {
  // "+" and "/" only: release public keys.
  Standard,
  // One text in either the standard or the URL-safe alphabet ("-" and "_"): signature values.
  StandardOrUrlSafe,
};

// Decodes padded base64 (groups of four, the last one possibly ending in "==" or "="). Refuses
// anything else, white space included, and bits set under the padding, so each byte string has
// exactly one accepted text per alphabet.
std::optional<QByteArray> decodePaddedBase64(QStringView text, Base64Alphabets alphabets);

}  // namespace glowmere::update
