#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace glowmere::update {

// What reading a small state file (a marker, a record) found.
enum class SmallStateFileOutcome { read, missing, notARegularFile, tooLarge };

struct SmallStateFileContent {
  SmallStateFileOutcome outcome = SmallStateFileOutcome::missing;
  // The file's bytes when it was read.
  QByteArray bytes;
};

// Reads the state file at `path` when it is a regular file of at most `maxBytes` bytes. It is opened
// without following a link and without blocking, so a link, a FIFO or a device planted in its place
// neither redirects the read nor stalls the calling thread; a file that grows past the bound while
// it is read counts as too large. Other failures raise the file-system error for `path`.
SmallStateFileContent readSmallStateFile(const QString& path, std::int64_t maxBytes);

}  // namespace glowmere::update
