/*
 * Proves that the running process is the user's own recovery copy, started from its derived place.
 * The proof goes from the user to the executable, then to the policy beside it, and uses these to
 * compute the endpoint where both should be. It then reaches the same two files a second time
 * through the endpoint's directories and compares them with what was found first. Each step relies
 * on values established by the one before, and a failure leaves by exception, so a returned result
 * means that the whole chain held.
 */
#include "recovery/portable_endpoint/portable_recovery_process.h"

#include <exception>
#include <filesystem>
#include <string>

#include "core/helper_event.h"
#include "core/text_validators.h"
#include "platform/path_walk_calls.h"
#include "recovery/portable_endpoint/portable_endpoint_directories.h"
#include "recovery/portable_endpoint/portable_process_identity.h"
#include "recovery/portable_endpoint/portable_recovery_files.h"
#include "recovery/portable_endpoint/portable_recovery_messages.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "transactions/exact_user_security.h"
#include "transactions/portable_local_app_data.h"
#include "trust/helper_policy_services.h"
#include "trust/helper_trust.h"

namespace hoistwarden::recovery {
namespace {

// Progress marks of the proof (event id minus 1000); nothing has failed when they are reported.
constexpr std::size_t kUserProven = 32;
// With the offset of 1000, this mark is event 1033.
constexpr std::size_t kModulePathRead = 33;
constexpr std::size_t kHelperMeasured = 34;
constexpr std::size_t kPolicyRead = 35;
constexpr std::size_t kHelperTrusted = 36;
// The proof reports no mark of its own between 36 and 43, although resolving the data folder,
// building the endpoint and opening its directories happen in that gap.
constexpr std::size_t kEndpointFilesOpened = 43;
constexpr std::size_t kStableHelperProven = 44;
constexpr std::size_t kStablePolicyProven = 45;

// Turns lookup failures into this module's error type, so callers need to handle only one kind of
// refusal for the path.
std::string ModulePath() {
  try {
    return trust::HelperExecutablePath();
  } catch (const std::exception&) {
    ThrowPortableRecoveryHostError(portable_run_message::kExecutablePathUnavailable);
  }
}

}  // namespace

// Asks for the path through the open descriptor and not through the name used to open it, then
// normalizes it as text. A result that is empty or not absolute is refused.
std::string LexicalFinalPath(const platform::FileHandle& file) {
  std::string path;
  if (platform::FinalPathOfDescriptor(file.descriptor(), path) != 0 || path.empty() || path.front() != '/') {
    ThrowPortableRecoveryHostError(portable_host_message::kFinalPathUnavailable);
  }
  return std::filesystem::path(path).lexically_normal().string();
}

bool SameComparablePath(std::string_view a, std::string_view b) {
  return NormalizeComparablePath(a) == NormalizeComparablePath(b);
}

// The volume and file id show that it is the same file, the digest that it has the same content,
// and the path that it is in the same place. None of these replaces another: a byte-for-byte copy
// has the right digest but another file id.
void RequireRetainedHelperHandle(const trust::RetainedExecutableIdentity& identity,
                                 const transactions::FileIdentity& fileIdentity, std::string_view sha256,
                                 std::string_view finalPath) {
  const bool same = core::IsLowerHexSha256(identity.sha256) && !fileIdentity.directory &&
                    (fileIdentity.attributes & transactions::kFileAttributeReparsePoint) == 0 &&
                    fileIdentity.numberOfLinks == 1 &&
                    fileIdentity.volumeSerial == identity.volumeSerialNumber &&
                    fileIdentity.fileId == identity.fileId && sha256 == identity.sha256 &&
                    SameComparablePath(finalPath, identity.path);
  if (!same) {
    ThrowPortableRecoveryHostError(portable_run_message::kRetainedHelperChanged);
  }
}

ValidatedPortableRecoveryProcess ValidatePortableRecoveryProcess() {
  const PortableProcessIdentity self = QueryCurrentProcessIdentity();
  // The process is compared with itself, so the two texts always agree and the elevation and
  // LocalSystem tests decide.
  RequireExactNonElevatedUser(self.userSidText, self.userSidText, self.elevated, self.localSystem);
  core::ReportHelperProgress(kUserProven);

  const std::string modulePath = ModulePath();
  core::ReportHelperProgress(kModulePathRead);

  trust::RetainedExecutableIdentity helper = trust::OpenFixedExecutable(modulePath);
  core::ReportHelperProgress(kHelperMeasured);

  // Taken from the opened executable's recorded path, so the policy is looked for beside the
  // helper that was measured.
  const std::string policyPath =
      (std::filesystem::path(helper.path).parent_path() / kPortableRecoveryPolicyName).string();
  const std::string policyText = ReadPortablePolicyFromPath(policyPath);
  core::ReportHelperProgress(kPolicyRead);

  // The measured digest goes into the load, which ties the policy to this executable before the
  // trust check uses it.
  trust::WindowsHelperPolicy policy = LoadStableRecoveryPolicy(policyText, helper.sha256);
  trust::VerifyHelperTrust(helper, policy, false);
  // Checks after the trust decision that the path still leads to the executable opened earlier,
  // since a name can be given to another file in the meantime.
  if (!trust::ExecutableIdentityMatchesPath(modulePath, helper)) {
    ThrowPortableRecoveryHostError(portable_run_message::kStableHelperIdentityChanged);
  }
  core::ReportHelperProgress(kHelperTrusted);

  std::string localAppDataPath;
  const platform::FileHandle localAppData =
      transactions::ResolvePortableLocalAppData(platform::SystemKnownFolders(), &localAppDataPath);
  // Built from measured values and this user's SID, not from the place the process was started in.
  // Only so can the comparison below show a process that runs elsewhere.
  PortableRecoveryEndpoint endpoint = BuildPortableRecoveryEndpoint(
      localAppDataPath, policy, helper.sha256, trust::Sha256Hex(policyText), self.userSidText);
  if (!SameComparablePath(endpoint.helperPath, helper.path) ||
      !SameComparablePath(endpoint.policyPath, policyPath)) {
    ThrowPortableRecoveryHostError(portable_run_message::kOutsideStableEndpoint);
  }

  bool leafExisted = false;
  const EndpointDirectories directories = OpenPortableEndpointDirectories(
      localAppData, endpoint, self.userSid, self.userSidText, false, leafExisted);
  // All three handles are tested before the host directory is used to open the files.
  if (!directories.root.valid() || !directories.binding.valid() || !directories.host.valid()) {
    ThrowPortableRecoveryHostError(portable_run_message::kStableEndpointUnavailable);
  }
  const platform::FileHandle helperFile =
      OpenEndpointFile(directories.host, kPortableRecoveryHelperName, platform::OpenAccess::read);
  const platform::FileHandle policyFile =
      OpenEndpointFile(directories.host, kPortableRecoveryPolicyName, platform::OpenAccess::read);
  core::ReportHelperProgress(kEndpointFilesOpened);

  // Both files pass the audit for this user before their identity and content are compared.
  transactions::AuditExactUserSecurity(helperFile, self.userSid, false);
  transactions::AuditExactUserSecurity(policyFile, self.userSid, false);
  // Measures the file opened through the endpoint again and holds it against the identity kept
  // since the start.
  RequireRetainedHelperHandle(helper, transactions::QueryFileIdentityRejectingLinks(helperFile),
                              Sha256FileHex(helperFile), LexicalFinalPath(helperFile));
  core::ReportHelperProgress(kStableHelperProven);

  const transactions::FileIdentity policyIdentity = transactions::QueryFileIdentityRejectingLinks(policyFile);
  if (policyIdentity.directory || policyIdentity.numberOfLinks != 1 ||
      ReadBoundedPortableFile(policyFile, kPortablePolicyLimit) != policyText ||
      !SameComparablePath(LexicalFinalPath(policyFile), endpoint.policyPath)) {
    ThrowPortableRecoveryHostError(portable_run_message::kStableEndpointReadbackChanged);
  }
  core::ReportHelperProgress(kStablePolicyProven);
  // The helper and the policy were needed up to this point, so they are moved out only now and the
  // caller becomes their owner.
  return {std::move(policy), std::move(helper), std::move(endpoint)};
}

// Runs the whole proof again on each call, progress marks included, and lets its exceptions
// through. The temporary result lives until the comparison is done.
void RequirePortableRecoveryHostPolicy(const trust::WindowsHelperPolicy& transactionPolicy) {
  if (!SameWindowsHelperPolicy(ValidatePortableRecoveryProcess().policy, transactionPolicy)) {
    ThrowPortableRecoveryHostError(portable_run_message::kHostPolicyDiffers);
  }
}

}  // namespace hoistwarden::recovery
