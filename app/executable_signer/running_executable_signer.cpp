/*
 * Opens the process's own binary, has the Authenticode signature checked on that descriptor and
 * returns the signer's name; an unreadable file and an untrusted signature raise the same error
 * code with different messages.
 */
#include "executable_signer/running_executable_signer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channel/platform_failure.h"
#include "channel/verna_lift_error_code.h"
#include "trust/authenticode_verifier.h"

namespace glowmere {

namespace {

// The kernel resolves this link to the binary being executed, even if its path has since been
// renamed or replaced.
constexpr const char* kOwnExecutable = "/proc/self/exe";

}  // namespace

std::string RunningExecutableSigner::signerIdentity() {
  const int descriptor = ::open(kOwnExecutable, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    throw runner::PlatformFailure(
        runner::verna_lift_error_code::kCallerIdentityUnavailable,
        std::string("The running application's executable cannot be read: ") + std::strerror(errno));
  }
  const hoistwarden::trust::AuthenticodeVerdict verdict =
      hoistwarden::trust::VerifyAuthenticodeSigner(descriptor, kOwnExecutable);
  ::close(descriptor);
  if (!verdict.trusted) {
    throw runner::PlatformFailure(runner::verna_lift_error_code::kCallerIdentityUnavailable,
                                  "The running application carries no trusted code signature.");
  }
  return verdict.signerName;
}

}  // namespace glowmere
