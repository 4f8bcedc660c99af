#pragma once

#include <QString>

namespace glowmere::update {

// Checks the structure of a ZIP archive from its own bytes before any archive reader sees it: at
// most 100,000 entries, each at most `maxEntryBytes` and together at most `maxTotalBytes`
// uncompressed, one disk, safe entry names, no symbolic link when `rejectSymlinks`, and local
// headers (and data descriptors) that agree with the central directory, so that every reader sees
// the same entries with the same sizes. Reads headers only, through one descriptor; decompresses
// and writes nothing. Refusals are format errors with the texts of zip_messages.h.
void preflightZipArchive(const QString& file, qint64 maxEntryBytes, qint64 maxTotalBytes,
                         bool rejectSymlinks);

}  // namespace glowmere::update
