#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/owned_handle.h"
#include "platform/system_roots.h"

namespace hoistwarden::platform {

// The directories that hold named objects (events, mutexes). A name in the global namespace is seen by
// every process of the machine, one in the local namespace only by the user's own processes; the
// objects are files in the directory, so whoever may add an entry to it could plant one. Each call
// returns 0 with the directory open for reading, or the errno of the failed step; EPERM when a
// directory exists that others could change.

// The global namespace, SystemRoots::globalNamespace (/run/verna-lift/global). Made when missing,
// with every missing directory above it, root:root mode 0755 (which needs root). It and every
// directory above it must then let nobody but root write them (a root-owned sticky ancestor as /tmp
// may be world-writable).
[[nodiscard]] int OpenGlobalObjectNamespace(const SystemRoots& roots, OwnedHandle& directory);

// The local namespace of user `uid`: "verna-lift/local" below the user's runtime directory.
// `runtimeDirectory` (the user's $XDG_RUNTIME_DIR, possibly empty) is that directory when it is an
// absolute path to a directory owned by `uid` with mode 0700; else "/run/user/<uid>" is, under the
// same check. "verna-lift" and "local" are made when missing, owned by `uid` (the runtime directory's
// group) with mode 0700, and must be so when they exist. No symbolic link is followed.
[[nodiscard]] int OpenLocalObjectNamespace(std::uint32_t uid, std::string_view runtimeDirectory,
                                           OwnedHandle& directory);

// The local namespace of the effective user, with the $XDG_RUNTIME_DIR this process was given.
[[nodiscard]] int OpenOwnLocalObjectNamespace(OwnedHandle& directory);

}  // namespace hoistwarden::platform
