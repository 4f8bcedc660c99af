/*
 * Opens a child as a pidfd through the raw system call; on failure the caller's handle stays as it
 * was.
 */
#include "platform/child_process_handle.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace hoistwarden::platform {

int OpenUnreapedChild(pid_t child, OwnedHandle& pidfd) noexcept {
  const int opened = static_cast<int>(::syscall(SYS_pidfd_open, child, 0U));
  if (opened < 0) {
    return errno;
  }
  pidfd.resetTo(opened);
  return 0;
}

}  // namespace hoistwarden::platform
