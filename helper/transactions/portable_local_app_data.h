#pragma once

#include <string>

#include "platform/file_handle.h"
#include "platform/known_folder.h"

namespace hoistwarden::transactions {

// What the walk of ResolvePortableLocalAppData does at a folder of the path that does not exist.
enum class LocalAppDataDisposition {
  // Creates it, as the shell creates a missing known folder.
  openOrCreate,
  // Creates nothing and returns an invalid handle: whoever only looks for what is there has nothing to do.
  openExisting,
};

// Opens the running user's local application-data folder and returns the held directory handle (open
// for reading, so objects can be created below it). The folder is walked from the root of the file
// system one component at a time through the handle-relative primitives, which refuse a symbolic link
// anywhere on the way; mount points may be crossed. Each component, the root included, must be a
// directory that only root and the user can change (platform/ownership_audit.h): owned by root or the
// user (the last by the user itself), and not writable by another member of its group, through an ACL
// or otherwise, or by everyone else, except that an ancestor may be a sticky directory such as /tmp,
// where nobody but its owner and root can rename or remove the next component. A missing component is
// created (openOrCreate), as the shell creates a missing known folder: mode 0700, owned by the user and the
// user's primary group; with openExisting the walk stops there and returns an invalid handle. Finally the
// path the kernel reports for the held descriptor must be the folder's path.
//
// The path is first put into lexically normal form; it must be absolute ("LocalAppData is not on a
// fixed local volume"), and "/" alone is "LocalAppData path is incomplete". `finalPath`, when given,
// receives the lexically normal final path. Refusals raise WindowsPortableUserStorageError; errors of
// the primitives, such as a refused symbolic link, pass through unchanged.
platform::FileHandle ResolvePortableLocalAppData(
    const platform::KnownFolders& knownFolders, std::string* finalPath = nullptr,
    LocalAppDataDisposition disposition = LocalAppDataDisposition::openOrCreate);

}  // namespace hoistwarden::transactions
