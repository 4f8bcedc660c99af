/*
 * Gives typed access to the members of a decoded JSON object, with errors that name the offending
 * member. The typed getters go through findTyped, which looks the member up with find and calls
 * failType on a mismatch. Absence is thus an empty result, while a wrong type is an exception.
 */
#include "update/core/json_object_reader.h"

#include <utility>

#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

[[noreturn]] void failType(const QString& path, JsonValue::Type expected, JsonValue::Type actual) {
  throw UpdateTypeError(QStringLiteral("%1 must be %2, but is %3.")
                            .arg(path, JsonValue::describeType(expected), JsonValue::describeType(actual)));
}

}  // namespace

// The returned reference points into value, so value must outlive it.
const JsonValue::Object& requireJsonObject(const JsonValue& value, const QString& path) {
  if (value.type() != JsonValue::Type::Object) {
    failType(path, JsonValue::Type::Object, value.type());
  }
  return value.toObject();
}

// Only a reference to the object is kept, so the object must outlive the reader and the pointers
// it hands out; the path is the reader's own copy.
JsonObjectReader::JsonObjectReader(const JsonValue::Object& object, QString path)
    : object_(object), path_(std::move(path)) {}

QString JsonObjectReader::pathOf(const QString& key) const {
  return path_.isEmpty() ? key : path_ + QLatin1Char('.') + key;
}

const JsonValue* JsonObjectReader::find(const QString& key) const {
  // Null is folded into missing, so callers cannot tell {"a": null} from {}.
  const auto member = object_.find(key);
  return member == object_.end() || member->second.isNull() ? nullptr : &member->second;
}

const JsonValue* JsonObjectReader::findTyped(const QString& key, JsonValue::Type type) const {
  const JsonValue* value = find(key);
  // A null member has already become a null pointer here, so it counts as absent for every type
  // and never fails as a mismatch.
  if (value != nullptr && value->type() != type) {
    failType(pathOf(key), type, value->type());
  }
  return value;
}

std::optional<QString> JsonObjectReader::string(const QString& key) const {
  const JsonValue* value = findTyped(key, JsonValue::Type::String);
  return value == nullptr ? std::nullopt : std::optional(value->toString());
}

std::optional<std::int64_t> JsonObjectReader::integer(const QString& key) const {
  // Only the Integer type passes; a member of type Number fails instead of being rounded.
  const JsonValue* value = findTyped(key, JsonValue::Type::Integer);
  return value == nullptr ? std::nullopt : std::optional(value->toInteger());
}

std::optional<bool> JsonObjectReader::boolean(const QString& key) const {
  const JsonValue* value = findTyped(key, JsonValue::Type::Bool);
  return value == nullptr ? std::nullopt : std::optional(value->toBool());
}

const JsonValue::Object* JsonObjectReader::object(const QString& key) const {
  const JsonValue* value = findTyped(key, JsonValue::Type::Object);
  return value == nullptr ? nullptr : &value->toObject();
}

const JsonValue::Array* JsonObjectReader::array(const QString& key) const {
  // An empty array still gives a non-null pointer, so [] stays distinct from a missing member.
  const JsonValue* value = findTyped(key, JsonValue::Type::Array);
  return value == nullptr ? nullptr : &value->toArray();
}

}  // namespace glowmere::update
