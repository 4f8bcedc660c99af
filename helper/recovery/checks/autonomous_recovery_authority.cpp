/*
 * Decides whether the running process may carry out recovery on its own, by one of two routes that
 * the policy selects. The portable route relies on a process-wide host check, which has to be
 * installed beforehand, and demands a process without privilege; the other demands root and then
 * proves the process's own executable. A refusal is an exception, so a normal return is the
 * permission.
 */
#include "recovery/checks/autonomous_recovery_authority.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/access_check.h"
#include "platform/owned_handle.h"
#include "platform/process_credentials.h"
#include "platform/process_handle.h"
#include "platform/process_start_identity_source.h"
#include "recovery/checks/persistent_recovery_check_messages.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "trust/helper_trust.h"
#include "trust/retained_executable_identity.h"

namespace hoistwarden::recovery {
namespace {

constexpr std::size_t kMaxImagePathBytes = 32767;

// A function-local static is built on first use, so the check can be installed or read even from
// another static's initializer.
PortableRecoveryHostPolicyCheck& HostPolicyCheck() {
  static PortableRecoveryHostPolicyCheck check;
  return check;
}

// This process's effective uid, read as the token of any other process would be.
std::uint32_t OwnEffectiveUid() {
  platform::CredentialSnapshot credentials;
  const int error = platform::CredentialsOfCurrentProcess(credentials);
  if (error == ESRCH) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kAuthorityTokenUnavailable);
  }
  if (error != 0) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kAuthorityIdentityUnavailable);
  }
  return credentials.uid;
}

// The pid is paired with the process's start identity when the handle is opened, since a pid alone
// can be reused. The path then has to meet the same limits as a caller's.
std::string OwnImagePath() {
  std::int64_t identity = 0;
  platform::OwnedHandle self;
  if (platform::SystemProcessStartIdentities().ofProcess(::getpid(), identity) != 0 ||
      platform::OpenProcessByIdentity(::getpid(), identity, self, platform::SystemProcessStartIdentities()) !=
          0) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kCallerProcessUnavailable);
  }
  return QueryRecoveryCallerImagePath(self.get());
}

}  // namespace

void InstallPortableRecoveryHostPolicyCheck(PortableRecoveryHostPolicyCheck check) {
  HostPolicyCheck() = std::move(check);
}

const PortableRecoveryHostPolicyCheck& InstalledPortableRecoveryHostPolicyCheck() {
  return HostPolicyCheck();
}

std::string QueryRecoveryCallerImagePath(int pidfd) {
  if (pidfd < 0) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kCallerProcessUnavailable);
  }
  std::string path;
  // A path of 32767 bytes still passes and one of 32768 is refused.
  if (platform::ExecutablePathOfProcess(pidfd, path) != 0 || path.empty() ||
      path.size() > kMaxImagePathBytes) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kCallerExecutableUnavailable);
  }
  return path;
}

void VerifyAutonomousRecoveryAuthority(const PersistentRecoveryContext& context,
                                       const PortableRecoveryHostPolicyCheck& hostPolicyCheck) {
  const bool root = OwnEffectiveUid() == 0;
  if (context.policy().portable()) {
    if (!hostPolicyCheck) {
      throw WindowsPersistentRecoveryError(recovery_check_message::kPortableHostAuthorityRejected);
    }
    hostPolicyCheck(context.policy());
    // The uid alone does not settle it: a process that is not root can still hold capabilities, so
    // either one refuses.
    if (root || platform::HoldsEffectiveCapabilities()) {
      throw WindowsPersistentRecoveryError(recovery_check_message::kPortableHostAuthorityRejected);
    }
    return;
  }
  if (!root) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kProtectedNeedsLocalSystem);
  }
  const std::string image = OwnImagePath();
  // The identity is kept across both checks, so the trust verdict and the path comparison concern
  // the same executable. The comparison comes last to catch a file swapped in at the path while
  // trust was being verified.
  const trust::RetainedExecutableIdentity identity = trust::OpenFixedExecutable(image);
  trust::VerifyHelperTrust(identity, context.policy(), true);
  if (!trust::ExecutableIdentityMatchesPath(image, identity)) {
    throw WindowsPersistentRecoveryError(recovery_check_message::kHelperIdentityChanged);
  }
}

}  // namespace hoistwarden::recovery
