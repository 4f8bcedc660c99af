/*
 * Loads the policy file that lies beside the running helper and ties helper, policy and endpoint
 * record together before any of them is handed out. The helper is identified and opened first,
 * then the policy is opened in the same directory, read once through its handle and hashed.
 * BoundEndpoint then supplies the record: built from these findings when registering, otherwise
 * fetched from the registry and compared with them. Only after that is the policy sealed and the
 * helper verified against it, with a last look at the helper's path before the result is returned.
 * The three entry points differ only in the arguments they pass.
 */
#include "trust/protected_helper_policy_load.h"

#include <filesystem>
#include <utility>

#include "core/helper_locator_path.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "platform/system_roots.h"
#include "trust/helper_policy_services.h"
#include "trust/helper_trust.h"
#include "trust/protected_endpoint_registry.h"
#include "trust/protected_policy_object.h"
#include "trust/windows_helper_policy_error.h"

namespace hoistwarden::trust {

namespace {

bool SameComparablePath(const std::string& left, const std::string& right) {
  return core::NormalizeHelperLocatorPath(left) == core::NormalizeHelperLocatorPath(right);
}

// Returns the record the run is bound to. The registering branch never reads the registry, while
// the other one accepts a stored record only if it agrees with what was just found on disk.
ProtectedHelperEndpointRecord BoundEndpoint(const std::optional<std::string>& transactionId,
                                            bool registration, const JsonValue& root,
                                            const std::string& packageId, const std::string& helperPath,
                                            const std::string& policyPath,
                                            const RetainedExecutableIdentity& identity,
                                            const std::string& policyDigest) {
  const std::string& policyId = AsJsonString(RequireJsonMember(root, "policyId"));
  const std::string& helperServiceId = AsJsonString(RequireJsonMember(root, "helperServiceId"));
  if (registration) {
    ProtectedHelperEndpointRecord record{.schemaVersion = 1,
                                         .policyId = policyId,
                                         .packageId = packageId,
                                         .helperServiceId = helperServiceId,
                                         .helperPath = helperPath,
                                         .policyPath = policyPath,
                                         .helperSha256 = identity.sha256,
                                         .policySha256 = policyDigest};
    // Called for its checks alone and the text is dropped: a record that could not be stored
    // raises here instead of being returned.
    SerializeEndpointRecord(record);
    return record;
  }
  const std::string registry = platform::CurrentSystemRoots().registry;
  // A transaction id takes precedence, so recovery uses the binding pinned for that transaction
  // and not the one now registered for the package.
  const std::optional<ProtectedHelperEndpointRecord> record =
      transactionId ? ReadTransactionEndpoint(registry, *transactionId)
                    : FindEndpointForHelper(registry, packageId, helperPath);
  if (!record) {
    throw WindowsHelperPolicyError("registered protected helper endpoint is unavailable");
  }
  // The fields used for the lookup are compared too, because a record found by transaction id says
  // nothing yet about this package or helper. Digests and ids must match exactly, paths in
  // comparable form.
  if (record->packageId != packageId || record->policyId != policyId ||
      record->helperServiceId != helperServiceId || !SameComparablePath(record->helperPath, helperPath) ||
      !SameComparablePath(record->policyPath, policyPath) || record->helperSha256 != identity.sha256 ||
      record->policySha256 != policyDigest) {
    throw WindowsHelperPolicyError("registered protected helper endpoint binding changed");
  }
  return *record;
}

}  // namespace

// The callers use three combinations: a pidfd alone, a transaction id alone, or registration
// alone. With registration set, a transaction id would be ignored.
TrustedProtectedHelperPolicy LoadProtectedHelperPolicy(std::optional<int> callerPidfd,
                                                       std::optional<std::string> transactionId,
                                                       bool registration) {
  const std::string helperPath = HelperExecutablePath();
  RetainedExecutableIdentity identity = OpenFixedExecutable(helperPath);
  // A good signature is not enough: the captured identity must also still match the file found
  // under the helper's path.
  if (!identity.authenticodeTrusted || !ExecutableIdentityMatchesPath(helperPath, identity)) {
    throw WindowsHelperPolicyError("helper executable is not a retained protected signed binary");
  }
  const std::string directory = std::filesystem::path(helperPath).parent_path().native();
  // Held until the function returns, so the directory stays open through all the checks below, but
  // it is not part of the result.
  const platform::OwnedHandle parent =
      OpenProtectedPolicyObject(directory, true, callerPidfd, "protected helper parent");
  platform::OwnedHandle helperHandle =
      OpenProtectedPolicyObject(helperPath, false, callerPidfd, "protected helper executable");
  // Compares the path the open handle really leads to with the name it was opened by, so a handle
  // that ended up at another file is refused.
  if (!SameComparablePath(helperPath, FinalPolicyPath(helperHandle))) {
    throw WindowsHelperPolicyError("protected helper handle identity changed");
  }
  // The ownership checks of the directory and the executable stand in for the location test.
  identity.protectedLocation = true;

  const std::string policyPath = (std::filesystem::path(directory) / kPolicyFileName).native();
  platform::OwnedHandle policyHandle =
      OpenProtectedPolicyObject(policyPath, false, callerPidfd, "protected helper policy");
  const std::string finalPolicyPath = FinalPolicyPath(policyHandle);
  // Adjacency is judged by the policy handle's final path, not by the name built above, so a
  // policy that resolves into another directory or to another file name is refused.
  if (ComparableParentPath(helperPath) != ComparableParentPath(finalPolicyPath) ||
      std::filesystem::path(finalPolicyPath).filename() != kPolicyFileName) {
    throw WindowsHelperPolicyError("helper policy is not adjacent to the protected helper");
  }

  // This one text is parsed, hashed and sealed. Reading the file again later could mix two states
  // of it.
  const std::string text = ReadBoundedPolicyText(policyHandle);
  const JsonValue root = ParseJson(text);
  if (SerializeCanonicalJson(root) != text) {
    throw WindowsHelperPolicyError("protected helper policy is not canonical JSON");
  }
  const std::string packageId = AsJsonString(RequireJsonMember(root, "applicationPackageId"));
  const std::string policyDigest = Sha256Hex(text);
  // The endpoint gets the final policy path, so a new registration records where the file really
  // is.
  ProtectedHelperEndpointRecord endpoint = BoundEndpoint(transactionId, registration, root, packageId,
                                                         helperPath, finalPolicyPath, identity, policyDigest);

  // Takes both expected digests from the endpoint, so the sealing is tied to the record that was
  // just bound.
  WindowsHelperPolicy policy =
      LoadSealedWindowsHelperPolicy(text, endpoint.policySha256, packageId, endpoint.helperSha256);
  VerifyHelperTrust(identity, policy, true);
  // Repeats the first path check, because the file under that name could have been replaced while
  // the policy was being read and verified.
  if (!ExecutableIdentityMatchesPath(helperPath, identity)) {
    throw WindowsHelperPolicyError("helper executable changed after policy validation");
  }
  identity.path = helperPath;
  // The endpoint is moved out only here, after its digests have been used above. Designated
  // initializers have to follow the declaration order of the struct.
  return TrustedProtectedHelperPolicy{.policy = std::move(policy),
                                      .helperIdentity = std::move(identity),
                                      .endpoint = std::move(endpoint),
                                      .helperHandle = std::move(helperHandle),
                                      .policyHandle = std::move(policyHandle)};
}

TrustedProtectedHelperPolicy LoadProtectedHelperPolicyForPipeCaller(int callerPidfd) {
  return LoadProtectedHelperPolicy(callerPidfd, std::nullopt, false);
}

TrustedProtectedHelperPolicy LoadProtectedHelperPolicyForRecovery(const std::string& transactionId) {
  return LoadProtectedHelperPolicy(std::nullopt, transactionId, false);
}

// Needs no registered endpoint, so it also works before the first registration.
TrustedProtectedHelperPolicy LoadProtectedHelperPolicyForEndpoint() {
  return LoadProtectedHelperPolicy(std::nullopt, std::nullopt, true);
}

}  // namespace hoistwarden::trust
