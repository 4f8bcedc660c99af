#pragma once

#include <QString>
#include <QUrl>

namespace glowmere::update {

// Parses an address of the release formats and brings it into the normal form of RFC 3986: scheme
// and host in lower case, the scheme's default port left out, dot segments removed from the path,
// characters a URL may not hold percent-encoded as UTF-8, escapes in upper-case hexadecimal, and
// escapes of unreserved characters decoded. An empty text gives the empty URL. A text the parser
// cannot read fails with a format error carrying the parser's message.
QUrl parseReleaseUrl(const QString& text);

// The address as the signed forms write it back.
QString writeReleaseUrl(const QUrl& url);

}  // namespace glowmere::update
