/*
 * Walks to the directory of the global or the local namespace one component at a time, each step
 * relative to the descriptor of the one before, creating what is missing on the way. Both routes
 * go through OpenOrMakeDirectory and hand over the result only after the last check, so a failure
 * leaves the caller's `directory` as it was. They differ in when they check: the global route
 * audits the finished chain once, while the local route checks the runtime directory first and
 * each directory below it before going deeper.
 */
#include "platform/object_namespace.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/file_security.h"
#include "platform/file_system_calls.h"
#include "platform/ownership_audit.h"
#include "platform/path_walk_calls.h"
#include "platform/posix_security.h"

namespace hoistwarden::platform {
namespace {

constexpr unsigned kGlobalMode = 0755;
constexpr unsigned kPrivateMode = 0700;
constexpr const char* kUserRuntimeRoot = "/run/user/";
constexpr const char* kLocalPath[] = {"verna-lift", "local"};

int OpenNamespaceDirectory(int parent, const std::string& name, OwnedHandle& opened) {
  if (const int error = OpenBeneath(parent, name, OpenAccess::read, OpenKind::directory, false, 0, opened)) {
    return error;
  }
  return ClearNonBlocking(opened.get());
}

// Opens the directory `name` below `parent`, made with `security` when missing. A directory made here
// gets its owner and exact mode on its open descriptor (the umask shaped the mode of mkdir), and its
// parent is flushed so that the entry outlives a crash.
int OpenOrMakeDirectory(int parent, const std::string& name, const PosixSecurity& security,
                        OwnedHandle& opened) {
  const int made = MakeDirectoryAt(parent, name, security.mode);
  // EEXIST is the ordinary case of a directory made earlier or by a concurrent process. It is
  // opened but keeps the owner and mode it has; judging those is left to the callers.
  if (made != 0 && made != EEXIST) {
    return made;
  }
  if (const int error = OpenNamespaceDirectory(parent, name, opened)) {
    return error;
  }
  if (made != 0) {
    return 0;
  }
  if (const int error = ApplyPosixSecurity(opened.get(), security)) {
    return error;
  }
  return SyncDescriptor(parent);
}

// A directory only `uid` (and root) may use: owned by it, mode exactly 0700.
int CheckPrivateDirectory(int directory, std::uint32_t uid, PosixSecurity& security) {
  if (const int error = ReadPosixSecurity(directory, security)) {
    return error;
  }
  // Comparing under 07777 keeps the set-id and sticky bits in the test, so 02700 and 01700 are
  // refused just as 0750 is.
  return security.directory && security.uid == uid && (security.mode & 07777) == kPrivateMode ? 0 : EPERM;
}

int OpenPrivateDirectory(const std::string& path, std::uint32_t uid, OwnedHandle& directory,
                         PosixSecurity& security) {
  if (const int error = OpenDirectoryWithoutLinks(path, directory)) {
    return error;
  }
  return CheckPrivateDirectory(directory.get(), uid, security);
}

}  // namespace

int OpenGlobalObjectNamespace(const SystemRoots& roots, OwnedHandle& directory) {
  const std::string& path = roots.globalNamespace;
  if (!path.starts_with('/')) {
    return EINVAL;
  }
  const PosixSecurity rootOwned{.uid = 0, .gid = 0, .mode = kGlobalMode, .directory = true};
  OwnedHandle current;
  if (const int error = OpenFileSystemRoot(current)) {
    return error;
  }
  // For "/run/verna-lift/global" the components start at 1, 5 and 16; the last search finds no
  // slash, so `end` becomes the size 22 and `start` 23 ends the loop. Doubled or trailing slashes
  // give empty components, which are skipped.
  for (std::size_t start = 1; start < path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) {
      continue;
    }
    OwnedHandle next;
    if (const int error = OpenOrMakeDirectory(current.get(), component, rootOwned, next)) {
      return error;
    }
    // The parent is closed only here, after its child was opened relative to it.
    current = std::move(next);
  }
  // Whoever could change the directory or one above it could plant or swap the objects in it.
  const OwnershipAudit audit = AuditOwnerControlledChain(current.get(), 0);
  if (audit.error != 0) {
    return audit.error;
  }
  if (!audit.ownerControlled) {
    return EPERM;
  }
  directory = std::move(current);
  return 0;
}

int OpenLocalObjectNamespace(std::uint32_t uid, std::string_view runtimeDirectory, OwnedHandle& directory) {
  OwnedHandle current;
  PosixSecurity runtime;
  // Starting from EINVAL sends an empty or relative runtime directory into the same fallback as
  // one that failed its check.
  int error = EINVAL;
  if (runtimeDirectory.starts_with('/')) {
    error = OpenPrivateDirectory(std::string(runtimeDirectory), uid, current, runtime);
  }
  if (error != 0) {
    // A directory that opened but failed the check is still held here, so it is dropped before the
    // second try. From now on only the error of the fallback is reported.
    current.reset();
    error = OpenPrivateDirectory(kUserRuntimeRoot + std::to_string(uid), uid, current, runtime);
  }
  if (error != 0) {
    return error;
  }
  const PosixSecurity userOwned{.uid = uid, .gid = runtime.gid, .mode = kPrivateMode, .directory = true};
  for (const char* name : kLocalPath) {
    OwnedHandle next;
    if ((error = OpenOrMakeDirectory(current.get(), name, userOwned, next)) != 0) {
      return error;
    }
    PosixSecurity security;
    // This runs for new and existing directories alike, and before the descent, so nothing is
    // created below a directory that others could change.
    if ((error = CheckPrivateDirectory(next.get(), uid, security)) != 0) {
      return error;
    }
    current = std::move(next);
  }
  directory = std::move(current);
  return 0;
}

int OpenOwnLocalObjectNamespace(OwnedHandle& directory) {
  // secure_getenv gives null when the process runs with raised privileges, such as set-user-ID, so
  // the caller's environment is then ignored and "/run/user/<uid>" is used.
  const char* runtimeDirectory = ::secure_getenv("XDG_RUNTIME_DIR");
  return OpenLocalObjectNamespace(::geteuid(), runtimeDirectory != nullptr ? runtimeDirectory : "",
                                  directory);
}

}  // namespace hoistwarden::platform
