/*
 * Maps the result code of a recovery to the exit code of the process, once for the protected and
 * once for the portable mode. Both give kHelperUnavailable its own exit code, and a result code
 * that neither function names becomes kRetry.
 */
#include "core/helper_outcome_table.h"
#include "core/native_install_wire_records.h"
#include "entry/helper_modes.h"

namespace hoistwarden::entry {
namespace {}  // namespace

// Here kManualActionRequired counts as success; in the portable mapping the same code falls
// through to kRetry.
int ProtectedRecoveryExitCode(std::string_view resultCode) {
  if (resultCode == core::wire_result_code::kCompleted || resultCode == core::wire_result_code::kRolledBack ||
      resultCode == core::wire_result_code::kRelaunchFailure ||
      resultCode == core::wire_result_code::kManualActionRequired) {
    return core::helper_exit_code::kSuccess;
  }
  return resultCode == core::wire_result_code::kHelperUnavailable ? core::helper_exit_code::kHelperUnavailable
                                                                  : core::helper_exit_code::kRetry;
}

int PortableRecoveryExitCode(std::string_view resultCode) {
  if (resultCode == core::wire_result_code::kCompleted || resultCode == core::wire_result_code::kRolledBack ||
      resultCode == core::wire_result_code::kRelaunchFailure) {
    return core::helper_exit_code::kSuccess;
  }
  return resultCode == core::wire_result_code::kHelperUnavailable ? core::helper_exit_code::kHelperUnavailable
                                                                  : core::helper_exit_code::kRetry;
}

}  // namespace hoistwarden::entry
