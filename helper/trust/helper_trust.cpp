#include "trust/helper_trust.h"

#include <algorithm>

#include "core/text_validators.h"
#include "trust/trust_path.h"
#include "trust/windows_helper_trust_error.h"

namespace hoistwarden::trust {
namespace {

namespace message = helper_trust_message;

[[noreturn]] void Refuse(std::string_view text) {
  throw WindowsHelperTrustError(text);
}

}  // namespace

void VerifyHelperTrust(const RetainedExecutableIdentity& identity, const WindowsHelperPolicy& policy,
                       bool elevationAuthority) {
  if (!identity.authenticodeTrusted) {
    Refuse(message::kUntrusted);
  }
  if (identity.sha256 != policy.helperSha256()) {
    Refuse(message::kDigestMismatch);
  }
  const WindowsHelperPolicyTexts& texts = policy.texts();
  if (policy.portable()) {
    if (elevationAuthority || texts.helperSignerKind != core::policy_signer_kind::kSha256 ||
        texts.helperSignerValue != identity.sha256 || !policy.installRoots().empty()) {
      Refuse(message::kPortableElevation);
    }
    return;
  }
  if (texts.helperSignerValue.empty() || !core::IsStrictUtf8(texts.helperSignerValue)) {
    Refuse(message::kInvalidPublisher);
  }
  if (texts.helperSignerValue != identity.signerName) {
    Refuse(message::kPublisherMismatch);
  }
  if (elevationAuthority && !identity.protectedLocation) {
    Refuse(message::kUserWritableLocation);
  }
  if (std::ranges::none_of(policy.installRoots(), [&](const std::string& root) {
        return IsStrictlyInsideRoot(identity.path, root);
      })) {
    Refuse(message::kOutsideInstallRoots);
  }
}

}  // namespace hoistwarden::trust
