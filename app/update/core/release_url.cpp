/*
 * Parses release addresses into one normal form and writes them back fully encoded.
 * parseReleaseUrl lets QUrl do the general work, then fixes the default port, the dot segments and
 * the raw brackets itself.
 */
#include "update/core/release_url.h"

#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

// RFC 3986 section 5.2.4, on the encoded path.
QString removeDotSegments(QString input) {
  // Segments move from input to output. For "/a/./b/../c" the output grows to "/a/b", ".." cuts it
  // back to "/a", and the result is "/a/c".
  QString output;
  while (!input.isEmpty()) {
    if (input.startsWith(QLatin1String("../"))) {
      input.remove(0, 3);
    } else if (input.startsWith(QLatin1String("./"))) {
      input.remove(0, 2);
    } else if (input.startsWith(QLatin1String("/./"))) {
      input.remove(0, 2);
    } else if (input == QLatin1String("/.")) {
      input = QStringLiteral("/");
    } else if (input.startsWith(QLatin1String("/../")) || input == QLatin1String("/..")) {
      // "/.." has three characters and leaves "/"; "/../" drops four and gets its slash back.
      input = QLatin1Char('/') + input.mid(input.size() == 3 ? 3 : 4);
      // With no slash in the output the index is -1, so it is cut to empty: "/../a" gives "/a".
      output.truncate(qMax(output.lastIndexOf(QLatin1Char('/')), 0));
    } else if (input == QLatin1String(".") || input == QLatin1String("..")) {
      input.clear();
    } else {
      // The search starts at 1 so that a leading slash stays with its segment.
      const qsizetype next = input.indexOf(QLatin1Char('/'), 1);
      const qsizetype length = next < 0 ? input.size() : next;
      output += input.left(length);
      input.remove(0, length);
    }
  }
  return output;
}

// The parser leaves square brackets raw outside the host, where RFC 3986 does not allow them.
QString escapeBrackets(QString text) {
  return text.replace(QLatin1Char('['), QLatin1String("%5B")).replace(QLatin1Char(']'), QLatin1String("%5D"));
}

}  // namespace

QUrl parseReleaseUrl(const QString& text) {
  if (text.isEmpty()) {
    return {};
  }
  QUrl url(text, QUrl::TolerantMode);
  if (!url.isValid()) {
    throw UpdateFormatError(url.errorString());
  }
  if ((url.scheme() == QLatin1String("http") && url.port() == 80) ||
      (url.scheme() == QLatin1String("https") && url.port() == 443)) {
    url.setPort(-1);
  }
  QString path = escapeBrackets(url.path(QUrl::FullyEncoded));
  // A relative reference has no scheme and keeps its dot segments.
  if (!url.scheme().isEmpty()) {
    path = removeDotSegments(path);
  }
  // The path is already encoded; the default decoded mode would encode its percent signs again.
  url.setPath(path, QUrl::TolerantMode);
  if (url.hasQuery()) {
    url.setQuery(escapeBrackets(url.query(QUrl::FullyEncoded)), QUrl::TolerantMode);
  }
  if (url.hasFragment()) {
    url.setFragment(escapeBrackets(url.fragment(QUrl::FullyEncoded)), QUrl::TolerantMode);
  }
  return url;
}

QString writeReleaseUrl(const QUrl& url) {
  return url.toString(QUrl::FullyEncoded);
}

}  // namespace glowmere::update
