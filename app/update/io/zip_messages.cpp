/*
 * Builds the refusal texts that carry a number or a name; each function returns a new string and
 * keeps no state.
 */
#include "update/io/zip_messages.h"

namespace glowmere::update::zip_message {

// Both values go in with one call, and `QString::number` adds no digit grouping: 100001 and 100000
// give "ZIP contains 100001 entries; limit is 100000."
QString tooManyEntries(qint64 count, qint64 limit) {
  return QStringLiteral("ZIP contains %1 entries; limit is %2.")
      .arg(QString::number(count), QString::number(limit));
}

QString entryOverLimit(qint64 maxEntryBytes) {
  return QStringLiteral("ZIP entry exceeds the %1-byte limit.").arg(maxEntryBytes);
}

QString entriesOverLimit(qint64 maxTotalBytes) {
  return QStringLiteral("ZIP entries exceed the %1-byte cumulative limit.").arg(maxTotalBytes);
}

QString decodedOverLimit(qint64 limit) {
  return QStringLiteral("Decoded ZIP entry exceeds the %1-byte limit.").arg(limit);
}

// The name is appended rather than put in for a placeholder, so a percent sign such as "%1" in an
// entry name stays as it is.
QString unsafePath(const QString& name) {
  return QStringLiteral("Unsafe update path: ") + name;
}

QString symbolicLink(const QString& name) {
  return QStringLiteral("ZIP entry is a symbolic link: ") + name;
}

QString entryTooLarge(const QString& name) {
  return QStringLiteral("ZIP entry is too large: ") + name;
}

QString reservedControlFile(const QString& name) {
  return QStringLiteral("ZIP entry uses a reserved updater control-plane file: ") + name;
}

QString escapesStagingRoot(const QString& name) {
  return QStringLiteral("ZIP entry escapes staging root: ") + name;
}

QString decodedSizeDiffers(const QString& name) {
  return QStringLiteral("ZIP entry decoded size differs from metadata: ") + name;
}

QString unsupportedEntity(const QString& description) {
  return QStringLiteral("Unsupported extracted ZIP entity: ") + description;
}

}  // namespace glowmere::update::zip_message
