/*
 * Judges an installer before its run and the installed program after it, both through the same
 * signature check. The installed program must also have a matching uninstall record under the
 * registry root, so a correct file without its registration is refused. The last function turns
 * two separate verdicts, on the desired and the current identity, into one outcome.
 */
#include "trust/protected_inno_verifier.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "trust/inno_uninstall_record.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_inno_policy_error.h"

namespace hoistwarden::trust {

void VerifyInnoAuthenticodeIdentity(const std::string& path, const std::vector<std::string>& allowlist,
                                    std::string_view expectedSha256) {
  const RetainedExecutableIdentity identity = OpenFixedExecutable(path);
  // An empty expected digest skips only the digest comparison; signature and signer are still
  // required. The final test ties the captured identity back to the path, so a file exchanged
  // there meanwhile does not pass.
  if (!identity.authenticodeTrusted || (!expectedSha256.empty() && identity.sha256 != expectedSha256) ||
      std::find(allowlist.begin(), allowlist.end(), identity.signerCertificateSha256) == allowlist.end() ||
      !ExecutableIdentityMatchesPath(path, identity)) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kAuthenticodeMismatch);
  }
}

AuthenticodeProtectedWindowsInnoVerifier::AuthenticodeProtectedWindowsInnoVerifier(std::string registryRoot)
    : registryRoot_(std::move(registryRoot)) {}

void AuthenticodeProtectedWindowsInnoVerifier::verifyInstaller(const ProtectedInnoRunRequest& request) {
  request.validate();
  VerifyInnoAuthenticodeIdentity(request.installerPath, request.expectation.signerCertificateSha256,
                                 request.installerSha256);
}

void AuthenticodeProtectedWindowsInnoVerifier::verifyInstalledIdentity(
    const ProtectedInnoRunRequest& request) {
  request.validate();
  // The join stays below the target only for a relative right side, since an absolute one would
  // replace the target path.
  const std::string executable =
      (std::filesystem::path(request.targetPath) / request.expectation.installedExecutableRelativePath)
          .native();
  VerifyInnoAuthenticodeIdentity(executable, request.expectation.signerCertificateSha256,
                                 request.expectation.installedExecutableSha256);
  if (!FindInnoUninstallRecordForIdentity(registryRoot_, request.targetPath, request.packageId,
                                          request.version, request.buildNumber)) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kInstalledIdentityMismatch);
  }
}

InnoInstalledOutcome CombineInnoInstalledOutcome(bool desiredVerified, bool currentVerified) {
  // Equal verdicts decide nothing; past this point exactly one is true, so the desired one alone
  // names the outcome.
  if (desiredVerified == currentVerified) {
    return InnoInstalledOutcome::ambiguous;
  }
  return desiredVerified ? InnoInstalledOutcome::newTarget : InnoInstalledOutcome::oldTarget;
}

}  // namespace hoistwarden::trust
