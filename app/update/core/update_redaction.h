#pragma once

#include <QString>

namespace glowmere::update {

// Removes secrets from a text that goes into a report, a log file or the application log: the value
// of an authorization header, then the value of every assignment ("=" or ":") to a name that speaks
// of a token, signature, password, secret, authorization, credential or key. Names stay, values
// read "<redacted>".
QString redactUpdateText(const QString& text);

}  // namespace glowmere::update
