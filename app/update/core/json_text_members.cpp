/*
 * Takes JSON values as text, either insisting on a string that is not blank or rendering any other
 * type through the canonical writer.
 */
#include "update/core/json_text_members.h"

#include "update/core/canonical_json_writer.h"
#include "update/core/update_error.h"

namespace glowmere::update {

QString requireNonBlankString(const JsonObjectReader& reader, const QString& key, const QString& message) {
  const JsonValue* value = reader.find(key);
  // The order matters: the pointer is tested before use, and the type before toString(), which
  // requires a string.
  if (value == nullptr || value->type() != JsonValue::Type::String || value->toString().trimmed().isEmpty()) {
    throw UpdateFormatError(message);
  }
  return value->toString();
}

QString jsonValueAsText(const JsonValue& value) {
  return value.type() == JsonValue::Type::String ? value.toString()
                                                 : QString::fromUtf8(writeCanonicalJson(value));
}

}  // namespace glowmere::update
