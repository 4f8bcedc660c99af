#pragma once

#include <QString>
#include <optional>

#include "update/core/json_value.h"

namespace glowmere::update {

// The "signature" block of the release index and the release descriptor. The texts are kept as
// read, untrimmed: the signing form carries them so.
struct ReleaseSignature {
  QString algorithm;
  QString publicKeyId;
  QString value;

  // Reads the block under `key` of an object; absent gives none, another type a type error.
  static std::optional<ReleaseSignature> fromJsonMember(const JsonValue::Object& object, const QString& key);

  ReleaseSignature copyWith(QString newValue) const;
  JsonValue toJson() const;
};

// The signing form of a record's written form: its signature block, when there is one, with the
// value emptied (algorithm and key id kept).
JsonValue signingFormOf(const JsonValue& writtenForm);

}  // namespace glowmere::update
