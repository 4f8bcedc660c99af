#pragma once

#include <sys/stat.h>
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "update/io/file_descriptor.h"

namespace glowmere::update {

// Folder steps that go from an open folder to one name inside it, never through a link: what is
// looked at or opened is the entry itself, so a link planted in a walked tree is seen as a link.

// Opens the folder at `path`; fails when its last component is a link or no folder.
FileDescriptor openDirectoryNoFollow(const QString& path);
// Opens the folder `name` directly inside the open folder `parent`; fails for a link or no folder.
// `path` names it in errors.
FileDescriptor openDirectoryBelow(int parent, const QByteArray& name, const QString& path);
// The status of `name` inside `parent`, not following a link; none when nothing is there.
std::optional<struct stat> statBelow(int parent, const QByteArray& name, const QString& path);
// The names inside the open folder, without "." and "..", read in one go before the caller changes
// anything in it.
std::vector<QByteArray> listDirectoryNames(int directory, const QString& path);

}  // namespace glowmere::update
