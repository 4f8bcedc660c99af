#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "update/core/json_value.h"

namespace glowmere::update {

// The object of a decoded JSON value; any other value fails with a type error naming `path`.
const JsonValue::Object& requireJsonObject(const JsonValue& value, const QString& path);

// Reads the members of one decoded object leniently: a member that is missing or null is absent
// (no value), a member of another JSON type fails with a type error that names it by its path.
class JsonObjectReader {
 public:
  // `path` names the object in messages ("" for the top level, "artifact", "items[2]").
  JsonObjectReader(const JsonValue::Object& object, QString path);

  // The member, or null when it is missing or null.
  const JsonValue* find(const QString& key) const;
  std::optional<QString> string(const QString& key) const;
  std::optional<std::int64_t> integer(const QString& key) const;
  std::optional<bool> boolean(const QString& key) const;
  const JsonValue::Object* object(const QString& key) const;
  const JsonValue::Array* array(const QString& key) const;

  // The member's path in messages: "artifact.url", or the key alone at the top level.
  QString pathOf(const QString& key) const;

 private:
  const JsonValue* findTyped(const QString& key, JsonValue::Type type) const;

  const JsonValue::Object& object_;
  QString path_;
};

}  // namespace glowmere::update
