#pragma once

#include <string>

#include "platform/owned_handle.h"

namespace hoistwarden::platform {

// The path-to-descriptor steps of the helper. Each returns 0 or the errno of the failed call.

// open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC): the start of a walk one component at a time.
[[nodiscard]] int OpenFileSystemRoot(OwnedHandle& root) noexcept;

// Opens the directory at an absolute path in one walk from the root of the file system: openat2 with
// O_RDONLY|O_DIRECTORY|O_CLOEXEC and RESOLVE_NO_SYMLINKS|RESOLVE_NO_MAGICLINKS, so a symbolic link in
// any component, the last included, fails with ELOOP; ENOTDIR when a component is another object,
// ENOENT when one is missing.
[[nodiscard]] int OpenDirectoryWithoutLinks(const std::string& absolutePath, OwnedHandle& opened) noexcept;

// openat(directory, "..") for reading: the directory that really holds an open directory now (the
// directory itself at the root of the file system), whatever path it was opened by.
[[nodiscard]] int OpenContainingDirectory(int directory, OwnedHandle& opened) noexcept;

// readlink of `link`: what a symbolic link holds, or the path a /proc magic link reports. ENAMETOOLONG
// when it fills PATH_MAX bytes or more.
[[nodiscard]] int ReadLinkText(const std::string& link, std::string& target);

// ReadLinkText of "/proc/self/fd/<descriptor>": the path the kernel reports for an open object, with
// " (deleted)" appended once it is gone.
[[nodiscard]] int FinalPathOfDescriptor(int descriptor, std::string& path);

}  // namespace hoistwarden::platform
