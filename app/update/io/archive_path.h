#pragma once

#include <QByteArray>
#include <QString>

namespace glowmere::update {

// The normalised relative form of an archive entry name: backslashes become slashes, empty and "."
// segments go, and the rest is joined by single slashes (possibly empty). A ".." segment, a leading
// slash or backslash, or a leading drive letter and colon fail with "Unsafe update path: <name>".
QString normalizeArchivePath(const QString& name);

// An entry name as stored: strict UTF-8 when the entry says so (flag bit 11), otherwise one
// character per byte.
QString decodeZipEntryName(const QByteArray& raw, bool utf8);

}  // namespace glowmere::update
