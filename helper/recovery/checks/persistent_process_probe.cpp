/*
 * Turns a recorded process id and start identity into a pidfd and tells from it whether a record's
 * executor still runs. The liveness check opens first and polls second, so an executor that ends
 * in between is still seen as exited through the held pidfd.
 */
#include "recovery/checks/persistent_process_probe.h"

#include <cerrno>
#include <limits>
#include <string>

#include "platform/process_exit_wait.h"
#include "platform/process_handle.h"
#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"

namespace hoistwarden::recovery {

platform::OwnedHandle OpenProcessByIdentity(std::uint64_t processId, std::int64_t startIdentity,
                                            std::string_view role,
                                            const platform::ProcessStartIdentitySource& identities) {
  platform::OwnedHandle pidfd;
  // An id outside 1 to 4294967295 gives the empty handle, not an error, and the range keeps the
  // cast below lossless.
  if (processId == 0 || processId > std::numeric_limits<std::uint32_t>::max()) {
    return pidfd;
  }
  const int result =
      platform::OpenProcessByIdentity(static_cast<std::int64_t>(processId), startIdentity, pidfd, identities);
  // Only ESRCH means that the process is gone. Treating another error the same way would report an
  // executor as dead that may still run.
  if (result == ESRCH) {
    return platform::OwnedHandle();
  }
  if (result != 0) {
    throw WindowsPersistentRecoveryError(std::string(recovery_check_message::kInspectPrefix) +
                                         std::string(role) +
                                         std::string(recovery_check_message::kInspectSuffix));
  }
  return pidfd;
}

bool IsPersistentExecutorAlive(const PersistentTransactionRecord& record,
                               const platform::ProcessStartIdentitySource& identities) {
  const platform::OwnedHandle executor = OpenProcessByIdentity(
      record.executorProcessId, record.executorProcessStartIdentity, "executor", identities);
  if (!executor.valid()) {
    return false;
  }
  switch (platform::WaitForProcessExit(executor.get(), 0)) {
    case platform::ProcessExitWait::timedOut:
      return true;
    case platform::ProcessExitWait::exited:
      return false;
    case platform::ProcessExitWait::failed:
      break;
  }
  throw WindowsPersistentRecoveryError(recovery_check_message::kExecutorLivenessCheckFailed);
}

}  // namespace hoistwarden::recovery
