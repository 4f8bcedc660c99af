/*
 * Reads the start identity of a process from the platform layer, by pidfd or by process id, and
 * turns error numbers into exceptions, so a caller that gets a value knows the read succeeded.
 */
#include "transactions/process_start_identity.h"

#include <cerrno>

#include "platform/process_identity.h"
#include "transactions/windows_file_transaction_error.h"

namespace hoistwarden::transactions {

std::uint64_t GetProcessStartIdentity(int pidfd) {
  if (pidfd < 0) {
    throw WindowsFileTransactionError(file_transaction_message::kOwnerHandleInvalid);
  }
  std::uint64_t identity = 0;
  if (platform::ReadPidfdStartIdentity(pidfd, identity) != 0) {
    throw WindowsFileTransactionError(file_transaction_message::kOwnerStartUnavailable);
  }
  return identity;
}

std::uint64_t GetProcessStartIdentityById(std::uint32_t processId) {
  std::uint64_t identity = 0;
  const int error = platform::ReadProcessStartIdentity(processId, identity);
  // ESRCH (no such process) and EPERM (not permitted) both mean the process cannot be held on to;
  // other errors count as a failed read.
  if (error == ESRCH || error == EPERM) {
    throw WindowsFileTransactionError(file_transaction_message::kOwnerNotRetained);
  }
  if (error != 0) {
    throw WindowsFileTransactionError(file_transaction_message::kOwnerStartUnavailable);
  }
  return identity;
}

}  // namespace hoistwarden::transactions
