#include "transactions/process_liveness_checker.h"

#include <exception>

#include "transactions/process_start_identity_lookup.h"

namespace hoistwarden::transactions {

bool Win32ProcessLivenessChecker::isAlive(std::uint32_t processId, std::int64_t startIdentity) {
  try {
    return GetProcessStartIdentityById(processId, source_) == startIdentity;
  } catch (const std::exception&) {
    // An exited process cannot be read; it is not alive.
    return false;
  }
}

}  // namespace hoistwarden::transactions
