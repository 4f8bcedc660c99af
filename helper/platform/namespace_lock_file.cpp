/*
 * Opens a lock file in a namespace directory, creating it if needed, and hands it over only when
 * it is the plain private file expected. Taking the lock is left to the caller.
 */
#include "platform/namespace_lock_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/file_system_calls.h"
#include "platform/system_error_kind.h"

namespace hoistwarden::platform {
namespace {

constexpr unsigned kLockFileMode = 0600;

}  // namespace

int OpenNamespaceLockFile(int namespaceDirectory, const std::string& name, std::uint32_t expectedOwner,
                          OwnedHandle& file) {
  OwnedHandle opened;
  int error =
      OpenBeneath(namespaceDirectory, name, OpenAccess::readWrite, OpenKind::nonDirectory, false, 0, opened);
  bool created = false;
  if (error == ENOENT) {
    error = OpenBeneath(namespaceDirectory, name, OpenAccess::readWrite, OpenKind::nonDirectory, true,
                        kLockFileMode, opened);
    created = error == 0;
    // Another process created the name between the two attempts, so its file is opened and must
    // pass the same checks.
    if (error == EEXIST) {
      error = OpenBeneath(namespaceDirectory, name, OpenAccess::readWrite, OpenKind::nonDirectory, false, 0,
                          opened);
    }
  }
  if (error != 0) {
    return error;
  }
  // The umask shaped the mode of a file made here.
  if (created && ::fchmod(opened.get(), kLockFileMode) != 0) {
    return LastError();
  }
  FileStatus status;
  if ((error = StatDescriptor(opened.get(), status)) != 0) {
    return error;
  }
  // A link count of 0 means the file was already unlinked, and 2 that it has a second name. Mode
  // 0100600 passes, 0100640 gives EPERM.
  if (!S_ISREG(status.mode) || status.linkCount != 1 || status.uid != expectedOwner ||
      (status.mode & 07777) != kLockFileMode) {
    return EPERM;
  }
  // Cleared only now that the object is known to be a regular file.
  if ((error = ClearNonBlocking(opened.get())) != 0) {
    return error;
  }
  file = std::move(opened);
  return 0;
}

}  // namespace hoistwarden::platform
