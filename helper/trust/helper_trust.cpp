/*
 * Checks a captured helper against its policy, throwing at the first rule that fails. The trust
 * flag and the digest are checked for both kinds of policy; after that a portable policy takes its
 * own branch and returns, while an installed one goes on to publisher, location and install roots.
 */
#include "trust/helper_trust.h"

#include <algorithm>

#include "core/text_validators.h"
#include "trust/trust_path.h"
#include "trust/windows_helper_trust_error.h"

namespace hoistwarden::trust {
namespace {}  // namespace

void VerifyHelperTrust(const RetainedExecutableIdentity& identity, const WindowsHelperPolicy& policy,
                       bool elevationAuthority) {
  if (!identity.authenticodeTrusted) {
    throw WindowsHelperTrustError(helper_trust_message::kUntrusted);
  }
  if (identity.sha256 != policy.helperSha256()) {
    throw WindowsHelperTrustError(helper_trust_message::kDigestMismatch);
  }
  const WindowsHelperPolicyTexts& texts = policy.texts();
  if (policy.portable()) {
    // A portable policy must name the helper's own digest as its signer and list no install roots,
    // so the publisher and root rules below do not apply to it.
    if (elevationAuthority || texts.helperSignerKind != core::policy_signer_kind::kSha256 ||
        texts.helperSignerValue != identity.sha256 || !policy.installRoots().empty()) {
      throw WindowsHelperTrustError(helper_trust_message::kPortableElevation);
    }
    return;
  }
  // Refusing an empty publisher first keeps it from matching an identity whose signer name is also
  // empty.
  if (texts.helperSignerValue.empty() || !core::IsStrictUtf8(texts.helperSignerValue)) {
    throw WindowsHelperTrustError(helper_trust_message::kInvalidPublisher);
  }
  if (texts.helperSignerValue != identity.signerName) {
    throw WindowsHelperTrustError(helper_trust_message::kPublisherMismatch);
  }
  if (elevationAuthority && !identity.protectedLocation) {
    throw WindowsHelperTrustError(helper_trust_message::kUserWritableLocation);
  }
  // With no install roots listed, none_of is true and the helper is refused.
  if (std::ranges::none_of(policy.installRoots(), [&](const std::string& root) {
        return IsStrictlyInsideRoot(identity.path, root);
      })) {
    throw WindowsHelperTrustError(helper_trust_message::kOutsideInstallRoots);
  }
}

}  // namespace hoistwarden::trust
