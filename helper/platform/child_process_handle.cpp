#include "platform/child_process_handle.h"

#include <poll.h>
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

int HasProcessExited(int pidfd, bool& exited) noexcept {
  pollfd entry{pidfd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    return errno;
  }
  if ((entry.revents & POLLNVAL) != 0) {
    return EBADF;
  }
  exited = ready > 0;
  return 0;
}

}  // namespace hoistwarden::platform
