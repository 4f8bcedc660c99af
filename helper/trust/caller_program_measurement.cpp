/*
 * Captures the identity of a program on the first request and afterwards returns that same
 * identity only while the open file and the normalized path still match it. A mismatch returns
 * nothing and keeps the first capture, so a later call with the measured file still succeeds.
 */
#include "trust/caller_program_measurement.h"

#include "platform/executable_file_calls.h"
#include "platform/owned_handle.h"
#include "trust/trust_path.h"
#include "trust/windows_helper_trust_error.h"

namespace hoistwarden::trust {

std::optional<RetainedExecutableIdentity> CallerProgramMeasurement::identityOf(int descriptor,
                                                                               std::string_view path) {
  if (!measured_) {
    // If the capture throws, measured_ stays empty and the next call captures again.
    measured_ = CaptureExecutableIdentity(descriptor, path);
    return measured_;
  }
  if (!ExecutableIdentityMatchesHandle(descriptor, *measured_) ||
      NormalizeTrustPath(path) != NormalizeTrustPath(measured_->path)) {
    return std::nullopt;
  }
  return measured_;
}

std::optional<RetainedExecutableIdentity> CallerProgramMeasurement::identityAt(const std::string& path) {
  platform::OwnedHandle program;
  if (platform::OpenRegularFileNoFollow(path, program) != 0) {
    throw WindowsHelperTrustError(helper_trust_message::kCannotOpen);
  }
  return identityOf(program.get(), path);
}

}  // namespace hoistwarden::trust
