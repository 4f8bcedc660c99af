/*
 * Decides whether the process that called for recovery runs the application's signed program: the
 * image path is read through the caller's pidfd, the file is opened and identified, and that
 * identity is held against the policy's signer and then against the path again.
 */
#include "recovery/recovery_caller_identity.h"

#include <string>

#include "core/text_validators.h"
#include "recovery/autonomous_recovery_authority.h"
#include "recovery/persistent_recovery_check_messages.h"
#include "recovery/windows_persistent_recovery_error.h"

namespace hoistwarden::recovery {

namespace message = recovery_check_message;

bool RecoveryCallerSignerAllowed(const trust::RetainedExecutableIdentity& identity,
                                 const trust::WindowsHelperPolicy& policy) {
  if (!identity.authenticodeTrusted) {
    return false;
  }
  const trust::WindowsHelperPolicyTexts& fields = policy.texts();
  if (policy.portable()) {
    return fields.applicationSignerKind == "sha256" && identity.sha256 == fields.applicationSignerValue;
  }
  // Checked only for a protected policy; the portable branch has already returned.
  if (!core::IsStrictUtf8(fields.applicationSignerValue)) {
    throw WindowsPersistentRecoveryError(persistent_message::kUtf8ValueInvalid);
  }
  return identity.signerName == fields.applicationSignerValue;
}

void VerifyRecoveryCallerIdentity(const PersistentRecoveryContext& context) {
  if (context.callerPidfd() < 0) {
    throw WindowsPersistentRecoveryError(message::kCallerProcessInvalid);
  }
  const std::string image = QueryRecoveryCallerImagePath(context.callerPidfd());
  const trust::RetainedExecutableIdentity identity = trust::OpenFixedExecutable(image);
  // The path is compared after the signer test, so a file swapped since it was opened is refused.
  if (!RecoveryCallerSignerAllowed(identity, context.policy()) ||
      !trust::ExecutableIdentityMatchesPath(image, identity)) {
    throw WindowsPersistentRecoveryError(message::kCallerIdentityRejected);
  }
}

}  // namespace hoistwarden::recovery
