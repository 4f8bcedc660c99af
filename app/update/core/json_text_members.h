#pragma once

#include <QString>

#include "update/core/json_object_reader.h"

namespace glowmere::update {

// A member that must be a string that is not blank after trimming; anything else (missing, null,
// another type, blank) fails with the format error `message`. Returns the text as read.
QString requireNonBlankString(const JsonObjectReader& reader, const QString& key, const QString& message);

// A JSON value taken as text: a string as it is, any other value as its compact JSON text (10,
// true, 1.5).
QString jsonValueAsText(const JsonValue& value);

}  // namespace glowmere::update
