#pragma once

#include <QByteArray>
#include <QString>

#include "update/core/json_value.h"

namespace glowmere::update {

// The sorted compact form, the one text the release tooling, the install helper and this client
// agree on byte for byte: keys sorted by UTF-16 code units at every depth, arrays in order, no white
// space, and only the escapes \" \\ \b \t \n \f \r, \u00xx for the other controls and \udxxx for a
// surrogate without its partner. Everything else, "/" and non-ASCII included, is written as itself
// in UTF-8.
QByteArray writeCanonicalJson(const JsonValue& value);

// The SHA-256 of writeCanonicalJson(value), as 64 lower-case hexadecimal digits.
QString canonicalJsonSha256(const JsonValue& value);

}  // namespace glowmere::update
