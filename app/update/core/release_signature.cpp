/*
 * Reads and writes the signature block of a release record and derives the form of the record that
 * is signed. A signature cannot cover its own value, so signingFormOf blanks that value in the
 * JSON while the other members stay.
 */
#include "update/core/release_signature.h"

#include <utility>

#include "update/core/json_object_reader.h"

namespace glowmere::update {

std::optional<ReleaseSignature> ReleaseSignature::fromJsonMember(const JsonValue::Object& object,
                                                                 const QString& key) {
  const JsonValue::Object* block = JsonObjectReader(object, {}).object(key);
  if (block == nullptr) {
    return std::nullopt;
  }
  // A missing member becomes an empty text instead of failing the read; verifyBlock later refuses
  // a block whose algorithm, key id or value is empty.
  const JsonObjectReader reader(*block, key);
  return ReleaseSignature{reader.string(QStringLiteral("algorithm")).value_or(QString()),
                          reader.string(QStringLiteral("publicKeyId")).value_or(QString()),
                          reader.string(QStringLiteral("value")).value_or(QString())};
}

ReleaseSignature ReleaseSignature::copyWith(QString newValue) const {
  return {algorithm, publicKeyId, std::move(newValue)};
}

JsonValue ReleaseSignature::toJson() const {
  return JsonValue::object({{QStringLiteral("algorithm"), JsonValue::string(algorithm)},
                            {QStringLiteral("publicKeyId"), JsonValue::string(publicKeyId)},
                            {QStringLiteral("value"), JsonValue::string(value)}});
}

JsonValue signingFormOf(const JsonValue& writtenForm) {
  // Works on copies, so the caller's written form keeps its signature value.
  JsonValue::Object members = writtenForm.toObject();
  const auto block = members.find(QStringLiteral("signature"));
  if (block != members.end()) {
    JsonValue::Object signature = block->second.toObject();
    // Adds the member when the block lacks it, so the signing form has an empty value either way.
    signature.insert_or_assign(QStringLiteral("value"), JsonValue::string(QString()));
    block->second = JsonValue::object(std::move(signature));
  }
  return JsonValue::object(std::move(members));
}

}  // namespace glowmere::update
