/*
 * Fetches the start identity of a process through a source object that the caller supplies and
 * throws on a nonzero error number. Win32ProcessLivenessChecker relies on the throw, which it
 * takes as the sign of a process that is gone.
 */
#include "transactions/process_start_identity_lookup.h"

#include <cerrno>

#include "transactions/windows_file_transaction_error.h"

namespace hoistwarden::transactions {

std::int64_t GetProcessStartIdentity(int pidfd, const platform::ProcessStartIdentitySource& source) {
  if (pidfd < 0) {
    throw WindowsFileTransactionError(file_transaction_message::kOwnerHandleInvalid);
  }
  std::int64_t identity = 0;
  if (source.ofPidfd(pidfd, identity) != 0) {
    throw WindowsFileTransactionError(file_transaction_message::kOwnerStartUnavailable);
  }
  return identity;
}

std::int64_t GetProcessStartIdentityById(std::uint32_t processId,
                                         const platform::ProcessStartIdentitySource& source) {
  std::int64_t identity = 0;
  const int error = source.ofProcess(processId, identity);
  // Both errors share one message; isAlive answers false for either, and for a failed read as
  // well.
  if (error == ESRCH || error == EPERM) {
    throw WindowsFileTransactionError(file_transaction_message::kOwnerNotRetained);
  }
  if (error != 0) {
    throw WindowsFileTransactionError(file_transaction_message::kOwnerStartUnavailable);
  }
  return identity;
}

}  // namespace hoistwarden::transactions
