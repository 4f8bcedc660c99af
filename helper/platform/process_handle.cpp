/*
 * Opens a process as a pidfd once its start identity matches, and reads the path of the program
 * behind a pidfd. Both set their output as the last step, after the checks have passed.
 */
#include "platform/process_handle.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/path_walk_calls.h"
#include "platform/process_record.h"
#include "platform/system_error_kind.h"

namespace hoistwarden::platform {

int OpenProcessByIdentity(std::int64_t processId, std::int64_t startIdentity, OwnedHandle& pidfd,
                          const ProcessStartIdentitySource& identities) {
  // The range check keeps the cast to pid_t from changing the id: 4294967297 would otherwise
  // narrow to 1.
  if (processId <= 0 || processId > INT32_MAX) {
    return ESRCH;
  }
  OwnedHandle opened(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0U)));
  if (!opened.valid()) {
    return LastError();
  }
  std::int64_t identity = 0;
  if (const int error = identities.ofPidfd(opened.get(), identity); error != 0) {
    return error;
  }
  // The id exists but belongs to another process now, so the one asked for is gone.
  if (identity != startIdentity) {
    return ESRCH;
  }
  pidfd = std::move(opened);
  return 0;
}

int ExecutablePathOfProcess(int pidfd, std::string& path) {
  constexpr std::string_view kDeletedSuffix = " (deleted)";
  std::int64_t processId = 0;
  if (const int error = ProcessIdOfPidfd(pidfd, processId); error != 0) {
    return error;
  }
  std::string target;
  if (const int error = ReadLinkText("/proc/" + std::to_string(processId) + "/exe", target); error != 0) {
    return error == ENOENT ? ESRCH : error;
  }
  // Checking before the suffix test makes an exited process ESRCH, even if its program file was
  // deleted too.
  if (const int error = RequirePidfdRunning(pidfd); error != 0) {
    return error;
  }
  if (target.ends_with(kDeletedSuffix)) {
    return ENOENT;
  }
  path = std::move(target);
  return 0;
}

}  // namespace hoistwarden::platform
