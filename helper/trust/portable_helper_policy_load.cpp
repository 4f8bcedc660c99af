/*
 * Loads the policy that lies beside a helper run by the user and returns it with the helper's
 * identity and both open files. The caller is retained first, then the helper is opened and
 * identified, and the policy path is derived from the helper's own path. The policy text must be
 * canonical and yield a portable view before the helper is verified against it. A last look at the
 * helper's path closes the load, and a refusal at any step throws, which releases the handles
 * opened so far.
 */
#include "trust/portable_helper_policy_load.h"

#include <filesystem>
#include <utility>

#include "core/helper_locator_path.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "platform/file_system_calls.h"
#include "platform/process_credentials.h"
#include "trust/helper_policy_services.h"
#include "trust/helper_trust.h"
#include "trust/protected_policy_object.h"
#include "trust/windows_helper_policy_error.h"

namespace hoistwarden::trust {

namespace {}  // namespace

platform::OwnedHandle OpenPortablePolicyObject(const std::string& path, bool directory,
                                               std::string_view name) {
  return OpenPolicyObjectWithoutLinks(path, directory, name);
}

TrustedPortableHelperPolicy LoadPortableHelperPolicy(int callerPidfd) {
  if (callerPidfd < 0) {
    throw WindowsHelperPolicyError("portable helper caller process ID is invalid");
  }
  // Held for the load; the credentials read also proves the caller still runs.
  platform::OwnedHandle caller;
  platform::CredentialSnapshot callerCredentials;
  if (platform::DuplicateDescriptor(callerPidfd, caller) != 0 ||
      platform::CredentialsOfProcess(caller.get(), callerCredentials) != 0) {
    throw WindowsHelperPolicyError("portable helper caller cannot be retained");
  }
  const std::string helperPath = HelperExecutablePath();
  RetainedExecutableIdentity identity = OpenFixedExecutable(helperPath);
  platform::OwnedHandle helperHandle =
      OpenPortablePolicyObject(helperPath, false, "portable helper executable");
  // The helper was opened twice, once for its identity and once for the handle that is kept.
  // Comparing the normalized final paths shows that both openings led to the same place.
  if (core::NormalizeHelperLocatorPath(identity.path) !=
      core::NormalizeHelperLocatorPath(FinalPolicyPath(helperHandle))) {
    throw WindowsHelperPolicyError("portable helper handle identity changed");
  }
  // For a helper at /opt/app/helper the policy is sought in /opt/app, whatever the working
  // directory is.
  const std::string policyPath = (std::filesystem::path(helperPath).parent_path() / kPolicyFileName).native();
  platform::OwnedHandle policyHandle = OpenPortablePolicyObject(policyPath, false, "portable helper policy");
  const std::string finalPolicyPath = FinalPolicyPath(policyHandle);
  // Judges where the opened file really is, not the path that was asked for: both the parent
  // directory and the file name have to match.
  if (ComparableParentPath(identity.path) != ComparableParentPath(finalPolicyPath) ||
      std::filesystem::path(finalPolicyPath).filename() != kPolicyFileName) {
    throw WindowsHelperPolicyError("portable helper policy is not adjacent to the helper");
  }
  const std::string text = ReadBoundedPolicyText(policyHandle);
  // The comparison is byte for byte, so one extra space or a different member order is refused
  // even though the JSON means the same.
  if (SerializeCanonicalJson(ParseJson(text)) != text) {
    throw WindowsHelperPolicyError("portable helper policy is not canonical JSON");
  }
  const std::string packageId = AsJsonString(RequireJsonMember(ParseJson(text), "applicationPackageId"));
  // Package id and text digest are both taken from the policy itself; identity.sha256 is the
  // argument that comes from the opened helper.
  WindowsHelperPolicy policy =
      LoadSealedWindowsHelperPolicy(text, Sha256Hex(text), packageId, identity.sha256);
  if (!policy.portable()) {
    throw WindowsHelperPolicyError("portable helper policy grants unsupported authority");
  }
  VerifyHelperTrust(identity, policy, false);
  // Has to follow the trust check, so that a helper exchanged at its path while the policy was
  // being validated is noticed.
  if (!ExecutableIdentityMatchesPath(helperPath, identity)) {
    throw WindowsHelperPolicyError("portable helper executable changed after policy validation");
  }
  return TrustedPortableHelperPolicy{.policy = std::move(policy),
                                     .helperIdentity = std::move(identity),
                                     .helperHandle = std::move(helperHandle),
                                     .policyHandle = std::move(policyHandle)};
}

}  // namespace hoistwarden::trust
