/*
 * Parses a Content-Range value into numbers; whether the range fits a resumed download is left to
 * `continues`.
 */
#include "update/io/content_range.h"

#include <QRegularExpression>
#include <QString>

namespace glowmere::update {

std::optional<ContentRange> ContentRange::parse(const QByteArray& value) {
  // A total of "*" does not match. "bytes 100-199/200" gives 100, 199 and 200, which continues a
  // download at 100.
  static const QRegularExpression pattern(QStringLiteral("^bytes\\s+([0-9]+)-([0-9]+)/([0-9]+)$"));
  const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(value).trimmed());
  if (!match.hasMatch()) {
    return std::nullopt;
  }
  ContentRange range{};
  qint64* const fields[] = {&range.start, &range.end, &range.total};
  for (int group = 1; group <= 3; ++group) {
    bool ok = false;
    *fields[group - 1] = match.capturedView(group).toLongLong(&ok);
    // Digits beyond 9223372036854775807 match the pattern but fail here.
    if (!ok) {
      return std::nullopt;
    }
  }
  return range;
}

}  // namespace glowmere::update
