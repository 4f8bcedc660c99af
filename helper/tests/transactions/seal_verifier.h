/*
 * Computes the seal of a payload found by name under a directory and wraps it in an identity that
 * tests can compare. Both digests given at construction go into each seal, and the handle list
 * passed to the computation lives as long as the object unless it is cleared.
 */
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "directory_transaction_site.h"
#include "restage_test_support.h"
#include "transactions/payload_seal.h"
#include "transactions/windows_install_payload_verifier.h"

namespace hoistwarden::testing {

// Verifies a payload by its seal, as the install strategies do after a restage.
class SealVerifier final : public transactions::WindowsInstallPayloadVerifier {
 public:
  SealVerifier(std::string descriptorSha256, std::string artifactSha256)
      : descriptorSha256_(std::move(descriptorSha256)), artifactSha256_(std::move(artifactSha256)) {}

  transactions::PayloadIdentity verify(const platform::FileHandle& directory,
                                       std::string_view name) override {
    return IdentityOfSeal(transactions::ComputePayloadSealAtPath(directory, name, kRestagePackageId,
                                                                 descriptorSha256_, artifactSha256_, handles_)
                              .payloadSealSha256);
  }
  void releaseRetainedHandles() override { handles_.clear(); }

  // Static, so a test can build the expected identity from a known seal without a verifier; only
  // the seal field differs from the shared "sealed" identity.
  static transactions::PayloadIdentity IdentityOfSeal(const std::string& sealSha256) {
    transactions::PayloadIdentity identity = PayloadIdentityFor("sealed");
    identity.payloadSealSha256 = sealSha256;
    return identity;
  }

 private:
  std::string descriptorSha256_;
  std::string artifactSha256_;
  std::vector<platform::FileHandle> handles_;
};

}  // namespace hoistwarden::testing
