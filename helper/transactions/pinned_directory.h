#pragma once

#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace hoistwarden::transactions {

// A directory a caller named by path, opened once: the restage and the directory transaction take it
// as it is and never resolve the path again, so what was checked and what is changed is one folder.
struct PinnedDirectory {
  // Open for reading, with its parent and name (none for "/"), so that it can be renamed or removed.
  platform::FileHandle handle;
  // The absolute, lexically normal path it was opened at; kept for records such as the journal.
  std::string path;
};

// The one path-to-handle step: the lexically normal form of `absolutePath` is walked from "/" by
// openat2 with RESOLVE_NO_SYMLINKS (platform/path_walk_calls.h), then its last component is opened
// below the result like any listed entry. A path that is not absolute raises "relative authority path
// rejected" (EINVAL); a symbolic link anywhere "reparse-point identity rejected"; a missing or other
// object "NtCreateFile relative open failed" with its errno (ENOENT, ENOTDIR); all
// WindowsTransactionJournalError.
PinnedDirectory PinDirectoryPath(std::string_view absolutePath);

}  // namespace hoistwarden::transactions
