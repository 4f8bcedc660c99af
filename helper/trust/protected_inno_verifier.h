#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trust/protected_inno_expectation.h"

namespace hoistwarden::trust {

// Opens `path` as a fixed executable and requires a trusted signature whose signer certificate is on
// `allowlist` and, when `expectedSha256` is not empty, that digest. WindowsHelperTrustError from the
// open passes through; any mismatch is a WindowsInnoPolicyError.
void VerifyInnoAuthenticodeIdentity(const std::string& path, const std::vector<std::string>& allowlist,
                                    std::string_view expectedSha256);

// The checks around an installer run; each raises on failure.
class ProtectedWindowsInnoVerifier {
 public:
  virtual ~ProtectedWindowsInnoVerifier() = default;
  // Before the run: the restaged installer is signed from the allow-list and has the staged digest.
  virtual void verifyInstaller(const ProtectedInnoRunRequest& request) = 0;
  // After the run: the installed executable is signed from the allow-list with the expected digest, and
  // a trusted uninstall entry names the package, version and build for the target.
  virtual void verifyInstalledIdentity(const ProtectedInnoRunRequest& request) = 0;
};

// The verifier over code signatures and the registry store at `registryRoot`.
class AuthenticodeProtectedWindowsInnoVerifier final : public ProtectedWindowsInnoVerifier {
 public:
  explicit AuthenticodeProtectedWindowsInnoVerifier(std::string registryRoot);
  void verifyInstaller(const ProtectedInnoRunRequest& request) override;
  void verifyInstalledIdentity(const ProtectedInnoRunRequest& request) override;

 private:
  std::string registryRoot_;
};

enum class InnoInstalledOutcome { newTarget, oldTarget, ambiguous };

// Only the desired identity verified: newTarget; only the current one: oldTarget; both or neither:
// ambiguous.
InnoInstalledOutcome CombineInnoInstalledOutcome(bool desiredVerified, bool currentVerified);

}  // namespace hoistwarden::trust
