/*
 * Waits for a pidfd's process to exit, and finds the file status of the program such a process
 * runs. The wait polls against a fixed deadline, while the image lookup goes from pidfd to id to
 * the exe link and then confirms the process still lives.
 */
#include "platform/process_exit_wait.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>

#include "platform/owned_handle.h"
#include "platform/process_record.h"

namespace hoistwarden::platform {

ProcessExitWait WaitForProcessExit(int pidfd, std::int64_t timeoutMilliseconds) noexcept {
  using std::chrono::steady_clock;
  // A fixed end on the steady clock keeps interruptions from lengthening the wait and clock
  // changes from moving it.
  const steady_clock::time_point end = steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    // Rounding up makes 0.4 ms left a 1 ms poll instead of a busy loop of zero timeouts.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - steady_clock::now()).count();
    pollfd entry{pidfd, POLLIN, 0};
    // The lower bound matters because poll takes a negative timeout as endless. Waits beyond
    // INT_MAX ms are done in several rounds.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0 || (ready > 0 && (entry.revents & (POLLERR | POLLNVAL)) != 0)) {
      return ProcessExitWait::failed;
    }
    if (ready > 0) {
      return ProcessExitWait::exited;
    }
    // A poll that returned 0 may have covered just one clamped round, so the deadline decides. A
    // timeout of 0 still polls once.
    if (steady_clock::now() >= end) {
      return ProcessExitWait::timedOut;
    }
  }
}

int RunningImageStatus(int pidfd, FileStatus& status) noexcept {
  std::int64_t processId = 0;
  if (const int error = ProcessIdOfPidfd(pidfd, processId); error != 0) {
    return error;
  }
  // The link leads to the running program file even when that file has no name any more.
  const OwnedHandle image(
      ::open(("/proc/" + std::to_string(processId) + "/exe").c_str(), O_PATH | O_CLOEXEC));
  if (!image.valid()) {
    return errno == ENOENT ? ESRCH : errno;
  }
  FileStatus imageStatus;
  if (const int error = StatDescriptor(image.get(), imageStatus); error != 0) {
    return error;
  }
  if (const int error = RequirePidfdRunning(pidfd); error != 0) {
    return error;
  }
  status = imageStatus;
  return 0;
}

}  // namespace hoistwarden::platform
