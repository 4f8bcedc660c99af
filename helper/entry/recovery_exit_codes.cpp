#include "core/native_install_wire_records.h"
#include "entry/helper_exit_codes.h"
#include "entry/helper_modes.h"

namespace hoistwarden::entry {
namespace {

namespace result = core::wire_result_code;

}  // namespace

int ProtectedRecoveryExitCode(std::string_view resultCode) {
  if (resultCode == result::kCompleted || resultCode == result::kRolledBack ||
      resultCode == result::kRelaunchFailure || resultCode == result::kManualActionRequired) {
    return helper_exit_code::kSuccess;
  }
  return resultCode == result::kHelperUnavailable ? helper_exit_code::kHelperUnavailable
                                                  : helper_exit_code::kRetry;
}

int PortableRecoveryExitCode(std::string_view resultCode) {
  if (resultCode == result::kCompleted || resultCode == result::kRolledBack ||
      resultCode == result::kRelaunchFailure) {
    return helper_exit_code::kSuccess;
  }
  return resultCode == result::kHelperUnavailable ? helper_exit_code::kHelperUnavailable
                                                  : helper_exit_code::kRetry;
}

}  // namespace hoistwarden::entry
