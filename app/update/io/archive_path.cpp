/*
 * Turns the raw bytes of an archive entry name into text, and such text into a relative path that
 * cannot climb out of the folder it is joined to by its segments.
 */
#include "update/io/archive_path.h"

#include <QStringDecoder>
#include <QStringList>

#include "update/core/update_error.h"
#include "update/io/zip_messages.h"

namespace glowmere::update {

namespace {

bool startsWithDriveLetter(const QString& name) {
  return name.size() >= 2 && name[1] == QLatin1Char(':') &&
         ((name[0] >= QLatin1Char('a') && name[0] <= QLatin1Char('z')) ||
          (name[0] >= QLatin1Char('A') && name[0] <= QLatin1Char('Z')));
}

}  // namespace

// The name `a\.\b//c` becomes "a/b/c", and "./" becomes an empty string, which callers have to
// expect.
QString normalizeArchivePath(const QString& name) {
  QString slashed = name;
  slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QStringList kept;
  for (const QString& segment : slashed.split(QLatin1Char('/'))) {
    if (segment.isEmpty() || segment == QStringLiteral(".")) {
      continue;
    }
    if (segment == QStringLiteral("..")) {
      throw UpdateFormatError(zip_message::unsafePath(name));
    }
    kept.append(segment);
  }
  // This looks at the unsplit text because the loop drops the empty first segment: "/etc/x" would
  // otherwise pass as "etc/x".
  if (slashed.startsWith(QLatin1Char('/')) || startsWithDriveLetter(slashed)) {
    throw UpdateFormatError(zip_message::unsafePath(name));
  }
  return kept.join(QLatin1Char('/'));
}

QString decodeZipEntryName(const QByteArray& raw, bool utf8) {
  if (!utf8) {
    return QString::fromLatin1(raw);
  }
  // Stateless makes a sequence cut off at the end an error instead of input awaiting more bytes;
  // ConvertInitialBom keeps a leading byte order mark as a character.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  // The decoding runs on conversion to QString, so hasError means something only after this line.
  const QString name = decoder.decode(raw);
  if (decoder.hasError()) {
    throw UpdateFormatError(zip_message::kInvalidUtf8Name + QString::fromLatin1(raw.toPercentEncoding()));
  }
  return name;
}

}  // namespace glowmere::update
